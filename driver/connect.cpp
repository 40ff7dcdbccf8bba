// SPDX-License-Identifier: MIT
/*
** Connecting and transactions. The connection string is parsed into the
** connection's AttributeList; a data source's stored attributes (read through
** the library's profile functions, which ask unixODBC's installer library)
** go under it, so what the application gives wins. The keys, the flag words
** and the scrambled password form are the setup module's own (common/). In manual-commit mode the connection's transaction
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

using complete_function = int (*)(ConnectInfo *);

bool flag_on(const std::string &text) { return kvdsn::parse_flag(text).value_or(false); }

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
    for (const char *key : kvdsn::stored_keys) {
        get_default(conn.profile, key, buffer, sizeof buffer);
        if (buffer[0]) append_pair(&stored, key, buffer, conn.mem);
    }
    if (merge_connection_string(&stored, &conn.attributes, conn.mem) != 0) return false;
    conn.attributes = stored;
    return true;
}

// The WireCrypt attribute as the client spells it; an unknown value is
// reported (01S00) and the client's configuration decides.
std::string wire_crypt_setting(Connection &conn)
{
    std::string given = attribute(conn, {"WIRECRYPT"});
    std::optional<std::string> setting = kvdsn::parse_wire_crypt(given);
    if (!setting) warn(conn.error_header, "01S00", "Invalid connection string attribute: WireCrypt=" + given);
    return setting.value_or("");
}

void read_settings(Connection &conn)
{
    Settings &s = conn.settings;
    s.uidoverride = flag_on(attribute(conn, {"UIDOVERRIDE"}));
    s.execproc = flag_on(attribute(conn, {"EXECPROC"}));
    s.commitselect = flag_on(attribute(conn, {"COMMITSELECT"}));
    s.oldmetadata = flag_on(attribute(conn, {"OLDMETADATA"}));
    s.withschema = flag_on(attribute(conn, {"WITHSCHEMA"}));
    s.nullschema = flag_on(attribute(conn, {"NULLSCHEMA"}));
    TypeOptions &t = conn.types;
    t.padvarchar = flag_on(attribute(conn, {"PADVARCHAR"}));
    t.fixprecision = flag_on(attribute(conn, {"FIXPRECISION"}));
    t.simpleunicode = flag_on(attribute(conn, {"SIMPLEUNICODE"}));
    t.wchardefaultc = flag_on(attribute(conn, {"WCHARDEFAULTC"}));
}

SQLRETURN attach(Connection &conn)
{
    conn.database_path = attribute(conn, {"DATABASE", "DBNAME"});
    if (conn.database_path.empty())
        return post(conn.error_header, "08001", "Client unable to establish connection: no database was given");
    read_settings(conn);
    // The data source's User and Password win over the application's UID
    // and PWD unless Uidoverride lets the application's override them.
    bool app_first = conn.settings.uidoverride;
    conn.attach.user = app_first ? attribute(conn, {"UID", "USER"}) : attribute(conn, {"USER", "UID"});
    conn.attach.password = kvdsn::unscramble(app_first ? attribute(conn, {"PWD", "PASSWORD"})
                                                       : attribute(conn, {"PASSWORD", "PWD"}));
    // USER() of the library reads UID: the user the connection was made as.
    if (!conn.attach.user.empty() && append_pair(&conn.attributes, "UID", conn.attach.user.c_str(), conn.mem) < 0)
        return post(conn.error_header, "HY001", "Memory allocation error");
    conn.attach.role = attribute(conn, {"ROLE"});
    conn.attach.charset = attribute(conn, {"CHARSET"});
    if (conn.attach.charset.empty()) conn.attach.charset = kvdsn::default_charset;
    conn.attach.dialect = kvdsn::parse_dialect(attribute(conn, {"DIALECT"}));
    conn.attach.connect_timeout = conn.login_timeout;
    conn.attach.wire_crypt = wire_crypt_setting(conn);
    std::string txnmode = attribute(conn, {"TXNMODE"});
    conn.transaction.isolation = txnmode == "2" ? 2 : txnmode == "3" ? 3 : 1;
    conn.transaction.read_only = flag_on(attribute(conn, {"READONLY"}));
    conn.transaction.wait = !flag_on(attribute(conn, {"NOWAIT"}));
    // The file first, so that no line of this connection reaches standard error.
    std::string trace_file = attribute(conn, {kvdsn::key::trace_file});
    if (!trace_file.empty()) set_trace_file(trace_file.c_str());
    if (flag_on(attribute(conn, {"TRACE"}))) set_trace_mask(get_trace_mask() | trace_calls);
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
    info.dialect = kvdsn::parse_dialect(dialect);
    info.txnmode = txnmode == "2" ? 2 : txnmode == "3" ? 3 : 1;
    info.nowait = flag_on(attribute(conn, {"NOWAIT"}));
    info.readonly = flag_on(attribute(conn, {"READONLY"}));
    if (complete(&info) != 0) return SQL_NO_DATA;
    // The answers stand for the data source's fields and the application's alike.
    const std::pair<const char *, std::string> answers[] = {{"DATABASE", info.database},
                                                            {"UID", info.user},
                                                            {"USER", info.user},
                                                            {"PWD", info.password},
                                                            {"PASSWORD", info.password},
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
            return holder->state == KV_STMT_FETCHING && holder->transaction && holder->transaction->active()
                       ? holder
                       : nullptr;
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
    if (stmt.array_running) return true; // the array ends its transaction once, after its last row
    fbapi::Transaction *t = stmt.transaction;
    if (stmt.state == KV_STMT_FETCHING && succeeded) return true; // the cursor keeps its transaction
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

bool commit_at_end(Statement &stmt)
{
    if (!stmt.conn->settings.commitselect || stmt.transaction != &stmt.own_transaction) return true;
    fbapi::Error error;
    bool closed = stmt.fb.close_cursor(error);
    if (!closed) post_firebird(stmt, error);
    stmt.transaction = nullptr;
    fbapi::Database &db = stmt.conn->db;
    if (db.commit(stmt.own_transaction, false, error)) return closed;
    post_firebird(stmt, error);
    fbapi::Error ignored;
    db.rollback(stmt.own_transaction, ignored);
    return false;
}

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

SQLRETURN set_isolation(Connection &conn, SQLUINTEGER level)
{
    if (conn.db.in_transaction())
        return post(conn.error_header, "HY011", "Attribute cannot be set now: a transaction is open");
    switch (level) {
    case SQL_TXN_READ_UNCOMMITTED:
        conn.transaction.isolation = 1;
        warn(conn.error_header, "01S02", "Option value changed: Firebird reads committed data only");
        return SQL_SUCCESS_WITH_INFO;
    case SQL_TXN_READ_COMMITTED: conn.transaction.isolation = 1; return SQL_SUCCESS;
    case SQL_TXN_REPEATABLE_READ: conn.transaction.isolation = 2; return SQL_SUCCESS;
    case SQL_TXN_SERIALIZABLE: conn.transaction.isolation = 3; return SQL_SUCCESS;
    default: return post(conn.error_header, "HY024", "Invalid attribute value: not an isolation level");
    }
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

} // namespace kvfb

using namespace kvfb;

extern "C" {

KVFB_API SQLRETURN SQL_API SQLConnect(SQLHDBC handle, SQLCHAR *dsn, SQLSMALLINT dsn_length, SQLCHAR *user,
                                      SQLSMALLINT user_length, SQLCHAR *password, SQLSMALLINT password_length)
{
    KVFB_LOCK_CONNECTION(handle);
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
    KVFB_LOCK_CONNECTION(handle);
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
    KVFB_LOCK_CONNECTION(handle);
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
    KVFB_LOCK_CONNECTION(handle);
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
