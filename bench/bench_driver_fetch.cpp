// SPDX-License-Identifier: MIT
// Fetching 1,000,000 rows of (INTEGER, VARCHAR(32), NUMERIC(18,4), TIMESTAMP)
// from an embedded Firebird database: through unixODBC and the driver
// (SQLFetch into bound columns) against the same query fetched with the
// client library's DSQL calls directly, each row's values copied out into C
// variables either way, and once more with the driver's own entry points
// called directly (the library loaded beside unixODBC), which shows what the
// driver manager costs (KVFB_BENCH_REPETITIONS repetitions each, 5 unless
// set; the ratios are of the medians). Afterwards, pyodbc's fetchall over
// the same rows.
// Then 100,000 rows whose BLOB SUB_TYPE TEXT holds 100 bytes, fetched the
// same two ways (the driver reads each blob into a LongBuffer, which keeps
// such short values in memory).
// The database, the driver's registration and the data source live in a
// temporary directory of the run's own.
#include "ratio.h"

#include <ibase.h>
#include <sql.h>
#include <sqlext.h>

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

constexpr int kRows = 1000000;
const char *const kQuery = "SELECT ID, NAME, AMOUNT, TS FROM ROWS1M";

std::string g_dir, g_database;

void die(const char *what, const ISC_STATUS *status)
{
    char message[512];
    const ISC_STATUS *p = status;
    fb_interpret(message, sizeof message, &p);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
}

// A private directory with the engine's lock files, the database filled
// with the rows, and unixODBC's two ini files naming the driver (registered
// as the installed driver is: Threading = 0, unixODBC adds no lock).
void prepare()
{
    char pattern[] = "/tmp/kvfb-bench-XXXXXX";
    g_dir = mkdtemp(pattern);
    std::filesystem::create_directories(g_dir + "/lock");
    setenv("FIREBIRD_LOCK", (g_dir + "/lock").c_str(), 1);
    setenv("FIREBIRD_TMP", g_dir.c_str(), 1);
    setenv("ODBCSYSINI", g_dir.c_str(), 1);
    setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
    g_database = g_dir + "/rows.fdb";
    std::ofstream(g_dir + "/odbcinst.ini") << "[Kestrova Firebird]\nDriver = " KVFB_DRIVER_PATH "\nThreading = 0\n";
    std::ofstream(g_dir + "/odbc.ini") << "[bench]\nDriver = Kestrova Firebird\nDatabase = " << g_database
                                       << "\nUser = SYSDBA\nCharset = UTF8\n";

    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string create =
        "CREATE DATABASE '" + g_database + "' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr)) die("create database", status);
    const char *statements[] = {
        "CREATE TABLE ROWS1M (ID INTEGER NOT NULL, NAME VARCHAR(32), AMOUNT NUMERIC(18,4), TS TIMESTAMP)",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 1000000) DO BEGIN "
        "INSERT INTO ROWS1M VALUES (:I, 'customer name number ' || :I, :I * 1.2345, "
        "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 00:00:00')); I = I + 1; END END",
        "CREATE TABLE BLOBS100K (ID INTEGER NOT NULL, NOTE BLOB SUB_TYPE TEXT)",
        "EXECUTE BLOCK AS DECLARE I INTEGER = 0; BEGIN WHILE (I < 100000) DO BEGIN "
        "INSERT INTO BLOBS100K VALUES (:I, LPAD(:I, 100, 'note text ')); I = I + 1; END END",
    };
    for (const char *sql : statements) {
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr)) die(sql, status);
        if (isc_commit_transaction(status, &tr)) die("commit", status);
    }
    isc_detach_database(status, &db);
}

struct Row {
    SQLINTEGER id;
    char name[33];
    SQL_NUMERIC_STRUCT amount;
    SQL_TIMESTAMP_STRUCT ts;
};

