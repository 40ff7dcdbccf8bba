// SPDX-License-Identifier: MIT
// The driver through unixODBC's driver manager, from C: the ODBC rules a
// C application relies on and the Python tests do not reach (SQLGetData in
// pieces, truncation, ODBC 2 states, cursor names, SQLNativeSql's escapes,
// data at execution, SQLCancel, the completed connection string).
// Run under with_datasource.sh, which provides KVFB_DSN and the database.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../turkish_locale.h"

namespace {

// ODBC prototypes take non-const SQLCHAR pointers even for input text, so this cast lets string
// literals and std::string::c_str() results be passed directly.
SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

// Reads KVFB_DSN, falling back to "kvfbtest" when the variable is unset, so the tests can also run
// against a data source of that name.
std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

// The SQLSTATE and message of a handle's first diagnostic record.
std::pair<std::string, std::string> first_record(SQLSMALLINT type, SQLHANDLE handle)
{
    // Six bytes hold the five-character SQLSTATE plus its terminator. Both buffers start empty, so
    // a call that writes nothing yields a pair of empty strings rather than stale bytes.
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    // The return code is ignored. When there is no record, callers see empty strings, and a
    // message longer than 1023 bytes comes back cut.
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return {reinterpret_cast<char *>(state), reinterpret_cast<char *>(message)};
}

// Fixture giving each test a fresh environment, connection and one statement handle. TearDown
// rolls back whatever the test left open and releases all three.
class Driver : public ::testing::Test {
protected:
    // Every test starts with ODBC 3 behaviour. A test that needs another version calls
    // disconnect() and then connect() itself.
    void SetUp() override { connect(SQL_OV_ODBC3); }
    void TearDown() override { disconnect(); }

    // ASSERT_* inside this void helper returns only from connect(), not from the calling test. A
    // failed connection therefore leaves dbc without a usable stmt, and the test goes on to fail
    // on its own calls.
    void connect(SQLINTEGER version)
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        // The version must be set before a connection handle is allocated from this environment.
        // The integer travels in the pointer argument, widened through intptr_t.
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(intptr_t(version)), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn();
        // SQL_DRIVER_NOPROMPT means that an incomplete data source fails instead of opening a
        // dialog. The failure's message is printed by the assertion below.
        SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        ASSERT_TRUE(SQL_SUCCEEDED(rc)) << first_record(SQL_HANDLE_DBC, dbc).second;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    }

    // The guard on env makes a second call harmless, for example a test's own disconnect()
    // followed by TearDown.
    void disconnect()
    {
        if (!env) return;
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        // Rolling back first matters because, in manual-commit mode, SQLDisconnect is refused
        // inside an open transaction (see CompletedConnectionStringAndTransactions).
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        // Clearing env marks the handles released; connect() overwrites dbc and stmt on the next
        // use.
        env = nullptr;
    }

    // Returns the raw SQLRETURN and leaves any cursor open. Callers either read the result or
    // close the cursor before reusing stmt.
    SQLRETURN exec(const std::string &sql) { return SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS); }

    void run(const std::string &sql)
    {
        SQLRETURN rc = exec(sql);
        // SQL_NO_DATA is accepted because a searched UPDATE or DELETE that touches no rows returns
        // it.
        ASSERT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA)
            << sql << ": " << first_record(SQL_HANDLE_STMT, stmt).second;
        // Closing the cursor lets the same statement handle run the next statement.
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // Reads column `column` of the current row with SQLGetData in pieces
    // of `piece` bytes; every call but the last must report 01004.
    std::string read_in_pieces(SQLUSMALLINT column, SQLSMALLINT c_type, size_t piece, SQLLEN *first_indicator)
    {
        // The pieces are concatenated as raw bytes, so the result can be compared with the whole
        // value whatever the C type.
        std::string all;
        std::vector<char> buffer(piece);
        // SQLGetData terminates character data, so a truncated piece carries piece−1 bytes of
        // SQL_C_CHAR data or piece−2 of SQL_C_WCHAR, and all piece bytes of binary. For example, a
        // 25-byte value read in 7-byte pieces gives four truncated calls of 6 bytes, then one
        // SQL_SUCCESS with indicator 1.
        size_t terminator = c_type == SQL_C_CHAR ? 1 : c_type == SQL_C_WCHAR ? 2 : 0;
        for (int call = 0;; ++call) {
            SQLLEN indicator = 0;
            // Every call passes the same buffer and length; the driver continues from where the
            // previous call on this column stopped.
            SQLRETURN rc = SQLGetData(stmt, column, c_type, buffer.data(), SQLLEN(piece), &indicator);
            // The first call's indicator is the full length of the value. Later calls report only
            // what remains, so only the first is returned to the caller.
            if (call == 0) *first_indicator = indicator;
            // SQL_NO_DATA follows the call that returned the last piece and ends the loop.
            if (rc == SQL_NO_DATA) break;
            EXPECT_TRUE(SQL_SUCCEEDED(rc)) << first_record(SQL_HANDLE_STMT, stmt).second;
            // Stopping on error keeps a misbehaving driver from looping forever.
            if (!SQL_SUCCEEDED(rc)) break;
            if (rc == SQL_SUCCESS_WITH_INFO) {
                EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "01004");
                // A truncated piece is assumed to fill the buffer completely, less the terminator.
                all.append(buffer.data(), piece - terminator);
            } else {
                // On the last piece the indicator is the exact number of bytes left, which is what
                // was written.
                all.append(buffer.data(), size_t(indicator));
            }
        }
        return all;
    }

    // A null env is what disconnect() checks to decide whether anything is left to release.
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    SQLHSTMT stmt = nullptr;
};

TEST_F(Driver, GetDataHandsOutCharacterAndLongDataInPieces)
{
    // The DROP fails harmlessly when the table does not exist yet. Its return is ignored and the
    // cursor closed so that run() can reuse the handle.
    exec("DROP TABLE PIECES");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE PIECES (V VARCHAR(100), T BLOB SUB_TYPE TEXT, B BLOB SUB_TYPE BINARY)");
    std::string long_text;
    // The text is built from "line N; " pieces until it passes 100,000 bytes, far larger than the
    // 4096-byte pieces it is read back in.
    for (int i = 0; long_text.size() < 100000; ++i)
        long_text += "line " + std::to_string(i) + "; ";
    std::string bytes;
    // Because 7 and 256 share no factor, every 256 consecutive values of i*7 cover every byte
    // value once, zero included. This is why the parameter needs an explicit length rather than
    // SQL_NTS.
    for (int i = 0; i < 70000; ++i)
        bytes += char(i * 7);

    // The bound indicators give exact byte lengths. They are read at SQLExecute, so they must
    // outlive it.
    SQLLEN text_length = SQLLEN(long_text.size()), bytes_length = SQLLEN(bytes.size());
    ASSERT_TRUE(
        SQL_SUCCEEDED(SQLPrepare(stmt, text("INSERT INTO PIECES VALUES ('Grüße, Welt: 0123456789', ?, ?)"), SQL_NTS)));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, long_text.size(), 0, long_text.data(), 0,
                     &text_length);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_BINARY, SQL_LONGVARBINARY, bytes.size(), 0, bytes.data(), 0,
                     &bytes_length);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << first_record(SQL_HANDLE_STMT, stmt).second;
    // Unbinding keeps the next statement on this handle from seeing parameters that point at these
    // strings.
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    // V is selected twice because a column fully read with SQLGetData cannot be read again, and
    // SQLGetData moves forward through columns. The second copy at column 4 serves the wide read.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT V, T, B, V FROM PIECES")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLLEN indicator = 0;
    // The value is 25 bytes (ü and ß take two bytes each), so 7-byte pieces give four truncated
    // calls of 6 bytes and a final call of 1.
    EXPECT_EQ(read_in_pieces(1, SQL_C_CHAR, 7, &indicator), "Grüße, Welt: 0123456789");
    EXPECT_EQ(indicator, SQLLEN(std::strlen("Grüße, Welt: 0123456789")));
    EXPECT_EQ(read_in_pieces(2, SQL_C_CHAR, 4096, &indicator), long_text);
    EXPECT_EQ(indicator, SQLLEN(long_text.size()));
    // The 70,000 bytes arrive as 69 truncated 1000-byte pieces. The 70th piece fits exactly and
    // returns SQL_SUCCESS with indicator 1000.
    EXPECT_EQ(read_in_pieces(3, SQL_C_BINARY, 1000, &indicator), bytes);
    // The 23 UTF-16 units are 46 bytes. With 8-byte pieces, seven truncated calls return 6 bytes
    // each (42), then the last 4 bytes plus the terminator fit in one SQL_SUCCESS.
    std::string wide = read_in_pieces(4, SQL_C_WCHAR, 8, &indicator);
    std::u16string expected = u"Grüße, Welt: 0123456789";
    // The expected bytes are the u16string's storage, so the comparison assumes SQLWCHAR is a
    // two-byte unit in host byte order.
    EXPECT_EQ(wide, std::string(reinterpret_cast<const char *>(expected.data()), expected.size() * 2));
    // Only one row was inserted into the fresh table.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
}

TEST_F(Driver, BoundColumnsReportTruncationAndNulls)
{
    // Four bytes hold three characters and the terminator, so 'abcdef' must be cut.
    char name[4];
    SQLLEN name_indicator = 0, null_indicator = 0;
    SQLINTEGER number = 0;
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT 'abcdef', CAST(NULL AS INTEGER) FROM RDB$DATABASE")));
    SQLBindCol(stmt, 1, SQL_C_CHAR, name, sizeof name, &name_indicator);
    // A fixed-size C type ignores the buffer length, so 0 is passed.
    SQLBindCol(stmt, 2, SQL_C_SLONG, &number, 0, &null_indicator);
    // Truncation in a bound column turns the whole fetch into SQL_SUCCESS_WITH_INFO rather than an
    // error.
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "01004");
    EXPECT_STREQ(name, "abc");
    // The indicator reports the full length of the value (6), not the 3 bytes delivered.
    EXPECT_EQ(name_indicator, 6);
    // For the NULL column only the indicator is written; number keeps its old value.
    EXPECT_EQ(null_indicator, SQL_NULL_DATA);
}

