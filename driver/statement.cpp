// SPDX-License-Identifier: MIT
/*
** Statements: prepare and execute through DSQL, parameters (bound, or sent
** at execution with SQLPutData), the result's description, fetching into
** the row's Values and from there into bound columns or SQLGetData's
** buffers, cursor names, statement attributes and the query time-out
** (a watchdog cancels the request; check_timeout reports it).
*/
#include "entry.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include <strings.h>

namespace kvfb {

namespace {

// Maps the prepared statement's kind to the SQL_DIAG_* code that the diagnostics header reports. A
// select and a select-for-update both count as a select cursor, and any kind not listed gets
// SQL_DIAG_UNKNOWN_STATEMENT. prepare_statement stores the result in error_header, and
// STATEMENT_CALL hands it back to SetupErrorHeader on each later call.
int dynamic_function_code(fbapi::Statement::Type type)
{
    switch (type) {
    case fbapi::Statement::select:
    case fbapi::Statement::select_for_update: return SQL_DIAG_SELECT_CURSOR;
    case fbapi::Statement::insert: return SQL_DIAG_INSERT;
    case fbapi::Statement::update: return SQL_DIAG_UPDATE_WHERE;
    case fbapi::Statement::erase: return SQL_DIAG_DELETE_WHERE;
    case fbapi::Statement::procedure: return SQL_DIAG_CALL;
    default: return SQL_DIAG_UNKNOWN_STATEMENT;
    }
}

// Bytes a column's Value needs for its data (text and binary columns).
uint32_t value_area(const fbapi::Field &f)
{
    // Only fixed and varying text kinds reserve a data area, one byte more than the declared
    // length (a 10-byte column gets 11). Every other kind, blobs and binaries included, gets 0
    // bytes here.
    bool text = f.kind == fbapi::Kind::text || f.kind == fbapi::Kind::varying;
    return text ? uint32_t(f.length) + 1 : 0;
}

// Releases the child handle, allocates a fresh one under parent and stores it back through the
// reference, so the Statement's field never keeps the released handle. make_row treats a null
// result as an allocation failure.
MemHandle *renew(MemHandle *parent, MemHandle *&child)
{
    kv_mem_release_handle(child);
    child = kv_mem_alloc_handle(parent);
    return child;
}

// Rebuilds stmt.row with one Value per result column of the statement just prepared. The Values
// live in a renewed prepared_mem, so an earlier statement's Values go when that handle is
// released, and row_mem is renewed for per-row data. read_row fills Values by index, so row[i]
// must line up with columns()[i].
SQLRETURN make_row(Statement &stmt)
{
    // Both handles are renewed before any Value is made. If either fails, the result is HY001 and
    // no row is built.
    if (!renew(stmt.mem, stmt.prepared_mem) || !renew(stmt.mem, stmt.row_mem))
        return post(stmt.error_header, "HY001", "Memory allocation error");
    // The old pointers pointed into the prepared_mem that renew just released, so the vector must
    // be emptied before it is refilled.
    stmt.row.clear();
    for (const fbapi::Field &f : stmt.fb.columns()) {
        Value *value = NewValue(stmt.prepared_mem, value_area(f));
        if (!value) return post(stmt.error_header, "HY001", "Memory allocation error");
        // Each Value starts with indicator -1 and keeps it until column_to_value fills it on a
        // fetch.
        value->indicator = -1;
        stmt.row.push_back(value);
    }
    return SQL_SUCCESS;
}

// A request that failed: a cancel by the watchdog or SQLCancel is reported
// by check_timeout (HYT00 or HY008), anything else as Firebird said it.
SQLRETURN request_failed(Statement &stmt, const fbapi::Error &error)
{
    // The watchdog is disarmed first so it cannot fire against a request that has already ended. A
    // cancelled request whose report_cancel returns nonzero keeps that report and returns
    // SQL_ERROR without also posting Firebird's error. Every other failure, including a cancel
    // that report_cancel leaves unreported, posts Firebird's error.
    stmt.conn->watchdog.disarm();
    if (error.cancelled() && report_cancel(stmt) != 0) return SQL_ERROR;
    return post_firebird(stmt, error);
}

void arm_timeout(Statement &stmt)
{
    // statement_time records the start of the request. deadline is that time plus query_timeout in
    // seconds, or 0 when no time-out is set: a start at t with a 30-second time-out gives t+30.
    stmt.statement_time = time(nullptr);
    stmt.deadline = stmt.query_timeout ? stmt.statement_time + time_t(stmt.query_timeout) : 0;
    // Only a nonzero deadline arms the watchdog, and it is armed on the watchdog's own clock with
    // the same number of seconds. read_row looks at deadline to decide whether it must disarm.
    if (stmt.deadline)
        stmt.conn->watchdog.arm(&stmt, Watchdog::Clock::now() + std::chrono::seconds(stmt.query_timeout));
}

} // namespace

// Executes the prepared statement once with the current parameter values, in this order: begin the
// request, convert each parameter, mark the statement executing, arm the time-out, execute. With
// result columns the request stays open for read_row and close_cursor. Without them it ends with a
// commit here. execute_statement, param_data and run_internal_query all finish through this
// function.
SQLRETURN run_statement(Statement &stmt)
{
    if (!begin_request(stmt)) return SQL_ERROR;
    // Parameters are converted in index order. The first failure ends the request without
    // committing and returns its code, so execute never runs with a partial set.
    for (size_t i = 0; i < stmt.fb.parameters().size(); ++i)
        if (SQLRETURN rc = bind_parameter_value(stmt, i); rc != SQL_SUCCESS) {
            end_request(stmt, false);
            return rc;
        }
    // While execute waits, the state shows a running request. Every exit below moves it to
    // FETCHING or stmt_idle.
    stmt.state = KV_STMT_EXECUTING;
    arm_timeout(stmt);
    fbapi::Error error;
    // On failure, request_failed posts the diagnostics and the request ends without a commit.
    if (!stmt.fb.execute(error)) {
        SQLRETURN rc = request_failed(stmt, error);
        stmt.state = stmt_idle;
        end_request(stmt, false);
        return rc;
    }
    stmt.conn->watchdog.disarm();
    stmt.executed = true;
    // A new result has no current row yet, and rows_fetched starts again from 0, which read_row
    // checks against max_rows.
    stmt.has_row = false;
    stmt.rows_fetched = 0;
    stmt.row_count = stmt.fb.affected_rows();
    // The affected-row count is clamped to INT32_MAX before it is narrowed to int. A count of
    // 3000000000 is passed as 2147483647.
    SetErrorCount(stmt.error_header, static_cast<int>(std::min<SQLLEN>(stmt.row_count, INT32_MAX)));
    // A statement with result columns leaves its request open. The last fetch or close_cursor must
    // end it later.
    if (!stmt.fb.columns().empty()) {
        stmt.state = KV_STMT_FETCHING;
        // The server learns the cursor's name, so WHERE CURRENT OF finds it.
        if (stmt.cursor_name[0] && stmt.fb.has_cursor() && !stmt.fb.name_cursor(stmt.cursor_name, error))
            return post_firebird(stmt, error);
        return SQL_SUCCESS;
    }
    // No result set: the request ends with a commit (end_request true), and a failed end turns the
    // whole call into SQL_ERROR.
    stmt.state = stmt_idle;
    if (!end_request(stmt, true)) return SQL_ERROR;
    // A searched UPDATE or DELETE that touched no rows returns SQL_NO_DATA. For example, UPDATE
    // ... WHERE 1=0 gives row_count 0 and SQL_NO_DATA. An INSERT or a procedure call with a count
    // of 0 still returns SQL_SUCCESS.
    bool searched = stmt.fb.type() == fbapi::Statement::update || stmt.fb.type() == fbapi::Statement::erase;
    return searched && stmt.row_count == 0 ? SQL_NO_DATA : SQL_SUCCESS;
}

namespace {

// The cursor a positioned UPDATE or DELETE names (WHERE CURRENT OF name),
// without its quotes; "" for any other statement.
std::string positioned_cursor_name(fbapi::Statement::Type type, const std::string &sql)
{
    // Only update and erase statements can be positioned. The scan looks for CURRENT, blanks, OF,
    // blanks, matched without regard to case, and then reads the name. For example, UPDATE T SET
    // A=1 WHERE CURRENT OF c1 gives "c1".
    if (type != fbapi::Statement::update && type != fbapi::Statement::erase) return {};
    static constexpr std::string_view words[] = {"CURRENT", "OF"};
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // The scan stops once fewer than seven characters (the length of CURRENT) remain after a start
    // position, since no match can begin there.
    for (size_t at = 0; at + 7 <= sql.size(); ++at) {
        size_t p = at;
        bool match = true;
        // Each word must match case-insensitively and be followed by at least one blank, and runs
        // of blanks are skipped. So "CURRENT OF" at the very end of the text does not match.
        for (std::string_view word : words) {
            if (p + word.size() > sql.size() || strncasecmp(sql.c_str() + p, word.data(), word.size()) != 0) {
                match = false;
                break;
            }
            p += word.size();
            if (p >= sql.size() || !blank(sql[p])) {
                match = false;
                break;
            }
            while (p < sql.size() && blank(sql[p]))
                ++p;
        }
        // A match must also begin the text or follow a blank, so XCURRENT OF c is skipped and the
        // scan moves on to the next position.
        if (!match || (at > 0 && !blank(sql[at - 1]))) continue;
        // A quoted name is everything up to the next double quote, without the quotes and with its
        // case kept. If the closing quote is missing, the result is "".
        if (p < sql.size() && sql[p] == '"') {
            size_t end = sql.find('"', p + 1);
            return end == std::string::npos ? std::string() : sql.substr(p + 1, end - p - 1);
        }
        // An unquoted name runs over letters, digits, '_' and '$' and stops at any other
        // character. It keeps its case and is empty when something else follows OF.
        std::string name;
        for (; p < sql.size() && (std::isalnum(static_cast<unsigned char>(sql[p])) || sql[p] == '_' || sql[p] == '$'); ++p)
            name += sql[p];
        return name;
    }
    return {};
}

// With Execproc a {call p(...)} escape (which the escapes made EXECUTE
// PROCEDURE p(...)) runs as SELECT * FROM p(...): every row a selectable
// procedure suspends becomes a row of the result.
void call_as_select(std::string_view text, std::string &sql)
{
    // Rewrites only when the original text starts, after blanks, with '{' and the translated SQL
    // begins exactly with "EXECUTE PROCEDURE " including the space. {call p(1)} becomes EXECUTE
    // PROCEDURE p(1) and then SELECT * FROM p(1). An EXECUTE PROCEDURE typed without braces is
    // left alone.
    static constexpr std::string_view execute = "EXECUTE PROCEDURE ";
    size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos || text[first] != '{' || !sql.starts_with(execute)) return;
    sql.replace(0, execute.size(), "SELECT * FROM ");
}

} // namespace

