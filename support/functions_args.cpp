// SPDX-License-Identifier: MIT
/*
** Arguments of the scalar functions: character arguments become read-only
** (pointer, length) views of a string's own bytes, of long data read whole
** into a scratch block, or of the plain text of a number or datetime;
** numeric and integer arguments are read one way for every function, a
** string only when its whole text is one number. No frame here holds an
** object with a destructor: the error exit jumps.
*/
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "functions_internal.h"

namespace {

// The bytes of a string value: its `length`, so that a NUL inside the value
// is a character like any other (CHAR(0) has length 1); the text up to its
// terminator when the length is not set (negative).
std::size_t string_size(const Value *v)
{
    return v->length >= 0 ? static_cast<std::size_t>(v->length) : std::strlen(v->data.s);
}

// The connection's long-data callbacks for `argument`, or the error exit.
DriverConnection *long_data_connection(EvalContext *ctx, const Value *argument)
{
    DriverConnection *connection = ctx->stmt ? ctx->stmt->connection : nullptr;
    if (!connection || !connection->read_long_data || !connection->rewind_long_data || !argument->long_buffer)
        kv_fn_fail(ctx, KvMessage::long_read);
    return connection;
}

// Rewinds long data and reads its first piece into `first` (`size` bytes);
// returns the reader's 0 or 1 and the whole length in *total (SQL_NULL_DATA
// for NULL). Any other outcome is the error exit.
int read_first_piece(EvalContext *ctx, const Value *argument, char *first, int32_t size, int32_t *total, int binary)
{
    DriverConnection *connection = long_data_connection(ctx, argument);
    if (connection->rewind_long_data(argument->long_buffer) != 0)
        kv_fn_fail(ctx, KvMessage::long_read);
    *total = 0;
    int rc = connection->read_long_data(argument->long_buffer, first, size, total, binary);
    if ((rc != 0 && rc != 1) || (*total < 0 && *total != SQL_NULL_DATA))
        kv_fn_fail(ctx, KvMessage::long_read);
    return rc;
}

// Long character data read whole: the first byte with the length, then the
// rest behind it into a block of the whole length.
bool read_long_text(EvalContext *ctx, const Value *argument, KvText *text)
{
    char first[2] = "";
    int32_t total = 0;
    int rc = read_first_piece(ctx, argument, first, sizeof first, &total, 0);
    if (total == SQL_NULL_DATA)
        return false;
    if (rc == 0 && total > 1) // "complete" yet longer than what was delivered
        kv_fn_fail(ctx, KvMessage::long_read);
    auto *copy = static_cast<char *>(kv_mem_alloc(ctx->mem, static_cast<uint32_t>(total) + 1));
    if (!copy)
        kv_fn_fail(ctx, KvMessage::memory);
    copy[0] = first[0];
    copy[total > 0 ? 1 : 0] = '\0';
    if (rc == 1) {
        int32_t rest = 0;
        DriverConnection *connection = ctx->stmt->connection;
        rc = connection->read_long_data(argument->long_buffer, copy + 1, total, &rest, 0);
        if (rc != 0 || rest != total - 1)
            kv_fn_fail(ctx, KvMessage::long_read);
    }
    *text = {copy, static_cast<std::size_t>(total), copy};
    return true;
}

template <typename Number>
std::size_t print_number(char *buffer, std::size_t size, Number number)
{
    auto result = std::to_chars(buffer, buffer + size, number);
    return static_cast<std::size_t>(result.ptr - buffer);
}

// The fraction of a timestamp as ".fff" without trailing zeros; "" for 0.
std::size_t print_fraction(char *buffer, std::size_t size, SQLUINTEGER fraction)
{
    if (fraction == 0)
        return 0;
    int n = std::snprintf(buffer, size, ".%09u", static_cast<unsigned>(fraction));
    std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;
    while (length > 1 && buffer[length - 1] == '0')
        --length;
    return length;
}

std::size_t printed(int n)
{
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// The plain text of a value that is not a string, as the server casts it
// (no quotes or escapes); SIZE_MAX for a type without one. `buffer` holds
// KV_VALUE_TEXT_SIZE bytes.
std::size_t plain_text(const Value *v, char *buffer)
{
    const std::size_t size = KV_VALUE_TEXT_SIZE;
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT:
        return print_number(buffer, size, v->data.i);
    case VT_BIGINT:
        return print_number(buffer, size, v->data.big);
    case VT_DOUBLE:
        return print_number(buffer, size, v->data.d); // shortest text that reads back the same
    case VT_NUMERIC: {
        int length = 0;
        numeric_to_string(&v->data.num, buffer, static_cast<int>(size), &length);
        return std::strlen(buffer);
    }
    case VT_DATE:
        return printed(std::snprintf(buffer, size, "%04d-%02u-%02u", v->data.date.year, v->data.date.month,
                                     v->data.date.day));
    case VT_TIME:
        return printed(std::snprintf(buffer, size, "%02u:%02u:%02u", v->data.time.hour, v->data.time.minute,
                                     v->data.time.second));
    case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &ts = v->data.ts;
        std::size_t n = printed(std::snprintf(buffer, size, "%04d-%02u-%02u %02u:%02u:%02u", ts.year, ts.month,
                                              ts.day, ts.hour, ts.minute, ts.second));
        return n + print_fraction(buffer + n, size - n, ts.fraction);
    }
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
        interval_as_text(v, buffer, 0);
        return std::strlen(buffer);
    default:
        return SIZE_MAX;
    }
}

