// SPDX-License-Identifier: MIT
/*
** Handles, their attributes and their diagnostics: SQLAllocHandle and
** SQLFreeHandle build and release the tree of MemHandles (environment >
** connection > statement), each with its ErrorHeader; the diagnostic calls
** read the library's records; the helpers here post errors and trace calls.
** Also the locks of the calls, SQLCancel's work and the query time-out's
** watchdog.
*/
#include "entry.h"

#include <cstring>
#include <ctime>

namespace kvfb {

// A success becomes SQL_SUCCESS_WITH_INFO when the header holds any record, such as a warning
// posted on the way, and the final code is stored in the header; with a null header rc comes back
// unchanged.
SQLRETURN finish(ErrorHeader *header, SQLRETURN rc)
{
    if (header) {
        if (rc == SQL_SUCCESS && header->record_count > 0) rc = SQL_SUCCESS_WITH_INFO;
        SetReturnCode(header, rc);
    }
    return rc;
}

// Logs rc under trace_calls with the caller's file, line and format, then returns it unchanged, so
// it can wrap a return expression.
SQLRETURN traced_exit(SQLRETURN rc, const char *file, int line, const char *format)
{
    log_message(file, line, trace_calls, format, rc);
    return rc;
}

// Records the diagnostic and returns SQL_ERROR, so a caller can `return post(...)`; the header's
// return code is left for the caller's exit to set.
SQLRETURN post(ErrorHeader *header, const char *sqlstate, std::string_view message)
{
    post_diagnostic(header, vendor, sqlstate, message);
    return SQL_ERROR;
}

// Records a diagnostic but leaves the return value to the caller; because the header now has a
// record, finish turns a later SQL_SUCCESS into SQL_SUCCESS_WITH_INFO.
void warn(ErrorHeader *header, const char *sqlstate, std::string_view message)
{
    post_diagnostic(header, vendor, sqlstate, message);
}

// Unlike post, it carries a native error and sets the header's return code at once; a null header
// records nothing but still gives SQL_ERROR.
SQLRETURN post_failure(ErrorHeader *header, const char *sqlstate, std::string_view message, int native_error)
{
    if (!header) return SQL_ERROR;
    post_diagnostic(header, vendor, sqlstate, message, native_error);
    SetReturnCode(header, SQL_ERROR);
    return SQL_ERROR;
}

// The SQLSTATE comes from failure_state, which sees the connection as well as the error; the
// native error is the Firebird SQL code and the text the client's joined messages.
SQLRETURN post_firebird(Statement &stmt, const fbapi::Error &error)
{
    return post_failure(stmt.error_header, failure_state(*stmt.conn, error), error.message, error.sqlcode);
}

// The same for a call made on the connection itself.
SQLRETURN post_firebird(Connection &conn, const fbapi::Error &error)
{
    return post_failure(conn.error_header, failure_state(conn, error), error.message, error.sqlcode);
}

Connection::~Connection()
{
    if (profile) close_registry(profile);
}

// Unlinks the statement from its connection's list, so no later walk of conn->statements reaches a
// destroyed record, after dropping its cursor name from the registry.
Statement::~Statement()
{
    if (cursor_name[0]) remove_cursor_name(this, cursor_name);
    if (conn) std::erase(conn->statements, this);
}

// --- locks and cancel ------------------------------------------------------

// StatementCall's states of a statement (Statement::call_state).
enum : int { call_idle, call_waiting, call_cancelled };

// Takes the statement's lock, then the connection's. While it waits between them call_state is
// call_waiting, which cancel_statement may switch to call_cancelled; the exchange back to
// call_idle both reads and clears that mark. From the moment holder is set, under cancel_lock, a
// cancel goes to the server instead.
StatementCall::StatementCall(Statement *stmt) : stmt_(stmt)
{
    if (!stmt_) return;
    stmt_->lock.lock();
    stmt_->call_state.store(call_waiting);
    stmt_->conn->lock.lock();
    cancelled_ = stmt_->call_state.exchange(call_idle) == call_cancelled;
    std::lock_guard guard(stmt_->conn->cancel_lock);
    stmt_->conn->holder = stmt_;
}

StatementCall::~StatementCall()
{
    if (!stmt_) return;
    Connection *conn = stmt_->conn;
    {
        // A cancel that came too late for this call must not reach the next.
        std::lock_guard guard(conn->cancel_lock);
        conn->holder = nullptr;
        stmt_->cancel_requested = 0;
        stmt_->timed_out = false;
    }
    // The connection's lock is let go before the statement's, the reverse of the constructor's
    // order.
    conn->lock.unlock();
    stmt_->lock.unlock();
}

// Reports a call that SQLCancel stopped while it waited for the connection. With the deadline
// cleared and cancel_requested set, check_timeout reports the cancel rather than an earlier
// time-out; the deadline is put back afterwards for later calls. The trace shows what finish makes
// of rc, but rc is returned as check_timeout gave it.
SQLRETURN cancelled_call(Statement &stmt, const char *name)
{
    SetupErrorHeader(stmt.error_header, stmt.error_header->dynamic_function_code);
    SQLRETURN rc;
    {
        // The time-out of an earlier call must not be reported instead.
        std::lock_guard guard(stmt.conn->cancel_lock);
        time_t deadline = stmt.deadline;
        stmt.deadline = 0;
        stmt.cancel_requested = 1;
        rc = static_cast<SQLRETURN>(check_timeout(&stmt));
        stmt.deadline = deadline;
    }
    log_message(__FILE__, __LINE__, trace_calls, "%s = %e", name, int(finish(stmt.error_header, rc)));
    return rc;
}

// ODBC 3: a statement with nothing running is left as it is (but a
// SQLPutData sequence ends); a call waiting for the connection gives up with
// HY008 when it gets it; the statement whose call holds the connection has
// its request cancelled in the server (fb_cancel_operation acts on the whole
// attachment, hence only then), and the call reports HY008.
SQLRETURN cancel_statement(Statement &stmt)
{
    int waiting = call_waiting;
    // The exchange succeeds only while a StatementCall constructor sits between its two locks;
    // nothing else is touched, because that call finds the mark itself.
    if (stmt.call_state.compare_exchange_strong(waiting, call_cancelled)) return SQL_SUCCESS;
    Connection *conn = stmt.conn;
    {
        std::lock_guard guard(conn->cancel_lock);
        // holder is compared under cancel_lock, which StatementCall's destructor also takes to
        // clear it, so the call cannot end between this test and db.cancel().
        if (conn->holder == &stmt) {
            stmt.cancel_requested = 1;
            conn->db.cancel();
            return SQL_SUCCESS;
        }
    }
    // Only the statement's own calls look at need_data, under its lock; the
    // connection's lock is not waited for (another statement may hold it).
    std::unique_lock idle(stmt.lock, std::try_to_lock);
    // The lock was free, so no call on the statement is running: an unfinished SQLPutData sequence
    // is dropped. When the lock is taken, nothing is reset.
    if (idle.owns_lock()) {
        stmt.need_data = 0;
        abandon_parameter_rows(stmt);
    }
    return SQL_SUCCESS;
}

// Turns the cancel of a request into the call's result through check_timeout, under cancel_lock so
// time_out cannot set timed_out halfway.
int report_cancel(Statement &stmt)
{
    std::lock_guard guard(stmt.conn->cancel_lock);
    if (stmt.timed_out) {
        // The watchdog measured the time-out to the millisecond; check_timeout
        // counts whole seconds and may not see the deadline passed yet.
        stmt.timed_out = false;
        // A deadline of 1 is long past on check_timeout's whole-second clock, so the watchdog's
        // time-out is reported even when fewer than a full second has passed by that clock.
        stmt.deadline = 1;
    }
    return check_timeout(&stmt);
}

// Runs on the watchdog's thread. Testing holder under cancel_lock means the server cancel is
// raised only while this statement's call still holds the connection; timed_out lets report_cancel
// tell a time-out from SQLCancel.
void time_out(Statement *stmt)
{
    Connection *conn = stmt->conn;
    std::lock_guard guard(conn->cancel_lock);
    if (conn->holder != stmt) return; // its call is over
    stmt->timed_out = true;
    conn->db.cancel();
}

// --- the watchdog of query time-outs ---------------------------------------

Watchdog::~Watchdog()
{
    {
        // stop_ is set under mutex_ so run cannot test it and then start waiting after the notify;
        // join waits for run to return, when the thread was ever started.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

// One statement and its due time are watched at a time; arming replaces any earlier pair. The
// thread starts on the first arm and lives until the watchdog is destroyed; the notify after the
// lock is let go makes run re-read due_.
void Watchdog::arm(Statement *stmt, Clock::time_point due)
{
    {
        std::lock_guard lock(mutex_);
        stmt_ = stmt;
        due_ = due;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void Watchdog::disarm()
{
    // Once disarm returns, run cannot take the statement; a time_out already under way holds
    // mutex_, so disarm waits for it to end.
    std::lock_guard lock(mutex_);
    stmt_ = nullptr;
}

// Holds mutex_ except while waiting. With nothing armed it waits for a notify; before the due time
// it waits until due_, a notify or a spurious wake, and looks again. Armed with due = now + 5 s,
// wait_until returns after 5 s, now >= due_, and the statement is taken and cleared so it fires
// only once.
void Watchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!stmt_) {
            wake_.wait(lock);
            continue;
        }
        if (Clock::now() < due_) {
            wake_.wait_until(lock, due_);
            continue; // disarmed, re-armed or due: look again
        }
        Statement *stmt = stmt_;
        stmt_ = nullptr;
        time_out(stmt); // under mutex_: a disarmed statement is never cancelled
    }
}

} // namespace kvfb

using namespace kvfb;

namespace {

// The root record has no parent memory; it answers as ODBC 3 until SQLSetEnvAttr sets another
// version.
SQLRETURN alloc_environment(SQLHANDLE *out)
{
    Environment *env = make_record<Environment>(nullptr);
    if (!env) return SQL_ERROR;
    env->kind = KV_KIND_ENVIRONMENT;
    env->odbc_version = SQL_OV_ODBC3;
    env->error_header = CreateErrorHeader(env->mem, env);
    *out = env;
    return SQL_SUCCESS;
}

// The connection's memory is made below the environment's, which is what free_environment_handle
// checks through env->mem->children; the handle given out is the DriverConnection base.
SQLRETURN alloc_connection(Environment *env, SQLHANDLE *out)
{
    Connection *conn = make_record<Connection>(env->mem);
    if (!conn) return post(env->error_header, "HY001", "Memory allocation error");
    conn->kind = KV_KIND_CONNECTION;
    conn->env = env;
    conn->error_header = CreateErrorHeader(conn->mem, env);
    init_con_str(&conn->attributes);
    *out = static_cast<DriverConnection *>(conn);
    return SQL_SUCCESS;
}

// Only on an attached connection (08003 otherwise). When the error header or the implicit
// descriptors cannot be made, the half-built record is released and HY001 posted on the
// connection; a complete statement is added to conn->statements, which Statement's destructor
// undoes.
SQLRETURN alloc_statement(Connection *conn, SQLHANDLE *out)
{
    if (!conn->db.attached()) return post(conn->error_header, "08003", "Connection not open");
    Statement *stmt = make_record<Statement>(conn->mem, conn);
    if (!stmt) return post(conn->error_header, "HY001", "Memory allocation error");
    stmt->kind = KV_KIND_STATEMENT;
    stmt->connection = conn;
    stmt->error_header = CreateErrorHeader(stmt->mem, conn->env);
    if (!stmt->error_header || !init_implicit_descriptors(*stmt)) {
        kv_mem_release_handle(stmt->mem);
        return post(conn->error_header, "HY001", "Memory allocation error");
    }
    conn->statements.push_back(stmt);
    *out = static_cast<DriverStatement *>(stmt);
    return SQL_SUCCESS;
}

// Pending parameter rows and the open cursor are dropped before the statement's memory is
// released.
SQLRETURN free_statement_handle(Statement *stmt)
{
    abandon_parameter_rows(*stmt);
    close_cursor(*stmt);
    kv_mem_release_handle(stmt->mem);
    return SQL_SUCCESS;
}

SQLRETURN free_connection_handle(Connection *conn)
{
    // While attached the handle stays valid and HY010 is posted on it.
    if (conn->db.attached()) return post(conn->error_header, "HY010", "Function sequence error: still connected");
    kv_mem_release_handle(conn->mem);
    return SQL_SUCCESS;
}

SQLRETURN free_environment_handle(Environment *env)
{
    // The connections' handles hang below the environment's.
    if (env->mem->children) return post(env->error_header, "HY010", "Function sequence error: connections remain");
    kv_mem_release_handle(env->mem);
    return SQL_SUCCESS;
}

// Null for an unknown type or for a handle that is not of that type, which the diagnostic calls
// turn into SQL_INVALID_HANDLE.
ErrorHeader *header_of(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV: return environment(handle) ? environment(handle)->error_header : nullptr;
    case SQL_HANDLE_DBC: return connection(handle) ? connection(handle)->error_header : nullptr;
    case SQL_HANDLE_STMT: return statement(handle) ? statement(handle)->error_header : nullptr;
    case SQL_HANDLE_DESC: return descriptor(handle) ? descriptor(handle)->error_header : nullptr;
    default: return nullptr;
    }
}

// The lock of the handle whose diagnostics are read. A statement's are read
// under its own lock and its connection's, as any call on it.
class DiagnosticLock {
public:
    // Environments, connections and descriptors take their record's HandleLock; a statement takes
    // no handle lock but a StatementCall, so reading its diagnostics waits for any call running on
    // it or its connection.
    DiagnosticLock(SQLSMALLINT type, SQLHANDLE handle)
        : handle_lock_(type == SQL_HANDLE_ENV    ? lock_of(environment(handle))
                       : type == SQL_HANDLE_DBC  ? lock_of(connection(handle))
                       : type == SQL_HANDLE_DESC ? lock_of(descriptor(handle))
                                                 : nullptr),
          statement_call_(type == SQL_HANDLE_STMT ? statement(handle) : nullptr)
    {
    }

private:
    HandleLock handle_lock_;
    StatementCall statement_call_;
};

// Expects a handle that header_of already accepted; the default case serves statements. Each type
// reads the version from its environment.
int version_of(SQLSMALLINT type, SQLHANDLE handle)
{
    switch (type) {
    case SQL_HANDLE_ENV: return environment(handle)->odbc_version;
    case SQL_HANDLE_DBC: return connection(handle)->env->odbc_version;
    case SQL_HANDLE_DESC: return descriptor(handle)->conn->env->odbc_version;
    default: return statement(handle)->conn->env->odbc_version;
    }
}

} // namespace