// Marks which parameters take their data at execution and sets need_data to the 1-based index of
// the first one, or 0 when none does. With parameters 2 and 4 at execution, need_data becomes 2.
// need_data_started is cleared, so the first SQLParamData hands out that parameter's token.
bool awaits_data(Statement &stmt)
{
    stmt.need_data = 0;
    const std::vector<DescriptorRecord> &records = stmt.apd->records;
    // put only grows, so it has an entry for every APD record the loop reads.
    if (stmt.put.size() < records.size()) stmt.put.resize(records.size());
    // The loop is bounded by both the parameter count and the APD record count. execute_statement
    // has already required at least one record per parameter.
    for (size_t i = 0; i < stmt.fb.parameters().size() && i < records.size(); ++i) {
        const DescriptorRecord &p = records[i];
        // Data sent with SQLPutData for an earlier execution is released before the new decision,
        // so it is never reused.
        release_parameter_data(stmt, i);
        // A parameter is at execution only when its record is bound, has an indicator pointer, and
        // data_at_execution accepts the indicator's current value.
        stmt.put[i].at_exec = p.bound && p.indicator_ptr && data_at_execution(*p.indicator_ptr);
        if (stmt.put[i].at_exec && !stmt.need_data) stmt.need_data = i + 1;
    }
    stmt.need_data_started = false;
    return stmt.need_data != 0;
}

// Prepares text on the statement. It refuses with 24000 while a cursor is open, and clears
// prepared and executed first so that any failure leaves the statement unprepared. Steps:
// translate escapes, apply the optional call-as-select, begin_prepare, prepare with the
// connection's dialect, find the positioned cursor, attach row functions, set the function code,
// build the row and fill the IPD.
SQLRETURN prepare_statement(Statement &stmt, std::string_view text)
{
    if (stmt.state == KV_STMT_FETCHING)
        return post(stmt.error_header, "24000", "Invalid cursor state: a cursor is open");
    stmt.prepared = stmt.executed = false;
    std::string sql;
    if (!translate_escapes(stmt, text, sql, true)) return SQL_ERROR;
    // call_as_select needs the original text to see the '{' and the translated SQL to rewrite.
    if (stmt.conn->settings.execproc) call_as_select(text, sql);
    if (!begin_prepare(stmt)) return SQL_ERROR;
    fbapi::Error error;
    // On a failed prepare the request ends without a commit and Firebird's error is posted.
    if (!stmt.fb.prepare(sql, stmt.conn->attach.dialect, error)) {
        end_request(stmt, false);
        return post_firebird(stmt, error);
    }
    // The positioned cursor is parsed from the translated SQL after the prepare, because it
    // depends on the statement type Firebird reports.
    stmt.positioned_cursor = positioned_cursor_name(stmt.fb.type(), sql);
    if (SQLRETURN rc = attach_row_functions(stmt); rc != SQL_SUCCESS) return end_request(stmt, false), rc;
    stmt.error_header->dynamic_function_code = dynamic_function_code(stmt.fb.type());
    // A make_row failure returns without ending the request here. SQLPrepare ends it
    // unconditionally, and SQLExecDirect ends it on any failure that leaves no cursor open.
    if (SQLRETURN rc = make_row(stmt); rc != SQL_SUCCESS) return rc;
    // The IPD is filled from the server's parameter description only when SQL_ATTR_ENABLE_AUTO_IPD
    // is on.
    if (stmt.auto_ipd) describe_parameters(stmt);
    // prepared and the idle state are set last, only after every step has succeeded.
    stmt.prepared = true;
    stmt.state = stmt_idle;
    return SQL_SUCCESS;
}

// Checks run in order: a statement must be prepared (HY010), no cursor may be open (24000), and
// there must be an APD record per parameter marker (07002). With three markers and two bound
// records, the result is 07002. Then the call runs at once, runs through the row path, or returns
// SQL_NEED_DATA and waits for param_data.
SQLRETURN execute_statement(Statement &stmt)
{
    if (!stmt.prepared) return post(stmt.error_header, "HY010", "Function sequence error: no statement prepared");
    if (stmt.state == KV_STMT_FETCHING)
        return post(stmt.error_header, "24000", "Invalid cursor state: a cursor is open");
    if (stmt.apd->records.size() < stmt.fb.parameters().size())
        return post(stmt.error_header, "07002", "COUNT field incorrect: a parameter is not bound");
    // Parameter arrays go through execute_parameter_rows. A bind offset pointer alone, with array
    // size 1, takes that path too.
    if (stmt.apd->array_size > 1 || stmt.apd->bind_offset_ptr) return execute_parameter_rows(stmt);
    if (awaits_data(stmt)) return SQL_NEED_DATA;
    return run_statement(stmt);
}

