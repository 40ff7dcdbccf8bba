// SPDX-License-Identifier: MIT
// The driver used from several threads through unixODBC's driver manager:
// two connections waiting on each other's row lock in the server (the call
// that ends the first transaction returns), connections at work at once with
// results checked and the trace on, two statements of one connection in two
// threads, SQLCancel acting on the statement given only, and the query
// time-out firing on time. Run under with_datasource.sh.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

SQLCHAR *text(const char *s) { return reinterpret_cast<SQLCHAR *>(const_cast<char *>(s)); }

std::string dsn() { return std::getenv("KVFB_DSN") ? std::getenv("KVFB_DSN") : "kvfbtest"; }

std::string state_of(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "", message[1024] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    return std::string(reinterpret_cast<char *>(state)) + " " + reinterpret_cast<char *>(message);
}

// A query the engine works on for a second or more before its one row.
constexpr long long kSlowRows = 12000000;
const std::string kSlowQuery = "SELECT COUNT(*) FROM (SELECT A.RDB$FIELD_NAME FROM RDB$FIELDS A, RDB$FIELDS B, "
                               "RDB$FIELDS C, RDB$FIELDS D ROWS " +
                               std::to_string(kSlowRows) + ")";

// Waits for `work` at most `seconds`; a call that never returns (the
// deadlock this file is about) ends the whole test program with a message.
template <typename Work> auto must_finish(const char *what, int seconds, Work work)
{
    auto result = std::async(std::launch::async, work);
    if (result.wait_for(std::chrono::seconds(seconds)) != std::future_status::ready) {
        std::fprintf(stderr, "%s did not return within %d s: the driver hangs\n", what, seconds);
        std::_Exit(1);
    }
    return result.get();
}