extern "C" {

// A null output gives SQL_ERROR with nowhere to post a record; *output is cleared first, so every
// later failure leaves a null handle. Each child is made under its parent's lock and its errors go
// to the parent's header; an unknown type gives SQL_ERROR.
KVFB_API SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT type, SQLHANDLE input, SQLHANDLE *output)
{
    KVFB_TRACE("SQLAllocHandle(%i, %p, %p)", type, input, static_cast<void *>(output));
    if (!output) return SQL_ERROR;
    *output = SQL_NULL_HANDLE;
    if (type == SQL_HANDLE_ENV) return KVFB_LEAVE(nullptr, "SQLAllocHandle", alloc_environment(output));
    if (type == SQL_HANDLE_DBC) {
        KVFB_LOCK_ENVIRONMENT(input);
        Environment *env = environment(input);
        if (!env) return SQL_INVALID_HANDLE;
        SetupErrorHeader(env->error_header, 0);
        return KVFB_LEAVE(env->error_header, "SQLAllocHandle", alloc_connection(env, output));
    }
    if (type == SQL_HANDLE_STMT) {
        KVFB_LOCK_CONNECTION(input);
        Connection *conn = connection(input);
        if (!conn) return SQL_INVALID_HANDLE;
        SetupErrorHeader(conn->error_header, 0);
        return KVFB_LEAVE(conn->error_header, "SQLAllocHandle", alloc_statement(conn, output));
    }
    if (type == SQL_HANDLE_DESC) {
        KVFB_LOCK_CONNECTION(input);
        Connection *conn = connection(input);
        if (!conn) return SQL_INVALID_HANDLE;
        SetupErrorHeader(conn->error_header, 0);
        return KVFB_LEAVE(conn->error_header, "SQLAllocHandle", allocate_descriptor(*conn, output));
    }
    return SQL_ERROR;
}