// Runs SQL built inside the driver on this statement. There is no escape translation, no Execproc
// rewrite and no IPD description, the positioned cursor is cleared and row functions are reset.
// prepared stays false until the prepare and make_row succeed, and run_statement then executes it.
SQLRETURN run_internal_query(Statement &stmt, const std::string &sql)
{
    if (stmt.state == KV_STMT_FETCHING)
        return post(stmt.error_header, "24000", "Invalid cursor state: a cursor is open");
    stmt.prepared = false;
    stmt.positioned_cursor.clear();
    reset_row_functions(stmt);
    if (!begin_prepare(stmt)) return SQL_ERROR;
    fbapi::Error error;
    if (!stmt.fb.prepare(sql, stmt.conn->attach.dialect, error)) {
        end_request(stmt, false);
        return post_firebird(stmt, error);
    }
    // A failed row build ends the request without a commit, since nothing will run on it.
    if (SQLRETURN rc = make_row(stmt); rc != SQL_SUCCESS) return end_request(stmt, false), rc;
    stmt.prepared = true;
    return run_statement(stmt);
}

// Clears the current row, the SQLGetData position and any scroll cursor even when no cursor is
// open, and returns success in that case. With a cursor open, the state goes back to prepared or
// unprepared, the Firebird cursor is closed and the request ends.
SQLRETURN close_cursor(Statement &stmt)
{
    stmt.has_row = false;
    stmt.piece = {};
    close_scroll_cursor(stmt);
    if (stmt.state != KV_STMT_FETCHING) return SQL_SUCCESS;
    // A result ends: a cursor, or the one row of a procedure or RETURNING;
    // the statement stays prepared. An autocommit transaction ends with it.
    stmt.state = stmt.prepared ? 1 : 0;
    fbapi::Error error;
    // A close error that lost_with_connection accepts counts as a successful close.
    bool closed = stmt.fb.close_cursor(error) || lost_with_connection(*stmt.conn, error);
    // A failed close posts Firebird's error but still goes on to end the request below.
    if (!closed) post_firebird(stmt, error);
    // On a dead connection the request ends without a commit and the call reports success.
    if (stmt.conn->dead) return end_request(stmt, false), SQL_SUCCESS; // the cursor went with the connection
    // end_request(true) runs before closed is tested, so the request is ended even after a failed
    // close. Both must succeed for SQL_SUCCESS.
    return end_request(stmt, true) && closed ? SQL_SUCCESS : SQL_ERROR;
}

// Fetches the next row into stmt.row without touching bound columns. Once rows_fetched reaches a
// nonzero max_rows, it returns SQL_NO_DATA without fetching: with max_rows 10 the eleventh call
// gets SQL_NO_DATA and the cursor stays open. A max_rows of 0 means no limit.
SQLRETURN read_row(Statement &stmt)
{
    if (stmt.state != KV_STMT_FETCHING) return post(stmt.error_header, "24000", "Invalid cursor state");
    if (stmt.max_rows && stmt.rows_fetched >= stmt.max_rows) return SQL_NO_DATA;
    // Each fetch re-arms the time-out, so every fetch gets the full query_timeout of its own.
    if (stmt.query_timeout) arm_timeout(stmt);
    fbapi::Error error;
    int got = stmt.fb.fetch(error);
    // Disarms whenever a deadline is recorded, which includes one left by the execute.
    if (stmt.deadline) stmt.conn->watchdog.disarm();
    if (got < 0) return request_failed(stmt, error);
    // A 100 from fetch is taken as the end of the result. No row is current, and commit_at_end
    // decides between SQL_NO_DATA and SQL_ERROR.
    if (got == 100) {
        stmt.has_row = false;
        return commit_at_end(stmt) ? SQL_NO_DATA : SQL_ERROR;
    }
    // row_mem is renewed only when the previous row put data in it. Data from that row becomes
    // invalid on the next successful fetch.
    if (stmt.row_mem_used) {
        renew(stmt.mem, stmt.row_mem);
        stmt.row_mem_used = false;
    }
    std::vector<fbapi::Field> &columns = stmt.fb.columns();
    // Each Firebird column is converted into the Value at the same index, using the connection's
    // type settings.
    for (size_t i = 0; i < columns.size(); ++i)
        column_to_value(columns[i], stmt.row[i], stmt.conn->types);
    // Row functions run after every column has been converted. Their failure returns before
    // has_row and rows_fetched change.
    if (SQLRETURN rc = evaluate_row_functions(stmt); rc != SQL_SUCCESS) return rc;
    stmt.has_row = true;
    // Resetting piece makes SQLGetData read each column of the new row from its start.
    // rows_fetched feeds max_rows and SQL_ATTR_ROW_NUMBER.
    stmt.piece = {};
    ++stmt.rows_fetched;
    return SQL_SUCCESS;
}

// Copies the current row into the application's bound columns, using ARD records only up to the
// column count. A record with neither a data pointer nor an indicator pointer is skipped. The
// first SQL_ERROR returns at once and leaves later columns untouched. Any SQL_SUCCESS_WITH_INFO,
// such as one truncated column, makes the whole result SQL_SUCCESS_WITH_INFO.
SQLRETURN deliver_bound_columns(Statement &stmt)
{
    SQLRETURN result = SQL_SUCCESS;
    size_t columns = stmt.fb.columns().size();
    const std::vector<DescriptorRecord> &bound = stmt.ard->records;
    for (size_t i = 0; i < bound.size() && i < columns; ++i) {
        const DescriptorRecord &b = bound[i];
        if (!b.data_ptr && !b.indicator_ptr) continue;
        SQLRETURN rc = deliver_column(stmt, SQLUSMALLINT(i + 1), stmt.row[i], b);
        if (rc == SQL_ERROR) return rc;
        if (rc == SQL_SUCCESS_WITH_INFO) result = rc;
    }
    return result;
}

SQLRETURN fetch_row(Statement &stmt)
{
    SQLRETURN rc = read_row(stmt);
    // Columns are delivered only after SQL_SUCCESS from read_row. Any other code is returned as it
    // is.
    return rc == SQL_SUCCESS ? deliver_bound_columns(stmt) : rc;
}

