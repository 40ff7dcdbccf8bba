// SPDX-License-Identifier: MIT
// Transactions, cursor states, errors and the data source's settings, through
// unixODBC's driver manager from C: what the application is told must be what
// happened (a second connection checks what was committed).
// Run under with_datasource.sh, which provides KVFB_DSN and the database.
#include <gtest/gtest.h>

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// ODBC declares its input string arguments as non-const SQLCHAR pointers, so this casts away const
// to let literals and c_str() results be passed; use it only for arguments the call reads.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Falls back to the data source name "kvfbtest" when KVFB_DSN is unset; the variable is read
// twice, once to test it and once to use it.
std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

// The SQLSTATE and message of a handle's first diagnostic record.
std::pair<std::string, std::string> first_record(SQLSMALLINT type, SQLHANDLE handle)
{
    // The state buffer holds the five SQLSTATE characters plus the terminator. Both buffers start
    // empty and the call's return code is not checked, so if nothing is written the pair comes
    // back as two empty strings.
    SQLCHAR state[6] = "", message[4096] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // Only record 1 is read; a message longer than the 4096-byte buffer is cut short by the call.
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return {reinterpret_cast<char *>(state), reinterpret_cast<char *>(message)};
}

// One connection with one statement handle; `extra` is appended to the
// connection string ("KEY=value;...").
class Connection {
public:
    // Allocates the connection handle and connects without prompting. The statement handle is
    // allocated only when the connect succeeded, so after a failed connect stmt stays null and rc
    // holds the failure for the test to check.
    explicit Connection(SQLHENV env, const std::string &extra = "")
    {
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn() + ";" + extra;
        // No window handle and no output connection string are asked for; the DSN comes first,
        // then the caller's extra keys.
        rc = SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }
    // Rolls back before disconnecting because ODBC refuses SQLDisconnect while a manual-commit
    // transaction is open; the rollback also keeps a test's uncommitted work from outliving it.
    ~Connection()
    {
        if (stmt) SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    // Returns the raw code and leaves any result set open; the caller reads diagnostics and then
    // closes the statement. Passing `on` runs the SQL on another handle of this connection.
    SQLRETURN exec(const std::string &sql, SQLHSTMT on = nullptr)
    {
        return SQLExecDirect(on ? on : stmt, text(sql.c_str()), SQL_NTS);
    }
    // Runs a statement that must succeed (or find no row), and closes it.
    void run(const std::string &sql)
    {
        // SQL_NO_DATA is accepted because ODBC returns it for a searched UPDATE or DELETE that
        // touches no row.
        SQLRETURN got = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(got) || got == SQL_NO_DATA) << sql << ": " << error().second;
        // The error text is read before this close; closing frees the statement for the next exec,
        // which would otherwise be refused with a cursor still open.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // Drops an object that may not exist.
    void drop(const std::string &what)
    {
        // The result is ignored on purpose, so a missing object is not a failure; the close still
        // runs so the handle is ready for reuse.
        exec("DROP " + what);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    // The first column of every row of `sql`, as text ("NULL" for null).
    std::vector<std::string> column(const std::string &sql)
    {
        std::vector<std::string> values;
        SQLRETURN got = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(got)) << sql << ": " << error().second;
        // Fetching stops at SQL_NO_DATA or at any error, so a failing query yields the rows
        // fetched so far.
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            char buffer[512] = "";
            SQLLEN indicator = 0;
            // Values longer than 511 bytes are truncated into the buffer; the return code of
            // SQLGetData is not checked.
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            values.push_back(indicator == SQL_NULL_DATA ? "NULL" : buffer);
        }
        SQLFreeStmt(stmt, SQL_CLOSE);
        return values;
    }
    std::string value(const std::string &sql)
    {
        std::vector<std::string> values = column(sql);
        // "(no row)" keeps an empty result distinct from a single null, which column() reports as
        // "NULL".
        return values.empty() ? "(no row)" : values[0];
    }
    std::pair<std::string, std::string> error(SQLHSTMT on = nullptr)
    {
        // Defaults to the connection's own statement handle; pass another handle to read its
        // diagnostics.
        return first_record(SQL_HANDLE_STMT, on ? on : stmt);
    }
    std::string state(SQLHSTMT on = nullptr) { return error(on).first; }
    SQLRETURN set(SQLINTEGER attribute, SQLULEN value)
    {
        // Integer attributes travel in the pointer argument itself, as ODBC expects; the length
        // argument is ignored for them.
        return SQLSetConnectAttr(dbc, attribute, reinterpret_cast<SQLPOINTER>(value), 0);
    }
    SQLUINTEGER get(SQLINTEGER attribute)
    {
        SQLUINTEGER value = 0;
        // Read into a 32-bit value; when the call fails the pre-set 0 is returned.
        SQLGetConnectAttr(dbc, attribute, &value, sizeof value, nullptr);
        return value;
    }

    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
    // Starts as SQL_ERROR, so it reads as a failure until the constructor's connect sets it.
    SQLRETURN rc = SQL_ERROR;
};

// Each test gets a fresh environment handle; connections are locals of the test body, so they are
// destroyed before TearDown frees the environment.
class Transactions : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        // The ODBC 3 behaviour must be set before any connection handle is allocated on this
        // environment, or the driver manager rejects the allocation.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    void TearDown() override { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    SQLHENV env = nullptr;
};

// The driver reads the password fbsetup stored scrambled with the code they
// share: it does not load the setup module to connect.
TEST_F(Transactions, ConnectingDoesNotLoadTheSetupModule)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    // Each line of the Linux process's memory map names a mapped file; after a successful connect,
    // no line may mention the setup module's library.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        EXPECT_EQ(line.find("fbsetup.so"), std::string::npos) << line;
}