// For environments and connections the lock is held only while the refusing case is tested and
// reported on the record's own header; the freeing itself runs after the guard is gone, and its
// exit is traced with no header because the record no longer exists.
KVFB_API SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT type, SQLHANDLE handle)
{
    // The application frees a handle no other thread uses any more, so a
    // record's lock is let go before the record itself goes.
    KVFB_TRACE("SQLFreeHandle(%i, %p)", type, handle);
    switch (type) {
    case SQL_HANDLE_ENV: {
        Environment *env = environment(handle);
        if (!env) return SQL_INVALID_HANDLE;
        {
            std::lock_guard guard(env->lock);
            SetupErrorHeader(env->error_header, 0);
            if (env->mem->children)
                return KVFB_LEAVE(env->error_header, "SQLFreeHandle", free_environment_handle(env));
        }
        return KVFB_LEAVE(nullptr, "SQLFreeHandle", free_environment_handle(env));
    }
    case SQL_HANDLE_DBC: {
        Connection *conn = connection(handle);
        if (!conn) return SQL_INVALID_HANDLE;
        {
            std::lock_guard guard(conn->lock);
            SetupErrorHeader(conn->error_header, 0);
            if (conn->db.attached())
                return KVFB_LEAVE(conn->error_header, "SQLFreeHandle", free_connection_handle(conn));
        }
        return KVFB_LEAVE(nullptr, "SQLFreeHandle", free_connection_handle(conn));
    }
    case SQL_HANDLE_STMT: {
        Statement *stmt = statement(handle);
        if (!stmt) return SQL_INVALID_HANDLE;
        // Only the connection's lock is taken; the statement's own lock is not.
        std::lock_guard guard(stmt->conn->lock); // the connection's list of statements changes
        return KVFB_LEAVE(nullptr, "SQLFreeHandle", free_statement_handle(stmt));
    }
    case SQL_HANDLE_DESC: {
        Descriptor *desc = descriptor(handle);
        if (!desc) return SQL_INVALID_HANDLE;
        std::lock_guard guard(desc->conn->lock); // its statements change
        SetupErrorHeader(desc->error_header, 0);
        // An automatically allocated descriptor reports the outcome on its own header, which
        // outlives the call; any other is traced with no header.
        if (desc->alloc_type == SQL_DESC_ALLOC_AUTO)
            return KVFB_LEAVE(desc->error_header, "SQLFreeHandle", free_descriptor_handle(*desc));
        return KVFB_LEAVE(nullptr, "SQLFreeHandle", free_descriptor_handle(*desc));
    }
    default: return SQL_INVALID_HANDLE;
    }
}