// Answers one attribute field for a 1-based column, which the caller must already have checked
// against the column count. Strings come back through text and numbers through number. An unknown
// field identifier returns false.
bool column_field(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field, const char **text, SQLLEN &number)
{
    const fbapi::Field &f = stmt.fb.columns()[column - 1];
    const char *string = nullptr;
    SQLLEN n = 0;
    FieldType t = describe_field(f, stmt.conn->types);
    const KvTypeDescription &d = t.description;
    const KvTypeFacts &facts = *d.facts;
    switch (field) {
    case SQL_DESC_LABEL:
    case SQL_DESC_NAME:
    case SQL_COLUMN_NAME: string = f.alias.c_str(); break;
    case SQL_DESC_BASE_COLUMN_NAME: string = f.name.c_str(); break;
    case SQL_DESC_TABLE_NAME:
    case SQL_DESC_BASE_TABLE_NAME: string = f.relation.c_str(); break;
    case SQL_DESC_SCHEMA_NAME:
    // Schema and catalog are always reported as empty strings.
    case SQL_DESC_CATALOG_NAME: string = ""; break;
    case SQL_DESC_TYPE_NAME:
    case SQL_DESC_LOCAL_TYPE_NAME: string = t.name; break;
    // A missing prefix or suffix becomes "", so the caller still sees a string field rather than a
    // number.
    case SQL_DESC_LITERAL_PREFIX: string = facts.literal_prefix ? facts.literal_prefix : ""; break;
    case SQL_DESC_LITERAL_SUFFIX: string = facts.literal_suffix ? facts.literal_suffix : ""; break;
    case SQL_DESC_TYPE: n = facts.verbose_type; break;
    case SQL_DESC_CONCISE_TYPE: n = t.sql_type; break;
    case SQL_DESC_DATETIME_INTERVAL_CODE: n = facts.datetime_sub; break;
    case SQL_DESC_LENGTH:
    case SQL_COLUMN_PRECISION: n = SQLLEN(d.column_size); break;
    // For datetime types (a nonzero datetime_sub) precision is decimal_digits. For other types it
    // is the column size.
    case SQL_DESC_PRECISION: n = facts.datetime_sub ? d.decimal_digits : SQLLEN(d.column_size); break;
    // ODBC 2's length is the bytes transferred in the default C type.
    case SQL_COLUMN_LENGTH:
    case SQL_DESC_OCTET_LENGTH: n = SQLLEN(d.octet_length); break;
    case SQL_DESC_SCALE:
    case SQL_COLUMN_SCALE: n = d.decimal_digits; break;
    case SQL_DESC_DISPLAY_SIZE: n = SQLLEN(d.display_size); break;
    case SQL_DESC_NULLABLE:
    case SQL_COLUMN_NULLABLE: n = f.nullable ? SQL_NULLABLE : SQL_NO_NULLS; break;
    // Types that are not numbers count as unsigned.
    case SQL_DESC_UNSIGNED: n = facts.unsigned_attribute == SQL_FALSE ? SQL_FALSE : SQL_TRUE; break;
    case SQL_DESC_FIXED_PREC_SCALE: n = facts.fixed_prec_scale; break;
    // Auto-unique is always false, and updatability is always reported as unknown.
    case SQL_DESC_AUTO_UNIQUE_VALUE: n = SQL_FALSE; break;
    case SQL_DESC_CASE_SENSITIVE: n = facts.case_sensitive; break;
    case SQL_DESC_SEARCHABLE: n = facts.searchable; break;
    case SQL_DESC_UPDATABLE: n = SQL_ATTR_READWRITE_UNKNOWN; break;
    case SQL_DESC_NUM_PREC_RADIX: n = facts.radix; break;
    case SQL_DESC_UNNAMED: n = f.alias.empty() ? SQL_UNNAMED : SQL_NAMED; break;
    default: return false;
    }
    *text = string;
    number = n;
    return true;
}

// Clients size their parameter buffers by the column size: a blob
// described at the 2 GB of its column would have pyodbc's fast_executemany
// allocate that much a row, where 0 has it send the value at execution
// (SQLDescribeCol answers 0 too for a size it cannot determine).
FieldType describe_parameter(Statement &stmt, size_t index)
{
    // The index is 0-based and is not checked here. SQLDescribeParam checks it before calling.
    const fbapi::Field &parameter = stmt.fb.parameters()[index];
    FieldType t = describe_field(parameter, stmt.conn->types);
    if (parameter.kind == fbapi::Kind::blob) t.description.column_size = 0;
    return t;
}