bool converted_text(EvalContext *ctx, const Value *argument, KvText *text)
{
    char buffer[KV_VALUE_TEXT_SIZE];
    std::size_t length = plain_text(argument, buffer);
    if (length == SIZE_MAX)
        kv_fn_fail(ctx, KvMessage::not_text);
    auto *copy = static_cast<char *>(kv_mem_alloc(ctx->mem, static_cast<uint32_t>(length + 1)));
    if (!copy)
        kv_fn_fail(ctx, KvMessage::memory);
    std::memcpy(copy, buffer, length);
    copy[length] = '\0';
    *text = {copy, length, copy};
    return true;
}

// Bytes of a value's datum, for OCTET_LENGTH and BIT_LENGTH of a non-string.
int64_t datum_size(const Value *v)
{
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT:
        return sizeof v->data.i;
    case VT_DOUBLE:
        return sizeof v->data.d;
    case VT_BIGINT:
        return sizeof v->data.big;
    case VT_BINARY:
        return v->octet_length > 0 ? v->octet_length : 0;
    case VT_DATE:
        return sizeof v->data.date;
    case VT_TIME:
        return sizeof v->data.time;
    case VT_TIMESTAMP:
        return sizeof v->data.ts;
    case VT_NUMERIC:
        return sizeof v->data.num;
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS:
        return sizeof v->data.iv;
    default:
        return -2;
    }
}

bool is_c_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the number in [p, end) starts and stops when the text is one number
// as SQL writes it (blanks, a sign, digits with an optional point, an
// optional exponent, blanks), and whether it has neither point nor exponent.
struct NumberSpan {
    const char *begin = nullptr, *end = nullptr;
    bool integral = true;
};

bool find_number(const char *p, const char *end, NumberSpan *span)
{
    while (p < end && is_c_blank(*p))
        ++p;
    span->begin = p;
    if (p < end && (*p == '+' || *p == '-'))
        ++p;
    const char *digits = p;
    while (p < end && is_digit(*p))
        ++p;
    bool any = p > digits;
    if (p < end && *p == '.') {
        span->integral = false;
        const char *fraction = ++p;
        while (p < end && is_digit(*p))
            ++p;
        any = any || p > fraction;
    }
    if (!any)
        return false;
    if (p < end && (*p == 'e' || *p == 'E')) {
        span->integral = false;
        ++p;
        if (p < end && (*p == '+' || *p == '-'))
            ++p;
        const char *exponent = p;
        while (p < end && is_digit(*p))
            ++p;
        if (p == exponent)
            return false;
    }
    span->end = p;
    while (p < end && is_c_blank(*p))
        ++p;
    return p == end;
}

struct TextNumber {
    double value = 0;
    bool integral = false; // `integer` holds it exactly
    int64_t integer = 0;
};