// The value arrives as an integer carried in the pointer. SQL_OV_ODBC3_80 is stored as 3. The
// header's version is updated even after HY024, so the diagnostics follow the environment's
// version. Output NTS, pooling and pool matching are accepted and ignored.
KVFB_API SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    KVFB_LOCK_ENVIRONMENT(handle);
    KVFB_TRACE("SQLSetEnvAttr(%p, %I)", handle, attribute);
    Environment *env = environment(handle);
    if (!env) return SQL_INVALID_HANDLE;
    SetupErrorHeader(env->error_header, 0);
    SQLRETURN rc = SQL_SUCCESS;
    auto number = static_cast<SQLINTEGER>(reinterpret_cast<intptr_t>(value));
    if (attribute == SQL_ATTR_ODBC_VERSION) {
        if (number == SQL_OV_ODBC2 || number == SQL_OV_ODBC3 || number == SQL_OV_ODBC3_80)
            env->odbc_version = number == SQL_OV_ODBC2 ? 2 : 3;
        else
            rc = post(env->error_header, "HY024", "Invalid attribute value");
        env->error_header->odbc_version = env->odbc_version;
    } else if (attribute != SQL_ATTR_OUTPUT_NTS && attribute != SQL_ATTR_CONNECTION_POOLING &&
               attribute != SQL_ATTR_CP_MATCH) {
        rc = post(env->error_header, "HY092", "Invalid attribute/option identifier");
    }
    return KVFB_LEAVE(env->error_header, "SQLSetEnvAttr", rc);
}

