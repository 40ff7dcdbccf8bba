// SPDX-License-Identifier: MIT
// A server that goes away: its process is killed (SIGKILL) during a query,
// during a fetch, during a commit and while the connection is idle. Each
// case is a row of a table: where the server dies, what the call then
// returns, and what follows (SQL_ATTR_CONNECTION_DEAD, later calls failing
// fast, freeing the handles, a new connection once the server is back).
// Then an insert loop with a commit per row while the server is killed at
// random points: nothing the application saw committed is lost, nothing it
// saw fail appears. The tests start a server of their own, which they kill.
// Run under with_datasource.sh with KVFB_SERVER_SCRIPT set.
#include "server_test.h"

#include <algorithm>
#include <atomic>
#include <random>
#include <set>
#include <thread>
#include <vector>

using namespace server_test;
using Clock = std::chrono::steady_clock;

namespace {

// A PSQL block that runs for a long time, and one that hands out rows
// slowly, so that the client waits on the server when it dies.
const char *const long_query = "EXECUTE BLOCK AS DECLARE I BIGINT = 0; BEGIN WHILE (I < 2000000000) DO I = I + 1; END";
const char *const slow_rows = "EXECUTE BLOCK RETURNS (N INTEGER) AS DECLARE I INTEGER; BEGIN N = 0; "
                              "WHILE (N < 1000000) DO BEGIN N = N + 1; I = 0; "
                              "WHILE (I < 20000) DO I = I + 1; SUSPEND; END END";

class Faults : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        server = new Server(env_or("KVFB_TEST_DIR", "/tmp") + "/fault-server");
        ASSERT_TRUE(server->start());
        database = new std::string(server->database("faults.fdb"));
        ASSERT_TRUE(create_database(*database, server->password()));
        Odbc odbc;
        ASSERT_TRUE(SQL_SUCCEEDED(odbc.connect(in())));
        for (const char *sql : {
                 "CREATE TABLE NUMBERS (N INTEGER NOT NULL PRIMARY KEY)",
                 // A commit that takes its time when the transaction asks for it.
                 "CREATE TRIGGER SLOW_COMMIT ON TRANSACTION COMMIT AS DECLARE I INTEGER = 0; BEGIN "
                 "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'SLOW') = '1') THEN "
                 "WHILE (I < 200000000) DO I = I + 1; END",
             })
            ASSERT_TRUE(SQL_SUCCEEDED(odbc.exec(sql))) << sql << ": " << odbc.stmt_state();
    }
    static void TearDownTestSuite()
    {
        server->stop();
        delete server;
        delete database;
    }
    void SetUp() override { ASSERT_TRUE(server->start()); }
    static std::string in(const std::string &more = "") { return connection_string(*database, server->password(), more); }

    // Kills the server `after` from now, from another thread.
    static std::thread kill_after(std::chrono::milliseconds after, Clock::time_point *killed)
    {
        return std::thread([after, killed] {
            std::this_thread::sleep_for(after);
            *killed = Clock::now();
            server->kill();
        });
    }

    static Server *server;
    static std::string *database;
};

Server *Faults::server = nullptr;
std::string *Faults::database = nullptr;

// How the call at the time of the kill is made, and what it returns.
struct Fault {
    const char *where;
    // Before the kill: put the connection where the row wants it.
    void (*before)(Odbc &);
    // The call the server dies during (or before, for an idle connection).
    SQLRETURN (*call)(Odbc &);
    bool kill_during; // false: killed before the call, while idle
    const char *state; // what the call reports
    SQLHANDLE (*diagnostics)(Odbc &);
};

SQLHANDLE statement_of(Odbc &odbc) { return odbc.stmt; }
SQLHANDLE connection_of(Odbc &odbc) { return odbc.dbc; }

const Fault faults[] = {
    {"during a query", [](Odbc &) {}, [](Odbc &odbc) { return odbc.exec(long_query); }, true, "08S01", statement_of},
    {"during a fetch",
     [](Odbc &odbc) {
         odbc.exec(slow_rows);
         SQLFetch(odbc.stmt);
     },
     [](Odbc &odbc) {
         SQLRETURN rc;
         while ((rc = SQLFetch(odbc.stmt)) == SQL_SUCCESS) {}
         return rc;
     },
     true, "08S01", statement_of},
    {"during a commit",
     [](Odbc &odbc) {
         SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
         odbc.exec("INSERT INTO NUMBERS VALUES (-1)");
         odbc.scalar("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', 'SLOW', '1') FROM RDB$DATABASE");
     },
     [](Odbc &odbc) { return SQLEndTran(SQL_HANDLE_DBC, odbc.dbc, SQL_COMMIT); }, true, "08007", connection_of},
    {"while idle", [](Odbc &odbc) { odbc.scalar("SELECT 1 FROM RDB$DATABASE"); },
     [](Odbc &odbc) { return odbc.exec("SELECT 1 FROM RDB$DATABASE"); }, false, "08S01", statement_of},
};

