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
**
** A row with parameters sent at execution stops the rows with
** SQL_NEED_DATA: SQLParamData walks that row's parameters in order, and
** after the last one's data the rows go on from that row (so rows come
** row by row, parameter by parameter). Every row's diagnostics come with
** the array's final result. A query with an array of parameters is
** refused (HYC00; SQL_PARAM_ARRAY_SELECTS says SQL_PAS_NO_SELECT).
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

// The bindings of row `row` (from 0): the application's, moved by the
// bind offset and by the row's place in the arrays. Values and indicators
// the conversions read as their types are copied where they are not
// aligned (pyodbc packs its rows); a value sent at execution is not read,
// and its address is what SQLParamData hands back.
std::vector<DescriptorRecord> row_bindings(const Statement &stmt, const std::vector<DescriptorRecord> &bound,
                                           SQLULEN row, ParameterRun &scratch)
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
        bool shared = p.octet_length_ptr == p.indicator_ptr;
        p.data_ptr = moved(static_cast<char *>(p.data_ptr), offset + SQLLEN(row) * value_step);
        p.indicator_ptr = moved(p.indicator_ptr, offset + SQLLEN(row) * indicator_step);
        p.octet_length_ptr = moved(p.octet_length_ptr, offset + SQLLEN(row) * indicator_step);
        if (p.indicator_ptr && misaligned(p.indicator_ptr)) {
            std::memcpy(&scratch.indicators[i], p.indicator_ptr, sizeof(SQLLEN));
            p.indicator_ptr = &scratch.indicators[i];
        }
        if (shared) p.octet_length_ptr = p.indicator_ptr;
        bool later = p.indicator_ptr && data_at_execution(*p.indicator_ptr);
        if (p.data_ptr && !later && typed_value(c_type) && element > 0 && misaligned(p.data_ptr)) {
            auto &copy = scratch.values[i];
            copy.resize((size_t(element) + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t));
            std::memcpy(copy.data(), p.data_ptr, size_t(element));
            p.data_ptr = copy.data();
        }
    }
    return out;
}

// Gives the records posted since `before` the row number `number`.
void number_records(ErrorHeader *header, int before, int32_t number)
{
    ErrorRecord *record = header->first_record;
    for (int i = 0; record; ++i, record = record->next)
        if (i >= before) record->row_number = number;
}

// A row's number in its diagnostics (from 1).
int32_t row_number(SQLULEN row) { return int32_t(std::min<SQLULEN>(row + 1, INT32_MAX)); }

// Keeps the records of this call for the end of the rows: the next call
// (SQLParamData, SQLPutData) clears them.
void hold_diagnostics(Statement &stmt, std::vector<HeldDiagnostic> &held)
{
    for (const ErrorRecord *r = stmt.error_header->first_record; r; r = r->next) {
        HeldDiagnostic d;
        d.origin = r->origin;
        d.column_number = r->column_number;
        d.native_error = r->native_error;
        d.row_number = r->row_number;
        d.vendor = r->vendor ? r->vendor : "";
        std::string_view message = r->message ? r->message : "";
        // The message begins with its vendor in brackets, which posting adds again.
        if (message.size() >= d.vendor.size() + 2 && message[0] == '[' && message.substr(1, d.vendor.size()) == d.vendor &&
            message[d.vendor.size() + 1] == ']')
            message.remove_prefix(d.vendor.size() + 2);
        d.text = message;
        d.sqlstate = r->sqlstate ? r->sqlstate : "";
        d.subclass_origin = r->subclass_origin ? r->subclass_origin : "";
        held.push_back(std::move(d));
    }
}

// Posts again, in their order, the records of the earlier calls and then
// this call's: the rows' diagnostics all come with the array's result.
void restore_diagnostics(Statement &stmt, std::vector<HeldDiagnostic> &held)
{
    if (held.empty()) return;
    hold_diagnostics(stmt, held);
    ErrorHeader *header = stmt.error_header;
    SetupErrorHeader(header, header->dynamic_function_code);
    for (const HeldDiagnostic &d : held)
        PostError(header, d.origin, d.column_number, d.vendor.c_str(), d.native_error, d.row_number,
                  d.subclass_origin.c_str(), d.sqlstate.c_str(), "%s", d.text.c_str());
    held.clear();
}

// Records row `row`'s result `rc` in the run and the status array.
void count_row(Statement &stmt, SQLULEN row, SQLRETURN rc)
{
    ParameterRun &run = stmt.parameter_run;
    SQLUSMALLINT *status = stmt.ipd.array_status_ptr ? &stmt.ipd.array_status_ptr[row] : nullptr;
    run.last = rc;
    if (rc == SQL_ERROR) {
        ++run.failed;
        if (status) *status = SQL_PARAM_ERROR;
        return;
    }
    ++run.succeeded;
    run.done.push_back(row);
    if (stmt.row_count > 0) run.total += stmt.row_count;
    if (status) *status = rc == SQL_SUCCESS_WITH_INFO ? SQL_PARAM_SUCCESS_WITH_INFO : SQL_PARAM_SUCCESS;
}

