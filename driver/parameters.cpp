// SPDX-License-Identifier: MIT
/*
** Parameters: the library makes the application's bound buffer (or what
** SQLPutData sent into a LongBuffer) a Value with ODBC's rules
** (kv_c_to_value), and the Value becomes the Firebird parameter: numbers as
** 64-bit integers or doubles, exact numerics as decimal text the server
** reads at the column's scale, dates and times in Firebird's own counts,
** text and bytes as VARCHAR in the connection's character set or OCTETS,
** and anything longer than a VARCHAR can hold, or bound to a blob column,
** as a blob written first (long data straight from its temporary file).
*/
#include "entry.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kvfb {

namespace {

constexpr int charset_octets = 1;
constexpr int charset_connection = 127;          // the attachment's character set
constexpr size_t longest_text_parameter = 32000; // longer text goes into a blob

SQLRETURN set_bytes(Statement &stmt, size_t index, const char *data, size_t bytes, bool binary)
{
    const fbapi::Field &described = stmt.fb.parameters()[index];
    if (described.kind == fbapi::Kind::blob || bytes > longest_text_parameter) {
        char id[8];
        fbapi::Error error;
        if (!stmt.conn->db.write_blob(data, bytes, id, error)) return post_firebird(stmt, error);
        stmt.fb.set_parameter(index, fbapi::Kind::blob, id, sizeof id);
        return SQL_SUCCESS;
    }
    stmt.fb.set_parameter(index, fbapi::Kind::varying, data, bytes, 0, binary ? charset_octets : charset_connection);
    return SQL_SUCCESS;
}

// Long data from its temporary file: a blob written piece by piece, or,
// for a column that is not a blob and data short enough, a VARCHAR.
SQLRETURN set_long(Statement &stmt, size_t index, LongBuffer *buffer, bool binary)
{
    const fbapi::Field &described = stmt.fb.parameters()[index];
    size_t length = size_t(std::max(long_buffer_length(buffer), 0));
    if (described.kind != fbapi::Kind::blob && length <= longest_text_parameter) {
        std::string data(length, '\0');
        rewind_long_buffer(buffer);
        int32_t got = 0;
        if (length && extract_from_long_buffer(buffer, data.data(), int32_t(length), &got, 1) < 0)
            return post(stmt.error_header, "HY000", "Long data could not be read from its temporary file");
        return set_bytes(stmt, index, data.data(), length, binary);
    }
    rewind_long_buffer(buffer);
    char id[8];
    fbapi::Error error;
    auto source = [](void *closure, char *out, size_t room) -> long {
        auto *b = static_cast<LongBuffer *>(closure);
        int32_t remaining = 0;
        int rc = extract_from_long_buffer(b, out, int32_t(std::min<size_t>(room, INT32_MAX)), &remaining, 1);
        if (rc < 0) return -1;
        return long(std::min<int64_t>(remaining, int64_t(room)));
    };
    if (!stmt.conn->db.write_blob_pieces(source, buffer, id, error)) return post_firebird(stmt, error);
    stmt.fb.set_parameter(index, fbapi::Kind::blob, id, sizeof id);
    return SQL_SUCCESS;
}

SQLRETURN set_integer_parameter(Statement &stmt, size_t index, int64_t n)
{
    if (stmt.fb.parameters()[index].kind == fbapi::Kind::boolean) {
        char b = n ? 1 : 0;
        stmt.fb.set_parameter(index, fbapi::Kind::boolean, &b, 1);
    } else {
        stmt.fb.set_parameter(index, fbapi::Kind::bigint, &n, sizeof n);
    }
    return SQL_SUCCESS;
}

// A parameter's Value as Firebird's parameter `index`.
SQLRETURN set_value(Statement &stmt, size_t index, const Value *v)
{
    if (v->indicator != 0 || v->type == VT_NULL) {
        stmt.fb.set_parameter(index, fbapi::Kind::null, nullptr, 0);
        return SQL_SUCCESS;
    }
    switch (v->type) {
    case VT_INTEGER:
    case VT_BIT: return set_integer_parameter(stmt, index, v->data.i);
    case VT_BIGINT: return set_integer_parameter(stmt, index, v->data.big);
    case VT_DOUBLE: stmt.fb.set_parameter(index, fbapi::Kind::float64, &v->data.d, sizeof v->data.d); return SQL_SUCCESS;
    case VT_NUMERIC: {
        // Exact: the server reads the decimal text into the column's type.
        char text[200];
        numeric_to_string(&v->data.num, text, sizeof text, nullptr);
        stmt.fb.set_parameter(index, fbapi::Kind::varying, text, std::strlen(text));
        return SQL_SUCCESS;
    }
    case VT_STRING: return set_bytes(stmt, index, v->data.s, size_t(v->length), false);
    case VT_BINARY: return set_bytes(stmt, index, reinterpret_cast<const char *>(v->data.b), size_t(v->octet_length), true);
    case VT_LONG_STRING:
    case VT_LONG_BINARY: return set_long(stmt, index, v->long_buffer, v->type == VT_LONG_BINARY);
    case VT_DATE: {
        int32_t days = firebird_date(v->data.date.year, v->data.date.month, v->data.date.day);
        stmt.fb.set_parameter(index, fbapi::Kind::date, &days, sizeof days);
        return SQL_SUCCESS;
    }
    case VT_TIME: {
        uint32_t ticks = firebird_time(v->data.time.hour, v->data.time.minute, v->data.time.second, 0);
        stmt.fb.set_parameter(index, fbapi::Kind::time, &ticks, sizeof ticks);
        return SQL_SUCCESS;
    }
    case VT_TIMESTAMP: {
        const SQL_TIMESTAMP_STRUCT &t = v->data.ts;
        fbapi::Timestamp ts = {firebird_date(t.year, t.month, t.day),
                               firebird_time(t.hour, t.minute, t.second, t.fraction)};
        stmt.fb.set_parameter(index, fbapi::Kind::timestamp, &ts, sizeof ts);
        return SQL_SUCCESS;
    }
    case VT_INTERVAL_YM:
    case VT_INTERVAL_DS: {
        char text[128];
        interval_as_text(v, text, 0);
        stmt.fb.set_parameter(index, fbapi::Kind::varying, text, std::strlen(text));
        return SQL_SUCCESS;
    }
    default: return post(stmt.error_header, "HYC00", "Optional feature not implemented: a parameter of this type");
    }
}

bool is_character_c_type(SQLSMALLINT t) { return t == SQL_C_CHAR || t == SQL_C_WCHAR || t == SQL_C_BINARY; }

} // namespace