TEST_F(Driver, ConversionsOutOfRangeAndBetweenTypes)
{
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT CAST(3000000000 AS BIGINT), CAST(12.3456 AS NUMERIC(18,4)), "
                                   "TIMESTAMP '2024-02-29 13:14:15.5', '2024-03-01' FROM RDB$DATABASE")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER small = 0;
    SQLLEN indicator = 0;
    // 3,000,000,000 exceeds the 32-bit maximum of 2,147,483,647, so the conversion fails with
    // 22003 and nothing usable is returned.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &small, 0, &indicator), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "22003");
    // SQLGetData's SQL_C_NUMERIC has ODBC's default scale, 0: the fraction is cut.
    SQL_NUMERIC_STRUCT numeric = {};
    ASSERT_EQ(SQLGetData(stmt, 2, SQL_C_NUMERIC, &numeric, sizeof numeric, &indicator), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "01S07");
    EXPECT_EQ(numeric.scale, 0);
    // val holds the magnitude least significant byte first, so combining the low three bytes
    // rebuilds the integer. Here 12 sits entirely in val[0].
    EXPECT_EQ(numeric.val[0] | numeric.val[1] << 8 | numeric.val[2] << 16, 12);
    SQL_TIMESTAMP_STRUCT ts = {};
    ASSERT_EQ(SQLGetData(stmt, 3, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &indicator), SQL_SUCCESS);
    // Packing year, month and day into one number compares them in a single check: 2024*10000 +
    // 2*100 + 29 = 20240229.
    EXPECT_EQ(ts.year * 10000 + ts.month * 100 + ts.day, 20240229);
    // fraction counts billionths of a second, so .5 is 500,000,000.
    EXPECT_EQ(ts.fraction, 500000000u);
    SQL_DATE_STRUCT date = {};
    // Column 4 is a character literal, so this checks the conversion from text to a date
    // structure.
    ASSERT_EQ(SQLGetData(stmt, 4, SQL_C_TYPE_DATE, &date, sizeof date, &indicator), SQL_SUCCESS);
    EXPECT_EQ(date.year * 10000 + date.month * 100 + date.day, 20240301);
}

TEST_F(Driver, ParametersSentAtExecution)
{
    exec("DROP TABLE DAE");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE DAE (ID INTEGER, T BLOB SUB_TYPE TEXT)");
    SQLINTEGER id = 5;
    // This indicator marks parameter 2 as data at execution. The 0 gives no length in advance.
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(0);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, text("INSERT INTO DAE VALUES (?, ?)"), SQL_NTS)));
    // A null indicator pointer means the value is never NULL.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
    // With data at execution the value pointer is not read as a buffer. It is the token
    // SQLParamData hands back to say which parameter wants data.
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 0, 0, reinterpret_cast<SQLPOINTER>(2), 0,
                     &at_exec);
    // SQLExecute stops with SQL_NEED_DATA. Execution completes only once SQLParamData is called
    // after the last SQLPutData.
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    EXPECT_EQ(token, reinterpret_cast<SQLPOINTER>(2));
    // Both pieces use SQL_NTS, and the driver appends them in the order they are sent.
    for (const char *piece : {"first piece, ", "second piece"})
        SQLPutData(stmt, const_cast<char *>(piece), SQL_NTS);
    // This second SQLParamData finds no further data-at-execution parameters and runs the insert.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLParamData(stmt, &token))) << first_record(SQL_HANDLE_STMT, stmt).second;
    SQLLEN count = 0;
    SQLRowCount(stmt, &count);
    EXPECT_EQ(count, 1);
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT T FROM DAE WHERE ID = 5")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char buffer[64];
    SQLLEN indicator = 0;
    // The stored 25-character value fits the 64-byte buffer, so SQL_SUCCESS rather than truncation
    // is expected.
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator), SQL_SUCCESS);
    EXPECT_STREQ(buffer, "first piece, second piece");
    SQLFreeStmt(stmt, SQL_CLOSE);
    // A searched update that touches nothing is SQL_NO_DATA.
    EXPECT_EQ(exec("UPDATE DAE SET ID = 6 WHERE ID = 99"), SQL_NO_DATA);
}

TEST_F(Driver, TypedParametersReachTheColumnsExactly)
{
    exec("DROP TABLE TYPED");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE TYPED (I INTEGER, B BIGINT, N NUMERIC(18,4), D DOUBLE PRECISION, DT DATE, TS TIMESTAMP, V "
        "VARCHAR(20))");
    SQLINTEGER i = -123456;
    // One above the smallest 64-bit value, at the edge of BIGINT's range.
    SQLBIGINT b = -9223372036854775807LL;
    SQL_NUMERIC_STRUCT n = {};
    n.precision = 18;
    n.scale = 4;
    // In SQL_NUMERIC_STRUCT a sign of 0 means negative; the magnitude is the scaled integer in
    // val.
    n.sign = 0; // -1234.5678 = -12345678 x 10^-4
    // The magnitude is stored least significant byte first. 12345678 is 0xBC614E, so val[0..2]
    // become 0x4E, 0x61, 0xBC and the loop stops after three bytes.
    for (uint32_t v = 12345678, k = 0; v; v >>= 8, ++k)
        n.val[k] = SQLCHAR(v & 0xFF);
    double d = 0.1;
    SQL_DATE_STRUCT dt = {1752, 9, 14};
    // A fraction of 123,400,000 nanoseconds is .1234, the four digits that column size 24 and
    // scale 4 describe: 19 characters of date and time, the point and four digits.
    SQL_TIMESTAMP_STRUCT ts = {2024, 2, 29, 23, 59, 58, 123400000};
    // The single quote must reach the column unchanged.
    char v[] = "O'Brien";
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, text("INSERT INTO TYPED VALUES (?, ?, ?, ?, ?, ?, ?)"), SQL_NTS)));
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &i, 0, nullptr);
    SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b, 0, nullptr);
    SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_NUMERIC, SQL_NUMERIC, 18, 4, &n, 0, nullptr);
    SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &d, 0, nullptr);
    SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 0, 0, &dt, 0, nullptr);
    // Column size 24 and decimal digits 4 tell the driver how many fraction digits to keep.
    SQLBindParameter(stmt, 6, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 24, 4, &ts, 0, nullptr);
    // With no indicator the value is read up to its terminator.
    SQLBindParameter(stmt, 7, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 20, 0, v, 0, nullptr);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecute(stmt))) << first_record(SQL_HANDLE_STMT, stmt).second;
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);

    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT I, B, N, D, DT, TS, V FROM TYPED")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // Each column is read back as SQL_C_CHAR and compared with these texts, in select-list order.
    const char *expected[] = {"-123456",    "-9223372036854775807",     "-1234.5678", "0.1",
                              "1752-09-14", "2024-02-29 23:59:58.1234", "O'Brien"};
    for (SQLUSMALLINT column = 1; column <= 7; ++column) {
        char got[64];
        SQLLEN indicator = 0;
        ASSERT_EQ(SQLGetData(stmt, column, SQL_C_CHAR, got, sizeof got, &indicator), SQL_SUCCESS);
        EXPECT_STREQ(got, expected[column - 1]) << "column " << column;
    }
}

TEST_F(Driver, AnOdbc2ApplicationGetsOdbc2States)
{
    struct Case {
        SQLINTEGER version;
        const char *state;
    } cases[] = {{SQL_OV_ODBC3, "42S02"}, {SQL_OV_ODBC2, "S0002"}};
    for (const Case &c : cases) {
        // The first pass reconnects as ODBC 3, replacing SetUp's connection, so both cases go
        // through the same steps.
        disconnect();
        connect(c.version);
        EXPECT_EQ(exec("SELECT * FROM NO_SUCH_TABLE"), SQL_ERROR);
        auto [state, message] = first_record(SQL_HANDLE_STMT, stmt);
        EXPECT_EQ(state, c.state);
        // The message must start with the driver's bracketed prefix, whichever version was
        // requested.
        EXPECT_NE(message.find("[Kestrova ODBC Firebird]"), std::string::npos) << message;
        SQLINTEGER native = 0;
        // The native error code travels unchanged in the diagnostic record, independent of the
        // SQLSTATE mapping.
        SQLGetDiagField(SQL_HANDLE_STMT, stmt, 1, SQL_DIAG_NATIVE, &native, 0, nullptr);
        EXPECT_EQ(native, -204);
    }
}

TEST_F(Driver, CursorNames)
{
    SQLHSTMT other = nullptr;
    // A second statement on the same connection, used for the duplicate name and the positioned
    // update.
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &other);
    SQLCHAR name[64];
    SQLSMALLINT length = 0;
    ASSERT_EQ(SQLGetCursorName(stmt, name, sizeof name, &length), SQL_SUCCESS)
        << first_record(SQL_HANDLE_STMT, stmt).second;
    // rfind with position 0 can only match at the start, so this is a starts-with test for the
    // generated SQL_CUR prefix.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(name)).rfind("SQL_CUR", 0), 0u);
    ASSERT_EQ(SQLSetCursorName(stmt, text("ORDERS_CURSOR"), SQL_NTS), SQL_SUCCESS);
    // Cursor names are unique within a connection, so the second statement cannot take the name
    // and gets 3C000.
    EXPECT_EQ(SQLSetCursorName(other, text("ORDERS_CURSOR"), SQL_NTS), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, other).first, "3C000");
    SQLGetCursorName(stmt, name, sizeof name, &length);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "ORDERS_CURSOR");

    // A positioned update through the name, from the other statement.
    exec("DROP TABLE POSITIONED");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE POSITIONED (ID INTEGER, NOTE VARCHAR(10))");
    run("INSERT INTO POSITIONED VALUES (1, 'one')");
    run("INSERT INTO POSITIONED VALUES (2, 'two')");
    // FOR UPDATE makes the cursor positionable. After one fetch it stands on ID 1, the row the
    // WHERE CURRENT OF update must change.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT ID FROM POSITIONED ORDER BY ID FOR UPDATE")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLExecDirect(other, text("UPDATE POSITIONED SET NOTE = 'first' WHERE CURRENT OF ORDERS_CURSOR"), SQL_NTS)))
        << first_record(SQL_HANDLE_STMT, other).second;
    // Closing the named cursor before the check lets stmt run the next query.
    SQLFreeStmt(stmt, SQL_CLOSE);
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT NOTE FROM POSITIONED ORDER BY ID")));
    char note[16];
    SQLLEN indicator = 0;
    SQLBindCol(stmt, 1, SQL_C_CHAR, note, sizeof note, &indicator);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // Only the row under the cursor changed; row 2 keeps 'two'.
    EXPECT_STREQ(note, "first");
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_STREQ(note, "two");
    // Unbinding keeps no binding to the local note buffer after the test body returns.
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeHandle(SQL_HANDLE_STMT, other);
}

