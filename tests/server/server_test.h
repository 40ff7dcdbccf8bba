// SPDX-License-Identifier: MIT
// What the tests against a Firebird server share: a private server started,
// killed and restarted through scripts/firebird-server.sh, databases created
// on it, and the ODBC calls through unixODBC's driver manager with their
// SQLSTATEs.
#ifndef KVFB_SERVER_TEST_H
#define KVFB_SERVER_TEST_H

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace server_test {

// In the sanitizer build with_datasource.sh preloads the sanitizer runtimes
// for unsanitized programs; the shells and tools this program starts must
// not inherit them (the test itself is built with them).
inline const bool preload_dropped = [] { return unsetenv("LD_PRELOAD") == 0; }();

inline SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

inline std::string env_or(const char *name, const char *fallback)
{
    const char *value = std::getenv(name);
    return value ? value : fallback;
}

// A private server in its own root directory.
class Server {
public:
    explicit Server(std::string root, std::string wire_crypt = "Enabled")
        : root_(std::move(root)), wire_crypt_(std::move(wire_crypt))
    {
    }
    // Starts the server (a no-op when it runs); reads its settings the first time.
    bool start() { return script("start") && (!values_.empty() || read_env()); }
    bool kill() { return script("kill"); }
    bool stop() { return script("stop"); }
    bool restart() { return script("restart"); }
    const std::string &password() const { return values_["KVFB_PASSWORD"]; }
    // "127.0.0.1/PORT": a database name on this server is server() + ":" + path.
    const std::string &server() const { return values_["KVFB_SERVER"]; }
    std::string value(const char *key) const { return values_[key]; }
    std::string database(const std::string &file) const { return server() + ":" + root_ + "/data/" + file; }

private:
    bool script(const char *command)
    {
        std::string line = env_or("KVFB_SERVER_SCRIPT", "scripts/firebird-server.sh") + " " + command + " '" + root_ +
                            "' --wire-crypt " + wire_crypt_;
        return std::system(line.c_str()) == 0;
    }
    bool read_env()
    {
        std::ifstream in(root_ + "/env");
        std::string line;
        while (std::getline(in, line))
            if (auto eq = line.find('='); eq != std::string::npos) values_[line.substr(0, eq)] = line.substr(eq + 1);
        return !server().empty();
    }
    std::string root_, wire_crypt_;
    mutable std::map<std::string, std::string> values_;
};

// Creates the database `name` on a server (fbsetup_create_database, as
// SYSDBA with `password`); true on success.
inline bool create_database(const std::string &name, const std::string &password)
{
    std::string line = "ISC_USER=SYSDBA ISC_PASSWORD='" + password + "' ASAN_OPTIONS=detect_leaks=0 " +
                       env_or("KVFB_CREATE_DATABASE", "fbsetup_create_database") + " '" + name + "'";
    return std::system(line.c_str()) == 0;
}

// The SQLSTATE and message of a handle's first diagnostic record.
inline std::pair<std::string, std::string> first_record(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length))) return {};
    return {reinterpret_cast<char *>(state), reinterpret_cast<char *>(message)};
}

inline std::string connection_string(const std::string &database, const std::string &password,
                                     const std::string &more = "")
{
    return "DRIVER={" + env_or("KVFB_DRIVER", "Kestrova Firebird") + "};DATABASE=" + database +
           ";UID=SYSDBA;PWD=" + password + ";" + more;
}

// One ODBC connection with one statement.
struct Odbc {
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    Odbc()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    }
    ~Odbc()
    {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        if (dbc) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        }
        if (env) SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
    Odbc(const Odbc &) = delete;
    Odbc &operator=(const Odbc &) = delete;
    SQLRETURN connect(const std::string &in)
    {
        SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        return rc;
    }
    SQLRETURN exec(const std::string &sql)
    {
        SQLFreeStmt(stmt, SQL_CLOSE);
        return SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    }
    // The first column of the first row of `sql` as text; "" after an error.
    std::string scalar(const std::string &sql)
    {
        if (!SQL_SUCCEEDED(exec(sql)) || !SQL_SUCCEEDED(SQLFetch(stmt))) return "";
        char value[512] = "";
        SQLLEN indicator = 0;
        SQLGetData(stmt, 1, SQL_C_CHAR, value, sizeof value, &indicator);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return indicator == SQL_NULL_DATA ? "NULL" : value;
    }
    std::string stmt_state() { return first_record(SQL_HANDLE_STMT, stmt).first; }
    std::string dbc_state() { return first_record(SQL_HANDLE_DBC, dbc).first; }
    SQLUINTEGER dead()
    {
        SQLUINTEGER value = 12345;
        SQLGetConnectAttr(dbc, SQL_ATTR_CONNECTION_DEAD, &value, 0, nullptr);
        return value;
    }
};

// Seconds since `start`.
inline double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace server_test

#endif