// A message chain longer than the client's old 20-word status vector keeps
// every piece of text, as Firebird's own tools print it.
TEST_F(Transactions, ALongErrorChainKeepsItsWholeText)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    // The procedure is dropped before the table because a procedure left over from an earlier run
    // would depend on the table and make its DROP fail.
    c.drop("PROCEDURE CHAINP");
    c.drop("TABLE CHAINT");
    c.run("CREATE TABLE CHAINT (C INTEGER)");
    // The procedure body refers to a column the table lacks, so creating it fails and leaves a
    // chain of nested messages on the statement.
    EXPECT_EQ(c.exec("CREATE PROCEDURE CHAINP RETURNS (X INTEGER) AS BEGIN SELECT CHAINT.NOSUCH FROM CHAINT "
                     "INTO :X; SUSPEND; END"),
              SQL_ERROR);
    // Both the outer failure and the innermost detail must be in the one message, and the literal
    // text "Missing arg" must not appear in it.
    std::string message = c.error().second;
    EXPECT_NE(message.find("CREATE PROCEDURE CHAINP failed"), std::string::npos) << message;
    EXPECT_NE(message.find("Column unknown; CHAINT.NOSUCH; At line 1, column"), std::string::npos) << message;
    EXPECT_EQ(message.find("Missing arg"), std::string::npos) << message;
}

// The sequence that once committed work reported failed: a cursor open on a
// table, a DROP of that table that fails at its commit, then inserts. A
// second connection sees exactly what the application was told was done.
TEST_F(Transactions, NothingReportedFailedIsCommittedLater)
{
    Connection a(env);
    ASSERT_TRUE(SQL_SUCCEEDED(a.rc));
    // Autocommit is on by default, so each setup statement below is committed on its own.
    a.drop("TABLE PIU");
    a.drop("TABLE OTHER");
    a.run("CREATE TABLE PIU (ID INTEGER)");
    a.run("CREATE TABLE OTHER (ID INTEGER)");
    a.run("INSERT INTO PIU VALUES (1)");
    a.run("INSERT INTO PIU VALUES (2)");

    // A second statement handle keeps a cursor open on PIU, with one row fetched, while the
    // connection's own handle runs the rest.
    SQLHSTMT select = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, a.dbc, &select);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(select, text("SELECT ID FROM PIU"), SQL_NTS)));
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(select)));
    ASSERT_EQ(SQLFetch(select), SQL_SUCCESS);

    // The DROP fails because the open cursor holds the table; 55006 is the SQLSTATE for an object
    // in use.
    EXPECT_EQ(a.exec("DROP TABLE PIU"), SQL_ERROR);
    std::string failure = a.error().second;
    EXPECT_NE(failure.find("in use"), std::string::npos) << failure;
    EXPECT_EQ(a.state(), "55006") << failure;
    // The first insert runs while the failed DROP's aftermath and the open cursor are both still
    // there; freeing the select handle afterwards closes that cursor before the second insert.
    EXPECT_EQ(a.exec("INSERT INTO OTHER VALUES (42)"), SQL_SUCCESS) << a.error().second;
    SQLFreeHandle(SQL_HANDLE_STMT, select);
    EXPECT_EQ(a.exec("INSERT INTO OTHER VALUES (43)"), SQL_SUCCESS) << a.error().second;

    // A separate connection sees only committed data, so its view is what a later commit actually
    // kept.
    Connection b(env);
    ASSERT_TRUE(SQL_SUCCEEDED(b.rc));
    EXPECT_EQ(b.column("SELECT ID FROM OTHER ORDER BY ID"), (std::vector<std::string>{"42", "43"}));
    // Both rows of PIU are still there, so the DROP that was refused did not take effect
    // afterwards.
    EXPECT_EQ(b.value("SELECT COUNT(*) FROM PIU"), "2"); // the DROP reported failed did not happen
}

// In autocommit mode every statement ends its transaction, so attributes
// set between statements govern the next one.
TEST_F(Transactions, AutocommitAttributesTakeEffectAtTheNextStatement)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    c.drop("TABLE ACCESSMODE");
    c.run("CREATE TABLE ACCESSMODE (ID INTEGER)");
    const std::string isolation = "SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE";
    // A new connection starts in read committed, which the server reports as "READ COMMITTED".
    EXPECT_EQ(c.value(isolation), "READ COMMITTED");

    // Each ODBC level maps to a server level: serializable reads back as CONSISTENCY and
    // repeatable read as SNAPSHOT; the statement right after each set already runs at the new
    // level.
    ASSERT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    EXPECT_EQ(c.value(isolation), "CONSISTENCY");
    ASSERT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_REPEATABLE_READ), SQL_SUCCESS);
    EXPECT_EQ(c.value(isolation), "SNAPSHOT");
    EXPECT_EQ(c.get(SQL_ATTR_TXN_ISOLATION), SQLUINTEGER(SQL_TXN_REPEATABLE_READ));

    // The read-only access mode makes the next insert fail with 25006, a read-only transaction.
    ASSERT_EQ(c.set(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_ONLY), SQL_SUCCESS);
    EXPECT_EQ(c.get(SQL_ATTR_ACCESS_MODE), SQLUINTEGER(SQL_MODE_READ_ONLY));
    EXPECT_EQ(c.exec("INSERT INTO ACCESSMODE VALUES (1)"), SQL_ERROR);
    EXPECT_EQ(c.state(), "25006") << c.error().second;
    // After switching back to read-write, the table holds only 2, confirming that the refused
    // insert left nothing behind.
    ASSERT_EQ(c.set(SQL_ATTR_ACCESS_MODE, SQL_MODE_READ_WRITE), SQL_SUCCESS);
    c.run("INSERT INTO ACCESSMODE VALUES (2)");
    EXPECT_EQ(c.column("SELECT ID FROM ACCESSMODE"), (std::vector<std::string>{"2"}));
}

