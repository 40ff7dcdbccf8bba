// SPDX-License-Identifier: MIT
// Connections at once. The same CPU-bound query (an aggregate over 200,000
// rows) on one connection, then on two connections in two threads: through
// unixODBC and the driver, and through the client library's DSQL calls
// directly, in the same run and the same engine (the embedded engine, in
// the mode firebird.conf gives it). The driver's two-thread/one-thread
// throughput ratio is set against DSQL's own, which is the ceiling the
// engine allows. Then a trivial SELECT on one connection, alone and while
// another connection runs a long query.
#include "ratio.h"

#include <ibase.h>
#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// The fill block inserts IDs 0 to kRows - 1, so kQuery's ID >= 0 filter keeps every row and each
// run aggregates all 200,000.
constexpr int kRows = 200000;
constexpr int kQueriesPerThread = 6;
// Selects exactly three columns, matching the three-entry output descriptor that
// DsqlSession::query prepares.
const char *const kQuery = "SELECT COUNT(*), SUM(MOD(ID * 7, 13)), MAX(NAME) FROM ROWS200K WHERE ID >= 0";
const char *const kTrivial = "SELECT 1 FROM RDB$DATABASE";
// The join pairs 40 rows of A with all of B, which is 8,000,000 pairs to count, so one run lasts
// long enough to overlap many trivial SELECTs.
const char *const kLong = "SELECT COUNT(*) FROM ROWS200K A, ROWS200K B WHERE A.ID < 40";

std::string g_database;
// Keyed by the key passed to run_threads. main reads it after all benchmarks finish to compare
// DSQL and driver scaling.
std::map<std::string, double> g_seconds_per_item; // measured here, for the ratios below

void die(const char *what, const ISC_STATUS *status)
{
    char message[512];
    const ISC_STATUS *p = status;
    // fb_interpret advances p past the message it formats, so only the first message of the status
    // vector is printed.
    fb_interpret(message, sizeof message, &p);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
}

void prepare()
{
    char pattern[] = "/tmp/kvfb-bench-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array rather than a
    // string literal.
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/lock");
    // These variables must be set before the engine and unixODBC first read them. This is why main
    // calls prepare before allocating the ODBC environment.
    setenv("FIREBIRD_LOCK", (dir + "/lock").c_str(), 1);
    setenv("FIREBIRD_TMP", dir.c_str(), 1);
    setenv("ODBCSYSINI", dir.c_str(), 1);
    setenv("ODBCINI", (dir + "/odbc.ini").c_str(), 1);
    g_database = dir + "/rows.fdb";
    // In unixODBC, Threading = 0 stops the driver manager from serializing calls, so two-thread
    // driver runs measure the driver's own locking.
    std::ofstream(dir + "/odbcinst.ini") << "[Kestrova Firebird]\nDriver = " KVFB_DRIVER_PATH "\nThreading = 0\n";
    std::ofstream(dir + "/odbc.ini") << "[bench]\nDriver = Kestrova Firebird\nDatabase = " << g_database
                                     << "\nUser = SYSDBA\nCharset = UTF8\n";
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string create =
        "CREATE DATABASE '" + g_database + "' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    // With zero db and tr handles, CREATE DATABASE creates the file and leaves db attached, so the
    // following transactions can use it.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr)) die("create database", status);
    std::string fill = "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < " + std::to_string(kRows) +
                       ") DO BEGIN INSERT INTO ROWS200K VALUES (:I, 'customer name number ' || :I); I = I + 1; "
                       "END END";
    // Each statement gets its own committed transaction, so the table exists before the EXECUTE
    // BLOCK inserts into it.
    for (const char *sql : {"CREATE TABLE ROWS200K (ID INTEGER NOT NULL, NAME VARCHAR(32))", fill.c_str()}) {
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr)) die(sql, status);
        if (isc_commit_transaction(status, &tr)) die("commit", status);
    }
    // Detaching here means every session attaches on its own and starts without this handle's
    // state.
    isc_detach_database(status, &db);
}

// One way to run the query: a connection made before the timing, and a
// function running the query on it once.
struct Session {
    virtual ~Session() = default;
    virtual void query(const char *sql) = 0;
};