// The text the server receives, for comments, quotes, quoted identifiers
// and escapes in every position (SQLNativeSql shows it).
TEST_F(Driver, NativeSqlShowsTheTextTheServerReceives)
{
    // Each pair is an application's text and the exact text expected back. Escapes inside quotes,
    // quoted identifiers and comments are left alone. Calls with only literal arguments are
    // computed into literals. Approximate numbers come out as mantissa × POWER(2E0, exponent). A
    // function with column arguments the server cannot compute leaves a CAST(NULL …) placeholder
    // and appends its argument columns to the select list.
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"SELECT {d '2024-01-02'}, {t '10:11:12'}, {ts '2024-01-02 10:11:12'} FROM T",
         "SELECT DATE '2024-01-02', TIME '10:11:12', TIMESTAMP '2024-01-02 10:11:12' FROM T"},
        {"SELECT {ts '2024-01-02 10:11:12.123456789'} FROM T", "SELECT TIMESTAMP '2024-01-02 10:11:12.1234' FROM T"},
        // A function computes with the timestamp a column would hold.
        {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_FRAC_SECOND, {ts '2024-01-02 10:11:12.00001'}, "
         "{ts '2024-01-02 10:11:12.00009'})} FROM T",
         "SELECT 0  FROM T"},
        {"SELECT {fn SOUNDEX('Robert')}, {fn UCASE(NAME)} FROM T", "SELECT 'R163' , UPPER(NAME) FROM T"},
        {"SELECT {fn CONCAT({fn LCASE('AB')}, 'c')} FROM T", "SELECT 'abc'  FROM T"},
        {"SELECT {FN ucase('a''b')}, {Fn Length('x  ')} FROM T", "SELECT 'A''B' , 1  FROM T"},
        {"SELECT {fn ABS(-2)}, {fn MOD(7, 3)}, {fn POWER(2, 10)}, {fn PI()} FROM T",
         "SELECT 2 , 1 , 1.024e3, 3.141592653589793e0 FROM T"},
        {"SELECT {fn ACOS(0.5)}, {fn SQRT(0.0)} FROM T", "SELECT (2358079250676147 * POWER(2E0, -51)), 0e0 FROM T"},
        {"SELECT {fn CONCAT(A, B)}, {fn RIGHT(A, 2)}, {fn LENGTH(A)} FROM T",
         "SELECT (A || B), RIGHT(A, 2), CHAR_LENGTH(TRIM(TRAILING FROM A)) FROM T"},
        {"SELECT {fn YEAR(D)}, {fn SECOND(TS)}, {fn NOW()}, {fn CURDATE()} FROM T",
         "SELECT EXTRACT(YEAR FROM D), CAST(FLOOR(EXTRACT(SECOND FROM TS)) AS INTEGER), CURRENT_TIMESTAMP, "
         "CURRENT_DATE FROM T"},
        // Approximate literals as Firebird reads the same double; past the
        // double's range, left for the server to refuse; a default as it is.
        {"SELECT 1.5E-10, 1.5E-300, 1E23, -4.9406564584124654E-324, 1E400, 1e-400, 0.0e-400 FROM T",
         "SELECT 1.5E-10, (4524042903795331 * POWER(2E0, -1048)), (2980232238769531 * POWER(2E0, 25)), "
         "-(1 * POWER(2E0, -1074)), 1E400, 1e-400, 0e0 FROM T"},
        {"UPDATE T SET D = 1.0000000000000002E-1 WHERE D > 8.3E-22 AND N = 1.5",
         "UPDATE T SET D = (7205759403792795 * POWER(2E0, -56)) WHERE D > (8826073892011841 * POWER(2E0, -123)) "
         "AND N = 1.5"},
        {"SELECT {fn CONVERT(1.5E-300, SQL_DOUBLE)} FROM T",
         "SELECT CAST((4524042903795331 * POWER(2E0, -1048)) AS DOUBLE PRECISION) FROM T"},
        {"CREATE TABLE X (D DOUBLE PRECISION DEFAULT 1.5E-300)", "CREATE TABLE X (D DOUBLE PRECISION DEFAULT 1.5E-300)"},
        {"SELECT {fn EXTRACT(SECOND FROM TS)}, {fn EXTRACT(YEAR FROM D)} FROM T",
         "SELECT CAST(FLOOR(EXTRACT(SECOND FROM TS)) AS INTEGER), EXTRACT(YEAR FROM D) FROM T"},
        {"SELECT {fn CONVERT(N, SQL_VARCHAR)}, {fn IFNULL(A, 'x')} FROM T",
         "SELECT CAST(N AS VARCHAR(8191)), COALESCE(A, 'x') FROM T"},
        {"SELECT '{d not an escape}', \"{fn X}\" FROM T", "SELECT '{d not an escape}', \"{fn X}\" FROM T"},
        {"SELECT 1 FROM RDB$DATABASE /* { */", "SELECT 1 FROM RDB$DATABASE /* { */"},
        {"SELECT 1 FROM RDB$DATABASE -- }{", "SELECT 1 FROM RDB$DATABASE -- }{"},
        {"SELECT /* it's */ {fn UCASE('x')} FROM T -- {fn", "SELECT /* it's */ 'X'  FROM T -- {fn"},
        {"SELECT {fn UCASE(/* } */ 'x' -- }\n)} FROM T", "SELECT 'X'  FROM T"},
        {"SELECT \"it's {\", 'say \"{\"' FROM \"T}\"", "SELECT \"it's {\", 'say \"{\"' FROM \"T}\""},
        {"SELECT {fn UCASE('{fn LCASE(''X'')}')} FROM T", "SELECT '{FN LCASE(''X'')}'  FROM T"},
        {"{call PROC(1, 'x')}", "EXECUTE PROCEDURE PROC(1, 'x')"},
        {"{?= call PROC(1)}", " EXECUTE PROCEDURE PROC(1)"},
        {"SELECT * FROM {oj A LEFT OUTER JOIN B ON A.ID = B.ID}", "SELECT * FROM  A LEFT OUTER JOIN B ON A.ID = B.ID"},
        {"SELECT * FROM T WHERE A LIKE 'x\\_%' {escape '\\'}", "SELECT * FROM T WHERE A LIKE 'x\\_%' ESCAPE '\\'"},
        // UTF-8 text as characters: a whole character cut, Unicode's upper case.
        {"SELECT {fn UCASE('héllo')}, {fn LEFT('héllo', 2)} FROM T", "SELECT 'HÉLLO' , 'hé'  FROM T"},
        {"SELECT {fn SOUNDEX(A)} AS S, B FROM T", "SELECT CAST(NULL AS VARCHAR(8191)) AS S, B , A FROM T"},
        {"SELECT FIRST 5 B, {fn SOUNDEX(A)} FROM T ORDER BY 1, B", "SELECT FIRST 5 B, CAST(NULL AS VARCHAR(8191)) , A FROM T ORDER BY 1, B"},
        {"SELECT {fn DAYOFWEEK(D)}, {fn TIMESTAMPDIFF(SQL_TSI_DAY, X, Y)} FROM T",
         "SELECT CAST(NULL AS INTEGER), CAST(NULL AS INTEGER) , D, X, Y FROM T"},
    };
    // Every case must succeed and produce exactly the expected text. The returned length is not
    // checked.
    for (const Case &c : cases) {
        SQLCHAR out[512];
        SQLINTEGER length = 0;
        ASSERT_EQ(SQLNativeSql(dbc, text(c.in), SQL_NTS, out, sizeof out, &length), SQL_SUCCESS)
            << c.in << ": " << first_record(SQL_HANDLE_DBC, dbc).second;
        EXPECT_STREQ(reinterpret_cast<char *>(out), c.out) << c.in;
    }
    // Inputs SQLNativeSql must refuse, with the SQLSTATE each one expects: 42000 for malformed
    // escapes, HYC00 for a per-row function outside a plain select-list position (WHERE,
    // expressions, UNION, DISTINCT, ORDER BY by position or alias), 54000 for results too long,
    // and 22003 for a result beyond a double's range.
    struct Bad {
        const char *in, *state;
    } bad[] = {
        {"SELECT {fn NO_SUCH_FUNCTION(1)} FROM T", "42000"},
        {"SELECT {d '2024-01-01' FROM T", "42000"},
        {"{bogus 1}", "42000"},
        {"SELECT {fn UCASE('a', 'b')} FROM T", "42000"},
        {"SELECT {d 5} FROM T", "42000"},
        {"SELECT {} FROM T", "42000"},
        {"SELECT {INTERVAL '1' DAY} FROM T", "HYC00"},
        {"SELECT * FROM T WHERE {fn SOUNDEX(A)} = 'R163'", "HYC00"},
        {"SELECT {fn SOUNDEX(A)} || 'x' FROM T", "HYC00"},
        {"SELECT {fn SOUNDEX(A)} FROM T UNION SELECT B FROM U", "HYC00"},
        {"SELECT DISTINCT {fn SOUNDEX(A)} FROM T", "HYC00"},
        {"SELECT B, {fn SOUNDEX(A)} FROM T ORDER BY 2", "HYC00"},
        {"SELECT B, {fn SOUNDEX(A)} AS S FROM T ORDER BY B, s DESC", "HYC00"},
        {"SELECT B, {fn SOUNDEX(A)} S FROM T ORDER BY S", "HYC00"},
        {"SELECT {fn REPEAT('x', 1000000000)} FROM T", "54000"},
        {"SELECT {fn REPEAT('x                                        ', 2000)} FROM T", "54000"},
        {"SELECT {fn POWER(10, 400)} FROM T", "22003"},
    };
    for (const Bad &b : bad) {
        SQLCHAR out[512];
        // The length pointer may be null because only the return code and diagnostic are checked.
        EXPECT_EQ(SQLNativeSql(dbc, text(b.in), SQL_NTS, out, sizeof out, nullptr), SQL_ERROR) << b.in;
        EXPECT_EQ(first_record(SQL_HANDLE_DBC, dbc).first, b.state) << b.in;
    }
}