// The result is always written as 32 bits whatever the buffer length; pooling and pool matching
// read as 0, output NTS as true.
KVFB_API SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER,
                                         SQLINTEGER *length)
{
    KVFB_LOCK_ENVIRONMENT(handle);
    KVFB_TRACE("SQLGetEnvAttr(%p, %I)", handle, attribute);
    Environment *env = environment(handle);
    if (!env) return SQL_INVALID_HANDLE;
    SetupErrorHeader(env->error_header, 0);
    SQLINTEGER result = 0;
    if (attribute == SQL_ATTR_ODBC_VERSION)
        result = env->odbc_version == 2 ? SQL_OV_ODBC2 : SQL_OV_ODBC3;
    else if (attribute == SQL_ATTR_OUTPUT_NTS)
        result = SQL_TRUE;
    else if (attribute != SQL_ATTR_CONNECTION_POOLING && attribute != SQL_ATTR_CP_MATCH)
        return KVFB_LEAVE(env->error_header, "SQLGetEnvAttr",
                          post(env->error_header, "HY092", "Invalid attribute/option identifier"));
    if (value) std::memcpy(value, &result, sizeof result);
    if (length) *length = sizeof result;
    return KVFB_LEAVE(env->error_header, "SQLGetEnvAttr", SQL_SUCCESS);
}

