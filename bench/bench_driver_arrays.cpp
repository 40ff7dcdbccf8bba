// SPDX-License-Identifier: MIT
// Parameter and row arrays through unixODBC and the driver against DSQL
// directly, on an embedded Firebird database: inserting rows of (INTEGER,
// VARCHAR(32), NUMERIC(18,4), TIMESTAMP) with parameter arrays of 1,000 rows
// against one prepared DSQL statement executed per row, both committing once
// per 1,000 rows; then fetching them with a row array of 1,000 against the
// DSQL fetch, and with a static cursor, forward and back to front, against
// the forward-only one. Afterwards pyodbc's fast_executemany beside its
// executemany.
// KVFB_BENCH_ROWS sets the row count (default 1,000,000).
#include "ratio.h"

#include <ibase.h>
#include <sql.h>
#include <sqlext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Rows per parameter array, per row array and per DSQL commit; g_rows is kept a multiple of it.
constexpr int kBatch = 1000;
// Rows each insert benchmark writes and each fetch benchmark expects to read back; prepare may
// replace it from KVFB_BENCH_ROWS.
int g_rows = 1000000;
// Set by prepare; attach opens g_database, and main removes all of g_dir at the end.
std::string g_dir, g_database;

// Prints only the first message of the status vector and ends the process. fb_interpret advances
// the pointer it is given, so it gets a copy and status stays const.
void die(const char *what, const ISC_STATUS *status)
{
    char message[512];
    const ISC_STATUS *p = status;
    fb_interpret(message, sizeof message, &p);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
}

// Runs one statement in a transaction of its own, in SQL dialect 3, and commits it; any failure
// ends the process.
void execute_immediate(isc_db_handle &db, const char *sql)
{
    ISC_STATUS_ARRAY status = {};
    isc_tr_handle tr = 0;
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql, 3, nullptr)) die(sql, status);
    if (isc_commit_transaction(status, &tr)) die("commit", status);
}

// The parameter block carries the user name and a UTF8 connection character set, matching
// odbc.ini, so DSQL and the driver read the same text encoding.
isc_db_handle attach()
{
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    const char dpb[] = {
        isc_dpb_version1, isc_dpb_user_name, 6, 'S', 'Y', 'S', 'D', 'B', 'A', isc_dpb_lc_ctype, 4, 'U', 'T', 'F', '8'};
    if (isc_attach_database(status, 0, g_database.c_str(), &db, sizeof dpb, dpb)) die("attach", status);
    return db;
}

// Must run before any benchmark: it creates the directory, the ini files and the empty table that
// everything else uses.
void prepare()
{
    // Rounds down to whole batches, with one batch at least: 2500 gives 2000, and 500 or a
    // non-number gives 1000. The ODBC insert sends exactly kBatch rows per execute, so the count
    // must divide evenly.
    if (const char *rows = std::getenv("KVFB_BENCH_ROWS")) g_rows = std::max(kBatch, std::atoi(rows) / kBatch * kBatch);
    // mkdtemp overwrites the XXXXXX in place, so the pattern has to be a writable array.
    char pattern[] = "/tmp/kvfb-bench-XXXXXX";
    g_dir = mkdtemp(pattern);
    std::filesystem::create_directories(g_dir + "/lock");
    // These are set before the first engine or unixODBC call, so both use the private directory
    // and ini files.
    setenv("FIREBIRD_LOCK", (g_dir + "/lock").c_str(), 1);
    setenv("FIREBIRD_TMP", g_dir.c_str(), 1);
    setenv("ODBCSYSINI", g_dir.c_str(), 1);
    setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
    g_database = g_dir + "/rows.fdb";
    // Registers the driver under a name that the DSN "bench" refers to; connect and the pyodbc
    // script both open DSN=bench.
    std::ofstream(g_dir + "/odbcinst.ini") << "[Kestrova Firebird]\nDriver = " KVFB_DRIVER_PATH "\n";
    std::ofstream(g_dir + "/odbc.ini") << "[bench]\nDriver = Kestrova Firebird\nDatabase = " << g_database
                                       << "\nUser = SYSDBA\nCharset = UTF8\n";
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string create =
        "CREATE DATABASE '" + g_database + "' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    // With null database and transaction handles, CREATE DATABASE creates the file and leaves db
    // attached to it.
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr)) die("create database", status);
    execute_immediate(db, "CREATE TABLE ROWS1M (ID INTEGER NOT NULL, NAME VARCHAR(32), AMOUNT NUMERIC(18,4), TS TIMESTAMP)");
    isc_detach_database(status, &db);
}

