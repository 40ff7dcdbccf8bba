// SPDX-License-Identifier: MIT
// The scalar functions on fuzzed arguments of every value type: each call
// returns a value or leaves through the error exit with a diagnostic, never
// changes its arguments, and its result renders within the documented size.
// IFNULL's argument expressions evaluate to the values themselves.
#include <csetjmp>
#include <cstdint>
#include <iterator>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz_input.h"
#include "internal.h"

namespace {

// Allocates a bare Value node on mem and sets only its type; every other field is whatever newNode
// leaves.
Value *blank_value(MemHandle *mem, int type)
{
    auto *v = static_cast<Value *>(newNode(sizeof(Value), NODE_VALUE, mem));
    v->type = type;
    return v;
}

// Copies the text and its terminator into a separate block on mem; length counts bytes up to the
// terminator, so text holding NUL bytes gives a length above strlen.
Value *string_value(MemHandle *mem, const std::string &text)
{
    Value *v = blank_value(mem, VT_STRING);
    auto *copy = static_cast<char *>(kv_mem_alloc(mem, static_cast<uint32_t>(text.size() + 1)));
    std::memcpy(copy, text.c_str(), text.size() + 1);
    v->data.s = copy;
    v->length = static_cast<int32_t>(text.size());
    return v;
}

// Integers: mostly small, else one of the edges. A count in the tens of
// millions only costs time (a result of that size is built and rendered),
// while the edges reach every limit check.
int64_t integer(kvfuzz::Input &in)
{
    // Sixteen edges: the 64 byte values below 0x40 pick one by b % 16, so each edge has four bytes
    // that select it.
    static constexpr int64_t kEdges[] = {INT64_MIN, INT32_MIN, INT32_MIN + 1, -65536, -2, -1, 0, 1,
                                         2, 255, 65536, (1 << 30) + 1, INT32_MAX - 1, INT32_MAX,
                                         int64_t{1} << 40, INT64_MAX};
    uint8_t b = in.byte();
    if (b < 0x40)
        return kEdges[b % std::size(kEdges)];
    // Any other first byte reads one more byte as a signed int8, giving a value in -128..127.
    return static_cast<int8_t>(in.byte());
}

void fill_interval(kvfuzz::Input &in, Value *v, bool year_month)
{
    SQL_INTERVAL_STRUCT &iv = v->data.iv;
    // For year-month, range(1, 2) * 6 - 5 yields 1 or 7; otherwise the type is any of 3..13.
    iv.interval_type = static_cast<SQLINTERVAL>(year_month ? in.range(1, 2) * 6 - 5 : in.range(3, 13));
    iv.interval_sign = in.byte() % 2;
    if (year_month) {
        // Each field is reduced by a modulo to stay below its bound: month below 12, hour below
        // 24, minute and second below 60, fraction below 1000000000.
        iv.intval.year_month.year = in.word() % 1000000;
        iv.intval.year_month.month = in.word() % 12;
    } else {
        iv.intval.day_second.day = in.word() % 1000000;
        iv.intval.day_second.hour = in.byte() % 24;
        iv.intval.day_second.minute = in.byte() % 60;
        iv.intval.day_second.second = in.byte() % 60;
        iv.intval.day_second.fraction = in.word() % 1000000000;
    }
    v->leading_precision = in.range(0, 9);
    v->fraction_precision = in.range(0, 9);
}

// One argument of a type the input chooses, with the bytes that follow as
// its datum (dates and times anywhere in their fields' ranges or beyond).
Value *argument(kvfuzz::Input &in, MemHandle *mem)
{
    // Cases 0..10 build one type each; 11 falls to the default, a string kept with its NUL bytes
    // and marked NULL.
    int type = in.range(0, 11);
    Value *v;
    switch (type) {
    case 0: v = string_value(mem, in.text().c_str()); break;
    case 1: v = blank_value(mem, VT_INTEGER); v->data.i = static_cast<int32_t>(integer(in)); break;
    case 2: v = blank_value(mem, VT_BIGINT); v->data.big = integer(in); break;
    case 3: {
        v = blank_value(mem, VT_DOUBLE);
        // Two words fill all 64 bits of the double, so NaNs, infinities and subnormals can all
        // reach the functions.
        uint64_t bits = uint64_t{in.word()} << 32 | in.word();
        std::memcpy(&v->data.d, &bits, sizeof bits);
        break;
    }
    case 4: {
        v = blank_value(mem, VT_NUMERIC);
        std::string digits = in.text().c_str();
        v->precision = in.range(1, 38);
        v->scale = in.range(0, 20);
        // Digits that do not parse fall back to zero under the same precision and scale.
        if (create_numeric(digits.c_str(), &v->data.num, v->precision, v->scale) != 0)
            create_numeric("0", &v->data.num, v->precision, v->scale);
        break;
    }
    case 5:
        v = blank_value(mem, VT_DATE);
        // Month 0..13 and day 0..32 step one past the valid range on each side, as the time and
        // timestamp fields below do.
        v->data.date = {static_cast<SQLSMALLINT>(in.word()), static_cast<SQLUSMALLINT>(in.range(0, 13)),
                        static_cast<SQLUSMALLINT>(in.range(0, 32))};
        break;
    case 6:
        v = blank_value(mem, VT_TIME);
        v->data.time = {static_cast<SQLUSMALLINT>(in.range(0, 25)), static_cast<SQLUSMALLINT>(in.range(0, 61)),
                        static_cast<SQLUSMALLINT>(in.range(0, 61))};
        break;
    case 7:
        v = blank_value(mem, VT_TIMESTAMP);
        v->data.ts = {static_cast<SQLSMALLINT>(in.word()), static_cast<SQLUSMALLINT>(in.range(0, 13)),
                      static_cast<SQLUSMALLINT>(in.range(0, 32)), static_cast<SQLUSMALLINT>(in.range(0, 24)),
                      static_cast<SQLUSMALLINT>(in.range(0, 60)), static_cast<SQLUSMALLINT>(in.range(0, 60)),
                      in.word() % 1000000000};
        break;
    case 8: v = blank_value(mem, VT_INTERVAL_YM); fill_interval(in, v, true); break;
    case 9: v = blank_value(mem, VT_INTERVAL_DS); fill_interval(in, v, false); break;
    case 10: v = blank_value(mem, VT_NULL); break;
    default: v = string_value(mem, in.text()); v->indicator = SQL_NULL_DATA; break;
    }
    // A final byte of 0xff makes an argument of any type NULL.
    if (in.byte() == 0xff)
        v->indicator = SQL_NULL_DATA;
    return v;
}

// The evaluate hook treats the expression pointer as the Value itself, so an argument expression
// evaluates to the argument.
Value *evaluate_itself(void *expression, EvalContext *, int, void *)
{
    return static_cast<Value *>(expression);
}

struct Snapshot {
    Value record;
    std::string bytes;
};

Snapshot snapshot(const Value *v)
{
    // The record is copied as a whole; for strings the bytes are also kept, length plus one, so
    // the terminator is checked as well.
    Snapshot s{*v, ""};
    if (v->type == VT_STRING && v->data.s)
        s.bytes.assign(v->data.s, static_cast<std::size_t>(v->length) + 1);
    return s;
}

void check_unchanged(const Value *v, const Snapshot &s)
{
    // The record is compared byte for byte, then the string bytes, so a write to any field or to
    // the text fails the check.
    FUZZ_CHECK(std::memcmp(&s.record, v, sizeof *v) == 0);
    if (v->type == VT_STRING && v->data.s)
        FUZZ_CHECK(std::memcmp(v->data.s, s.bytes.data(), s.bytes.size()) == 0);
}

void check_result(const Value *result)
{
    // Strings need 2 * length + 3 bytes and binaries 2 * octet_length + 4; a string of length 5
    // gets 13 bytes.
    std::size_t size = KV_VALUE_TEXT_SIZE;
    if (result->type == VT_STRING)
        size = 2 * static_cast<std::size_t>(result->length) + 3;
    else if (result->type == VT_BINARY)
        size = 2 * static_cast<std::size_t>(result->octet_length) + 4;
    if (size > (1u << 24))
        return; // a long result: rendering it only costs time
    // The buffer has exactly the computed size, so any write past it goes beyond the allocation.
    auto buffer = std::make_unique<char[]>(size);
    value_as_text(result, buffer.get());
}

// Runs the call under the error exit; nothing in this frame changes after
// the setjmp, so the jump back clobbers nothing.
Value *call(const FunctionEntry *entry, EvalContext *ctx, int argc, Value **argv, bool *left)
{
    *left = false;
    // A nonzero return means the function left through longjmp on ctx->jump; the result is then
    // null and *left is set.
    if (setjmp(ctx->jump) != 0) {
        *left = true;
        return nullptr;
    }
    return execute_function(entry, ctx, argc, argv, 0, nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    long live = kv_test_live_blocks();
    kvfuzz::Input in(data, size);
    // A null entry for the chosen index ends the run before anything is allocated.
    const FunctionEntry *entry = sql92_get_function_info(in.range(0, 68));
    if (!entry)
        return 0;
    int32_t low = 0, high = 0;
    sql92_get_function_arg_range(entry->id, &low, &high);
    // The argument count is drawn from the function's own range, so no call is rejected for its
    // arity alone.
    int argc = in.range(low, high);

    MemHandle *mem = kv_mem_alloc_handle(nullptr);
    // Only the fields set below differ from zero; the braces value-initialise the rest of each
    // structure.
    DriverConnection connection{};
    connection.kind = KV_KIND_CONNECTION;
    connection.mem = mem;
    connection.read_long_data = extract_from_long_buffer;
    connection.rewind_long_data = rewind_long_buffer;
    DriverStatement stmt{};
    stmt.kind = KV_KIND_STATEMENT;
    stmt.connection = &connection;
    stmt.error_header = CreateErrorHeader(mem, nullptr);
    EvalContext context{};
    context.stmt = &stmt;
    context.mem = mem;
    context.evaluate = evaluate_itself;

    Value *argv[KV_FN_MAX_ARGS] = {};
    Snapshot before[KV_FN_MAX_ARGS];
    for (int i = 0; i < argc; i++) {
        argv[i] = argument(in, mem);
        before[i] = snapshot(argv[i]);
    }
    bool left;
    Value *result = call(entry, &context, argc, argv, &left);
    if (left) {
        // The error exit must leave the context's status at -1 and at least one diagnostic record
        // on the statement.
        FUZZ_CHECK(context.status == -1 && stmt.error_header->record_count > 0);
    } else if (result) {
        check_result(result);
    }
    // Arguments are checked on both paths, after the error exit too.
    for (int i = 0; i < argc; i++)
        check_unchanged(argv[i], before[i]);
    kv_mem_release_handle(mem);
    // Blocks still live must return to the count taken on entry, so releasing the handle frees
    // everything the call allocated.
    FUZZ_CHECK(kv_test_live_blocks() == live);
    return 0;
}