// The baseline: DSQL, each row's columns copied into the same C variables.
void BM_DsqlDirect(benchmark::State &state)
{
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    const char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    if (isc_attach_database(status, 0, g_database.c_str(), &db, sizeof dpb, dpb)) die("attach", status);
    long rows = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        isc_dsql_allocate_statement(status, &db, &stmt);
        alignas(8) unsigned char storage[XSQLDA_LENGTH(4)] = {};
        auto *out = reinterpret_cast<XSQLDA *>(storage);
        out->version = SQLDA_VERSION1;
        out->sqln = 4;
        if (isc_dsql_prepare(status, &tr, &stmt, 0, kQuery, 3, out)) die("prepare", status);
        alignas(8) char buffer[4][64];
        short nulls[4];
        for (int i = 0; i < 4; ++i) {
            out->sqlvar[i].sqldata = buffer[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr)) die("execute", status);
        Row row;
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            std::memcpy(&row.id, buffer[0], 4);
            short n;
            std::memcpy(&n, buffer[1], 2);
            std::memcpy(row.name, buffer[1] + 2, size_t(n));
            row.name[n] = '\0';
            int64_t amount;
            std::memcpy(&amount, buffer[2], 8);
            row.amount.scale = 4;
            row.amount.sign = amount >= 0;
            uint64_t magnitude = amount >= 0 ? uint64_t(amount) : uint64_t(-amount);
            std::memset(row.amount.val, 0, sizeof row.amount.val);
            std::memcpy(row.amount.val, &magnitude, 8);
            struct tm tm;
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
    if (rows != long(state.iterations()) * kRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kRows;
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// The ODBC calls a fetch makes: unixODBC's, or the driver's own entry
// points loaded beside it, so that the driver manager's cost shows.
struct OdbcCalls {
    decltype(&::SQLAllocHandle) alloc_handle = ::SQLAllocHandle;
    decltype(&::SQLSetEnvAttr) set_env_attr = ::SQLSetEnvAttr;
    decltype(&::SQLDriverConnect) driver_connect = ::SQLDriverConnect;
    decltype(&::SQLBindCol) bind_col = ::SQLBindCol;
    decltype(&::SQLGetStmtAttr) get_stmt_attr = ::SQLGetStmtAttr;
    decltype(&::SQLSetDescField) set_desc_field = ::SQLSetDescField;
    decltype(&::SQLExecDirect) exec_direct = ::SQLExecDirect;
    decltype(&::SQLFetch) fetch = ::SQLFetch;
    decltype(&::SQLFreeHandle) free_handle = ::SQLFreeHandle;
    decltype(&::SQLEndTran) end_tran = ::SQLEndTran;
    decltype(&::SQLDisconnect) disconnect = ::SQLDisconnect;
};

// The driver's entry points, from the driver library itself; false when
// it cannot be loaded or lacks one a fetch needs (the descriptor calls
// may be missing: numeric_at_scale then says so).
bool driver_calls(OdbcCalls &calls)
{
    void *driver = dlopen(KVFB_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!driver) return false;
    auto entry = [&](auto &slot, const char *name) {
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(driver, name));
        return slot != nullptr;
    };
    entry(calls.get_stmt_attr, "SQLGetStmtAttr");
    entry(calls.set_desc_field, "SQLSetDescField");
    return entry(calls.alloc_handle, "SQLAllocHandle") && entry(calls.set_env_attr, "SQLSetEnvAttr") &&
           entry(calls.driver_connect, "SQLDriverConnect") && entry(calls.bind_col, "SQLBindCol") &&
           entry(calls.exec_direct, "SQLExecDirect") && entry(calls.fetch, "SQLFetch") &&
           entry(calls.free_handle, "SQLFreeHandle") && entry(calls.end_tran, "SQLEndTran") &&
           entry(calls.disconnect, "SQLDisconnect");
}

// A bound SQL_C_NUMERIC column at `precision` and `scale`, as ODBC has an
// application ask for them: the ARD's fields, its data pointer set last.
// The DSQL baseline hands out the AMOUNT at its scale 4 too.
bool numeric_at_scale(const OdbcCalls &odbc, SQLHSTMT stmt, SQLSMALLINT column, int precision, int scale,
                      SQL_NUMERIC_STRUCT *target)
{
    SQLHDESC ard = SQL_NULL_HDESC;
    return odbc.get_stmt_attr && odbc.set_desc_field &&
           SQL_SUCCEEDED(odbc.get_stmt_attr(stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr)) &&
           SQL_SUCCEEDED(odbc.set_desc_field(ard, column, SQL_DESC_TYPE, (SQLPOINTER)SQL_C_NUMERIC, 0)) &&
           SQL_SUCCEEDED(odbc.set_desc_field(ard, column, SQL_DESC_PRECISION, (SQLPOINTER)SQLLEN(precision), 0)) &&
           SQL_SUCCEEDED(odbc.set_desc_field(ard, column, SQL_DESC_SCALE, (SQLPOINTER)SQLLEN(scale), 0)) &&
           SQL_SUCCEEDED(odbc.set_desc_field(ard, column, SQL_DESC_DATA_PTR, target, 0));
}

// SQLFetch into bound columns, through `odbc`'s calls.
void bound_fetch(benchmark::State &state, const OdbcCalls &odbc)
{
    SQLHENV env;
    SQLHDBC dbc;
    odbc.alloc_handle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    odbc.set_env_attr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    odbc.alloc_handle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(odbc.driver_connect(dbc, nullptr, (SQLCHAR *)"DSN=bench", SQL_NTS, nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("cannot connect");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        SQLHSTMT stmt;
        odbc.alloc_handle(SQL_HANDLE_STMT, dbc, &stmt);
        Row row;
        SQLLEN ind[4];
        odbc.bind_col(stmt, 1, SQL_C_SLONG, &row.id, 0, &ind[0]);
        odbc.bind_col(stmt, 2, SQL_C_CHAR, row.name, sizeof row.name, &ind[1]);
        odbc.bind_col(stmt, 3, SQL_C_NUMERIC, &row.amount, sizeof row.amount, &ind[2]);
        if (!numeric_at_scale(odbc, stmt, 3, 18, 4, &row.amount))
            state.SetLabel("AMOUNT at ODBC's default scale 0: every row cut with 01S07");
        odbc.bind_col(stmt, 4, SQL_C_TYPE_TIMESTAMP, &row.ts, sizeof row.ts, &ind[3]);
        if (!SQL_SUCCEEDED(odbc.exec_direct(stmt, (SQLCHAR *)kQuery, SQL_NTS))) state.SkipWithError("execute failed");
        while (SQL_SUCCEEDED(odbc.fetch(stmt))) {
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        odbc.free_handle(SQL_HANDLE_STMT, stmt);
        odbc.end_tran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    odbc.disconnect(dbc);
    odbc.free_handle(SQL_HANDLE_DBC, dbc);
    odbc.free_handle(SQL_HANDLE_ENV, env);
    if (rows != long(state.iterations()) * kRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kRows;
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// Through unixODBC and the driver.
void BM_OdbcBoundFetch(benchmark::State &state) { bound_fetch(state, OdbcCalls{}); }

// The driver's entry points called directly: the same work without the
// driver manager.
void BM_DriverDirectFetch(benchmark::State &state)
{
    OdbcCalls driver;
    if (!driver_calls(driver)) return state.SkipWithError("cannot load the driver's entry points");
    bound_fetch(state, driver);
}

constexpr int kBlobRows = 100000;
const char *const kBlobQuery = "SELECT ID, NOTE FROM BLOBS100K";

struct BlobRow {
    SQLINTEGER id;
    char note[128];
};

// The baseline for text blobs: DSQL, each blob opened and read segment by
// segment into the row's buffer.
void BM_DsqlBlobs(benchmark::State &state)
{
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    const char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    if (isc_attach_database(status, 0, g_database.c_str(), &db, sizeof dpb, dpb)) die("attach", status);
    long rows = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        isc_dsql_allocate_statement(status, &db, &stmt);
        alignas(8) unsigned char storage[XSQLDA_LENGTH(2)] = {};
        auto *out = reinterpret_cast<XSQLDA *>(storage);
        out->version = SQLDA_VERSION1;
        out->sqln = 2;
        if (isc_dsql_prepare(status, &tr, &stmt, 0, kBlobQuery, 3, out)) die("prepare", status);
        alignas(8) char buffer[2][16];
        short nulls[2];
        for (int i = 0; i < 2; ++i) {
            out->sqlvar[i].sqldata = buffer[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr)) die("execute", status);
        BlobRow row;
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            std::memcpy(&row.id, buffer[0], 4);
            ISC_QUAD id;
            std::memcpy(&id, buffer[1], sizeof id);
            isc_blob_handle blob = 0;
            if (isc_open_blob2(status, &db, &tr, &blob, &id, 0, nullptr)) die("open blob", status);
            std::size_t used = 0;
            unsigned short got = 0;
            ISC_STATUS rc;
            while ((rc = isc_get_segment(status, &blob, &got, static_cast<unsigned short>(sizeof row.note - 1 - used),
                                         row.note + used)) == 0 ||
                   status[1] == isc_segment) {
                used += got;
                if (used >= sizeof row.note - 1)
                    break;
            }
            row.note[used] = '\0';
            isc_close_blob(status, &blob);
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_commit_transaction(status, &tr);
    }
    isc_detach_database(status, &db);
    if (rows != long(state.iterations()) * kBlobRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kBlobRows;
}

// Through unixODBC and the driver: the blob column bound as SQL_C_CHAR.
void BM_OdbcBlobs(benchmark::State &state)
{
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=bench", SQL_NTS, nullptr, 0, nullptr,
                                        SQL_DRIVER_NOPROMPT))) {
        state.SkipWithError("cannot connect");
        return;
    }
    long rows = 0;
    for (auto _ : state) {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        BlobRow row;
        SQLLEN ind[2];
        SQLBindCol(stmt, 1, SQL_C_SLONG, &row.id, 0, &ind[0]);
        SQLBindCol(stmt, 2, SQL_C_CHAR, row.note, sizeof row.note, &ind[1]);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)kBlobQuery, SQL_NTS))) state.SkipWithError("execute failed");
        while (SQL_SUCCEEDED(SQLFetch(stmt))) {
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (rows != long(state.iterations()) * kBlobRows) state.SkipWithError("wrong row count");
    state.counters["items"] = kBlobRows;
}

// Every figure is the process's CPU time (the embedded engine's threads
// included): on a machine busy with other work, wall-clock time measures
// the neighbours. The 1M-row cases are registered in main.
BENCHMARK(BM_DsqlBlobs)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();
BENCHMARK(BM_OdbcBlobs)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime();

// The 1M-row cases run KVFB_BENCH_REPETITIONS times each (5 by default);
// their ratios are of the medians.
int repetitions()
{
    const char *text = std::getenv("KVFB_BENCH_REPETITIONS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : 5;
}

// The name of a 1M-row case's median.
std::string median_of(const char *name)
{
    return std::string(name) + "/iterations:1/repeats:" + std::to_string(repetitions()) + "/process_time_median";
}

// pyodbc's fetchall over the same rows, timed by Python itself.
void report_pyodbc()
{
    std::string command = "/usr/bin/python3 -c \"import pyodbc, time\n"
                          "c = pyodbc.connect('DSN=bench')\n"
                          "t = time.perf_counter()\n"
                          "n = len(c.cursor().execute('" +
                          std::string(kQuery) +
                          "').fetchall())\n"
                          "print('pyodbc fetchall: %d rows in %.2f s, %.0f rows/s' % (n, time.perf_counter() - t, n / "
                          "(time.perf_counter() - t)))\"";
    if (std::system(command.c_str()) != 0) std::printf("pyodbc fetchall: not measured (python3-pyodbc missing?)\n");
}

} // namespace

int main(int argc, char **argv)
{
    prepare();
    // The repetitions of the cases interleaved, so that a change in the
    // machine's load falls on all of them (a flag given later wins).
    std::vector<char *> args(argv, argv + argc);
    char interleaved[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleaved);
    int count = int(args.size());
    using Case = std::pair<const char *, void (*)(benchmark::State &)>;
    for (const Case &c : {Case{"BM_DsqlDirect", BM_DsqlDirect}, Case{"BM_OdbcBoundFetch", BM_OdbcBoundFetch},
                          Case{"BM_DriverDirectFetch", BM_DriverDirectFetch}})
        benchmark::RegisterBenchmark(c.first, c.second)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(repetitions())
            ->MeasureProcessCPUTime();
    benchmark::Initialize(&count, args.data());
    kvbench::RatioReporter reporter(kvbench::Clock::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::string dsql = median_of("BM_DsqlDirect"), odbc = median_of("BM_OdbcBoundFetch"),
                direct = median_of("BM_DriverDirectFetch");
    reporter.print({{dsql, dsql, 1.0, "(baseline)"},
                    {odbc, dsql, 1.1, "1M rows: driver through unixODBC / DSQL directly (medians)"},
                    {direct, dsql, 1.1, "1M rows: the driver's entry points called directly / DSQL directly"},
                    {odbc, direct, 1.1, "1M rows: unixODBC's share (through it / the driver directly)"},
                    {"BM_OdbcBlobs/iterations:3/process_time", "BM_DsqlBlobs/iterations:3/process_time", 1.2,
                     "100k rows of 100-byte text blobs: driver / DSQL directly"}});
    benchmark::Shutdown();
    report_pyodbc();
    std::filesystem::remove_all(g_dir);
    return 0;
}