namespace {

// Requires a prepared statement and a 1-based column within range. The name is the column's alias,
// copied by copy_str_buffer, and 01004 is warned when the copy reports truncation into a given
// buffer. Any output pointer may be null.
SQLRETURN describe_column(Statement &stmt, SQLUSMALLINT column, SQLCHAR *name, SQLSMALLINT name_max,
                          SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size, SQLSMALLINT *digits,
                          SQLSMALLINT *nullable)
{
    if (!stmt.prepared) return post(stmt.error_header, "HY010", "Function sequence error");
    if (column < 1 || column > stmt.fb.columns().size())
        return post(stmt.error_header, "07009", "Invalid descriptor index");
    const fbapi::Field &f = stmt.fb.columns()[column - 1];
    SQLRETURN rc = SQL_SUCCESS;
    if (copy_str_buffer(reinterpret_cast<char *>(name), name_max, name_length, f.alias.c_str()) == 1 && name) {
        warn(stmt.error_header, "01004", "String data, right truncated");
    }
    FieldType t = describe_field(f, stmt.conn->types);
    if (type) *type = t.sql_type;
    if (size) *size = SQLULEN(t.description.column_size);
    if (digits) *digits = t.description.decimal_digits;
    if (nullable) *nullable = f.nullable ? SQL_NULLABLE : SQL_NO_NULLS;
    return rc;
}

SQLRETURN column_attribute(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                           SQLSMALLINT text_max, SQLSMALLINT *text_length, SQLLEN *number)
{
    if (!stmt.prepared) return post(stmt.error_header, "HY010", "Function sequence error");
    // SQL_DESC_COUNT is answered before the column check, so it works with any column number, 0
    // included.
    if (field == SQL_DESC_COUNT) {
        if (number) *number = SQLLEN(stmt.fb.columns().size());
        return SQL_SUCCESS;
    }
    if (column < 1 || column > stmt.fb.columns().size())
        return post(stmt.error_header, "07009", "Invalid descriptor index");
    const char *string = nullptr;
    SQLLEN n = 0;
    if (!column_field(stmt, column, field, &string, n))
        return post(stmt.error_header, "HY091", "Invalid descriptor field identifier");
    // A string field is copied into text with the same truncation warning. A numeric field is
    // written to number only when that pointer is given.
    if (string) {
        if (copy_str_buffer(static_cast<char *>(text), text_max, text_length, string) == 1 && text)
            warn(stmt.error_header, "01004", "String data, right truncated");
    } else if (number) {
        *number = n;
    }
    return SQL_SUCCESS;
}

SQLRETURN set_statement_attribute(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value)
{
    // Integer attributes arrive inside the pointer value and are read through uintptr_t. Pointer
    // attributes below use value directly.
    auto number = static_cast<SQLULEN>(reinterpret_cast<uintptr_t>(value));
    switch (attribute) {
    // The time-out takes effect when arm_timeout next runs, at the next execute or fetch.
    case SQL_ATTR_QUERY_TIMEOUT: stmt.query_timeout = number; return SQL_SUCCESS;
    case SQL_ATTR_MAX_ROWS: stmt.max_rows = number; return SQL_SUCCESS;
    case SQL_ATTR_METADATA_ID: stmt.metadata_id = number != SQL_FALSE; return SQL_SUCCESS;
    // The row and parameter array attributes are fields of the descriptors.
    case SQL_ATTR_PARAMSET_SIZE:
        // A parameter set size of 0 is rejected with HY024, and so is a row array size of 0.
        if (number < 1) return post(stmt.error_header, "HY024", "Invalid attribute value");
        stmt.apd->array_size = number;
        return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_TYPE: stmt.apd->bind_type = number; return SQL_SUCCESS;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: stmt.apd->bind_offset_ptr = static_cast<SQLLEN *>(value); return SQL_SUCCESS;
    // The parameter status array belongs to the IPD, while the operation array is the APD's
    // array_status_ptr. The processed-count pointer is the IPD's, and the rows-fetched and
    // row-status pointers are the IRD's.
    case SQL_ATTR_PARAM_STATUS_PTR: stmt.ipd.array_status_ptr = static_cast<SQLUSMALLINT *>(value); return SQL_SUCCESS;
    case SQL_ATTR_PARAM_OPERATION_PTR:
        stmt.apd->array_status_ptr = static_cast<SQLUSMALLINT *>(value);
        return SQL_SUCCESS;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: stmt.ipd.rows_processed_ptr = static_cast<SQLULEN *>(value); return SQL_SUCCESS;
    case SQL_ATTR_ROWS_FETCHED_PTR: stmt.ird.rows_processed_ptr = static_cast<SQLULEN *>(value); return SQL_SUCCESS;
    case SQL_ATTR_ROW_STATUS_PTR: stmt.ird.array_status_ptr = static_cast<SQLUSMALLINT *>(value); return SQL_SUCCESS;
    case SQL_ATTR_ROW_ARRAY_SIZE:
        if (number < 1) return post(stmt.error_header, "HY024", "Invalid attribute value");
        stmt.ard->array_size = number;
        return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_TYPE: stmt.ard->bind_type = number; return SQL_SUCCESS;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: stmt.ard->bind_offset_ptr = static_cast<SQLLEN *>(value); return SQL_SUCCESS;
    case SQL_ATTR_APP_ROW_DESC: return use_application_descriptor(stmt, true, value);
    case SQL_ATTR_APP_PARAM_DESC: return use_application_descriptor(stmt, false, value);
    case SQL_ATTR_IMP_ROW_DESC:
    case SQL_ATTR_IMP_PARAM_DESC:
        return post(stmt.error_header, "HY017", "Invalid use of an automatically allocated descriptor handle");
    case SQL_ATTR_ENABLE_AUTO_IPD: stmt.auto_ipd = number != SQL_FALSE; return SQL_SUCCESS;
    // Only a rowset size of 1 is accepted. Any other value is not stored, the call warns 01S02,
    // and a later get still reports 1.
    case SQL_ROWSET_SIZE:
        if (number == 1) return SQL_SUCCESS;
        warn(stmt.error_header, "01S02", "Option value changed: one row at a time");
        return SQL_SUCCESS_WITH_INFO;
    case SQL_ATTR_CURSOR_TYPE: return set_cursor_type(stmt, number);
    case SQL_ATTR_CURSOR_SCROLLABLE: return set_cursor_scrollable(stmt, number);
    // These values are accepted and ignored. get_statement_attribute reports fixed values for
    // them.
    case SQL_ATTR_CONCURRENCY:
    case SQL_ATTR_NOSCAN:
    case SQL_ATTR_MAX_LENGTH:
    case SQL_ATTR_RETRIEVE_DATA: return SQL_SUCCESS;
    case SQL_ATTR_CURSOR_SENSITIVITY: return set_cursor_sensitivity(stmt, number);
    case SQL_ATTR_USE_BOOKMARKS:
        // Only SQL_UB_OFF is accepted. Asking for bookmarks is HYC00.
        if (number == SQL_UB_OFF) return SQL_SUCCESS;
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: bookmarks");
    default: return post(stmt.error_header, "HY092", "Invalid attribute/option identifier");
    }
}

// Every attribute is written as a full SQLULEN through memcpy, and length is set to
// sizeof(SQLULEN). Pointer attributes come back as addresses. Descriptors are cast to
// DriverHandle* so the value is the same handle pointer an application would pass back.
SQLRETURN get_statement_attribute(Statement &stmt, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER *length)
{
    SQLULEN n = 0;
    switch (attribute) {
    case SQL_ATTR_QUERY_TIMEOUT: n = stmt.query_timeout; break;
    case SQL_ATTR_MAX_ROWS: n = stmt.max_rows; break;
    case SQL_ATTR_METADATA_ID: n = stmt.metadata_id ? SQL_TRUE : SQL_FALSE; break;
    case SQL_ATTR_PARAMSET_SIZE: n = stmt.apd->array_size; break;
    case SQL_ATTR_PARAM_BIND_TYPE: n = stmt.apd->bind_type; break;
    case SQL_ATTR_PARAM_BIND_OFFSET_PTR: n = reinterpret_cast<SQLULEN>(stmt.apd->bind_offset_ptr); break;
    case SQL_ATTR_PARAM_STATUS_PTR: n = reinterpret_cast<SQLULEN>(stmt.ipd.array_status_ptr); break;
    case SQL_ATTR_PARAM_OPERATION_PTR: n = reinterpret_cast<SQLULEN>(stmt.apd->array_status_ptr); break;
    case SQL_ATTR_PARAMS_PROCESSED_PTR: n = reinterpret_cast<SQLULEN>(stmt.ipd.rows_processed_ptr); break;
    case SQL_ATTR_ROW_ARRAY_SIZE: n = stmt.ard->array_size; break;
    case SQL_ATTR_ROW_BIND_TYPE: n = stmt.ard->bind_type; break;
    case SQL_ATTR_ROW_BIND_OFFSET_PTR: n = reinterpret_cast<SQLULEN>(stmt.ard->bind_offset_ptr); break;
    case SQL_ATTR_APP_ROW_DESC: n = reinterpret_cast<SQLULEN>(static_cast<DriverHandle *>(stmt.ard)); break;
    case SQL_ATTR_APP_PARAM_DESC: n = reinterpret_cast<SQLULEN>(static_cast<DriverHandle *>(stmt.apd)); break;
    case SQL_ATTR_IMP_ROW_DESC: n = reinterpret_cast<SQLULEN>(static_cast<DriverHandle *>(&stmt.ird)); break;
    case SQL_ATTR_IMP_PARAM_DESC: n = reinterpret_cast<SQLULEN>(static_cast<DriverHandle *>(&stmt.ipd)); break;
    case SQL_ATTR_ENABLE_AUTO_IPD: n = stmt.auto_ipd ? SQL_TRUE : SQL_FALSE; break;
    case SQL_ROWSET_SIZE: n = 1; break;
    case SQL_ATTR_CURSOR_TYPE: n = stmt.cursor_type; break;
    case SQL_ATTR_CONCURRENCY: n = SQL_CONCUR_READ_ONLY; break;
    // Scrollability is not stored. It is derived from the cursor type, forward-only meaning
    // nonscrollable.
    case SQL_ATTR_CURSOR_SCROLLABLE: n = stmt.cursor_type == SQL_CURSOR_FORWARD_ONLY ? SQL_NONSCROLLABLE : SQL_SCROLLABLE; break;
    // A static cursor's rows are read once: later changes do not show.
    case SQL_ATTR_CURSOR_SENSITIVITY: n = stmt.cursor_type == SQL_CURSOR_STATIC ? SQL_INSENSITIVE : SQL_UNSPECIFIED; break;
    // A scroll cursor asks scroll_row_number. A forward-only cursor reports rows_fetched while a
    // row is current and 0 otherwise: after the third fetch 3, and after the end of data 0.
    case SQL_ATTR_ROW_NUMBER:
        if (stmt.scroll && scroll_row_number(stmt, n) != SQL_SUCCESS) return SQL_ERROR;
        if (!stmt.scroll) n = stmt.has_row ? stmt.rows_fetched : 0;
        break;
    case SQL_ATTR_USE_BOOKMARKS: n = SQL_UB_OFF; break;
    case SQL_ATTR_NOSCAN: n = SQL_NOSCAN_OFF; break;
    case SQL_ATTR_MAX_LENGTH: n = 0; break;
    case SQL_ATTR_RETRIEVE_DATA: n = SQL_RD_ON; break;
    case SQL_ATTR_ASYNC_ENABLE: n = SQL_ASYNC_ENABLE_OFF; break;
    case SQL_ATTR_ROWS_FETCHED_PTR: n = reinterpret_cast<SQLULEN>(stmt.ird.rows_processed_ptr); break;
    case SQL_ATTR_ROW_STATUS_PTR: n = reinterpret_cast<SQLULEN>(stmt.ird.array_status_ptr); break;
    default: return post(stmt.error_header, "HY092", "Invalid attribute/option identifier");
    }
    // A null value pointer writes nothing, and the call still succeeds.
    if (value) std::memcpy(value, &n, sizeof n);
    if (length) *length = sizeof n;
    return SQL_SUCCESS;
}

// Drives data at execution. The first call after SQL_NEED_DATA returns the token (data_ptr) of
// parameter need_data. Each later call looks for the next such parameter. With parameters 2 and 4
// at execution: token 2; then the scan from index 2 finds index 3 and sets need_data to 4; then
// the scan from index 4 finds nothing and execution runs.
SQLRETURN param_data(Statement &stmt, SQLPOINTER *token)
{
    if (!stmt.need_data) return post(stmt.error_header, "HY010", "Function sequence error");
    if (!stmt.need_data_started) {
        stmt.need_data_started = true;
        if (token) *token = stmt.apd->records[stmt.need_data - 1].data_ptr;
        return SQL_NEED_DATA;
    }
    // need_data is 1-based, so as a 0-based index it already points at the parameter after the
    // current one.
    for (size_t i = stmt.need_data; i < stmt.fb.parameters().size(); ++i)
        if (i < stmt.put.size() && stmt.put[i].at_exec) {
            stmt.need_data = i + 1;
            if (token) *token = stmt.apd->records[i].data_ptr;
            return SQL_NEED_DATA;
        }
    // need_data is cleared before running, so a later SQLPutData or SQLParamData gets HY010. An
    // active parameter-array run continues through resume_parameter_rows instead of run_statement.
    stmt.need_data = 0;
    return stmt.parameter_run.active ? resume_parameter_rows(stmt, token) : run_statement(stmt);
}

SQLRETURN put_data(Statement &stmt, SQLPOINTER data, SQLLEN length)
{
    // Data is accepted only after SQLParamData has returned SQL_NEED_DATA for a parameter. It goes
    // to that parameter's 0-based index need_data-1.
    if (!stmt.need_data || !stmt.need_data_started) return post(stmt.error_header, "HY010", "Function sequence error");
    return put_parameter_data(stmt, stmt.need_data - 1, data, length);
}

SQLRETURN bind_parameter(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type, SQLSMALLINT sql_type,
                         SQLULEN size, SQLSMALLINT digits, SQLPOINTER value, SQLLEN buffer_length, SQLLEN *indicator)
{
    // Parameter 0 is rejected, and so is any direction but input. The number is not compared with
    // a prepared parameter count, so parameters can be bound before SQLPrepare.
    if (number < 1) return post(stmt.error_header, "07009", "Invalid descriptor index");
    if (io != SQL_PARAM_INPUT)
        return post(stmt.error_header, "HYC00", "Optional feature not implemented: output parameters");
    bind_parameter_records(stmt, number, io, c_type, sql_type, size, digits, value, buffer_length, indicator);
    return SQL_SUCCESS;
}

SQLRETURN set_cursor_name(Statement &stmt, std::string_view name)
{
    // An empty name or one of KV_CURSOR_NAME_SIZE characters or more is 34000. The limit leaves
    // room for the terminator.
    if (name.empty() || name.size() >= KV_CURSOR_NAME_SIZE)
        return post(stmt.error_header, "34000", "Invalid cursor name");
    // A NUL-terminated copy is made for the C-style cursor-name helpers.
    std::string text(name);
    DriverStatement *holder = get_stmt_by_cursor(&stmt, text.c_str());
    // Only a name held by another statement counts as a duplicate, so a statement may set its own
    // name again.
    if (holder && holder != &stmt) return post(stmt.error_header, "3C000", "Duplicate cursor name");
    if (insert_cursor_name(&stmt, text.c_str()) != 0)
        return post(stmt.error_header, "HY001", "Memory allocation error");
    return SQL_SUCCESS;
}

} // namespace

} // namespace kvfb