// One environment for the program; each test makes its own connections.
class Threads : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ASSERT_TRUE(SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)));
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    }
    static void TearDownTestSuite() { SQLFreeHandle(SQL_HANDLE_ENV, env); }

    static SQLHDBC connect(const std::string &extra = "")
    {
        SQLHDBC dbc = nullptr;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string in = "DSN=" + dsn() + extra;
        SQLRETURN rc =
            SQLDriverConnect(dbc, nullptr, text(in.c_str()), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << state_of(SQL_HANDLE_DBC, dbc);
        return dbc;
    }
    static void disconnect(SQLHDBC dbc)
    {
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_ROLLBACK);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    static SQLHSTMT statement(SQLHDBC dbc)
    {
        SQLHSTMT stmt = nullptr;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        return stmt;
    }
    static SQLRETURN exec(SQLHSTMT stmt, const std::string &sql)
    {
        return SQLExecDirect(stmt, text(sql.c_str()), SQL_NTS);
    }
    static void run(SQLHDBC dbc, const std::string &sql)
    {
        SQLHSTMT stmt = statement(dbc);
        SQLRETURN rc = exec(stmt, sql);
        EXPECT_TRUE(SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) << sql << ": " << state_of(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
    // The first column of the only row of `sql`, as a number.
    // On failure *failed gets the return code and *state the diagnostic.
    static long long single(SQLHSTMT stmt, const std::string &sql, SQLRETURN *failed = nullptr,
                            std::string *state = nullptr)
    {
        SQLRETURN rc = exec(stmt, sql);
        if (SQL_SUCCEEDED(rc)) rc = SQLFetch(stmt);
        long long value = -1;
        if (SQL_SUCCEEDED(rc)) SQLGetData(stmt, 1, SQL_C_SBIGINT, &value, 0, nullptr);
        if (failed) *failed = rc;
        if (state) *state = SQL_SUCCEEDED(rc) ? "" : state_of(SQL_HANDLE_STMT, stmt);
        SQLFreeStmt(stmt, SQL_CLOSE);
        return value;
    }

    static SQLHENV env;
};

SQLHENV Threads::env = nullptr;

// A updates a row in a transaction of its own; B's update of the same row
// waits for A in the server; a third thread connects meanwhile; A's commit
// returns; B's update then fails with 40001 (Firebird's update conflict) or
// succeeds.
TEST_F(Threads, TwoConnectionsWaitingOnOneRowDoNotHang)
{
    SQLHDBC setup = connect();
    run(setup, "RECREATE TABLE LOCKED_ROW (ID INTEGER PRIMARY KEY, V INTEGER)");
    run(setup, "INSERT INTO LOCKED_ROW VALUES (1, 0)");
    disconnect(setup);

    SQLHDBC a = connect();
    SQLSetConnectAttr(a, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
    SQLHSTMT a_stmt = statement(a);
    ASSERT_TRUE(SQL_SUCCEEDED(exec(a_stmt, "UPDATE LOCKED_ROW SET V = 1 WHERE ID = 1")));

    SQLHDBC b = connect();
    SQLHSTMT b_stmt = statement(b);
    auto b_update = std::async(std::launch::async, [&] {
        SQLRETURN rc = exec(b_stmt, "UPDATE LOCKED_ROW SET V = 2 WHERE ID = 1");
        return std::make_pair(rc, SQL_SUCCEEDED(rc) ? std::string() : state_of(SQL_HANDLE_STMT, b_stmt));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // B now waits in the server

    SQLHDBC third = must_finish("a third connection's SQLDriverConnect", 60, [] { return connect(); });
    EXPECT_EQ(must_finish("a third connection's query", 60,
                          [&] {
                              SQLHSTMT s = statement(third);
                              long long one = single(s, "SELECT 1 FROM RDB$DATABASE");
                              SQLFreeHandle(SQL_HANDLE_STMT, s);
                              return one;
                          }),
              1);
    disconnect(third);

    SQLRETURN commit = must_finish("A's SQLEndTran(COMMIT)", 60, [&] { return SQLEndTran(SQL_HANDLE_DBC, a, SQL_COMMIT); });
    EXPECT_EQ(commit, SQL_SUCCESS) << state_of(SQL_HANDLE_DBC, a);
    ASSERT_EQ(b_update.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "B's update never returned";
    auto [rc, state] = b_update.get();
    if (!SQL_SUCCEEDED(rc)) {
        EXPECT_EQ(state.substr(0, 5), "40001") << state;
    }

    SQLFreeHandle(SQL_HANDLE_STMT, a_stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, b_stmt);
    disconnect(a);
    disconnect(b);
}

// Each thread with its own connection: prepared inserts with parameters,
// reads with conversions, long data in pieces, a failing statement, and the
// trace on; every result is checked and every trace line is whole.
TEST_F(Threads, ConnectionsWorkAtOnce)
{
    namespace fs = std::filesystem;
    const char *dir = std::getenv("KVFB_TEST_DIR");
    ASSERT_NE(dir, nullptr);
    // The trace reads "odbc.ini" of the working directory (not unixODBC's).
    fs::path trace_dir = fs::path(dir) / "trace";
    fs::create_directories(trace_dir);
    fs::path log = trace_dir / "trace.log";
    std::ofstream(trace_dir / "odbc.ini") << "{settings}\nlog_file = " << log.string() << "\n";
    // The trace stays on for the rest of the program (it is process-wide),
    // and so does this working directory, to keep it out of the test output.
    fs::current_path(trace_dir);

    constexpr int kThreads = 4, kRows = 40;
    SQLHDBC setup = connect();
    for (int t = 0; t < kThreads; t++)
        run(setup, "RECREATE TABLE WORK_" + std::to_string(t) +
                       " (ID INTEGER, NAME VARCHAR(40), AMOUNT NUMERIC(12,2), DAY_ON DATE, NOTES BLOB SUB_TYPE TEXT)");
    disconnect(setup);

    std::atomic<int> failures{0};
    auto check = [&](bool ok, const std::string &what) {
        if (!ok) {
            failures++;
            ADD_FAILURE() << what;
        }
    };
    auto work = [&](int t) {
        SQLHDBC dbc = connect(";Trace=Yes");
        SQLHSTMT stmt = statement(dbc);
        std::string table = "WORK_" + std::to_string(t);
        check(SQL_SUCCEEDED(SQLPrepare(stmt, text(("INSERT INTO " + table + " VALUES (?, ?, ?, ?, ?)").c_str()),
                                       SQL_NTS)),
              "prepare: " + state_of(SQL_HANDLE_STMT, stmt));
        SQLINTEGER id = 0;
        char name[41], amount[16];
        SQL_DATE_STRUCT day{};
        std::string notes;
        SQLLEN name_length = SQL_NTS, amount_length = SQL_NTS, notes_length = 0;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &id, 0, nullptr);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 40, 0, name, sizeof name, &name_length);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_NUMERIC, 12, 2, amount, sizeof amount,
                         &amount_length);
        SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_TYPE_DATE, SQL_TYPE_DATE, 10, 0, &day, 0, nullptr);
        SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, 100000, 0, nullptr, 0, &notes_length);
        for (int i = 0; i < kRows; i++) {
            id = i;
            std::snprintf(name, sizeof name, "thread %d row %d", t, i);
            std::snprintf(amount, sizeof amount, "%d.%02d", t * 1000 + i, i % 100);
            day = SQL_DATE_STRUCT{SQLSMALLINT(2000 + t), SQLUSMALLINT(1 + i % 12), SQLUSMALLINT(1 + i % 28)};
            notes.assign(size_t(3000 + 100 * i), char('a' + (t + i) % 26));
            notes_length = SQLLEN(notes.size());
            SQLBindParameter(stmt, 5, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, notes.size(), 0, notes.data(),
                             SQLLEN(notes.size()), &notes_length);
            check(SQL_SUCCEEDED(SQLExecute(stmt)), "insert: " + state_of(SQL_HANDLE_STMT, stmt));
        }
        SQLFreeStmt(stmt, SQL_RESET_PARAMS);
        // Read back with conversions: the amount as a double, the date as
        // text, the id as text, the notes in pieces.
        check(SQL_SUCCEEDED(exec(stmt, "SELECT ID, NAME, AMOUNT, DAY_ON, NOTES FROM " + table + " ORDER BY ID")),
              "select: " + state_of(SQL_HANDLE_STMT, stmt));
        int rows = 0;
        while (SQLFetch(stmt) == SQL_SUCCESS) {
            char id_text[16], name_back[64], day_text[40];
            double amount_back = 0;
            SQLGetData(stmt, 1, SQL_C_CHAR, id_text, sizeof id_text, nullptr);
            SQLGetData(stmt, 2, SQL_C_CHAR, name_back, sizeof name_back, nullptr);
            SQLGetData(stmt, 3, SQL_C_DOUBLE, &amount_back, 0, nullptr);
            SQLGetData(stmt, 4, SQL_C_CHAR, day_text, sizeof day_text, nullptr);
            std::string notes_back;
            char piece[1000];
            SQLLEN got = 0;
            for (SQLRETURN rc; (rc = SQLGetData(stmt, 5, SQL_C_CHAR, piece, sizeof piece, &got)) != SQL_NO_DATA;) {
                if (!SQL_SUCCEEDED(rc)) break;
                notes_back.append(piece, rc == SQL_SUCCESS_WITH_INFO ? sizeof piece - 1 : size_t(got));
            }
            int i = rows++;
            char expected_name[41], expected_day[40];
            std::snprintf(expected_name, sizeof expected_name, "thread %d row %d", t, i);
            std::snprintf(expected_day, sizeof expected_day, "%04d-%02d-%02d", 2000 + t, 1 + i % 12, 1 + i % 28);
            check(std::to_string(i) == id_text, "id " + std::string(id_text));
            check(std::string(expected_name) == name_back, "name " + std::string(name_back));
            check(std::abs(amount_back - (t * 1000 + i + (i % 100) / 100.0)) < 1e-9, "amount " + std::to_string(amount_back));
            check(std::string(expected_day) == day_text, "day " + std::string(day_text));
            check(notes_back == std::string(size_t(3000 + 100 * i), char('a' + (t + i) % 26)), "notes of row " +
                                                                                                   std::to_string(i));
        }
        check(rows == kRows, "rows read: " + std::to_string(rows));
        SQLFreeStmt(stmt, SQL_CLOSE);
        // An error is this connection's own.
        check(exec(stmt, "SELECT * FROM NO_SUCH_TABLE_" + std::to_string(t)) == SQL_ERROR, "the missing table");
        check(state_of(SQL_HANDLE_STMT, stmt).substr(0, 5) == "42S02", state_of(SQL_HANDLE_STMT, stmt));
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        disconnect(dbc);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++)
        threads.emplace_back(work, t);
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    std::ifstream in(log);
    std::string line;
    int lines = 0, fetches = 0;
    std::string prefix = "[" + std::to_string(getpid()) + "]";
    while (std::getline(in, line)) {
        lines++;
        EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << "a line cut or mixed: " << line;
        if (line.find("SQLFetch(") != std::string::npos) fetches++;
    }
    EXPECT_GE(fetches, kThreads * kRows) << "every thread's calls are traced";
    EXPECT_GT(lines, 0);
}

// Two threads, each with a statement of one connection, query at once:
// each gets its own rows.
TEST_F(Threads, TwoStatementsOfOneConnection)
{
    SQLHDBC dbc = connect();
    std::atomic<int> wrong{0};
    auto query = [&](int which) {
        SQLHSTMT stmt = statement(dbc);
        for (int round = 0; round < 20; round++) {
            std::string sql = which == 0 ? "SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_ID >= 0"
                                         : "SELECT 1000 + " + std::to_string(round) + " FROM RDB$DATABASE";
            long long got = single(stmt, sql);
            if (which == 1 && got != 1000 + round) wrong++;
            if (which == 0 && got <= 0) wrong++;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    };
    std::thread first(query, 0), second(query, 1);
    first.join();
    second.join();
    EXPECT_EQ(wrong.load(), 0);
    disconnect(dbc);
}

// SQLCancel on an idle statement leaves the connection's running statement
// alone; on a statement waiting for the connection it makes that call fail
// with HY008 once it gets the connection, still leaving the running one.
TEST_F(Threads, CancelActsOnTheStatementGivenOnly)
{
    SQLHDBC dbc = connect();
    SQLHSTMT running = statement(dbc), idle = statement(dbc), waiting = statement(dbc);
    auto slow = std::async(std::launch::async, [&] {
        SQLRETURN rc;
        std::string state;
        long long count = single(running, kSlowQuery, &rc, &state);
        return std::make_tuple(rc, count, state);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the slow query is in the server
    EXPECT_EQ(SQLCancel(idle), SQL_SUCCESS);
    auto queued = std::async(std::launch::async, [&] {
        SQLRETURN rc;
        std::string state;
        single(waiting, "SELECT 1 FROM RDB$DATABASE", &rc, &state);
        return std::make_pair(rc, state);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // it waits for the connection
    EXPECT_EQ(SQLCancel(waiting), SQL_SUCCESS);
    auto [rc, count, state] = slow.get();
    EXPECT_TRUE(SQL_SUCCEEDED(rc)) << state;
    EXPECT_EQ(count, kSlowRows);
    auto [queued_rc, queued_state] = queued.get();
    EXPECT_EQ(queued_rc, SQL_ERROR);
    EXPECT_EQ(queued_state.substr(0, 5), "HY008") << queued_state;
    // Neither cancel lingers: both statements work afterwards.
    EXPECT_EQ(single(idle, "SELECT 2 FROM RDB$DATABASE"), 2);
    EXPECT_EQ(single(waiting, "SELECT 3 FROM RDB$DATABASE"), 3);
    for (SQLHSTMT s : {running, idle, waiting})
        SQLFreeHandle(SQL_HANDLE_STMT, s);
    disconnect(dbc);
}

// A query time-out of one second fires after one second, whatever the
// fraction of the second the query started in; the statement then works.
TEST_F(Threads, QueryTimeOutFiresOnTime)
{
    SQLHDBC dbc = connect();
    SQLHSTMT stmt = statement(dbc);
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(1), 0);
    // Start just after a second began: a deadline counted in whole seconds
    // would then fire almost a second late.
    time_t now = std::time(nullptr);
    while (std::time(nullptr) == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto start = Clock::now();
    SQLRETURN rc;
    std::string state;
    single(stmt, kSlowQuery, &rc, &state);
    double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    EXPECT_EQ(rc, SQL_ERROR);
    EXPECT_EQ(state.substr(0, 5), "HYT00") << state;
    EXPECT_GE(elapsed, 0.95);
    EXPECT_LT(elapsed, 1.7) << "the time-out fired late";
    SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(0), 0);
    EXPECT_EQ(single(stmt, "SELECT 4 FROM RDB$DATABASE"), 4);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    disconnect(dbc);
}

} // namespace