// Function names and escape keywords fold without the process locale: in
// a Turkish locale 'i' does not fold to 'I', and they are still recognised.
TEST_F(Driver, EscapesFoldWithoutTheLocale)
{
    kvtest::TurkishLocale turkish;
    // The test is skipped when active() reports false, so it says nothing on systems without that
    // locale.
    if (!turkish.active()) GTEST_SKIP() << "no Turkish locale";
    // right and ifnull contain a lower-case i, the letter a Turkish locale folds differently. All
    // of them must still be recognised.
    const char *in = "SELECT {fn right('abc', 2)}, {fn lcase(NAME)}, {fn ifnull(A, 1)}, {ts '2024-01-02 10:11:12'} "
                     "FROM T {escape '!'}";
    SQLCHAR out[512];
    ASSERT_EQ(SQLNativeSql(dbc, text(in), SQL_NTS, out, sizeof out, nullptr), SQL_SUCCESS)
        << first_record(SQL_HANDLE_DBC, dbc).second;
    EXPECT_STREQ(reinterpret_cast<char *>(out),
                 "SELECT 'bc' , LOWER(NAME), COALESCE(A, 1), TIMESTAMP '2024-01-02 10:11:12' FROM T ESCAPE '!'");
}

// The given length is the statement: a NUL inside it is refused, never a
// shorter statement run; a text past the old 64 KiB reaches the server whole.
TEST_F(Driver, TheStatementsLengthIsTheStatement)
{
    run("CREATE TABLE NULTEST (ID INTEGER)");
    run("INSERT INTO NULTEST VALUES (1)");
    run("INSERT INTO NULTEST VALUES (2)");
    // The embedded NUL divides a DELETE of every row from its WHERE clause.
    const char del[] = "DELETE FROM NULTEST\0 WHERE ID = 2";
    // The length includes everything up to the final terminator. Running only the text before the
    // NUL would delete both rows.
    EXPECT_EQ(SQLExecDirect(stmt, text(del), SQLINTEGER(sizeof del - 1)), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "42000");
    SQLCHAR out[64];
    EXPECT_EQ(SQLNativeSql(dbc, text(del), SQLINTEGER(sizeof del - 1), out, sizeof out, nullptr), SQL_ERROR);
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT COUNT(*) FROM NULTEST")));
    SQLINTEGER count = 0;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    // Two rows remain, so nothing before the NUL was executed.
    EXPECT_EQ(count, 2);
    SQLFreeStmt(stmt, SQL_CLOSE);

    // 100,000 bytes: a comment and the question after it.
    std::string big = "SELECT /*" + std::string(100000, '-') + "*/ COUNT(*) FROM NULTEST WHERE ID = 2";
    // The comment of 100,000 dashes puts the COUNT(*) far past 64 KiB into the text, and the
    // answer 1 shows the whole text was read.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(stmt, text(big.c_str()), SQLINTEGER(big.size()))))
        << first_record(SQL_HANDLE_STMT, stmt).second;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &count, 0, nullptr);
    EXPECT_EQ(count, 1);
    SQLFreeStmt(stmt, SQL_CLOSE);

    SQLUINTEGER limit = 0;
    ASSERT_EQ(SQLGetInfo(dbc, SQL_MAX_STATEMENT_LEN, &limit, sizeof limit, nullptr), SQL_SUCCESS);
    // 10485760 bytes is 10 × 1024 × 1024.
    EXPECT_EQ(limit, 10485760u);
    // 65,535 bytes in characters of the connection's UTF8 (Firebird itself
    // refuses a literal of more than 16,383 characters in UTF8).
    ASSERT_EQ(SQLGetInfo(dbc, SQL_MAX_CHAR_LITERAL_LEN, &limit, sizeof limit, nullptr), SQL_SUCCESS);
    EXPECT_EQ(limit, 16383u);
    // The prefix pushes this text past the advertised limit by its own length, so it must be
    // refused with 54000 instead of being sent.
    std::string huge = "SELECT 1 FROM RDB$DATABASE --" + std::string(10485760, 'x');
    EXPECT_EQ(SQLExecDirect(stmt, text(huge.c_str()), SQLINTEGER(huge.size())), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "54000");
}

// Escapes nest up to the documented limit of 100; one more, or 300,000
// open braces, is a 42000 and not a crash. Literal expansion is sized
// before it happens.
TEST_F(Driver, NestingAndExpansionAreBounded)
{
    // Builds SELECT with depth nested {fn ABS(…)} calls around -7.
    auto nested = [](int depth) {
        std::string s = "SELECT ";
        for (int i = 0; i < depth; ++i)
            s += "{fn ABS(";
        s += "-7";
        for (int i = 0; i < depth; ++i)
            s += ")}";
        return s + " FROM RDB$DATABASE";
    };
    // At depth 100 the call must still run and return |−7| = 7; at 101 it must be refused.
    std::string at = nested(100), past = nested(101);
    ASSERT_TRUE(SQL_SUCCEEDED(exec(at))) << first_record(SQL_HANDLE_STMT, stmt).second;
    SQLINTEGER n = 0;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
    EXPECT_EQ(n, 7);
    SQLFreeStmt(stmt, SQL_CLOSE);
    EXPECT_EQ(exec(past), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "42000");
    // 300,000 unmatched open braces must end in a syntax error, however deep they would nest.
    std::string braces = "SELECT " + std::string(300000, '{') + " FROM RDB$DATABASE";
    EXPECT_EQ(exec(braces), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "42000");

    // A billion spaces are refused with 54000, as the expansion would be far larger than any
    // statement allowed.
    EXPECT_EQ(exec("SELECT {fn SPACE(1000000000)} FROM RDB$DATABASE"), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "54000");
    // 65,535 spaces are within bounds, and CHAR_LENGTH counts every one.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT {fn CHAR_LENGTH({fn SPACE(65535)})} FROM RDB$DATABASE")))
        << first_record(SQL_HANDLE_STMT, stmt).second;
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, nullptr);
    EXPECT_EQ(n, 65535);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// A {fn} answers the same for literal and for column arguments: the form