using namespace kvfb;

// Begins each entry point: it resolves the handle (SQL_INVALID_HANDLE when that fails) and
// declares stmt in the caller's scope. It then resets diagnostics while keeping the statement's
// dynamic function code, calls use_transaction and traces the call. Every caller runs it right
// after KVFB_LOCK_STATEMENT and at most once per function.
#define STATEMENT_CALL(name, handle, trace_format, ...)                                                                \
    Statement *stmt = statement(handle);                                                                               \
    if (!stmt) return SQL_INVALID_HANDLE;                                                                              \
    SetupErrorHeader(stmt->error_header, stmt->error_header->dynamic_function_code);                                   \
    use_transaction(*stmt);                                                                                            \
    KVFB_TRACE(name trace_format, handle __VA_OPT__(, ) __VA_ARGS__)

extern "C" {

KVFB_API SQLRETURN SQL_API SQLPrepare(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLPrepare");
    STATEMENT_CALL("SQLPrepare", handle, "(%p, %S)", text, length);
    // end_request(false) below runs whatever the prepare returned.
    SQLRETURN rc = prepare_statement(*stmt, input_text(text, length));
    end_request(*stmt, false); // an autocommit prepare's transaction did nothing
    return KVFB_LEAVE(stmt->error_header, "SQLPrepare", rc);
}

KVFB_API SQLRETURN SQL_API SQLExecute(SQLHSTMT handle)
{
    KVFB_LOCK_STATEMENT(handle, "SQLExecute");
    STATEMENT_CALL("SQLExecute", handle, "(%p)");
    return KVFB_LEAVE(stmt->error_header, "SQLExecute", execute_statement(*stmt));
}

KVFB_API SQLRETURN SQL_API SQLExecDirect(SQLHSTMT handle, SQLCHAR *text, SQLINTEGER length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLExecDirect");
    STATEMENT_CALL("SQLExecDirect", handle, "(%p, %S)", text, length);
    // Execution follows only a prepare that returned SQL_SUCCESS. A statement without result
    // columns has already ended its request inside run_statement.
    SQLRETURN rc = prepare_statement(*stmt, input_text(text, length));
    if (rc == SQL_SUCCESS) rc = execute_statement(*stmt);
    // The request ends without a commit when the call waits for data or fails without an open
    // cursor. run_statement begins a new request once the data is in.
    if (rc == SQL_NEED_DATA || (rc != SQL_SUCCESS && stmt->state != KV_STMT_FETCHING)) end_request(*stmt, false);
    return KVFB_LEAVE(stmt->error_header, "SQLExecDirect", rc);
}

KVFB_API SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT handle, SQLSMALLINT *count)
{
    KVFB_LOCK_STATEMENT(handle, "SQLNumResultCols");
    STATEMENT_CALL("SQLNumResultCols", handle, "(%p)");
    if (!stmt->prepared)
        return KVFB_LEAVE(stmt->error_header, "SQLNumResultCols",
                          post(stmt->error_header, "HY010", "Function sequence error"));
    // The column count is narrowed to SQLSMALLINT.
    if (count) *count = static_cast<SQLSMALLINT>(stmt->fb.columns().size());
    return KVFB_LEAVE(stmt->error_header, "SQLNumResultCols", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT handle, SQLUSMALLINT column, SQLCHAR *name, SQLSMALLINT name_max,
                                          SQLSMALLINT *name_length, SQLSMALLINT *type, SQLULEN *size,
                                          SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    KVFB_LOCK_STATEMENT(handle, "SQLDescribeCol");
    STATEMENT_CALL("SQLDescribeCol", handle, "(%p, %u)", int(column));
    return KVFB_LEAVE(stmt->error_header, "SQLDescribeCol",
                      describe_column(*stmt, column, name, name_max, name_length, type, size, digits, nullable));
}

KVFB_API SQLRETURN SQL_API SQLColAttribute(SQLHSTMT handle, SQLUSMALLINT column, SQLUSMALLINT field, SQLPOINTER text,
                                           SQLSMALLINT text_max, SQLSMALLINT *text_length, SQLLEN *number)
{
    KVFB_LOCK_STATEMENT(handle, "SQLColAttribute");
    STATEMENT_CALL("SQLColAttribute", handle, "(%p, %u, %u)", int(column), int(field));
    return KVFB_LEAVE(stmt->error_header, "SQLColAttribute",
                      column_attribute(*stmt, column, field, text, text_max, text_length, number));
}

KVFB_API SQLRETURN SQL_API SQLBindCol(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                                      SQLLEN buffer_length, SQLLEN *indicator)
{
    KVFB_LOCK_STATEMENT(handle, "SQLBindCol");
    STATEMENT_CALL("SQLBindCol", handle, "(%p, %u, %i)", int(column), c_type);
    // Column 0 (the bookmark column) is rejected. There is no upper bound, so columns can be bound
    // before a prepare, and deliver_bound_columns ignores records beyond the result's columns.
    if (column < 1)
        return KVFB_LEAVE(stmt->error_header, "SQLBindCol",
                          post(stmt->error_header, "07009", "Invalid descriptor index: bookmarks are not supported"));
    bind_column_record(*stmt->ard, column, c_type, target, buffer_length, indicator);
    return KVFB_LEAVE(stmt->error_header, "SQLBindCol", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLFetch(SQLHSTMT handle)
{
    KVFB_LOCK_STATEMENT(handle, "SQLFetch");
    STATEMENT_CALL("SQLFetch", handle, "(%p)");
    // Non-forward-only cursors fetch through fetch_scroll, and forward-only blocks or bind offsets
    // go through fetch_rowset. A single row updates the rows-fetched count (1 on success or with
    // info, 0 otherwise). It sets the row status except after SQL_NO_DATA.
    if (stmt->cursor_type != SQL_CURSOR_FORWARD_ONLY)
        return KVFB_LEAVE(stmt->error_header, "SQLFetch", fetch_scroll(*stmt, SQL_FETCH_NEXT, 0));
    if (stmt->ard->array_size > 1 || stmt->ard->bind_offset_ptr)
        return KVFB_LEAVE(stmt->error_header, "SQLFetch", fetch_rowset(*stmt));
    SQLRETURN rc = fetch_row(*stmt);
    if (stmt->ird.rows_processed_ptr) *stmt->ird.rows_processed_ptr = SQL_SUCCEEDED(rc) ? 1 : 0;
    if (stmt->ird.array_status_ptr && rc != SQL_NO_DATA)
        *stmt->ird.array_status_ptr = rc == SQL_ERROR     ? SQL_ROW_ERROR
                                : rc == SQL_SUCCESS ? SQL_ROW_SUCCESS
                                                    : SQL_ROW_SUCCESS_WITH_INFO;
    return KVFB_LEAVE(stmt->error_header, "SQLFetch", rc);
}

KVFB_API SQLRETURN SQL_API SQLFetchScroll(SQLHSTMT handle, SQLSMALLINT orientation, SQLLEN offset)
{
    // SQL_FETCH_NEXT is handed to SQLFetch before this function takes the lock, because SQLFetch
    // takes the lock itself.
    if (orientation == SQL_FETCH_NEXT) return SQLFetch(handle);
    KVFB_LOCK_STATEMENT(handle, "SQLFetchScroll");
    STATEMENT_CALL("SQLFetchScroll", handle, "(%p, %i, %l)", orientation, offset);
    // Any other orientation on a forward-only cursor is HY106.
    if (stmt->cursor_type == SQL_CURSOR_FORWARD_ONLY)
        return KVFB_LEAVE(stmt->error_header, "SQLFetchScroll",
                          post(stmt->error_header, "HY106", "Fetch type out of range: the cursor is forward-only"));
    return KVFB_LEAVE(stmt->error_header, "SQLFetchScroll", fetch_scroll(*stmt, orientation, offset));
}

KVFB_API SQLRETURN SQL_API SQLSetPos(SQLHSTMT handle, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock)
{
    KVFB_LOCK_STATEMENT(handle, "SQLSetPos");
    STATEMENT_CALL("SQLSetPos", handle, "(%p, %l, %u, %u)", SQLLEN(row), int(operation), int(lock));
    return KVFB_LEAVE(stmt->error_header, "SQLSetPos", set_position(*stmt, row, operation, lock));
}

KVFB_API SQLRETURN SQL_API SQLGetData(SQLHSTMT handle, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                                      SQLLEN buffer_length, SQLLEN *indicator)
{
    KVFB_LOCK_STATEMENT(handle, "SQLGetData");
    STATEMENT_CALL("SQLGetData", handle, "(%p, %u, %i)", int(column), c_type);
    // With a scroll cursor, the current row is loaded into stmt.row before any check on it.
    if (stmt->scroll && !load_current_row(*stmt)) return KVFB_LEAVE(stmt->error_header, "SQLGetData", SQL_ERROR);
    // A forward-only cursor keeps only the last row of a block, where
    // SQLGetData would read the first (no SQL_GD_BLOCK for it).
    if (stmt->cursor_type == SQL_CURSOR_FORWARD_ONLY && stmt->ard->array_size > 1)
        return KVFB_LEAVE(stmt->error_header, "SQLGetData",
                          post(stmt->error_header, "HYC00",
                               "Optional feature not implemented: SQLGetData in a forward-only cursor's block of rows"));
    if (!stmt->has_row)
        return KVFB_LEAVE(stmt->error_header, "SQLGetData", post(stmt->error_header, "24000", "Invalid cursor state"));
    if (column < 1 || column > stmt->row.size())
        return KVFB_LEAVE(stmt->error_header, "SQLGetData",
                          post(stmt->error_header, "07009", "Invalid descriptor index"));
    // piece records how far a column has been read across SQLGetData calls. Reading the same
    // column again continues where it stopped, and any other column starts from its beginning.
    if (stmt->piece.column != column) {
        stmt->piece = {};
        stmt->piece.column = column;
    }
    // SQL_ARD_TYPE: the column's ARD record gives the type and its precisions.
    const DescriptorRecord *ard = nullptr;
    // An unbound column uses a static empty record, so it gets that record's concise type and
    // precisions.
    if (c_type == SQL_ARD_TYPE) {
        static const DescriptorRecord unbound{};
        ard = column <= stmt->ard->records.size() ? &stmt->ard->records[column - 1] : &unbound;
        c_type = ard->concise_type;
    }
    return KVFB_LEAVE(
        stmt->error_header, "SQLGetData",
        deliver(*stmt, column, stmt->row[column - 1], c_type, target, buffer_length, indicator, &stmt->piece, ard));
}

KVFB_API SQLRETURN SQL_API SQLRowCount(SQLHSTMT handle, SQLLEN *count)
{
    KVFB_LOCK_STATEMENT(handle, "SQLRowCount");
    STATEMENT_CALL("SQLRowCount", handle, "(%p)");
    // Reports the count from the last run_statement, with no check of the statement's state.
    if (count) *count = stmt->row_count;
    return KVFB_LEAVE(stmt->error_header, "SQLRowCount", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLMoreResults(SQLHSTMT handle)
{
    KVFB_LOCK_STATEMENT(handle, "SQLMoreResults");
    STATEMENT_CALL("SQLMoreResults", handle, "(%p)");
    // Only one result is ever produced. Any cursor is closed, its outcome is not used, and the
    // call always reports no more results.
    close_cursor(*stmt);
    return KVFB_LEAVE(stmt->error_header, "SQLMoreResults", SQL_NO_DATA);
}

KVFB_API SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT handle)
{
    KVFB_LOCK_STATEMENT(handle, "SQLCloseCursor");
    STATEMENT_CALL("SQLCloseCursor", handle, "(%p)");
    // Unlike SQLFreeStmt with SQL_CLOSE, which succeeds without a cursor, this call requires an
    // open cursor.
    if (stmt->state != KV_STMT_FETCHING)
        return KVFB_LEAVE(stmt->error_header, "SQLCloseCursor",
                          post(stmt->error_header, "24000", "Invalid cursor state"));
    return KVFB_LEAVE(stmt->error_header, "SQLCloseCursor", close_cursor(*stmt));
}

KVFB_API SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT handle, SQLUSMALLINT option)
{
    // SQL_DROP frees the handle before any lock or diagnostics setup.
    if (option == SQL_DROP) return SQLFreeHandle(SQL_HANDLE_STMT, handle);
    KVFB_LOCK_STATEMENT(handle, "SQLFreeStmt");
    STATEMENT_CALL("SQLFreeStmt", handle, "(%p, %u)", int(option));
    SQLRETURN rc = SQL_SUCCESS;
    switch (option) {
    case SQL_CLOSE: rc = close_cursor(*stmt); break;
    // SQL_UNBIND clears every ARD record, SQL_RESET_PARAMS calls reset_parameters, and any other
    // option is HY092.
    case SQL_UNBIND: stmt->ard->records.clear(); break;
    case SQL_RESET_PARAMS: reset_parameters(*stmt); break;
    default: rc = post(stmt->error_header, "HY092", "Invalid attribute/option identifier");
    }
    return KVFB_LEAVE(stmt->error_header, "SQLFreeStmt", rc);
}

KVFB_API SQLRETURN SQL_API SQLCancel(SQLHSTMT handle)
{
    // Called from another thread while the statement's call runs or waits:
    // takes no lock that a running call holds (see cancel_statement).
    Statement *stmt = statement(handle);
    // Unlike the other entry points, it neither resets diagnostics nor calls use_transaction
    // before cancel_statement.
    if (!stmt) return SQL_INVALID_HANDLE;
    KVFB_TRACE("SQLCancel(%p)", handle);
    return cancel_statement(*stmt);
}

KVFB_API SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    KVFB_LOCK_STATEMENT(handle, "SQLSetStmtAttr");
    // The length argument is unused. Each attribute reads value either as an integer or as a
    // pointer.
    STATEMENT_CALL("SQLSetStmtAttr", handle, "(%p, %I)", attribute);
    return KVFB_LEAVE(stmt->error_header, "SQLSetStmtAttr", set_statement_attribute(*stmt, attribute, value));
}

KVFB_API SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                          SQLINTEGER *length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLGetStmtAttr");
    STATEMENT_CALL("SQLGetStmtAttr", handle, "(%p, %I)", attribute);
    return KVFB_LEAVE(stmt->error_header, "SQLGetStmtAttr", get_statement_attribute(*stmt, attribute, value, length));
}

KVFB_API SQLRETURN SQL_API SQLSetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLSetCursorName");
    STATEMENT_CALL("SQLSetCursorName", handle, "(%p, %S)", name, SQLINTEGER(length));
    return KVFB_LEAVE(stmt->error_header, "SQLSetCursorName", set_cursor_name(*stmt, input_text(name, length)));
}

