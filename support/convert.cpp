// SPDX-License-Identifier: MIT
/*
** ODBC conversions: the table of ODBC's facts about each SQL type, the sizes
** that follow from a declaration, and the moves between Values and the
** application's C buffers.
*/
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "internal.h"
#include "kvsupp/sqlstates.h"

namespace {

// How a type's sizes follow from its declaration.
enum class Sizing {
    fixed,      // the row's own sizes
    // The per-character octet count is clamped to at least 1 by kv_describe_type, so CHAR(10) with
    // 3 octets per character reports 10 characters and 30 octets.
    characters, // size characters of octets_per_char bytes
    wide,       // size characters of two bytes
    bytes,      // size bytes, two hexadecimal digits each
    exact,      // precision digits with a sign and a point
    time,       // hh:mm:ss[.f...]
    timestamp,  // yyyy-mm-dd hh:mm:ss[.f...]
    interval,   // leading precision and the fixed characters of the fields
    // A declared size of 0 or less reports the full 2147483647 for column size, octet length and
    // display size alike.
    long_data,  // size bytes or characters, up to 2^31 - 1
};

// One entry of type_rows. facts is what kv_type_facts hands out. sizing picks the branch
// kv_describe_type takes. The remaining fields are read only by the fixed and interval branches
// and stay 0 elsewhere.
struct TypeRow {
    KvTypeFacts facts;
    Sizing sizing;
    int32_t column_size, octet_length, display_size; // Sizing::fixed
    int32_t interval_extra;                          // Sizing::interval: characters after the leading field
    bool interval_seconds;                           // Sizing::interval: ends in seconds
};

// no and yes are the ODBC booleans. none (-1) marks an attribute that does not apply to the type,
// such as the unsigned attribute of character, binary and datetime rows.
constexpr int16_t no = SQL_FALSE, yes = SQL_TRUE, none = -1;
constexpr const char *quote = "'";

// Builds KvTypeFacts in its field order. The field between the unsigned attribute and the
// character flag is always given no here, so no row of the table sets it.
constexpr KvTypeFacts facts(int16_t type, int16_t verbose, int16_t sub, int16_t c_type, int16_t radix,
                            int16_t case_sensitive, int16_t searchable, int16_t unsigned_attribute,
                            int16_t character, int16_t binary, int16_t is_long, const char *prefix,
                            const char *suffix)
{
    // The helpers below fix the common columns of each family, so a table row only names what
    // differs.
    return KvTypeFacts{type,      verbose,   sub,     c_type, radix,  case_sensitive, searchable, unsigned_attribute,
                       no,        character, binary, is_long, prefix, suffix};
}

// Numbers share radix 10, basic predicates only, not case-sensitive, signed, and no literal prefix
// or suffix. Their verbose type equals the concise type and their subcode is 0.
constexpr KvTypeFacts number(int16_t type, int16_t c_type)
{
    return facts(type, type, 0, c_type, 10, no, SQL_PRED_BASIC, no, 0, 0, 0, nullptr, nullptr);
}

constexpr KvTypeFacts character(int16_t type, int16_t width, int16_t searchable, int16_t is_long)
{
    // A width of 2 makes SQL_C_WCHAR the default C type and any other width SQL_C_CHAR. The width
    // itself is stored as the character flag, so narrow rows carry 1 and wide rows 2, and both
    // test as character types. Literals are quoted with a single quote on each side.
    return facts(type, type, 0, width == 2 ? SQL_C_WCHAR : SQL_C_CHAR, 0, yes, searchable, none, width, 0, is_long,
                 quote, quote);
}

constexpr KvTypeFacts binary(int16_t type, int16_t searchable, int16_t is_long)
{
    // Binary literals open with X' and close with a quote. The binary flag is 1 and the unsigned
    // attribute does not apply.
    return facts(type, type, 0, SQL_C_BINARY, 0, no, searchable, none, 0, 1, is_long, "X'", quote);
}

constexpr KvTypeFacts datetime(int16_t type, int16_t verbose, int16_t sub, int16_t c_type)
{
    // The verbose type and subcode are passed apart because datetime rows report SQL_DATETIME as
    // verbose type and interval rows SQL_INTERVAL, each with its own code as the subtype.
    return facts(type, verbose, sub, c_type, 0, no, SQL_PRED_BASIC, none, 0, 0, 0, quote, quote);
}

constexpr TypeRow fixed(KvTypeFacts f, int32_t size, int32_t octets, int32_t display)
{
    // A row whose three sizes are constants. For example, INTEGER has 10 digits, 4 octets and 11
    // display characters: a sign and ten digits.
    return TypeRow{f, Sizing::fixed, size, octets, display, 0, false};
}

// A row whose sizes kv_describe_type derives from the declared size and scale. The constant fields
// stay 0.
constexpr TypeRow sized(KvTypeFacts f, Sizing sizing) { return TypeRow{f, sizing, 0, 0, 0, 0, false}; }

constexpr TypeRow interval(int code, int16_t c_type, int32_t extra, bool seconds)
{
    // The concise type is computed from the code. ODBC numbers the concise interval types in the
    // same order as the codes, so code 1 (YEAR) gives SQL_INTERVAL_YEAR and code 13 (MINUTE TO
    // SECOND) gives SQL_INTERVAL_YEAR + 12.
    return TypeRow{datetime(int16_t(SQL_INTERVAL_YEAR + code - 1), SQL_INTERVAL, int16_t(code), c_type),
                   Sizing::interval,
                   0,
                   0,
                   0,
                   extra,
                   seconds};
}

// The size reported for long data declared without one, and the cap applied to any larger declared
// size.
constexpr int32_t longest = 2147483647;

// Each SQL type appears in at most one row, so the linear search of type_row finds its only entry.
// Rows hold addresses of string literals for prefixes and suffixes, so pointers into the table
// stay valid for the whole run.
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

// Maps the older date, time and timestamp codes to their concise ODBC 3 types, so both spellings
// find the same row. Every other code passes through unchanged.
int concise_type(int sql_type)
{
    switch (sql_type) {
    case SQL_DATE: return SQL_TYPE_DATE;
    case SQL_TIME: return SQL_TYPE_TIME;
    case SQL_TIMESTAMP: return SQL_TYPE_TIMESTAMP;
    default: return sql_type;
    }
}

// Linear search after the concise mapping. It returns nullptr for any type without a row, which
// kv_type_facts passes on as nullptr and kv_describe_type as -1.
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

// The pointer addresses the static table, so it stays valid for the program's life and must not be
// freed.
const KvTypeFacts *kv_type_facts(int sql_type)
{
    const TypeRow *row = type_row(sql_type);
    return row ? &row->facts : nullptr;
}

// Returns -1 for an unknown type or a null out, leaving *out untouched; otherwise it fills *out
// and returns 0. A negative size or scale counts as 0 and octets_per_char below 1 counts as 1, so
// no branch multiplies by a negative.
int kv_describe_type(int sql_type, int64_t size, int scale, int octets_per_char, KvTypeDescription *out)
{
    const TypeRow *row = type_row(sql_type);
    if (!row || !out) return -1;
    // Value-initialised, so decimal_digits stays 0 for every sizing that does not set it.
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
        // For example, VARCHAR(20) with 4 octets per character gives column and display size 20
        // and octet length 80.
        d.octet_length = size * per_char;
        break;
    case Sizing::wide:
        d.column_size = d.display_size = size;
        // Wide characters take two octets each, so NVARCHAR(20) gives 20 characters and 40 octets
        // whatever octets_per_char says.
        d.octet_length = size * 2;
        break;
    case Sizing::bytes:
        d.column_size = d.octet_length = size;
        // Each byte displays as two hexadecimal digits, so VARBINARY(16) has a display size of 32.
        d.display_size = 2 * size;
        break;
    case Sizing::long_data:
        // Size 0 reports 2147483647 for all three values, size 5000 reports 5000, and any size
        // above the cap is cut to it.
        d.column_size = d.octet_length = d.display_size = size > 0 ? std::min<int64_t>(size, longest) : longest;
        break;
    case Sizing::exact:
        d.column_size = size;
        // NUMERIC(10,2) reports column size 10 and 12 for both octet length and display size,
        // leaving room for a sign and a decimal point; decimal_digits carries the scale.
        d.octet_length = d.display_size = size + 2;
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::time:
        // hh:mm:ss is 8 characters, and scale 3 adds a point and three digits, giving 12. Scale 0
        // adds nothing.
        d.column_size = d.display_size = 8 + fraction_characters(scale);
        d.octet_length = sizeof(SQL_TIME_STRUCT);
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::timestamp:
        // yyyy-mm-dd hh:mm:ss is 19 characters, so scale 6 gives 26. The octet length is that of
        // the C structure, not of the text.
        d.column_size = d.display_size = 19 + fraction_characters(scale);
        d.octet_length = sizeof(SQL_TIMESTAMP_STRUCT);
        d.decimal_digits = int16_t(scale);
        break;
    case Sizing::interval: {
        // The leading precision defaults to 2 when no size is given. For example, DAY TO SECOND
        // with size 0 and scale 6 gives 2 + 9 + 7 = 18 for column size and 19 for display size.
        int64_t leading = size > 0 ? size : 2;
        d.column_size = leading + row->interval_extra + (row->interval_seconds ? fraction_characters(scale) : 0);
        d.display_size = d.column_size + 1; // the sign
        d.octet_length = sizeof(SQL_INTERVAL_STRUCT);
        // Only intervals ending in seconds report a scale; all others report 0 decimal digits.
        d.decimal_digits = int16_t(row->interval_seconds ? scale : 0);
        break;
    }
    }
    *out = d;
    return 0;
}

// --- Values into the application's buffers ---------------------------------

namespace {

// The SQLSTATEs these conversions return. Each Outcome points at one of these static arrays, so a
// caller may keep the pointer after the call.
constexpr char truncated[] = "01004";
constexpr char fraction_cut[] = "01S07";
constexpr char out_of_range[] = "22003";
constexpr char not_a_value[] = "22018";
constexpr char bad_datetime[] = "22007";
constexpr char not_allowed[] = "07006";
constexpr char no_indicator[] = "22002";
constexpr char leading_overflow[] = "22015";
constexpr char unknown_c_type[] = "HY003";
constexpr char read_failure[] = "HY000";

// The outcome of one call: an ODBC return code and its SQLSTATE.
struct Outcome {
    // SQL_SUCCESS, SQL_SUCCESS_WITH_INFO or SQL_ERROR. state is null only for plain success.
    int rc;
    const char *state;
};

// Success carries no SQLSTATE. warning and failure differ only in the return code they pair with
// the state.
constexpr Outcome success{SQL_SUCCESS, nullptr};
Outcome warning(const char *state) { return {SQL_SUCCESS_WITH_INFO, state}; }
Outcome failure(const char *state) { return {SQL_ERROR, state}; }

// Long types keep their data in a LongBuffer instead of in data.
bool is_long(const Value *v) { return v->type == VT_LONG_STRING || v->type == VT_LONG_BINARY; }

bool is_null(const Value *v)
{
    // A value counts as NULL by a nonzero indicator, by its NULL type, or, for long data, by its
    // buffer's null flag. A long value with no buffer is not NULL here; the character and binary
    // targets refuse it later with HY000.
    return v->indicator != 0 || v->type == VT_NULL || (is_long(v) && v->long_buffer && v->long_buffer->is_null);
}

// A number as decimal digits: what every numeric conversion reads.
struct Decimal {
    // The common form every numeric path reads: the sign kept apart, and the magnitude split at
    // the point into digit strings, so the range checks work on digits rather than on a machine
    // type.
    bool negative = false;
    std::string whole;    // no leading zeros ("" for zero)
    std::string fraction; // no trailing zeros
};

// Strips leading zeros from the whole part and trailing zeros from the fraction. "007.2500"
// becomes whole "7" and fraction "25". "-00.00" ends with both strings empty and the sign cleared,
// so zero is never negative.
void trim_digits(Decimal &d)
{
    size_t lead = d.whole.find_first_not_of('0');
    d.whole.erase(0, lead == std::string::npos ? d.whole.size() : lead);
    size_t last = d.fraction.find_last_not_of('0');
    d.fraction.resize(last == std::string::npos ? 0 : last + 1);
    if (d.whole.empty() && d.fraction.empty()) d.negative = false;
}

// Plain decimal text ("-12.50", "3", ".5"), nothing else.
bool read_plain_decimal(std::string_view text, Decimal &out)
{
    // Built in a local so that out is untouched when the text is rejected.
    Decimal d;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) d.negative = text[i++] == '-';
    size_t digits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        d.whole += text[i++], ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            d.fraction += text[i++], ++digits;
    }
    // At least one digit must appear on either side of the point, and nothing may follow. So "+",
    // "." and "1e5" fail, while "5." and ".5" pass.
    if (!digits || i != text.size()) return false;
    trim_digits(d);
    out = d;
    return true;
}

std::string_view trimmed(std::string_view text)
{
    // An empty or all-blank text gives an empty view, since find_first_not_of then returns npos.
    size_t a = text.find_first_not_of(" \t\r\n"), b = text.find_last_not_of(" \t\r\n");
    return a == std::string_view::npos ? std::string_view() : text.substr(a, b - a + 1);
}

