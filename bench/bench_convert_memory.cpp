// SPDX-License-Identifier: MIT
// Memory of long values through the driver: a long text sent with
// SQLPutData in pieces, and read back as SQL_C_WCHAR in pieces with
// SQLGetData, each measured as the process's peak resident memory during
// the operation, against the same operation on a small value (64 KiB) in
// the same run. The driver keeps long values in temporary files and hands
// them out a piece at a time, so a value of any size should cost about what
// a small one does: the ratios are held to 1.5. A warm-up first sends and
// reads a value of up to 64 MiB, which fills the engine's page cache (2048
// pages, 32 MiB here): a small value alone would not, a long one does once.
//
// The long value is KV_BENCH_LONG_MIB mebibytes (1024 unless set; CI may
// shrink it, the embedded engine takes a while over a gibibyte). The
// database, the driver's registration and the data source live in a
// temporary directory of the run's own.
#include "ratio.h"

#include <ibase.h>
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr size_t kPiece = 256 * 1024;
constexpr int64_t kSmallBytes = 64 * 1024;
// Two- and three-byte characters among ASCII, so that the UTF-16 codec works.
constexpr char kPattern[] = "Gr\xC3\xBC\xC3\x9F" "e, Welt \xE2\x9C\x93 0123456789 abcdefghijklmnopqrstuvwxyz ";
constexpr int64_t kPatternBytes = sizeof kPattern - 1;
constexpr int64_t kPatternUnits = kPatternBytes - 4; // ü and ß take two bytes, ✓ three: one UTF-16 unit each

std::string g_dir;

int64_t long_bytes()
{
    const char *mib = std::getenv("KV_BENCH_LONG_MIB");
    int64_t n = mib ? std::atoll(mib) : 1024;
    return (n > 0 ? n : 1024) * 1024 * 1024;
}

// A value of whole patterns, at most `bytes` long.
int64_t whole_patterns(int64_t bytes) { return bytes / kPatternBytes; }

// The process's peak resident memory since the last reset_peak(), in KiB.
long peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// Starts a new peak at the present resident memory.
bool reset_peak() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

void die(const char *what, const ISC_STATUS *status)
{
    char message[512];
    const ISC_STATUS *p = status;
    fb_interpret(message, sizeof message, &p);
    std::fprintf(stderr, "%s: %s\n", what, message);
    std::exit(1);
}

void prepare()
{
    char pattern[] = "/tmp/kvfb-bench-memory-XXXXXX";
    g_dir = mkdtemp(pattern);
    std::filesystem::create_directories(g_dir + "/lock");
    setenv("FIREBIRD_LOCK", (g_dir + "/lock").c_str(), 1);
    setenv("FIREBIRD_TMP", g_dir.c_str(), 1);
    setenv("TMPDIR", g_dir.c_str(), 1);
    setenv("ODBCSYSINI", g_dir.c_str(), 1);
    setenv("ODBCINI", (g_dir + "/odbc.ini").c_str(), 1);
    std::string database = g_dir + "/long.fdb";
    std::ofstream(g_dir + "/odbcinst.ini") << "[Kestrova Firebird]\nDriver = " KVFB_DRIVER_PATH "\nThreading = 0\n";
    std::ofstream(g_dir + "/odbc.ini") << "[bench]\nDriver = Kestrova Firebird\nDatabase = " << database
                                       << "\nUser = SYSDBA\nCharset = UTF8\n";
    ISC_STATUS_ARRAY status = {};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    std::string create = "CREATE DATABASE '" + database + "' USER 'SYSDBA' PAGE_SIZE 16384 DEFAULT CHARACTER SET UTF8";
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, create.c_str(), 3, nullptr)) die("create database", status);
    if (isc_start_transaction(status, &tr, 1, &db, 0, nullptr)) die("start", status);
    const char *table = "CREATE TABLE LONGTEXT (ID INTEGER NOT NULL, T BLOB SUB_TYPE TEXT)";
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, table, 3, nullptr)) die(table, status);
    if (isc_commit_transaction(status, &tr)) die("commit", status);
    isc_detach_database(status, &db);
}

struct Connection {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool open()
    {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        return SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, (SQLCHAR *)"DSN=bench", SQL_NTS, nullptr, 0, nullptr,
                                              SQL_DRIVER_NOPROMPT));
    }
    void close()
    {
        if (dbc != SQL_NULL_HDBC) {
            SQLDisconnect(dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc);
            SQLFreeHandle(SQL_HANDLE_ENV, env);
        }
        dbc = SQL_NULL_HDBC;
    }
    ~Connection() { close(); }
};

// Peak resident memory of each case, in KiB.
std::map<std::string, long> g_peaks;

// INSERT of row `id` whose text, `patterns` patterns long, goes with
// SQLPutData a piece at a time.
bool put_long_text(SQLHDBC dbc, int id, int64_t patterns)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string sql = "INSERT INTO LONGTEXT (ID, T) VALUES (" + std::to_string(id) + ", ?)";
    int64_t bytes = patterns * kPatternBytes;
    SQLLEN at_exec = SQL_LEN_DATA_AT_EXEC(bytes);
    SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_LONGVARCHAR, SQLULEN(bytes), 0,
                     reinterpret_cast<SQLPOINTER>(1), 0, &at_exec);
    std::string piece;
    while (piece.size() + kPatternBytes <= kPiece)
        piece += kPattern;
    int64_t patterns_per_piece = int64_t(piece.size()) / kPatternBytes;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS);
    SQLPOINTER token = nullptr;
    bool ok = rc == SQL_NEED_DATA && SQLParamData(stmt, &token) == SQL_NEED_DATA;
    for (int64_t sent = 0; ok && sent < patterns; sent += patterns_per_piece) {
        int64_t n = std::min(patterns_per_piece, patterns - sent);
        ok = SQL_SUCCEEDED(SQLPutData(stmt, piece.data(), SQLLEN(n * kPatternBytes)));
    }
    ok = ok && SQL_SUCCEEDED(SQLParamData(stmt, &token));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return ok;
}