KVFB_API SQLRETURN SQL_API SQLGetCursorName(SQLHSTMT handle, SQLCHAR *name, SQLSMALLINT max, SQLSMALLINT *length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLGetCursorName");
    STATEMENT_CALL("SQLGetCursorName", handle, "(%p)");
    // A name is generated only when the statement has none. A failed generation is HY001.
    if (!stmt->cursor_name[0] && generate_cursor_name(stmt) != 0)
        return KVFB_LEAVE(stmt->error_header, "SQLGetCursorName",
                          post(stmt->error_header, "HY001", "Memory allocation error"));
    // The name is copied with copy_str_buffer, and 01004 is warned when it is truncated into a
    // given buffer.
    if (copy_str_buffer(reinterpret_cast<char *>(name), max, length, get_cursor_name(stmt)) == 1 && name)
        warn(stmt->error_header, "01004", "String data, right truncated");
    return KVFB_LEAVE(stmt->error_header, "SQLGetCursorName", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLBindParameter(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                                            SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                                            SQLLEN buffer_length, SQLLEN *indicator)
{
    KVFB_LOCK_STATEMENT(handle, "SQLBindParameter");
    STATEMENT_CALL("SQLBindParameter", handle, "(%p, %u, %i, %i)", int(number), c_type, sql_type);
    return KVFB_LEAVE(
        stmt->error_header, "SQLBindParameter",
        bind_parameter(*stmt, number, io, c_type, sql_type, size, digits, value, buffer_length, indicator));
}

KVFB_API SQLRETURN SQL_API SQLNumParams(SQLHSTMT handle, SQLSMALLINT *count)
{
    KVFB_LOCK_STATEMENT(handle, "SQLNumParams");
    STATEMENT_CALL("SQLNumParams", handle, "(%p)");
    if (!stmt->prepared)
        return KVFB_LEAVE(stmt->error_header, "SQLNumParams",
                          post(stmt->error_header, "HY010", "Function sequence error"));
    // The parameter count is narrowed to SQLSMALLINT.
    if (count) *count = static_cast<SQLSMALLINT>(stmt->fb.parameters().size());
    return KVFB_LEAVE(stmt->error_header, "SQLNumParams", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLDescribeParam(SQLHSTMT handle, SQLUSMALLINT number, SQLSMALLINT *type, SQLULEN *size,
                                            SQLSMALLINT *digits, SQLSMALLINT *nullable)
{
    KVFB_LOCK_STATEMENT(handle, "SQLDescribeParam");
    STATEMENT_CALL("SQLDescribeParam", handle, "(%p, %u)", int(number));
    if (!stmt->prepared)
        return KVFB_LEAVE(stmt->error_header, "SQLDescribeParam",
                          post(stmt->error_header, "HY010", "Function sequence error"));
    // Parameters are numbered from 1 and must not exceed the prepared count, or the call fails
    // with 07009.
    if (number < 1 || number > stmt->fb.parameters().size())
        return KVFB_LEAVE(stmt->error_header, "SQLDescribeParam",
                          post(stmt->error_header, "07009", "Invalid descriptor index"));
    FieldType t = describe_parameter(*stmt, number - 1);
    if (type) *type = t.sql_type;
    if (size) *size = SQLULEN(t.description.column_size);
    if (digits) *digits = t.description.decimal_digits;
    // Every parameter is reported nullable, whatever its description says.
    if (nullable) *nullable = SQL_NULLABLE;
    return KVFB_LEAVE(stmt->error_header, "SQLDescribeParam", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLParamData(SQLHSTMT handle, SQLPOINTER *token)
{
    KVFB_LOCK_STATEMENT(handle, "SQLParamData");
    STATEMENT_CALL("SQLParamData", handle, "(%p)");
    return KVFB_LEAVE(stmt->error_header, "SQLParamData", param_data(*stmt, token));
}

KVFB_API SQLRETURN SQL_API SQLPutData(SQLHSTMT handle, SQLPOINTER data, SQLLEN length)
{
    KVFB_LOCK_STATEMENT(handle, "SQLPutData");
    STATEMENT_CALL("SQLPutData", handle, "(%p, %l)", length);
    return KVFB_LEAVE(stmt->error_header, "SQLPutData", put_data(*stmt, data, length));
}

} // extern "C"