bool double_decimal(double d, Decimal &out)
{
    // NaN and the infinities have no digits and fail here.
    if (!std::isfinite(d)) return false;
    char buffer[400];
    // Fixed format with no precision writes the shortest digits that read back as the same double,
    // with the whole part spelled out in full: 1e300 gives a 301-digit whole part. The result is
    // then read back as plain decimal text.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, d, std::chars_format::fixed);
    return result.ec == std::errc() && read_plain_decimal(std::string_view(buffer, size_t(result.ptr - buffer)), out);
}

// A numeric literal of text: plain decimal, or with an exponent.
bool text_decimal(std::string_view text, Decimal &out)
{
    // Plain text is read exactly. Only text with an exponent goes through a double, so "1.5e3"
    // becomes 1500, but digits beyond a double's precision are not kept.
    text = trimmed(text);
    if (read_plain_decimal(text, out)) return true;
    if (text.find_first_of("eE") == std::string_view::npos) return false;
    // from_chars rejects a leading plus sign, so it is skipped here. A minus is left for
    // from_chars to read. The text cannot be empty at this point, because the search for an
    // exponent found a character.
    std::string_view body = text.substr(text[0] == '+' ? 1 : 0);
    double d = 0;
    // Scientific format requires the exponent; text without one has already failed above.
    auto result = std::from_chars(body.data(), body.data() + body.size(), d, std::chars_format::scientific);
    if (result.ec != std::errc() || result.ptr != body.data() + body.size()) return false;
    return double_decimal(d, out);
}

std::string integer_text(int64_t n)
{
    // 24 bytes hold any int64_t with its sign, which needs at most 20 characters.
    char buffer[24];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, n).ptr);
}

// The plain text of a numeric at its own scale: 1.5000 in NUMERIC(18,4).
std::string numeric_text(const NumericValue &num)
{
    // The library's text is padded with trailing zeros up to the value's scale. "1.5" at scale 4
    // becomes "1.5000" and "2" at scale 2 becomes "2.00". A zero or negative scale leaves the text
    // as it came.
    char buffer[200];
    numeric_to_string(&num, buffer, sizeof buffer, nullptr);
    std::string text = buffer;
    // The scale is stored unsigned in the structure, so it is reinterpreted as signed to see
    // negative scales.
    int scale = static_cast<signed char>(num.scale);
    if (scale <= 0) return text;
    size_t point = text.find('.');
    size_t have = point == std::string::npos ? 0 : text.size() - point - 1;
    if (point == std::string::npos) text += '.';
    // Appends only the missing zeros: one digit present at scale 4 adds three. A text already at
    // or past the scale gains none.
    text.append(size_t(scale) - std::min(have, size_t(scale)), '0');
    return text;
}

// Single-field intervals read as numbers: the field, and a second's fraction.
bool interval_decimal(const Value *v, Decimal &out)
{
    // Only single-field intervals have a number. The sign comes from interval_sign, and every
    // multi-field type returns false.
    const SQL_INTERVAL_STRUCT &iv = v->data.iv;
    Decimal d;
    d.negative = iv.interval_sign == SQL_TRUE;
    switch (iv.interval_type) {
    case SQL_IS_YEAR: d.whole = integer_text(iv.intval.year_month.year); break;
    case SQL_IS_MONTH: d.whole = integer_text(iv.intval.year_month.month); break;
    case SQL_IS_DAY: d.whole = integer_text(iv.intval.day_second.day); break;
    case SQL_IS_HOUR: d.whole = integer_text(iv.intval.day_second.hour); break;
    case SQL_IS_MINUTE: d.whole = integer_text(iv.intval.day_second.minute); break;
    case SQL_IS_SECOND: {
        d.whole = integer_text(iv.intval.day_second.second);
        char fraction[16];
        // The fraction is nanoseconds written as nine digits. 500000000 nanoseconds on second 12
        // reads as whole "12" and, after trimming, fraction "5", that is 12.5.
        std::snprintf(fraction, sizeof fraction, "%09u", unsigned(iv.intval.day_second.fraction % 1000000000u));
        d.fraction = fraction;
        break;
    }
    default: return false;
    }
    trim_digits(d);
    out = d;
    return true;
}

// not_a_number is a value that ought to be a number but cannot be read as one: bad text, NaN or an
// infinity. no_number is a value whose type has no numeric reading at all. Callers map the first
// to 22018 or 22003 and the second to 07006.
enum class Reading { ok, not_a_number, no_number };

// Any value that is a number, or text that spells one, as decimal digits.
Reading value_decimal(const Value *v, Decimal &out)
{
    switch (v->type) {
    case VT_INTEGER:
    // VT_BIT shares data.i with VT_INTEGER, so it reads as the integer 0 or 1.
    case VT_BIT: return read_plain_decimal(integer_text(v->data.i), out) ? Reading::ok : Reading::not_a_number;
    case VT_BIGINT: return read_plain_decimal(integer_text(v->data.big), out) ? Reading::ok : Reading::not_a_number;
    case VT_NUMERIC:
        return read_plain_decimal(numeric_text(v->data.num), out) ? Reading::ok : Reading::not_a_number;
    case VT_DOUBLE: return double_decimal(v->data.d, out) ? Reading::ok : Reading::not_a_number;
    case VT_STRING:
        // A null text pointer reads as "" and a negative length as 0, so both give not_a_number
        // rather than a read out of bounds.
        return text_decimal(std::string_view(v->data.s ? v->data.s : "", size_t(std::max(v->length, 0))), out)
                   ? Reading::ok
                   : Reading::not_a_number;
    case VT_INTERVAL_YM:
    // Multi-field intervals give no_number, which callers report as 07006.
    case VT_INTERVAL_DS: return interval_decimal(v, out) ? Reading::ok : Reading::no_number;
    default: return Reading::no_number;
    }
}

// The whole part as an unsigned magnitude; false when above 2^64 - 1.
bool whole_magnitude(const Decimal &d, uint64_t &out)
{
    // More than 20 whole digits can never fit 64 bits. Shorter inputs are checked digit by digit,
    // so 18446744073709551615 passes and 18446744073709551616 fails.
    if (d.whole.size() > 20) return false;
    uint64_t n = 0;
    for (char c : d.whole) {
        uint64_t digit = uint64_t(c - '0');
        if (n > (UINT64_MAX - digit) / 10) return false;
        n = n * 10 + digit;
    }
    out = n;
    return true;
}

template <typename T> Outcome store_fixed(const T &v, const KvCBuffer &b)
{
    // A null target skips the copy and a null length pointer skips the length, so an application
    // can ask for the length alone. memcpy lets the target be unaligned for T. The length reported
    // is always the C type's size.
    if (b.target) std::memcpy(b.target, &v, sizeof v);
    if (b.length) *b.length = SQLLEN(sizeof v);
    return success;
}

// Only the whole part decides the range. Any fraction is dropped toward zero, and the result
// carries 01S07.
template <typename T> Outcome integer_target(const Decimal &d, const KvCBuffer &b)
{
    uint64_t magnitude = 0;
    if (!whole_magnitude(d, magnitude)) return failure(out_of_range);
    T v;
    // For a signed T the negative bound is the magnitude of min, written as -(min + 1) + 1 so that
    // no step overflows; for SQLSCHAR it is 128.
    if (d.negative) {
        // -0.5 loses no whole digit: it is 0, cut.
        if (magnitude > uint64_t(-(std::numeric_limits<T>::min() + 1)) + 1 ||
            (std::numeric_limits<T>::min() == 0 && magnitude > 0))
            return failure(out_of_range);
        // Builds the negative as -(magnitude - 1) - 1, so a magnitude of 2^63 reaches INT64_MIN
        // without overflowing int64_t.
        v = magnitude ? T(-int64_t(magnitude - 1) - 1) : T(0);
    } else {
        if (magnitude > uint64_t(std::numeric_limits<T>::max())) return failure(out_of_range);
        v = T(magnitude);
    }
    store_fixed(v, b);
    return d.fraction.empty() ? success : warning(fraction_cut);
}

// Only 0 and 1 may stand in the whole part. 1.5 stores 1 with 01S07, 0.3 stores 0 with 01S07, and
// 2 or any nonzero negative such as -0.5 is 22003.
Outcome bit_target(const Decimal &d, const KvCBuffer &b)
{
    bool zero = d.whole.empty() && d.fraction.empty();
    if (d.negative && !zero) return failure(out_of_range);
    if (d.whole.size() > 1 || (d.whole.size() == 1 && d.whole[0] != '1')) return failure(out_of_range);
    unsigned char v = d.whole.empty() ? 0 : 1;
    store_fixed(v, b);
    return d.fraction.empty() ? success : warning(fraction_cut);
}

double decimal_double(const Decimal &d)
{
    // Rebuilds plain decimal text for from_chars, which returns the double nearest to it. An empty
    // whole part becomes "0".
    std::string text = (d.negative ? "-" : "") + (d.whole.empty() ? std::string("0") : d.whole);
    if (!d.fraction.empty()) text += "." + d.fraction;
    double v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

Outcome approximate_target(const Value *v, const Decimal &d, const KvCBuffer &b)
{
    // A double source is taken as it is and a NUMERIC goes through numeric_to_double. Only the
    // other sources, integers and text, use the decimal digits.
    double x = v->type == VT_DOUBLE ? v->data.d : decimal_double(d);
    if (v->type == VT_NUMERIC) numeric_to_double(&v->data.num, &x);
    if (!std::isfinite(x)) return failure(out_of_range);
    if (b.c_type == SQL_C_FLOAT) {
        // A double beyond float's largest finite value is 22003 rather than becoming an infinity.
        // Smaller magnitudes are rounded by the cast.
        if (std::fabs(x) > double(std::numeric_limits<float>::max())) return failure(out_of_range);
        return store_fixed(static_cast<float>(x), b);
    }
    return store_fixed(x, b);
}

Outcome numeric_target(const Decimal &d, const KvCBuffer &b)
{
    // The buffer's precision falls back to 38 when it is not positive.
    int precision = b.numeric_precision > 0 ? b.numeric_precision : 38;
    int scale = b.numeric_scale;
    std::string fraction = d.fraction;
    bool cut = false;
    if (scale >= 0) {
        // At a positive scale the fraction is cut or zero-padded to exactly scale digits: 3.14159
        // at scale 2 keeps "14" and marks the cut, giving 01S07.
        cut = fraction.size() > size_t(scale);
        fraction.resize(size_t(scale), '0');
    }
    std::string digits = d.whole + fraction;
    if (scale < 0) { // whole digits below 10^-scale are cut
        size_t drop = std::min(digits.size(), size_t(-scale));
        cut = !fraction.empty() || digits.find_first_not_of('0', digits.size() - drop) != std::string::npos;
        digits.resize(digits.size() - drop);
    }
    // Leading zeros are removed before counting, so 0.05 at scale 2 counts one digit against the
    // precision.
    size_t lead = digits.find_first_not_of('0');
    digits.erase(0, lead == std::string::npos ? digits.size() : lead);
    // More digits than the precision, or more than 39, is 22003.
    if (digits.size() > size_t(precision) || digits.size() > 39) return failure(out_of_range);
    NumericValue num{};
    std::string text = digits.empty() ? std::string("0") : digits;
    if (string_to_numeric(text.data(), &num, precision, scale) != 0) return failure(out_of_range);
    // In the ODBC numeric structure a sign of 1 is positive and 0 negative. It is set after the
    // conversion, which received only the magnitude.
    num.sign = d.negative ? 0 : 1;
    num.precision = SQLCHAR(precision);
    num.scale = SQLSCHAR(scale);
    store_fixed(num, b);
    return cut ? warning(fraction_cut) : success;
}

// An exact number that fits 64 bits, for the quick paths of the
// conversions between exact numbers: magnitude x 10^-scale.
struct SmallExact {
    // The value is magnitude x 10^-scale: 12.34 at scale 2 is magnitude 1234, scale 2.
    bool negative;
    uint64_t magnitude;
    int scale;
};

bool small_exact(const Value *v, SmallExact &out)
{
    // A numeric qualifies only with scale 0 to 19 and nothing in bytes 8 to 15. Any other type,
    // and any larger numeric, returns false and the caller takes the Decimal path.
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT:
        // Widened to int64_t before negating, so the most negative data.i still yields its
        // magnitude.
        out = {v->data.i < 0, v->data.i < 0 ? uint64_t(-int64_t(v->data.i)) : uint64_t(v->data.i), 0};
        return true;
    case VT_BIGINT:
        // Subtracting in uint64_t gives the magnitude of INT64_MIN, 2^63, without signed overflow.
        out = {v->data.big < 0, v->data.big < 0 ? 0 - uint64_t(v->data.big) : uint64_t(v->data.big), 0};
        return true;
    case VT_NUMERIC: {
        const NumericValue &n = v->data.num;
        int scale = static_cast<signed char>(n.scale);
        if (scale < 0 || scale > 19) return false;
        uint64_t m = 0;
        for (int k = 15; k >= 8; --k)
            if (n.val[k]) return false;
        // val is little-endian, so reading bytes 7 down to 0 builds the magnitude most significant
        // byte first.
        for (int k = 7; k >= 0; --k)
            m = m << 8 | n.val[k];
        // A zero stored with sign 0 is taken as positive, so -0 never comes out negative.
        out = {n.sign == 0 && m != 0, m, scale};
        return true;
    }
    default: return false;
    }
}

