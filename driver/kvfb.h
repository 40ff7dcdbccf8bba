/* SPDX-License-Identifier: MIT */
/*
** The driver's own records and the helpers its entry points share. Each
** ODBC handle is a C++ record that starts with the library's driver record
** (DriverEnvironment, DriverConnection, DriverStatement as its base) and
** lives in a block of its own MemHandle, whose destructor runs the C++
** destructor; freeing the ODBC handle releases that MemHandle and with it
** everything the library made for the handle.
*/
#ifndef KVFB_KVFB_H
#define KVFB_KVFB_H

#include <kvsupp.h>

#include "fbapi.h"
#include "sqltext.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <new>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kvfb {

// Trace category of the ODBC calls (the library's trace mask bit).
constexpr uint32_t trace_calls = 1;

// Vendor text of the driver's own diagnostics.
constexpr const char *vendor = "Kestrova ODBC Firebird";

// Makes a T on a new MemHandle below `parent`; the block's destructor runs ~T.
template <typename T, typename... Args> T *make_record(MemHandle *parent, Args &&...args)
{
    MemHandle *mem = kv_mem_alloc_handle(parent);
    if (!mem) return nullptr;
    void *block = kv_mem_alloc_ex(mem, sizeof(T), [](void *p) { static_cast<T *>(p)->~T(); });
    if (!block) {
        kv_mem_release_handle(mem);
        return nullptr;
    }
    T *record = new (block) T(static_cast<Args &&>(args)...);
    record->mem = mem;
    return record;
}

struct Environment : DriverEnvironment {
    MemHandle *mem = nullptr;
    std::mutex lock; // held by a call on the environment
};

struct Statement;

// Cancels a statement's running request once its query time-out has run
// out, measured on the monotonic clock in milliseconds; one thread per
// connection, started the first time a time-out is armed.
class Watchdog {
public:
    using Clock = std::chrono::steady_clock;
    Watchdog() = default;
    ~Watchdog();
    void arm(Statement *stmt, Clock::time_point due); // fires at `due` unless disarmed first
    void disarm();

private:
    void run();
    std::mutex mutex_;
    std::condition_variable wake_;
    std::thread thread_;
    Statement *stmt_ = nullptr; // armed for; null when disarmed
    Clock::time_point due_;
    bool stop_ = false;
};

// Called by the watchdog when `stmt`'s time is up (handles.cpp).
void time_out(Statement *stmt);

// The data source's flags that change what the driver does (the README's
// settings table); all off unless the data source or the connection string
// turns them on.
struct Settings {
    bool uidoverride = false;   // the application's UID/PWD override the data source's User/Password
    bool execproc = false;      // {call p(...)} runs as SELECT * FROM p(...)
    bool commitselect = false;  // autocommit: a query commits once its last row is fetched
    bool oldmetadata = false;   // catalogue results under their ODBC 2 column names
    bool withschema = false;    // the owner as the catalogue's schema
    bool nullschema = false;    // a schema given to the catalogue functions is ignored
};

// The data-source settings that change how types are described and
// delivered; the defaults are the answers without them.
struct TypeOptions {
    bool fixprecision = false;  // NUMERIC and DECIMAL described at 18 digits, not their storage's 4, 9 or 18
    bool simpleunicode = false; // text in UTF8 or UNICODE_FSS described as SQL_WCHAR, SQL_WVARCHAR, SQL_WLONGVARCHAR
    bool wchardefaultc = false; // SQL_C_DEFAULT of every character type is SQL_C_WCHAR
    bool padvarchar = false;    // VARCHAR values padded with blanks to their declared length, as CHAR's are
};

// The TCP socket of a connection to a server, as the driver found it
// (link.cpp); fd -1 when not known.
struct Link {
    int fd = -1;
    unsigned long inode = 0;
};

struct Connection : DriverConnection {
    Environment *env = nullptr;
    Settings settings;
    fbapi::Database db;
    fbapi::AttachOptions attach;
    fbapi::TransactionOptions transaction;
    Watchdog watchdog;
    std::mutex lock;             // held by a call on the connection or one of its statements
    std::mutex cancel_lock;      // guards `holder` and the cancel flags of its statements
    Statement *holder = nullptr; // the statement whose call holds `lock`, or null
    TypeOptions types;
    bool autocommit = true;
    bool dead = false; // the server went away (lost.cpp)
    Link link;
    SQLUINTEGER login_timeout = 0;
    Registry *profile = nullptr;
    std::string dsn, database_path;
    std::vector<Statement *> statements;
    ~Connection();
};

