// SPDX-License-Identifier: MIT
// Transactions, cursor states, errors and the data source's settings, through
// unixODBC's driver manager from C: what the application is told must be what
// happened (a second connection checks what was committed).
// Run under with_datasource.sh, which provides KVFB_DSN and the database.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

// The SQLSTATE and message of a handle's first diagnostic record.
std::pair<std::string, std::string> first_record(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "", message[4096] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return {reinterpret_cast<char *>(state), reinterpret_cast<char *>(message)};
}

// One connection with one statement handle; `extra` is appended to the
// connection string ("KEY=value;...").
class Connection {
public:
    explicit Connection(SQLHENV env, const std::string &extra = "")
    {
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn() + ";" + extra;
        rc = SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    ~Connection()
    {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    SQLRETURN exec(const std::string &sql, SQLHSTMT on = nullptr)
    {
        return SQLExecDirect(on ? on : stmt, text(sql.c_str()), SQL_NTS);
    }
    // Runs a statement that must succeed (or find no row), and closes it.
    void run(const std::string &sql)
    {
        SQLRETURN got = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(got) || got == SQL_NO_DATA) << sql << ": " << error().second;
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // Drops an object that may not exist.
    void drop(const std::string &what)
    {
        exec("DROP " + what);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // The first column of every row of `sql`, as text ("NULL" for null).
    std::vector<std::string> column(const std::string &sql)
    {
        std::vector<std::string> values;
        SQLRETURN got = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(got)) << sql << ": " << error().second;
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[512] = "";
            SQLLEN indicator = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            values.push_back(indicator == SQL_NULL_DATA ? "NULL" : buffer);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return values;
    }
    std::string value(const std::string &sql)
    {
        std::vector<std::string> values = column(sql);
        return values.empty() ? "(no row)" : values[0];
    }
    std::pair<std::string, std::string> error(SQLHSTMT on = nullptr)
    {
        return first_record(SQL_HANDLE_STMT, on ? on : stmt);
    }
    std::string state(SQLHSTMT on = nullptr) { return error(on).first; }
    SQLRETURN set(SQLINTEGER attribute, SQLULEN value)
    {
        return SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
    }
    SQLUINTEGER get(SQLINTEGER attribute)
    {
        SQLUINTEGER value = 0;
        SQLGetConnectAttr(dbc, attribute, &value, sizeof value, nullptr);
        return value;
    }

    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    SQLRETURN rc = SQL_ERROR;
};

class Transactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    SQLHENV env = nullptr;
};

// A message chain longer than the client's old 20-word status vector keeps
// every piece of text, as Firebird's own tools print it.
TEST_F(Transactions, ALongErrorChainKeepsItsWholeText)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    c.drop("PROCEDURE CHAINP");
    c.drop("TABLE CHAINT");
    c.run("CREATE TABLE CHAINT (C INTEGER)");
    EXPECT_EQ(c.exec("CREATE PROCEDURE CHAINP RETURNS (X INTEGER) AS BEGIN SELECT CHAINT.NOSUCH FROM CHAINT "
                     "INTO :X; SUSPEND; END"),
              SQL_ERROR);
    std::string message = c.error().second;
    EXPECT_NE(message.find("CREATE PROCEDURE CHAINP failed"), std::string::npos) << message;
    EXPECT_NE(message.find("Column unknown; CHAINT.NOSUCH; At line 1, column"), std::string::npos) << message;
    EXPECT_EQ(message.find("Missing arg"), std::string::npos) << message;
}

} // namespace