// A whole number's digits in 64 bits; false when they do not fit.
bool exact_integer(const NumberSpan &span, int64_t *out)
{
    const char *p = span.begin;
    bool negative = *p == '-';
    p += (*p == '-' || *p == '+') ? 1 : 0;
    uint64_t limit = negative ? uint64_t{INT64_MAX} + 1 : uint64_t{INT64_MAX};
    uint64_t m = 0;
    for (; p < span.end; ++p) {
        auto digit = static_cast<uint64_t>(*p - '0');
        if (m > (limit - digit) / 10)
            return false;
        m = m * 10 + digit;
    }
    *out = negative ? static_cast<int64_t>(0 - m) : static_cast<int64_t>(m);
    return true;
}

// Reads the number of a span into `number` through the library's reader of
// numbers in text (which wants it terminated). False when memory runs out.
bool read_span(EvalContext *ctx, const NumberSpan &span, TextNumber *number)
{
    auto size = static_cast<std::size_t>(span.end - span.begin);
    char small[128];
    char *copy = size < sizeof small ? small : static_cast<char *>(kv_mem_alloc(ctx->mem, static_cast<uint32_t>(size + 1)));
    if (!copy)
        return false;
    std::memcpy(copy, span.begin, size);
    copy[size] = '\0';
    number->value = kv_read_double(copy, nullptr);
    if (copy != small)
        kv_mem_free(ctx->mem, copy);
    number->integral = span.integral && exact_integer(span, &number->integer);
    return true;
}

// The number a character argument holds: 22018 when its text is no number,
// 07006 when the argument is no character data.
TextNumber number_in_text(EvalContext *ctx, const Value *argument)
{
    if (argument->type != VT_STRING && argument->type != VT_LONG_STRING)
        kv_fn_fail(ctx, KvMessage::not_text);
    KvText text;
    if (!kv_fn_read_text(ctx, argument, &text))
        kv_fn_fail(ctx, KvMessage::not_a_number); // long data the reader calls NULL after all
    NumberSpan span;
    TextNumber number;
    bool found = find_number(text.data, text.data + text.size, &span);
    bool read = found && read_span(ctx, span, &number);
    kv_fn_release_text(ctx, &text);
    if (!found)
        kv_fn_fail(ctx, KvMessage::not_a_number);
    if (!read)
        kv_fn_fail(ctx, KvMessage::memory);
    return number;
}

__extension__ typedef unsigned __int128 u128;

// The integer part of an exact numeric in 64 bits, its fraction cut or
// refused (22003, as is a value beyond 64 bits).
int64_t numeric_integer(EvalContext *ctx, const NumericValue &n, KvFraction fraction)
{
    u128 m;
    std::memcpy(&m, n.val, sizeof m);
    bool exact = true;
    for (int32_t s = n.scale; s > 0 && m != 0; --s) {
        exact = exact && m % 10 == 0;
        m /= 10;
    }
    for (int32_t s = n.scale; s < 0 && m != 0; ++s) {
        if (m > (~u128{0}) / 10)
            kv_fn_fail(ctx, KvMessage::numeric_out_of_range);
        m *= 10;
    }
    bool negative = n.sign == 0;
    u128 limit = negative ? u128{INT64_MAX} + 1 : u128{INT64_MAX};
    if (m > limit || (!exact && fraction == KvFraction::refuse))
        kv_fn_fail(ctx, KvMessage::numeric_out_of_range);
    auto low = static_cast<uint64_t>(m);
    return negative ? static_cast<int64_t>(0 - low) : static_cast<int64_t>(low);
}

} // namespace

bool kv_fn_read_text(EvalContext *ctx, const Value *argument, KvText *text)
{
    *text = {"", 0, nullptr};
    if (argument->type == VT_STRING) {
        if (argument->data.s)
            *text = {argument->data.s, string_size(argument), nullptr};
        return true;
    }
    if (argument->type == VT_LONG_STRING)
        return read_long_text(ctx, argument, text);
    return converted_text(ctx, argument, text);
}

void kv_fn_release_text(EvalContext *ctx, KvText *text)
{
    kv_mem_free(ctx->mem, text->scratch);
    text->scratch = nullptr;
}

bool kv_fn_read_texts(EvalContext *ctx, Value **argv, int count, KvText *texts)
{
    for (int i = 0; i < count; ++i) {
        if (!kv_fn_read_text(ctx, argv[i], &texts[i])) {
            kv_fn_release_texts(ctx, texts, i);
            return false;
        }
    }
    return true;
}