// A snapshot connection in autocommit mode takes a new snapshot at every
// statement: it sees what others committed since its previous one.
TEST_F(Transactions, SnapshotConnectionsSeeLaterCommitsInAutocommitMode)
{
    Connection writer(env);
    ASSERT_TRUE(SQL_SUCCEEDED(writer.rc));
    writer.drop("TABLE SNAP");
    writer.run("CREATE TABLE SNAP (ID INTEGER)");
    Connection reader(env, "TXNMODE=2");
    ASSERT_TRUE(SQL_SUCCEEDED(reader.rc));
    // TXNMODE=2 selects snapshot isolation for the reader.
    EXPECT_EQ(reader.value("SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE"), "SNAPSHOT");
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM SNAP"), "0");
    writer.run("INSERT INTO SNAP VALUES (1)");
    // The reader sees the writer's row at once, because in autocommit mode its next statement
    // starts a new transaction with a new snapshot.
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM SNAP"), "1");

    // In manual-commit mode the snapshot holds until the transaction ends.
    ASSERT_EQ(reader.set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // With autocommit off this statement opens a transaction whose snapshot holds one row.
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM SNAP"), "1");
    writer.run("INSERT INTO SNAP VALUES (2)");
    // The writer's second committed row stays invisible while that transaction is open.
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM SNAP"), "1");
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, reader.dbc, SQL_COMMIT), SQL_SUCCESS);
    // After the commit, the next statement starts a new transaction and sees both rows.
    EXPECT_EQ(reader.value("SELECT COUNT(*) FROM SNAP"), "2");
}

// The isolation level cannot change inside a transaction (HY011); it applies
// from the next one.
TEST_F(Transactions, IsolationCannotChangeWithATransactionOpen)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    ASSERT_EQ(c.set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // With autocommit off, this query leaves a transaction open on the connection.
    EXPECT_EQ(c.value("SELECT 1 FROM RDB$DATABASE"), "1");
    // The refusal is recorded on the connection handle, not a statement, so the test reads the
    // DBC's diagnostics.
    EXPECT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_DBC, c.dbc).first, "HY011");
    // The refused change leaves the level at read committed.
    EXPECT_EQ(c.get(SQL_ATTR_TXN_ISOLATION), SQLUINTEGER(SQL_TXN_READ_COMMITTED));
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c.dbc, SQL_ROLLBACK), SQL_SUCCESS);
    // The ODBC isolation values are single bits (1, 2, 4, 8); 3 combines two of them and is
    // rejected with HY024, invalid attribute value.
    EXPECT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, 3), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_DBC, c.dbc).first, "HY024");
    // Read uncommitted is accepted with a warning, 01S02 (option value changed), and read
    // committed is used instead, as the next line reads back.
    EXPECT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_READ_UNCOMMITTED), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(first_record(SQL_HANDLE_DBC, c.dbc).first, "01S02");
    EXPECT_EQ(c.get(SQL_ATTR_TXN_ISOLATION), SQLUINTEGER(SQL_TXN_READ_COMMITTED));
    // With no transaction open, serializable is accepted and the next statement runs at
    // CONSISTENCY.
    EXPECT_EQ(c.set(SQL_ATTR_TXN_ISOLATION, SQL_TXN_SERIALIZABLE), SQL_SUCCESS);
    EXPECT_EQ(c.value("SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE"), "CONSISTENCY");
}

// Firebird's errors and the SQLSTATE each is reported with, row by row.
TEST_F(Transactions, FirebirdErrorsCarryTheirOdbcStates)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    // The child table goes first because its foreign key on STATES would block dropping the
    // parent.
    c.drop("TABLE STATES_CHILD");
    c.drop("TABLE STATES");
    c.run("CREATE TABLE STATES (ID INTEGER NOT NULL PRIMARY KEY, C INTEGER CHECK (C > 0), B BIGINT, "
          "V VARCHAR(3), U INTEGER UNIQUE)");
    c.run("CREATE TABLE STATES_CHILD (ID INTEGER REFERENCES STATES (ID))");
    c.run("CREATE INDEX STATES_C ON STATES (C)");
    // This single row (ID 1, C 1, U 1) is what the key and unique cases collide with and what each
    // UPDATE case changes.
    c.run("INSERT INTO STATES (ID, C, U) VALUES (1, 1, 1)");
    struct Case {
        const char *sql, *state;
    };
    const Case cases[] = {
        {"INSERT INTO STATES (ID, C) VALUES (2, -1)", "23000"},             // CHECK
        {"INSERT INTO STATES (ID, C) VALUES (NULL, 1)", "23000"},           // NOT NULL
        {"INSERT INTO STATES (ID, C) VALUES (1, 1)", "23000"},              // primary key
        {"INSERT INTO STATES (ID, U) VALUES (3, 1)", "23000"},              // unique
        {"INSERT INTO STATES_CHILD VALUES (99)", "23000"},                  // foreign key
        {"UPDATE STATES SET C = 1 / 0", "22012"},                           // integer division by zero
        {"UPDATE STATES SET C = 1e0 / 0", "22012"},                         // float division by zero
        {"UPDATE STATES SET B = 9223372036854775807 + 1", "22003"},         // BIGINT overflow
        {"UPDATE STATES SET C = 99999999999", "22003"},                     // INTEGER overflow
        {"UPDATE STATES SET V = 'abcdef'", "22001"},                        // string truncation
        {"UPDATE STATES SET C = CAST('x' AS INTEGER)", "22018"},            // conversion
        {"CREATE TABLE STATES (X INTEGER)", "42S01"},                       // table exists
        {"CREATE VIEW STATES AS SELECT 1 X FROM RDB$DATABASE", "42S01"},    // view named as a table
        {"DROP TABLE STATES_NOSUCH", "42S02"},                              // table missing
        {"SELECT * FROM STATES_NOSUCH", "42S02"},                           // table unknown
        {"CREATE INDEX STATES_C ON STATES (C)", "42S11"},                   // index exists
        {"DROP INDEX STATES_NOSUCH", "42S12"},                              // index missing
        {"ALTER TABLE STATES ADD C INTEGER", "42S21"},                      // column exists
        {"SELECT NOSUCH FROM STATES", "42S22"},                             // column unknown
        {"ALTER TABLE STATES DROP NOSUCH", "42S22"},                        // column missing
        {"SELEC 1 FROM STATES", "42000"},                                   // syntax
        {"EXECUTE PROCEDURE STATES_NOSUCH", "42000"},                       // procedure unknown
    };
    // Every case must fail outright and carry the state listed beside it; closing the statement
    // after each row keeps one case from affecting the next.
    for (const Case &row : cases) {
        EXPECT_EQ(c.exec(row.sql), SQL_ERROR) << row.sql;
        EXPECT_EQ(c.state(), row.state) << row.sql << ": " << c.error().second;
        SQLFreeStmt(c.stmt, SQL_CLOSE);
    }
}

