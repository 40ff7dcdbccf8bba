// SPDX-License-Identifier: MIT
// ODBC conversions: the type facts and the sizes that follow from a
// declaration, the moves of Values into C buffers and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// One row per size rule of ODBC's tables, and the answers a driver gives
// for each SQL type's description.
TEST(TypeFacts, SizesFollowOdbcsDefinitions)
{
    // Inputs are a SQL type with its declared size, scale and bytes per character; outputs are the
    // four figures kv_describe_type writes into the description.
    struct Case {
        int sql_type;
        int64_t size;
        int scale, octets_per_char;
        int64_t column_size, octet_length, display_size;
        int digits;
    };
    // Worked rows: CHAR(5) at 4 bytes per character gives octet length 20 (5 × 4), while
    // WVARCHAR(20) gives 40 whatever octets_per_char says. BINARY(8) displays 16 hex digits.
    // NUMERIC(18,4) needs 20 (sign and point added). TIME with scale 3 is 8 + 1 + 3 = 12.
    // TIMESTAMP with scale 4 is 19 + 1 + 4 = 24. LONGVARCHAR of size 0 reports INT32_MAX. DAY TO
    // SECOND with leading 2 and fraction 6 is dd hh:mm:ss.ffffff, 18 wide, and displays 19 with a
    // sign.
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
    // SCOPED_TRACE tags any failure inside the loop with the row's SQL type, since rows share the
    // same expectations.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.sql_type);
        KvTypeDescription d;
        // ASSERT ends the test here, so a failed call never leads to reading fields of a
        // description that was not filled.
        ASSERT_EQ(kv_describe_type(c.sql_type, c.size, c.scale, c.octets_per_char, &d), 0);
        EXPECT_EQ(d.column_size, c.column_size);
        EXPECT_EQ(d.octet_length, c.octet_length);
        EXPECT_EQ(d.display_size, c.display_size);
        EXPECT_EQ(d.decimal_digits, c.digits);
    }
    // Zero-initialized, so after the unknown type 12345 is refused with -1, facts still being null
    // shows nothing was stored. A null output pointer is also refused with -1.
    KvTypeDescription untouched{};
    EXPECT_EQ(kv_describe_type(12345, 1, 0, 1, &untouched), -1);
    EXPECT_EQ(untouched.facts, nullptr);
    EXPECT_EQ(kv_describe_type(SQL_CHAR, 1, 0, 1, nullptr), -1);
}

TEST(TypeFacts, TheAttributesOfEachType)
{
    // Expected attributes per SQL type. The rows expect unsigned_attribute -1 for every
    // non-numeric type, and SQL_FALSE only for NUMERIC and DOUBLE.
    struct Case {
        int sql_type;
        int verbose, sub, c_type, radix, case_sensitive, searchable, unsigned_attribute;
        const char *prefix, *suffix;
    };
    // Datetime and interval types report a verbose type of SQL_DATETIME or SQL_INTERVAL plus a sub
    // code, and the others repeat their own type. Binary literals start with X', numbers take no
    // quotes.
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
        // The facts come back by pointer. ASSERT_NE stops the case before a null pointer could be
        // dereferenced below.
        const KvTypeFacts *f = kv_type_facts(c.sql_type);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->verbose_type, c.verbose);
        EXPECT_EQ(f->datetime_sub, c.sub);
        EXPECT_EQ(f->default_c_type, c.c_type);
        EXPECT_EQ(f->radix, c.radix);
        EXPECT_EQ(f->case_sensitive, c.case_sensitive);
        EXPECT_EQ(f->searchable, c.searchable);
        EXPECT_EQ(f->unsigned_attribute, c.unsigned_attribute);
        // Every row expects fixed_prec_scale to be SQL_FALSE, so it is checked outside the table.
        EXPECT_EQ(f->fixed_prec_scale, SQL_FALSE);
        // EXPECT_STREQ counts two null pointers as equal, so the nullptr rows check that a type
        // has no literal prefix or suffix.
        EXPECT_STREQ(f->literal_prefix, c.prefix);
        EXPECT_STREQ(f->literal_suffix, c.suffix);
    }
    // Code 0 has no facts. The ODBC 2 SQL_TIMESTAMP code must return the very same facts entry as
    // SQL_TYPE_TIMESTAMP: the pointers are compared, not the contents.
    EXPECT_EQ(kv_type_facts(0), nullptr);
    EXPECT_EQ(kv_type_facts(SQL_TIMESTAMP), kv_type_facts(SQL_TYPE_TIMESTAMP));
}

// --- Values into C buffers --------------------------------------------------

class Conversions : public ::testing::Test {
protected:
    // Each test gets a fresh memory handle. Every Value and LongBuffer the helpers allocate comes
    // from it and is released in one go in TearDown, so no helper frees anything itself.
    void SetUp() override { mem = kv_mem_alloc_handle(nullptr); }
    void TearDown() override { kv_mem_release_handle(mem); }

    // Allocates a Value with no extra bytes and sets the fields the converters read: not NULL
    // (indicator 0), no precision or scale, no long buffer. The typed helpers below then fill only
    // the data member.
    Value *make(int type)
    {
        Value *v = NewValue(mem, 0);
        v->type = type;
        v->indicator = 0;
        v->precision = v->scale = 0;
        v->long_buffer = nullptr;
        return v;
    }
    Value *integer(int32_t n)
    {
        Value *v = make(VT_INTEGER);
        v->data.i = n;
        return v;
    }
    Value *bigint(int64_t n)
    {
        Value *v = make(VT_BIGINT);
        v->data.big = n;
        return v;
    }
    // precision stays 0 unless given. The "real at float precision" row passes 7 so that 1.1f,
    // stored as a double, comes back as "1.1" rather than its full double expansion.
    Value *real(double d, int precision = 0)
    {
        Value *v = make(VT_DOUBLE);
        v->data.d = d;
        v->precision = precision;
        return v;
    }
    // Builds the numeric at precision 18 and the given scale. EXPECT rather than ASSERT because
    // gtest's ASSERT macros only compile in functions returning void, and this one returns a
    // pointer.
    Value *numeric(const char *text, int scale)
    {
        Value *v = make(VT_NUMERIC);
        EXPECT_EQ(create_numeric(text, &v->data.num, 18, scale), 0);
        v->precision = 18;
        v->scale = scale;
        return v;
    }
    // Allocates the text's size plus one, copies it and terminates it. length and octet_length are
    // both the byte count, so for UTF-8 text they count bytes, not characters. The type parameter
    // lets binary() reuse the same layout.
    Value *string(std::string_view text, int type = VT_STRING)
    {
        Value *v = NewValue(mem, uint32_t(text.size() + 1));
        v->type = type;
        v->indicator = 0;
        v->long_buffer = nullptr;
        std::memcpy(v->data.s, text.data(), text.size());
        v->data.s[text.size()] = '\0';
        v->length = v->octet_length = int32_t(text.size());
        return v;
    }
    Value *binary(std::string_view bytes) { return string(bytes, VT_BINARY); }
    // Fields are cast to the ODBC date structure's member types, which is also the layout
    // kv_value_to_c copies to a binary target.
    Value *date(int y, int m, int d)
    {
        Value *v = make(VT_DATE);
        v->data.date = {SQLSMALLINT(y), SQLUSMALLINT(m), SQLUSMALLINT(d)};
        return v;
    }
    Value *time(int h, int m, int s)
    {
        Value *v = make(VT_TIME);
        v->data.time = {SQLUSMALLINT(h), SQLUSMALLINT(m), SQLUSMALLINT(s)};
        return v;
    }
    Value *timestamp(int y, int mo, int d, int h, int mi, int s, uint32_t fraction)
    {
        Value *v = make(VT_TIMESTAMP);
        v->data.ts = {SQLSMALLINT(y),  SQLUSMALLINT(mo), SQLUSMALLINT(d), SQLUSMALLINT(h),
                      SQLUSMALLINT(mi), SQLUSMALLINT(s),  fraction};
        return v;
    }
    // Builds a day-to-second interval with the sign held apart in interval_sign and unsigned
    // fields. Leading precision 2 and fraction precision 6 are fixed; the fraction is passed in
    // billionths, so .5 is 500000000.
    Value *day_to_second(bool negative, unsigned day, unsigned hour, unsigned minute, unsigned second,
                         unsigned fraction)
    {
        Value *v = make(VT_INTERVAL_DS);
        v->data.iv = {};
        v->data.iv.interval_type = SQL_IS_DAY_TO_SECOND;
        v->data.iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
        v->data.iv.intval.day_second = {day, hour, minute, second, fraction};
        v->leading_precision = 2;
        v->fraction_precision = 6;
        return v;
    }
    // A NULL is marked only by indicator -1; the rows for NULL rely on that and never look at the
    // data.
    Value *null()
    {
        Value *v = make(VT_INTEGER);
        v->indicator = -1;
        return v;
    }