class DsqlSession : public Session {
public:
    DsqlSession()
    {
        // Holds the DPB bytes: the version tag, the user-name tag, a length of 6, then the six
        // characters of the name.
        const char dpb[] = {isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
        if (isc_attach_database(status_, 0, g_database.c_str(), &db_, sizeof dpb, dpb)) die("attach", status_);
    }
    ~DsqlSession() override { isc_detach_database(status_, &db_); }
    void query(const char *sql) override
    {
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status_, &tr, 1, &db_, 0, nullptr)) die("start", status_);
        isc_dsql_allocate_statement(status_, &db_, &stmt);
        // There is room for three XSQLVARs. After prepare, sqld holds the real column count, which
        // is 1 for kTrivial and kLong.
        alignas(8) unsigned char storage[XSQLDA_LENGTH(3)] = {};
        auto *out = reinterpret_cast<XSQLDA *>(storage);
        out->version = SQLDA_VERSION1;
        out->sqln = 3;
        if (isc_dsql_prepare(status_, &tr, &stmt, 0, sql, 3, out)) die("prepare", status_);
        alignas(8) char buffer[3][64];
        short nulls[3];
        for (int i = 0; i < out->sqld; ++i) {
            out->sqlvar[i].sqldata = buffer[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        // A null input descriptor is enough because none of the queries take parameters.
        if (isc_dsql_execute(status_, &tr, &stmt, 1, nullptr)) die("execute", status_);
        // Fetch returns 0 for each row and 100 at end of cursor. Any other status also ends the
        // loop.
        while (isc_dsql_fetch(status_, &stmt, 1, out) == 0)
            benchmark::DoNotOptimize(buffer);
        isc_dsql_free_statement(status_, &stmt, DSQL_drop);
        // Each query runs in its own transaction, so successive queries start from a fresh
        // snapshot.
        isc_commit_transaction(status_, &tr);
    }

private:
    ISC_STATUS_ARRAY status_ = {};
    isc_db_handle db_ = 0;
};

SQLHENV g_env = nullptr;

class OdbcSession : public Session {
public:
    OdbcSession()
    {
        SQLAllocHandle(SQL_HANDLE_DBC, g_env, &dbc_);
        if (!SQL_SUCCEEDED(SQLDriverConnect(dbc_, nullptr, (SQLCHAR *)"DSN=bench", SQL_NTS, nullptr, 0, nullptr,
                                            SQL_DRIVER_NOPROMPT))) {
            std::fprintf(stderr, "cannot connect through the driver\n");
            std::exit(1);
        }
        // A single statement handle is reused for every query on this connection. The SQL_CLOSE
        // below frees its cursor for the next SQLExecDirect.
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    }
    ~OdbcSession() override
    {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    void query(const char *sql) override
    {
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt_, (SQLCHAR *)sql, SQL_NTS))) {
            std::fprintf(stderr, "query failed through the driver\n");
            std::exit(1);
        }
        char value[64];
        SQLLEN length;
        while (SQL_SUCCEEDED(SQLFetch(stmt_)))
            SQLGetData(stmt_, 1, SQL_C_CHAR, value, sizeof value, &length);
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }

private:
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};

template <typename S> void run_threads(benchmark::State &state, int threads, const char *key)
{
    // Connections are made before the clock starts, so attach time stays out of the measurement.
    std::vector<std::unique_ptr<Session>> sessions;
    for (int t = 0; t < threads; t++)
        sessions.push_back(std::make_unique<S>());
    for (auto &s : sessions)
        s->query(kQuery); // warm the page cache
    auto start = std::chrono::steady_clock::now();
    // Threads are started and joined inside every iteration, so their start-up cost is part of the
    // timed work.
    for (auto _ : state) {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; t++)
            running.emplace_back([&, t] {
                for (int q = 0; q < kQueriesPerThread; q++)
                    sessions[t]->query(kQuery);
            });
        for (auto &thread : running)
            thread.join();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // For example, 3 iterations × 2 threads × 6 queries gives 36 queries, and seconds / 36 is the
    // wall time per query.
    double items = double(state.iterations()) * threads * kQueriesPerThread;
    g_seconds_per_item[key] = seconds / items;
    state.counters["items"] = threads * kQueriesPerThread;
    state.counters["queries/s"] = benchmark::Counter(items, benchmark::Counter::kIsRate);
}