// sent to the server reproduces the library's answer, or the driver
// evaluates the call on every row. One row per case, read both ways.
TEST_F(Driver, FunctionsAnswerAlikeForLiteralAndColumnArguments)
{
    // One column of each kind that the cases use. Each case fills only the columns its arguments
    // name.
    run("CREATE TABLE FNARGS (ID INTEGER, S1 VARCHAR(40), S2 VARCHAR(40), S3 VARCHAR(40), N1 INTEGER, N2 INTEGER, "
        "F1 DOUBLE PRECISION, D1 DATE, D2 DATE, T1 TIMESTAMP, T2 TIMESTAMP, TM TIME)");
    struct Argument {
        const char *column, *literal;
    };
    // Each case is a function and its arguments, each argument giving the column that holds the
    // value and the same value as a literal.
    struct Case {
        const char *function;
        std::vector<Argument> arguments;
    } cases[] = {
        {"UCASE", {{"S1", "'abc'"}}},
        {"LCASE", {{"S1", "'ABC'"}}},
        {"LEFT", {{"S1", "'abcdef'"}, {"N1", "3"}}},
        {"RIGHT", {{"S1", "'abc  '"}, {"N1", "2"}}},
        {"LTRIM", {{"S1", "'  ab '"}}},
        {"RTRIM", {{"S1", "' ab  '"}}},
        {"LENGTH", {{"S1", "'ab  '"}}},
        {"CONCAT", {{"S1", "'ab  '"}, {"S2", "'cd '"}}},
        {"REPLACE", {{"S1", "'a b a  '"}, {"S2", "'a'"}, {"S3", "'xy'"}}},
        {"LOCATE", {{"S1", "'b'"}, {"S2", "'abcb'"}}},
        {"LOCATE", {{"S1", "'b'"}, {"S2", "'abcb'"}, {"N1", "3"}}},
        {"ASCII", {{"S1", "'A'"}}},
        {"CHAR", {{"N1", "65"}}},
        {"OCTET_LENGTH", {{"S1", "'abc'"}}},
        {"BIT_LENGTH", {{"S1", "'ab'"}}},
        {"SOUNDEX", {{"S1", "'Robert'"}}},
        {"DIFFERENCE", {{"S1", "'Robert'"}, {"S2", "'Rupert'"}}},
        {"INSERT", {{"S1", "'abcdef'"}, {"N1", "2"}, {"N2", "3"}, {"S2", "'XY'"}}},
        {"REPEAT", {{"S1", "'ab '"}, {"N1", "3"}}},
        {"SUBSTRING", {{"S1", "'abcdef  '"}, {"N1", "2"}, {"N2", "0"}}},
        {"SUBSTRING", {{"S1", "'abcdef'"}, {"N1", "0"}, {"N2", "2"}}},
        {"CHAR_LENGTH", {{"S1", "'abc '"}}},
        {"CHARACTER_LENGTH", {{"S1", "'abc'"}}},
        {"SPACE", {{"N1", "3"}}},
        {"IFNULL", {{"S1", "NULL"}, {"S2", "'x'"}}},
        {"IFNULL", {{"S1", "'a'"}, {"S2", "'x'"}}},
        {"CONVERT", {{"N1", "12"}, {"SQL_VARCHAR", "SQL_VARCHAR"}}},
        {"ACOS", {{"F1", "0.5"}}},
        {"ASIN", {{"F1", "0.5"}}},
        {"ATAN", {{"F1", "1"}}},
        {"ATAN2", {{"F1", "1"}, {"N1", "2"}}},
        {"COS", {{"F1", "1"}}},
        {"COT", {{"F1", "1"}}},
        {"EXP", {{"F1", "1"}}},
        {"LOG", {{"F1", "10"}}},
        {"LOG10", {{"F1", "1000"}}},
        {"POWER", {{"F1", "2.5"}, {"N1", "2"}}},
        {"ROUND", {{"F1", "2.567"}, {"N1", "2"}}},
        {"SIN", {{"F1", "1"}}},
        {"SQRT", {{"F1", "2"}}},
        {"TAN", {{"F1", "1"}}},
        {"TRUNCATE", {{"F1", "2.567"}, {"N1", "1"}}},
        {"DEGREES", {{"F1", "1"}}},
        {"RADIANS", {{"F1", "180"}}},
        {"ABS", {{"N1", "-5"}}},
        {"MOD", {{"N1", "-7"}, {"N2", "3"}}},
        {"SIGN", {{"F1", "-2.5"}}},
        {"FLOOR", {{"F1", "2.5"}}},
        {"CEILING", {{"F1", "2.5"}}},
        {"YEAR", {{"D1", "DATE '1700-03-01'"}}},
        {"MONTH", {{"T1", "TIMESTAMP '2024-02-29 10:11:12'"}}},
        {"DAYOFMONTH", {{"D1", "DATE '2024-02-29'"}}},
        {"QUARTER", {{"D1", "DATE '2024-10-01'"}}},
        {"MONTHNAME", {{"D1", "DATE '2024-02-29'"}}},
        {"HOUR", {{"T1", "TIMESTAMP '2024-02-29 10:11:12'"}}},
        {"MINUTE", {{"TM", "TIME '10:11:12'"}}},
        {"SECOND", {{"T1", "TIMESTAMP '2024-02-29 10:11:12.9'"}}},
        {"DAYOFWEEK", {{"D1", "DATE '1700-03-01'"}}},
        {"DAYOFWEEK", {{"D1", "DATE '2024-01-01'"}}},
        {"DAYOFYEAR", {{"D1", "DATE '1700-03-01'"}}},
        {"WEEK", {{"D1", "DATE '2000-12-31'"}}},
        {"DAYNAME", {{"D1", "DATE '1600-01-01'"}}},
        {"TIMESTAMPDIFF",
         {{"SQL_TSI_DAY", "SQL_TSI_DAY"},
          {"T1", "TIMESTAMP '2024-01-01 23:00:00'"},
          {"T2", "TIMESTAMP '2024-01-02 01:00:00'"}}},
        {"TIMESTAMPDIFF",
         {{"SQL_TSI_DAY", "SQL_TSI_DAY"}, {"D1", "DATE '1700-02-28'"}, {"D2", "DATE '1700-03-01'"}}},
        {"TIMESTAMPADD", {{"SQL_TSI_DAY", "SQL_TSI_DAY"}, {"N1", "1"}, {"D1", "DATE '1700-02-28'"}}},
        {"TIMESTAMPADD", {{"SQL_TSI_MONTH", "SQL_TSI_MONTH"}, {"N1", "1"}, {"T1", "TIMESTAMP '2024-01-31 10:00:00'"}}},
    };
    // Reads the first column of the first row as text and closes the cursor. A NULL becomes the
    // string "NULL", so NULL results from the two forms compare equal.
    auto read_text = [this](const std::string &sql) {
        SQLRETURN rc = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << first_record(SQL_HANDLE_STMT, stmt).second;
        char buffer[256] = "";
        SQLLEN indicator = 0;
        if (SQL_SUCCEEDED(rc) && SQLFetch(stmt) == SQL_SUCCESS)
            SQLGetData(stmt, 1, SQL_C_CHAR, buffer, sizeof buffer, &indicator);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return indicator == SQL_NULL_DATA ? std::string("NULL") : std::string(buffer);
    };
    int id = 0;
    for (const Case &c : cases) {
        ++id;
        // The row id ties each column call to the row holding its own arguments. For LEFT (the
        // third case): columns "ID, S1, N1", values "3, 'abcdef', 3", by_literal "'abcdef', 3",
        // by_column "S1, N1".
        std::string columns = "ID", values = std::to_string(id), by_column, by_literal;
        for (const Argument &a : c.arguments) {
            // Arguments named SQL_… are keywords such as SQL_VARCHAR or SQL_TSI_DAY. They are
            // written the same in both calls and are not stored in the row.
            bool keyword = std::strncmp(a.column, "SQL_", 4) == 0;
            if (!keyword) {
                columns += std::string(", ") + a.column;
                values += std::string(", ") + a.literal;
            }
            by_column += (by_column.empty() ? "" : ", ") + std::string(a.column);
            by_literal += (by_literal.empty() ? "" : ", ") + std::string(a.literal);
        }
        run("INSERT INTO FNARGS (" + columns + ") VALUES (" + values + ")");
        std::string call = std::string("{fn ") + c.function + "(";
        // The literal form reads from the one-row RDB$DATABASE; the column form reads from this
        // case's row alone.
        std::string literal = read_text("SELECT " + call + by_literal + ")} FROM RDB$DATABASE");
        std::string column = read_text("SELECT " + call + by_column + ")} FROM FNARGS WHERE ID = " + std::to_string(id));
        // The two answers must match exactly as text, including trailing spaces and NULL.
        EXPECT_EQ(literal, column) << c.function << "(" << by_literal << ")";
    }
}

// A {fn} the driver evaluates, and an approximate literal of the
// application's, reach the server as the same double, bit for bit, in a
// select list and stored in a column: 17-digit values Firebird would read an
// ulp off, powers of ten past its exact range, subnormals, the extremes,
// negative zero; and a timestamp keeps its ten-thousandths.
TEST_F(Driver, EvaluatedLiteralsReachTheServerBitForBit)
{
    // The next double above 0.1, which is what 1.0000000000000002E-1 means.
    const double above_tenth = std::nextafter(0.1, 1.0);
    struct Case {
        const char *expression;
        double value;
    } cases[] = {
        {"{fn ABS(1.0000000000000002E-1)}", above_tenth},
        {"-{fn ABS(1.0000000000000002E-1)}", -above_tenth},
        {"{fn ABS(1.0471975511965976E0)}", 1.0471975511965976},
        {"{fn ABS(1.5E-300)}", 1.5e-300},
        {"{fn ABS(8.3E-22)}", 8.3e-22},
        {"{fn ABS(2E241)}", 2e241},
        {"{fn ABS(1E23)}", 1e23},
        {"{fn ABS(4.9406564584124654E-324)}", std::numeric_limits<double>::denorm_min()},
        {"{fn ABS(2.2250738585072014E-308)}", std::numeric_limits<double>::min()},
        {"{fn ABS(1.7976931348623157E308)}", std::numeric_limits<double>::max()},
        {"-{fn ABS(0E0)}", -0.0},
        {"{fn SQRT(2)}", std::sqrt(2.0)},
        {"{fn PI()}", M_PI},
        {"{fn ACOS(0.5)}", std::acos(0.5)},
        {"{fn EXP(1)}", std::exp(1.0)},
        {"{fn POWER(2, -1074)}", std::numeric_limits<double>::denorm_min()},
        // The application's own literals, and one a server form takes.
        {"1.0000000000000002E-1", above_tenth},
        {"-1.5E-300", -1.5e-300},
        {"8.3e-22", 8.3e-22},
        {"4.9406564584124654E-324", std::numeric_limits<double>::denorm_min()},
        {"{fn CONVERT(2E241, SQL_DOUBLE)}", 2e241},
    };
    run("CREATE TABLE REALS (ID INTEGER, D DOUBLE PRECISION)");
    // 1234.5 is a sentinel, so a failed execute or fetch returns a value no case expects.
    auto fetch_double = [this](const std::string &sql) {
        double d = 1234.5;
        SQLRETURN rc = exec(sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << sql << ": " << first_record(SQL_HANDLE_STMT, stmt).second;
        if (SQL_SUCCEEDED(rc) && SQLFetch(stmt) == SQL_SUCCESS)
            SQLGetData(stmt, 1, SQL_C_DOUBLE, &d, 0, nullptr);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return d;
    };
    // Comparing bytes tells −0.0 from 0.0, which == treats as equal, and demands the same bits
    // rather than a close value.
    auto same_bits = [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    int id = 0;
    for (const Case &c : cases) {
        std::string row = std::to_string(++id);
        // The expression is checked first as a select-list value, then stored in a DOUBLE
        // PRECISION column and read back.
        double selected = fetch_double(std::string("SELECT ") + c.expression + " FROM RDB$DATABASE");
        EXPECT_TRUE(same_bits(selected, c.value)) << c.expression << ": " << selected << " for " << c.value;
        // The expression goes into the INSERT text itself, so the driver's rewriting applies to
        // stored values too.
        run("INSERT INTO REALS VALUES (" + row + ", " + c.expression + ")");
        double stored = fetch_double("SELECT D FROM REALS WHERE ID = " + row);
        EXPECT_TRUE(same_bits(stored, c.value)) << c.expression << ": stored " << stored << " for " << c.value;
    }

    run("CREATE TABLE STAMPS (ID INTEGER, T TIMESTAMP)");
    // Nine fraction digits must come back as 123,400,000 nanoseconds, cut to ten-thousandths.
    run("INSERT INTO STAMPS VALUES (1, {ts '2024-01-02 10:11:12.123456789'})");
    // 987,654,321 billionths of a second are added to 23:59:59 on a leap day (1600 is divisible by
    // 400). The result must stay on the same day at .9876.
    run("INSERT INTO STAMPS VALUES (2, {fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 987654321, "
        "{ts '1600-02-29 23:59:59'})})");
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT T FROM STAMPS ORDER BY ID")));
    SQL_TIMESTAMP_STRUCT expected[] = {{2024, 1, 2, 10, 11, 12, 123400000}, {1600, 2, 29, 23, 59, 59, 987600000}};
    for (const SQL_TIMESTAMP_STRUCT &e : expected) {
        SQL_TIMESTAMP_STRUCT ts{};
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        SQLGetData(stmt, 1, SQL_C_TYPE_TIMESTAMP, &ts, 0, nullptr);
        // Both structures are zero-initialised and fully assigned, so memcmp compares every field.
        EXPECT_EQ(std::memcmp(&ts, &e, sizeof ts), 0)
            << ts.year << "-" << ts.month << "-" << ts.day << " " << ts.hour << ":" << ts.minute << ":" << ts.second
            << "." << ts.fraction;
    }
    SQLFreeStmt(stmt, SQL_CLOSE);
}

// Functions Firebird lacks run per row over a table with NULLs, beside
// ordinary columns and bound buffers.
TEST_F(Driver, PerRowFunctionsOverATableWithNulls)
{
    run("CREATE TABLE PEOPLE (ID INTEGER, NAME VARCHAR(20), BORN DATE)");
    run("INSERT INTO PEOPLE VALUES (1, 'Robert', DATE '2000-12-31')");
    run("INSERT INTO PEOPLE VALUES (2, NULL, NULL)");
    run("INSERT INTO PEOPLE VALUES (3, 'Lee', DATE '1700-03-01')");
    // SOUNDEX, WEEK and INSERT are per-row functions here. Their results must still arrive at
    // positions 2 to 4, beside ID, with the alias CODE kept.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT ID, {fn SOUNDEX(NAME)} AS CODE, {fn WEEK(BORN)}, "
                                   "{fn INSERT(NAME, 1, 2, 'xx')} FROM PEOPLE ORDER BY ID")))
        << first_record(SQL_HANDLE_STMT, stmt).second;
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    // Four columns are visible, so no extra argument columns are exposed to the application.
    EXPECT_EQ(columns, 4);
    SQLCHAR name[32];
    SQLSMALLINT type = 0;
    SQLDescribeCol(stmt, 2, name, sizeof name, nullptr, &type, nullptr, nullptr, nullptr);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "CODE");
    // The computed WEEK column is described as INTEGER, the type of the function's result.
    SQLDescribeCol(stmt, 3, nullptr, 0, nullptr, &type, nullptr, nullptr, nullptr);
    EXPECT_EQ(type, SQL_INTEGER);
    char code[16], inserted[32];
    SQLINTEGER week = 0;
    SQLLEN code_ind = 0, week_ind = 0, inserted_ind = 0;
    SQLBindCol(stmt, 2, SQL_C_CHAR, code, sizeof code, &code_ind);
    SQLBindCol(stmt, 3, SQL_C_SLONG, &week, 0, &week_ind);
    SQLBindCol(stmt, 4, SQL_C_CHAR, inserted, sizeof inserted, &inserted_ind);
    struct Row {
        const char *code;
        int week;
        const char *inserted;
    } expected[] = {{"R163", 54, "xxbert"}, {nullptr, 0, nullptr}, {"L000", 9, "xxe"}};
    for (const Row &row : expected) {
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS) << first_record(SQL_HANDLE_STMT, stmt).second;
        if (!row.code) {
            EXPECT_EQ(code_ind, SQL_NULL_DATA);
            EXPECT_EQ(week_ind, SQL_NULL_DATA);
            EXPECT_EQ(inserted_ind, SQL_NULL_DATA);
            continue;
        }
        EXPECT_STREQ(code, row.code);
        EXPECT_EQ(week, row.week);
        EXPECT_STREQ(inserted, row.inserted);
    }
    // All three rows must have been delivered, with none added or lost by the per-row evaluation.
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // A catalogue call on the same handle has no functions of the statement before.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(stmt, SQL_ALL_TYPES)));
    int rows = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS)
        ++rows;
    EXPECT_GT(rows, 5);
    SQLFreeStmt(stmt, SQL_CLOSE);
}