// One record of a descriptor: a column or a parameter as ODBC's record
// fields describe it (descriptors.cpp). In an application descriptor the
// type is a C type and the pointers are the application's buffers; in an
// implementation descriptor the type is an SQL type.
struct DescriptorRecord {
    SQLSMALLINT type = SQL_C_DEFAULT;         // SQL_DESC_TYPE: the verbose type (SQL_DATETIME, SQL_INTERVAL)
    SQLSMALLINT concise_type = SQL_C_DEFAULT; // SQL_DESC_CONCISE_TYPE
    SQLSMALLINT datetime_interval_code = 0;
    SQLINTEGER datetime_interval_precision = 0;
    SQLLEN octet_length = 0; // an application's buffer length in bytes
    SQLULEN length = 0;      // characters, bytes or digits (a parameter's column size)
    SQLSMALLINT precision = 0;
    SQLSMALLINT scale = 0;
    SQLINTEGER num_prec_radix = 0;
    SQLPOINTER data_ptr = nullptr;
    SQLLEN *indicator_ptr = nullptr;
    SQLLEN *octet_length_ptr = nullptr;
    SQLSMALLINT parameter_type = SQL_PARAM_INPUT;
    SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
    SQLSMALLINT unnamed = SQL_UNNAMED;
    std::string name;
    bool bound = false;         // set by SQLBindCol, SQLBindParameter or a descriptor write: the record is in use
    bool numeric_given = false; // PRECISION or SCALE written through the descriptor, not left at their defaults
};

// The roles of a statement's four descriptors; an explicit descriptor is
// an application descriptor (ard), whichever role a statement gives it.
enum class DescriptorKind { ard, apd, ird, ipd };

// The handle kind of descriptors, beside the library's environment,
// connection and statement kinds.
constexpr int32_t kind_descriptor = 203;

// A descriptor: ODBC's header fields and its records, record n at
// records[n - 1], so that SQL_DESC_COUNT is records.size() (but the IRD's,
// which describes the prepared statement's columns). Each statement owns
// four implicit ones; the application may allocate explicit ones on a
// connection and use them as a statement's ARD or APD. Both kinds are
// ODBC descriptor handles.
struct Descriptor : DriverHandle {
    DescriptorKind role = DescriptorKind::ard;
    SQLSMALLINT alloc_type = SQL_DESC_ALLOC_AUTO;
    SQLULEN array_size = 1;                      // rows of a rowset or parameter set (ARD, APD)
    SQLUSMALLINT *array_status_ptr = nullptr;    // row status (IRD), parameter status (IPD), operations (ARD, APD)
    SQLLEN *bind_offset_ptr = nullptr;           // added to every bound address (ARD, APD)
    SQLULEN bind_type = SQL_BIND_BY_COLUMN;      // or the size of one row's structure (ARD, APD)
    SQLULEN *rows_processed_ptr = nullptr;       // rows fetched (IRD), parameter rows processed (IPD)
    std::vector<DescriptorRecord> records;
    MemHandle *mem = nullptr; // an explicit descriptor's own block; null for implicit ones
    ErrorHeader *error_header = nullptr;
    Connection *conn = nullptr;
    Statement *owner = nullptr; // the statement of an implicit descriptor
    explicit Descriptor(DescriptorKind r = DescriptorKind::ard) : DriverHandle{kind_descriptor}, role(r) {}
};

// Sets a record's type from a concise type, with the verbose type and the
// datetime or interval code ODBC derives from it, and resets the fields
// that depend on the type to ODBC's defaults (length, precision, scale).
void set_concise_type(DescriptorRecord &record, SQLSMALLINT concise_type);
// The record `number` (from 1) of `desc`, added (with the records below
// it) when the descriptor had fewer.
DescriptorRecord &descriptor_record(Descriptor &desc, size_t number);

// SQLBindCol: column `column` (from 1) of the ARD takes the application's
// buffer, and the record counts as bound; with neither a buffer nor a
// length the column is unbound, and SQL_DESC_COUNT falls to the highest
// column still bound.
void bind_column_record(Descriptor &ard, SQLUSMALLINT column, SQLSMALLINT c_type, SQLPOINTER target,
                        SQLLEN buffer_length, SQLLEN *indicator);