// The class and subclass origins of the driver's own diagnostics and of
// Firebird's, as ODBC assigns them: "ISO 9075" where the SQL standard defines
// the class or subclass, "ODBC 3.0" where ODBC adds it (an S in third place).
TEST_F(Transactions, DiagnosticsCarryTheirStatesOrigins)
{
    Connection c(env);
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    struct Case {
        const char *what, *state, *class_origin, *subclass_origin;
        // A std::function lets each row carry a differently shaped lambda that makes the failing
        // call on the connection's statement.
        std::function<SQLRETURN(Connection &)> call;
    };
    const Case cases[] = {
        {"cursor type changed", "01S02", "ISO 9075", "ODBC 3.0",
         [](Connection &k) {
             // Requesting a dynamic cursor is answered with 01S02, option value changed, rather
             // than an error.
             return SQLSetStmtAttr(k.stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_DYNAMIC), 0);
         }},
        {"unknown statement attribute", "HY092", "ISO 9075", "ISO 9075",
         [](Connection &k) { return SQLSetStmtAttr(k.stmt, 9999, nullptr, 0); }},
        {"table unknown (Firebird)", "42S02", "ISO 9075", "ODBC 3.0",
         [](Connection &k) { return k.exec("SELECT * FROM ORIGINS_NOSUCH"); }},
        {"division by zero (Firebird)", "22012", "ISO 9075", "ISO 9075",
         [](Connection &k) {
             SQLRETURN rc = k.exec("SELECT 1 / 0 FROM RDB$DATABASE");
             // The division error may show up when the statement runs or only at the first fetch,
             // so the fetch is made whenever the execute succeeded.
             return SQL_SUCCEEDED(rc) ? SQLFetch(k.stmt) : rc;
         }},
    };
    for (const Case &row : cases) {
        SQLRETURN rc = row.call(c);
        // Any return other than plain success is accepted, since the cursor case warns and the
        // others fail.
        EXPECT_NE(rc, SQL_SUCCESS) << row.what;
        SQLCHAR state[6] = "", class_origin[64] = "", subclass_origin[64] = "";
        SQLSMALLINT length = 0;
        // All three fields come from record 1 of the statement's diagnostics; the length output is
        // shared and unused.
        SQLGetDiagField(SQL_HANDLE_STMT, c.stmt, 1, SQL_DIAG_SQLSTATE, state, sizeof state, &length);
        SQLGetDiagField(SQL_HANDLE_STMT, c.stmt, 1, SQL_DIAG_CLASS_ORIGIN, class_origin, sizeof class_origin,
                        &length);
        SQLGetDiagField(SQL_HANDLE_STMT, c.stmt, 1, SQL_DIAG_SUBCLASS_ORIGIN, subclass_origin,
                        sizeof subclass_origin, &length);
        EXPECT_STREQ(reinterpret_cast<char *>(state), row.state) << row.what;
        EXPECT_STREQ(reinterpret_cast<char *>(class_origin), row.class_origin) << row.what;
        EXPECT_STREQ(reinterpret_cast<char *>(subclass_origin), row.subclass_origin) << row.what;
        SQLFreeStmt(c.stmt, SQL_CLOSE);
    }
}

// --- the data source's settings, each shown through ODBC --------------------