TEST_F(Faults, AServerKilledAtEachPointIsReportedAndLeftCleanly)
{
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.where);
        ASSERT_TRUE(server->start());
        auto odbc = std::make_unique<Odbc>();
        ASSERT_TRUE(SQL_SUCCEEDED(odbc->connect(in())));
        f.before(*odbc);
        ASSERT_EQ(odbc->dead(), SQLUINTEGER(SQL_CD_FALSE));
        Clock::time_point killed{};
        std::thread killer;
        if (f.kill_during) {
            killer = kill_after(std::chrono::milliseconds(400), &killed);
        } else {
            killed = Clock::now();
            server->kill();
            // The connection's socket has seen the server hang up: the
            // attribute says so before any call fails, and sends nothing.
            SQLUINTEGER dead = SQL_CD_FALSE;
            for (int i = 0; i < 100 && dead != SQL_CD_TRUE; ++i) {
                auto asked = Clock::now();
                dead = odbc->dead();
                EXPECT_LT(seconds_since(asked), 0.1); // a poll, not a round trip
                if (dead != SQL_CD_TRUE) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            EXPECT_EQ(dead, SQLUINTEGER(SQL_CD_TRUE));
        }
        SQLRETURN rc = f.call(*odbc);
        if (killer.joinable()) killer.join();
        double after_kill = seconds_since(killed);
        EXPECT_EQ(rc, SQL_ERROR);
        auto [state, message] = first_record(f.diagnostics == statement_of ? SQL_HANDLE_STMT : SQL_HANDLE_DBC,
                                             f.diagnostics(*odbc));
        EXPECT_EQ(state, f.state) << message;
        EXPECT_LT(after_kill, 2.0) << "the call returned " << after_kill << " s after the kill";
        EXPECT_EQ(odbc->dead(), SQLUINTEGER(SQL_CD_TRUE));

        // Every later call fails at once, also once the server is back.
        for (int round = 0; round < 2; ++round) {
            if (round == 1) {
                ASSERT_TRUE(server->start());
            }
            auto start = Clock::now();
            EXPECT_EQ(odbc->exec("SELECT 1 FROM RDB$DATABASE"), SQL_ERROR);
            EXPECT_EQ(odbc->stmt_state(), "08S01");
            EXPECT_EQ(SQLPrepare(odbc->stmt, text("SELECT 2 FROM RDB$DATABASE"), SQL_NTS), SQL_ERROR);
            EXPECT_EQ(odbc->stmt_state(), "08S01");
            EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, odbc->dbc, SQL_COMMIT), SQL_ERROR);
            EXPECT_EQ(odbc->dbc_state(), "08S01");
            EXPECT_EQ(odbc->dead(), SQLUINTEGER(SQL_CD_TRUE));
            EXPECT_LT(seconds_since(start), 1.0);
        }

        // Disconnecting lets go of it (01002 says the link was gone); then 08003.
        rc = SQLDisconnect(odbc->dbc);
        EXPECT_TRUE(SQL_SUCCEEDED(rc)) << odbc->dbc_state();
        odbc->stmt = nullptr; // SQLDisconnect freed it
        EXPECT_EQ(SQLEndTran(SQL_HANDLE_DBC, odbc->dbc, SQL_COMMIT), SQL_ERROR);
        EXPECT_EQ(odbc->dbc_state(), "08003");
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_DBC, odbc->dbc), SQL_SUCCESS);
        EXPECT_EQ(SQLFreeHandle(SQL_HANDLE_ENV, odbc->env), SQL_SUCCESS);
        odbc->dbc = nullptr;
        odbc->env = nullptr;

        // The next connection, once the server is back, works.
        Odbc next;
        ASSERT_TRUE(SQL_SUCCEEDED(next.connect(in()))) << first_record(SQL_HANDLE_DBC, next.dbc).second;
        EXPECT_EQ(next.scalar("SELECT 6 * 7 FROM RDB$DATABASE"), "42");
        // The commit the server died in: the row is not there (the server
        // never finished it), which 08007 allowed either way.
        if (f.state == std::string("08007")) {
            EXPECT_EQ(next.scalar("SELECT COUNT(*) FROM NUMBERS WHERE N = -1"), "0");
        }
    }
}

