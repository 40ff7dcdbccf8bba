// SPDX-License-Identifier: MIT
// The driver against a Firebird server over loopback (a private server that
// scripts/firebird-server.sh starts for the run): fetching 1,000,000 rows of
// (INTEGER, VARCHAR(32), NUMERIC(18,4), TIMESTAMP) through unixODBC and the
// driver against the same query with the client's DSQL calls directly, and
// a connection's set-up and end (SQLDriverConnect + SQLDisconnect) against
// isc_attach_database + isc_detach_database alone. Each case runs
// KVFB_BENCH_REPETITIONS times (5 by default); the ratios compare medians.
#include "ratio.h"

#include <ibase.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

// Must equal the bound of the EXECUTE BLOCK loop in prepare, because each fetch benchmark checks
// its row count against iterations × kRows.
constexpr int kRows = 1000000;
const char *const kQuery = "SELECT ID, NAME, AMOUNT, TS FROM ROWS1M";

// Filled by prepare before any benchmark runs: the temporary directory, the database as server
// prefix, colon and data path ending in /rows.fdb, the SYSDBA password, and the ODBC connection
// string.
std::string g_dir, g_database, g_password, g_connect;

// fb_interpret advances p through the status vector; only its first message is printed before the
// process exits.
void die(const char *what, const ISC_STATUS *status)
{
    char message[512];
    const ISC_STATUS *p = status;
    fb_interpret(message, sizeof message, &p);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
}

std::string server_script(const char *command)
{
    // Example: server_script("stop") gives the script path, then "stop", then the single-quoted
    // g_dir + "/server".
    return std::string(KVFB_SERVER_SCRIPT) + " " + command + " '" + g_dir + "/server'";
}

// A database parameter buffer: a version byte, then tag, one-byte length and value for each entry
// (6 for "SYSDBA", 4 for "UTF8"), so the password must fit in one length byte.
std::string dpb()
{
    std::string d = {char(isc_dpb_version1), char(isc_dpb_user_name), 6, 'S', 'Y', 'S', 'D', 'B', 'A'};
    d += char(isc_dpb_password);
    d += char(g_password.size());
    d += g_password;
    d += {char(isc_dpb_lc_ctype), 4, 'U', 'T', 'F', '8'};
    return d;
}

// A private server, the database on it filled with the rows, and
// unixODBC's ini files naming the driver.
void prepare()
{
    // mkdtemp fills in the XXXXXX of pattern in place and returns it; g_dir keeps a copy.
    char pattern[] = "/tmp/kvfb-bench-server-XXXXXX";
    g_dir = mkdtemp(pattern);
    // These point unixODBC at the ini files written below; they are set before any ODBC handle is
    // allocated, so the driver name in g_connect resolves to KVFB_DRIVER_PATH.
    setenv("ODBCSYSINI", g_dir.c_str(), 1);
    setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
    if (std::system(server_script("start").c_str()) != 0) {
        std::fprintf(stderr, "the server did not start\n");
        std::exit(1);
    }
    // The script leaves KEY=VALUE lines; each is split at its first '=', lines without one are
    // skipped, and a missing key reads as an empty string through operator[].
    std::map<std::string, std::string> env;
    std::ifstream in(g_dir + "/server/env");
    for (std::string line; std::getline(in, line);)
        if (auto eq = line.find('='); eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
    g_password = env["KVFB_PASSWORD"];
    g_database = env["KVFB_SERVER"] + ":" + env["KVFB_SERVER_DATA"] + "/rows.fdb";
    g_connect = "DRIVER={Kestrova Firebird};DATABASE=" + g_database + ";UID=SYSDBA;PWD=" + g_password + ";CHARSET=UTF8";
    std::ofstream(g_dir + "/odbcinst.ini") << "[Kestrova Firebird]\nDriver = " KVFB_DRIVER_PATH "\n";
    // Left empty because the connection string names the driver directly instead of a data source.
    std::ofstream(g_dir + "/odbc.ini") << "";

    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string create = "CREATE DATABASE '" + g_database + "' USER 'SYSDBA' PASSWORD '" + g_password +
                         "' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    // With db and tr both 0, CREATE DATABASE creates the database and leaves db attached to it for
    // the statements below; 3 is the SQL dialect.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr)) die("create database", status);
    const char *statements[] = {
        "CREATE TABLE ROWS1M (ID INTEGER NOT NULL, NAME VARCHAR(32), AMOUNT NUMERIC(18,4), TS TIMESTAMP)",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1000000) DO BEGIN "
        "INSERT INTO ROWS1M VALUES (:I, 'customer name number ' || :I, :I * 1.2345, "
        "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); I = I + 1; END END",
    };
    // Each statement commits in its own transaction, so the table exists before the EXECUTE BLOCK
    // fills it.
    for (const char *sql : statements) {
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr)) die(sql, status);
        if (isc_commit_transaction(status, &tr)) die("commit", status);
    }
    // Detached here so every benchmark makes its own attachment.
    isc_detach_database(status, &db);
}