// 10^0 through 10^19, the largest power that fits 64 bits. Every index used stays in 0 to 19,
// because the scales on both sides are held to that range before use.
constexpr uint64_t power_of_ten[] = {1ull,
                                     10ull,
                                     100ull,
                                     1000ull,
                                     10000ull,
                                     100000ull,
                                     1000000ull,
                                     10000000ull,
                                     100000000ull,
                                     1000000000ull,
                                     10000000000ull,
                                     100000000000ull,
                                     1000000000000ull,
                                     10000000000000ull,
                                     100000000000000ull,
                                     1000000000000000ull,
                                     10000000000000000ull,
                                     100000000000000000ull,
                                     1000000000000000000ull,
                                     10000000000000000000ull};

// SQL_C_NUMERIC from a small exact number, at the buffer's scale (0 to 19).
bool quick_numeric(const SmallExact &x, const KvCBuffer &b, Outcome &o)
{
    // Returns false to send the caller to numeric_target, when the buffer's scale lies outside 0
    // to 19 or the rescaled magnitude would exceed 64 bits. Otherwise it sets o and returns true,
    // even when o is 22003.
    int precision = b.numeric_precision > 0 ? b.numeric_precision : 38;
    int scale = b.numeric_scale;
    if (scale < 0 || scale > 19) return false;
    uint64_t m = x.magnitude;
    bool cut = false;
    if (scale >= x.scale) {
        // Raising the scale multiplies: 12 at scale 0 into scale 2 becomes 1200. The builtin
        // catches products beyond 64 bits.
        if (__builtin_mul_overflow(m, power_of_ten[scale - x.scale], &m)) return false;
    } else {
        // Lowering the scale divides and truncates toward zero: 1234 at scale 2 into scale 0
        // becomes 12, and the remainder 34 marks the cut.
        uint64_t p = power_of_ten[x.scale - scale];
        cut = x.magnitude % p != 0;
        m = x.magnitude / p;
    }
    // Counts decimal digits of the result. Zero counts as none, so zero fits any precision.
    int digits = 0;
    for (uint64_t t = m; t; t /= 10)
        ++digits;
    if (digits > precision) {
        o = failure(out_of_range);
        return true;
    }
    NumericValue num{};
    num.precision = SQLCHAR(precision);
    num.scale = SQLSCHAR(scale);
    // A magnitude that became zero is stored as positive.
    num.sign = x.negative && m != 0 ? 0 : 1;
    // Written least significant byte first. Bytes 8 to 15 stay zero from the value-initialisation.
    for (int k = 0; k < 8; ++k, m >>= 8)
        num.val[k] = SQLCHAR(m & 0xFF);
    store_fixed(num, b);
    o = cut ? warning(fraction_cut) : success;
    return true;
}

// An integer C type from a small exact number: truncated toward zero.
template <typename T> Outcome quick_integer(const SmallExact &x, const KvCBuffer &b)
{
    // For -12.75 (magnitude 1275, scale 2), whole is 12 and the remainder marks a cut, so -12 is
    // stored with 01S07.
    uint64_t whole = x.scale ? x.magnitude / power_of_ten[x.scale] : x.magnitude;
    bool cut = x.scale && x.magnitude % power_of_ten[x.scale] != 0;
    T v;
    // The check compares whole - 1 against max, so a magnitude one above max is allowed: -32768
    // fits SQLSMALLINT. A negative zero whole part stores 0.
    if (x.negative && whole) {
        if (std::numeric_limits<T>::min() == 0 || whole - 1 > uint64_t(std::numeric_limits<T>::max()))
            return failure(out_of_range);
        v = T(-int64_t(whole - 1) - 1);
    } else {
        if (whole > uint64_t(std::numeric_limits<T>::max())) return failure(out_of_range);
        v = T(whole);
    }
    store_fixed(v, b);
    return cut ? warning(fraction_cut) : success;
}

// The quick path handles integers and small numerics going to SQL_C_NUMERIC, SLONG, SBIGINT and
// SSHORT targets. Every other pair, and a quick_numeric that declines, falls through to the
// Decimal path, which reads any source that value_decimal understands.
Outcome number_target(const Value *v, const KvCBuffer &b)
{
    SmallExact x;
    if (small_exact(v, x)) {
        Outcome o;
        switch (b.c_type) {
        case SQL_C_NUMERIC:
            if (quick_numeric(x, b, o)) return o;
            break;
        case SQL_C_SLONG:
        case SQL_C_LONG: return quick_integer<SQLINTEGER>(x, b);
        case SQL_C_SBIGINT: return quick_integer<SQLBIGINT>(x, b);
        case SQL_C_SSHORT:
        case SQL_C_SHORT: return quick_integer<SQLSMALLINT>(x, b);
        default: break;
        }
    }
    Decimal d;
    Reading r = value_decimal(v, d);
    if (r == Reading::no_number) return failure(not_allowed);
    if (r == Reading::not_a_number)
        return failure(v->type == VT_STRING ? not_a_value : out_of_range); // NaN or an infinity
    switch (b.c_type) {
    case SQL_C_BIT: return bit_target(d, b);
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: return integer_target<SQLSCHAR>(d, b);
    case SQL_C_UTINYINT: return integer_target<SQLCHAR>(d, b);
    case SQL_C_SSHORT:
    case SQL_C_SHORT: return integer_target<SQLSMALLINT>(d, b);
    case SQL_C_USHORT: return integer_target<SQLUSMALLINT>(d, b);
    case SQL_C_SLONG:
    case SQL_C_LONG: return integer_target<SQLINTEGER>(d, b);
    case SQL_C_ULONG: return integer_target<SQLUINTEGER>(d, b);
    case SQL_C_SBIGINT: return integer_target<SQLBIGINT>(d, b);
    case SQL_C_UBIGINT: return integer_target<SQLUBIGINT>(d, b);
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: return approximate_target(v, d, b);
    // Given fixed_target's routing, the only C type left for this branch is SQL_C_NUMERIC.
    default: return numeric_target(d, b);
    }
}

// --- dates and times ---

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be 1 to 12. kv_valid_date checks it before this call, thanks to the
    // short-circuit order of its tests.
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

} // namespace

// A date of the proleptic Gregorian calendar, years 1 to 9999.
int kv_valid_date(int year, int month, int day)
{
    // Years divisible by 400 have a 29-day February; years divisible by 100 but not 400 do not.
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= days_in_month(year, month);
}

int kv_valid_time(unsigned hour, unsigned minute, unsigned second)
{
    // The parameters are unsigned, so only upper bounds need checking. A second of 60 is refused.
    return hour < 24 && minute < 60 && second < 60;
}

namespace {

// Fixed-width fields of a datetime text.
bool read_field(std::string_view text, size_t &i, size_t digits, unsigned &out, bool at_least = false)
{
    size_t start = i;
    unsigned n = 0;
    // Without at_least the field stops after exactly digits characters and needs all of them, so a
    // month "1" fails. With at_least it reads every digit present and accepts between digits and 4
    // of them; for the year that means exactly four, and a fifth digit fails instead of being left
    // for the '-'.
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && (at_least || i - start < digits))
        n = n * 10 + unsigned(text[i++] - '0');
    out = n;
    return at_least ? i - start >= digits && i - start <= 4 : i - start == digits;
}

bool expect(std::string_view text, size_t &i, char c)
{
    // Consumes c only when it is the next character.
    if (i >= text.size() || text[i] != c) return false;
    ++i;
    return true;
}

struct Fields {
    // Fields a source did not supply stay 0. has_date and has_time record which parts it had, so a
    // date value with a midnight time differs from a plain date.
    bool has_date = false, has_time = false;
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, fraction = 0;
};

bool read_date_part(std::string_view t, size_t &i, Fields &f)
{
    return read_field(t, i, 4, f.year, true) && expect(t, i, '-') && read_field(t, i, 2, f.month) &&
           expect(t, i, '-') && read_field(t, i, 2, f.day);
}

bool read_time_part(std::string_view t, size_t &i, Fields &f)
{
    if (!(read_field(t, i, 2, f.hour) && expect(t, i, ':') && read_field(t, i, 2, f.minute) && expect(t, i, ':') &&
          read_field(t, i, 2, f.second)))
        return false;
    // Fraction digits past the ninth are consumed and dropped, and shorter fractions are scaled
    // up: ".5" becomes 500000000 nanoseconds. A point with no digits after it gives fraction 0 and
    // is accepted.
    if (i < t.size() && t[i] == '.') {
        ++i;
        size_t digits = 0;
        unsigned fraction = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            if (digits < 9) fraction = fraction * 10 + unsigned(t[i] - '0');
            ++i, ++digits;
        }
        for (size_t k = digits; k < 9; ++k)
            fraction *= 10;
        f.fraction = fraction;
    }
    return true;
}

// unreadable becomes 22018. invalid means the text was well formed but out of range, such as month
// 13, and becomes 22007.
enum class Parse { ok, unreadable, invalid };

// yyyy-mm-dd, hh:mm:ss[.f] or yyyy-mm-dd hh:mm:ss[.f], blanks around.
Parse read_datetime_text(std::string_view text, Fields &f)
{
    text = trimmed(text);
    size_t i = 0;
    Fields got;
    // Text of five or more characters with a '-' after its first character is read as a date,
    // optionally followed by a time. All other text is read as a time alone.
    if (text.size() >= 5 && text.find('-', 1) != std::string_view::npos) {
        if (!read_date_part(text, i, got)) return Parse::unreadable;
        got.has_date = true;
        if (i < text.size()) {
            // The date and time may be separated by a blank or by 'T'.
            if (text[i] != ' ' && text[i] != 'T') return Parse::unreadable;
            ++i;
            if (!read_time_part(text, i, got)) return Parse::unreadable;
            got.has_time = true;
        }
    } else {
        if (!read_time_part(text, i, got)) return Parse::unreadable;
        got.has_time = true;
    }
    // Trailing characters make the text unreadable. The range checks come only after the shape is
    // accepted, so the two errors stay distinct.
    if (i != text.size()) return Parse::unreadable;
    if (got.has_date && !kv_valid_date(int(got.year), int(got.month), int(got.day))) return Parse::invalid;
    if (got.has_time && !kv_valid_time(got.hour, got.minute, got.second)) return Parse::invalid;
    f = got;
    return Parse::ok;
}

Outcome datetime_target(const Value *v, const KvCBuffer &b)
{
    Fields f;
    switch (v->type) {
    case VT_DATE:
        f.has_date = true;
        f.year = unsigned(v->data.date.year), f.month = v->data.date.month, f.day = v->data.date.day;
        break;
    case VT_TIME:
        f.has_time = true;
        f.hour = v->data.time.hour, f.minute = v->data.time.minute, f.second = v->data.time.second;
        break;
    case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &t = v->data.ts;
        f.has_date = f.has_time = true;
        f.year = unsigned(t.year), f.month = t.month, f.day = t.day;
        f.hour = t.hour, f.minute = t.minute, f.second = t.second, f.fraction = t.fraction;
        break;
    }
    case VT_STRING:
        switch (read_datetime_text(std::string_view(v->data.s ? v->data.s : "", size_t(std::max(v->length, 0))), f)) {
        case Parse::ok: break;
        case Parse::unreadable: return failure(not_a_value);
        case Parse::invalid: return failure(bad_datetime);
        }
        break;
    default: return failure(not_allowed);
    }
    // Any nonzero time field counts as a time. A date target then drops it with 01S07, while
    // midnight with a zero fraction drops nothing.
    bool time_set = f.hour || f.minute || f.second || f.fraction;
    switch (b.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        if (!f.has_date) return failure(not_allowed);
        SQL_DATE_STRUCT d{SQLSMALLINT(f.year), SQLUSMALLINT(f.month), SQLUSMALLINT(f.day)};
        store_fixed(d, b);
        return time_set ? warning(fraction_cut) : success;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        // A date value asked for as a time is 07006, but text that spelled only a date is 22018.
        if (!f.has_time && v->type != VT_STRING) return failure(not_allowed);
        if (!f.has_time) return failure(not_a_value);
        SQL_TIME_STRUCT t{SQLUSMALLINT(f.hour), SQLUSMALLINT(f.minute), SQLUSMALLINT(f.second)};
        store_fixed(t, b);
        return f.fraction ? warning(fraction_cut) : success;
    }
    // Covers both timestamp C types. A date source gets midnight, since its time fields were left
    // 0.
    default: {
        if (!f.has_date) { // a time: today's date
            f.year = unsigned(current_year()), f.month = unsigned(current_month()), f.day = unsigned(current_day());
        }
        SQL_TIMESTAMP_STRUCT t{SQLSMALLINT(f.year), SQLUSMALLINT(f.month),  SQLUSMALLINT(f.day),   SQLUSMALLINT(f.hour),
                               SQLUSMALLINT(f.minute), SQLUSMALLINT(f.second), SQLUINTEGER(f.fraction)};
        return store_fixed(t, b);
    }
    }
}

// --- intervals ---

bool interval_has_seconds(int code)
{
    // The interval codes whose last field is the seconds, and so which carry a fraction.
    return code == SQL_IS_SECOND || code == SQL_IS_DAY_TO_SECOND || code == SQL_IS_HOUR_TO_SECOND ||
           code == SQL_IS_MINUTE_TO_SECOND;
}