// Both insert benchmarks call this untimed first, so each writes into an empty table through a
// separate attachment.
void empty_table()
{
    isc_db_handle db = attach();
    execute_immediate(db, "DELETE FROM ROWS1M");
    ISC_STATUS_ARRAY status = {};
    isc_detach_database(status, &db);
}

// The row every insert writes for number i.
struct Row {
    // Row is also the stride of the row-wise bindings: row k's fields lie k*sizeof(Row) bytes past
    // rows[0]'s.
    SQLINTEGER id;
    char name[33];
    // Written by snprintf here, read by the driver as parameter 2's length, and written by the
    // driver for column 2 on fetch.
    SQLLEN name_length;
    SQLBIGINT amount; // ten-thousandths
    SQL_TIMESTAMP_STRUCT ts;
};

// For i = 90061: name "customer name number 90061", amount 1,111,803,045 (111180.3045), and ts
// 2024-01-02 01:01:01. Day stays within 1..28, and a name of up to ten digits still fits in 32
// bytes.
Row make_row(int i)
{
    Row r{};
    r.id = i;
    r.name_length = std::snprintf(r.name, sizeof r.name, "customer name number %d", i);
    // The widening comes before the multiply: 999999 * 12345 is about 1.2e10, beyond int.
    r.amount = int64_t(i) * 12345;
    r.ts = {2024, 1, SQLUSMALLINT(1 + i / 86400 % 28), SQLUSMALLINT(i / 3600 % 24), SQLUSMALLINT(i / 60 % 60),
            SQLUSMALLINT(i % 60), 0};
    return r;
}