void kv_fn_release_texts(EvalContext *ctx, KvText *texts, int count)
{
    for (int i = 0; i < count; ++i)
        kv_fn_release_text(ctx, &texts[i]);
}

int64_t kv_fn_text_length(EvalContext *ctx, const Value *argument, bool datum)
{
    if (argument->type == VT_STRING)
        return argument->data.s ? static_cast<int64_t>(string_size(argument)) : 0;
    if (argument->type == VT_LONG_STRING || argument->type == VT_LONG_BINARY) {
        // One byte read is enough to learn the whole length.
        char first[2];
        int32_t total = 0;
        int binary = argument->type == VT_LONG_BINARY;
        read_first_piece(ctx, argument, first, binary ? 1 : 2, &total, binary);
        return total == SQL_NULL_DATA ? -1 : total;
    }
    int64_t size = datum || argument->type == VT_BINARY ? datum_size(argument) : -2;
    if (size >= 0)
        return size;
    KvText text;
    converted_text(ctx, argument, &text);
    kv_fn_release_text(ctx, &text);
    return static_cast<int64_t>(text.size);
}

int kv_fn_first_byte(EvalContext *ctx, const Value *argument)
{
    if (argument->type == VT_LONG_STRING) {
        char first[2] = "";
        int32_t total = 0;
        read_first_piece(ctx, argument, first, sizeof first, &total, 0);
        if (total == SQL_NULL_DATA)
            return -1;
        return total > 0 ? static_cast<unsigned char>(first[0]) : 0;
    }
    KvText text;
    kv_fn_read_text(ctx, argument, &text);
    int byte = text.size > 0 ? static_cast<unsigned char>(text.data[0]) : 0;
    kv_fn_release_text(ctx, &text);
    return byte;
}

double kv_fn_double_argument(EvalContext *ctx, const Value *argument)
{
    switch (argument->type) {
    case VT_INTEGER: return argument->data.i;
    case VT_BIGINT: return static_cast<double>(argument->data.big);
    case VT_DOUBLE: return argument->data.d;
    case VT_NUMERIC: return get_double_from_value(argument);
    default: return number_in_text(ctx, argument).value;
    }
}

int64_t kv_fn_integer_argument(EvalContext *ctx, const Value *argument, KvFraction fraction)
{
    double d = 0;
    switch (argument->type) {
    case VT_INTEGER: return argument->data.i;
    case VT_BIGINT: return argument->data.big;
    case VT_NUMERIC: return numeric_integer(ctx, argument->data.num, fraction);
    case VT_DOUBLE:
        d = argument->data.d;
        break;
    default: {
        TextNumber number = number_in_text(ctx, argument);
        if (number.integral)
            return number.integer;
        d = number.value;
        break;
    }
    }
    if (std::isnan(d))
        kv_fn_fail(ctx, KvMessage::not_a_number);
    double whole = std::trunc(d);
    if (!std::isfinite(d) || (whole != d && fraction == KvFraction::refuse) || whole < -0x1p63 || whole >= 0x1p63)
        kv_fn_fail(ctx, KvMessage::numeric_out_of_range);
    return static_cast<int64_t>(whole);
}

int32_t kv_fn_fit_int(EvalContext *ctx, int64_t n)
{
    if (n < INT32_MIN || n > INT32_MAX)
        kv_fn_fail(ctx, KvMessage::numeric_out_of_range);
    return static_cast<int32_t>(n);
}

Value *kv_fn_new_text(EvalContext *ctx, uint64_t length, KvMessage diagnostic, char **text)
{
    if (length > static_cast<uint64_t>(KV_FN_MAX_STRING_LENGTH))
        kv_fn_fail(ctx, diagnostic);
    Value *result = kv_fn_new_result(ctx, VT_STRING);
    if (!result)
        return nullptr;
    auto *block = static_cast<char *>(kv_mem_alloc(ctx->mem, static_cast<uint32_t>(length + 1)));
    if (!block)
        kv_fn_fail(ctx, diagnostic);
    block[length] = '\0';
    result->data.s = block;
    result->length = static_cast<int32_t>(length);
    *text = block;
    return result;
}