// The parameter's column size and decimal digits, as SQLBindParameter
// gives them, into the IPD record's fields ODBC assigns them to (length or
// precision, scale or precision, by the SQL type); and read back from them.
void set_parameter_size(DescriptorRecord &ipd, SQLULEN column_size, SQLSMALLINT decimal_digits);
SQLULEN parameter_column_size(const DescriptorRecord &ipd);
SQLSMALLINT parameter_decimal_digits(const DescriptorRecord &ipd);

// What SQLPutData sent for a parameter at execution; kept on the statement,
// one per parameter, beside its APD record.
struct PutData {
    bool at_exec = false; // data comes through SQLPutData
    bool put_null = false;
    LongBuffer *put_buffer = nullptr; // what SQLPutData sent, in a temporary file
    KvPutState put_state{};
};

// A diagnostic record kept across calls: a parameter array that stops for
// data at execution reports every row's records at its end, though each
// call in between clears the statement's.
struct HeldDiagnostic {
    int32_t origin = 0, column_number = 0, native_error = 0, row_number = 0;
    std::string vendor, text, sqlstate, subclass_origin;
};

// A parameter array under way (arrays.cpp): it stops at a row with data at
// execution and goes on from there once SQLParamData has had the row's data.
struct ParameterRun {
    bool active = false;
    std::vector<DescriptorRecord> bound; // the application's APD records, put back at the end
    SQLULEN row = 0;                     // the row running, or awaiting its data
    SQLLEN total = 0;                    // rows affected by the rows that succeeded
    SQLULEN succeeded = 0, failed = 0;
    SQLRETURN last = SQL_SUCCESS;        // the last row's result (a lone row reports it)
    std::vector<SQLULEN> done;           // the rows that succeeded, for a failed commit
    // Aligned copies of the row's values and indicators where the
    // application's are not aligned (row-wise arrays need not align them).
    std::vector<std::vector<std::max_align_t>> values;
    std::vector<SQLLEN> indicators;
    std::vector<HeldDiagnostic> held; // records of the calls before this one
};

// SQLGetData's place in the current row's column.
struct PieceState {
    SQLUSMALLINT column = 0; // 0: no column read yet in this row
    KvReadState read{};
};

// The rows and position of an open static cursor (cursor.cpp).
struct ScrollCursor;

// A statement's `state` (DriverStatement): stmt_idle with no request running
// and no cursor open, the library's KV_STMT_EXECUTING while a request runs
// and KV_STMT_FETCHING while its cursor is open (the query time-out applies
// in the last two).
constexpr int32_t stmt_idle = 1;

struct Statement : DriverStatement {
    MemHandle *mem = nullptr;
    MemHandle *prepared_mem = nullptr; // the row's Values, renewed by each prepare
    MemHandle *row_mem = nullptr;      // long buffers of the current row, renewed when used
    bool row_mem_used = false;
    Connection *conn = nullptr;
    // In autocommit mode each request runs in a transaction of its own,
    // committed when it leaves no cursor open, else when the cursor closes.
    fbapi::Transaction own_transaction;
    fbapi::Transaction *transaction = nullptr; // what the current request or cursor runs in
    std::string positioned_cursor;             // the cursor named by WHERE CURRENT OF, if any
    fbapi::Statement fb;
    bool prepared = false, executed = false, has_row = false;
    std::vector<Value *> row; // one Value per column, refilled by each fetch
    // The implicit descriptors, and the application descriptors in use:
    // the implicit ones unless the application set explicit ones.
    Descriptor implicit_ard{DescriptorKind::ard}, implicit_apd{DescriptorKind::apd};
    Descriptor ird{DescriptorKind::ird}, ipd{DescriptorKind::ipd};
    Descriptor *ard = &implicit_ard, *apd = &implicit_apd;
    std::vector<PutData> put; // per parameter, as long as the APD's records
    size_t need_data = 0; // 1-based parameter awaiting SQLPutData, 0 none
    bool need_data_started = false;
    SQLULEN query_timeout = 0, max_rows = 0, rows_fetched = 0;
    SQLULEN cursor_type = SQL_CURSOR_FORWARD_ONLY; // SQL_CURSOR_STATIC makes the next cursor scrollable
    ScrollCursor *scroll = nullptr; // the open static cursor, a record below `mem`; else null
    SQLLEN row_count = -1;
    bool metadata_id = false;   // SQL_ATTR_METADATA_ID: catalogue arguments are identifiers
    bool array_running = false; // rows of a parameter array share a transaction: no request ends it
    bool auto_ipd = false;      // SQL_ATTR_ENABLE_AUTO_IPD: a prepare describes the parameters in the IPD
    ParameterRun parameter_run;
    PieceState piece;
    RowPlan row_plan; // functions the driver evaluates on each row (rowfunctions.cpp)
    std::mutex lock;                // held by a call on the statement
    std::atomic<int> call_state{0}; // StatementCall's: idle, waiting for the connection, cancelled meanwhile
    bool timed_out = false;         // the watchdog cancelled the request (under the connection's cancel_lock)
    explicit Statement(Connection *c) : DriverStatement{}, conn(c), fb(c->db)
    {
        for (Descriptor *d : {&implicit_ard, &implicit_apd, &ird, &ipd}) {
            d->conn = c;
            d->owner = this;
        }
    }
    ~Statement();
};