TEST_F(Driver, CancelFromAnotherThreadStopsAQuery)
{
    // A four-way cross join of RDB$FIELDS gives the server enough work to still be busy when the
    // cancel arrives 300 ms later.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT COUNT(*) FROM RDB$FIELDS A, RDB$FIELDS B, RDB$FIELDS C, RDB$FIELDS D")));
    std::thread canceller([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // SQLCancel on the same handle, from a second thread, while the fetch below is waiting.
        SQLCancel(stmt);
    });
    SQLRETURN rc = SQLFetch(stmt);
    // The thread is joined before the diagnostic is read, so the cancel has finished.
    canceller.join();
    EXPECT_EQ(rc, SQL_ERROR);
    // HY008 is ODBC's state for an operation cancelled by SQLCancel.
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "HY008");
}

TEST_F(Driver, CompletedConnectionStringAndTransactions)
{
    SQLHDBC second = nullptr;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &second);
    // Braces quote an attribute value in an ODBC connection string.
    std::string in = "DSN=" + dsn() + ";CHARSET={UTF8}";
    // Sixteen bytes are far too small for the completed connection string, forcing truncation.
    SQLCHAR out[16];
    SQLSMALLINT length = 0;
    ASSERT_EQ(
        SQLDriverConnect(second, nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length, SQL_DRIVER_NOPROMPT),
        SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(first_record(SQL_HANDLE_DBC, second).first, "01004");
    // The returned length is the full length of the completed string, not the 16 bytes written.
    EXPECT_GT(length, SQLSMALLINT(sizeof out));
    // Manual commit: disconnecting inside a transaction is refused.
    SQLSetConnectAttr(second, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT s = nullptr;
    SQLAllocHandle(SQL_HANDLE_STMT, second, &s);
    // With autocommit off, this select opens a transaction on the second connection.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLExecDirect(s, text("SELECT 1 FROM RDB$DATABASE"), SQL_NTS)));
    EXPECT_EQ(SQLDisconnect(second), SQL_ERROR);
    // 25000 is the state for a disconnect refused because a transaction is still open.
    EXPECT_EQ(first_record(SQL_HANDLE_DBC, second).first, "25000");
    // Committing ends the transaction, after which the same disconnect is allowed.
    EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, second, SQL_COMMIT), SQL_SUCCESS);
    EXPECT_EQ(SQLDisconnect(second), SQL_SUCCESS);
    SQLFreeHandle(SQL_HANDLE_DBC, second);
}

// SQLDriverConnect asks fbsetup's dialog (complete_info) for what is
// missing; its events come from the script named by FBSETUP_EVENTS.
TEST_F(Driver, DriverConnectPromptsThroughTheSetupDialog)
{
    const char *database = std::getenv("KVFB_DATABASE");
    const char *dir = std::getenv("KVFB_TEST_DIR");
    // Both variables are set by the test environment, and the database path is what the dialog is
    // meant to fill in.
    ASSERT_TRUE(database && dir);
    std::string events = std::string(dir) + "/prompt-events";
    FILE *script = std::fopen(events.c_str(), "w");
    ASSERT_TRUE(script);
    // The script types the database into the dialog and then presses OK.
    std::fprintf(script, "type KVFB-2201 %s\ncommand OK\n", database);
    std::fclose(script);
    // The connection string names a driver and a user but no database, so SQL_DRIVER_COMPLETE must
    // ask for the missing database.
    std::string in = std::string("DRIVER={") + std::getenv("KVFB_DRIVER") + "};UID=SYSDBA";
    if (const char *password = std::getenv("KVFB_PASSWORD")) in += std::string(";PWD=") + password;

    struct Case {
        const char *events; // NULL: unattended, OK refused without a database, then Cancel
        SQLRETURN expected;
    } cases[] = {{events.c_str(), SQL_SUCCESS}, {nullptr, SQL_NO_DATA}};
    // FBSETUP_EVENTS is set or removed before each connection, because the dialog reads it at the
    // time it is shown.
    for (const Case &c : cases) {
        if (c.events)
            setenv("FBSETUP_EVENTS", c.events, 1);
        else
            unsetenv("FBSETUP_EVENTS");
        SQLHDBC prompted = nullptr;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &prompted);
        SQLCHAR out[1024];
        SQLSMALLINT length = 0;
        // SQL_NO_DATA is ODBC's answer when the dialog is cancelled.
        SQLRETURN rc = SQLDriverConnect(prompted, nullptr, text(in.c_str()), SQL_NTS, out, sizeof out, &length,
                                        SQL_DRIVER_COMPLETE);
        EXPECT_EQ(rc, c.expected) << first_record(SQL_HANDLE_DBC, prompted).second;
        if (SQL_SUCCEEDED(rc)) {
            // The completed connection string must contain the database the dialog supplied.
            EXPECT_NE(std::string(reinterpret_cast<char *>(out)).find(std::string("DATABASE=") + database),
                      std::string::npos)
                << out;
            SQLDisconnect(prompted);
        }
        SQLFreeHandle(SQL_HANDLE_DBC, prompted);
    }
    // Removing the variable keeps later tests from running a scripted dialog.
    unsetenv("FBSETUP_EVENTS");
}