void BM_Dsql1Thread(benchmark::State &state) { run_threads<DsqlSession>(state, 1, "dsql1"); }
void BM_Dsql2Threads(benchmark::State &state) { run_threads<DsqlSession>(state, 2, "dsql2"); }
void BM_Driver1Thread(benchmark::State &state) { run_threads<OdbcSession>(state, 1, "driver1"); }
void BM_Driver2Threads(benchmark::State &state) { run_threads<OdbcSession>(state, 2, "driver2"); }
// The iteration count is fixed so every variant does the same work. Real time is used because the
// queries run on other threads, whose CPU time the main thread's clock would not see.
BENCHMARK(BM_Dsql1Thread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Dsql2Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Driver1Thread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Driver2Threads)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A trivial SELECT on connection B, alone and while connection A runs a
// long query over and over.
void trivial_select(benchmark::State &state, bool with_long_query)
{
    // B connects before A starts, so the timed loop includes no connect.
    OdbcSession b;
    std::atomic<bool> stop{false};
    std::thread a;
    if (with_long_query) {
        a = std::thread([&] {
            OdbcSession long_runner;
            // stop is checked only between queries, so the join below waits for A's current long
            // query to finish.
            while (!stop)
                long_runner.query(kLong);
        });
        // This gives A time to connect and start its first long query before B's timing begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    for (auto _ : state)
        b.query(kTrivial);
    stop = true;
    if (a.joinable()) a.join();
}

void BM_TrivialSelectAlone(benchmark::State &state) { trivial_select(state, false); }
void BM_TrivialSelectWhileALongQueryRuns(benchmark::State &state) { trivial_select(state, true); }
// Benchmarks are grouped so that each pair runs back to back, letting a busy machine skew both
// members alike.
BENCHMARK(BM_TrivialSelectAlone)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_TrivialSelectWhileALongQueryRuns)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    prepare();
    // The environment is created after prepare, so unixODBC sees the ODBCSYSINI and ODBCINI that
    // prepare set.
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    // Runs are named the way the benchmark library reports them, with "/iterations:3/real_time" or
    // "/min_time:1.000/real_time" appended to the registered name.
    kvbench::run_with_ratios(
        argc, argv,
        {
            {"BM_Dsql2Threads/iterations:3/real_time", "BM_Dsql1Thread/iterations:3/real_time", 1.0,
             "DSQL: time per query, 2 connections in 2 threads / 1"},
            {"BM_Driver2Threads/iterations:3/real_time", "BM_Driver1Thread/iterations:3/real_time", 1.0,
             "driver: time per query, 2 connections in 2 threads / 1"},
            {"BM_TrivialSelectWhileALongQueryRuns/min_time:1.000/real_time",
             "BM_TrivialSelectAlone/min_time:1.000/real_time", 2.0,
             "trivial SELECT on B while A runs a long query / alone"},
        });
    auto at = [](const char *name) {
        auto it = g_seconds_per_item.find(name);
        // A benchmark left out of the run, for instance by a filter, yields 0 here. The check
        // below then skips the comparison.
        return it == g_seconds_per_item.end() ? 0.0 : it->second;
    };
    // Seconds per query at one thread divided by seconds per query at two gives the throughput
    // gain. For example, 0.10 / 0.06 ≈ 1.67.
    double dsql = at("dsql2") > 0 ? at("dsql1") / at("dsql2") : 0;
    double driver = at("driver2") > 0 ? at("driver1") / at("driver2") : 0;
    // For example, a driver gain of 1.6 against a DSQL gain of 2.0 gives 0.8, which is printed as
    // MISSED against the 0.9 threshold.
    if (dsql > 0 && driver > 0)
        std::printf("%-60s %10.3f %8.3f %s\n", "driver's 2-thread/1-thread throughput / DSQL's", driver / dsql, 0.9,
                    driver / dsql >= 0.9 ? "ok" : "MISSED");
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    return 0;
}