// The baseline: one DSQL statement prepared once, executed per row with its
// parameters in an XSQLDA, committed every 1,000 rows.
void BM_DsqlInsertPerRow(benchmark::State &state)
{
    for (auto _ : state) {
        // Emptying the table and attaching are kept out of the timing.
        state.PauseTiming();
        empty_table();
        isc_db_handle db = attach();
        state.ResumeTiming();
        ISC_STATUS_ARRAY status = {};
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        isc_dsql_allocate_statement(status, &db, &stmt);
        if (isc_dsql_prepare(status, &tr, &stmt, 0, "INSERT INTO ROWS1M VALUES (?, ?, ?, ?)", 3, nullptr))
            die("prepare", status);
        // Room for the header plus four XSQLVARs; alignas(8) because the XSQLDA holds pointers.
        alignas(8) unsigned char storage[XSQLDA_LENGTH(4)] = {};
        auto *in = reinterpret_cast<XSQLDA *>(storage);
        in->version = SQLDA_VERSION1;
        in->sqln = 4;
        // Fills each parameter's type, length and scale from the prepared INSERT. In dialect 3,
        // NUMERIC(18,4) is described as a 64-bit integer at scale -4, so amount's ten-thousandths
        // go in unchanged.
        isc_dsql_describe_bind(status, &stmt, 1, in);
        alignas(8) char buffer[4][64];
        // Zero indicators: no parameter is sent as NULL.
        short nulls[4] = {};
        for (int k = 0; k < 4; ++k) {
            in->sqlvar[k].sqldata = buffer[k];
            in->sqlvar[k].sqlind = &nulls[k];
        }
        // Plain SQL_TEXT with its length set per row sends the name without VARCHAR's two-byte
        // prefix; the +1 makes the engine consult sqlind.
        in->sqlvar[1].sqltype = SQL_TEXT + 1;
        for (int i = 0; i < g_rows; ++i) {
            Row r = make_row(i);
            std::memcpy(buffer[0], &r.id, 4);
            in->sqlvar[1].sqllen = short(r.name_length);
            std::memcpy(buffer[1], r.name, size_t(r.name_length));
            std::memcpy(buffer[2], &r.amount, 8);
            // Zeroed so the fields isc_encode_timestamp does not set are defined.
            struct tm tm = {};
            tm.tm_year = r.ts.year - 1900;
            tm.tm_mon = r.ts.month - 1;
            tm.tm_mday = r.ts.day;
            tm.tm_hour = r.ts.hour;
            tm.tm_min = r.ts.minute;
            tm.tm_sec = r.ts.second;
            isc_encode_timestamp(&tm, reinterpret_cast<ISC_TIMESTAMP *>(buffer[3]));
            if (isc_dsql_execute(status, &tr, &stmt, 1, in)) die("execute", status);
            // commit_retaining keeps the transaction and the prepared statement alive, so the loop
            // goes on with the same handles. Because g_rows is a multiple of kBatch, the last of
            // these commits lands on the last row.
            if ((i + 1) % kBatch == 0 && isc_commit_retaining(status, &tr)) die("commit", status);
        }
        // The statement is dropped before the final commit ends the transaction.
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_commit_transaction(status, &tr);
        isc_detach_database(status, &db);
    }
    state.counters["items"] = g_rows;
    // kIsRate divides the total by the measured time, giving rows per second.
    state.counters["rows/s"] = benchmark::Counter(double(g_rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// env is returned through the reference so disconnect can free it. The ODBC version must be set
// before the connection handle is allocated. Returns null when SQLDriverConnect fails, and the
// callers then skip.
SQLHDBC connect(SQLHENV &env)
{
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    if (!SQL_SUCCEEDED(
            SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=bench", SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT)))
        return nullptr;
    return dbc;
}

// Frees in the reverse order of allocation: disconnect, then the connection handle, then the
// environment.
void disconnect(SQLHENV env, SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

// Through unixODBC and the driver: row-wise parameter arrays of 1,000 rows,
// autocommit (one commit per array).
void BM_OdbcInsertArrays(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        empty_table();
        SQLHENV env;
        SQLHDBC dbc = connect(env);
        if (!dbc) return state.SkipWithError("cannot connect");
        // Bound once below; each batch refills the same elements, so the bound addresses stay
        // valid for every SQLExecute.
        std::vector<Row> rows(kBatch);
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        state.ResumeTiming();
        // A bind type of sizeof(Row) selects row-wise binding over the vector.
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAM_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
        // Each SQLExecute sends all kBatch parameter rows, and autocommit commits them together.
        SQLSetStmtAttr(stmt, SQL_ATTR_PARAMSET_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(kBatch)), 0);
        SQLPrepare(stmt, (SQLCHAR *)"INSERT INTO ROWS1M VALUES (?, ?, ?, ?)", SQL_NTS);
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &rows[0].id, 0, nullptr);
        // Column size 32 matches VARCHAR(32); the buffer size of 33 includes the terminator.
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 32, 0, rows[0].name, 33,
                         &rows[0].name_length);
        SQLBindParameter(stmt, 3, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_NUMERIC, 18, 4, &rows[0].amount, 0, nullptr);
        SQLBindParameter(stmt, 4, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 24, 0, &rows[0].ts, 0,
                         nullptr);
        for (int first = 0; first < g_rows; first += kBatch) {
            for (int i = 0; i < kBatch; ++i) {
                rows[size_t(i)] = make_row(first + i);
                // For i = 90061, this stores 111180.0000 where the DSQL path stores 111180.3045,
                // so the two inserts do not leave identical AMOUNT values.
                rows[size_t(i)].amount /= 10000; // SQL_C_SBIGINT carries whole numbers
            }
            if (!SQL_SUCCEEDED(SQLExecute(stmt))) return state.SkipWithError("execute failed");
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        disconnect(env, dbc);
    }
    state.counters["items"] = g_rows;
    state.counters["rows/s"] = benchmark::Counter(double(g_rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The fetch baseline: DSQL, each row copied into C variables.
void BM_DsqlFetch(benchmark::State &state)
{
    // Attached once and untimed. The count check relies on the table holding g_rows rows, left by
    // the insert benchmarks registered before this one; run alone, it finds none.
    isc_db_handle db = attach();
    ISC_STATUS_ARRAY status = {};
    long rows = 0;
    for (auto _ : state) {
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
        isc_dsql_allocate_statement(status, &db, &stmt);
        alignas(8) unsigned char storage[XSQLDA_LENGTH(4)] = {};
        auto *out = reinterpret_cast<XSQLDA *>(storage);
        out->version = SQLDA_VERSION1;
        // Passing out to prepare fills in the column types: a 4-byte INTEGER, VARCHAR as a 2-byte
        // length followed by bytes, the scaled 64-bit integer, and ISC_TIMESTAMP.
        out->sqln = 4;
        if (isc_dsql_prepare(status, &tr, &stmt, 0, "SELECT ID, NAME, AMOUNT, TS FROM ROWS1M", 3, out))
            die("prepare", status);
        alignas(8) char buffer[4][64];
        short nulls[4];
        for (int i = 0; i < 4; ++i) {
            out->sqlvar[i].sqldata = buffer[i];
            out->sqlvar[i].sqlind = &nulls[i];
        }
        if (isc_dsql_execute(status, &tr, &stmt, 1, nullptr)) die("execute", status);
        Row row;
        // Returns 0 per row and 100 at the end of the cursor; an error also ends the loop, and the
        // count check below then reports it.
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0) {
            std::memcpy(&row.id, buffer[0], 4);
            short n;
            // n is at most 32, so the terminator written after it stays within name[33].
            std::memcpy(&n, buffer[1], 2);
            std::memcpy(row.name, buffer[1] + 2, size_t(n));
            row.name[n] = '\0';
            std::memcpy(&row.amount, buffer[2], 8);
            struct tm tm;
            isc_decode_timestamp(reinterpret_cast<ISC_TIMESTAMP *>(buffer[3]), &tm);
            row.ts = {SQLSMALLINT(tm.tm_year + 1900), SQLUSMALLINT(tm.tm_mon + 1), SQLUSMALLINT(tm.tm_mday),
                      SQLUSMALLINT(tm.tm_hour),       SQLUSMALLINT(tm.tm_min),    SQLUSMALLINT(tm.tm_sec),
                      0};
            // Keeps the copies from being optimised away, since nothing else reads row.
            benchmark::DoNotOptimize(row);
            ++rows;
        }
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_commit_transaction(status, &tr);
    }
    isc_detach_database(status, &db);
    // rows totals every iteration, so it must equal iterations times g_rows.
    if (rows != long(state.iterations()) * g_rows) state.SkipWithError("wrong row count");
    state.counters["items"] = g_rows;
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

// Through the driver: row arrays of 1,000 rows, bound row-wise, on a cursor
// of `cursor_type`; a static one is also read back to front (SQL_FETCH_LAST,
// then SQL_FETCH_PRIOR) with `backwards`.
void fetch_row_arrays(benchmark::State &state, SQLULEN cursor_type, bool backwards)
{
    // Connecting happens once, outside the timed loop.
    SQLHENV env;
    SQLHDBC dbc = connect(env);
    if (!dbc) return state.SkipWithError("cannot connect");
    long rows = 0;
    std::vector<Row> block(kBatch);
    struct Indicators {
        SQLLEN id, amount, ts;
    };
    for (auto _ : state) {
        SQLHSTMT stmt;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        SQLULEN fetched = 0;
        std::vector<SQLLEN> ind(size_t(kBatch) * 3);
        // With a stride of sizeof(Row), the driver writes fetched row k into block[k].
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0);
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(kBatch)), 0);
        // Receives the row count of each rowset; summing these counts keeps the check right even
        // if a last rowset were short.
        SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        // The cursor type is set before execution, which is when it takes effect.
        SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursor_type), 0);
        SQLBindCol(stmt, 1, SQL_C_SLONG, &block[0].id, 0, nullptr);
        SQLBindCol(stmt, 2, SQL_C_CHAR, block[0].name, sizeof block[0].name, &block[0].name_length);
        SQLBindCol(stmt, 3, SQL_C_SBIGINT, &block[0].amount, 0, nullptr);
        SQLBindCol(stmt, 4, SQL_C_TYPE_TIMESTAMP, &block[0].ts, 0, nullptr);
        if (!SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)"SELECT ID, NAME, AMOUNT, TS FROM ROWS1M", SQL_NTS)))
            return state.SkipWithError("execute failed");
        // For 1,000,000 rows, the backward pass starts with SQL_FETCH_LAST (rows 999,001 to
        // 1,000,000). Each SQL_FETCH_PRIOR then steps back 1,000 rows until it would pass the
        // first row and returns SQL_NO_DATA. That makes 1,000 rowsets in either direction.
        SQLSMALLINT first = backwards ? SQL_FETCH_LAST : SQL_FETCH_NEXT;
        SQLSMALLINT then = backwards ? SQL_FETCH_PRIOR : SQL_FETCH_NEXT;
        auto fetch = [&](SQLSMALLINT direction) {
            // The offset 0 is ignored for SQL_FETCH_LAST and SQL_FETCH_PRIOR.
            return direction == SQL_FETCH_NEXT ? SQLFetch(stmt) : SQLFetchScroll(stmt, direction, 0);
        };
        // Stops at the first result that is not a success, whether SQL_NO_DATA or an error; an
        // error shows up as a wrong row count.
        for (SQLSMALLINT direction = first; SQL_SUCCEEDED(fetch(direction)); direction = then) {
            benchmark::DoNotOptimize(block.data());
            rows += long(fetched);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        // Ends the connection's transaction, so each iteration reads in a fresh one.
        SQLEndTran(SQL_HANDLE_DBC, dbc, SQL_COMMIT);
    }
    disconnect(env, dbc);
    if (rows != long(state.iterations()) * g_rows) state.SkipWithError("wrong row count");
    state.counters["items"] = g_rows;
    state.counters["rows/s"] = benchmark::Counter(double(rows), benchmark::Counter::kIsRate);
}

