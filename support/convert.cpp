// SPDX-License-Identifier: MIT
/*
** ODBC conversions: the table of ODBC's facts about each SQL type, the sizes
** that follow from a declaration, and the moves between Values and the
** application's C buffers.
*/
#include <algorithm>
#include <cstring>
#include <iterator>

#include "internal.h"

namespace {

// How a type's sizes follow from its declaration.
enum class Sizing {
    fixed,      // the row's own sizes
    characters, // size characters of octets_per_char bytes
    wide,       // size characters of two bytes
    bytes,      // size bytes, two hexadecimal digits each
    exact,      // precision digits with a sign and a point
    time,       // hh:mm:ss[.f...]
    timestamp,  // yyyy-mm-dd hh:mm:ss[.f...]
    interval,   // leading precision and the fixed characters of the fields
    long_data,  // size bytes or characters, up to 2^31 - 1
};

struct TypeRow {
    KvTypeFacts facts;
    Sizing sizing;
    int32_t column_size, octet_length, display_size; // Sizing::fixed
    int32_t interval_extra;                          // Sizing::interval: characters after the leading field
    bool interval_seconds;                           // Sizing::interval: ends in seconds
};

constexpr int16_t no = SQL_FALSE, yes = SQL_TRUE, none = -1;
constexpr const char *quote = "'";

constexpr KvTypeFacts facts(int16_t type, int16_t verbose, int16_t sub, int16_t c_type, int16_t radix,
                            int16_t case_sensitive, int16_t searchable, int16_t unsigned_attribute,
                            int16_t character, int16_t binary, int16_t is_long, const char *prefix,
                            const char *suffix)
{
    return KvTypeFacts{type,      verbose,   sub,     c_type, radix,  case_sensitive, searchable, unsigned_attribute,
                       no,        character, binary, is_long, prefix, suffix};
}

constexpr KvTypeFacts number(int16_t type, int16_t c_type)
{
    return facts(type, type, 0, c_type, 10, no, SQL_PRED_BASIC, no, 0, 0, 0, nullptr, nullptr);
}

constexpr KvTypeFacts character(int16_t type, int16_t width, int16_t searchable, int16_t is_long)
{
    return facts(type, type, 0, width == 2 ? SQL_C_WCHAR : SQL_C_CHAR, 0, yes, searchable, none, width, 0, is_long,
                 quote, quote);
}

constexpr KvTypeFacts binary(int16_t type, int16_t searchable, int16_t is_long)
{
    return facts(type, type, 0, SQL_C_BINARY, 0, no, searchable, none, 0, 1, is_long, "X'", quote);
}

constexpr KvTypeFacts datetime(int16_t type, int16_t verbose, int16_t sub, int16_t c_type)
{
    return facts(type, verbose, sub, c_type, 0, no, SQL_PRED_BASIC, none, 0, 0, 0, quote, quote);
}

constexpr TypeRow fixed(KvTypeFacts f, int32_t size, int32_t octets, int32_t display)
{
    return TypeRow{f, Sizing::fixed, size, octets, display, 0, false};
}

constexpr TypeRow sized(KvTypeFacts f, Sizing sizing) { return TypeRow{f, sizing, 0, 0, 0, 0, false}; }

constexpr TypeRow interval(int code, int16_t c_type, int32_t extra, bool seconds)
{
    return TypeRow{datetime(int16_t(SQL_INTERVAL_YEAR + code - 1), SQL_INTERVAL, int16_t(code), c_type),
                   Sizing::interval,
                   0,
                   0,
                   0,
                   extra,
                   seconds};
}

constexpr int32_t longest = 2147483647;

const TypeRow type_rows[] = {
    sized(character(SQL_CHAR, 1, SQL_SEARCHABLE, 0), Sizing::characters),
    sized(character(SQL_VARCHAR, 1, SQL_SEARCHABLE, 0), Sizing::characters),
    sized(character(SQL_LONGVARCHAR, 1, SQL_PRED_CHAR, 1), Sizing::long_data),
    sized(character(SQL_WCHAR, 2, SQL_SEARCHABLE, 0), Sizing::wide),
    sized(character(SQL_WVARCHAR, 2, SQL_SEARCHABLE, 0), Sizing::wide),
    sized(character(SQL_WLONGVARCHAR, 2, SQL_PRED_CHAR, 1), Sizing::long_data),
    sized(binary(SQL_BINARY, SQL_SEARCHABLE, 0), Sizing::bytes),
    sized(binary(SQL_VARBINARY, SQL_SEARCHABLE, 0), Sizing::bytes),
    sized(binary(SQL_LONGVARBINARY, SQL_PRED_NONE, 1), Sizing::long_data),
    sized(number(SQL_NUMERIC, SQL_C_CHAR), Sizing::exact),
    sized(number(SQL_DECIMAL, SQL_C_CHAR), Sizing::exact),
    fixed(facts(SQL_BIT, SQL_BIT, 0, SQL_C_BIT, 0, no, SQL_PRED_BASIC, none, 0, 0, 0, nullptr, nullptr), 1, 1, 1),
    fixed(number(SQL_TINYINT, SQL_C_STINYINT), 3, 1, 4),
    fixed(number(SQL_SMALLINT, SQL_C_SSHORT), 5, 2, 6),
    fixed(number(SQL_INTEGER, SQL_C_SLONG), 10, 4, 11),
    fixed(number(SQL_BIGINT, SQL_C_SBIGINT), 19, 8, 20),
    fixed(number(SQL_REAL, SQL_C_FLOAT), 7, 4, 14),
    fixed(number(SQL_FLOAT, SQL_C_DOUBLE), 15, 8, 24),
    fixed(number(SQL_DOUBLE, SQL_C_DOUBLE), 15, 8, 24),
    fixed(datetime(SQL_TYPE_DATE, SQL_DATETIME, SQL_CODE_DATE, SQL_C_TYPE_DATE), 10, sizeof(SQL_DATE_STRUCT), 10),
    sized(datetime(SQL_TYPE_TIME, SQL_DATETIME, SQL_CODE_TIME, SQL_C_TYPE_TIME), Sizing::time),
    sized(datetime(SQL_TYPE_TIMESTAMP, SQL_DATETIME, SQL_CODE_TIMESTAMP, SQL_C_TYPE_TIMESTAMP), Sizing::timestamp),
    fixed(facts(SQL_GUID, SQL_GUID, 0, SQL_C_GUID, 0, no, SQL_PRED_BASIC, none, 0, 0, 0, quote, quote), 36,
          sizeof(SQLGUID), 36),
    // The characters an interval's text has after its leading field:
    // "-mm", " hh", " hh:mm", " hh:mm:ss", ":mm", ":mm:ss".
    interval(SQL_CODE_YEAR, SQL_C_INTERVAL_YEAR, 0, false),
    interval(SQL_CODE_MONTH, SQL_C_INTERVAL_MONTH, 0, false),
    interval(SQL_CODE_DAY, SQL_C_INTERVAL_DAY, 0, false),
    interval(SQL_CODE_HOUR, SQL_C_INTERVAL_HOUR, 0, false),
    interval(SQL_CODE_MINUTE, SQL_C_INTERVAL_MINUTE, 0, false),
    interval(SQL_CODE_SECOND, SQL_C_INTERVAL_SECOND, 0, true),
    interval(SQL_CODE_YEAR_TO_MONTH, SQL_C_INTERVAL_YEAR_TO_MONTH, 3, false),
    interval(SQL_CODE_DAY_TO_HOUR, SQL_C_INTERVAL_DAY_TO_HOUR, 3, false),
    interval(SQL_CODE_DAY_TO_MINUTE, SQL_C_INTERVAL_DAY_TO_MINUTE, 6, false),
    interval(SQL_CODE_DAY_TO_SECOND, SQL_C_INTERVAL_DAY_TO_SECOND, 9, true),
    interval(SQL_CODE_HOUR_TO_MINUTE, SQL_C_INTERVAL_HOUR_TO_MINUTE, 3, false),
    interval(SQL_CODE_HOUR_TO_SECOND, SQL_C_INTERVAL_HOUR_TO_SECOND, 6, true),
    interval(SQL_CODE_MINUTE_TO_SECOND, SQL_C_INTERVAL_MINUTE_TO_SECOND, 3, true),
};

int concise_type(int sql_type)
{
    switch (sql_type) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    default: return sql_type;
    }
}