TEST_F(Driver, TypeInfoAndColumnDescriptions)
{
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(stmt, SQL_ALL_TYPES)));
    std::vector<int> types;
    // Column 2 of SQLGetTypeInfo is DATA_TYPE. ODBC orders the result by it, which is_sorted
    // checks below.
    while (SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLSMALLINT type = 0;
        SQLGetData(stmt, 2, SQL_C_SSHORT, &type, 0, nullptr);
        types.push_back(type);
    }
    EXPECT_TRUE(std::is_sorted(types.begin(), types.end()));
    EXPECT_NE(std::find(types.begin(), types.end(), SQL_VARCHAR), types.end());
    SQLFreeStmt(stmt, SQL_CLOSE);

    // Only prepared, not executed. Column and parameter descriptions must be available before
    // execution.
    ASSERT_TRUE(SQL_SUCCEEDED(
        SQLPrepare(stmt, text("SELECT CAST(1.5 AS NUMERIC(9,3)) AS AMOUNT FROM RDB$DATABASE WHERE 1 = ?"), SQL_NTS)));
    SQLCHAR name[32];
    SQLSMALLINT name_length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    ASSERT_EQ(SQLDescribeCol(stmt, 1, name, sizeof name, &name_length, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_STREQ(reinterpret_cast<char *>(name), "AMOUNT");
    EXPECT_EQ(type, SQL_NUMERIC);
    // A NUMERIC(9,3) has column size 9 (its precision) and decimal digits 3 (its scale).
    EXPECT_EQ(size, 9u);
    EXPECT_EQ(digits, 3);
    SQLSMALLINT params = 0;
    SQLNumParams(stmt, &params);
    EXPECT_EQ(params, 1);
    // The parameter compared with the integer 1 is described as INTEGER.
    ASSERT_EQ(SQLDescribeParam(stmt, 1, &type, &size, &digits, &nullable), SQL_SUCCESS);
    EXPECT_EQ(type, SQL_INTEGER);
}

// What SQLDescribeCol, SQLColAttribute, SQLColumns and SQLGetTypeInfo say
// of one column: every place reads the driver's one table of types, so they
// agree, and their sizes are ODBC's (Firebird's storage sizes are not: an
// application that sizes a DATE buffer from SQL_DESC_OCTET_LENGTH and binds
// the default C type gets the six bytes of SQL_DATE_STRUCT).
TEST_F(Driver, EveryPlaceDescribesATypeAlike)
{
    exec("DROP TABLE TYPEFACTS");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE TYPEFACTS (C_SMALLINT SMALLINT, C_INTEGER INTEGER, C_BIGINT BIGINT, C_NUM18 NUMERIC(18,0), "
        "C_NUM NUMERIC(18,4), C_DEC DECIMAL(9,2), C_FLOAT FLOAT, C_DOUBLE DOUBLE PRECISION, C_DATE DATE, C_TIME TIME, "
        "C_TS TIMESTAMP, C_CHAR CHAR(5), C_VARCHAR VARCHAR(20), C_TEXT BLOB SUB_TYPE TEXT, C_BLOB BLOB SUB_TYPE "
        "BINARY, C_BOOL BOOLEAN, C_OCTETS VARCHAR(8) CHARACTER SET OCTETS)");
    // One row per column, in table order. size, digits, octets and radix are ODBC's values, radix
    // 0 meaning none applies, and prefix is the literal prefix.
    struct Expected {
        const char *column;
        SQLSMALLINT type;
        SQLULEN size;
        SQLSMALLINT digits;
        SQLLEN octets, radix;
        const char *prefix;
    };
    const Expected expected[] = {
        {"C_SMALLINT", SQL_SMALLINT, 5, 0, 2, 10, ""},
        {"C_INTEGER", SQL_INTEGER, 10, 0, 4, 10, ""},
        {"C_BIGINT", SQL_BIGINT, 19, 0, 8, 10, ""},
        {"C_NUM18", SQL_NUMERIC, 18, 0, 20, 10, ""}, // not BIGINT: pyodbc makes it a Decimal
        {"C_NUM", SQL_NUMERIC, 18, 4, 20, 10, ""},
        {"C_DEC", SQL_DECIMAL, 9, 2, 11, 10, ""},
        {"C_FLOAT", SQL_REAL, 7, 0, 4, 10, ""}, // sizes in decimal digits, so radix 10
        {"C_DOUBLE", SQL_DOUBLE, 15, 0, 8, 10, ""},
        {"C_DATE", SQL_TYPE_DATE, 10, 0, 6, 0, "'"},
        {"C_TIME", SQL_TYPE_TIME, 8, 0, 6, 0, "'"},
        {"C_TS", SQL_TYPE_TIMESTAMP, 24, 4, 16, 0, "'"},
        {"C_CHAR", SQL_CHAR, 5, 0, 20, 0, "'"}, // UTF-8: four bytes a character
        {"C_VARCHAR", SQL_VARCHAR, 20, 0, 80, 0, "'"},
        {"C_TEXT", SQL_LONGVARCHAR, 2147483647, 0, 2147483647, 0, "'"},
        {"C_BLOB", SQL_LONGVARBINARY, 2147483647, 0, 2147483647, 0, "X'"},
        {"C_BOOL", SQL_BIT, 1, 0, 1, 0, ""},
        {"C_OCTETS", SQL_VARBINARY, 8, 0, 8, 0, "X'"},
    };
    // Column numbers and SQLColumns rows both follow the CREATE TABLE order, so index i pairs with
    // expected[i-1] or expected[i].
    const size_t count = sizeof expected / sizeof expected[0];

    // SQLDescribeCol and SQLColAttribute.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT * FROM TYPEFACTS")));
    for (SQLUSMALLINT i = 1; i <= count; ++i) {
        const Expected &e = expected[i - 1];
        SCOPED_TRACE(e.column);
        SQLCHAR name[32];
        // digits starts at −1 so an unwritten value fails the comparison.
        SQLSMALLINT name_length = 0, type = 0, digits = -1, nullable = 0;
        SQLULEN size = 0;
        ASSERT_EQ(SQLDescribeCol(stmt, i, name, sizeof name, &name_length, &type, &size, &digits, &nullable),
                  SQL_SUCCESS);
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(size, e.size);
        EXPECT_EQ(digits, e.digits);
        // radix starts at −1 for the same reason; display need only be positive, since its exact
        // value is not fixed here.
        SQLLEN octets = 0, radix = -1, display = 0;
        SQLColAttribute(stmt, i, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
        SQLColAttribute(stmt, i, SQL_DESC_NUM_PREC_RADIX, nullptr, 0, nullptr, &radix);
        SQLColAttribute(stmt, i, SQL_DESC_DISPLAY_SIZE, nullptr, 0, nullptr, &display);
        EXPECT_EQ(octets, e.octets);
        EXPECT_EQ(radix, e.radix);
        EXPECT_GT(display, 0);
        char prefix[16] = "?";
        SQLColAttribute(stmt, i, SQL_DESC_LITERAL_PREFIX, prefix, sizeof prefix, nullptr, nullptr);
        EXPECT_STREQ(prefix, e.prefix);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);

    // SQLColumns: the same type, sizes and radix (NULL where none applies).
    ASSERT_TRUE(SQL_SUCCEEDED(SQLColumns(stmt, nullptr, 0, nullptr, 0, text("TYPEFACTS"), SQL_NTS, nullptr, 0)));
    for (size_t i = 0; i < count; ++i) {
        const Expected &e = expected[i];
        SCOPED_TRACE(e.column);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        char column[32] = "";
        SQLSMALLINT type = 0, digits = 0, radix = 0;
        SQLINTEGER size = 0, octets = 0;
        SQLLEN digits_indicator = 0, radix_indicator = 0;
        SQLGetData(stmt, 4, SQL_C_CHAR, column, sizeof column, nullptr);
        SQLGetData(stmt, 5, SQL_C_SSHORT, &type, 0, nullptr);
        SQLGetData(stmt, 7, SQL_C_SLONG, &size, 0, nullptr);
        SQLGetData(stmt, 8, SQL_C_SLONG, &octets, 0, nullptr);
        SQLGetData(stmt, 9, SQL_C_SSHORT, &digits, 0, &digits_indicator);
        SQLGetData(stmt, 10, SQL_C_SSHORT, &radix, 0, &radix_indicator);
        EXPECT_STREQ(column, e.column);
        EXPECT_EQ(type, e.type);
        EXPECT_EQ(SQLULEN(size), e.size);
        EXPECT_EQ(SQLLEN(octets), e.octets);
        // A NULL digits or radix stands for "does not apply" and is compared as 0, as in the
        // Expected rows.
        EXPECT_EQ(digits_indicator == SQL_NULL_DATA ? 0 : digits, e.digits);
        EXPECT_EQ(radix_indicator == SQL_NULL_DATA ? 0 : radix, e.radix);
    }
    SQLFreeStmt(stmt, SQL_CLOSE);

    // SQLGetTypeInfo: the same affixes and radix, and room for the column.
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.column);
        // Only the first row for each type is read. Columns 3, 4 and 18 are COLUMN_SIZE,
        // LITERAL_PREFIX and NUM_PREC_RADIX.
        ASSERT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(stmt, e.type)));
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        SQLINTEGER size = 0;
        SQLSMALLINT radix = 0;
        SQLLEN radix_indicator = 0;
        char prefix[16] = "";
        SQLGetData(stmt, 3, SQL_C_SLONG, &size, 0, nullptr);
        SQLGetData(stmt, 4, SQL_C_CHAR, prefix, sizeof prefix, nullptr);
        SQLGetData(stmt, 18, SQL_C_SSHORT, &radix, 0, &radix_indicator);
        // The type's maximum size must at least fit the column. TIME has a single size, so it must
        // match exactly.
        EXPECT_GE(SQLULEN(size), e.size);
        if (e.type == SQL_TYPE_TIME) {
            EXPECT_EQ(SQLULEN(size), e.size);
        }
        EXPECT_STREQ(prefix, e.prefix);
        EXPECT_EQ(radix_indicator == SQL_NULL_DATA ? 0 : radix, e.radix);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }

    // The largest VARCHAR advertised is one a UTF8 database can create.
    ASSERT_TRUE(SQL_SUCCEEDED(SQLGetTypeInfo(stmt, SQL_VARCHAR)));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER largest = 0;
    SQLGetData(stmt, 3, SQL_C_SLONG, &largest, 0, nullptr);
    SQLFreeStmt(stmt, SQL_CLOSE);
    // 8191 characters of up to four bytes each is 32,764 bytes. The CREATE below shows the
    // database accepts a VARCHAR that wide.
    EXPECT_EQ(largest, 8191);
    exec("DROP TABLE WIDEST");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE WIDEST (V VARCHAR(" + std::to_string(largest) + "))");
}

// A statement keeps one Firebird status for all its fetches: the rows
// before a failing one leave nothing in it, the failure is reported with
// its state, and the next query's fetches start clean.
TEST_F(Driver, AFetchFailsAfterRowsThatDidNot)
{
    // Ordered by N, the rows are 10/2 = 5, 10/1 = 10, and then a division by zero on the third
    // fetch.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT 10 / (2 - N) FROM (SELECT 0 AS N FROM RDB$DATABASE UNION ALL "
                                   "SELECT 1 FROM RDB$DATABASE UNION ALL SELECT 2 FROM RDB$DATABASE) ORDER BY N")));
    SQLINTEGER n = 0;
    SQLLEN indicator = 0;
    ASSERT_EQ(SQLBindCol(stmt, 1, SQL_C_SLONG, &n, 0, &indicator), SQL_SUCCESS);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(n, 5);
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    EXPECT_EQ(n, 10);
    EXPECT_EQ(SQLFetch(stmt), SQL_ERROR);
    // 22012 is division by zero, reported on the fetch of the row that raises it.
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "22012");
    SQLFreeStmt(stmt, SQL_CLOSE);
    // Closing the cursor keeps the bindings, so n still receives column 1 of this new query.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT 7 FROM RDB$DATABASE")));
    EXPECT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // n holds 7, not the 10 from before, so the earlier failure left no state behind.
    EXPECT_EQ(n, 7);
    EXPECT_EQ(SQLFetch(stmt), SQL_NO_DATA);
    SQLFreeStmt(stmt, SQL_CLOSE);
    SQLFreeStmt(stmt, SQL_UNBIND);
}