// The C variables both fetch paths fill; name holds the 32 characters of VARCHAR(32) plus a
// terminator, and its size is the buffer length bound for column 2.
struct Row {
    SQLINTEGER id;
    char name[33];
    SQL_NUMERIC_STRUCT amount;
    SQL_TIMESTAMP_STRUCT ts;
};

// The baseline: DSQL over the network, each row's columns copied into the
// same C variables the driver fills.
void BM_ServerDsqlDirect(benchmark::State &state)
{
    // Attaching happens once, outside the timed loop; each iteration times one transaction that
    // reads the whole table.
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    std::string parameters = dpb();
    if (isc_attach_database(status, 0, g_database.c_str(), &db, short(parameters.size()), parameters.data()))
        die("attach", status);
    long rows = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        isc_dsql_allocate_statement(status, &db, &stmt);
        // Room for an XSQLDA with four sqlvar entries, aligned for the cast; sqln = 4 tells
        // prepare how many it may describe.
        alignas(8) unsigned char storage[XSQLDA_LENGTH(4)] = {};
        auto *out = reinterpret_cast<XSQLDA *>(storage);
        out->version = SQLDA_VERSION1;
        out->sqln = 4;
        if (isc_dsql_prepare(status, &tr, &stmt, 0, kQuery, 3, out)) die("prepare", status);
        // 160 bytes per column exceed the largest, VARCHAR(32) in UTF8: up to 32 × 4 bytes plus a
        // 2-byte length, 130.
        alignas(8) char buffer[4][160];
        short nulls[4];
        for (int i = 0; i < 4; ++i) {
            out->sqlvar[i].sqldata = buffer[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr)) die("execute", status);
        Row row;
        // fetch returns 0 for each row and nonzero at the end of the cursor or on error; either
        // ends the loop, and a short read shows in the row count check.
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            std::memcpy(&row.id, buffer[0], 4);
            short n;
            // A VARCHAR arrives as a 2-byte length followed by its bytes; clamping to 32 keeps
            // name[n] inside the array. Example: "customer name number 999999" is 27 bytes.
            std::memcpy(&n, buffer[1], 2);
            n = std::min<short>(n, 32);
            std::memcpy(row.name, buffer[1] + 2, size_t(n));
            row.name[n] = '\0';
            // NUMERIC(18,4) arrives as a 64-bit integer scaled by 10^4, so 1.2345 arrives as
            // 12345; sign is 1 for non-negative, and val gets the magnitude with its upper 8 bytes
            // zeroed.
            int64_t amount;
            std::memcpy(&amount, buffer[2], 8);
            row.amount.scale = 4;
            row.amount.sign = amount >= 0;
            uint64_t magnitude = amount >= 0 ? uint64_t(amount) : uint64_t(-amount);
            std::memset(row.amount.val, 0, sizeof row.amount.val);
            std::memcpy(row.amount.val, &magnitude, 8);
            struct tm tm;
            // The fraction is left 0: the rows' timestamps are whole seconds added to midnight.
            isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP *>(buffer[3]), &tm);
            row.ts = {SQLSMALLINT(tm.tm_year + 1900),
                      SQLUSMALLINT(tm.tm_mon + 1),
                      SQLUSMALLINT(tm.tm_mday),
                      SQLUSMALLINT(tm.tm_hour),
                      SQLUSMALLINT(tm.tm_min),
                      SQLUSMALLINT(tm.tm_sec),
                      0};
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_commit_transaction(status, &tr);
    }
    isc_detach_database(status, &db);
    // rows accumulates over every iteration; with Iterations(1) it must be exactly kRows.
    if (rows != long(state.iterations()) * kRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kRows;
}

// The ODBC 3 version has to be set on the environment before any connection handle is allocated
// from it.
SQLHENV open_environment()
{
    SQLHENV env;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    return env;
}

// With no window and SQL_DRIVER_NOPROMPT the string must be complete; SQL_SUCCEEDED accepts
// SQL_SUCCESS_WITH_INFO as well.
bool driver_connect(SQLHDBC dbc)
{
    return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR *>(g_connect.data()), SQL_NTS,
                                          nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
}