// The end of the rows: the application's bindings back, and for an array
// its one transaction ended (committed in autocommit mode when a row
// succeeded). A failed commit undoes every row: each that had succeeded
// becomes an error, and nothing counts as affected.
SQLRETURN finish_rows(Statement &stmt)
{
    ParameterRun &run = stmt.parameter_run;
    bool array = stmt.array_running;
    stmt.apd->records = std::move(run.bound);
    run.active = false;
    stmt.array_running = false;
    restore_diagnostics(stmt, run.held);
    if (!array) return run.last;
    int before = stmt.error_header->record_count;
    if (!end_request(stmt, run.succeeded > 0)) {
        // The commit's failure belongs to no one row.
        number_records(stmt.error_header, before, SQL_NO_ROW_NUMBER);
        if (stmt.ipd.array_status_ptr)
            for (SQLULEN row : run.done)
                stmt.ipd.array_status_ptr[row] = SQL_PARAM_ERROR;
        stmt.row_count = 0;
        SetErrorCount(stmt.error_header, 0);
        return SQL_ERROR;
    }
    stmt.row_count = run.total;
    SetErrorCount(stmt.error_header, static_cast<int>(std::min<SQLLEN>(run.total, INT32_MAX)));
    if (run.failed && !run.succeeded) return SQL_ERROR;
    return run.failed ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

// Runs the rows from the run's current one to the last, or until a row
// wants data at execution (SQL_NEED_DATA). `data_sent`: the current row
// stopped for its data, and SQLParamData has had it all; that call then
// also hands out the next row's first parameter, through `token` when
// given.
SQLRETURN run_rows(Statement &stmt, bool data_sent, SQLPOINTER *token = nullptr)
{
    bool from_param_data = data_sent;
    ParameterRun &run = stmt.parameter_run;
    SQLULEN rows = stmt.apd->array_size;
    const SQLUSMALLINT *operation = stmt.apd->array_status_ptr;
    SQLULEN *processed = stmt.ipd.rows_processed_ptr;
    for (; run.row < rows; ++run.row, data_sent = false) {
        SQLULEN row = run.row;
        if (!data_sent) {
            if (rows > 1 && operation && operation[row] == SQL_PARAM_IGNORE) {
                if (stmt.ipd.array_status_ptr) stmt.ipd.array_status_ptr[row] = SQL_PARAM_UNUSED;
                continue;
            }
            stmt.apd->records = row_bindings(stmt, run.bound, row, run);
            if (awaits_data(stmt)) {
                // SQLParamData walks this row's parameters; the processed
                // count tells the application which row it is.
                if (processed) *processed = row + 1;
                hold_diagnostics(stmt, run.held);
                if (from_param_data) {
                    stmt.need_data_started = true;
                    if (token) *token = stmt.apd->records[stmt.need_data - 1].data_ptr;
                }
                return SQL_NEED_DATA;
            }
        }
        int before = stmt.error_header->record_count;
        SQLRETURN rc = run_statement(stmt);
        if (processed) *processed = row + 1;
        if (rows > 1) number_records(stmt.error_header, before, row_number(row));
        count_row(stmt, row, rc);
    }
    return finish_rows(stmt);
}

} // namespace

SQLRETURN execute_parameter_rows(Statement &stmt)
{
    // The array's shape is the APD's; its outputs are the IPD's.
    SQLULEN rows = stmt.apd->array_size;
    if (rows > 1 && !stmt.fb.columns().empty())
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: parameter arrays with a query");
    if (stmt.ipd.rows_processed_ptr) *stmt.ipd.rows_processed_ptr = 0;
    ParameterRun &run = stmt.parameter_run;
    run = ParameterRun{};
    run.active = true;
    run.bound = stmt.apd->records;
    // One row at the bind offset is an ordinary execution; the rows of an
    // array share one transaction.
    stmt.array_running = rows > 1;
    return run_rows(stmt, false);
}

SQLRETURN resume_parameter_rows(Statement &stmt, SQLPOINTER *token) { return run_rows(stmt, true, token); }

void abandon_parameter_rows(Statement &stmt)
{
    ParameterRun &run = stmt.parameter_run;
    if (!run.active) return;
    stmt.apd->records = std::move(run.bound);
    run = ParameterRun{};
    stmt.need_data = 0;
    if (!stmt.array_running) return;
    stmt.array_running = false;
    end_request(stmt, false);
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
        b.octet_length_ptr = moved(b.octet_length_ptr, offset + SQLLEN(row) * indicator_step);
    }
    return out;
}

struct RestoreColumns {
    Statement &stmt;
    std::vector<DescriptorRecord> bound;
    ~RestoreColumns() { stmt.ard->records = std::move(bound); }
};

SQLUSMALLINT row_status(SQLRETURN rc)
{
    return rc == SQL_SUCCESS ? SQL_ROW_SUCCESS : rc == SQL_ERROR ? SQL_ROW_ERROR : SQL_ROW_SUCCESS_WITH_INFO;
}

} // namespace

SQLRETURN deliver_rowset_row(Statement &stmt, SQLULEN row)
{
    RestoreColumns restore{stmt, stmt.ard->records};
    stmt.ard->records = rowset_bindings(stmt, restore.bound, row);
    int before = stmt.error_header->record_count;
    SQLRETURN rc = deliver_bound_columns(stmt);
    number_records(stmt.error_header, before, row_number(row));
    if (stmt.ird.array_status_ptr) stmt.ird.array_status_ptr[row] = row_status(rc);
    return rc;
}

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
        number_records(stmt.error_header, before, row_number(row));
        if (row_status_ptr) row_status_ptr[row] = row_status(rc);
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
