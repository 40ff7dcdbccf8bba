// SPDX-License-Identifier: MIT
/*
** Values to the application: the library moves a row's Value into the C
** buffer of the type the application asks for, with ODBC's rules
** (kv_value_to_c); this file resolves SQL_C_DEFAULT from the column's
** description, reads a blob into the row's LongBuffer the first time it is
** asked for, and posts what the library reports.
*/
#include "entry.h"

namespace kvfb {

namespace {

bool is_long(const Value *v) { return v->type == VT_LONG_STRING || v->type == VT_LONG_BINARY; }

// Reads the row's blob into a LongBuffer (a temporary file) on first use.
SQLRETURN load_long(Statement &stmt, SQLUSMALLINT column, Value *v)
{
    if (v->long_buffer) return SQL_SUCCESS;
    const fbapi::Field &field = stmt.fb.columns()[column - 1];
    int sql_type = v->type == VT_LONG_BINARY ? SQL_LONGVARBINARY : SQL_LONGVARCHAR;
    LongBuffer *buffer = allocate_long_buffer(stmt.row_mem, 0, 0, stmt.conn->profile, sql_type);
    stmt.row_mem_used = true;
    if (!buffer) return post(stmt.error_header, "HY001", "Memory allocation error: no temporary file for long data");
    fbapi::Error error;
    bool appended = true;
    bool read = stmt.conn->db.read_blob(
        field.data,
        [&](const char *piece, size_t bytes) {
            appended = appended && append_to_long_buffer(buffer, piece, static_cast<int32_t>(bytes)) == 0;
        },
        error);
    if (!read) return post_firebird(stmt, error);
    if (!appended || rewind_long_buffer(buffer) != 0)
        return post(stmt.error_header, "HY000", "Long data could not be written to its temporary file");
    v->long_buffer = buffer;
    return SQL_SUCCESS;
}

} // namespace

SQLRETURN deliver(Statement &stmt, SQLUSMALLINT column, const Value *value, SQLSMALLINT c_type, SQLPOINTER target,
                  SQLLEN buffer_length, SQLLEN *indicator, PieceState *piece, const DescriptorRecord *ard)
{
    PieceState whole; // a bound column goes out whole, in one call
    PieceState &state = piece ? *piece : whole;
    auto *v = const_cast<Value *>(value); // a long value gains its buffer when first read
    if (c_type == SQL_C_DEFAULT)
        c_type = default_c_type(describe_field(stmt.fb.columns()[column - 1], stmt.conn->types).sql_type,
                                stmt.conn->types);
    if (is_long(v) && v->indicator == 0 && !state.read.done)
        if (SQLRETURN rc = load_long(stmt, column, v); rc != SQL_SUCCESS) return rc;
    KvCBuffer buffer = kv_c_buffer(c_type, target, buffer_length, indicator);
    if (ard) apply_record_precisions(buffer, *ard);
    const char *sqlstate = nullptr;
    int rc = kv_value_to_c(v, &buffer, &state.read, &sqlstate);
    if (rc == SQL_ERROR) return post(stmt.error_header, sqlstate, kv_convert_message(sqlstate));
    if (rc == SQL_SUCCESS_WITH_INFO) warn(stmt.error_header, sqlstate, kv_convert_message(sqlstate));
    return SQLRETURN(rc);
}

} // namespace kvfb