// The end of a call: SQL_SUCCESS becomes SQL_SUCCESS_WITH_INFO when a
// warning was posted, and the header records the code (`header` may be NULL).
SQLRETURN finish(ErrorHeader *header, SQLRETURN rc);
// Writes the trace line of a call's exit; returns rc.
SQLRETURN traced_exit(SQLRETURN rc, const char *file, int line, const char *format);

// Posts an error on `header` with the driver's vendor text; returns SQL_ERROR.
SQLRETURN post(ErrorHeader *header, const char *sqlstate, std::string_view message);
// Posts a warning; the call returns SQL_SUCCESS_WITH_INFO.
void warn(ErrorHeader *header, const char *sqlstate, std::string_view message);
// Posts a failure with its SQLSTATE's origins and `native_error` (Firebird's
// SQL code), marking the call SQL_ERROR; returns SQL_ERROR.
SQLRETURN post_failure(ErrorHeader *header, const char *sqlstate, std::string_view message, int native_error);
// Posts a Firebird failure (post_failure) with the SQLSTATE failure_state
// gives it and its SQL code as the native error; returns SQL_ERROR.
SQLRETURN post_firebird(Statement &stmt, const fbapi::Error &error);
SQLRETURN post_firebird(Connection &conn, const fbapi::Error &error);

// The socket descriptors of the process, in order (link.cpp).
std::vector<int> socket_descriptors();
// The one TCP socket opened since `before` was taken; none when not exactly one.
Link new_tcp_link(const std::vector<int> &before);
// True when the server's end of `link` has closed; no data is sent.
bool link_hung_up(const Link &link);

// A server that goes away (lost.cpp). SQL_ATTR_CONNECTION_DEAD: true when
// not connected, after a failure that said the connection was lost, or when
// its socket has seen the server hang up (no round trip); marks it dead.
bool connection_dead(Connection &conn);
// The SQLSTATE of a Firebird failure on `conn`: 08S01 when it says the connection is lost, which marks it dead.
const char *failure_state(Connection &conn, const fbapi::Error &error);
// True when the connection is dead, or `error` says it went away (marking it).
bool lost_with_connection(Connection &conn, const fbapi::Error &error);
// False after posting 08S01 on `header` when the connection is dead.
bool connection_usable(Connection &conn, ErrorHeader *header);
// Posts a failed SQLEndTran: 08007 for a commit sent to a server that went
// away before answering, else as failure_state says; returns SQL_ERROR.
SQLRETURN end_transaction_failed(Connection &conn, const fbapi::Error &error, bool commit);
// Lets go of a dead connection's transaction and attachment.
void let_go_of_lost_connection(Connection &conn);
// False when `database` names a server host that does not answer a TCP
// connection within `seconds` (reach.cpp); true for local databases, for 0
// seconds, and whenever the client should find out for itself.
bool server_answers(const std::string &database, unsigned seconds);