void BM_OdbcFetchRowArray(benchmark::State &state) { fetch_row_arrays(state, SQL_CURSOR_FORWARD_ONLY, false); }
// A static cursor keeps every row it reads (past 8 MB in a temporary file).
void BM_OdbcFetchStatic(benchmark::State &state) { fetch_row_arrays(state, SQL_CURSOR_STATIC, false); }
void BM_OdbcFetchStaticBackwards(benchmark::State &state) { fetch_row_arrays(state, SQL_CURSOR_STATIC, true); }

// One iteration and no repetitions, since each pass rewrites the whole table.
BENCHMARK(BM_DsqlInsertPerRow)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OdbcInsertArrays)->Unit(benchmark::kMillisecond)->Iterations(1);
// Only the aggregates are reported; main looks up the one named with the _median suffix.
BENCHMARK(BM_DsqlFetch)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OdbcFetchRowArray)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OdbcFetchStatic)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_OdbcFetchStaticBackwards)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// pyodbc's fast_executemany beside its plain executemany, 20,000 rows each,
// each into the emptied table once the deleted rows' versions are collected.
void report_pyodbc()
{
    // The child process inherits ODBCINI and ODBCSYSINI, so DSN=bench resolves to the same
    // database. Decimal(i) / 8 has at most three decimals (3 gives 0.375), which fits
    // NUMERIC(18,4).
    const char *script = "/usr/bin/python3 -c \"import pyodbc, time, datetime, decimal\n"
                         "c = pyodbc.connect('DSN=bench')\n"
                         "rows = [(i, 'customer name number %d' % i, decimal.Decimal(i) / 8, "
                         "datetime.datetime(2024, 1, 1, i % 24)) for i in range(20000)]\n"
                         "for fast in (False, True):\n"
                         "    cur = c.cursor(); cur.execute('DELETE FROM ROWS1M'); c.commit()\n"
                         "    cur.execute('SELECT COUNT(*) FROM ROWS1M').fetchall(); c.commit()\n"
                         "    cur.fast_executemany = fast\n"
                         "    t = time.perf_counter(); cur.executemany('INSERT INTO ROWS1M VALUES (?, ?, ?, ?)', rows); "
                         "c.commit()\n"
                         "    print('pyodbc executemany (fast_executemany=%s): %.0f rows/s' % (fast, len(rows) / "
                         "(time.perf_counter() - t)))\"";
    // A nonzero result covers a missing interpreter, a failed import, or an exception raised by
    // the script.
    if (std::system(script) != 0) std::printf("pyodbc: not measured (python3-pyodbc missing?)\n");
}

} // namespace