KVFB_API SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLCHAR *sqlstate,
                                         SQLINTEGER *native, SQLCHAR *message, SQLSMALLINT buffer_length,
                                         SQLSMALLINT *text_length)
{
    DiagnosticLock lock(type, handle);
    ErrorHeader *header = header_of(type, handle);
    if (!header) return SQL_INVALID_HANDLE;
    // Only a negative buffer length is refused here; the outputs are written only when a record
    // was found, the SQLSTATE as six bytes with its terminator.
    if (buffer_length < 0) return SQL_ERROR;
    char state[6] = "";
    int32_t code = 0;
    int16_t length = 0;
    int rc = GetDiagRec(header, record, state, &code, reinterpret_cast<char *>(message), buffer_length, &length);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        if (sqlstate) std::memcpy(sqlstate, state, 6);
        if (native) *native = code;
        if (text_length) *text_length = length;
    }
    return static_cast<SQLRETURN>(rc);
}

KVFB_API SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT record, SQLSMALLINT field,
                                           SQLPOINTER value, SQLSMALLINT buffer_length, SQLSMALLINT *text_length)
{
    DiagnosticLock lock(type, handle);
    ErrorHeader *header = header_of(type, handle);
    if (!header) return SQL_INVALID_HANDLE;
    // Row counts and the cursor row count are SQLLEN wide; the library stores 32 bits.
    if (record == 0 && (field == SQL_DIAG_ROW_COUNT || field == SQL_DIAG_CURSOR_ROW_COUNT)) {
        SQLLEN count = type == SQL_HANDLE_STMT ? statement(handle)->row_count : 0;
        if (value) std::memcpy(value, &count, sizeof count);
        return SQL_SUCCESS;
    }
    int16_t length = 0;
    int rc = GetDiagField(version_of(type, handle), header, record, field, value, buffer_length, &length);
    if (text_length) *text_length = length;
    return static_cast<SQLRETURN>(rc);
}