// The values that used to become other valid values: each is now what
// ODBC's table of SQL-to-C conversions says.
TEST_F(Driver, FetchedValuesFollowOdbcsConversionRules)
{
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT 'abc', CAST(2.5 AS DOUBLE PRECISION), CAST(2.7 AS NUMERIC(9,1)), 1234567, "
                                   "CAST(x'61E282' AS VARCHAR(3) CHARACTER SET NONE), CAST(1.5 AS NUMERIC(18,4)) "
                                   "FROM RDB$DATABASE")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    // n and bit start at values that no conversion here produces, so an error that writes nothing
    // is visible.
    SQLINTEGER n = -1;
    SQLLEN indicator = 0;
    // 'abc' is not a number, so converting it to an integer fails with 22018.
    EXPECT_EQ(SQLGetData(stmt, 1, SQL_C_SLONG, &n, 0, &indicator), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "22018");
    unsigned char bit = 9;
    // A double converts to a bit only as 0 or 1; 2.5 is at least 2, so it is out of range (22003)
    // rather than truncated.
    EXPECT_EQ(SQLGetData(stmt, 2, SQL_C_BIT, &bit, 0, &indicator), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "22003");
    // 2.7 becomes 2 with 01S07, fractional truncation.
    EXPECT_EQ(SQLGetData(stmt, 3, SQL_C_SLONG, &n, 0, &indicator), SQL_SUCCESS_WITH_INFO);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "01S07");
    EXPECT_EQ(n, 2);
    char small[5];
    // 1234567 needs seven digits plus a terminator, more than five bytes. Dropping whole digits is
    // an error, unlike cutting a string.
    EXPECT_EQ(SQLGetData(stmt, 4, SQL_C_CHAR, small, sizeof small, &indicator), SQL_ERROR);
    EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, "22003");
    // Ill-formed UTF-8 of a CHARACTER SET NONE column: U+FFFD, not a surrogate.
    SQLWCHAR wide[8] = {};
    ASSERT_EQ(SQLGetData(stmt, 5, SQL_C_WCHAR, wide, sizeof wide, &indicator), SQL_SUCCESS);
    // The indicator counts bytes: two UTF-16 units, 'a' and U+FFFD, are 4 bytes.
    EXPECT_EQ(indicator, 4);
    EXPECT_EQ(wide[0], 'a');
    EXPECT_EQ(wide[1], 0xFFFD);
    EXPECT_EQ(wide[2], 0);
    char text[16];
    ASSERT_EQ(SQLGetData(stmt, 6, SQL_C_CHAR, text, sizeof text, &indicator), SQL_SUCCESS);
    // A NUMERIC(18,4) converts to text with all four digits of its scale.
    EXPECT_STREQ(text, "1.5000");
    SQLFreeStmt(stmt, SQL_CLOSE);

    // A DATE column's buffer sized from SQL_DESC_OCTET_LENGTH holds the default C type.
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT DATE '2024-02-29', TIMESTAMP '2024-02-29 01:02:03' FROM RDB$DATABASE")));
    // For each column in turn, the buffer is sized from SQL_DESC_OCTET_LENGTH plus four guard
    // bytes of 0xAB, bound with SQL_C_DEFAULT, and fetched. The first guard byte must survive.
    for (SQLUSMALLINT column : {1, 2}) {
        SQLLEN octets = 0;
        SQLColAttribute(stmt, column, SQL_DESC_OCTET_LENGTH, nullptr, 0, nullptr, &octets);
        std::vector<unsigned char> buffer(size_t(octets) + 4, 0xAB);
        ASSERT_EQ(SQLBindCol(stmt, column, SQL_C_DEFAULT, buffer.data(), octets, &indicator), SQL_SUCCESS);
        ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
        EXPECT_EQ(indicator, octets);
        EXPECT_EQ(buffer[size_t(octets)], 0xAB) << "written past SQL_DESC_OCTET_LENGTH";
        SQLFreeStmt(stmt, SQL_CLOSE);
        SQLFreeStmt(stmt, SQL_UNBIND);
        // Each iteration re-executes the query so the next column has a fresh row to fetch. The
        // last cursor is left open until TearDown.
        ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT DATE '2024-02-29', TIMESTAMP '2024-02-29 01:02:03' FROM RDB$DATABASE")));
    }
}

// Parameters that used to reach the table as other values, or with the
// application's stale bytes: each is refused with ODBC's SQLSTATE and the
// table stays as it was.
TEST_F(Driver, ParametersFollowOdbcsConversionRules)
{
    exec("DROP TABLE PARAMS");
    SQLFreeStmt(stmt, SQL_CLOSE);
    run("CREATE TABLE PARAMS (D DATE, T TIME, V VARCHAR(40))");
    // Each call resets the parameters and prepares an INSERT into the one column matching
    // sql_type. It binds the value with column size and buffer length 40 and expects the execute
    // to fail with the given state.
    auto insert_fails = [&](SQLSMALLINT c_type, SQLSMALLINT sql_type, SQLPOINTER value, SQLLEN indicator,
                            const char *state) {
        // The bound indicator is read during SQLExecute, so it lives in this frame for the whole
        // call.
        SQLLEN ind = indicator;
        SCOPED_TRACE(state);
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        const char *sql = sql_type == SQL_TYPE_DATE   ? "INSERT INTO PARAMS (D) VALUES (?)"
                          : sql_type == SQL_TYPE_TIME ? "INSERT INTO PARAMS (T) VALUES (?)"
                                                      : "INSERT INTO PARAMS (V) VALUES (?)";
        ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, text(sql), SQL_NTS)));
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, c_type, sql_type, 40, 0, value, 40, &ind);
        EXPECT_EQ(SQLExecute(stmt), SQL_ERROR);
        EXPECT_EQ(first_record(SQL_HANDLE_STMT, stmt).first, state);
    };
    // 2023 is not a leap year, month 13 does not exist, and 1700 is not a Gregorian leap year, so
    // each date is invalid (22007).
    SQL_DATE_STRUCT not_leap{2023, 2, 29}, month13{2024, 13, 1}, julian{1700, 2, 29};
    SQL_TIME_STRUCT bad_time{12, 99, 99};
    // The bytes after the embedded terminator must never reach the table, whichever indicator is
    // used.
    char secret[40] = "abc\0SECRET!";
    insert_fails(SQL_C_TYPE_DATE, SQL_TYPE_DATE, &not_leap, 0, "22007");
    insert_fails(SQL_C_TYPE_DATE, SQL_TYPE_DATE, &month13, 0, "22007");
    insert_fails(SQL_C_TYPE_DATE, SQL_TYPE_DATE, &julian, 0, "22007");
    insert_fails(SQL_C_TYPE_TIME, SQL_TYPE_TIME, &bad_time, 0, "22008");
    // −50 is none of ODBC's special indicator values, and SQL_COLUMN_IGNORE is not accepted for a
    // parameter of SQLExecute; both give HY090.
    insert_fails(SQL_C_CHAR, SQL_VARCHAR, secret, -50, "HY090");
    insert_fails(SQL_C_CHAR, SQL_VARCHAR, secret, SQL_COLUMN_IGNORE, "HY090");
    // SQL_DEFAULT_PARAM gives 07S01.
    insert_fails(SQL_C_CHAR, SQL_VARCHAR, secret, SQL_DEFAULT_PARAM, "07S01");
    // "abc" cannot be read as a date, so sending it to a DATE parameter fails with 22018.
    insert_fails(SQL_C_CHAR, SQL_TYPE_DATE, secret, SQL_NTS, "22018");
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT COUNT(*) FROM PARAMS")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    SQLINTEGER rows = -1;
    SQLGetData(stmt, 1, SQL_C_SLONG, &rows, 0, nullptr);
    // Zero rows show that none of the failed executes inserted anything.
    EXPECT_EQ(rows, 0) << "application memory reached the table";
    SQLFreeStmt(stmt, SQL_CLOSE);

    // UTF-16 sent at execution in pieces that split a surrogate pair.
    SQLLEN at_exec = SQL_DATA_AT_EXEC;
    ASSERT_TRUE(SQL_SUCCEEDED(SQLPrepare(stmt, text("INSERT INTO PARAMS (V) VALUES (?)"), SQL_NTS)));
    // Parameter 1 is sent at execution. The pointer value 1 is only the token SQLParamData
    // returns.
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 40, 0, reinterpret_cast<SQLPOINTER>(1), 0,
                     &at_exec);
    ASSERT_EQ(SQLExecute(stmt), SQL_NEED_DATA);
    SQLPOINTER token = nullptr;
    ASSERT_EQ(SQLParamData(stmt, &token), SQL_NEED_DATA);
    // A surrogate pair is split across the two pieces: the high half ends the first piece and the
    // low half starts the second.
    SQLWCHAR first[] = {'x', 0xD83D}, second[] = {0xDE00, 'y'};
    // The lengths are byte counts: two 2-byte units per piece.
    EXPECT_EQ(SQLPutData(stmt, first, sizeof first), SQL_SUCCESS);
    EXPECT_EQ(SQLPutData(stmt, second, sizeof second), SQL_SUCCESS);
    ASSERT_TRUE(SQL_SUCCEEDED(SQLParamData(stmt, &token))) << first_record(SQL_HANDLE_STMT, stmt).second;
    SQLFreeStmt(stmt, SQL_RESET_PARAMS);
    ASSERT_TRUE(SQL_SUCCEEDED(exec("SELECT V FROM PARAMS")));
    ASSERT_EQ(SQLFetch(stmt), SQL_SUCCESS);
    char got[16] = "";
    SQLLEN length = 0;
    ASSERT_EQ(SQLGetData(stmt, 1, SQL_C_CHAR, got, sizeof got, &length), SQL_SUCCESS);
    // The pair must be joined into one four-byte UTF-8 character between 'x' and 'y', not two
    // separately encoded halves.
    EXPECT_STREQ(got, "x\xF0\x9F\x98\x80y");
}

} // namespace