bool is_year_month(int code) { return code == SQL_IS_YEAR || code == SQL_IS_MONTH || code == SQL_IS_YEAR_TO_MONTH; }

// The leading and last fields of an interval type: 0 year, 1 month, 2 day,
// 3 hour, 4 minute, 5 second.
void interval_fields(int code, int &first, int &last)
{
    // Indexed by SQL_IS code, which runs from 1 (YEAR) to 13 (MINUTE TO SECOND); row 0 only fills
    // index 0. SQL_IS_DAY_TO_MINUTE (9) gives fields 2 to 4. Callers pass only codes from that
    // range.
    static const int fields[][2] = {{0, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {0, 1},
                                    {2, 3}, {2, 4}, {2, 5}, {3, 4}, {3, 5}, {4, 5}};
    first = fields[code][0], last = fields[code][1];
}

// Splits a total into the target's fields from the leading one down, and the leading field takes
// all that is above its unit. For DAY TO HOUR, 100000 seconds gives 1 day and 3 hours, and the
// 2800 seconds left over mark a cut.
Outcome interval_from_total(bool negative, uint64_t total, uint32_t fraction, int code, const KvCBuffer &b,
                            bool cut_before)
{
    // total counts months (year-month) or seconds (day-time).
    static const uint64_t unit[] = {12, 1, 86400, 3600, 60, 1};
    int first, last;
    interval_fields(code, first, last);
    SQL_INTERVAL_STRUCT iv{};
    iv.interval_type = SQLINTERVAL(code);
    iv.interval_sign = negative ? SQL_TRUE : SQL_FALSE;
    uint64_t rest = total;
    bool cut = cut_before;
    uint32_t values[6] = {};
    for (int field = first; field <= last; ++field) {
        uint64_t n = rest / unit[field];
        rest %= unit[field];
        if (field == first) {
            // The leading precision falls back to 2, so a leading value of 100 or more fails with
            // 22015 unless the buffer allows more digits. limit stops growing once it passes
            // UINT32_MAX, so it cannot overflow.
            int precision = b.leading_precision > 0 ? b.leading_precision : 2;
            uint64_t limit = 1;
            for (int k = 0; k < precision && limit <= UINT32_MAX; ++k)
                limit *= 10;
            if (n >= limit || n > UINT32_MAX) return failure(leading_overflow);
        }
        values[field] = uint32_t(n);
    }
    if (rest) cut = true;
    if (last == 5) {
        // A fraction precision outside 0 to 9 counts as 6. scale is then 10^(9 - digits): with 6
        // digits, 123456789 nanoseconds keeps 123456000 and warns 01S07.
        int digits = b.fraction_precision >= 0 && b.fraction_precision <= 9 ? b.fraction_precision : 6;
        uint32_t scale = 1;
        for (int k = digits; k < 9; ++k)
            scale *= 10;
        if (fraction % scale) cut = true;
        values[5] = values[5];
        iv.intval.day_second.fraction = fraction - fraction % scale;
    } else if (fraction) {
        cut = true;
    }
    // Year-month and day-time fields live in different members of the union, so only the members
    // for the code are written.
    if (is_year_month(code)) {
        iv.intval.year_month.year = values[0];
        iv.intval.year_month.month = values[1];
    } else {
        iv.intval.day_second.day = values[2];
        iv.intval.day_second.hour = values[3];
        iv.intval.day_second.minute = values[4];
        iv.intval.day_second.second = values[5];
    }
    store_fixed(iv, b);
    return cut ? warning(fraction_cut) : success;
}

// ODBC numbers the C interval types in the same order as the SQL_IS codes, starting with
// SQL_C_INTERVAL_YEAR for SQL_IS_YEAR, so a difference of offsets maps one to the other.
int c_interval_code(int c_type) { return c_type - SQL_C_INTERVAL_YEAR + SQL_IS_YEAR; }

// An interval read from text: its sign, its fields (0 year ... 5 second,
// as interval_fields numbers them) and its fraction of a second.
struct IntervalText {
    bool negative = false;
    // Indexed 0 year to 5 second. Only the entries from the code's first to its last field are
    // set.
    uint64_t fields[6] = {};
    uint32_t fraction = 0;    // nanoseconds
    bool fraction_cut = false; // digits beyond the ninth were not zero
};

// The digits of one field; false when there are none. A leading field may
// have any number (its value saturates: the caller refuses it), the others
// one or two.
bool read_interval_field(std::string_view t, size_t &i, bool leading, uint64_t &out)
{
    size_t start = i;
    out = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && (leading || i - start < 2)) {
        // Once the value passes UINT32_MAX it stops growing. A long run of digits therefore cannot
        // overflow uint64_t, and the caller sees a value above UINT32_MAX and refuses it.
        out = out > UINT32_MAX ? out : out * 10 + uint64_t(t[i] - '0');
        ++i;
    }
    return i > start;
}

// The case-blind word `word` at `i` and the blanks after it.
bool read_word(std::string_view t, size_t &i, std::string_view word)
{
    // word must be given in upper case; the text's letters are upper-cased before comparing.
    if (t.size() - i < word.size()) return false;
    for (size_t k = 0; k < word.size(); ++k)
        if (kv_ascii_upper(static_cast<unsigned char>(t[i + k])) != word[k]) return false;
    i += word.size();
    if (i < t.size()) { // a longer word is another word
        unsigned char next = kv_ascii_upper(static_cast<unsigned char>(t[i]));
        // A letter or digit right after the word means a longer word, so "INTERVALS" does not
        // match "INTERVAL".
        if ((next >= 'A' && next <= 'Z') || (next >= '0' && next <= '9')) return false;
    }
    while (i < t.size() && t[i] == ' ')
        ++i;
    return true;
}

// An interval's value text for the fields of `code`: the leading field
// first, an optional sign before it, '-' between years and months, a blank
// between days and hours, ':' between hours, minutes and seconds, and a
// fraction after the seconds ('-1-6' YEAR TO MONTH, '3 04:05:06.5' DAY TO
// SECOND). Every field but the leading one within its range (months 0 to
// 11, hours 0 to 23, minutes and seconds 0 to 59).
bool read_interval_value(std::string_view t, int code, IntervalText &out)
{
    // separator[field] is the character that precedes that field. Entries 0 and 2 are never read,
    // because years and days only ever lead; field_limit likewise.
    static const char separator[6] = {0, '-', 0, ' ', ':', ':'};
    static const uint64_t field_limit[6] = {0, 12, 0, 24, 60, 60};
    int first, last;
    interval_fields(code, first, last);
    size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) out.negative = t[i++] == '-';
    for (int field = first; field <= last; ++field) {
        // The separator is consumed only when a character is there to compare.
        if (field > first && (i >= t.size() || t[i++] != separator[field])) return false;
        if (!read_interval_field(t, i, field == first, out.fields[field])) return false;
        // Non-leading fields must be in range, so '3 24:00' DAY TO MINUTE fails because hours must
        // stay under 24.
        if (field > first && out.fields[field] >= field_limit[field]) return false;
    }
    // Only types ending in seconds take a fraction. Digits past the ninth must be zero or
    // fraction_cut is set, and a point with no digits after it fails.
    if (last == 5 && i < t.size() && t[i] == '.') {
        size_t start = ++i, digits = 0;
        for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i, ++digits) {
            if (digits < 9)
                out.fraction = out.fraction * 10 + uint32_t(t[i] - '0');
            else if (t[i] != '0')
                out.fraction_cut = true;
        }
        if (i == start) return false;
        for (; digits < 9; ++digits)
            out.fraction *= 10;
    }
    // Anything left over fails, such as a fraction after a MINUTE value or a third field.
    return i == t.size();
}

// The qualifier of an interval literal naming exactly the fields of `code`
// ("DAY TO SECOND"; a precision in parentheses after a field is allowed).
bool read_interval_qualifier(std::string_view t, size_t &i, int code)
{
    static const std::string_view names[6] = {"YEAR", "MONTH", "DAY", "HOUR", "MINUTE", "SECOND"};
    // Accepts an optional "(...)" holding only digits, commas and blanks, such as "(3)" or "(2,
    // 6)", without checking the numbers. No parenthesis at all also passes.
    auto precision = [&] {
        if (i >= t.size() || t[i] != '(') return true;
        size_t close = t.find(')', i);
        if (close == std::string_view::npos) return false;
        for (size_t k = i + 1; k < close; ++k)
            if ((t[k] < '0' || t[k] > '9') && t[k] != ',' && t[k] != ' ') return false;
        i = close + 1;
        while (i < t.size() && t[i] == ' ')
            ++i;
        return true;
    };
    int first, last;
    interval_fields(code, first, last);
    // The qualifier must name exactly the target's fields: "DAY TO SECOND" does not match an HOUR
    // TO SECOND target.
    if (!read_word(t, i, names[first]) || !precision()) return false;
    if (last != first && (!read_word(t, i, "TO") || !read_word(t, i, names[last]) || !precision())) return false;
    return i == t.size();
}

// Text for an interval of `code`: its value text, or the whole literal
// (INTERVAL '3 04:05' DAY TO MINUTE, a sign allowed before the quote).
// Blanks around either are allowed. False when it is neither.
bool read_interval_text(std::string_view text, int code, IntervalText &out)
{
    std::string_view t = trimmed(text);
    size_t i = 0;
    // Without the INTERVAL keyword, the whole trimmed text is the value.
    if (!read_word(t, i, "INTERVAL")) return read_interval_value(t, code, out);
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i++] == '-';
        while (i < t.size() && t[i] == ' ')
            ++i;
    }
    if (i >= t.size() || t[i] != '\'') return false;
    size_t close = t.find('\'', i + 1);
    if (close == std::string_view::npos) return false;
    // The quoted part is trimmed too, so blanks just inside the quotes are allowed.
    if (!read_interval_value(trimmed(t.substr(i + 1, close - i - 1)), code, out)) return false;
    // A sign before the quote combines with one inside it: INTERVAL -'-5' DAY is positive.
    out.negative = out.negative != negative;
    i = close + 1;
    while (i < t.size() && t[i] == ' ')
        ++i;
    return read_interval_qualifier(t, i, code);
}

// An interval's fields as the total interval_from_total divides: months
// for year-month intervals, seconds for day-time ones. False when the
// leading field cannot be held (beyond any leading precision).
bool interval_total(const IntervalText &x, int code, uint64_t &total)
{
    // '2-3' YEAR TO MONTH gives 27 months, and '1 02:03' DAY TO MINUTE gives 86400 + 7200 + 180 =
    // 93780 seconds. The leading field is held under 2^32 and the others are already within their
    // ranges, so the sum stays inside 64 bits.
    static const uint64_t unit[] = {12, 1, 86400, 3600, 60, 1};
    int first, last;
    interval_fields(code, first, last);
    if (x.fields[first] > UINT32_MAX) return false;
    total = 0;
    for (int field = first; field <= last; ++field)
        total += x.fields[field] * unit[field];
    return true;
}

Outcome interval_target(const Value *v, const KvCBuffer &b)
{
    int code = c_interval_code(b.c_type);
    if (v->type == VT_INTERVAL_YM || v->type == VT_INTERVAL_DS) {
        const SQL_INTERVAL_STRUCT &iv = v->data.iv;
        // A source carrying an interval code outside 1 to 13 is 07006.
        if (iv.interval_type < SQL_IS_YEAR || iv.interval_type > SQL_IS_MINUTE_TO_SECOND)
            return failure(not_allowed);
        // Year-month and day-time intervals do not convert into each other. Either kind reduces to
        // a total in months or in seconds, which interval_from_total splits again for the target's
        // fields.
        if (is_year_month(int(iv.interval_type)) != is_year_month(code)) return failure(not_allowed);
        uint64_t total;
        uint32_t fraction = 0;
        if (is_year_month(code)) {
            total = uint64_t(iv.intval.year_month.year) * 12 + iv.intval.year_month.month;
        } else {
            const auto &ds = iv.intval.day_second;
            total = uint64_t(ds.day) * 86400 + uint64_t(ds.hour) * 3600 + uint64_t(ds.minute) * 60 + ds.second;
            // Only a source whose type ends in seconds contributes its fraction.
            if (interval_has_seconds(int(iv.interval_type))) fraction = ds.fraction;
        }
        return interval_from_total(iv.interval_sign == SQL_TRUE, total, fraction, code, b, false);
    }
    // Text: an interval's value or literal for the target's fields; for a
    // single-field target also a number.
    if (v->type == VT_STRING) {
        std::string_view text(v->data.s ? v->data.s : "", size_t(std::max(v->length, 0)));
        IntervalText x;
        if (read_interval_text(text, code, x)) {
            uint64_t total = 0;
            if (!interval_total(x, code, total)) return failure(leading_overflow);
            return interval_from_total(x.negative, total, x.fraction, code, b, x.fraction_cut);
        }
        // A multi-field target needs interval text; only single-field targets fall back to reading
        // the text as a number.
        if (code > SQL_IS_SECOND) return failure(not_a_value);
    }
    // A number, or text spelling one, to a single-field interval.
    if (code > SQL_IS_SECOND) return failure(not_allowed);
    Decimal d;
    Reading r = value_decimal(v, d);
    if (r == Reading::no_number) return failure(not_allowed);
    if (r == Reading::not_a_number) return failure(v->type == VT_STRING ? not_a_value : out_of_range);
    uint64_t n = 0;
    if (!whole_magnitude(d, n)) return failure(leading_overflow);
    static const uint64_t unit[] = {12, 1, 86400, 3600, 60, 1};
    int first, last;
    interval_fields(code, first, last);
    if (n > UINT32_MAX) return failure(leading_overflow);
    uint32_t fraction = 0;
    std::string digits = d.fraction;
    bool cut = false;
    // The fraction is cut or padded to nine digits of nanoseconds: "1.25" gives 250000000.
    if (code == SQL_IS_SECOND) {
        if (digits.size() > 9) cut = true;
        digits.resize(9, '0');
        std::from_chars(digits.data(), digits.data() + 9, fraction);
    } else {
        // Other single fields drop any fraction with 01S07.
        cut = !d.fraction.empty();
    }
    // The number is in the target field's own unit, so it is multiplied by that unit: 3 to HOUR
    // becomes 10800 seconds, which interval_from_total turns back into 3 hours.
    return interval_from_total(d.negative, n * unit[first], fraction, code, b, cut);
}

