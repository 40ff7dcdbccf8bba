// SPDX-License-Identifier: MIT
/*
** The Value record: creation in its three storage forms, sharing on one
** handle, release, the SQL type mapping and the readers. The text forms are
** in values_text.cpp, comparison and the flat records in values_compare.cpp.
**
** A value's string or binary data lives in the value's own block (a 128-byte
** area from cache slot 166, or a larger single block: inline_data 1) or in a
** separate block on the same handle (inline_data 0, freed with the value).
*/
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <limits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "internal.h"
#include "interval_types.h"

namespace {

constexpr int kNoValueType = -9999;

// True only for a string or binary whose bytes sit in a block of their own; bytes in the record's
// inline area are freed with the record, so release_value must not free them separately.
bool has_separate_data(const Value *value)
{
    return (value->type == VT_STRING || value->type == VT_BINARY) && value->data.s && !value->inline_data;
}

} // namespace

extern "C" {

// A record from the cache keeps its last user's fields. Those that release
// acts on (long_buffer, inline_data, the data pointer) are set here, so a
// stale pointer can never be freed twice.
Value *NewValue(MemHandle *handle, uint32_t size)
{
    Value *value;
    // Size 0 gives a bare record with no data area; the data pointer stays null.
    if (size == 0) {
        value = static_cast<Value *>(kv_mem_alloc_node(handle, sizeof(Value), KV_NODE_VALUE));
    } else if (size < KV_VALUE_INLINE_AREA) {
        // Any size below KV_VALUE_INLINE_AREA gets the same fixed area from the node cache, so a
        // request for 10 bytes and one for 100 take the same block.
        value = static_cast<Value *>(
            kv_mem_alloc_node(handle, sizeof(Value) + KV_VALUE_INLINE_AREA, KV_NODE_VALUE_INLINE));
    } else {
        // Keeps sizeof(Value) + size from wrapping in 32 bits: a size near UINT32_MAX returns null
        // instead of a tiny block.
        if (size > UINT32_MAX - sizeof(Value))
            return nullptr;
        // One block holds the record followed by its data, so freeing the record frees the data
        // too.
        value = static_cast<Value *>(kv_mem_alloc(handle, static_cast<uint32_t>(sizeof(Value) + size)));
    }
    if (!value)
        return nullptr;
    // Cached records come back as their last holder left them: start blank.
    std::memset(value, 0, sizeof(Value));
    // The kind is KV_NODE_VALUE on every path, including the one allocated from the inline cache.
    value->kind = KV_NODE_VALUE;
    value->mem = handle;
    // The data area starts right after the record; inline_data marks it as part of the record so
    // has_separate_data reports false for it.
    value->inline_data = size > 0;
    value->data.s = size > 0 ? reinterpret_cast<char *>(value + 1) : nullptr;
    return value;
}

void release_value(MemHandle *handle, Value *value)
{
    // A null pointer, or one with every bit set, is ignored.
    if (!value || value == reinterpret_cast<Value *>(~std::uintptr_t{0}))
        return;
    // A shared record carries one count per extra holder. A release by a holder only drops the
    // count, and the record is freed when it reaches 0. Shared twice (count 2), the third release
    // frees it.
    if (value->ref_count > 0) {
        value->ref_count--;
        return;
    }
    // The separate data is freed before the record, since its pointer lives inside the record.
    if (has_separate_data(value))
        kv_mem_free(handle, value->data.s);
    if (value->long_buffer) {
        kv_mem_free(handle, value->long_buffer);
        value->long_buffer = nullptr;
    }
    kv_mem_free(handle, value);
}

int sql_to_value_type(int sql_type)
{
    switch (sql_type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_INTEGER:
    case SQL_SMALLINT:
        return VT_INTEGER;
    case SQL_BIGINT:
        return VT_BIGINT;
    case SQL_LONGVARBINARY:
        return VT_LONG_BINARY;
    case SQL_VARBINARY:
    case SQL_BINARY:
        return VT_BINARY;
    case SQL_LONGVARCHAR:
        return VT_LONG_STRING;
    case SQL_CHAR:
    case SQL_VARCHAR:
        return VT_STRING;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return VT_NUMERIC;
    case SQL_FLOAT:
    case SQL_REAL:
    case SQL_DOUBLE:
        return VT_DOUBLE;
    case SQL_DATE:
    case SQL_TYPE_DATE:
        return VT_DATE;
    case SQL_TIME:
    case SQL_TYPE_TIME:
        return VT_TIME;
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
        return VT_TIMESTAMP;
    case SQL_INTERVAL_YEAR:
    case SQL_INTERVAL_MONTH:
    case SQL_INTERVAL_YEAR_TO_MONTH:
        return VT_INTERVAL_YM;
    default:
        break;
    }
    // Day-time interval codes lie in two runs: the single fields DAY through SECOND, and the
    // ranges DAY TO HOUR through MINUTE TO SECOND. The test relies on the SQL code ordering.
    bool day_time = (sql_type >= SQL_INTERVAL_DAY && sql_type <= SQL_INTERVAL_SECOND) ||
                    (sql_type >= SQL_INTERVAL_DAY_TO_HOUR && sql_type <= SQL_INTERVAL_MINUTE_TO_SECOND);
    // Any SQL type with no value type gets kNoValueType.
    return day_time ? VT_INTERVAL_DS : kNoValueType;
}

} // extern "C"

