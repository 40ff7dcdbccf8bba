// SPDX-License-Identifier: MIT
/*
** Parameter arrays: one SQLExecute or SQLExecDirect runs the statement once
** per row of the bound arrays (column-wise, or row-wise with
** SQL_ATTR_PARAM_BIND_TYPE the size of a row), after the bind offset. Each
** row reports its status (SQL_PARAM_SUCCESS, SQL_PARAM_ERROR with the
** row's number in its diagnostics, SQL_PARAM_UNUSED when the operation
** array says SQL_PARAM_IGNORE), the row count is the sum, and the rows run
** in one transaction: in autocommit mode it is committed once after the
** last row, and a failed commit makes every row an error.
*/
#include "entry.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kvfb {

namespace {

// Bytes one element of a column-wise bound array of `c_type` takes.
SQLLEN element_bytes(SQLSMALLINT c_type, SQLLEN buffer_length)
{
    switch (c_type) {
    case SQL_C_BIT:
    case SQL_C_TINYINT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT: return 1;
    case SQL_C_SHORT:
    case SQL_C_SSHORT:
    case SQL_C_USHORT: return sizeof(SQLSMALLINT);
    case SQL_C_LONG:
    case SQL_C_SLONG:
    case SQL_C_ULONG: return sizeof(SQLINTEGER);
    case SQL_C_SBIGINT:
    case SQL_C_UBIGINT: return sizeof(SQLBIGINT);
    case SQL_C_FLOAT: return sizeof(SQLREAL);
    case SQL_C_DOUBLE: return sizeof(SQLDOUBLE);
    case SQL_C_NUMERIC: return sizeof(SQL_NUMERIC_STRUCT);
    case SQL_C_DATE:
    case SQL_C_TYPE_DATE: return sizeof(SQL_DATE_STRUCT);
    case SQL_C_TIME:
    case SQL_C_TYPE_TIME: return sizeof(SQL_TIME_STRUCT);
    case SQL_C_TIMESTAMP:
    case SQL_C_TYPE_TIMESTAMP: return sizeof(SQL_TIMESTAMP_STRUCT);
    case SQL_C_GUID: return sizeof(SQLGUID);
    default:
        if (c_type >= SQL_C_INTERVAL_YEAR && c_type <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            return sizeof(SQL_INTERVAL_STRUCT);
        return buffer_length; // character and binary data
    }
}

// The C type of a parameter's APD record `p`, SQL_C_DEFAULT resolved from
// its SQL type; the settings change no element's size (text is its buffer
// length either way).
SQLSMALLINT parameter_c_type(const DescriptorRecord &p, const DescriptorRecord &ipd)
{
    return p.concise_type == SQL_C_DEFAULT ? default_c_type(ipd.concise_type, TypeOptions{}) : p.concise_type;
}

template <typename T> T *moved(T *pointer, SQLLEN bytes)
{
    return pointer ? reinterpret_cast<T *>(reinterpret_cast<char *>(pointer) + bytes) : nullptr;
}

// Whether the conversions read the value as more than bytes.
bool typed_value(SQLSMALLINT c_type) { return c_type != SQL_C_CHAR && c_type != SQL_C_BINARY; }

bool misaligned(const void *p) { return reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t) != 0; }

// Aligned copies of a row's values and indicators where the application's
// are not aligned (row-wise arrays need not align their members, and
// pyodbc packs them); the conversions then read them as their types.
struct RowScratch {
    std::vector<std::vector<std::max_align_t>> values;
    std::vector<SQLLEN> indicators;
};

// The bindings of row `row` (from 0): the application's, moved by the
// bind offset and by the row's place in the arrays.
std::vector<DescriptorRecord> row_bindings(const Statement &stmt, const std::vector<DescriptorRecord> &bound,
                                           SQLULEN row, RowScratch &scratch)
{
    const Descriptor &arrays = *stmt.apd;
    SQLLEN offset = arrays.bind_offset_ptr ? *arrays.bind_offset_ptr : 0;
    std::vector<DescriptorRecord> out = bound;
    scratch.values.resize(out.size());
    scratch.indicators.assign(out.size(), 0);
    for (size_t i = 0; i < out.size(); ++i) {
        DescriptorRecord &p = out[i];
        if (!p.bound) continue;
        SQLSMALLINT c_type = parameter_c_type(p, parameter_description(stmt, i));
        SQLLEN element = element_bytes(c_type, p.octet_length);
        SQLLEN value_step = arrays.bind_type == SQL_PARAM_BIND_BY_COLUMN ? element : SQLLEN(arrays.bind_type);
        SQLLEN indicator_step =
            arrays.bind_type == SQL_PARAM_BIND_BY_COLUMN ? SQLLEN(sizeof(SQLLEN)) : SQLLEN(arrays.bind_type);
        p.data_ptr = moved(static_cast<char *>(p.data_ptr), offset + SQLLEN(row) * value_step);
        p.indicator_ptr = moved(p.indicator_ptr, offset + SQLLEN(row) * indicator_step);
        if (p.indicator_ptr && misaligned(p.indicator_ptr)) {
            std::memcpy(&scratch.indicators[i], p.indicator_ptr, sizeof(SQLLEN));
            p.indicator_ptr = &scratch.indicators[i];
        }
        p.octet_length_ptr = p.indicator_ptr;
        if (p.data_ptr && typed_value(c_type) && element > 0 && misaligned(p.data_ptr)) {
            auto &copy = scratch.values[i];
            copy.resize((size_t(element) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
            std::memcpy(copy.data(), p.data_ptr, size_t(element));
            p.data_ptr = copy.data();
        }
    }
    return out;
}

// Row-wise arrays need not align their members (pyodbc packs them): an
// indicator is read byte by byte.
SQLLEN read_indicator(const SQLLEN *indicator)
{
    SQLLEN n;
    std::memcpy(&n, indicator, sizeof n);
    return n;
}

bool at_execution(const std::vector<DescriptorRecord> &row)
{
    for (const DescriptorRecord &p : row) {
        if (!p.bound || !p.indicator_ptr) continue;
        SQLLEN n = read_indicator(p.indicator_ptr);
        if (n == SQL_DATA_AT_EXEC || n <= SQL_LEN_DATA_AT_EXEC_OFFSET) return true;
    }
    return false;
}

// Gives the records posted since `before` the row's number (from 1).
void number_records(ErrorHeader *header, int before, SQLULEN row)
{
    ErrorRecord *record = header->first_record;
    for (int i = 0; record; ++i, record = record->next)
        if (i >= before) record->row_number = int32_t(std::min<SQLULEN>(row + 1, INT32_MAX));
}

// Puts the application's bindings back however the rows end.
struct RestoreBindings {
    Statement &stmt;
    std::vector<DescriptorRecord> bound;
    ~RestoreBindings()
    {
        stmt.apd->records = std::move(bound);
        stmt.array_running = false;
    }
};

} // namespace

SQLRETURN execute_parameter_rows(Statement &stmt)
{
    // The array's shape is the APD's; its outputs are the IPD's.
    SQLULEN rows = stmt.apd->array_size;
    SQLUSMALLINT *operation_ptr = stmt.apd->array_status_ptr;
    SQLUSMALLINT *status_ptr = stmt.ipd.array_status_ptr;
    SQLULEN *processed_ptr = stmt.ipd.rows_processed_ptr;
    if (rows > 1 && !stmt.fb.columns().empty())
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: parameter arrays with a query");
    if (processed_ptr) *processed_ptr = 0;
    RestoreBindings restore{stmt, stmt.apd->records};
    const std::vector<DescriptorRecord> &bound = restore.bound;
    if (rows == 1) {
        // One row at the bind offset: an ordinary execution.
        RowScratch scratch;
        stmt.apd->records = row_bindings(stmt, bound, 0, scratch);
        if (at_execution(stmt.apd->records))
            return post(stmt.error_header, "HYC00", "Optional feature not implemented: data at execution with an offset");
        SQLRETURN rc = run_statement(stmt);
        if (processed_ptr) *processed_ptr = 1;
        if (status_ptr) *status_ptr = rc == SQL_ERROR ? SQL_PARAM_ERROR : SQL_PARAM_SUCCESS;
        return rc;
    }
    stmt.array_running = true;
    SQLLEN total = 0;
    SQLULEN succeeded = 0, failed = 0;
    std::vector<SQLULEN> done; // the rows that succeeded, for a failed commit
    RowScratch scratch;
    for (SQLULEN row = 0; row < rows; ++row) {
        SQLUSMALLINT *status = status_ptr ? &status_ptr[row] : nullptr;
        if (operation_ptr && operation_ptr[row] == SQL_PARAM_IGNORE) {
            if (status) *status = SQL_PARAM_UNUSED;
            continue;
        }
        stmt.apd->records = row_bindings(stmt, bound, row, scratch);
        int before = stmt.error_header->record_count;
        SQLRETURN rc;
        if (at_execution(stmt.apd->records))
            rc = post(stmt.error_header, "HYC00", "Optional feature not implemented: data at execution in an array");
        else
            rc = run_statement(stmt);
        if (processed_ptr) *processed_ptr = row + 1;
        number_records(stmt.error_header, before, row);
        if (rc == SQL_ERROR) {
            ++failed;
            if (status) *status = SQL_PARAM_ERROR;
            continue;
        }
        ++succeeded;
        done.push_back(row);
        if (stmt.row_count > 0) total += stmt.row_count;
        if (status) *status = rc == SQL_SUCCESS_WITH_INFO ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
    }
    stmt.array_running = false;
    // One transaction for the array: committed (autocommit) once its rows ran.
    if (!end_request(stmt, succeeded > 0)) {
        for (SQLULEN row : done)
            if (status_ptr) status_ptr[row] = SQL_PARAM_ERROR;
        return SQL_ERROR;
    }
    stmt.row_count = total;
    SetErrorCount(stmt.error_header, static_cast<int>(std::min<SQLLEN>(total, INT32_MAX)));
    if (failed && !succeeded) return SQL_ERROR;
    return failed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

namespace {

// The column bindings of row `row` of the rowset.
std::vector<DescriptorRecord> rowset_bindings(Statement &stmt, const std::vector<DescriptorRecord> &bound, SQLULEN row)
{
    const Descriptor &rowset = *stmt.ard;
    SQLLEN offset = rowset.bind_offset_ptr ? *rowset.bind_offset_ptr : 0;
    std::vector<DescriptorRecord> out = bound;
    std::vector<fbapi::Field> &columns = stmt.fb.columns();
    for (size_t i = 0; i < out.size() && i < columns.size(); ++i) {
        DescriptorRecord &b = out[i];
        SQLSMALLINT c_type = b.concise_type == SQL_C_DEFAULT ? default_c_type(describe_field(columns[i], stmt.conn->types).sql_type, stmt.conn->types)
                                                         : b.concise_type;
        bool by_column = rowset.bind_type == SQL_BIND_BY_COLUMN;
        SQLLEN value_step = by_column ? element_bytes(c_type, b.octet_length) : SQLLEN(rowset.bind_type);
        SQLLEN indicator_step = by_column ? SQLLEN(sizeof(SQLLEN)) : SQLLEN(rowset.bind_type);
        b.data_ptr = moved(static_cast<char *>(b.data_ptr), offset + SQLLEN(row) * value_step);
        b.indicator_ptr = moved(b.indicator_ptr, offset + SQLLEN(row) * indicator_step);
        b.octet_length_ptr = b.indicator_ptr;
    }
    return out;
}

struct RestoreColumns {
    Statement &stmt;
    std::vector<DescriptorRecord> bound;
    ~RestoreColumns() { stmt.ard->records = std::move(bound); }
};

} // namespace

SQLRETURN fetch_rowset(Statement &stmt)
{
    SQLULEN size = stmt.ard->array_size;
    SQLUSMALLINT *row_status_ptr = stmt.ird.array_status_ptr;
    RestoreColumns restore{stmt, stmt.ard->records};
    SQLULEN fetched = 0, failed = 0;
    bool info = false;
    SQLRETURN rc = SQL_SUCCESS;
    for (SQLULEN row = 0; row < size; ++row) {
        stmt.ard->records = rowset_bindings(stmt, restore.bound, row);
        int before = stmt.error_header->record_count;
        rc = fetch_row(stmt);
        if (rc == SQL_NO_DATA) break;
        number_records(stmt.error_header, before, row);
        SQLUSMALLINT status = rc == SQL_SUCCESS ? SQL_ROW_SUCCESS : rc == SQL_ERROR ? SQL_ROW_ERROR : SQL_ROW_SUCCESS_WITH_INFO;
        if (row_status_ptr) row_status_ptr[row] = status;
        ++fetched;
        if (rc == SQL_ERROR) {
            ++failed;
            if (stmt.state != KV_STMT_FETCHING) break; // the cursor itself failed
        }
        info = info || rc == SQL_SUCCESS_WITH_INFO;
    }
    if (stmt.ird.rows_processed_ptr) *stmt.ird.rows_processed_ptr = fetched;
    if (row_status_ptr && fetched > 0)
        for (SQLULEN row = fetched; row < size; ++row)
            row_status_ptr[row] = SQL_ROW_NOROW;
    if (fetched == 0) return rc == SQL_ERROR ? SQL_ERROR : SQL_NO_DATA;
    if (failed == fetched) return SQL_ERROR;
    return failed || info ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

} // namespace kvfb