// --- GUIDs ---

int hex_value(char c)
{
    // -1 marks a character that is not a hexadecimal digit, upper or lower case.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool read_guid(std::string_view text, SQLGUID &out)
{
    text = trimmed(text);
    // Braces are optional but must come as a pair around the 36 characters.
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
    if (text.size() != 36) return false;
    unsigned char bytes[16];
    size_t k = 0;
    for (size_t i = 0; i < 36;) {
        // Hyphens must stand at offsets 8, 13, 18 and 23. Every pair of hexadecimal digits begins
        // inside a group, so text[i + 1] stays within the 36 characters.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i++] != '-') return false;
            continue;
        }
        int hi = hex_value(text[i]), lo = hex_value(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[k++] = static_cast<unsigned char>(hi << 4 | lo);
        i += 2;
    }
    // The first three groups are read most significant byte first into Data1 to Data3 and the last
    // two as plain bytes into Data4, so the text maps to the fields the same way on any host byte
    // order.
    out.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    out.Data2 = static_cast<unsigned short>(bytes[4] << 8 | bytes[5]);
    out.Data3 = static_cast<unsigned short>(bytes[6] << 8 | bytes[7]);
    std::memcpy(out.Data4, bytes + 8, 8);
    return true;
}

Outcome guid_target(const Value *v, const KvCBuffer &b)
{
    SQLGUID g{};
    if (v->type == VT_STRING) {
        if (!read_guid(std::string_view(v->data.s ? v->data.s : "", size_t(std::max(v->length, 0))), g))
            return failure(not_a_value);
        return store_fixed(g, b);
    }
    if (v->type == VT_BINARY) {
        // A binary source must be exactly 16 bytes. It is copied in the SQLGUID's memory layout as
        // it stands.
        if (v->octet_length != 16) return failure(not_a_value);
        std::memcpy(&g, v->data.b, 16);
        return store_fixed(g, b);
    }
    return failure(not_allowed);
}

// --- character and binary targets ---

// What a character target hands out: the source's characters (text as it
// is, binary data as two hexadecimal digits a byte), read from memory or
// from a LongBuffer. Offsets and sizes count those characters.
struct Source {
    // bytes is set for in-memory sources, buffer for long data.
    const char *bytes = nullptr; // in memory, or NULL for a long buffer
    LongBuffer *buffer = nullptr;
    int64_t size = 0; // characters (hexadecimal digits for binary data)
    bool hex = false;
};

// Reads `n` bytes at `offset` of a long buffer (held in memory or in its
// file) through the buffer's own reader; false on a read error.
bool read_long(LongBuffer *buffer, int64_t offset, char *out, size_t n)
{
    if (!n) return true;
    // Reads outside the buffer's length, and sizes that do not fit int32_t, are refused before
    // anything moves. The position is set, and the file seeked when there is one, before the
    // buffer's reader runs.
    if (offset < 0 || offset + int64_t(n) > buffer->length || n >= size_t(INT32_MAX)) return false;
    buffer->position = offset;
    if (buffer->file && file_seek(buffer->file, offset) != 0) return false;
    int32_t remaining = 0;
    return extract_from_long_buffer(buffer, out, int32_t(n), &remaining, 1) >= 0;
}

// Bounds each piece read from a long buffer while counting or converting to UTF-16, so memory use
// does not grow with the data.
constexpr size_t chunk_size = 64 * 1024;

bool raw_bytes(const Source &s, int64_t offset, size_t n, char *out)
{
    // In-memory sources are copied straight; callers keep offset + n within the source's size.
    if (s.bytes) {
        std::memcpy(out, s.bytes + offset, n);
        return true;
    }
    return read_long(s.buffer, offset, out, n);
}

// `n` characters of the source from `offset` into `out`.
bool source_bytes(const Source &s, int64_t offset, size_t n, char *out)
{
    if (!s.hex) return raw_bytes(s, offset, n, out);
    if (!n) return true;
    static constexpr char digits[] = "0123456789ABCDEF";
    // Digit k of the source is the high nibble of byte k / 2 when k is even and the low nibble
    // when odd. Offset 3 with n 2 reads bytes 1 and 2 and writes the low digit of byte 1, then the
    // high digit of byte 2, in upper case.
    int64_t first = offset / 2, last = (offset + int64_t(n) - 1) / 2;
    std::string in(size_t(last - first + 1), '\0');
    if (!raw_bytes(s, first, in.size(), in.data())) return false;
    for (size_t k = 0; k < n; ++k) {
        int64_t digit = offset + int64_t(k);
        auto byte = static_cast<unsigned char>(in[size_t(digit / 2 - first)]);
        out[k] = digits[digit % 2 ? byte & 15 : byte >> 4];
    }
    return true;
}

// A UTF-8 cut at `take` bytes of the piece moved back to the start of the
// character it would split, unless that leaves nothing.
size_t utf8_boundary(const char *piece, size_t take, size_t available)
{
    // Backs over up to three continuation bytes to a lead byte. If the character starting there
    // ends past take, the cut moves to its start: take 5 inside a three-byte character starting at
    // 4 gives 4.
    if (take >= available) return take;
    size_t back = take;
    for (int k = 0; k < 3 && back > 0 && (static_cast<unsigned char>(piece[back]) & 0xC0) == 0x80; ++k)
        --back;
    // A cut already on a lead byte, or one with only continuation bytes back to the start, keeps
    // take so the piece is never empty.
    if (back == take || back == 0) return take;
    uint32_t cp;
    size_t length = kv_utf8_decode(piece + back, available - back, &cp);
    return back + length > take ? back : take;
}

// One piece of a piecewise read. *length gets what remains from the current offset, not what was
// copied, and the offset advances by what was copied, so the next call continues there. 01004 is
// returned while anything remains. Terminated pieces reserve a byte for the NUL; binary pieces
// have none.
Outcome narrow_piece(const Source &s, const KvCBuffer &b, KvReadState &state, bool terminated)
{
    int64_t remaining = s.size - state.offset;
    if (b.length) *b.length = SQLLEN(remaining);
    // With a 10-byte buffer a terminated piece takes at most 9 characters. Without a target there
    // is no room at all.
    int64_t room = b.target ? std::max<SQLLEN>(b.buffer_length - (terminated ? 1 : 0), 0) : 0;
    int64_t take = std::min(remaining, room);
    // A terminated target of length 0 gets nothing written, not even the NUL.
    if (b.target && (b.buffer_length > 0 || !terminated)) {
        char *out = static_cast<char *>(b.target);
        if (!s.hex && terminated && take < remaining && take > 0) {
            // Look at the bytes around the cut so as not to split a character.
            size_t look = size_t(std::min<int64_t>(remaining, take + 4));
            std::string around(look, '\0');
            if (!source_bytes(s, state.offset, look, around.data())) return failure(read_failure);
            take = int64_t(utf8_boundary(around.data(), size_t(take), look));
            std::memcpy(out, around.data(), size_t(take));
        } else if (!source_bytes(s, state.offset, size_t(take), out)) {
            return failure(read_failure);
        }
        if (terminated) out[take] = '\0';
        state.offset += take;
    } else {
        // With nothing copied the offset stays put. A nonempty source then returns 01004 with its
        // full length, and an empty one completes.
        take = 0;
    }
    if (take < remaining) return warning(truncated);
    state.done = 1;
    return success;
}

// UTF-16 units of the source from `offset` to its end, read piece by piece.
bool utf16_units(const Source &s, int64_t offset, int64_t &units)
{
    // Each hexadecimal digit becomes one UTF-16 unit.
    if (s.hex) {
        units = s.size - offset;
        return true;
    }
    if (s.bytes) {
        units = int64_t(kv_utf8_to_utf16_length(s.bytes + offset, size_t(s.size - offset)));
        return true;
    }
    // Long text is converted chunk by chunk into scratch only to count the units. last is set only
    // on the final chunk, so a character split by a chunk boundary is left unused and is read
    // again at the start of the next chunk.
    std::string piece(chunk_size, '\0');
    std::vector<uint16_t> scratch(chunk_size);
    units = 0;
    while (offset < s.size) {
        size_t n = size_t(std::min<int64_t>(chunk_size, s.size - offset));
        if (!read_long(s.buffer, offset, piece.data(), n)) return false;
        bool last = offset + int64_t(n) == s.size;
        size_t written = 0;
        size_t used = kv_utf8_to_utf16(piece.data(), n, scratch.data(), scratch.size(), last, &written);
        if (!used) used = n; // cannot happen with room for every unit; never loop
        units += int64_t(written);
        offset += int64_t(used);
    }
    return true;
}

Outcome wide_piece(const Source &s, const KvCBuffer &b, KvReadState &state)
{
    // The total is counted once, on the first call. Later calls subtract what they wrote, so
    // *length always reports the UTF-16 bytes still to come.
    if (!state.known) {
        int64_t units = 0;
        if (!utf16_units(s, state.offset, units)) return failure(read_failure);
        state.remaining = units * 2;
        state.known = 1;
    }
    if (b.length) *b.length = SQLLEN(state.remaining);
    // A unit is kept for the terminating zero: a 10-byte buffer takes 4 units. A buffer under 2
    // bytes gets no room and no terminator.
    size_t room = b.target && b.buffer_length >= 2 ? size_t(b.buffer_length / 2 - 1) : 0;
    auto *out = static_cast<uint16_t *>(b.target);
    size_t filled = 0;
    std::string piece;
    while (filled < room && state.offset < s.size) {
        // Hexadecimal sources read only as many digits as there are units of room, since each
        // digit is one unit. Text reads a full chunk and may use only part of it.
        size_t n = size_t(std::min<int64_t>(s.hex ? int64_t(room - filled) : int64_t(chunk_size),
                                            s.size - state.offset));
        piece.resize(n);
        if (!source_bytes(s, state.offset, n, piece.data())) return failure(read_failure);
        bool last = state.offset + int64_t(n) == s.size;
        size_t written = 0;
        size_t used = kv_utf8_to_utf16(piece.data(), piece.size(), out + filled, room - filled, last, &written);
        filled += written;
        state.offset += int64_t(used);
        state.remaining -= int64_t(written) * 2;
        if (!used) break; // the next character does not fit
    }
    if (out && b.buffer_length >= 2) out[filled] = 0;
    if (state.offset < s.size) return warning(truncated);
    state.done = 1;
    return success;
}

// --- renderings of numbers, dates and intervals as text ---

std::string date_text(int year, unsigned month, unsigned day)
{
    char buffer[32];
    // The year is zero-padded to four digits and month and day to two.
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", year, month, day);
    return buffer;
}

std::string time_text(unsigned hour, unsigned minute, unsigned second, uint32_t fraction)
{
    char buffer[48];
    int n = std::snprintf(buffer, sizeof buffer, "%02u:%02u:%02u", hour, minute, second);
    if (fraction) {
        // The fraction is written as nine digits, then its trailing zeros are dropped: 500000000
        // becomes ".5". A zero fraction writes nothing.
        n += std::snprintf(buffer + n, sizeof buffer - size_t(n), ".%09u", unsigned(fraction % 1000000000u));
        while (buffer[n - 1] == '0')
            buffer[--n] = '\0';
    }
    return buffer;
}

// Writes `n` as exactly `width` decimal digits.
char *put_digits(char *out, unsigned n, int width)
{
    // Keeps only the low width digits. Callers switch to to_chars for values wider than the field.
    for (int k = width - 1; k >= 0; --k, n /= 10)
        out[k] = char('0' + n % 10);
    return out + width;
}

// A numeric at its scale when its magnitude fits 64 bits (every NUMERIC of
// up to 19 digits): the digits straight from the bytes. NULL otherwise.
char *put_short_numeric(char *out, const NumericValue &num)
{
    // 3 with scale -2 gives "300". 5 with scale 3 gives whole -2, written as "0.", then two zeros,
    // then "5": "0.005". A zero at a negative scale stays "0".
    uint64_t magnitude = 0;
    for (int k = 15; k >= 8; --k)
        if (num.val[k]) return nullptr;
    for (int k = 7; k >= 0; --k)
        magnitude = magnitude << 8 | num.val[k];
    int scale = static_cast<signed char>(num.scale);
    // Scales beyond ±38 go to the general text path.
    if (scale > 38 || scale < -38) return nullptr;
    char digits[24];
    int n = int(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
    // A sign of 0 is negative, as in the ODBC numeric structure.
    if (num.sign == 0) *out++ = '-';
    if (scale <= 0) {
        std::memcpy(out, digits, size_t(n));
        out += n;
        if (magnitude)
            for (int k = 0; k < -scale; ++k)
                *out++ = '0';
        return out;
    }
    int whole = n - scale;
    if (whole > 0) {
        std::memcpy(out, digits, size_t(whole));
        out += whole;
    } else {
        *out++ = '0';
    }
    *out++ = '.';
    for (int k = whole; k < 0; ++k)
        *out++ = '0';
    int from = whole > 0 ? whole : 0;
    std::memcpy(out, digits + from, size_t(n - from));
    return out + (n - from);
}

// yyyy-mm-dd, hh:mm:ss and a fraction's significant digits.
char *put_date(char *out, int year, unsigned month, unsigned day)
{
    if (year < 0) {
        *out++ = '-';
        year = -year;
    }
    // Values wider than the field are written in full by to_chars instead of being cut to the
    // field's width.
    out = year > 9999 ? std::to_chars(out, out + 8, year).ptr : put_digits(out, unsigned(year), 4);
    *out++ = '-';
    out = month > 99 ? std::to_chars(out, out + 8, month).ptr : put_digits(out, month, 2);
    *out++ = '-';
    return day > 99 ? std::to_chars(out, out + 8, day).ptr : put_digits(out, day, 2);
}

char *put_time(char *out, unsigned hour, unsigned minute, unsigned second, uint32_t fraction)
{
    out = hour > 99 ? std::to_chars(out, out + 8, hour).ptr : put_digits(out, hour, 2);
    *out++ = ':';
    out = minute > 99 ? std::to_chars(out, out + 8, minute).ptr : put_digits(out, minute, 2);
    *out++ = ':';
    out = second > 99 ? std::to_chars(out, out + 8, second).ptr : put_digits(out, second, 2);
    // As in time_text, the fraction is nine digits with its trailing zeros dropped.
    if (fraction) {
        *out++ = '.';
        out = put_digits(out, fraction % 1000000000u, 9);
        while (out[-1] == '0')
            --out;
    }
    return out;
}

// The text of a value that is not character or binary data into `out`
// (200 bytes), and the characters it needs at least (anything shorter is
// 22003, not 01004). The length, or -1 when the value has no text.
int render_text(const Value *v, char *out, size_t &least)
{
    char *end = nullptr;
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT: end = std::to_chars(out, out + 32, v->data.i).ptr; break;
    case VT_BIGINT: end = std::to_chars(out, out + 32, v->data.big).ptr; break;
    case VT_NUMERIC:
        end = put_short_numeric(out, v->data.num);
        if (!end) {
            std::string text = numeric_text(v->data.num);
            // A numeric whose text runs past 190 characters is reported as having no text, keeping
            // the 200-byte buffer's bound.
            if (text.size() > 190) return -1;
            std::memcpy(out, text.data(), text.size());
            end = out + text.size();
        }
        break;
    case VT_DOUBLE: {
        if (!std::isfinite(v->data.d)) return -1;
        // Doubles with precision 1 to 7 are printed as float, which from_number sets for
        // SQL_C_FLOAT parameters. A float 0.1 then shows "0.1" rather than the digits of its
        // double widening.
        end = v->precision > 0 && v->precision <= 7
                  ? std::to_chars(out, out + 64, static_cast<float>(v->data.d)).ptr
                  : std::to_chars(out, out + 64, v->data.d).ptr;
        break;
    }
    case VT_DATE:
        end = put_date(out, v->data.date.year, v->data.date.month, v->data.date.day);
        least = size_t(end - out);
        return int(end - out);
    case VT_TIME:
        end = put_time(out, v->data.time.hour, v->data.time.minute, v->data.time.second, 0);
        least = size_t(end - out);
        return int(end - out);
    case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &t = v->data.ts;
        end = put_date(out, t.year, t.month, t.day);
        *end++ = ' ';
        char *time = end;
        end = put_time(end, t.hour, t.minute, t.second, t.fraction);
        least = size_t(time - out) + 8;
        return int(end - out);
    }
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: {
        char buffer[128];
        // The interval's text is written into a 128-byte buffer first and then copied whole.
        interval_as_text(v, buffer, 0);
        size_t n = std::strlen(buffer);
        std::memcpy(out, buffer, n);
        least = n;
        return int(n);
    }
    default: return -1;
    }
    // Numbers: every whole digit (and the sign) must fit.
    size_t n = size_t(end - out);
    least = n;
    for (size_t k = 0; k < n; ++k)
        if (out[k] == '.' || out[k] == 'e' || out[k] == 'E') {
            least = k;
            break;
        }
    return int(n);
}