// Transactions (connect.cpp). In manual-commit mode every statement works in
// the connection's transaction; in autocommit mode a request runs in the
// statement's own (a positioned UPDATE or DELETE in its cursor's).
// Picks and starts the transaction of the statement's next request; false
// after posting.
bool begin_request(Statement &stmt);
// Starts the transaction a prepare needs: the connection's in manual-commit
// mode, the statement's own in autocommit mode, which the execution of
// SQLExecDirect goes on using and SQLPrepare rolls back (end_request with
// false). False after posting.
bool begin_prepare(Statement &stmt);
// After a request: in autocommit mode a failed request rolls its transaction
// back, a request that leaves no cursor open commits it (a failed commit
// rolls back and is posted on the statement). False after posting.
bool end_request(Statement &stmt, bool succeeded);
// Makes the statement's transaction the one fetches and blob calls use.
void use_transaction(Statement &stmt);
// Switches autocommit on or off; switching it on closes the cursors of the
// connection's transaction and commits it. Posts on the connection.
SQLRETURN set_autocommit(Connection &conn, bool on);
// SQL_ATTR_TXN_ISOLATION: from the next transaction; HY011 while the
// connection's transaction is open, HY024 for a level ODBC does not name,
// 01S02 when read uncommitted becomes read committed.
SQLRETURN set_isolation(Connection &conn, SQLUINTEGER level);
// Ends the connection's transaction (SQLEndTran), closing its cursors first.
SQLRETURN end_transaction(Connection &conn, bool commit);
// With Commitselect in autocommit mode: a query whose last row was fetched
// closes its Firebird cursor and commits; the ODBC cursor stays open (at its
// end) until the application closes it. False after posting.
bool commit_at_end(Statement &stmt);

// Statement work shared by the entry points (statement.cpp).
SQLRETURN prepare_statement(Statement &stmt, std::string_view text);
SQLRETURN execute_statement(Statement &stmt);
// Binds the parameters, executes once and ends the request (committing in
// autocommit mode unless a cursor stays open).
SQLRETURN run_statement(Statement &stmt);
// Executes with every row of the parameter arrays, or with the one row at
// the bind offset (arrays.cpp).
// Stops with SQL_NEED_DATA at a row with data at execution.
SQLRETURN execute_parameter_rows(Statement &stmt);
// Takes up the rows where they stopped, once SQLParamData has had the
// current row's last data at execution (arrays.cpp); when a later row
// stops them again, its first such parameter's token goes to `token`.
SQLRETURN resume_parameter_rows(Statement &stmt, SQLPOINTER *token);
// Ends rows stopped for data at execution (SQLCancel): the application's
// bindings back, the array's transaction rolled back in autocommit mode.
void abandon_parameter_rows(Statement &stmt);
// Whether a parameter's length/indicator asks for its data at execution.
inline bool data_at_execution(SQLLEN indicator)
{
    return indicator == SQL_DATA_AT_EXEC || indicator <= SQL_LEN_DATA_AT_EXEC_OFFSET;
}
// Marks which parameters of the APD's records come at execution, the
// earlier data sent for them dropped; true when one does (the first is
// then awaited).
bool awaits_data(Statement &stmt);
SQLRETURN close_cursor(Statement &stmt);
// Fetches the next row into the row's Values and the bound columns.
SQLRETURN fetch_row(Statement &stmt);
// fetch_row's two halves: the next row from the server into the row's
// Values (SQL_SUCCESS, SQL_NO_DATA at the end, or SQL_ERROR posted), and
// the row's Values into the bound columns.
SQLRETURN read_row(Statement &stmt);
SQLRETURN deliver_bound_columns(Statement &stmt);
// The row's Values into row `row` (from 0) of the bound arrays, its status
// into the row status array and its number into the diagnostics it posts
// (arrays.cpp).
SQLRETURN deliver_rowset_row(Statement &stmt, SQLULEN row);
// Fetches the next rowset: up to SQL_ATTR_ROW_ARRAY_SIZE rows into the
// bound arrays, with the row status and rows-fetched outputs (arrays.cpp).
SQLRETURN fetch_rowset(Statement &stmt);
// Static cursors (cursor.cpp). The rows a scrollable cursor has read are
// kept as flat records, in memory up to cursor_memory_limit bytes and in a
// temporary file past it.
// SQLFetchScroll (and SQLFetch) on a statement whose cursor type is static.
SQLRETURN fetch_scroll(Statement &stmt, SQLSMALLINT orientation, SQLLEN offset);
// SQLSetPos: SQL_POSITION with SQL_LOCK_NO_CHANGE on a static cursor's rowset.
SQLRETURN set_position(Statement &stmt, SQLSETPOSIROW row, SQLUSMALLINT operation, SQLUSMALLINT lock);
// Before SQLGetData on a static cursor: the current row into the row's
// Values. False after posting (24000 without a current row).
bool load_current_row(Statement &stmt);
// SQL_ATTR_ROW_NUMBER of a static cursor: the current row's number; 24000
// posted off the result.
SQLRETURN scroll_row_number(Statement &stmt, SQLULEN &number);
// Forgets the static cursor's rows (the cursor closes).
void close_scroll_cursor(Statement &stmt);
// SQL_ATTR_CURSOR_TYPE, SQL_ATTR_CURSOR_SCROLLABLE and
// SQL_ATTR_CURSOR_SENSITIVITY (24000 while a cursor is open).
SQLRETURN set_cursor_type(Statement &stmt, SQLULEN type);
SQLRETURN set_cursor_scrollable(Statement &stmt, SQLULEN scrollable);
SQLRETURN set_cursor_sensitivity(Statement &stmt, SQLULEN sensitivity);
// Runs a query the driver made itself (catalog functions) as the statement's result.
SQLRETURN run_internal_query(Statement &stmt, const std::string &sql);