class Settings : public Transactions {
protected:
    // The first column of `sql` on a new connection with `extra` settings.
    std::string value_with(const std::string &extra, const std::string &sql)
    {
        // Each call opens its own connection, so settings given in `extra` never reach another
        // test's connection.
        Connection c(env, extra);
        EXPECT_TRUE(SQL_SUCCEEDED(c.rc)) << extra << ": " << first_record(SQL_HANDLE_DBC, c.dbc).second;
        // "(no connection)" makes the comparison fail visibly instead of querying through a null
        // statement handle.
        return SQL_SUCCEEDED(c.rc) ? c.value(sql) : "(no connection)";
    }
    // The name of result column `column` of a catalogue call made by `call`.
    template <typename Call> std::vector<std::string> catalogue(const std::string &extra, Call call)
    {
        Connection c(env, extra);
        EXPECT_TRUE(SQL_SUCCEEDED(c.rc));
        // The call receives the statement handle; the result set is never closed here, and the
        // connection's destructor frees it.
        EXPECT_TRUE(SQL_SUCCEEDED(call(c.stmt))) << c.error().second;
        std::vector<std::string> out;
        SQLSMALLINT columns = 0;
        SQLNumResultCols(c.stmt, &columns);
        for (SQLSMALLINT i = 1; i <= columns; ++i) {
            SQLCHAR name[64] = "";
            SQLDescribeCol(c.stmt, SQLUSMALLINT(i), name, sizeof name, nullptr, nullptr, nullptr, nullptr, nullptr);
            out.push_back(reinterpret_cast<char *>(name));
        }
        while (SQL_SUCCEEDED(SQLFetch(c.stmt))) {
            char buffer[64] = "";
            SQLLEN indicator = 0;
            SQLGetData(c.stmt, 2, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
            out.push_back(std::string("row schema ") + (indicator == SQL_NULL_DATA ? "NULL" : buffer));
        }
        return out;
    }
};

TEST_F(Settings, RoleIsTheConnectionsRole)
{
    {
        // The setup runs in its own block, so this connection is gone before value_with opens the
        // ones being checked.
        Connection c(env);
        c.drop("ROLE KVROLE");
        c.run("CREATE ROLE KVROLE");
        c.run("GRANT KVROLE TO SYSDBA");
    }
    // Without ROLE in the connection string, the connection has no role and CURRENT_ROLE reads
    // NONE.
    EXPECT_EQ(value_with("", "SELECT CURRENT_ROLE FROM RDB$DATABASE"), "NONE");
    EXPECT_EQ(value_with("ROLE=KVROLE", "SELECT CURRENT_ROLE FROM RDB$DATABASE"), "KVROLE");
}

TEST_F(Settings, CharsetIsTheConnectionsCharacterSet)
{
    // Joins this connection's attachment record to its character set; TRIM strips the padding of
    // the fixed-length name column.
    const std::string charset = "SELECT TRIM(C.RDB$CHARACTER_SET_NAME) FROM MON$ATTACHMENTS A JOIN RDB$CHARACTER_SETS C "
                                "ON C.RDB$CHARACTER_SET_ID = A.MON$CHARACTER_SET_ID "
                                "WHERE A.MON$ATTACHMENT_ID = CURRENT_CONNECTION";
    // An empty CHARSET value gives a UTF8 connection.
    EXPECT_EQ(value_with("CHARSET=", charset), "UTF8");
    EXPECT_EQ(value_with("CHARSET=WIN1252", charset), "WIN1252");
}

TEST_F(Settings, DialectDecidesIntegerDivision)
{
    // Dialect 3 divides integers as integers, truncating 1/2 to 0; dialect 1 yields 0.5.
    EXPECT_EQ(value_with("DIALECT=3", "SELECT 1 / 2 FROM RDB$DATABASE"), "0");
    EXPECT_EQ(value_with("DIALECT=1", "SELECT 1 / 2 FROM RDB$DATABASE"), "0.5");
}

TEST_F(Settings, TxnmodeChoosesTheIsolation)
{
    const std::string isolation = "SELECT RDB$GET_CONTEXT('SYSTEM', 'ISOLATION_LEVEL') FROM RDB$DATABASE";
    // TXNMODE values 1, 2 and 3 select read committed, snapshot and consistency.
    EXPECT_EQ(value_with("TXNMODE=1", isolation), "READ COMMITTED");
    EXPECT_EQ(value_with("TXNMODE=2", isolation), "SNAPSHOT");
    EXPECT_EQ(value_with("TXNMODE=3", isolation), "CONSISTENCY");
}

TEST_F(Settings, ReadonlyRefusesWrites)
{
    Connection c(env, "READONLY=1");
    ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
    // READONLY=1 is reported back through the access-mode attribute, and even DDL is refused with
    // 25006.
    EXPECT_EQ(c.get(SQL_ATTR_ACCESS_MODE), SQLUINTEGER(SQL_MODE_READ_ONLY));
    EXPECT_EQ(c.exec("CREATE TABLE READONLY_T (ID INTEGER)"), SQL_ERROR);
    EXPECT_EQ(c.state(), "25006") << c.error().second;
}

// unixODBC's own tools (odbcinst, ODBCConfig) store flags as Yes and No.
TEST_F(Settings, FlagsStoredAsYesOrNoCount)
{
    const std::string name = dsn();
    // Writes the flag into the data source's section of odbc.ini; each connection below reads it
    // as it connects, which is why each one lives in its own block.
    ASSERT_TRUE(SQLWritePrivateProfileString(name.c_str(), "Readonly", "Yes", "odbc.ini"));
    {
        Connection c(env);
        ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
        EXPECT_EQ(c.get(SQL_ATTR_ACCESS_MODE), SQLUINTEGER(SQL_MODE_READ_ONLY));
        EXPECT_EQ(c.exec("CREATE TABLE YESNO_T (ID INTEGER)"), SQL_ERROR);
        EXPECT_EQ(c.state(), "25006") << c.error().second;
    }
    ASSERT_TRUE(SQLWritePrivateProfileString(name.c_str(), "Readonly", "No", "odbc.ini"));
    {
        Connection c(env);
        ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
        EXPECT_EQ(c.get(SQL_ATTR_ACCESS_MODE), SQLUINTEGER(SQL_MODE_READ_WRITE));
    }
    // Puts the key back to 0, so later tests in the process connect read-write; the result is not
    // checked.
    SQLWritePrivateProfileString(name.c_str(), "Readonly", "0", "odbc.ini");
}

TEST_F(Settings, NowaitFailsALockConflictAtOnce)
{
    Connection a(env);
    ASSERT_TRUE(SQL_SUCCEEDED(a.rc));
    a.drop("TABLE NOWAIT_T");
    a.run("CREATE TABLE NOWAIT_T (ID INTEGER)");
    a.run("INSERT INTO NOWAIT_T VALUES (1)");
    // Autocommit is switched off after the setup rows are committed, so only the update below
    // stays uncommitted.
    ASSERT_EQ(a.set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    // run() closes the statement, but the transaction stays open and keeps the updated row locked.
    a.run("UPDATE NOWAIT_T SET ID = 2");
    Connection b(env, "NOWAIT=Yes");
    ASSERT_TRUE(SQL_SUCCEEDED(b.rc));
    // With NOWAIT=Yes the conflicting update fails immediately with 40001 instead of waiting for
    // the other connection.
    EXPECT_EQ(b.exec("UPDATE NOWAIT_T SET ID = 3"), SQL_ERROR);
    EXPECT_EQ(b.state(), "40001") << b.error().second;
}

TEST_F(Settings, UidoverrideLetsTheApplicationsUserWin)
{
    // The data source stores User=SYSDBA (with_datasource.sh).
    EXPECT_EQ(value_with("UID=WALTER", "SELECT CURRENT_USER FROM RDB$DATABASE"), "SYSDBA");
    // With UIDOVERRIDE=1 the connection string's UID replaces the stored user, both for
    // CURRENT_USER and for the ODBC USER() escape.
    EXPECT_EQ(value_with("UID=WALTER;UIDOVERRIDE=1", "SELECT CURRENT_USER FROM RDB$DATABASE"), "WALTER");
    EXPECT_EQ(value_with("UID=WALTER;UIDOVERRIDE=1", "SELECT {fn USER()} FROM RDB$DATABASE"), "WALTER");
}

TEST_F(Settings, ExecprocRunsACallAsASelect)
{
    {
        Connection c(env);
        c.drop("PROCEDURE KVROWS");
        // Each SUSPEND hands back one row, so selecting from the procedure yields 1, 2 and 3.
        c.run("CREATE PROCEDURE KVROWS RETURNS (N INTEGER) AS BEGIN N = 1; SUSPEND; N = 2; SUSPEND; N = 3; SUSPEND; "
              "END");
    }
    Connection off(env), on(env, "EXECPROC=1");
    // Without EXECPROC, the call escape executes the procedure and returns one row; with
    // EXECPROC=1 it becomes a select from it and returns all three.
    EXPECT_EQ(off.column("{call KVROWS}"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(on.column("{call KVROWS}"), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(on.column("EXECUTE PROCEDURE KVROWS"), (std::vector<std::string>{"1"})); // only the escape changes
}

TEST_F(Settings, CommitselectEndsAQuerysTransactionAtItsLastRow)
{
    // Counts the open transactions of this connection, including the one the counting statement
    // itself runs in.
    const std::string transactions =
        "SELECT COUNT(*) FROM MON$TRANSACTIONS WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION";
    for (bool commitselect : {false, true}) {
        Connection c(env, commitselect ? "COMMITSELECT=1" : "");
        ASSERT_TRUE(SQL_SUCCEEDED(c.rc));
        // A separate handle keeps the query's cursor open while value() runs on the connection's
        // own statement.
        SQLHSTMT query = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, c.dbc, &query);
        ASSERT_EQ(c.exec("SELECT 1 FROM RDB$DATABASE", query), SQL_SUCCESS);
        EXPECT_EQ(SQLFetch(query), SQL_SUCCESS);
        // The second fetch reaches the end of the single-row result, which is the point where
        // COMMITSELECT acts.
        EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
        // The query's cursor is still open (at its end); its transaction is
        // gone only with Commitselect.
        EXPECT_EQ(c.value(transactions), commitselect ? "1" : "2") << commitselect;
        // Fetching past the end again still gives SQL_NO_DATA, whether or not the transaction
        // ended.
        EXPECT_EQ(SQLFetch(query), SQL_NO_DATA);
        EXPECT_EQ(SQLCloseCursor(query), SQL_SUCCESS);
        // Once the cursor is closed, only the counting statement's transaction remains in either
        // mode.
        EXPECT_EQ(c.value(transactions), "1");
        SQLFreeHandle(SQL_HANDLE_STMT, query);
    }
}

TEST_F(Settings, OldmetadataGivesTheOdbc2ColumnNames)
{
    // Catalogue call listing every column of RDB$DATABASE, with catalog and schema left
    // unrestricted.
    auto columns = [](SQLHSTMT s) { return SQLColumns(s, nullptr, 0, nullptr, 0, text("RDB$DATABASE"), SQL_NTS, nullptr, 0); };
    std::vector<std::string> odbc3 = catalogue("", columns), odbc2 = catalogue("OLDMETADATA=1", columns);
    // At least ten entries are needed before the first ten can be sliced; row entries follow the
    // column names, so the ten compared are always names.
    ASSERT_GE(odbc3.size(), 10u);
    ASSERT_GE(odbc2.size(), 10u);
    EXPECT_EQ(std::vector<std::string>(odbc3.begin(), odbc3.begin() + 10),
              (std::vector<std::string>{"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                                        "TYPE_NAME", "COLUMN_SIZE", "BUFFER_LENGTH", "DECIMAL_DIGITS",
                                        "NUM_PREC_RADIX"}));
    EXPECT_EQ(std::vector<std::string>(odbc2.begin(), odbc2.begin() + 10),
              (std::vector<std::string>{"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                                        "TYPE_NAME", "PRECISION", "LENGTH", "SCALE", "RADIX"}));
}

// The four settings that change how types are described and delivered.
class TypeSettings : public Settings {
protected:
    // SQLDescribeCol's type and size of the first column of `sql`.
    std::pair<SQLSMALLINT, SQLULEN> described(const std::string &extra, const std::string &sql)
    {
        // Describes the first result column without asking for its name; the connection is closed
        // when this returns, after the values are copied out.
        Connection c(env, extra);
        EXPECT_TRUE(SQL_SUCCEEDED(c.rc)) << extra;
        EXPECT_TRUE(SQL_SUCCEEDED(c.exec(sql))) << sql << ": " << c.error().second;
        SQLSMALLINT type = 0;
        SQLULEN size = 0;
        SQLDescribeCol(c.stmt, 1, nullptr, 0, nullptr, &type, &size, nullptr, nullptr);
        return {type, size};
    }
    // The bytes SQL_C_DEFAULT delivers for the first column of `sql`.
    std::string default_c_bytes(const std::string &extra, const std::string &sql)
    {
        Connection c(env, extra);
        // Only the execute is checked, not the connect; the fetch must reach a row before
        // SQLGetData can read it.
        EXPECT_TRUE(SQL_SUCCEEDED(c.exec(sql))) << sql << ": " << c.error().second;
        EXPECT_EQ(SQLFetch(c.stmt), SQL_SUCCESS);
        char buffer[32] = {};
        SQLLEN indicator = 0;
        EXPECT_EQ(SQLGetData(c.stmt, 1, SQL_C_DEFAULT, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
        // A negative indicator (such as SQL_NULL_DATA) becomes "(null)"; otherwise the indicator's
        // byte count is used, so zero bytes inside UTF-16 text are kept.
        return indicator < 0 ? "(null)" : std::string(buffer, size_t(indicator));
    }
};

TEST_F(TypeSettings, PadvarcharPadsVaryingTextToItsDeclaredLength)
{
    const std::string sql = "SELECT CAST('ab' AS VARCHAR(5)) FROM RDB$DATABASE";
    EXPECT_EQ(value_with("", sql), "ab");
    // PADVARCHAR pads the two characters with spaces to the declared length of five.
    EXPECT_EQ(value_with("PADVARCHAR=Yes", sql), "ab   ");
}

TEST_F(TypeSettings, FixprecisionDescribesEveryNumericAtEighteenDigits)
{
    const std::string sql = "SELECT CAST(1.5 AS NUMERIC(3,1)) FROM RDB$DATABASE"; // stored as a SMALLINT
    // By default the described size follows the value's storage (4 here); FIXPRECISION=1 reports
    // 18 for every numeric.
    EXPECT_EQ(described("", sql), (std::pair<SQLSMALLINT, SQLULEN>{SQL_NUMERIC, 4}));
    EXPECT_EQ(described("FIXPRECISION=1", sql), (std::pair<SQLSMALLINT, SQLULEN>{SQL_NUMERIC, 18}));
}

TEST_F(TypeSettings, SimpleunicodeDescribesUnicodeTextAsWideTypes)
{
    const std::string sql = "SELECT CAST('x' AS VARCHAR(5) CHARACTER SET UTF8) FROM RDB$DATABASE";
    // A UTF8 column is described as SQL_VARCHAR by default and as SQL_WVARCHAR with
    // SIMPLEUNICODE=1.
    EXPECT_EQ(described("", sql).first, SQL_VARCHAR);
    EXPECT_EQ(described("SIMPLEUNICODE=1", sql).first, SQL_WVARCHAR);
}

TEST_F(TypeSettings, WchardefaultcDeliversTextAsUtf16ForTheDefaultCType)
{
    const std::string sql = "SELECT CAST('ab' AS VARCHAR(5)) FROM RDB$DATABASE";
    EXPECT_EQ(default_c_bytes("", sql), "ab");
    // The explicit length of 4 is needed because the literal's embedded zero bytes would otherwise
    // end the string at "a"; the expected bytes put each character's low byte first.
    EXPECT_EQ(default_c_bytes("WCHARDEFAULTC=1", sql), std::string("a\0b\0", 4));
}

TEST_F(Settings, WithschemaAndNullschemaShapeTheCatalogueSchema)
{
    {
        Connection c(env);
        c.drop("TABLE SCHEMA_T");
        c.run("CREATE TABLE SCHEMA_T (ID INTEGER)");
    }
    // Builds a catalogue call for SCHEMA_T that passes the given schema pattern to SQLTables.
    auto tables = [](const char *schema) {
        return [schema](SQLHSTMT s) {
            return SQLTables(s, nullptr, 0, text(schema), SQL_NTS, text("SCHEMA_T"), SQL_NTS, nullptr, 0);
        };
    };
    // Keeps only the row entries, dropping the column names catalogue() lists first.
    auto rows = [](std::vector<std::string> all) {
        std::vector<std::string> out;
        for (const std::string &item : all)
            if (item.rfind("row ", 0) == 0) out.push_back(item);
        return out;
    };
    // Without WITHSCHEMA the schema column is NULL and the schema argument does not filter, so
    // even "NOBODY" finds the table.
    EXPECT_EQ(rows(catalogue("", tables("%"))), (std::vector<std::string>{"row schema NULL"}));
    EXPECT_EQ(rows(catalogue("", tables("NOBODY"))), (std::vector<std::string>{"row schema NULL"}));
    // WITHSCHEMA=1 reports the owner as schema and filters by it, so "NOBODY" finds nothing;
    // adding NULLSCHEMA=1 stops that filtering while still reporting the owner.
    EXPECT_EQ(rows(catalogue("WITHSCHEMA=1", tables("%"))), (std::vector<std::string>{"row schema SYSDBA"}));
    EXPECT_EQ(rows(catalogue("WITHSCHEMA=1", tables("NOBODY"))), (std::vector<std::string>{}));
    EXPECT_EQ(rows(catalogue("WITHSCHEMA=1;NULLSCHEMA=1", tables("NOBODY"))),
              (std::vector<std::string>{"row schema SYSDBA"}));
}

class CursorStates : public Transactions {
protected:
    // The connection is built after the base SetUp, because it needs the environment handle; a
    // fatal assertion here makes gtest skip the test body.
    void SetUp() override
    {
        Transactions::SetUp();
        c = std::make_unique<Connection>(env);
        ASSERT_TRUE(SQL_SUCCEEDED(c->rc));
        c->drop("TABLE CURSORS");
        c->run("CREATE TABLE CURSORS (ID INTEGER)");
        // The three rows are committed one by one in autocommit mode before any test changes the
        // mode.
        for (int i = 1; i <= 3; ++i)
            c->run("INSERT INTO CURSORS VALUES (" + std::to_string(i) + ")");
        // The prepared query stays on the connection's own statement for every test of this
        // fixture.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(c->stmt, text("SELECT ID FROM CURSORS ORDER BY ID"), SQL_NTS)));
    }
    void TearDown() override
    {
        // The connection is destroyed first, because its handles must be freed before the base
        // TearDown frees the environment.
        c.reset();
        Transactions::TearDown();
    }
    // Executes the prepared query and fetches its first row.
    void open()
    {
        // Leaves the cursor open, positioned on the first row (ID 1).
        ASSERT_EQ(SQLExecute(c->stmt), SQL_SUCCESS) << c->error().second;
        ASSERT_EQ(SQLFetch(c->stmt), SQL_SUCCESS) << c->error().second;
    }
    // The cursor was closed cleanly: ODBC's closed-cursor answers, and the
    // prepared statement runs again from its first row.
    void expect_closed_and_reusable()
    {
        // The driver manager answers HY010 itself when it saw the transaction end.
        EXPECT_EQ(SQLFetch(c->stmt), SQL_ERROR);
        EXPECT_TRUE(c->state() == "24000" || c->state() == "HY010") << c->state();
        // Closing a cursor that is not open is an error, 24000.
        EXPECT_EQ(SQLCloseCursor(c->stmt), SQL_ERROR);
        EXPECT_EQ(c->state(), "24000");
        // SQL_CLOSE, unlike SQLCloseCursor, succeeds when no cursor is open.
        EXPECT_EQ(SQLFreeStmt(c->stmt, SQL_CLOSE), SQL_SUCCESS);
        // The preparation must survive the end of the transaction: the same statement runs again
        // without a new SQLPrepare and starts from ID 1.
        ASSERT_EQ(SQLExecute(c->stmt), SQL_SUCCESS) << c->error().second;
        SQLINTEGER id = 0;
        SQLLEN indicator = 0;
        ASSERT_EQ(SQLFetch(c->stmt), SQL_SUCCESS) << c->error().second;
        // SQL_C_SLONG has a fixed size, so the buffer length of 0 is ignored.
        SQLGetData(c->stmt, 1, SQL_C_SLONG, &id, 0, &indicator);
        EXPECT_EQ(id, 1);
        SQLFreeStmt(c->stmt, SQL_CLOSE);
    }
    std::unique_ptr<Connection> c;
};

TEST_F(CursorStates, CommitClosesCursorsCleanly)
{
    // Autocommit off makes the cursor part of a transaction that the commit below ends.
    ASSERT_EQ(c->set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    open();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c->dbc, SQL_COMMIT), SQL_SUCCESS);
    expect_closed_and_reusable();
}

TEST_F(CursorStates, RollbackClosesCursorsCleanly)
{
    ASSERT_EQ(c->set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    open();
    ASSERT_EQ(SQLEndTran(SQL_HANDLE_DBC, c->dbc, SQL_ROLLBACK), SQL_SUCCESS);
    expect_closed_and_reusable();
}

TEST_F(CursorStates, SwitchingAutocommitOnClosesCursorsCleanly)
{
    ASSERT_EQ(c->set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_OFF), SQL_SUCCESS);
    open();
    // Switching autocommit on commits the open transaction, which must close the cursor the same
    // way an explicit commit does.
    ASSERT_EQ(c->set(SQL_ATTR_AUTOCOMMIT, SQL_AUTOCOMMIT_ON), SQL_SUCCESS);
    expect_closed_and_reusable();
}

TEST_F(CursorStates, NoDataAfterTheEndEveryTime)
{
    open();
    // open() fetched row 1; these two fetches read rows 2 and 3.
    EXPECT_EQ(SQLFetch(c->stmt), SQL_SUCCESS);
    EXPECT_EQ(SQLFetch(c->stmt), SQL_SUCCESS);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(SQLFetch(c->stmt), SQL_NO_DATA) << c->error().second;
    // After SQL_NO_DATA the cursor is still open, so closing it succeeds.
    EXPECT_EQ(SQLCloseCursor(c->stmt), SQL_SUCCESS);
}

TEST_F(CursorStates, ExecutingOverAnOpenCursorIsRefused)
{
    open();
    // While the cursor is open, executing, executing directly and preparing on the same handle are
    // each refused with 24000.
    EXPECT_EQ(SQLExecute(c->stmt), SQL_ERROR);
    EXPECT_EQ(c->state(), "24000");
    EXPECT_EQ(c->exec("SELECT 1 FROM RDB$DATABASE"), SQL_ERROR);
    EXPECT_EQ(c->state(), "24000");
    EXPECT_EQ(SQLPrepare(c->stmt, text("SELECT 1 FROM RDB$DATABASE"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(c->state(), "24000");
    // The cursor is untouched: it goes on from its second row.
    SQLINTEGER id = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLFetch(c->stmt), SQL_SUCCESS);
    SQLGetData(c->stmt, 1, SQL_C_SLONG, &id, 0, &indicator);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(SQLCloseCursor(c->stmt), SQL_SUCCESS);
}


// --- the trace's log file ----------------------------------------------------
// The trace is process-wide: CTest runs these cases in a process of their own.

std::string file_text(const std::string &path)
{
    // A file that cannot be opened yields an empty string.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Sends the standard error stream to a file while it lives; `text()` reads it.
class StderrCapture {
public:
    explicit StderrCapture(std::string path) : path_(std::move(path))
    {
        // Flushing first sends anything already buffered for stderr to its old destination before
        // the descriptor is switched.
        std::fflush(stderr);
        saved_ = dup(2);
        // Truncates the file so each capture holds only its own session's output; the return
        // values of open and dup2 are not checked.
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, 2);
        close(fd);
    }
    ~StderrCapture() { restore(); }
    StderrCapture(const StderrCapture &) = delete;
    StderrCapture &operator=(const StderrCapture &) = delete;
    std::string text()
    {
        // Restoring first flushes stderr and ends the capture, so the file is complete when it is
        // read; nothing written after this call is captured.
        restore();
        return file_text(path_);
    }

private:
    void restore()
    {
        // A saved descriptor of -1 marks the capture as already ended, so text() followed by the
        // destructor restores only once.
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

class TraceFile : public Transactions {
protected:
    static std::string in_test_dir(const char *name)
    {
        // The files go in KVFB_TEST_DIR when it is set, otherwise in /tmp.
        const char *dir = std::getenv("KVFB_TEST_DIR");
        return std::string(dir ? dir : "/tmp") + "/" + name;
    }
    // Connects with `extra`, runs one statement and disconnects, with the
    // standard error stream captured; returns what reached it.
    std::string session_stderr(const std::string &extra)
    {
        // The capture encloses the whole inner block, so connect, statement and disconnect output
        // are all caught before text() reads the file.
        StderrCapture err(in_test_dir("stderr.txt"));
        {
            Connection c(env, extra);
            EXPECT_TRUE(SQL_SUCCEEDED(c.rc)) << first_record(SQL_HANDLE_DBC, c.dbc).second;
            c.run("SELECT 1 FROM RDB$DATABASE");
        }
        return err.text();
    }
};

// Trace=Yes with TraceFile in the data source, then TraceFile in the
// connection string: the calls are traced to the file named, never to
// standard error.
TEST_F(TraceFile, TheTraceGoesToTheFileNamedAndNotToStandardError)
{
    const std::string name = dsn();
    const std::string stored = in_test_dir("trace-dsn.log");
    const std::string given = in_test_dir("trace-connection.log");
    // Tracing is switched on in the data source's own odbc.ini section, with the file the trace
    // must go to.
    ASSERT_TRUE(SQLWritePrivateProfileString(name.c_str(), "Trace", "Yes", "odbc.ini"));
    ASSERT_TRUE(SQLWritePrivateProfileString(name.c_str(), "TraceFile", stored.c_str(), "odbc.ini"));

    // Nothing may reach standard error, while the stored trace file must show both the statement
    // and the disconnect.
    EXPECT_EQ(session_stderr(""), "");
    EXPECT_NE(file_text(stored).find("SQLExecDirect("), std::string::npos) << file_text(stored);
    EXPECT_NE(file_text(stored).find("SQLDisconnect("), std::string::npos) << file_text(stored);

    // A TRACEFILE in the connection string must redirect the trace to that file, still with
    // nothing on standard error.
    EXPECT_EQ(session_stderr("TRACEFILE=" + given), "");
    EXPECT_NE(file_text(given).find("SQLExecDirect("), std::string::npos) << file_text(given);

    // Passing a null string removes each key, so later tests in the process run untraced.
    SQLWritePrivateProfileString(name.c_str(), "TraceFile", nullptr, "odbc.ini");
    SQLWritePrivateProfileString(name.c_str(), "Trace", nullptr, "odbc.ini");
}

} // namespace