// Wraps render_text into a std::string; false when the value has no text.
bool rendering(const Value *v, std::string &text, size_t &least)
{
    char buffer[200];
    int n = render_text(v, buffer, least);
    if (n < 0) return false;
    text.assign(buffer, size_t(n));
    return true;
}

Outcome character_target(const Value *v, const KvCBuffer &b, KvReadState &state)
{
    bool wide = b.c_type == SQL_C_WCHAR;
    Source s;
    char rendered[200];
    switch (v->type) {
    case VT_STRING:
        s.bytes = v->data.s ? v->data.s : "";
        s.size = std::max(v->length, 0);
        break;
    case VT_BINARY:
        s.bytes = reinterpret_cast<const char *>(v->data.b);
        // Binary data shows as two hexadecimal digits per byte, so its size in characters is
        // doubled.
        s.size = 2 * int64_t(std::max(v->octet_length, 0));
        s.hex = true;
        break;
    case VT_LONG_STRING:
    case VT_LONG_BINARY:
        if (!v->long_buffer) return failure(read_failure);
        s.buffer = v->long_buffer;
        s.hex = v->type == VT_LONG_BINARY;
        // Long binary data is also shown as hexadecimal, so its byte length is doubled.
        s.size = int64_t(std::max(v->long_buffer->length, 0)) * (s.hex ? 2 : 1);
        break;
    default: {
        size_t least = 0;
        int n = render_text(v, rendered, least);
        if (n < 0) return failure(v->type == VT_DOUBLE ? out_of_range : not_allowed);
        // The first call decides: too small for the whole digits or the
        // date's fields is an error, not a piece.
        if (state.offset == 0) {
            // A wide buffer counts two bytes per unit. Because the terminator also needs room, a
            // 4-byte narrow buffer for "-123.45" (least 4) is 22003, while 5 bytes give "-123"
            // with 01004.
            SQLLEN units = wide ? b.buffer_length / 2 : b.buffer_length;
            if (b.target && units <= SQLLEN(least)) {
                // The full length, doubled for wide buffers, is reported even with the error.
                if (b.length) *b.length = SQLLEN(n) * (wide ? 2 : 1);
                return failure(out_of_range);
            }
        }
        s.bytes = rendered;
        s.size = n;
    }
    }
    // Rendered text reaches the piece writers the same way as stored text, so later calls continue
    // from state.offset.
    return wide ? wide_piece(s, b, state) : narrow_piece(s, b, state, true);
}

// SQL_C_BINARY: the bytes of text and binary data in pieces; of anything
// else, its C structure whole (22003 when the buffer is smaller).
Outcome binary_target(const Value *v, const KvCBuffer &b, KvReadState &state)
{
    Source s;
    switch (v->type) {
    case VT_STRING:
        s.bytes = v->data.s ? v->data.s : "";
        s.size = std::max(v->length, 0);
        // Text and binary bytes go out raw, without a terminator and without hexadecimal.
        return narrow_piece(s, b, state, false);
    case VT_BINARY:
        s.bytes = reinterpret_cast<const char *>(v->data.b);
        s.size = std::max(v->octet_length, 0);
        return narrow_piece(s, b, state, false);
    case VT_LONG_STRING:
    case VT_LONG_BINARY:
        if (!v->long_buffer) return failure(read_failure);
        s.buffer = v->long_buffer;
        s.size = std::max(v->long_buffer->length, 0);
        return narrow_piece(s, b, state, false);
    default: break;
    }
    const void *data = nullptr;
    size_t size = 0;
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT: data = &v->data.i, size = sizeof v->data.i; break;
    case VT_BIGINT: data = &v->data.big, size = sizeof v->data.big; break;
    case VT_DOUBLE: data = &v->data.d, size = sizeof v->data.d; break;
    case VT_NUMERIC: data = &v->data.num, size = sizeof v->data.num; break;
    case VT_DATE: data = &v->data.date, size = sizeof v->data.date; break;
    case VT_TIME: data = &v->data.time, size = sizeof v->data.time; break;
    case VT_TIMESTAMP: data = &v->data.ts, size = sizeof v->data.ts; break;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: data = &v->data.iv, size = sizeof v->data.iv; break;
    default: return failure(not_allowed);
    }
    // A structure goes out whole: the length is its size, and a smaller buffer is 22003 with no
    // bytes copied.
    if (b.length) *b.length = SQLLEN(size);
    if (b.target) {
        if (b.buffer_length < SQLLEN(size)) return failure(out_of_range);
        std::memcpy(b.target, data, size);
    }
    state.done = 1;
    return success;
}

// The C interval types are contiguous, from YEAR to MINUTE TO SECOND.
bool is_interval_c_type(int c_type) { return c_type >= SQL_C_INTERVAL_YEAR && c_type <= SQL_C_INTERVAL_MINUTE_TO_SECOND; }

Outcome fixed_target(const Value *v, const KvCBuffer &b)
{
    // Binary and long sources have no fixed-size C form.
    if (v->type == VT_BINARY || is_long(v)) return failure(not_allowed);
    switch (b.c_type) {
    case SQL_C_BIT:
    case SQL_C_STINYINT:
    case SQL_C_TINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_SSHORT:
    case SQL_C_SHORT:
    case SQL_C_USHORT:
    case SQL_C_SLONG:
    case SQL_C_LONG:
    case SQL_C_ULONG:
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE:
    case SQL_C_NUMERIC:
        // Multi-field intervals have no number.
        if ((v->type == VT_INTERVAL_YM || v->type == VT_INTERVAL_DS) &&
            v->data.iv.interval_type > SQL_IS_SECOND)
            return failure(not_allowed);
        return number_target(v, b);
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return datetime_target(v, b);
    case SQL_C_GUID: return guid_target(v, b);
    default:
        if (is_interval_c_type(b.c_type)) return interval_target(v, b);
        return failure(unknown_c_type);
    }
}

} // namespace

KvCBuffer kv_c_buffer(int c_type, void *target, SQLLEN buffer_length, SQLLEN *length)
{
    KvCBuffer b{};
    b.c_type = int16_t(c_type);
    // The defaults are NUMERIC(38,0), an interval leading precision of 2 and six fraction digits.
    // Callers override them for descriptor values.
    b.numeric_precision = 38;
    b.numeric_scale = 0;
    b.leading_precision = 2;
    b.fraction_precision = 6;
    b.target = target;
    b.buffer_length = buffer_length;
    b.length = length;
    return b;
}

namespace {

// Every case but the quickest: kept out of line so that the quick cases in
// kv_value_to_c run without this one's large frame.
[[gnu::noinline]] int value_to_c(const Value *value, const KvCBuffer *buffer, KvReadState *state,
                                 const char **sqlstate)
{
    KvReadState scratch{};
    // Without a caller's state, each call reads as a fresh single piece; without a sqlstate
    // pointer, the state is written to a local and lost.
    KvReadState &st = state ? *state : scratch;
    const char *ignored;
    const char *&out_state = sqlstate ? *sqlstate : ignored;
    out_state = nullptr;
    if (!value || !buffer) {
        out_state = read_failure;
        return SQL_ERROR;
    }
    // Once a value has been fully delivered, further calls return SQL_NO_DATA.
    if (st.done) return SQL_NO_DATA;
    const KvCBuffer &b = *buffer;
    if (is_null(value)) {
        // A NULL needs an indicator to report it in; without one the call is 22002.
        if (!b.length) {
            out_state = no_indicator;
            return SQL_ERROR;
        }
        *b.length = SQL_NULL_DATA;
        st.done = 1;
        return SQL_SUCCESS;
    }
    // The narrow quick path covers non-text values whose whole rendering fits with its NUL on the
    // first call. It renders only value types ordered at or below VT_BIGINT, excluding binary and
    // NULL. Anything that does not fit goes on to character_target, which applies the least rule.
    if (b.c_type == SQL_C_CHAR && st.offset == 0 && b.target && b.buffer_length > 0 && value->type != VT_STRING) {
        char rendered[200];
        size_t least = 0;
        int n = value->type <= VT_BIGINT && value->type != VT_BINARY && value->type != VT_NULL
                    ? render_text(value, rendered, least)
                    : -1;
        if (n >= 0 && SQLLEN(n) < b.buffer_length) {
            std::memcpy(b.target, rendered, size_t(n));
            static_cast<char *>(b.target)[n] = '\0';
            if (b.length) *b.length = n;
            st.done = 1;
            return SQL_SUCCESS;
        }
    }
    Outcome o;
    if (b.c_type == SQL_C_CHAR || b.c_type == SQL_C_WCHAR)
        o = character_target(value, b, st);
    else if (b.c_type == SQL_C_BINARY)
        o = binary_target(value, b, st);
    else {
        o = fixed_target(value, b);
        // A fixed target is complete after one call unless it failed, so a warning also ends the
        // read.
        if (o.rc != SQL_ERROR) st.done = 1;
    }
    out_state = o.state;
    return o.rc;
}

// An integer into a character buffer that holds any integer, written
// straight there: the commonest conversion of all.
template <typename T>
[[gnu::noinline, gnu::flatten]] int integer_to_char(T n, const KvCBuffer &b, KvReadState &state, const char **sqlstate)
{
    // Called only with a buffer of more than 20 bytes, and 20 characters hold any int64_t, so the
    // digits and the NUL always fit.
    char *out = static_cast<char *>(b.target);
    char *end = std::to_chars(out, out + 20, n).ptr;
    *end = '\0';
    if (b.length) *b.length = end - out;
    if (sqlstate) *sqlstate = nullptr;
    state.done = 1;
    return SQL_SUCCESS;
}

// A value whose C structure is the buffer's, copied as it is.
template <typename T> int same_structure(const T &v, const KvCBuffer &b, KvReadState &state, const char **sqlstate)
{
    // Same as the general path's result for these pairs: the copied structure, its size as length,
    // success, and the read marked done.
    store_fixed(v, b);
    if (sqlstate) *sqlstate = nullptr;
    state.done = 1;
    return SQL_SUCCESS;
}

} // namespace