    // Set in SetUp before any helper runs; every helper allocates from it.
    MemHandle *mem = nullptr;
};

// What a C buffer holds, as text, so that a table can say what it expects.
std::string shown(int c_type, const unsigned char *p, SQLLEN length)
{
    // Cases that break fill this buffer; cases that return build their own string.
    char out[256] = "";
    // Copies the bytes into a local of the argument's type, so the target array is never read
    // through a pointer of another type or alignment. The argument supplies only the type.
    auto get = [&](auto v) {
        std::memcpy(&v, p, sizeof v);
        return v;
    };
    switch (c_type) {
    // Character targets are read up to their terminator, so rows only check text that the
    // converter terminated.
    case SQL_C_CHAR: return std::string(reinterpret_cast<const char *>(p));
    // Maps each UTF-16 unit below 128 to its character and any other unit to '?', so wide rows can
    // only compare ASCII text.
    case SQL_C_WCHAR: {
        std::string ascii;
        for (const SQLWCHAR *w = reinterpret_cast<const SQLWCHAR *>(p); *w; ++w)
            ascii += *w < 128 ? char(*w) : '?';
        return ascii;
    }
    // Prints exactly `length` bytes as uppercase hex, e.g. bytes 0x0A 0xFF give "0AFF". check
    // passes the smaller of the length output and the buffer size.
    case SQL_C_BINARY: {
        std::string hex;
        for (SQLLEN i = 0; i < length; ++i) {
            char two[3];
            std::snprintf(two, sizeof two, "%02X", p[i]);
            hex += two;
        }
        return hex;
    }
    // A bit and an unsigned tinyint are both one byte read directly.
    case SQL_C_BIT:
    case SQL_C_UTINYINT: std::snprintf(out, sizeof out, "%u", unsigned(p[0])); break;
    case SQL_C_STINYINT: std::snprintf(out, sizeof out, "%d", int(get(SQLSCHAR()))); break;
    case SQL_C_SSHORT: std::snprintf(out, sizeof out, "%d", int(get(SQLSMALLINT()))); break;
    case SQL_C_USHORT: std::snprintf(out, sizeof out, "%u", unsigned(get(SQLUSMALLINT()))); break;
    case SQL_C_SLONG: std::snprintf(out, sizeof out, "%d", int(get(SQLINTEGER()))); break;
    case SQL_C_ULONG: std::snprintf(out, sizeof out, "%u", unsigned(get(SQLUINTEGER()))); break;
    case SQL_C_SBIGINT: std::snprintf(out, sizeof out, "%lld", (long long)get(SQLBIGINT())); break;
    case SQL_C_UBIGINT: std::snprintf(out, sizeof out, "%llu", (unsigned long long)get(SQLUBIGINT())); break;
    // Nine significant digits for a float and seventeen for a double tell any two values apart, so
    // 0.1 shows as 0.10000000000000001.
    case SQL_C_FLOAT: std::snprintf(out, sizeof out, "%.9g", double(get(float()))); break;
    case SQL_C_DOUBLE: std::snprintf(out, sizeof out, "%.17g", get(double())); break;
    // Shows the value, then its precision and scale, e.g. "12 p38 s0", so rows can check the scale
    // the converter chose as well as the digits.
    case SQL_C_NUMERIC: {
        NumericValue n = get(NumericValue());
        char text[200];
        numeric_to_string(&n, text, sizeof text, nullptr);
        std::snprintf(out, sizeof out, "%s p%d s%d", text, n.precision, n.scale);
        break;
    }
    // Fields print without zero padding, so 2024-02-29 shows as "2024-2-29".
    case SQL_C_TYPE_DATE: {
        auto d = get(SQL_DATE_STRUCT());
        std::snprintf(out, sizeof out, "%d-%u-%u", d.year, d.month, d.day);
        break;
    }
    case SQL_C_TYPE_TIME: {
        auto t = get(SQL_TIME_STRUCT());
        std::snprintf(out, sizeof out, "%u:%u:%u", t.hour, t.minute, t.second);
        break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
        auto t = get(SQL_TIMESTAMP_STRUCT());
        std::snprintf(out, sizeof out, "%d-%u-%u %u:%u:%u.%u", t.year, t.month, t.day, t.hour, t.minute, t.second,
                      t.fraction);
        break;
    }
    case SQL_C_GUID: {
        auto g = get(SQLGUID());
        // Only Data1, Data2, Data3 and the first two bytes of Data4 are shown, e.g.
        // "6F9619FF-8B86-D011-B42D"; the last six bytes are not compared.
        std::snprintf(out, sizeof out, "%08X-%04X-%04X-%02X%02X", g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1]);
        break;
    }
    // Every other type is read as an interval structure. Year and month kinds (interval_type up to
    // SQL_IS_MONTH, or YEAR_TO_MONTH) print as "sign year-month". The rest print as "sign day
    // h:m:s.fraction", with the fraction in billionths as stored.
    default: {
        auto iv = get(SQL_INTERVAL_STRUCT());
        const auto &ds = iv.intval.day_second;
        if (iv.interval_type <= SQL_IS_MONTH || iv.interval_type == SQL_IS_YEAR_TO_MONTH)
            std::snprintf(out, sizeof out, "%s%u-%u", iv.interval_sign ? "-" : "", iv.intval.year_month.year,
                          iv.intval.year_month.month);
        else
            std::snprintf(out, sizeof out, "%s%u %u:%u:%u.%u", iv.interval_sign ? "-" : "", ds.day, ds.hour,
                          ds.minute, ds.second, ds.fraction);
    }
    }
    return out;
}

// One expected conversion of a Value into a C buffer, for check to run.
struct Row {
    const char *what;
    Value *value;
    int c_type;
    // Size given to kv_c_buffer. Fixed-size rows pass 0, and check then skips the overrun test.
    SQLLEN buffer_length;
    int rc;
    const char *state; // nullptr for plain success
    const char *shown; // what the buffer holds (nullptr: not looked at)
    SQLLEN length;     // the length output (-999: not looked at)
};