int main(int argc, char **argv)
{
    // Must come first, so the environment, the ini files and the database exist before any
    // benchmark runs.
    prepare();
    benchmark::Initialize(&argc, argv);
    kvbench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // These are Google Benchmark's run names, so they must match the registrations above, down to
    // the iteration and repetition counts.
    reporter.print({{"BM_OdbcInsertArrays/iterations:1", "BM_DsqlInsertPerRow/iterations:1", 1.2,
                     "insert: driver with arrays of 1,000 / DSQL per row"},
                    {"BM_OdbcFetchRowArray/iterations:1/repeats:5_median", "BM_DsqlFetch/iterations:1/repeats:5_median",
                     1.1, "fetch: driver with a row array of 1,000 / DSQL (median of 5)"},
                    {"BM_OdbcFetchStatic/iterations:1/repeats:5_median",
                     "BM_OdbcFetchRowArray/iterations:1/repeats:5_median", 1.5,
                     "fetch: static cursor / forward-only, both forward (median of 5)"},
                    {"BM_OdbcFetchStaticBackwards/iterations:1/repeats:5_median",
                     "BM_OdbcFetchRowArray/iterations:1/repeats:5_median", 3.0,
                     "fetch: static cursor back to front / forward-only (median of 5)"}});
    // The pyodbc lines are printed after all of the benchmark's own output.
    benchmark::Shutdown();
    report_pyodbc();
    // Runs after pyodbc because the script still needs the DSN and the database file; this removes
    // them along with the lock files.
    std::filesystem::remove_all(g_dir);
    return 0;
}