int kv_value_to_c(const Value *value, const KvCBuffer *buffer, KvReadState *state, const char **sqlstate)
{
    // The commonest conversions of a fetched row first, without the
    // general path's frame.
    if (value && buffer && state && !state->done && value->indicator == 0) {
        const KvCBuffer &b = *buffer;
        switch (b.c_type) {
        case SQL_C_CHAR:
            // Needs more than 20 bytes: up to 20 characters and the NUL.
            if (!b.target || b.buffer_length <= 20) break;
            if (value->type == VT_INTEGER) return integer_to_char(value->data.i, b, *state, sqlstate);
            if (value->type == VT_BIGINT) return integer_to_char(value->data.big, b, *state, sqlstate);
            break;
        case SQL_C_SLONG:
        case SQL_C_LONG:
            if (value->type == VT_INTEGER) return same_structure(SQLINTEGER(value->data.i), b, *state, sqlstate);
            break;
        case SQL_C_SBIGINT:
            if (value->type == VT_BIGINT) return same_structure(SQLBIGINT(value->data.big), b, *state, sqlstate);
            break;
        case SQL_C_TYPE_TIMESTAMP:
        case SQL_C_TIMESTAMP:
            if (value->type == VT_TIMESTAMP) return same_structure(value->data.ts, b, *state, sqlstate);
            break;
        default: break;
        }
    }
    return value_to_c(value, buffer, state, sqlstate);
}

const char *kv_convert_message(const char *sqlstate)
{
    // ODBC's texts live in the library's SQLSTATE table; these states of
    // the conversions are not in it.
    static const char *const missing[][2] = {
        {"01S07", "Fractional truncation"},
        {"07S01", "Invalid use of default parameter"},
        {"22001", "String data, right truncated"},
    };
    // Looks in the library's table first, then in the three states here. A null or unknown state
    // gives "General error".
    if (!sqlstate) return "General error";
    if (const char *text = kv_sqlstate_message(sqlstate)) return text;
    for (const auto &t : missing)
        if (std::strcmp(t[0], sqlstate) == 0) return t[1];
    return "General error";
}

// --- the application's parameters into Values ------------------------------