// Runs one Row through kv_value_to_c on a fresh buffer, then compares the return code, SQLSTATE,
// buffer contents and length output with the row.
void check(const Row &r)
{
    SCOPED_TRACE(r.what);
    // Filled with 0xAB so bytes the converter never wrote can be told apart from written ones.
    unsigned char target[256];
    std::memset(target, 0xAB, sizeof target);
    // Starts at the same -999 that `any` means, so rows that skip the length never depend on
    // whether it was written.
    SQLLEN length = -999;
    KvCBuffer b = kv_c_buffer(r.c_type, target, r.buffer_length, &length);
    // A fresh read state per row makes every conversion a first call.
    KvReadState state = KV_READ_STATE_INIT;
    // Starts as "unset", not nullptr. A converter that never sets the SQLSTATE fails the STREQ on
    // error rows and the nullptr check on success rows; success must store nullptr itself.
    const char *sqlstate = "unset";
    int rc = kv_value_to_c(r.value, &b, &state, &sqlstate);
    EXPECT_EQ(rc, r.rc);
    if (r.state) {
        EXPECT_STREQ(sqlstate, r.state);
    } else {
        EXPECT_EQ(sqlstate, nullptr);
    }
    if (r.shown) {
        // The smaller of the length output and the buffer size keeps a cut binary read to the
        // bytes written. "binary target cut" reports 3 with buffer 2, so "0102" is shown.
        EXPECT_EQ(shown(r.c_type, target, std::min(length, r.buffer_length)), r.shown);
    }
    if (r.length != -999) {
        EXPECT_EQ(length, r.length);
    }
    // Nothing beyond the buffer: the bytes after it are as they were.
    bool variable = r.c_type == SQL_C_CHAR || r.c_type == SQL_C_WCHAR || r.c_type == SQL_C_BINARY;
    // For variable-length targets, the byte at index buffer_length must still be 0xAB. "string
    // cut" with buffer 4 writes "abc" and its terminator in bytes 0–3 and nothing at byte 4.
    if (variable && r.buffer_length >= 0 && r.buffer_length < 200) {
        EXPECT_EQ(target[r.buffer_length], 0xAB);
    }
}

constexpr int S = SQL_SUCCESS, I = SQL_SUCCESS_WITH_INFO, E = SQL_ERROR;
constexpr SQLLEN any = -999;

// ODBC's SQL-to-C table, one row per cell class (success, each warning,
// each error) and the findings that used to go wrong.
TEST_F(Conversions, SqlToCharacterTargets)
{
    // Whole digits that do not fit are an error, a lost fraction only a warning, and the length
    // always reports the full text. 1234 needs 4 + 1 bytes; -1234 needs 6, so 5 fails with 22003.
    // "12345.6789" in 8 keeps "12345.6" and reports 10. "ab\xC3\xA9" in 4 has room for 3 bytes,
    // but byte 3 would split the two-byte character, so only "ab" is given. A date's binary image
    // is its structure in host byte order: year 0x07E8, month 2, day 0x1D.
    const Row rows[] = {
        {"integer fits", integer(1234), SQL_C_CHAR, 5, S, nullptr, "1234", 4},
        {"whole digits do not fit: 22003, not 1234 with 01004", integer(1234567), SQL_C_CHAR, 5, E, "22003", nullptr,
         any},
        {"the sign is a whole digit", integer(-1234), SQL_C_CHAR, 5, E, "22003", nullptr, any},
        {"bigint", bigint(-9223372036854775807LL - 1), SQL_C_CHAR, 64, S, nullptr, "-9223372036854775808", 20},
        {"numeric at its scale", numeric("1.5", 4), SQL_C_CHAR, 32, S, nullptr, "1.5000", 6},
        {"numeric fraction cut", numeric("12345.6789", 4), SQL_C_CHAR, 8, I, "01004", "12345.6", 10},
        {"numeric whole digits cut", numeric("12345.6789", 4), SQL_C_CHAR, 5, E, "22003", nullptr, any},
        {"negative numeric below one", numeric("-0.0001", 4), SQL_C_CHAR, 32, S, nullptr, "-0.0001", 7},
        {"double", real(3.141592653589793), SQL_C_CHAR, 32, S, nullptr, "3.141592653589793", 17},
        {"real at float precision", real(double(1.1f), 7), SQL_C_CHAR, 32, S, nullptr, "1.1", 3},
        {"double cut in its fraction", real(0.125), SQL_C_CHAR, 4, I, "01004", "0.1", 5},
        {"date", date(2024, 2, 29), SQL_C_CHAR, 11, S, nullptr, "2024-02-29", 10},
        {"date without room", date(2024, 2, 29), SQL_C_CHAR, 10, E, "22003", nullptr, any},
        {"time", time(23, 59, 59), SQL_C_CHAR, 9, S, nullptr, "23:59:59", 8},
        {"timestamp with fraction", timestamp(1999, 12, 31, 23, 59, 59, 123400000), SQL_C_CHAR, 64, S, nullptr,
         "1999-12-31 23:59:59.1234", 24},
        {"timestamp fraction cut", timestamp(1999, 12, 31, 23, 59, 59, 123400000), SQL_C_CHAR, 22, I, "01004",
         "1999-12-31 23:59:59.1", 24},
        {"timestamp seconds cut", timestamp(1999, 12, 31, 23, 59, 59, 0), SQL_C_CHAR, 19, E, "22003", nullptr, any},
        {"interval", day_to_second(true, 1, 2, 3, 4, 500000000), SQL_C_CHAR, 32, S, nullptr, "-1 02:03:04.5", 13},
        {"string", string("abc"), SQL_C_CHAR, 8, S, nullptr, "abc", 3},
        {"string cut", string("abcdef"), SQL_C_CHAR, 4, I, "01004", "abc", 6},
        {"string into no room", string("abcdef"), SQL_C_CHAR, 0, I, "01004", nullptr, 6},
        {"UTF-8 never cut inside a character", string("ab\xC3\xA9"), SQL_C_CHAR, 4, I, "01004", "ab", 4},
        {"binary as hexadecimal", binary("\x0A\xFF"), SQL_C_CHAR, 8, S, nullptr, "0AFF", 4},
        {"binary hexadecimal cut", binary("\x0A\xFF\x01"), SQL_C_CHAR, 4, I, "01004", "0AF", 6},
        {"wide string", string("abc"), SQL_C_WCHAR, 8, S, nullptr, "abc", 6},
        {"wide string cut", string("abcdef"), SQL_C_WCHAR, 8, I, "01004", "abc", 12},
        {"wide number", integer(-42), SQL_C_WCHAR, 8, S, nullptr, "-42", 6},
        {"wide whole digits do not fit", integer(-42), SQL_C_WCHAR, 6, E, "22003", nullptr, any},
        {"binary target of text", string("ab"), SQL_C_BINARY, 8, S, nullptr, "6162", 2},
        {"binary target cut", binary("\x01\x02\x03"), SQL_C_BINARY, 2, I, "01004", "0102", 3},
        {"binary target of a date: its structure", date(2024, 2, 29), SQL_C_BINARY, 6, S, nullptr, "E8070200" "1D00",
         6},
        {"binary target too small for the structure", date(2024, 2, 29), SQL_C_BINARY, 5, E, "22003", nullptr, any},
        {"NULL", null(), SQL_C_CHAR, 8, S, nullptr, nullptr, SQL_NULL_DATA},
    };
    // Each row runs on its own buffer and read state, so the order of rows does not matter.
    for (const Row &r : rows)
        check(r);
}