// The value is an integer carried in the pointer. Autocommit and isolation go through calls that
// can fail; the access mode is only recorded in the connection's transaction options. Login
// time-out is stored; the connection time-out and the other listed attributes are accepted and
// ignored, any other gives HYC00.
KVFB_API SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER)
{
    KVFB_LOCK_CONNECTION(handle);
    KVFB_TRACE("SQLSetConnectAttr(%p, %I)", handle, attribute);
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    auto number = static_cast<SQLUINTEGER>(reinterpret_cast<uintptr_t>(value));
    SQLRETURN rc = SQL_SUCCESS;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: rc = set_autocommit(*conn, number == SQL_AUTOCOMMIT_ON); break;
    case SQL_ATTR_LOGIN_TIMEOUT: conn->login_timeout = number; break;
    case SQL_ATTR_CONNECTION_TIMEOUT: break;
    case SQL_ATTR_ACCESS_MODE: conn->transaction.read_only = number == SQL_MODE_READ_ONLY; break;
    case SQL_ATTR_TXN_ISOLATION: rc = set_isolation(*conn, number); break;
    case SQL_ATTR_CURRENT_CATALOG:
    case SQL_ATTR_QUIET_MODE:
    case SQL_ATTR_TRACE:
    case SQL_ATTR_TRACEFILE:
    case SQL_ATTR_PACKET_SIZE: break;
    default: rc = post(conn->error_header, "HYC00", "Optional feature not implemented");
    }
    return KVFB_LEAVE(conn->error_header, "SQLSetConnectAttr", rc);
}

KVFB_API SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC handle, SQLINTEGER attribute, SQLPOINTER value,
                                             SQLINTEGER buffer_length, SQLINTEGER *length)
{
    KVFB_LOCK_CONNECTION(handle);
    KVFB_TRACE("SQLGetConnectAttr(%p, %I)", handle, attribute);
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    SQLUINTEGER result = 0;
    switch (attribute) {
    case SQL_ATTR_AUTOCOMMIT: result = conn->autocommit ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF; break;
    case SQL_ATTR_LOGIN_TIMEOUT: result = conn->login_timeout; break;
    case SQL_ATTR_CONNECTION_TIMEOUT: result = 0; break;
    case SQL_ATTR_ACCESS_MODE: result = conn->transaction.read_only ? SQL_MODE_READ_ONLY : SQL_MODE_READ_WRITE; break;
    case SQL_ATTR_TXN_ISOLATION:
        // Mirrors TransactionOptions' numbering: 3 serializable, 2 repeatable read, anything else
        // read committed.
        result = conn->transaction.isolation == 3   ? SQL_TXN_SERIALIZABLE
                 : conn->transaction.isolation == 2 ? SQL_TXN_REPEATABLE_READ
                                                    : SQL_TXN_READ_COMMITTED;
        break;
    // What the connection last saw; no round trip to the server.
    case SQL_ATTR_CONNECTION_DEAD: result = connection_dead(*conn) ? SQL_CD_TRUE : SQL_CD_FALSE; break;
    // A prepare can describe the parameters in the IPD (SQL_ATTR_ENABLE_AUTO_IPD).
    case SQL_ATTR_AUTO_IPD: result = SQL_TRUE; break;
    case SQL_ATTR_CURRENT_CATALOG: {
        // The catalog is the database path; a result of 1 from the copy means it was cut, posted
        // as warning 01004 while the call returns SQL_SUCCESS.
        int rc = copy_str_bufferl(static_cast<char *>(value), buffer_length, length, conn->database_path.c_str());
        if (rc == 1) warn(conn->error_header, "01004", "String data, right truncated");
        return KVFB_LEAVE(conn->error_header, "SQLGetConnectAttr", SQL_SUCCESS);
    }
    default:
        return KVFB_LEAVE(conn->error_header, "SQLGetConnectAttr",
                          post(conn->error_header, "HY092", "Invalid attribute/option identifier"));
    }
    // Numeric attributes are written as 32 bits; buffer_length is not checked for them.
    if (value) std::memcpy(value, &result, sizeof result);
    if (length) *length = sizeof result;
    return KVFB_LEAVE(conn->error_header, "SQLGetConnectAttr", SQL_SUCCESS);
}

} // extern "C"
