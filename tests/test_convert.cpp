// SPDX-License-Identifier: MIT
// ODBC conversions: the type facts and the sizes that follow from a
// declaration, the moves of Values into C buffers and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "internal.h"

namespace {

// One row per size rule of ODBC's tables, and the answers a driver gives
// for each SQL type's description.
TEST(TypeFacts, SizesFollowOdbcsDefinitions)
{
    struct Case {
        int sql_type;
        int64_t size;
        int scale, octets_per_char;
        int64_t column_size, octet_length, display_size;
        int digits;
    };
    const Case cases[] = {
        {SQL_CHAR, 5, 0, 4, 5, 20, 5, 0},
        {SQL_VARCHAR, 20, 0, 1, 20, 20, 20, 0},
        {SQL_VARCHAR, 20, 0, 0, 20, 20, 20, 0}, // below 1 counts as 1
        {SQL_WVARCHAR, 20, 0, 4, 20, 40, 20, 0},
        {SQL_BINARY, 8, 0, 1, 8, 8, 16, 0},
        {SQL_LONGVARCHAR, 0, 0, 4, 2147483647, 2147483647, 2147483647, 0},
        {SQL_LONGVARBINARY, 1000, 0, 1, 1000, 1000, 1000, 0},
        {SQL_NUMERIC, 18, 4, 1, 18, 20, 20, 4},
        {SQL_DECIMAL, 9, 2, 1, 9, 11, 11, 2},
        {SQL_BIT, 0, 0, 1, 1, 1, 1, 0},
        {SQL_TINYINT, 0, 0, 1, 3, 1, 4, 0},
        {SQL_SMALLINT, 0, 0, 1, 5, 2, 6, 0},
        {SQL_INTEGER, 0, 0, 1, 10, 4, 11, 0},
        {SQL_BIGINT, 0, 0, 1, 19, 8, 20, 0},
        {SQL_REAL, 0, 0, 1, 7, 4, 14, 0},
        {SQL_FLOAT, 0, 0, 1, 15, 8, 24, 0},
        {SQL_DOUBLE, 0, 0, 1, 15, 8, 24, 0},
        {SQL_TYPE_DATE, 0, 0, 1, 10, 6, 10, 0},
        {SQL_DATE, 0, 0, 1, 10, 6, 10, 0}, // the ODBC 2 code
        {SQL_TYPE_TIME, 0, 0, 1, 8, 6, 8, 0},
        {SQL_TYPE_TIME, 0, 3, 1, 12, 6, 12, 3},
        {SQL_TYPE_TIMESTAMP, 0, 0, 1, 19, 16, 19, 0},
        {SQL_TYPE_TIMESTAMP, 0, 4, 1, 24, 16, 24, 4},
        {SQL_GUID, 0, 0, 1, 36, 16, 36, 0},
        {SQL_INTERVAL_YEAR, 4, 0, 1, 4, int64_t(sizeof(SQL_INTERVAL_STRUCT)), 5, 0},
        {SQL_INTERVAL_DAY_TO_SECOND, 2, 6, 1, 18, int64_t(sizeof(SQL_INTERVAL_STRUCT)), 19, 6},
        {SQL_INTERVAL_HOUR_TO_MINUTE, 0, 0, 1, 5, int64_t(sizeof(SQL_INTERVAL_STRUCT)), 6, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql_type);
        KvTypeDescription d;
        ASSERT_EQ(kv_describe_type(c.sql_type, c.size, c.scale, c.octets_per_char, &d), 0);
        EXPECT_EQ(d.column_size, c.column_size);
        EXPECT_EQ(d.octet_length, c.octet_length);
        EXPECT_EQ(d.display_size, c.display_size);
        EXPECT_EQ(d.decimal_digits, c.digits);
    }
    KvTypeDescription untouched{};
    EXPECT_EQ(kv_describe_type(12345, 1, 0, 1, &untouched), -1);
    EXPECT_EQ(untouched.facts, nullptr);
    EXPECT_EQ(kv_describe_type(SQL_CHAR, 1, 0, 1, nullptr), -1);
}

TEST(TypeFacts, TheAttributesOfEachType)
{
    struct Case {
        int sql_type;
        int verbose, sub, c_type, radix, case_sensitive, searchable, unsigned_attribute;
        const char *prefix, *suffix;
    };
    const Case cases[] = {
        {SQL_VARCHAR, SQL_VARCHAR, 0, SQL_C_CHAR, 0, SQL_TRUE, SQL_SEARCHABLE, -1, "'", "'"},
        {SQL_WCHAR, SQL_WCHAR, 0, SQL_C_WCHAR, 0, SQL_TRUE, SQL_SEARCHABLE, -1, "'", "'"},
        {SQL_LONGVARCHAR, SQL_LONGVARCHAR, 0, SQL_C_CHAR, 0, SQL_TRUE, SQL_PRED_CHAR, -1, "'", "'"},
        {SQL_LONGVARBINARY, SQL_LONGVARBINARY, 0, SQL_C_BINARY, 0, SQL_FALSE, SQL_PRED_NONE, -1, "X'", "'"},
        {SQL_NUMERIC, SQL_NUMERIC, 0, SQL_C_CHAR, 10, SQL_FALSE, SQL_PRED_BASIC, SQL_FALSE, nullptr, nullptr},
        {SQL_DOUBLE, SQL_DOUBLE, 0, SQL_C_DOUBLE, 10, SQL_FALSE, SQL_PRED_BASIC, SQL_FALSE, nullptr, nullptr},
        {SQL_BIT, SQL_BIT, 0, SQL_C_BIT, 0, SQL_FALSE, SQL_PRED_BASIC, -1, nullptr, nullptr},
        {SQL_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP, 0, SQL_FALSE, SQL_PRED_BASIC, -1, "'",
         "'"},
        {SQL_INTERVAL_MINUTE_TO_SECOND, SQL_INTERVAL, SQL_CODE_MINUTE_TO_SECOND, SQL_C_INTERVAL_MINUTE_TO_SECOND, 0,
         SQL_FALSE, SQL_PRED_BASIC, -1, "'", "'"},
        {SQL_GUID, SQL_GUID, 0, SQL_C_GUID, 0, SQL_FALSE, SQL_PRED_BASIC, -1, "'", "'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql_type);
        const KvTypeFacts *f = kv_type_facts(c.sql_type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->verbose_type, c.verbose);
        EXPECT_EQ(f->datetime_sub, c.sub);
        EXPECT_EQ(f->default_c_type, c.c_type);
        EXPECT_EQ(f->radix, c.radix);
        EXPECT_EQ(f->case_sensitive, c.case_sensitive);
        EXPECT_EQ(f->searchable, c.searchable);
        EXPECT_EQ(f->unsigned_attribute, c.unsigned_attribute);
        EXPECT_EQ(f->fixed_prec_scale, SQL_FALSE);
        EXPECT_STREQ(f->literal_prefix, c.prefix);
        EXPECT_STREQ(f->literal_suffix, c.suffix);
    }
    EXPECT_EQ(kv_type_facts(0), nullptr);
    EXPECT_EQ(kv_type_facts(SQL_TIMESTAMP), kv_type_facts(SQL_TYPE_TIMESTAMP));
}

} // namespace