// Field `field` of column `column` (from 1, which must exist) of the
// prepared statement, as SQLColAttribute and the IRD give it: `*text` is
// set for a text field (valid while the statement stays prepared, else
// NULL) and `number` for the others; false for a field it does not know.
bool column_field(Statement &stmt, SQLUSMALLINT column, SQLUSMALLINT field, const char **text, SQLLEN &number);

// Rows into Values, texts and descriptions (convert.cpp).
void column_to_value(const fbapi::Field &field, Value *value, const TypeOptions &options);
int32_t firebird_date(int year, int month, int day);   // days since 1858-11-17
uint32_t firebird_time(unsigned hour, unsigned minute, unsigned second, uint32_t fraction_ns);
// Values to the application's buffers (deliver.cpp).
// Converts `value` to `c_type` into the application's buffer, continuing
// at `piece` for character and binary data. Posts and returns SQL_ERROR,
// SQL_SUCCESS_WITH_INFO with its warning, SQL_NO_DATA when all was read.
// `ard`, when given, is the column's ARD record, whose precisions apply.
SQLRETURN deliver(Statement &stmt, SQLUSMALLINT column, const Value *value, SQLSMALLINT c_type, SQLPOINTER target,
                  SQLLEN buffer_length, SQLLEN *indicator, PieceState *piece, const DescriptorRecord *ard = nullptr);
// Sets Firebird parameter `index` from the application's bound parameter (parameters.cpp).
SQLRETURN bind_parameter_value(Statement &stmt, size_t index);
// SQLBindParameter: the APD record `number` (from 1) takes the
// application's buffer, the IPD record the parameter's SQL type and size;
// what SQLPutData sent for the parameter before is dropped.
void bind_parameter_records(Statement &stmt, SQLUSMALLINT number, SQLSMALLINT io, SQLSMALLINT c_type,
                            SQLSMALLINT sql_type, SQLULEN size, SQLSMALLINT digits, SQLPOINTER value,
                            SQLLEN buffer_length, SQLLEN *indicator);
