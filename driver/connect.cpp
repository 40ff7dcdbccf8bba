// SPDX-License-Identifier: MIT
/*
** Connecting and transactions. The connection string is parsed into the
** connection's AttributeList; a data source's stored attributes (read through
** the library's profile functions, which ask unixODBC's installer library)
** go under it, so what the application gives wins. The password fbsetup
** stored scrambled is read back with its decrypt_pw, found in fbsetup.so
** beside the driver. In manual-commit mode the connection's transaction
** starts at the first statement and ends with SQLEndTran; in autocommit mode
** every request runs in a transaction of its own, committed (hard) when it
** leaves no cursor open, else when its cursor closes.
*/
#include "entry.h"

#include <fbsetup.h>
#include <odbcinst.h>

#include <dlfcn.h>

#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>

namespace kvfb {

namespace {

// The profile lookup of the library, answered by unixODBC's installer
// library (user and system odbc.ini, ODBCINI and ODBCSYSINI honoured).
int installer_lookup(const char *section, const char *key, const char *default_value, char *buffer, int length,
                     const char *file)
{
    return SQLGetPrivateProfileString(section, key, default_value, buffer, length, file);
}

// An entry point of fbsetup.so, which lies beside the driver; NULL without it.
void *setup_symbol(const char *name)
{
    static void *library = [] {
        Dl_info self = {};
        void *found = nullptr;
        if (dladdr(reinterpret_cast<void *>(&setup_symbol), &self) && self.dli_fname) {
            std::string module = (std::filesystem::path(self.dli_fname).parent_path() / "fbsetup.so").string();
            found = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        return found ? found : dlopen("fbsetup.so", RTLD_NOW | RTLD_LOCAL);
    }();
    return library ? dlsym(library, name) : nullptr;
}

using decrypt_function = char *(*)(const char *, char *);
using complete_function = int (*)(ConnectInfo *);

std::string plain_password(const std::string &stored)
{
    if (stored.rfind("KVZ1:", 0) != 0) return stored;
    auto decrypt = reinterpret_cast<decrypt_function>(setup_symbol("decrypt_pw"));
    if (!decrypt) return stored;
    std::string out(stored.size() + 1, '\0');
    decrypt(stored.c_str(), out.data());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// The data-source keys the driver reads, as fbsetup writes them.
constexpr std::array stored_keys = {"Database", "User",   "Password", "Role",  "Charset",  "Dialect",
                                    "Readonly", "Nowait", "Txnmode",  "Trace", "WireCrypt"};

bool flag_on(const char *text)
{
    return text &&
           (!strcasecmp(text, "1") || !strcasecmp(text, "yes") || !strcasecmp(text, "true") || !strcasecmp(text, "on"));
}

// The first of `keys` the attributes hold, or "".
std::string attribute(Connection &conn, std::initializer_list<const char *> keys)
{
    for (const char *key : keys)
        if (const char *value = get_attribute_value(&conn.attributes, key)) return value;
    return {};
}

// Puts the data source's stored attributes under those of the connection string.
bool merge_stored_attributes(Connection &conn, const std::string &dsn)
{
    if (!conn.profile) conn.profile = open_registry();
    if (!conn.profile) return false;
    set_ini_function(conn.profile, installer_lookup);
    set_dsn(conn.profile, dsn.c_str());
    AttributeList stored;
    init_con_str(&stored);
    char buffer[1024];
    append_pair(&stored, "DSN", dsn.c_str(), conn.mem);
    for (const char *key : stored_keys) {
        get_default(conn.profile, key, buffer, sizeof buffer);
        if (buffer[0]) append_pair(&stored, key, buffer, conn.mem);
    }
    if (merge_connection_string(&stored, &conn.attributes, conn.mem) != 0) return false;
    conn.attributes = stored;
    return true;
}

// The WireCrypt attribute as the client spells it; an unknown value is
// reported (01S00) and the client's default used.
std::string wire_crypt_setting(Connection &conn)
{
    std::string given = attribute(conn, {"WIRECRYPT"});
    for (const char *setting : {"Required", "Enabled", "Disabled"})
        if (!kv_ascii_casecmp(given.c_str(), setting)) return setting;
    if (!given.empty()) warn(conn.error_header, "01S00", "Invalid connection string attribute: WireCrypt=" + given);
    return {};
}

SQLRETURN attach(Connection &conn)
{
    conn.database_path = attribute(conn, {"DATABASE", "DBNAME"});
    if (conn.database_path.empty())
        return post(conn.error_header, "08001", "Client unable to establish connection: no database was given");
    conn.attach.user = attribute(conn, {"UID", "USER"});
    // USER() of the library reads UID; a user from the data source's User key counts too.
    if (!conn.attach.user.empty() && !get_attribute_value(&conn.attributes, "UID"))
        append_pair(&conn.attributes, "UID", conn.attach.user.c_str(), conn.mem);
    conn.attach.password = plain_password(attribute(conn, {"PWD", "PASSWORD"}));
    conn.attach.role = attribute(conn, {"ROLE"});
    conn.attach.charset = attribute(conn, {"CHARSET"});
    if (conn.attach.charset.empty()) conn.attach.charset = "UTF8";
    std::string dialect = attribute(conn, {"DIALECT"});
    conn.attach.dialect = dialect == "1" ? 1 : 3;
    conn.attach.connect_timeout = conn.login_timeout;
    conn.attach.wire_crypt = wire_crypt_setting(conn);
    std::string txnmode = attribute(conn, {"TXNMODE"});
    conn.transaction.isolation = txnmode == "2" ? 2 : txnmode == "3" ? 3 : 1;
    conn.transaction.read_only = flag_on(attribute(conn, {"READONLY"}).c_str());
    conn.transaction.wait = !flag_on(attribute(conn, {"NOWAIT"}).c_str());
    if (flag_on(attribute(conn, {"TRACE"}).c_str())) set_trace_mask(get_trace_mask() | trace_calls);
    conn.database = conn.database_path.data();
    if (!server_answers(conn.database_path, conn.login_timeout))
        return post(conn.error_header, "08001",
                    "Client unable to establish connection: the server did not answer within the login time-out");
    fbapi::Error error;
    std::vector<int> sockets = socket_descriptors();
    if (!conn.db.attach(conn.database_path, conn.attach, error)) return post_firebird(conn, error);
    conn.link = new_tcp_link(sockets);
    conn.attach.password.assign(conn.attach.password.size(), '\0');
    return SQL_SUCCESS;
}

void copy_field(char (&field)[128], const std::string &value)
{
    copy_str_buffer(field, sizeof field, nullptr, value.c_str());
}

// SQLDriverConnect's prompt: fbsetup's dialog (complete_info) shows what
// the attributes hold and its answers go over them. SQL_NO_DATA after Cancel.
SQLRETURN prompt(Connection &conn)
{
    auto complete = reinterpret_cast<complete_function>(setup_symbol("complete_info"));
    if (!complete) return post(conn.error_header, "IM008", "Dialog failed: fbsetup.so was not found beside the driver");
    ConnectInfo info = {};
    copy_field(info.dsn, conn.dsn);
    copy_field(info.user, attribute(conn, {"UID", "USER"}));
    copy_field(info.password, attribute(conn, {"PWD", "PASSWORD"}));
    copy_field(info.database, attribute(conn, {"DATABASE", "DBNAME"}));
    copy_field(info.role, attribute(conn, {"ROLE"}));
    copy_field(info.charset, attribute(conn, {"CHARSET"}));
    std::string dialect = attribute(conn, {"DIALECT"}), txnmode = attribute(conn, {"TXNMODE"});
    info.dialect = dialect == "1" ? 1 : 3;
    info.txnmode = txnmode == "2" ? 2 : txnmode == "3" ? 3 : 1;
    info.nowait = flag_on(attribute(conn, {"NOWAIT"}).c_str());
    info.readonly = flag_on(attribute(conn, {"READONLY"}).c_str());
    if (complete(&info) != 0) return SQL_NO_DATA;
    const std::pair<const char *, std::string> answers[] = {{"DATABASE", info.database},
                                                            {"UID", info.user},
                                                            {"PWD", info.password},
                                                            {"ROLE", info.role},
                                                            {"CHARSET", info.charset},
                                                            {"DIALECT", std::to_string(info.dialect)},
                                                            {"TXNMODE", std::to_string(info.txnmode)},
                                                            {"NOWAIT", info.nowait ? "1" : "0"},
                                                            {"READONLY", info.readonly ? "1" : "0"}};
    for (const auto &[key, value] : answers)
        if (append_pair(&conn.attributes, key, value.c_str(), conn.mem) < 0)
            return post(conn.error_header, "HY001", "Memory allocation error");
    std::memset(info.password, 0, sizeof info.password);
    return SQL_SUCCESS;
}

SQLRETURN connect_with_string(Connection &conn, std::string_view text, SQLUSMALLINT completion = SQL_DRIVER_NOPROMPT)
{
    if (conn.db.attached()) return post(conn.error_header, "08002", "Connection name in use");
    init_con_str(&conn.attributes);
    if (parse_connection_string(&conn.attributes, conn.mem, text.data(), int(text.size()), 0) != 0)
        return post(conn.error_header, "HY001", "Memory allocation error");
    const char *dsn = get_attribute_value(&conn.attributes, "DSN");
    conn.dsn = dsn ? dsn : "";
    if (!conn.dsn.empty() && !merge_stored_attributes(conn, conn.dsn))
        return post(conn.error_header, "HY001", "Memory allocation error");
    bool missing = attribute(conn, {"DATABASE", "DBNAME"}).empty();
    if (completion == SQL_DRIVER_PROMPT || (missing && completion != SQL_DRIVER_NOPROMPT))
        if (SQLRETURN rc = prompt(conn); rc != SQL_SUCCESS) return rc;
    return attach(conn);
}

} // namespace

// --- transactions ----------------------------------------------------------

namespace {

// The statement whose open cursor a positioned UPDATE or DELETE names.
Statement *cursor_holder(Statement &stmt)
{
    if (stmt.positioned_cursor.empty()) return nullptr;
    for (Statement *holder : stmt.conn->statements)
        if (holder != &stmt && !strcasecmp(holder->cursor_name, stmt.positioned_cursor.c_str()))
            return holder->state == 3 && holder->transaction && holder->transaction->active() ? holder : nullptr;
    return nullptr;
}

bool start_in(Statement &stmt, fbapi::Transaction &t)
{
    if (!connection_usable(*stmt.conn, stmt.error_header)) return false;
    stmt.transaction = &t;
    stmt.conn->db.use(&t);
    fbapi::Error error;
    if (stmt.conn->db.start(t, stmt.conn->transaction, error)) return true;
    post_firebird(stmt, error);
    return false;
}

} // namespace

bool begin_prepare(Statement &stmt)
{
    Connection &conn = *stmt.conn;
    return start_in(stmt, conn.autocommit ? stmt.own_transaction : conn.db.own_transaction());
}

bool begin_request(Statement &stmt)
{
    Connection &conn = *stmt.conn;
    if (!conn.autocommit) return start_in(stmt, conn.db.own_transaction());
    // WHERE CURRENT OF works on its cursor's row, in its cursor's transaction,
    // and is committed with it.
    if (Statement *holder = cursor_holder(stmt)) {
        stmt.transaction = holder->transaction;
        conn.db.use(stmt.transaction);
        return true;
    }
    return start_in(stmt, stmt.own_transaction);
}

bool end_request(Statement &stmt, bool succeeded)
{
    fbapi::Transaction *t = stmt.transaction;
    if (stmt.state == 3 && succeeded) return true; // the cursor keeps its transaction
    stmt.transaction = nullptr;
    if (t != &stmt.own_transaction) return true; // the connection's, or a cursor's
    fbapi::Database &db = stmt.conn->db;
    fbapi::Error error;
    if (!succeeded) {
        db.rollback(*t, error);
        return true; // the request's failure is what the statement reports
    }
    if (db.commit(*t, false, error)) return true;
    // Nothing of a statement reported failed may be committed later.
    post_firebird(stmt, error);
    fbapi::Error ignored;
    db.rollback(*t, ignored);
    return false;
}

void use_transaction(Statement &stmt) { stmt.conn->db.use(stmt.transaction); }

SQLRETURN end_transaction(Connection &conn, bool commit)
{
    // Cursors close at the end of a transaction (SQL_CB_CLOSE), those of
    // autocommit statements too, each committing its own.
    SQLRETURN rc = SQL_SUCCESS;
    for (Statement *stmt : conn.statements)
        if (close_cursor(*stmt) == SQL_ERROR) rc = SQL_ERROR;
    fbapi::Error error;
    if (!(commit ? conn.db.commit(false, error) : conn.db.rollback(error)))
        return end_transaction_failed(conn, error, commit);
    if (rc == SQL_ERROR) return post(conn.error_header, "HY000", "A cursor's autocommit transaction failed to commit");
    return SQL_SUCCESS;
}

SQLRETURN set_autocommit(Connection &conn, bool on)
{
    if (on && !conn.autocommit && conn.db.in_transaction())
        if (SQLRETURN rc = end_transaction(conn, true); rc != SQL_SUCCESS) return rc; // stays off
    if (on && !conn.autocommit)
        for (Statement *stmt : conn.statements)
            close_cursor(*stmt);
    conn.autocommit = on;
    return SQL_SUCCESS;
}

// --- the watchdog of query time-outs ---------------------------------------

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void Watchdog::arm(time_t deadline)
{
    {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_all();
}

void Watchdog::disarm()
{
    std::lock_guard lock(mutex_);
    deadline_ = 0;
}

void Watchdog::run()
{
    std::unique_lock lock(mutex_);
    while (!stop_) {
        if (!deadline_) {
            wake_.wait(lock);
            continue;
        }
        // check_timeout counts whole seconds with time(), whose clock may
        // lag the precise one by a tick: wait a little past the second.
        auto due = std::chrono::system_clock::from_time_t(deadline_ + 1) + std::chrono::milliseconds(20);
        if (wake_.wait_until(lock, due) == std::cv_status::timeout && deadline_ && std::time(nullptr) > deadline_) {
            deadline_ = 0;
            db_.cancel();
        }
    }
}

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *user,
                                      SQLSMALLINT user_length, SQLCHAR *password, SQLSMALLINT password_length)
{
    KVFB_SERIALISE;
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    std::string_view name = input_text(dsn, dsn_length);
    if (name.empty()) name = "DEFAULT";
    // The arguments become pairs of a connection string, braced as needed.
    AttributeList given;
    init_con_str(&given);
    append_pair(&given, "DSN", std::string(name).c_str(), conn->mem);
    std::string_view uid = input_text(user, user_length), pwd = input_text(password, password_length);
    if (!uid.empty()) append_pair(&given, "UID", std::string(uid).c_str(), conn->mem);
    if (!pwd.empty()) append_pair(&given, "PWD", std::string(pwd).c_str(), conn->mem);
    int32_t needed = 0;
    generate_connection_string_ex_len(&given, nullptr, 0, &needed);
    std::string text(size_t(needed) + 1, '\0');
    generate_connection_string_ex_len(&given, text.data(), needed + 1, &needed);
    text.resize(size_t(needed));
    KVFB_TRACE("SQLConnect(%p, %S)", handle, std::string(name).c_str(), SQLINTEGER(SQL_NTS));
    return KVFB_LEAVE(conn->error_header, "SQLConnect", connect_with_string(*conn, text));
}

KVFB_API SQLRETURN SQL_API SQLDriverConnect(SQLHDBC handle, SQLHWND, SQLCHAR *in, SQLSMALLINT in_length, SQLCHAR *out,
                                            SQLSMALLINT out_max, SQLSMALLINT *out_length, SQLUSMALLINT completion)
{
    KVFB_SERIALISE;
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    KVFB_TRACE("SQLDriverConnect(%p, %u)", handle, int(completion));
    SQLRETURN rc = connect_with_string(*conn, input_text(in, in_length), completion);
    if (SQL_SUCCEEDED(rc) && (out || out_length)) {
        int32_t needed = 0;
        int cut = generate_connection_string_len(&conn->attributes, reinterpret_cast<char *>(out), out ? out_max : 0,
                                                 &needed);
        if (out_length) *out_length = static_cast<SQLSMALLINT>(std::min<int32_t>(needed, 32767));
        if (cut == 1 && out) warn(conn->error_header, "01004", "String data, right truncated");
    }
    return KVFB_LEAVE(conn->error_header, "SQLDriverConnect", rc);
}

KVFB_API SQLRETURN SQL_API SQLDisconnect(SQLHDBC handle)
{
    KVFB_SERIALISE;
    Connection *conn = connection(handle);
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    KVFB_TRACE("SQLDisconnect(%p)", handle);
    if (!conn->db.attached())
        return KVFB_LEAVE(conn->error_header, "SQLDisconnect",
                          post(conn->error_header, "08003", "Connection not open"));
    if (!conn->dead && !conn->autocommit && conn->db.in_transaction())
        return KVFB_LEAVE(conn->error_header, "SQLDisconnect",
                          post(conn->error_header, "25000", "Invalid transaction state"));
    conn->watchdog.disarm();
    while (!conn->statements.empty()) {
        Statement *stmt = conn->statements.back();
        close_cursor(*stmt);
        kv_mem_release_handle(stmt->mem); // its destructor leaves the list
    }
    fbapi::Error error;
    SQLRETURN rc = SQL_SUCCESS;
    if (!conn->dead && !conn->db.commit(false, error)) rc = post_firebird(*conn, error);
    if (conn->dead) {
        // A server that went away: the client's handles go, and the
        // application learns of it as a warning.
        let_go_of_lost_connection(*conn);
        conn->dead = false;
        SetupErrorHeader(conn->error_header, 0);
        warn(conn->error_header, "01002", "Disconnect error: the connection to the server was lost");
        rc = SQL_SUCCESS;
    } else if (!conn->db.detach(error)) {
        rc = post_firebird(*conn, error);
    }
    conn->link = {};
    init_con_str(&conn->attributes);
    conn->database = nullptr;
    return KVFB_LEAVE(conn->error_header, "SQLDisconnect", rc);
}

KVFB_API SQLRETURN SQL_API SQLEndTran(SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT completion)
{
    KVFB_SERIALISE;
    KVFB_TRACE("SQLEndTran(%i, %p, %i)", type, handle, completion);
    if (type == SQL_HANDLE_ENV) {
        Environment *env = environment(handle);
        return env ? SQL_SUCCESS : SQL_INVALID_HANDLE; // the driver manager ends each connection's
    }
    Connection *conn = type == SQL_HANDLE_DBC ? connection(handle) : nullptr;
    if (!conn) return SQL_INVALID_HANDLE;
    SetupErrorHeader(conn->error_header, 0);
    if (completion != SQL_COMMIT && completion != SQL_ROLLBACK)
        return KVFB_LEAVE(conn->error_header, "SQLEndTran",
                          post(conn->error_header, "HY012", "Invalid transaction operation code"));
    if (!connection_usable(*conn, conn->error_header))
        return KVFB_LEAVE(conn->error_header, "SQLEndTran", SQL_ERROR);
    return KVFB_LEAVE(conn->error_header, "SQLEndTran", end_transaction(*conn, completion == SQL_COMMIT));
}

} // extern "C"