TEST_F(Conversions, SqlToFixedTargets)
{
    // Dropped fractions warn with 01S07, out-of-range whole parts fail with 22003. 2.7 and -2.7
    // cut toward zero to 2 and -2. 3000000000 exceeds SLONG but fits ULONG. -0.5 cuts to 0 before
    // the unsigned range is checked, so it is only a warning. A bit accepts 0.5 and 1.5 with 01S07
    // but not 2.5 or -1. With no numeric precision or scale on the buffer, SQL_C_NUMERIC comes out
    // at 38 and 0, so 12.3456 becomes 12 in the 19-byte structure.
    const Row rows[] = {
        {"integer", integer(-5), SQL_C_SLONG, 0, S, nullptr, "-5", 4},
        {"2.7 cut to 2 with 01S07", numeric("2.7", 1), SQL_C_SLONG, 0, I, "01S07", "2", 4},
        {"-2.7 cut toward zero", real(-2.7), SQL_C_SLONG, 0, I, "01S07", "-2", 4},
        {"bigint beyond SLONG", bigint(3000000000LL), SQL_C_SLONG, 0, E, "22003", nullptr, any},
        {"bigint fits ULONG", bigint(3000000000LL), SQL_C_ULONG, 0, S, nullptr, "3000000000", 4},
        {"negative into unsigned", integer(-1), SQL_C_USHORT, 0, E, "22003", nullptr, any},
        {"-0.5 into unsigned is 0, cut", numeric("-0.5", 1), SQL_C_UTINYINT, 0, I, "01S07", "0", 1},
        {"tinyint range", integer(-128), SQL_C_STINYINT, 0, S, nullptr, "-128", 1},
        {"tinyint overflow", integer(128), SQL_C_STINYINT, 0, E, "22003", nullptr, any},
        {"smallest bigint", bigint(-9223372036854775807LL - 1), SQL_C_SBIGINT, 0, S, nullptr,
         "-9223372036854775808", 8},
        {"ubigint from a big numeric", numeric("18446744073709551615", 0), SQL_C_UBIGINT, 0, S, nullptr,
         "18446744073709551615", 8},
        {"text as a number", string(" 42 "), SQL_C_SLONG, 0, S, nullptr, "42", 4},
        {"text with an exponent", string("1.5e2"), SQL_C_SSHORT, 0, S, nullptr, "150", 2},
        {"'abc' as SLONG is 22018, not 0", string("abc"), SQL_C_SLONG, 0, E, "22018", nullptr, any},
        {"bit 1", integer(1), SQL_C_BIT, 0, S, nullptr, "1", 1},
        {"bit 0.5 cut", real(0.5), SQL_C_BIT, 0, I, "01S07", "0", 1},
        {"bit 1.5 cut", numeric("1.5", 1), SQL_C_BIT, 0, I, "01S07", "1", 1},
        {"2.5 as bit is 22003, not 2", real(2.5), SQL_C_BIT, 0, E, "22003", nullptr, any},
        {"-1 as bit", integer(-1), SQL_C_BIT, 0, E, "22003", nullptr, any},
        {"double", numeric("0.1", 1), SQL_C_DOUBLE, 0, S, nullptr, "0.10000000000000001", 8},
        {"float overflow", real(1e300), SQL_C_FLOAT, 0, E, "22003", nullptr, any},
        {"NaN has no number", real(std::nan("")), SQL_C_DOUBLE, 0, E, "22003", nullptr, any},
        {"numeric at the default scale 0", numeric("12.3456", 4), SQL_C_NUMERIC, 0, I, "01S07", "12 p38 s0", 19},
        {"numeric of an integer", bigint(-7), SQL_C_NUMERIC, 0, S, nullptr, "-7 p38 s0", 19},
        {"date into a number", date(2024, 1, 1), SQL_C_SLONG, 0, E, "07006", nullptr, any},
        {"binary into a number", binary("\x01"), SQL_C_SLONG, 0, E, "07006", nullptr, any},
        {"date", date(2024, 2, 29), SQL_C_TYPE_DATE, 0, S, nullptr, "2024-2-29", 6},
        {"timestamp into date cuts the time", timestamp(2024, 2, 29, 1, 0, 0, 0), SQL_C_TYPE_DATE, 0, I, "01S07",
         "2024-2-29", 6},
        {"timestamp into time cuts the fraction", timestamp(2024, 2, 29, 1, 2, 3, 5), SQL_C_TYPE_TIME, 0, I,
         "01S07", "1:2:3", 6},
        {"date into timestamp", date(2024, 2, 29), SQL_C_TYPE_TIMESTAMP, 0, S, nullptr, "2024-2-29 0:0:0.0", 16},
        {"time into date", time(1, 2, 3), SQL_C_TYPE_DATE, 0, E, "07006", nullptr, any},
        {"date into time", date(2024, 2, 29), SQL_C_TYPE_TIME, 0, E, "07006", nullptr, any},
        {"number into date", integer(1), SQL_C_TYPE_DATE, 0, E, "07006", nullptr, any},
        {"text as a date", string("2024-02-29"), SQL_C_TYPE_DATE, 0, S, nullptr, "2024-2-29", 6},
        {"text as a timestamp", string(" 2024-02-29 13:14:15.25 "), SQL_C_TYPE_TIMESTAMP, 0, S, nullptr,
         "2024-2-29 13:14:15.250000000", 16},
        {"text no date at all", string("abc"), SQL_C_TYPE_DATE, 0, E, "22018", nullptr, any},
        {"text an invalid date", string("2023-02-29"), SQL_C_TYPE_DATE, 0, E, "22007", nullptr, any},
        {"text an invalid time", string("12:99:99"), SQL_C_TYPE_TIME, 0, E, "22007", nullptr, any},
        {"interval of the same class", day_to_second(false, 1, 2, 3, 4, 0), SQL_C_INTERVAL_HOUR_TO_MINUTE, 0, I,
         "01S07", "0 26:3:0.0", any},
        {"interval leading field too wide", day_to_second(false, 5, 2, 3, 4, 0), SQL_C_INTERVAL_HOUR, 0, E,
         "22015", nullptr, any},
        {"interval of the other class", day_to_second(false, 1, 2, 3, 4, 0), SQL_C_INTERVAL_MONTH, 0, E, "07006",
         nullptr, any},
        {"number to a single-field interval", integer(42), SQL_C_INTERVAL_MINUTE, 0, S, nullptr, "0 0:42:0.0", any},
        {"multi-field interval into a number", day_to_second(false, 1, 2, 3, 4, 0), SQL_C_SLONG, 0, E, "07006",
         nullptr, any},
        {"GUID from text", string("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"), SQL_C_GUID, 0, S, nullptr,
         "6F9619FF-8B86-D011-B42D", 16},
        {"GUID from junk", string("not a guid"), SQL_C_GUID, 0, E, "22018", nullptr, any},
        {"GUID from a number", integer(1), SQL_C_GUID, 0, E, "07006", nullptr, any},
        {"unknown C type", integer(1), 12345, 0, E, "HY003", nullptr, any},
    };
    // Each row runs on its own buffer and read state, so the order of rows does not matter.
    for (const Row &r : rows)
        check(r);
}