// The application's view of one numbered row.
enum class Outcome { committed, failed, uncertain };

TEST_F(Faults, NothingCommittedIsLostAndNothingFailedAppears)
{
    constexpr int kills = 20;
    std::mt19937 random(std::random_device{}());
    std::atomic<bool> done{false};
    std::atomic<int> killed{0};
    // Kills the server at random moments while the loop inserts, then brings it back.
    std::thread killer([&] {
        std::uniform_int_distribution<int> pause(30, 250);
        for (int i = 0; i < kills; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            server->kill();
            ++killed;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            server->start();
        }
        done = true;
    });

    std::map<int, Outcome> seen;
    int next_number = 1;
    // Checks the table against what the application saw and settles the
    // uncertain rows' fate; false, checking nothing, when the server went
    // away again before the whole table was read.
    auto verify = [&](Odbc &odbc) {
        std::set<int> present;
        if (!SQL_SUCCEEDED(odbc.exec("SELECT N FROM NUMBERS WHERE N > 0"))) return false;
        SQLINTEGER n = 0;
        SQLLEN indicator = 0;
        SQLBindCol(odbc.stmt, 1, SQL_C_SLONG, &n, 0, &indicator);
        SQLRETURN rc;
        while (SQL_SUCCEEDED(rc = SQLFetch(odbc.stmt)))
            present.insert(n);
        SQLFreeStmt(odbc.stmt, SQL_UNBIND);
        SQLFreeStmt(odbc.stmt, SQL_CLOSE);
        if (rc != SQL_NO_DATA) return false;
        for (auto &[number, outcome] : seen) {
            if (outcome == Outcome::committed) {
                EXPECT_TRUE(present.count(number)) << "row " << number << " was lost";
            }
            if (outcome == Outcome::failed) {
                EXPECT_FALSE(present.count(number)) << "row " << number << " was invented";
            }
            if (outcome == Outcome::uncertain) {
                std::printf("row %d: its commit's outcome was unknown (08007); the server %s it\n", number,
                            present.count(number) ? "had committed" : "had not committed");
                outcome = present.count(number) ? Outcome::committed : Outcome::failed;
            }
        }
        return true;
    };

    int failures = 0, uncertain = 0;
    while (!done) {
        Odbc odbc;
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(2), 0);
        if (!SQL_SUCCEEDED(odbc.connect(in()))) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            continue;
        }
        if (!verify(odbc)) continue; // after every restart; killed again meanwhile: connect again
        SQLSetConnectAttr(odbc.dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0);
        SQLINTEGER number = 0;
        SQLBindParameter(odbc.stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &number, 0, nullptr);
        if (!SQL_SUCCEEDED(SQLPrepare(odbc.stmt, text("INSERT INTO NUMBERS VALUES (?)"), SQL_NTS))) continue;
        while (!done) {
            number = next_number++;
            if (!SQL_SUCCEEDED(SQLExecute(odbc.stmt))) {
                EXPECT_EQ(odbc.stmt_state(), "08S01");
                seen[number] = Outcome::failed;
                ++failures;
                break;
            }
            if (SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, odbc.dbc, SQL_COMMIT))) {
                seen[number] = Outcome::committed;
                continue;
            }
            std::string state = odbc.dbc_state();
            EXPECT_TRUE(state == "08S01" || state == "08007") << state;
            seen[number] = state == "08007" ? Outcome::uncertain : Outcome::failed;
            uncertain += state == "08007";
            ++failures;
            break;
        }
    }
    killer.join();
    ASSERT_TRUE(server->start());
    Odbc last;
    ASSERT_TRUE(SQL_SUCCEEDED(last.connect(in())));
    ASSERT_TRUE(verify(last));
    size_t committed = std::count_if(seen.begin(), seen.end(), [](auto &p) { return p.second == Outcome::committed; });
    std::printf("%d kills, %zu rows tried, %zu committed, %d failures seen, %d commits of unknown outcome\n",
                killed.load(), seen.size(), committed, failures, uncertain);
    EXPECT_EQ(killed.load(), kills);
    EXPECT_GT(committed, 0u);
}

} // namespace