// Through unixODBC and the driver: SQLFetch into bound columns.
void BM_ServerOdbcBoundFetch(benchmark::State &state)
{
    // Connected once, outside the timed loop, matching the single attach of the DSQL baseline.
    SQLHENV env = open_environment();
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!driver_connect(dbc)) {
        state.SkipWithError("cannot connect");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        SQLHSTMT stmt;
        // A fresh statement per iteration, its columns bound before execution so each SQLFetch
        // writes straight into row.
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        Row row;
        SQLLEN ind[4];
        SQLBindCol(stmt, 1, SQL_C_SLONG, &row.id, 0, &ind[0]);
        SQLBindCol(stmt, 2, SQL_C_CHAR, row.name, sizeof row.name, &ind[1]);
        SQLBindCol(stmt, 3, SQL_C_NUMERIC, &row.amount, sizeof row.amount, &ind[2]);
        SQLBindCol(stmt, 4, SQL_C_TYPE_TIMESTAMP, &row.ts, sizeof row.ts, &ind[3]);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)kQuery, SQL_NTS))) state.SkipWithError("execute failed");
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        // Commits the read transaction, as the baseline commits its own.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (rows != long(state.iterations()) * kRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kRows;
}

// The baseline of a connection: attach and detach with the client alone.
void BM_ServerAttachDirect(benchmark::State &state)
{
    std::string parameters = dpb();
    for (auto _ : state) {
        ISC_STATUS_ARRAY status = {};
        isc_db_handle db = 0;
        if (isc_attach_database(status, 0, g_database.c_str(), &db, short(parameters.size()), parameters.data()))
            die("attach", status);
        isc_detach_database(status, &db);
    }
}

// A connection through unixODBC and the driver (the environment kept, as an
// application keeps it): SQLDriverConnect and SQLDisconnect.
void BM_ServerDriverConnect(benchmark::State &state)
{
    // The environment lives across iterations; each iteration times allocating a connection,
    // connecting, disconnecting and freeing it.
    SQLHENV env = open_environment();
    for (auto _ : state) {
        SQLHDBC dbc;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        if (!driver_connect(dbc)) state.SkipWithError("cannot connect");
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

int repetitions()
{
    // Anything atoi reads as zero or below, such as "abc" or "-2", falls back to 5.
    const char *text = std::getenv("KVFB_BENCH_REPETITIONS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 5;
}

// Keeps the median time of each benchmark's repetitions.
class MedianReporter : public benchmark::ConsoleReporter {
public:
    // Repetitions make the library report aggregates; only error-free median aggregates are kept,
    // keyed by the registered name, in milliseconds for all four benchmarks so ratios share a
    // unit.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs)
            if (!run.error_occurred && run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                median[run.run_name.function_name] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    int ratio(const char *what, const char *numerator, const char *denominator, double target)
    {
        // Returns 1 without printing when a median is missing, as for an errored or filtered-out
        // benchmark. Example: 1100 ms / 1000 ms = 1.1 prints "ok" against target 1.1 and returns
        // 0.
        if (!median.count(numerator) || !median.count(denominator) || median[denominator] <= 0) return 1;
        double value = median[numerator] / median[denominator];
        std::printf("%-64s %7.3f  target %.2f %s\n", what, value, target, value <= target ? "ok" : "MISSED");
        return value <= target ? 0 : 1;
    }
    std::map<std::string, double> median;
};

} // namespace

int main(int argc, char **argv)
{
    // The server and its data must exist before any benchmark runs; the rows are inserted here,
    // untimed.
    prepare();
    int reps = repetitions();
    benchmark::RegisterBenchmark("BM_ServerDsqlDirect", BM_ServerDsqlDirect)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark("BM_ServerOdbcBoundFetch", BM_ServerOdbcBoundFetch)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark("BM_ServerAttachDirect", BM_ServerAttachDirect)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(reps);
    benchmark::RegisterBenchmark("BM_ServerDriverConnect", BM_ServerDriverConnect)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40)
        ->Repetitions(reps);
    // Called after registration so command-line flags such as --benchmark_filter apply to the
    // benchmarks above.
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios of medians (%d repetitions each):\n", reps);
    // Printed after all runs, from the medians the reporter collected; main returns 0 whatever the
    // ratios show.
    reporter.ratio("1M rows over loopback: driver through unixODBC / DSQL directly", "BM_ServerOdbcBoundFetch",
                   "BM_ServerDsqlDirect", 1.1);
    reporter.ratio("connection set-up: SQLDriverConnect / isc_attach_database", "BM_ServerDriverConnect",
                   "BM_ServerAttachDirect", 1.5);
    benchmark::Shutdown();
    // Stops the private server, then deletes its directory with the database and ini files.
    std::system(server_script("stop").c_str());
    std::filesystem::remove_all(g_dir);
    return 0;
}