// The IPD record of parameter `index` (from 0); a blank record when the
// IPD has none.
const DescriptorRecord &parameter_description(const Statement &stmt, size_t index);
// After a prepare with SQL_ATTR_ENABLE_AUTO_IPD on: the IPD's records
// describe the statement's parameters as SQLDescribeParam does.
void describe_parameters(Statement &stmt);
// Makes the four implicit descriptors of a new statement handles that
// can take diagnostics; false when out of memory.
bool init_implicit_descriptors(Statement &stmt);
// SQL_ATTR_APP_ROW_DESC and SQL_ATTR_APP_PARAM_DESC: `handle` becomes the
// statement's ARD (or APD); SQL_NULL_HANDLE or the statement's own
// implicit one reverts to that. Posts HY017 for another statement's
// implicit descriptor, HY024 for one of another connection or no
// descriptor at all.
SQLRETURN use_application_descriptor(Statement &stmt, bool rows, SQLHANDLE handle);
// The options of SQLGetData's and a bound column's C type from the ARD
// record: SQL_C_NUMERIC's precision and scale, an interval's precisions.
void apply_record_precisions(KvCBuffer &buffer, const DescriptorRecord &ard);
// SQLAllocHandle(SQL_HANDLE_DESC): an explicit descriptor on `conn`
// (08003 when it is not connected), released with the connection.
SQLRETURN allocate_descriptor(Connection &conn, SQLHANDLE *out);
// SQLFreeHandle(SQL_HANDLE_DESC): HY017 for an implicit descriptor; the
// statements that used an explicit one go back to their implicit ones.
SQLRETURN free_descriptor_handle(Descriptor &desc);
// A bound column into its ARD record's buffer: the length to
// OCTET_LENGTH_PTR, SQL_NULL_DATA (or 0) to INDICATOR_PTR when the two
// differ (22002 for NULL without an indicator); as deliver returns.
SQLRETURN deliver_column(Statement &stmt, SQLUSMALLINT column, const Value *value, const DescriptorRecord &b);
// The length of a bound parameter's value: SQL_NULL_DATA, data at
// execution or SQL_DEFAULT_PARAM from INDICATOR_PTR, else the length at
// OCTET_LENGTH_PTR, else `otherwise` when neither pointer is set.
SQLLEN parameter_length(const DescriptorRecord &apd, SQLLEN otherwise);
// Whether descriptor field `id` is a text (for the W entry points).
bool descriptor_field_is_text(SQLSMALLINT id);
// SQLFreeStmt(SQL_RESET_PARAMS): the APD loses its records, and what
// SQLPutData sent goes with them.
void reset_parameters(Statement &stmt);
// One SQLPutData piece for parameter `index` (from 0), into its LongBuffer.
SQLRETURN put_parameter_data(Statement &stmt, size_t index, SQLPOINTER data, SQLLEN length);
// Drops what SQLPutData sent for parameter `index` (from 0).
void release_parameter_data(Statement &stmt, size_t index);

// Firebird's types as ODBC describes them (types.cpp).
struct FieldType {
    SQLSMALLINT sql_type = 0;
    const char *name = ""; // Firebird's name, for SQL_DESC_TYPE_NAME
    KvTypeDescription description{};
};
FieldType describe_field(const fbapi::Field &field, const TypeOptions &options);
// Parameter `index` (from 0, which must exist) of the prepared statement
// as SQLDescribeParam and the automatic IPD describe it (always nullable;
// a blob's column size 0, unknown: it has no maximum a client could size
// a buffer by).
FieldType describe_parameter(Statement &stmt, size_t index);
SQLSMALLINT default_c_type(SQLSMALLINT sql_type, const TypeOptions &options);
// Bytes of one character of a Firebird character set, by id or by name.
int charset_octets_per_char(int charset);
int charset_octets_per_char(std::string_view name);
// The type columns of SQLColumns, as SQL over the catalogue query's columns.
enum class CatalogColumn {
    data_type,
    type_name,
    column_size,
    buffer_length,
    decimal_digits,
    radix,
    sql_data_type,
    datetime_sub,
    char_octet_length
};
std::string catalog_type_expression(CatalogColumn column, const TypeOptions &options, std::string_view charset);
// SQLGetTypeInfo's result as a query.
std::string type_info_query(SQLSMALLINT data_type, const TypeOptions &options);
std::string utf16_to_utf8(const SQLWCHAR *text, size_t units);

// Whether SQLGetInfo answers `id` with a text (info.cpp).
bool info_is_text(SQLUSMALLINT id);

// The statement text for Firebird (escapes.cpp through rowfunctions.cpp):
// escapes rewritten, literal calls evaluated; false after posting. With
// `plan` the statement's per-row functions are kept for the prepare.
bool translate_escapes(Statement &stmt, std::string_view text, std::string &out, bool plan = false);
// After the server prepared the text: takes the hidden argument columns out
// of the statement's columns. After a fetch: evaluates the per-row functions.
SQLRETURN attach_row_functions(Statement &stmt);
SQLRETURN evaluate_row_functions(Statement &stmt);
void reset_row_functions(Statement &stmt); // a text the driver made itself has none

// Length of an input string argument: SQL_NTS or a byte count.
inline std::string_view input_text(const SQLCHAR *text, SQLINTEGER length)
{
    if (!text) return {};
    const char *p = reinterpret_cast<const char *>(text);
    return length == SQL_NTS ? std::string_view(p) : std::string_view(p, length < 0 ? 0 : size_t(length));
}

} // namespace kvfb

#endif