const TypeRow *type_row(int sql_type)
{
    sql_type = concise_type(sql_type);
    for (const TypeRow &row : type_rows)
        if (row.facts.sql_type == sql_type) return &row;
    return nullptr;
}

// Characters of the fraction of seconds: the point and the digits.
int64_t fraction_characters(int scale) { return scale > 0 ? 1 + int64_t(scale) : 0; }

} // namespace

const KvTypeFacts *kv_type_facts(int sql_type)
{
    const TypeRow *row = type_row(sql_type);
    return row ? &row->facts : nullptr;
}

int kv_describe_type(int sql_type, int64_t size, int scale, int octets_per_char, KvTypeDescription *out)
{
    const TypeRow *row = type_row(sql_type);
    if (!row || !out) return -1;
    KvTypeDescription d{};
    d.facts = &row->facts;
    size = std::max<int64_t>(size, 0);
    scale = std::max(scale, 0);
    int64_t per_char = std::max(octets_per_char, 1);
    switch (row->sizing) {
    case Sizing::fixed:
        d.column_size = row->column_size;
        d.octet_length = row->octet_length;
        d.display_size = row->display_size;
        break;
    case Sizing::characters:
        d.column_size = d.display_size = size;
        d.octet_length = size * per_char;
        break;
    case Sizing::wide:
        d.column_size = d.display_size = size;
        d.octet_length = size * 2;
        break;
    case Sizing::bytes:
        d.column_size = d.octet_length = size;
        d.display_size = 2 * size;
        break;
    case Sizing::long_data:
        d.column_size = d.octet_length = d.display_size = size > 0 ? std::min<int64_t>(size, longest) : longest;
        break;
    case Sizing::exact:
        d.column_size = size;
        d.octet_length = d.display_size = size + 2;
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::time:
        d.column_size = d.display_size = 8 + fraction_characters(scale);
        d.octet_length = sizeof(SQL_TIME_STRUCT);
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::timestamp:
        d.column_size = d.display_size = 19 + fraction_characters(scale);
        d.octet_length = sizeof(SQL_TIMESTAMP_STRUCT);
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::interval: {
        int64_t leading = size > 0 ? size : 2;
        d.column_size = leading + row->interval_extra + (row->interval_seconds ? fraction_characters(scale) : 0);
        d.display_size = d.column_size + 1; // the sign
        d.octet_length = sizeof(SQL_INTERVAL_STRUCT);
        d.decimal_digits = int16_t(row->interval_seconds ? scale : 0);
        break;
    }
    }
    *out = d;
    return 0;
}
