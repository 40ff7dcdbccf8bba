// SPDX-License-Identifier: MIT
// Conversions: random Values into random C types and buffer sizes, read in
// pieces until the end, and random application buffers into Values. Nothing
// is written past the buffer, every result is one of the documented
// returns with its SQLSTATE, and a piecewise read ends.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_input.h"
#include "internal.h"

namespace {

const int c_types[] = {SQL_C_CHAR,
                       SQL_C_WCHAR,
                       SQL_C_BINARY,
                       SQL_C_BIT,
                       SQL_C_STINYINT,
                       SQL_C_UTINYINT,
                       SQL_C_SSHORT,
                       SQL_C_USHORT,
                       SQL_C_SLONG,
                       SQL_C_ULONG,
                       SQL_C_SBIGINT,
                       SQL_C_UBIGINT,
                       SQL_C_FLOAT,
                       SQL_C_DOUBLE,
                       SQL_C_NUMERIC,
                       SQL_C_TYPE_DATE,
                       SQL_C_TYPE_TIME,
                       SQL_C_TYPE_TIMESTAMP,
                       SQL_C_INTERVAL_SECOND,
                       SQL_C_INTERVAL_DAY_TO_SECOND,
                       SQL_C_INTERVAL_YEAR_TO_MONTH,
                       SQL_C_GUID,
                       12345};

const int sql_types[] = {SQL_CHAR,      SQL_VARCHAR,      SQL_WVARCHAR, SQL_LONGVARCHAR,    SQL_VARBINARY,
                         SQL_NUMERIC,   SQL_INTEGER,      SQL_BIGINT,   SQL_DOUBLE,         SQL_BIT,
                         SQL_TYPE_DATE, SQL_TYPE_TIME,    SQL_TYPE_TIMESTAMP, SQL_GUID,    SQL_INTERVAL_DAY};

bool documented(int rc, const char *state)
{
    static const char *const states[] = {"01004", "01S07", "07006", "07S01", "22001", "22002", "22003", "22007",
                                         "22008", "22015", "22018", "HY000", "HY001", "HY003", "HY090"};
    if (rc == SQL_SUCCESS || rc == SQL_NO_DATA) return state == nullptr;
    if (rc != SQL_SUCCESS_WITH_INFO && rc != SQL_ERROR) return false;
    if (!state) return false;
    for (const char *s : states)
        if (std::strcmp(s, state) == 0) return true;
    return false;
}

Value *random_value(kvfuzz::Input &in, MemHandle *mem)
{
    std::string text = in.text();
    Value *v = NewValue(mem, uint32_t(text.size() + 1));
    if (!v) return nullptr;
    v->indicator = in.range(0, 15) == 0 ? -1 : 0;
    v->precision = in.range(0, 18);
    v->scale = 0;
    v->long_buffer = nullptr;
    int kind = in.range(0, 10);
    unsigned char raw[32];
    for (unsigned char &b : raw)
        b = in.byte();
    switch (kind) {
    case 0: v->type = VT_INTEGER; std::memcpy(&v->data.i, raw, 4); break;
    case 1: v->type = VT_BIGINT; std::memcpy(&v->data.big, raw, 8); break;
    case 2: v->type = VT_DOUBLE; std::memcpy(&v->data.d, raw, 8); break;
    case 3:
        v->type = VT_NUMERIC;
        std::memcpy(&v->data.num, raw, sizeof v->data.num);
        v->data.num.scale = SQLSCHAR(int(raw[1]) % 40 - 10);
        break;
    case 4: v->type = VT_DATE; std::memcpy(&v->data.date, raw, sizeof v->data.date); break;
    case 5: v->type = VT_TIME; std::memcpy(&v->data.time, raw, sizeof v->data.time); break;
    case 6: v->type = VT_TIMESTAMP; std::memcpy(&v->data.ts, raw, sizeof v->data.ts); break;
    case 7:
        v->type = VT_INTERVAL_DS;
        std::memcpy(&v->data.iv, raw, sizeof v->data.iv);
        v->data.iv.interval_type = SQLINTERVAL(1 + raw[0] % 13);
        v->data.iv.interval_sign = raw[1] & 1;
        v->type = v->data.iv.interval_type == SQL_IS_YEAR || v->data.iv.interval_type == SQL_IS_MONTH ||
                          v->data.iv.interval_type == SQL_IS_YEAR_TO_MONTH
                      ? VT_INTERVAL_YM
                      : VT_INTERVAL_DS;
        v->leading_precision = 9;
        v->fraction_precision = 9;
        break;
    case 8: v->type = VT_BINARY; break;
    default: v->type = VT_STRING; break;
    }
    if (v->type == VT_STRING || v->type == VT_BINARY) {
        std::memcpy(v->data.s, text.data(), text.size());
        v->data.s[text.size()] = '\0';
        v->length = v->octet_length = int32_t(text.size());
    }
    return v;
}

void read_value(kvfuzz::Input &in, const Value *v)
{
    int c_type = c_types[in.range(0, int(sizeof c_types / sizeof c_types[0]) - 1)];
    SQLLEN size = in.range(0, 80);
    std::vector<unsigned char> buffer(size_t(size) + 64, 0xA5);
    KvReadState state = KV_READ_STATE_INIT;
    // Each call moves on by at least one byte of the datum (two hexadecimal
    // digits a byte into character buffers), so this many calls read any value.
    const long calls = 2L * std::max<long>({0L, long(v->length), long(v->octet_length)}) + 1000;
    for (long call = 0; call < calls; ++call) {
        SQLLEN length = -12345;
        KvCBuffer b = kv_c_buffer(c_type, buffer.data(), size, &length);
        b.numeric_precision = int16_t(in.range(1, 38));
        b.numeric_scale = int16_t(in.range(0, 20));
        const char *state_text = nullptr;
        int rc = kv_value_to_c(v, &b, &state, &state_text);
        FUZZ_CHECK(documented(rc, state_text));
        // Variable-length targets stay in their buffer; fixed ones write
        // their structure, at most a GUID's or an interval's bytes.
        bool variable = c_type == SQL_C_CHAR || c_type == SQL_C_WCHAR || c_type == SQL_C_BINARY;
        size_t bound = variable ? size_t(size) : sizeof(SQL_INTERVAL_STRUCT);
        for (size_t k = bound; k < buffer.size(); ++k)
            FUZZ_CHECK(buffer[k] == 0xA5);
        if (rc == SQL_NO_DATA || rc == SQL_ERROR) return;
        if (rc == SQL_SUCCESS && !variable) FUZZ_CHECK(state.done);
        // A buffer too small for any character (or, wide, for a surrogate
        // pair) makes no progress, as ODBC has it: the caller must grow it.
        if ((c_type == SQL_C_WCHAR && size < 6) || (c_type == SQL_C_CHAR && size < 2) ||
            (c_type == SQL_C_BINARY && size < 1))
            return;
    }
    FUZZ_CHECK(!"a piecewise read that never ends");
}

void make_value(kvfuzz::Input &in, MemHandle *mem)
{
    KvCParameter p{};
    p.c_type = int16_t(c_types[in.range(0, int(sizeof c_types / sizeof c_types[0]) - 1)]);
    p.sql_type = int16_t(sql_types[in.range(0, int(sizeof sql_types / sizeof sql_types[0]) - 1)]);
    p.column_size = SQLULEN(in.range(0, 40));
    p.in_call = in.byte() & 1;
    static const SQLLEN lengths[] = {SQL_NTS, SQL_NULL_DATA, SQL_DEFAULT_PARAM, SQL_DATA_AT_EXEC, -50, 0, 1, 7, 16};
    p.length = lengths[in.range(0, 8)];
    // The data: a terminated copy of the input's text, padded so every
    // fixed C type can be read from it
    std::string text = in.remainder();
    std::vector<unsigned char> data(text.begin(), text.end());
    // (an even size, so that a UTF-16 terminator ends it too).
    size_t text_size = std::max<size_t>(data.size(), 64);
    data.resize(text_size + text_size % 2 + 4, 0);
    if (p.length > 0) p.length = std::min<SQLLEN>(p.length, SQLLEN(text_size));
    p.data = data.data();
    Value *v = nullptr;
    const char *state = nullptr;
    int rc = kv_c_to_value(mem, &p, &v, &state);
    FUZZ_CHECK(documented(rc, state));
    FUZZ_CHECK(rc != SQL_ERROR || v == nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size)
{
    kvfuzz::Input in(data, size);
    MemHandle *mem = kv_mem_alloc_handle(nullptr);
    if (Value *v = random_value(in, mem)) read_value(in, v);
    make_value(in, mem);
    kv_mem_release_handle(mem);
    return 0;
}