// Text into the interval C types: an interval's value text or its literal,
// for the target's fields; each non-leading field within its range (22018
// otherwise, as for junk), the leading field within the leading precision
// (2 here, ODBC's default: 22015), fraction digits beyond the precision (6)
// cut with 01S07.
TEST_F(Conversions, TextIntoIntervals)
{
    // Fractions come back in billionths: ".5" is 500000000, and seven digits "1234567" keep six as
    // 123456000 with 01S07. "123" days fails the default leading precision 2 with 22015, but "004"
    // in a trailing field fails with 22018. A literal must name the same fields as the target and
    // quote its value.
    const Row rows[] = {
        {"day to second", string("3 04:05:06.5"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, S, nullptr, "3 4:5:6.500000000",
         any},
        {"a sign and blanks around", string(" -3 04:05:06.5 "), SQL_C_INTERVAL_DAY_TO_SECOND, 0, S, nullptr,
         "-3 4:5:6.500000000", any},
        {"single-digit fields", string("3 4:5:6"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, S, nullptr, "3 4:5:6.0", any},
        {"year to month", string("1-6"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0, S, nullptr, "1-6", any},
        {"negative year to month", string("-1-6"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0, S, nullptr, "-1-6", any},
        {"a plus sign", string("+1-11"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0, S, nullptr, "1-11", any},
        {"day to hour", string("3 23"), SQL_C_INTERVAL_DAY_TO_HOUR, 0, S, nullptr, "3 23:0:0.0", any},
        {"hour to minute", string("3:04"), SQL_C_INTERVAL_HOUR_TO_MINUTE, 0, S, nullptr, "0 3:4:0.0", any},
        {"minute to second", string("12:30.25"), SQL_C_INTERVAL_MINUTE_TO_SECOND, 0, S, nullptr,
         "0 0:12:30.250000000", any},
        {"fraction beyond the precision: 01S07", string("3 04:05:06.1234567"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, I,
         "01S07", "3 4:5:6.123456000", any},
        {"the literal", string("INTERVAL '3 04:05' DAY TO MINUTE"), SQL_C_INTERVAL_DAY_TO_MINUTE, 0, S, nullptr,
         "3 4:5:0.0", any},
        {"the literal in lower case, its sign outside", string("interval -'1-6' year to month"),
         SQL_C_INTERVAL_YEAR_TO_MONTH, 0, S, nullptr, "-1-6", any},
        {"the literal with a precision", string("INTERVAL '1-6' YEAR(3) TO MONTH"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0,
         S, nullptr, "1-6", any},
        {"a single-field literal", string("INTERVAL '7' HOUR"), SQL_C_INTERVAL_HOUR, 0, S, nullptr, "0 7:0:0.0", any},
        {"a single field as a number", string("42"), SQL_C_INTERVAL_DAY, 0, S, nullptr, "42 0:0:0.0", any},
        {"month 12: 22018", string("1-12"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0, E, "22018", nullptr, any},
        {"hour 24: 22018", string("3 24:00:00"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E, "22018", nullptr, any},
        {"minute 60: 22018", string("3 04:60"), SQL_C_INTERVAL_DAY_TO_MINUTE, 0, E, "22018", nullptr, any},
        {"second 60: 22018", string("04:05:60"), SQL_C_INTERVAL_HOUR_TO_SECOND, 0, E, "22018", nullptr, any},
        {"three digits in a trailing field: 22018", string("3 004:05:06"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E,
         "22018", nullptr, any},
        {"leading field beyond the precision: 22015", string("123 04:05:06"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E,
         "22015", nullptr, any},
        {"leading field beyond any precision: 22015", string("99999999999999999999 04:05:06"),
         SQL_C_INTERVAL_DAY_TO_SECOND, 0, E, "22015", nullptr, any},
        {"a field missing: 22018", string("3 04:05"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E, "22018", nullptr, any},
        {"junk after the value: 22018", string("3 04:05:06 x"), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E, "22018",
         nullptr, any},
        {"a dot without digits: 22018", string("3 04:05:06."), SQL_C_INTERVAL_DAY_TO_SECOND, 0, E, "22018", nullptr,
         any},
        {"junk: 22018", string("abc"), SQL_C_INTERVAL_YEAR_TO_MONTH, 0, E, "22018", nullptr, any},
        {"the literal of other fields: 22018", string("INTERVAL '3 04:05' DAY TO SECOND"),
         SQL_C_INTERVAL_DAY_TO_MINUTE, 0, E, "22018", nullptr, any},
        {"the literal unquoted: 22018", string("INTERVAL 3 DAY"), SQL_C_INTERVAL_DAY, 0, E, "22018", nullptr, any},
    };
    for (const Row &r : rows)
        check(r);
    // A wider leading precision takes what the default refuses.
    Value *v = string("123 04:05:06");
    SQL_INTERVAL_STRUCT iv{};
    // No length output is given, and kv_value_to_c below also takes a null SQLSTATE pointer; a
    // fixed interval target needs neither here.
    KvCBuffer b = kv_c_buffer(SQL_C_INTERVAL_DAY_TO_SECOND, &iv, 0, nullptr);
    b.leading_precision = 3;
    KvReadState state = KV_READ_STATE_INIT;
    EXPECT_EQ(kv_value_to_c(v, &b, &state, nullptr), SQL_SUCCESS);
    EXPECT_EQ(iv.intval.day_second.day, 123u);
    EXPECT_EQ(iv.intval.day_second.hour, 4u);
}

TEST_F(Conversions, NullsAndTheEndOfData)
{
    KvReadState state = KV_READ_STATE_INIT;
    const char *sqlstate = nullptr;
    SQLINTEGER n = 0;
    // No length pointer: NULL has nowhere to be reported, so the first call fails with 22002.
    KvCBuffer b = kv_c_buffer(SQL_C_SLONG, &n, 0, nullptr);
    EXPECT_EQ(kv_value_to_c(null(), &b, &state, &sqlstate), SQL_ERROR);
    EXPECT_STREQ(sqlstate, "22002");
    SQLLEN length = 0;
    b.length = &length;
    // With a length pointer the same read state now delivers the NULL as SQL_NULL_DATA; the failed
    // call before it did not use up the value.
    EXPECT_EQ(kv_value_to_c(null(), &b, &state, &sqlstate), SQL_SUCCESS);
    EXPECT_EQ(length, SQL_NULL_DATA);
    // Once delivered, a further call on that state gets SQL_NO_DATA.
    EXPECT_EQ(kv_value_to_c(null(), &b, &state, &sqlstate), SQL_NO_DATA);
    // A fixed-size value is delivered whole on the first call of a fresh state, and the next call
    // ends the data.
    KvReadState fresh = KV_READ_STATE_INIT;
    Value *seven = integer(7);
    EXPECT_EQ(kv_value_to_c(seven, &b, &fresh, &sqlstate), SQL_SUCCESS);
    EXPECT_EQ(n, 7);
    EXPECT_EQ(kv_value_to_c(seven, &b, &fresh, &sqlstate), SQL_NO_DATA);
    // Known SQLSTATEs map to their message text; an unknown one falls back to "General error".
    EXPECT_STREQ(kv_convert_message("22003"), "Numeric value out of range");
    EXPECT_STREQ(kv_convert_message("XXXXX"), "General error");
}

// Reads a value with kv_value_to_c in pieces of `piece` bytes (room for at
// least one character and the terminator) until
// SQL_NO_DATA; every call but the last reports 01004, and the length output
// counts down what remains.
std::string read_pieces(const Value *v, int c_type, SQLLEN piece, int *calls = nullptr)
{
    std::string all;
    // Eight bytes beyond what the converter is told it has; the converter only gets `piece`.
    std::vector<char> buffer(size_t(piece) + 8);
    KvReadState state = KV_READ_STATE_INIT;
    // -1 means no earlier call yet, so the first length is not compared.
    SQLLEN previous = -1;
    // Bytes of terminator each target type ends a piece with: none for binary.
    size_t terminator = c_type == SQL_C_CHAR ? 1 : c_type == SQL_C_WCHAR ? 2 : 0;
    // The cap turns a converter that never returns SQL_NO_DATA into a failed test rather than an
    // endless loop.
    for (int call = 0; call < 100000; ++call) {
        SQLLEN length = 0;
        KvCBuffer b = kv_c_buffer(c_type, buffer.data(), piece, &length);
        const char *sqlstate = nullptr;
        int rc = kv_value_to_c(v, &b, &state, &sqlstate);
        if (rc == SQL_NO_DATA) {
            if (calls) *calls = call;
            return all;
        }
        EXPECT_TRUE(rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) << (sqlstate ? sqlstate : "");
        if (rc == SQL_ERROR) break;
        // The length output counts what remains from this call's start, so it must shrink on every
        // call.
        if (previous >= 0) {
            EXPECT_LT(length, previous);
        }
        previous = length;
        // On plain success the length is exactly the bytes of this last piece, terminator not
        // counted.
        size_t got = rc == SQL_SUCCESS ? size_t(length) : 0;
        // On 01004 the piece was full, so what it holds is counted from the buffer: up to the NUL
        // byte for CHAR, up to the first zero 16-bit unit for WCHAR, the whole piece for binary.
        if (rc == SQL_SUCCESS_WITH_INFO) {
            EXPECT_STREQ(sqlstate, "01004");
            // What the piece holds: up to its terminator.
            if (terminator == 1)
                got = std::strlen(buffer.data());
            else if (terminator == 2)
                for (got = 0; reinterpret_cast<SQLWCHAR *>(buffer.data())[got / 2]; got += 2) {
                }
            else
                got = size_t(piece);
        }
        all.append(buffer.data(), got);
    }
    ADD_FAILURE() << "no end";
    return all;
}

std::u16string utf16(const std::string &utf8)
{
    // Sizes the result from kv_utf8_to_utf16_length first, then converts into it.
    std::u16string out(kv_utf8_to_utf16_length(utf8.data(), utf8.size()), u'\0');
    size_t written = 0;
    kv_utf8_to_utf16(utf8.data(), utf8.size(), reinterpret_cast<uint16_t *>(out.data()), out.size(), 1, &written);
    return out;
}

// Raw bytes of the UTF-16 string, two per unit in host order, the form a WCHAR target receives.
std::string bytes_of(const std::u16string &s) { return std::string(reinterpret_cast<const char *>(s.data()), 2 * s.size()); }

// Long and short character and binary data, read in pieces of every size
// from 1 to 9 bytes and a few larger, comes back exactly; UTF-8 pieces and
// UTF-16 pieces end on whole characters.
TEST_F(Conversions, PiecesReassembleExactly)
{
    // Each unit is 1 + 2 + 3 + 4 + 1 = 11 bytes, so the text is 3300 bytes. Pieces will end
    // against every kind of character.
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"; // a, e-acute, euro, an emoji (a surrogate pair), z
    std::string bytes;
    // i × 37 modulo 256; since 37 is odd, the first 256 steps give every byte value, zero
    // included.
    for (int i = 0; i < 700; ++i)
        bytes += char(i * 37);
    // The same content is stored both in long buffers and in plain string Values, so both storage
    // paths are read in pieces.
    LongBuffer *long_text = allocate_long_buffer(mem, 0, 0, nullptr, SQL_LONGVARCHAR);
    LongBuffer *long_bytes = allocate_long_buffer(mem, 0, 0, nullptr, SQL_LONGVARBINARY);
    ASSERT_NE(long_text, nullptr);
    ASSERT_NE(long_bytes, nullptr);
    ASSERT_EQ(append_to_long_buffer(long_text, text.data(), int32_t(text.size())), 0);
    ASSERT_EQ(append_to_long_buffer(long_bytes, bytes.data(), int32_t(bytes.size())), 0);
    Value *lt = make(VT_LONG_STRING), *lb = make(VT_LONG_BINARY);
    lt->long_buffer = long_text;
    lb->long_buffer = long_bytes;
    Value *st = string(text), *sb = binary(bytes);
    // Expected text of a binary value read as characters: two uppercase hex digits per byte.
    std::string hex;
    for (unsigned char c : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02X", c);
        hex += two;
    }
    // 2 is the smallest CHAR piece, one byte and its terminator; 100000 takes everything in one
    // call.
    for (SQLLEN piece : {SQLLEN(2), SQLLEN(3), SQLLEN(4), SQLLEN(5), SQLLEN(6), SQLLEN(7), SQLLEN(9), SQLLEN(64),
                         SQLLEN(1001), SQLLEN(100000)}) {
        SCOPED_TRACE(piece);
        for (Value *v : {lt, st}) {
            EXPECT_EQ(read_pieces(v, SQL_C_CHAR, piece), text);
            // The emoji is a surrogate pair, 4 bytes, plus a 2-byte terminator, so WCHAR needs
            // pieces of at least 6 bytes.
            if (piece >= 6) {
                EXPECT_EQ(read_pieces(v, SQL_C_WCHAR, piece), bytes_of(utf16(text)));
            }
            // Text read into a binary target comes back as its UTF-8 bytes unchanged.
            EXPECT_EQ(read_pieces(v, SQL_C_BINARY, piece), text);
        }
        for (Value *v : {lb, sb}) {
            EXPECT_EQ(read_pieces(v, SQL_C_BINARY, piece), bytes);
            EXPECT_EQ(read_pieces(v, SQL_C_CHAR, piece), hex);
            // A hex digit in UTF-16 is 2 bytes plus a 2-byte terminator, so 4 is the smallest
            // piece.
            if (piece >= 4) {
                EXPECT_EQ(read_pieces(v, SQL_C_WCHAR, piece), bytes_of(utf16(hex)));
            }
        }
    }
    // Ill-formed UTF-8 (as a CHARACTER SET NONE column may hold) becomes
    // U+FFFD per maximal subpart, never an unpaired surrogate.
    Value *bad = string("a\xE2\x82" "b\xFF");
    EXPECT_EQ(read_pieces(bad, SQL_C_WCHAR, 64), bytes_of(u"a\uFFFDb\uFFFD"));
    // The first call reports the full length in UTF-16 bytes.
    SQLLEN length = 0;
    // Four units, 8 bytes: far too small, so the call warns 01004 yet still reports the whole
    // text's UTF-16 byte count.
    SQLWCHAR w[4];
    KvCBuffer b = kv_c_buffer(SQL_C_WCHAR, w, sizeof w, &length);
    KvReadState state = KV_READ_STATE_INIT;
    EXPECT_EQ(kv_value_to_c(lt, &b, &state, nullptr), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(length, SQLLEN(bytes_of(utf16(text)).size()));
}

// --- the application's parameters into Values ------------------------------

struct ParameterRow {
    // One application parameter (C type, SQL type, column size, data and length or indicator) and
    // what kv_c_to_value should make of it.
    const char *what;
    int c_type, sql_type;
    SQLULEN column_size;
    const void *data;
    SQLLEN length;
    int rc;
    const char *state;
    const char *text; // the Value as SQL_C_CHAR gives it back (nullptr: none)
};

TEST_F(Conversions, CToSqlTable)
{
    // Static, so the data pointers in the rows stay valid. secret has a NUL after "abc": a byte
    // count of 3 must stop there, and a read past it would show.
    static const char junk[] = "abc", number[] = " -12.50 ", big[] = "1234567890123456789012345678901234567890";
    static const char date_text[] = "2024-02-29", bad_date_text[] = "2023-02-29", ts_text[] = "2024-02-29 13:14:15";
    static const char padded[] = "abc   ", long_text[] = "abcdef", secret[] = "abc\0SECRET!";
    static const char day_second[] = "3 04:05:06.5", year_month[] = "-1-6", month12[] = "1-12",
                      ten_digit_days[] = "1234567890 01:02:03";
    // 2023 is no leap year, and 1700 is divisible by 100 but not by 400, so neither has a 29
    // February. The converter must refuse rather than roll over.
    static const SQL_DATE_STRUCT leap{2024, 2, 29}, not_leap{2023, 2, 29}, month13{2024, 13, 1}, julian_leap{1700, 2, 29};
    static const SQL_TIME_STRUCT bad_time{12, 99, 99}, good_time{23, 59, 59};
    static const SQL_TIMESTAMP_STRUCT with_time{2024, 2, 29, 1, 2, 3, 0}, bad_fraction{2024, 2, 29, 1, 2, 3, 1000000000};
    static const SQLINTEGER forty_two = 42;
    static const double tenth = 0.1;
    // 'h', é, and a surrogate pair for an emoji, terminated by 0.
    static const SQLWCHAR wide[] = {'h', 0xE9, 0xD83D, 0xDE00, 0};
    // Column size decides cuts: "abc   " into CHAR(4) loses only blanks, so 01004, but "abcdef"
    // into VARCHAR(4) loses letters, so 22001. A byte count of 4 on wide text takes two units,
    // "hé". A time or fraction that would be lost is 22008. Binary with SQL_NTS has no terminator
    // to stop at, so HY090. "-1-6" reads back with a two-digit month, "-1-06".
    const ParameterRow rows[] = {
        {"text", SQL_C_CHAR, SQL_VARCHAR, 10, long_text, SQL_NTS, S, nullptr, "abcdef"},
        {"text beyond the column: 22001", SQL_C_CHAR, SQL_VARCHAR, 4, long_text, SQL_NTS, E, "22001", nullptr},
        {"only blanks cut: 01004", SQL_C_CHAR, SQL_CHAR, 4, padded, SQL_NTS, I, "01004", "abc "},
        {"a byte count, not the terminator", SQL_C_CHAR, SQL_VARCHAR, 0, secret, 3, S, nullptr, "abc"},
        {"wide text through the codec", SQL_C_WCHAR, SQL_VARCHAR, 10, wide, SQL_NTS, S, nullptr,
         "h\xC3\xA9\xF0\x9F\x98\x80"},
        {"wide text with a byte count", SQL_C_WCHAR, SQL_VARCHAR, 10, wide, 4, S, nullptr, "h\xC3\xA9"},
        {"text as a number", SQL_C_CHAR, SQL_NUMERIC, 18, number, SQL_NTS, S, nullptr, "-12.5"},
        {"junk as a number: 22018", SQL_C_CHAR, SQL_INTEGER, 0, junk, SQL_NTS, E, "22018", nullptr},
        {"a number of 40 digits: 22003", SQL_C_CHAR, SQL_NUMERIC, 18, big, SQL_NTS, E, "22003", nullptr},
        {"text as a date", SQL_C_CHAR, SQL_TYPE_DATE, 0, date_text, SQL_NTS, S, nullptr, "2024-02-29"},
        {"text an invalid date: 22007", SQL_C_CHAR, SQL_TYPE_DATE, 0, bad_date_text, SQL_NTS, E, "22007", nullptr},
        {"text junk as a date: 22018", SQL_C_CHAR, SQL_TYPE_DATE, 0, junk, SQL_NTS, E, "22018", nullptr},
        {"a timestamp with a time as a date: 22008", SQL_C_CHAR, SQL_TYPE_DATE, 0, ts_text, SQL_NTS, E, "22008",
         nullptr},
        {"date structure", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, &leap, 0, S, nullptr, "2024-02-29"},
        {"2023-02-29 is no date: 22007, not 2023-03-01", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, &not_leap, 0, E, "22007",
         nullptr},
        {"month 13: 22007, not next January", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, &month13, 0, E, "22007", nullptr},
        {"1700-02-29 is no Gregorian date", SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, &julian_leap, 0, E, "22007", nullptr},
        {"12:99:99: 22008, not 13:40:39", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 0, &bad_time, 0, E, "22008", nullptr},
        {"time", SQL_C_TYPE_TIME, SQL_TYPE_TIME, 0, &good_time, 0, S, nullptr, "23:59:59"},
        {"a fraction of a billion: 22008", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 0, &bad_fraction, 0, E, "22008",
         nullptr},
        {"timestamp with a time into a date: 22008", SQL_C_TYPE_TIMESTAMP, SQL_TYPE_DATE, 0, &with_time, 0, E,
         "22008", nullptr},
        {"date into a time: 07006", SQL_C_TYPE_DATE, SQL_TYPE_TIME, 0, &leap, 0, E, "07006", nullptr},
        {"date into text", SQL_C_TYPE_DATE, SQL_VARCHAR, 10, &leap, 0, S, nullptr, "2024-02-29"},
        {"integer", SQL_C_SLONG, SQL_INTEGER, 0, &forty_two, 0, S, nullptr, "42"},
        {"integer into a short text column: 22001", SQL_C_SLONG, SQL_CHAR, 1, &forty_two, 0, E, "22001", nullptr},
        {"double", SQL_C_DOUBLE, SQL_DOUBLE, 0, &tenth, 0, S, nullptr, "0.1"},
        {"integer into a date: 07006", SQL_C_SLONG, SQL_TYPE_DATE, 0, &forty_two, 0, E, "07006", nullptr},
        {"NULL", SQL_C_SLONG, SQL_INTEGER, 0, &forty_two, SQL_NULL_DATA, S, nullptr, nullptr},
        {"SQL_DEFAULT_PARAM outside {call}: 07S01", SQL_C_CHAR, SQL_VARCHAR, 10, secret, SQL_DEFAULT_PARAM, E,
         "07S01", nullptr},
        {"-50: HY090", SQL_C_CHAR, SQL_VARCHAR, 10, secret, -50, E, "HY090", nullptr},
        {"SQL_COLUMN_IGNORE: HY090", SQL_C_CHAR, SQL_VARCHAR, 10, secret, SQL_COLUMN_IGNORE, E, "HY090", nullptr},
        {"SQL_DATA_AT_EXEC here: HY090", SQL_C_BINARY, SQL_VARBINARY, 10, secret, SQL_DATA_AT_EXEC, E, "HY090",
         nullptr},
        {"SQL_NTS for binary: HY090", SQL_C_BINARY, SQL_VARBINARY, 10, secret, SQL_NTS, E, "HY090", nullptr},
        {"a fixed type ignores its length", SQL_C_SLONG, SQL_INTEGER, 0, &forty_two, SQL_NTS, S, nullptr, "42"},
        {"a fixed type with -50: HY090", SQL_C_SLONG, SQL_INTEGER, 0, &forty_two, -50, E, "HY090", nullptr},
        {"text as a day-to-second interval", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 0, day_second, SQL_NTS, S,
         nullptr, "3 04:05:06.5"},
        {"text as a year-to-month interval", SQL_C_CHAR, SQL_INTERVAL_YEAR_TO_MONTH, 0, year_month, SQL_NTS, S,
         nullptr, "-1-06"},
        {"month 12 is no interval: 22018", SQL_C_CHAR, SQL_INTERVAL_YEAR_TO_MONTH, 0, month12, SQL_NTS, E, "22018",
         nullptr},
        {"junk as an interval: 22018", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 0, junk, SQL_NTS, E, "22018",
         nullptr},
        {"ten leading digits: 22015", SQL_C_CHAR, SQL_INTERVAL_DAY_TO_SECOND, 0, ten_digit_days, SQL_NTS, E, "22015",
         nullptr},
    };
    for (const ParameterRow &r : rows) {
        SCOPED_TRACE(r.what);
        // Zero-initialized, so in_call and every field a row does not set start at 0.
        KvCParameter p{};
        p.c_type = int16_t(r.c_type);
        p.sql_type = int16_t(r.sql_type);
        p.column_size = r.column_size;
        p.data = r.data;
        p.length = r.length;
        // A non-null dummy that is never dereferenced. Only a store by kv_c_to_value turns it into
        // nullptr, so error rows can check the output was cleared.
        Value *v = reinterpret_cast<Value *>(1);
        // As in check: "unset" makes a converter that never sets the SQLSTATE fail either check
        // below.
        const char *sqlstate = "unset";
        int rc = kv_c_to_value(mem, &p, &v, &sqlstate);
        EXPECT_EQ(rc, r.rc);
        if (r.state) {
            EXPECT_STREQ(sqlstate, r.state);
            if (rc == SQL_ERROR) {
                EXPECT_EQ(v, nullptr);
            }
        } else {
            EXPECT_EQ(sqlstate, nullptr);
        }
        // Nothing left to read back after an error or when no Value was made.
        if (rc == SQL_ERROR || !v) continue;
        // A NULL parameter yields a Value with a nonzero indicator; its data is not read.
        if (r.length == SQL_NULL_DATA) {
            EXPECT_NE(v->indicator, 0);
            continue;
        }
        char text[64] = "";
        SQLLEN length = 0;
        KvCBuffer b = kv_c_buffer(SQL_C_CHAR, text, sizeof text, &length);
        // Read back with no read state and no SQLSTATE pointer; the row's text is only compared
        // when given.
        ASSERT_EQ(kv_value_to_c(v, &b, nullptr, nullptr), SQL_SUCCESS);
        if (r.text) {
            EXPECT_STREQ(text, r.text);
        }
    }
    // Inside {call}, SQL_DEFAULT_PARAM asks for the default: no value.
    KvCParameter p{};
    p.c_type = SQL_C_CHAR;
    p.sql_type = SQL_VARCHAR;
    p.in_call = 1;
    p.data = secret;
    p.length = SQL_DEFAULT_PARAM;
    Value *v = reinterpret_cast<Value *>(1);
    EXPECT_EQ(kv_c_to_value(mem, &p, &v, nullptr), SQL_SUCCESS);
    EXPECT_EQ(v, nullptr);
}

// C -> Value -> C gives back what went in, at the edges of every type.
TEST_F(Conversions, RoundTrips)
{
    // Builds a Value from `size` bytes, writes it back to the same C type in a buffer two bytes
    // larger filled with 0xAB, and is true only if the bytes match and the first spare byte is
    // untouched.
    auto round_trip = [&](int c_type, int sql_type, const void *in, size_t size) {
        KvCParameter p{};
        p.c_type = int16_t(c_type);
        p.sql_type = int16_t(sql_type);
        p.data = in;
        p.length = SQLLEN(size);
        Value *v = nullptr;
        EXPECT_EQ(kv_c_to_value(mem, &p, &v, nullptr), SQL_SUCCESS);
        std::vector<unsigned char> out(size + 2, 0xAB);
        SQLLEN length = 0;
        KvCBuffer b = kv_c_buffer(c_type, out.data(), SQLLEN(size + 2), &length);
        // Without the input's precision and scale the buffer would fall back to 38 and 0, as in
        // the table above, and cut the fraction.
        if (c_type == SQL_C_NUMERIC) {
            b.numeric_precision = static_cast<const NumericValue *>(in)->precision;
            b.numeric_scale = static_cast<const NumericValue *>(in)->scale;
        }
        // -99 when no Value came back, so that case fails the check too.
        EXPECT_EQ(v ? kv_value_to_c(v, &b, nullptr, nullptr) : -99, SQL_SUCCESS);
        return std::memcmp(out.data(), in, size) == 0 && out[size] == 0xAB;
    };
    for (SQLINTEGER n : {INT32_MIN, -1, 0, 1, INT32_MAX})
        EXPECT_TRUE(round_trip(SQL_C_SLONG, SQL_INTEGER, &n, sizeof n)) << n;
    for (SQLBIGINT n : {INT64_MIN, INT64_MAX})
        EXPECT_TRUE(round_trip(SQL_C_SBIGINT, SQL_BIGINT, &n, sizeof n)) << n;
    // Carried as SQL_NUMERIC; UINT64_MAX must come back to the last bit.
    for (SQLUBIGINT n : {SQLUBIGINT(0), SQLUBIGINT(UINT64_MAX)})
        EXPECT_TRUE(round_trip(SQL_C_UBIGINT, SQL_NUMERIC, &n, sizeof n)) << n;
    for (SQLSMALLINT n : {SQLSMALLINT(-32768), SQLSMALLINT(32767)})
        EXPECT_TRUE(round_trip(SQL_C_SSHORT, SQL_SMALLINT, &n, sizeof n)) << n;
    // memcmp compares bytes, so -0.0 must keep its sign bit; 1.7976931348623157e308 is the largest
    // double.
    for (double d : {0.1, -2.5e-300, 1.7976931348623157e308, -0.0})
        EXPECT_TRUE(round_trip(SQL_C_DOUBLE, SQL_DOUBLE, &d, sizeof d)) << d;
    // -3.4028235e38f is the most negative finite float.
    for (float f : {1.1f, -3.4028235e38f})
        EXPECT_TRUE(round_trip(SQL_C_FLOAT, SQL_REAL, &f, sizeof f)) << f;
    // Numerics at precision 18 and scale 4, including a zero written with four decimals.
    for (const char *text : {"12345678901234.5678", "-0.0001", "0.0000"}) {
        NumericValue n{};
        ASSERT_EQ(create_numeric(text, &n, 18, 4), 0);
        EXPECT_TRUE(round_trip(SQL_C_NUMERIC, SQL_NUMERIC, &n, sizeof n)) << text;
    }
    // Year 1 and 9999 are the edges; 2000 is divisible by 400, so its 29 February exists.
    for (SQL_DATE_STRUCT d : {SQL_DATE_STRUCT{1, 1, 1}, SQL_DATE_STRUCT{9999, 12, 31}, SQL_DATE_STRUCT{2000, 2, 29}})
        EXPECT_TRUE(round_trip(SQL_C_TYPE_DATE, SQL_TYPE_DATE, &d, sizeof d)) << d.year;
    SQL_TIME_STRUCT t{23, 59, 59};
    EXPECT_TRUE(round_trip(SQL_C_TYPE_TIME, SQL_TYPE_TIME, &t, sizeof t));
    // 999999999 is the largest fraction allowed; one more is the 22008 case in the table.
    for (SQL_TIMESTAMP_STRUCT ts : {SQL_TIMESTAMP_STRUCT{1, 1, 1, 0, 0, 0, 0},
                                   SQL_TIMESTAMP_STRUCT{9999, 12, 31, 23, 59, 59, 999999999}})
        EXPECT_TRUE(round_trip(SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, &ts, sizeof ts)) << ts.year;
    unsigned char bit = 1;
    EXPECT_TRUE(round_trip(SQL_C_BIT, SQL_BIT, &bit, 1));
    // The zero byte comes first and is kept, because the length 3 is given rather than SQL_NTS.
    const char bytes[] = "\x00\x01\xFF";
    EXPECT_TRUE(round_trip(SQL_C_BINARY, SQL_VARBINARY, bytes, 3));
}

// SQLPutData pieces into a LongBuffer: UTF-16 halves of a pair may come
// in different pieces, and the text reads back as it was sent.
TEST_F(Conversions, DataAtExecutionInPieces)
{
    LongBuffer *buffer = allocate_long_buffer(mem, 0, 0, nullptr, SQL_LONGVARCHAR);
    ASSERT_NE(buffer, nullptr);
    // Zero-initialized state carries what is left over between pieces, such as a high surrogate
    // waiting for its partner.
    KvPutState state{};
    // first ends with the high half 0xD83D and second starts with the low half 0xDE00; together
    // they form one four-byte UTF-8 character. lone is a high half with no partner.
    const SQLWCHAR first[] = {'a', 0xD83D}, second[] = {0xDE00, 'b'}, lone[] = {0xD800};
    const char *sqlstate = nullptr;
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_WCHAR, first, sizeof first, &sqlstate), SQL_SUCCESS);
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_WCHAR, second, sizeof second, &sqlstate), SQL_SUCCESS);
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_CHAR, "cd", SQL_NTS, &sqlstate), SQL_SUCCESS);
    // The unpaired high half from lone ends up read back as U+FFFD (EF BF BD).
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_WCHAR, lone, sizeof lone, &sqlstate), SQL_SUCCESS);
    // A length of -50 is refused with HY090, as are SQL_NTS for binary and a null pointer with a
    // length of 5; none of them adds anything, as the text read back shows.
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_CHAR, "x", -50, &sqlstate), SQL_ERROR);
    EXPECT_STREQ(sqlstate, "HY090");
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_BINARY, "x", SQL_NTS, &sqlstate), SQL_ERROR);
    EXPECT_EQ(kv_put_piece(buffer, &state, SQL_C_CHAR, nullptr, 5, &sqlstate), SQL_ERROR);
    // Ends the data; the expected text read back ends with the U+FFFD for lone, after "cd".
    EXPECT_EQ(kv_put_finish(buffer, &state, &sqlstate), SQL_SUCCESS);
    Value *v = make(VT_LONG_STRING);
    v->long_buffer = buffer;
    // The joined pair reads back as F0 9F 98 80, after "a" and before "bcd"; the piece size 3
    // leaves room for two bytes and a terminator per call.
    EXPECT_EQ(read_pieces(v, SQL_C_CHAR, 3), "a\xF0\x9F\x98\x80" "bcd\xEF\xBF\xBD");
}

} // namespace