// Reads row `id`'s text as SQL_C_WCHAR, a piece at a time; the number of
// bytes it had, or -1.
int64_t get_long_text(SQLHDBC dbc, int id)
{
    SQLHSTMT stmt;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    std::string sql = "SELECT T FROM LONGTEXT WHERE ID = " + std::to_string(id);
    std::vector<SQLWCHAR> buffer(kPiece / sizeof(SQLWCHAR));
    int64_t total = -1;
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR *)sql.c_str(), SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt))) {
        SQLLEN length = 0;
        SQLRETURN rc;
        while ((rc = SQLGetData(stmt, 1, SQL_C_WCHAR, buffer.data(), SQLLEN(kPiece), &length)) != SQL_NO_DATA) {
            if (!SQL_SUCCEEDED(rc)) return -1;
            if (total < 0) total = length; // the first piece reports the whole length
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    return total;
}

void BM_PutData(benchmark::State &state, int id, int64_t patterns, const char *name)
{
    Connection c;
    if (!c.open()) return state.SkipWithError("cannot connect");
    for (auto _ : state) {
        reset_peak();
        if (!put_long_text(c.dbc, id, patterns)) state.SkipWithError("SQLPutData failed");
        g_peaks[name] = peak_kib();
    }
    state.counters["peak_MiB"] = double(g_peaks[name]) / 1024;
    state.SetBytesProcessed(patterns * kPatternBytes);
}

void BM_GetDataWchar(benchmark::State &state, int id, int64_t patterns, const char *name)
{
    Connection c;
    if (!c.open()) return state.SkipWithError("cannot connect");
    for (auto _ : state) {
        reset_peak();
        int64_t bytes = get_long_text(c.dbc, id);
        g_peaks[name] = peak_kib();
        if (bytes != patterns * kPatternUnits * 2) state.SkipWithError("SQLGetData gave another length");
    }
    state.counters["peak_MiB"] = double(g_peaks[name]) / 1024;
    state.SetBytesProcessed(patterns * kPatternBytes);
}

struct MemoryRatio {
    const char *numerator, *denominator, *meaning;
    double target;
};

// Prints each ratio of peaks; returns the number that missed their target.
int print_ratios(const std::vector<MemoryRatio> &ratios)
{
    int missed = 0;
    std::printf("\n%-60s %10s %8s\n", "ratio (peak resident memory)", "measured", "target");
    for (const MemoryRatio &r : ratios) {
        auto a = g_peaks.find(r.numerator), b = g_peaks.find(r.denominator);
        if (a == g_peaks.end() || b == g_peaks.end() || b->second <= 0) continue;
        double ratio = double(a->second) / double(b->second);
        bool ok = ratio <= r.target;
        missed += ok ? 0 : 1;
        std::printf("%-60s %10.3f %8.3f %s (%.1f MiB / %.1f MiB)\n", r.meaning, ratio, r.target, ok ? "ok" : "MISSED",
                    double(a->second) / 1024, double(b->second) / 1024);
    }
    return missed;
}

} // namespace

int main(int argc, char **argv)
{
    if (!reset_peak() || peak_kib() < 0) {
        std::fprintf(stderr, "the peak resident memory cannot be measured here (/proc/self/clear_refs)\n");
        return 1;
    }
    prepare();
    int64_t small = whole_patterns(kSmallBytes), large = whole_patterns(long_bytes());
    // The warm-up's connection stays: the database, and its cache, stay open.
    Connection warm_up;
    int64_t warm = std::min(large, whole_patterns(int64_t(64) * 1024 * 1024));
    if (!warm_up.open() || !put_long_text(warm_up.dbc, 3, warm) ||
        get_long_text(warm_up.dbc, 3) != warm * kPatternUnits * 2) {
        std::fprintf(stderr, "the warm-up failed\n");
        warm_up.close();
        std::filesystem::remove_all(g_dir);
        return 1;
    }
    std::string large_name = std::to_string(large * kPatternBytes / (1024 * 1024)) + " MiB";
    // Small first: whatever the engine and the driver allocate once is in
    // both figures.
    benchmark::RegisterBenchmark("BM_PutData/64 KiB", BM_PutData, 1, small, "put small")->Iterations(1);
    benchmark::RegisterBenchmark(("BM_PutData/" + large_name).c_str(), BM_PutData, 2, large, "put large")
        ->Iterations(1);
    benchmark::RegisterBenchmark("BM_GetDataWchar/64 KiB", BM_GetDataWchar, 1, small, "get small")->Iterations(1);
    benchmark::RegisterBenchmark(("BM_GetDataWchar/" + large_name).c_str(), BM_GetDataWchar, 2, large, "get large")
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    int missed = print_ratios({
        {"put large", "put small", "SQLPutData in pieces: long value / 64 KiB", 1.5},
        {"get large", "get small", "SQLGetData as SQL_C_WCHAR in pieces: long value / 64 KiB", 1.5},
    });
    benchmark::Shutdown();
    warm_up.close();
    std::filesystem::remove_all(g_dir);
    return missed ? 1 : 0;
}