namespace {

NumericValue *numeric_of(const Value *value)
{
    // Only removes const, so the numeric_to_* conversions can take the value's numeric.
    return const_cast<NumericValue *>(&value->data.num);
}

bool is_null(const Value *value)
{
    // Only indicator -1 reads as NULL here, while compare_values treats any non-zero indicator as
    // NULL.
    return value->indicator == -1;
}

// A double truncated toward zero into an integer type, saturated at the
// type's ends (NaN reads as 0), so no conversion is ever undefined.
template <typename Int>
Int truncate_double(double d)
{
    if (std::isnan(d))
        return 0;
    // Out-of-range input saturates: 3e9 into int32 gives 2147483647, and -3e9 gives the minimum.
    if (d <= static_cast<double>(std::numeric_limits<Int>::min()))
        return std::numeric_limits<Int>::min();
    // For int64, double(max) rounds up to 2^63, so 2^63 itself lands here rather than in the cast.
    if (d >= static_cast<double>(std::numeric_limits<Int>::max()))
        return std::numeric_limits<Int>::max();
    // In range, the cast truncates toward zero: -2.7 gives -2.
    return static_cast<Int>(d);
}

template <typename Int>
Int saturate(long long n)
{
    // Clamps into Int's range: 5000000000 into int32 gives 2147483647.
    return static_cast<Int>(std::clamp<long long>(n, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
}

bool is_long(const Value *value)
{
    // Long types keep their data in long_buffer, which the duplication code clones.
    return value->type == VT_LONG_STRING || value->type == VT_LONG_BINARY;
}

} // namespace

extern "C" {

Value *duplicate_value(MemHandle *handle, const Value *value)
{
    // No source gives a NULL record (indicator -1) with no data.
    if (!value) {
        Value *empty = NewValue(handle, 0);
        if (empty) {
            empty->indicator = -1;
            empty->data.s = nullptr;
        }
        return empty;
    }
    bool bytes = (value->type == VT_STRING || value->type == VT_BINARY) && value->data.s;
    // Room for the bytes plus a terminator, with a negative length counted as 0. Length 5 gives
    // size 6, which falls in the inline area.
    uint32_t size = bytes ? static_cast<uint32_t>(std::max(value->length, 0)) + 1 : 0;
    Value *copy = NewValue(handle, size);
    if (!copy)
        return nullptr;
    // Saved first, because kv_assign_value overwrites the data pointer with the source's.
    char *own_area = copy->data.s;
    kv_assign_value(copy, value);
    copy->kind = KV_NODE_VALUE;
    // Fields taken over from the source by the assignment are reset, so the copy never owns the
    // source's long buffer.
    copy->long_buffer = nullptr;
    if (value->type == VT_STRING || value->type == VT_BINARY) {
        copy->no_share = 0;
        // Marked inline only when bytes were copied. A string with no data pointer ends up with no
        // data area.
        copy->inline_data = bytes;
        if (bytes) {
            copy->data.s = own_area;
            // Copies length bytes, then terminates the copy, so even a binary's copy ends in a
            // zero byte.
            std::memcpy(own_area, value->data.s, size - 1);
            own_area[size - 1] = '\0';
        }
    }
    if (is_long(value) && value->long_buffer)
        copy->long_buffer = clone_long_buffer(value->long_buffer, handle);
    return copy;
}

Value *duplicate_value_ex(MemHandle *handle, Value *value)
{
    // The record is shared only when it belongs to the same handle and is not marked no_share;
    // otherwise a deep copy is made on the handle.
    if (!value || value->mem != handle || value->no_share)
        return duplicate_value(handle, value);
    // Each share is undone by one release_value.
    value->ref_count++;
    if (is_long(value) && value->long_buffer)
        clone_long_buffer(value->long_buffer, handle);
    return value;
}

int32_t get_int_from_value(const Value *value)
{
    // NULL and every type without a case read as 0.
    if (is_null(value))
        return 0;
    int out = 0;
    switch (value->type) {
    case VT_INTEGER:
    case VT_BIT:
        return value->data.i;
    case VT_DOUBLE:
        return truncate_double<int32_t>(value->data.d);
    case VT_STRING:
        // Strings are parsed as 64 bits and then saturated: "9999999999" gives 2147483647.
        return value->data.s ? saturate<int32_t>(kv_read_int64(value->data.s, nullptr)) : 0;
    case VT_NUMERIC:
        numeric_to_int(numeric_of(value), &out);
        return out;
    case VT_BIGINT:
        // Keeps only the low 32 bits, with no saturation: 4294967297 gives 1.
        return static_cast<int32_t>(static_cast<uint32_t>(value->data.big));
    default:
        return 0;
    }
}

int64_t get_bigint_from_value(const Value *value)
{
    if (is_null(value))
        return 0;
    int64_t out = 0;
    switch (value->type) {
    case VT_INTEGER:
    case VT_BIT:
        return value->data.i;
    case VT_DOUBLE:
        // Doubles saturate at the int64 limits, and NaN gives 0.
        return truncate_double<int64_t>(value->data.d);
    case VT_STRING:
        return value->data.s ? kv_read_int64(value->data.s, nullptr) : 0;
    case VT_NUMERIC:
        numeric_to_bigint(numeric_of(value), &out);
        return out;
    case VT_BIGINT:
        return value->data.big;
    default:
        return 0;
    }
}

double get_double_from_value(const Value *value)
{
    if (is_null(value))
        return 0.0;
    double out = 0.0;
    switch (value->type) {
    case VT_INTEGER:
    case VT_BIT:
        return value->data.i;
    case VT_DOUBLE:
        return value->data.d;
    case VT_STRING:
        return value->data.s ? kv_read_double(value->data.s, nullptr) : 0.0;
    case VT_NUMERIC:
        numeric_to_double(numeric_of(value), &out);
        return out;
    case VT_BIGINT:
        // Magnitudes above 2^53 may round to the nearest representable double.
        return static_cast<double>(value->data.big);
    default:
        return 0.0;
    }
}

const char *get_string_from_value(const Value *value)
{
    // Returns "" for NULL, for non-strings (which are not rendered) and for a missing pointer.
    // Otherwise the result points into the value itself.
    if (is_null(value) || value->type != VT_STRING || !value->data.s)
        return "";
    return value->data.s;
}

void set_value_to_double(Value *value, double d)
{
    // The double is stored in the value's current type; other types are left unchanged.
    switch (value->type) {
    case VT_INTEGER:
    case VT_BIT:
        value->data.i = truncate_double<int32_t>(d);
        break;
    case VT_DOUBLE:
        value->data.d = d;
        break;
    case VT_NUMERIC:
        // A numeric keeps its own precision and scale.
        double_to_numeric(d, &value->data.num, value->data.num.precision, value->data.num.scale);
        break;
    case VT_BIGINT:
        value->data.big = truncate_double<int64_t>(d);
        break;
    default:
        break;
    }
}

void set_value_to_interval(Value *destination, const Value *source)
{
    // Copies every field of the record, pointers included, not only the interval.
    std::memcpy(destination, source, sizeof(Value));
}

int get_trivalue_from_value(const Value *value)
{
    // Three-valued logic: 0 false, 1 true, and 2 unknown for any non-zero indicator.
    if (value->indicator != 0)
        return 2;
    return value->data.i != 0 ? 1 : 0;
}

void set_trivalue_in_value(Value *value, int truth)
{
    value->type = VT_INTEGER;
    value->indicator = truth == 2 ? -1 : 0;
    // Inverse of get_trivalue_from_value; any truth other than 1 or 2 stores false.
    value->data.i = truth == 1 ? 1 : 0;
}

uint32_t get_long_from_interval(const Value *value, uint32_t *fraction)
{
    const SQL_INTERVAL_STRUCT &iv = value->data.iv;
    const KvIntervalType *t = kv_interval_type(iv.interval_type);
    uint32_t result = 0;
    if (fraction)
        *fraction = t && t->last == kv_second ? iv.intval.day_second.fraction : 0;
    if (!t)
        return 0;
    // Counted in the last field's unit, in 32 bits as the result is.
    for (int f = t->first; f <= t->last; f++) {
        // Each field's factor is its unit divided by the last field's unit. If a day counts 24
        // hours, DAY TO HOUR with 2 days 3 hours gives 2*24+3 = 51.
        auto factor = static_cast<uint32_t>(kv_interval_field_units[f] / kv_interval_field_units[t->last]);
        // Unsigned arithmetic, so totals past 32 bits wrap.
        result += kv_interval_field(iv, f) * factor;
    }
    return result;
}

int32_t get_buffer_length(int32_t length, int c_type)
{
    // Bytes a bound buffer of the C type needs. Character and binary types use the given length,
    // interval C types 28, and any other code 0.
    switch (c_type) {
    case SQL_C_UTINYINT: case SQL_C_STINYINT: case SQL_C_BIT: case SQL_C_TINYINT:
        return 1;
    case SQL_C_USHORT: case SQL_C_SSHORT: case SQL_C_SHORT:
        return 2;
    case SQL_C_ULONG: case SQL_C_SLONG: case SQL_C_LONG: case SQL_C_FLOAT:
        return 4;
    case SQL_C_UBIGINT: case SQL_C_SBIGINT: case SQL_BIGINT: case SQL_FLOAT: case SQL_C_DOUBLE:
        return 8;
    case SQL_C_DATE: case SQL_C_TIME: case SQL_C_TYPE_DATE: case SQL_C_TYPE_TIME:
        return 6;
    case SQL_C_TIMESTAMP: case SQL_C_TYPE_TIMESTAMP:
        return 16;
    case SQL_C_NUMERIC: case SQL_DECIMAL:
        return 19;
    case SQL_VARBINARY: case SQL_C_BINARY: case SQL_C_CHAR: case SQL_VARCHAR: case SQL_C_DEFAULT:
        return length;
    default:
        return c_type >= SQL_C_INTERVAL_YEAR && c_type <= SQL_C_INTERVAL_MINUTE_TO_SECOND ? 28 : 0;
    }
}

void *extract_select(void *node)
{
    if (!node)
        return nullptr;
    // A qualified join is first replaced by its select. The result is the from part of the query
    // spec, or null when either node is missing.
    if (static_cast<Node *>(node)->kind == NODE_QUALIFIED_JOIN) {
        node = static_cast<NodeQualifiedJoin *>(node)->select;
        if (!node)
            return nullptr;
    }
    return static_cast<NodeQuerySpec *>(node)->from;
}

} // extern "C"