SQLRETURN bind_parameter_value(Statement &stmt, size_t index)
{
    if (index >= stmt.apd->records.size() || !stmt.apd->records[index].bound)
        return post(stmt.error_header, "07002", "COUNT field incorrect: a parameter is not bound");
    const DescriptorRecord &p = stmt.apd->records[index];
    const DescriptorRecord &ipd = parameter_description(stmt, index);
    SQLSMALLINT c_type = p.concise_type == SQL_C_DEFAULT ? default_c_type(ipd.concise_type, stmt.conn->types) : p.concise_type;
    if (index < stmt.put.size() && stmt.put[index].at_exec) {
        PutData &put = stmt.put[index];
        if (put.put_null || !put.put_buffer) return stmt.fb.set_parameter(index, fbapi::Kind::null, nullptr, 0), SQL_SUCCESS;
        const char *sqlstate = nullptr;
        if (kv_put_finish(put.put_buffer, &put.put_state, &sqlstate) != SQL_SUCCESS)
            return post(stmt.error_header, sqlstate, "Long data could not be written to its temporary file");
        return set_long(stmt, index, put.put_buffer, c_type == SQL_C_BINARY);
    }
    KvCParameter parameter{};
    parameter.c_type = c_type;
    parameter.sql_type = ipd.concise_type;
    parameter.decimal_digits = parameter_decimal_digits(ipd);
    parameter.in_call = stmt.fb.type() == fbapi::Statement::procedure;
    parameter.column_size = parameter_column_size(ipd);
    parameter.data = p.data_ptr;
    parameter.length = parameter_length(p, is_character_c_type(c_type) ? SQL_NTS : 0);
    // SQL_C_NUMERIC: a precision and scale set in the APD place the point,
    // not the structure's own.
    SQL_NUMERIC_STRUCT numeric;
    if (c_type == SQL_C_NUMERIC && p.numeric_given && p.data_ptr) {
        std::memcpy(&numeric, p.data_ptr, sizeof numeric);
        numeric.precision = SQLCHAR(p.precision);
        numeric.scale = SQLSCHAR(p.scale);
        parameter.data = &numeric;
    }
    MemHandle *mem = kv_mem_alloc_handle(stmt.mem);
    if (!mem) return post(stmt.error_header, "HY001", "Memory allocation error");
    Value *value = nullptr;
    const char *sqlstate = nullptr;
    int rc = kv_c_to_value(mem, &parameter, &value, &sqlstate);
    SQLRETURN result = SQLRETURN(rc);
    if (rc == SQL_ERROR) {
        result = post(stmt.error_header, sqlstate, kv_convert_message(sqlstate));
    } else if (!value) {
        // SQL_DEFAULT_PARAM in {call}: Firebird takes a procedure's
        // defaults only for trailing arguments left out of the call.
        result = post(stmt.error_header, "HYC00", "Optional feature not implemented: default parameter values");
    } else {
        if (rc == SQL_SUCCESS_WITH_INFO) warn(stmt.error_header, sqlstate, kv_convert_message(sqlstate));
        SQLRETURN set = set_value(stmt, index, value);
        if (set != SQL_SUCCESS) result = set;
    }
    kv_mem_release_handle(mem);
    return result;
}

