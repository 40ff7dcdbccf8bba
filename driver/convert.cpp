// SPDX-License-Identifier: MIT
/*
** Rows: a fetched Firebird column becomes the column's Value (exact
** numerics through the library's 128-bit decimals, dates through its
** calendar; a REAL is a double of precision 7, which the library renders
** at float's precision), and application text in UTF-16 UTF-8. Firebird
** counts days from 1858-11-17, Julian day 2400001 (Gregorian), and time in
** ten-thousandths of a second.
*/
#include "entry.h"

#include <cstring>
#include <string>

namespace kvfb {

namespace {

constexpr int firebird_day_zero = 2400001;
constexpr int charset_octets = 1;
constexpr int charset_utf8 = 4;
// A REAL column: a double that the library renders with float precision.
constexpr int32_t float_precision = 7;

// Characters of a CHAR column: Firebird pads UTF8 columns to four bytes a
// character; the column has length / 4 characters, as the server declared.
size_t char_column_bytes(const fbapi::Field &field, const char *data)
{
    if (field.charset != charset_utf8) return size_t(field.length);
    size_t characters = size_t(field.length) / 4, bytes = 0;
    for (size_t seen = 0; bytes < size_t(field.length); ++bytes) {
        if ((static_cast<unsigned char>(data[bytes]) & 0xC0) != 0x80 && seen++ == characters) break;
    }
    return bytes;
}

void set_date(SQL_DATE_STRUCT &date, int32_t days)
{
    int y, m, d;
    jdnl_to_ymd(days + firebird_day_zero, &y, &m, &d, KV_CALENDAR_GREGORIAN);
    date.year = static_cast<SQLSMALLINT>(y);
    date.month = static_cast<SQLUSMALLINT>(m);
    date.day = static_cast<SQLUSMALLINT>(d);
}

void set_time(SQLUSMALLINT &hour, SQLUSMALLINT &minute, SQLUSMALLINT &second, uint32_t ticks)
{
    uint32_t seconds = ticks / 10000;
    hour = static_cast<SQLUSMALLINT>(seconds / 3600);
    minute = static_cast<SQLUSMALLINT>(seconds / 60 % 60);
    second = static_cast<SQLUSMALLINT>(seconds % 60);
}

void set_integer(Value *value, int64_t n, int scale)
{
    if (scale == 0) {
        value->type = VT_BIGINT;
        value->data.big = n;
        return;
    }
    value->type = VT_NUMERIC;
    bigint_to_numeric_noscale(n, &value->data.num, 18);
    value->data.num.scale = static_cast<SQLSCHAR>(-scale);
    value->precision = 18;
    value->scale = -scale;
}

// Blanks after a VARCHAR's text up to its declared characters, as CHAR
// has them (Padvarchar); the value's area holds the declared bytes.
size_t pad_to_declared(const fbapi::Field &field, char *text, size_t n)
{
    int octets = charset_octets_per_char(field.charset);
    size_t declared = size_t(field.length) / size_t(octets);
    size_t characters = octets > 1 ? kv_utf8_char_count(text, n) : n;
    while (characters < declared && n < size_t(field.length)) {
        text[n++] = ' ';
        ++characters;
    }
    return n;
}

template <typename T> T read(const char *data)
{
    T v;
    std::memcpy(&v, data, sizeof v);
    return v;
}

} // namespace

int32_t firebird_date(int year, int month, int day)
{
    return ymd_to_jdnl(year, month, day, KV_CALENDAR_GREGORIAN) - firebird_day_zero;
}

uint32_t firebird_time(unsigned hour, unsigned minute, unsigned second, uint32_t fraction_ns)
{
    return ((hour * 60 + minute) * 60 + second) * 10000 + fraction_ns / 100000;
}

void column_to_value(const fbapi::Field &field, Value *value, const TypeOptions &options)
{
    value->indicator = field.is_null() ? -1 : 0;
    const char *data = field.data;
    switch (field.kind) {
    case fbapi::Kind::smallint:
        if (field.scale) return set_integer(value, read<int16_t>(data), field.scale);
        value->type = VT_INTEGER;
        value->data.i = read<int16_t>(data);
        return;
    case fbapi::Kind::integer:
        if (field.scale) return set_integer(value, read<int32_t>(data), field.scale);
        value->type = VT_INTEGER;
        value->data.i = read<int32_t>(data);
        return;
    case fbapi::Kind::bigint: return set_integer(value, read<int64_t>(data), field.scale);
    case fbapi::Kind::float32:
        value->type = VT_DOUBLE;
        value->precision = float_precision;
        value->data.d = read<float>(data);
        return;
    case fbapi::Kind::float64:
        value->type = VT_DOUBLE;
        value->precision = 0; // all of a double's digits
        value->data.d = read<double>(data);
        return;
    case fbapi::Kind::date:
        value->type = VT_DATE;
        set_date(value->data.date, read<int32_t>(data));
        return;
    case fbapi::Kind::time:
        value->type = VT_TIME;
        set_time(value->data.time.hour, value->data.time.minute, value->data.time.second, read<uint32_t>(data));
        return;
    case fbapi::Kind::timestamp: {
        value->type = VT_TIMESTAMP;
        auto ts = read<fbapi::Timestamp>(data);
        SQL_DATE_STRUCT date;
        set_date(date, ts.date);
        value->data.ts.year = date.year;
        value->data.ts.month = date.month;
        value->data.ts.day = date.day;
        set_time(value->data.ts.hour, value->data.ts.minute, value->data.ts.second, ts.time);
        value->data.ts.fraction = ts.time % 10000 * 100000;
        return;
    }
    case fbapi::Kind::text:
    case fbapi::Kind::varying: {
        bool binary = field.charset == charset_octets;
        value->type = binary ? VT_BINARY : VT_STRING;
        if (value->indicator < 0) return;
        size_t n = field.kind == fbapi::Kind::varying ? read<uint16_t>(data) : char_column_bytes(field, data);
        const char *text = field.kind == fbapi::Kind::varying ? data + 2 : data;
        std::memcpy(value->data.s, text, n);
        if (options.padvarchar && !binary && field.kind == fbapi::Kind::varying) n = pad_to_declared(field, value->data.s, n);
        value->data.s[n] = '\0';
        value->length = value->octet_length = static_cast<int32_t>(n);
        return;
    }
    case fbapi::Kind::boolean:
        value->type = VT_BIT;
        value->data.i = data[0] ? 1 : 0;
        return;
    case fbapi::Kind::blob:
        value->type = field.subtype == 1 ? VT_LONG_STRING : VT_LONG_BINARY;
        value->long_buffer = nullptr; // read when the application asks for it
        return;
    default: value->indicator = -1;
    }
}

// --- text -----------------------------------------------------------------

// UTF-16 from the application as UTF-8, through the library's codec.
std::string utf16_to_utf8(const SQLWCHAR *text, size_t units)
{
    auto *in = reinterpret_cast<const uint16_t *>(text);
    std::string out(kv_utf16_to_utf8_length(in, units), '\0');
    size_t written = 0;
    kv_utf16_to_utf8(in, units, out.data(), out.size(), 1, &written);
    out.resize(written);
    return out;
}

} // namespace kvfb