namespace {

// States used when parameters are turned into Values.
constexpr char right_truncation[] = "22001";
constexpr char field_overflow[] = "22008";
constexpr char default_outside_call[] = "07S01";
constexpr char bad_length[] = "HY090";
constexpr char no_memory[] = "HY001";

struct Made {
    // value is null on any refusal, and also for a default parameter inside a call.
    Outcome outcome;
    Value *value;
};

Made made(Value *v, Outcome o = success) { return {o, v}; }
Made refused(const char *state) { return {failure(state), nullptr}; }

Value *new_value(MemHandle *handle, int type, size_t data_bytes = 0)
{
    // One byte more than data_bytes is requested; zero asks NewValue for no data area. Every field
    // the conversions read is reset.
    if (data_bytes > size_t(INT32_MAX) - 1) return nullptr;
    Value *v = NewValue(handle, data_bytes ? uint32_t(data_bytes + 1) : 0);
    if (!v) return nullptr;
    v->type = type;
    v->indicator = 0;
    v->length = v->octet_length = 0;
    v->no_share = 0;
    v->precision = v->scale = v->leading_precision = v->fraction_precision = 0;
    v->long_buffer = nullptr;
    return v;
}

Made text_value(MemHandle *handle, std::string_view text, int type)
{
    // length and octet_length count the text's bytes without the NUL written after it.
    Value *v = new_value(handle, type, text.size() + 1);
    if (!v) return refused(no_memory);
    std::memcpy(v->data.s, text.data(), text.size());
    v->data.s[text.size()] = '\0';
    v->length = v->octet_length = int32_t(text.size());
    return made(v);
}

bool is_character_sql(int sql_type)
{
    const KvTypeFacts *f = kv_type_facts(sql_type);
    return f && f->is_character;
}

bool is_binary_sql(int sql_type)
{
    const KvTypeFacts *f = kv_type_facts(sql_type);
    return f && f->is_binary;
}

// Text for a character column: cut to the column's characters when only
// blanks go (01004), 22001 otherwise.
Made column_text(MemHandle *handle, std::string_view text, const KvCParameter &p)
{
    Outcome o = success;
    const KvTypeFacts *f = kv_type_facts(p.sql_type);
    if (p.column_size > 0 && f && !f->is_long) {
        size_t cut = kv_utf8_char_offset(text.data(), text.size(), size_t(p.column_size));
        if (cut < text.size()) {
            if (text.find_first_not_of(' ', cut) != std::string_view::npos) return refused(right_truncation);
            text = text.substr(0, cut);
            o = warning(truncated);
        }
    }
    Made m = text_value(handle, text, VT_STRING);
    if (m.value) m.outcome = o;
    return m;
}

Made datetime_value(MemHandle *handle, const Fields &f, int sql_type)
{
    const KvTypeFacts *facts = kv_type_facts(sql_type);
    // Unknown types fall back to their own code, which lands in the timestamp branch.
    int target = facts ? facts->sql_type : sql_type;
    Value *v = nullptr;
    switch (target) {
    case SQL_TYPE_DATE:
        if (!f.has_date) return refused(not_allowed);
        // A date column refuses text that carries a nonzero time with 22008.
        if (f.has_time && (f.hour || f.minute || f.second || f.fraction)) return refused(field_overflow);
        if (!(v = new_value(handle, VT_DATE))) return refused(no_memory);
        v->data.date = {SQLSMALLINT(f.year), SQLUSMALLINT(f.month), SQLUSMALLINT(f.day)};
        return made(v);
    case SQL_TYPE_TIME:
        if (!f.has_time) return refused(not_allowed);
        if (f.fraction) return refused(field_overflow);
        if (!(v = new_value(handle, VT_TIME))) return refused(no_memory);
        v->data.time = {SQLUSMALLINT(f.hour), SQLUSMALLINT(f.minute), SQLUSMALLINT(f.second)};
        return made(v);
    default: {
        if (!(v = new_value(handle, VT_TIMESTAMP))) return refused(no_memory);
        unsigned year = f.year, month = f.month, day = f.day;
        // A time alone becomes a timestamp on today's date.
        if (!f.has_date) year = unsigned(current_year()), month = unsigned(current_month()), day = unsigned(current_day());
        v->data.ts = {SQLSMALLINT(year),     SQLUSMALLINT(month),    SQLUSMALLINT(day),    SQLUSMALLINT(f.hour),
                      SQLUSMALLINT(f.minute), SQLUSMALLINT(f.second), SQLUINTEGER(f.fraction)};
        return made(v);
    }
    }
}

bool is_datetime_sql(int sql_type)
{
    const KvTypeFacts *f = kv_type_facts(sql_type);
    return f && f->verbose_type == SQL_DATETIME;
}

// An interval parameter from its text: 22015 when the leading field has
// more than nine digits (the most any interval holds), and fraction digits
// beyond the ninth dropped.
Made interval_value(MemHandle *handle, const IntervalText &x, int code)
{
    // The leading field may have up to nine digits; above 999999999 is 22015. Both precisions are
    // then set to 9, the widest any interval allows.
    int first, last;
    interval_fields(code, first, last);
    if (x.fields[first] > 999999999u) return refused(leading_overflow);
    Value *v = new_value(handle, is_year_month(code) ? VT_INTERVAL_YM : VT_INTERVAL_DS);
    if (!v) return refused(no_memory);
    SQL_INTERVAL_STRUCT &iv = v->data.iv;
    iv = {};
    iv.interval_type = SQLINTERVAL(code);
    iv.interval_sign = x.negative ? SQL_TRUE : SQL_FALSE;
    if (is_year_month(code)) {
        iv.intval.year_month.year = SQLUINTEGER(x.fields[0]);
        iv.intval.year_month.month = SQLUINTEGER(x.fields[1]);
    } else {
        iv.intval.day_second = {SQLUINTEGER(x.fields[2]), SQLUINTEGER(x.fields[3]), SQLUINTEGER(x.fields[4]),
                                SQLUINTEGER(x.fields[5]), SQLUINTEGER(x.fraction)};
    }
    v->leading_precision = 9;
    v->fraction_precision = 9;
    return made(v);
}

Made from_text(MemHandle *handle, std::string_view text, const KvCParameter &p)
{
    // The order of tests decides: character and unknown types take the text as it is, binary types
    // take its bytes, then datetime and interval text is parsed, a GUID is checked, and anything
    // else must be a number.
    if (is_character_sql(p.sql_type) || !kv_type_facts(p.sql_type)) return column_text(handle, text, p);
    if (is_binary_sql(p.sql_type)) {
        // For binary columns column_size counts bytes.
        if (p.column_size > 0 && !kv_type_facts(p.sql_type)->is_long && text.size() > p.column_size)
            return refused(right_truncation);
        return text_value(handle, text, VT_BINARY);
    }
    if (is_datetime_sql(p.sql_type)) {
        Fields f;
        switch (read_datetime_text(text, f)) {
        case Parse::ok: return datetime_value(handle, f, p.sql_type);
        case Parse::unreadable: return refused(not_a_value);
        case Parse::invalid: return refused(bad_datetime);
        }
    }
    if (const KvTypeFacts *f = kv_type_facts(p.sql_type); f && f->verbose_type == SQL_INTERVAL) {
        int code = f->datetime_sub;
        IntervalText x;
        if (read_interval_text(text, code, x)) return interval_value(handle, x, code);
        // A multi-field interval must parse as interval text. A single field falls through to the
        // number reading below.
        if (code > SQL_IS_SECOND) return refused(not_a_value);
        // A single field may also be a plain number: the server assigns it.
    }
    if (p.sql_type == SQL_GUID) {
        SQLGUID g;
        if (!read_guid(text, g)) return refused(not_a_value);
        // The GUID's text is checked but stored as trimmed text, not as a GUID structure.
        return text_value(handle, trimmed(text), VT_STRING);
    }
    // A number: exact, at its own digits; the server assigns it.
    Decimal d;
    if (!text_decimal(text, d)) return refused(not_a_value);
    // "-12.50" gives digits "125" and scale 1, since the trailing zero was trimmed, and a negative
    // sign.
    std::string digits = (d.whole.empty() ? std::string("0") : d.whole) + d.fraction;
    if (digits.size() > 39) return refused(out_of_range);
    Value *v = new_value(handle, VT_NUMERIC);
    if (!v) return refused(no_memory);
    if (string_to_numeric(digits.data(), &v->data.num, 38, int(d.fraction.size())) != 0)
        return refused(out_of_range);
    v->data.num.sign = d.negative ? 0 : 1;
    v->precision = 38;
    v->scale = int(d.fraction.size());
    return made(v);
}

// memcpy lets a parameter buffer be unaligned for T.
template <typename T> T read_c(const void *data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

Made from_number(MemHandle *handle, const KvCParameter &p)
{
    Value *v = nullptr;
    // Every integer C type widens to VT_BIGINT, unsigned ones included.
    auto integer = [&](int64_t n) -> Value * {
        Value *x = new_value(handle, VT_BIGINT);
        if (x) x->data.big = n;
        return x;
    };
    switch (p.c_type) {
    case SQL_C_BIT: v = new_value(handle, VT_BIT); if (v) v->data.i = read_c<SQLCHAR>(p.data) ? 1 : 0; break;
    case SQL_C_STINYINT:
    case SQL_C_TINYINT: v = integer(read_c<SQLSCHAR>(p.data)); break;
    case SQL_C_UTINYINT: v = integer(read_c<SQLCHAR>(p.data)); break;
    case SQL_C_SSHORT:
    case SQL_C_SHORT: v = integer(read_c<SQLSMALLINT>(p.data)); break;
    case SQL_C_USHORT: v = integer(read_c<SQLUSMALLINT>(p.data)); break;
    case SQL_C_SLONG:
    case SQL_C_LONG: v = integer(read_c<SQLINTEGER>(p.data)); break;
    case SQL_C_ULONG: v = integer(read_c<SQLUINTEGER>(p.data)); break;
    case SQL_C_SBIGINT: v = integer(read_c<SQLBIGINT>(p.data)); break;
    case SQL_C_UBIGINT: {
        SQLUBIGINT u = read_c<SQLUBIGINT>(p.data);
        // Unsigned 64-bit values above INT64_MAX do not fit VT_BIGINT, so they become a NUMERIC of
        // precision 20 whose bytes are written least significant first.
        if (u > uint64_t(INT64_MAX)) {
            if (!(v = new_value(handle, VT_NUMERIC))) return refused(no_memory);
            bigint_to_numeric_noscale(0, &v->data.num, 20);
            for (int k = 0; k < 8; ++k)
                v->data.num.val[k] = SQLCHAR(u >> (8 * k));
            v->precision = 20;
        } else {
            v = integer(int64_t(u));
        }
        break;
    }
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: {
        double d = p.c_type == SQL_C_FLOAT ? double(read_c<float>(p.data)) : read_c<double>(p.data);
        if (!std::isfinite(d)) return refused(out_of_range);
        if ((v = new_value(handle, VT_DOUBLE))) {
            v->data.d = d;
            v->precision = p.c_type == SQL_C_FLOAT ? 7 : 0;
        }
        break;
    }
    case SQL_C_NUMERIC:
        if ((v = new_value(handle, VT_NUMERIC))) {
            v->data.num = read_c<NumericValue>(p.data);
            v->precision = v->data.num.precision;
            v->scale = static_cast<signed char>(v->data.num.scale);
        }
        break;
    default: return refused(unknown_c_type);
    }
    if (!v) return refused(no_memory);
    // Numbers cannot go to datetime, binary or GUID columns, which is 07006.
    if (is_datetime_sql(p.sql_type) || is_binary_sql(p.sql_type) || p.sql_type == SQL_GUID)
        return refused(not_allowed);
    // A character column takes the number's rendered text, under column_text's truncation rule.
    if (is_character_sql(p.sql_type)) {
        std::string text;
        size_t least = 0;
        rendering(v, text, least);
        return column_text(handle, text, p);
    }
    return made(v);
}

Made from_datetime(MemHandle *handle, const KvCParameter &p)
{
    Fields f;
    switch (p.c_type) {
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE: {
        auto d = read_c<SQL_DATE_STRUCT>(p.data);
        // An impossible date is 22007; an out-of-range time, or a fraction above 999999999, is
        // 22008.
        if (!kv_valid_date(d.year, d.month, d.day)) return refused(bad_datetime);
        f.has_date = true;
        f.year = unsigned(d.year), f.month = d.month, f.day = d.day;
        break;
    }
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME: {
        auto t = read_c<SQL_TIME_STRUCT>(p.data);
        if (!kv_valid_time(t.hour, t.minute, t.second)) return refused(field_overflow);
        f.has_time = true;
        f.hour = t.hour, f.minute = t.minute, f.second = t.second;
        break;
    }
    default: {
        auto t = read_c<SQL_TIMESTAMP_STRUCT>(p.data);
        if (!kv_valid_date(t.year, t.month, t.day)) return refused(bad_datetime);
        if (!kv_valid_time(t.hour, t.minute, t.second) || t.fraction > 999999999u) return refused(field_overflow);
        f.has_date = f.has_time = true;
        f.year = unsigned(t.year), f.month = t.month, f.day = t.day;
        f.hour = t.hour, f.minute = t.minute, f.second = t.second, f.fraction = t.fraction;
    }
    }
    if (is_character_sql(p.sql_type)) {
        // A character column gets "yyyy-mm-dd", "hh:mm:ss[.f]", or both joined by a blank.
        std::string text = f.has_date ? date_text(int(f.year), f.month, f.day) : "";
        if (f.has_time) text += (f.has_date ? " " : "") + time_text(f.hour, f.minute, f.second, f.fraction);
        return column_text(handle, text, p);
    }
    if (!is_datetime_sql(p.sql_type)) return refused(not_allowed);
    // A TIME from a timestamp keeps the time; its fraction must be zero.
    if (kv_type_facts(p.sql_type)->sql_type == SQL_TYPE_TIME && f.has_date) f.has_date = false;
    return datetime_value(handle, f, p.sql_type);
}

Made parameter_value(MemHandle *handle, const KvCParameter &p)
{
    // NULL data becomes a VT_NULL value with indicator -1.
    if (p.length == SQL_NULL_DATA) {
        Value *v = new_value(handle, VT_NULL);
        if (!v) return refused(no_memory);
        v->indicator = -1;
        return made(v);
    }
    // A default parameter is allowed only inside a procedure call, where it yields no value;
    // elsewhere it is 07S01.
    if (p.length == SQL_DEFAULT_PARAM) return p.in_call ? made(nullptr) : refused(default_outside_call);
    bool variable = p.c_type == SQL_C_CHAR || p.c_type == SQL_C_WCHAR || p.c_type == SQL_C_BINARY;
    // SQL_NTS passes for character C types and for fixed-size C types, whose length is not used.
    // Any other negative length is HY090, and the next line also refuses SQL_NTS for binary
    // buffers, which need an explicit byte count.
    if (p.length < 0 && !(p.length == SQL_NTS && variable)) {
        if (variable || p.length != SQL_NTS) return refused(bad_length);
    }
    if (p.length == SQL_NTS && p.c_type == SQL_C_BINARY) return refused(bad_length);
    if (!p.data) return refused(bad_length);
    switch (p.c_type) {
    case SQL_C_CHAR: {
        const char *s = static_cast<const char *>(p.data);
        return from_text(handle, std::string_view(s, p.length == SQL_NTS ? std::strlen(s) : size_t(p.length)), p);
    }
    case SQL_C_WCHAR: {
        auto *w = static_cast<const uint16_t *>(p.data);
        size_t units = 0;
        // With SQL_NTS the units are counted up to a zero unit. Otherwise an odd byte length drops
        // its last byte.
        if (p.length == SQL_NTS)
            while (w[units])
                ++units;
        else
            units = size_t(p.length) / 2;
        std::string text(kv_utf16_to_utf8_length(w, units), '\0');
        size_t written = 0;
        kv_utf16_to_utf8(w, units, text.data(), text.size(), 1, &written);
        text.resize(written);
        return from_text(handle, text, p);
    }
    case SQL_C_BINARY: {
        std::string_view bytes(static_cast<const char *>(p.data), size_t(p.length));
        const KvTypeFacts *f = kv_type_facts(p.sql_type);
        // A binary buffer bound to a character or unknown column is taken as text, under
        // column_text's rules.
        if (is_character_sql(p.sql_type) || !f) return column_text(handle, bytes, p);
        if (!f->is_binary) return refused(not_allowed);
        if (p.column_size > 0 && !f->is_long && bytes.size() > p.column_size) return refused(right_truncation);
        return text_value(handle, bytes, VT_BINARY);
    }
    case SQL_C_TYPE_DATE:
    case SQL_C_DATE:
    case SQL_C_TYPE_TIME:
    case SQL_C_TIME:
    case SQL_C_TYPE_TIMESTAMP:
    case SQL_C_TIMESTAMP: return from_datetime(handle, p);
    case SQL_C_GUID: {
        auto g = read_c<SQLGUID>(p.data);
        char text[40];
        // Printed in the usual 8-4-4-4-12 form with upper-case hexadecimal digits.
        std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", unsigned(g.Data1),
                      unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                      g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
        // Only character and GUID columns accept a GUID; both store its text.
        if (!is_character_sql(p.sql_type) && p.sql_type != SQL_GUID) return refused(not_allowed);
        return column_text(handle, text, p);
    }
    default:
        if (is_interval_c_type(p.c_type)) {
            // The code is read as a number first: the application's may be none.
            int32_t code = read_c<int32_t>(p.data);
            // An unknown interval code is 22018.
            if (code < SQL_IS_YEAR || code > SQL_IS_MINUTE_TO_SECOND) return refused(not_a_value);
            auto iv = read_c<SQL_INTERVAL_STRUCT>(p.data);
            // The interval's kind comes from the type stored in the application's structure, not
            // from the C type it was bound as.
            Value *v = new_value(handle, is_year_month(int(iv.interval_type)) ? VT_INTERVAL_YM : VT_INTERVAL_DS);
            if (!v) return refused(no_memory);
            v->data.iv = iv;
            v->leading_precision = 9;
            v->fraction_precision = 9;
            if (!is_character_sql(p.sql_type)) return made(v);
            char text[128];
            interval_as_text(v, text, 0);
            return column_text(handle, text, p);
        }
        return from_number(handle, p);
    }
}

} // namespace

// On error *out is null, and any value already built is released. On success or a warning, *out
// holds the new value, or null for a default parameter. A null handle, parameter or out is HY090.
int kv_c_to_value(MemHandle *handle, const KvCParameter *parameter, Value **out, const char **sqlstate)
{
    const char *ignored;
    const char *&state = sqlstate ? *sqlstate : ignored;
    state = nullptr;
    if (out) *out = nullptr;
    if (!handle || !parameter || !out) {
        state = bad_length;
        return SQL_ERROR;
    }
    Made m = parameter_value(handle, *parameter);
    if (m.outcome.rc == SQL_ERROR && m.value) {
        release_value(handle, m.value);
        m.value = nullptr;
    }
    *out = m.value;
    state = m.outcome.state;
    return m.outcome.rc;
}

// Appends one piece of data to a long buffer. Wide text is converted to UTF-8; a high surrogate
// that ends one piece is carried in the state and joined with the low surrogate that starts the
// next.
int kv_put_piece(LongBuffer *buffer, KvPutState *state, int c_type, const void *data, SQLLEN length,
                 const char **sqlstate)
{
    const char *ignored;
    const char *&out_state = sqlstate ? *sqlstate : ignored;
    out_state = nullptr;
    KvPutState scratch{};
    KvPutState &st = state ? *state : scratch;
    // SQL_NTS is allowed for every C type but binary. Null data is allowed only with a length of
    // 0.
    if (!buffer || (length < 0 && !(length == SQL_NTS && c_type != SQL_C_BINARY)) || (!data && length != 0)) {
        out_state = bad_length;
        return SQL_ERROR;
    }
    auto append = [&](const char *bytes, size_t n) {
        for (size_t done = 0; done < n;) {
            // Pieces are split at INT32_MAX bytes because the buffer's append takes an int32_t
            // length.
            size_t piece = std::min<size_t>(n - done, size_t(INT32_MAX));
            if (append_to_long_buffer(buffer, bytes + done, int32_t(piece)) != 0) return false;
            done += piece;
        }
        return true;
    };
    bool ok = true;
    if (c_type == SQL_C_WCHAR) {
        auto *w = static_cast<const uint16_t *>(data);
        size_t units = 0;
        if (length == SQL_NTS)
            while (w[units])
                ++units;
        else
            units = size_t(length) / 2;
        // The halves of a pair may come in two pieces: convert a bounded
        // window at a time, carrying a high surrogate to the next piece.
        std::vector<uint16_t> window;
        std::string text;
        size_t at = 0;
        while (ok && (at < units || st.has_pending)) {
            // Windows hold up to 32768 units. Three bytes per unit is enough room, since one unit
            // becomes at most three UTF-8 bytes and a pair of units becomes four.
            size_t take = std::min<size_t>(units - at, 32768);
            window.clear();
            if (st.has_pending) window.push_back(st.pending);
            window.insert(window.end(), w + at, w + at + take);
            st.has_pending = 0;
            if (window.empty()) break;
            text.resize(window.size() * 3);
            size_t written = 0;
            size_t used = kv_utf16_to_utf8(window.data(), window.size(), text.data(), text.size(), 0, &written);
            // With the final flag 0, the converter stops before an unpaired high surrogate at the
            // end of the window; that unit is kept for the next piece.
            if (used < window.size()) { // a high surrogate ends the window
                st.pending = window.back();
                st.has_pending = 1;
            }
            ok = append(text.data(), written);
            at += take;
            // A window that held only the carried unit adds nothing new, so the loop stops and the
            // unit waits for the next piece.
            if (!take) break;
        }
    } else {
        const char *bytes = static_cast<const char *>(data);
        ok = append(bytes, length == SQL_NTS ? std::strlen(bytes) : size_t(length));
    }
    // pieces counts calls, failed ones included.
    ++st.pieces;
    if (!ok) {
        out_state = read_failure;
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

int kv_put_finish(LongBuffer *buffer, KvPutState *state, const char **sqlstate)
{
    const char *ignored;
    const char *&out_state = sqlstate ? *sqlstate : ignored;
    out_state = nullptr;
    if (!buffer) {
        out_state = read_failure;
        return SQL_ERROR;
    }
    // A high surrogate still pending when the data ends is written as KV_REPLACEMENT_CHARACTER
    // encoded in UTF-8.
    if (state && state->has_pending) {
        char replacement[4];
        size_t n = kv_utf8_encode(KV_REPLACEMENT_CHARACTER, replacement);
        state->has_pending = 0;
        if (append_to_long_buffer(buffer, replacement, int32_t(n)) != 0) {
            out_state = read_failure;
            return SQL_ERROR;
        }
    }
    // The buffer is rewound so the data can then be read from its start.
    if (rewind_long_buffer(buffer) != 0) {
        out_state = read_failure;
        return SQL_ERROR;
    }
    return SQL_SUCCESS;
}