SQLRETURN put_parameter_data(Statement &stmt, size_t index, SQLPOINTER data, SQLLEN length)
{
    if (stmt.put.size() <= index) stmt.put.resize(index + 1);
    PutData &p = stmt.put[index];
    if (length == SQL_NULL_DATA) {
        p.put_null = true;
        return SQL_SUCCESS;
    }
    const DescriptorRecord &app = stmt.apd->records[index];
    SQLSMALLINT c_type = app.concise_type == SQL_C_DEFAULT
                             ? default_c_type(parameter_description(stmt, index).concise_type, stmt.conn->types)
                             : app.concise_type;
    if (!is_character_c_type(c_type))
        return post(stmt.error_header, "HY019", "Non-character and non-binary data sent in pieces");
    if (!p.put_buffer) {
        p.put_buffer = allocate_long_buffer(stmt.mem, 0, 0, stmt.conn->profile,
                                            c_type == SQL_C_BINARY ? SQL_LONGVARBINARY : SQL_LONGVARCHAR);
        if (!p.put_buffer) return post(stmt.error_header, "HY001", "Memory allocation error: no temporary file for long data");
        p.put_state = {};
    }
    const char *sqlstate = nullptr;
    if (kv_put_piece(p.put_buffer, &p.put_state, c_type, data, length, &sqlstate) != SQL_SUCCESS)
        return post(stmt.error_header, sqlstate, kv_convert_message(sqlstate));
    return SQL_SUCCESS;
}

void release_parameter_data(Statement &stmt, size_t index)
{
    if (index >= stmt.put.size()) return;
    PutData &p = stmt.put[index];
    if (p.put_buffer) kv_mem_free(stmt.mem, p.put_buffer);
    p.put_buffer = nullptr;
    p.put_state = {};
    p.put_null = false;
}

} // namespace kvfb
