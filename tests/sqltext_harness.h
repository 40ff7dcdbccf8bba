/* SPDX-License-Identifier: MIT */
// The driver's statement scanner without a server: the library records a
// statement needs (environment, connection, statement, error header) on a
// handle of their own, for the fuzz target and the benchmark.
#ifndef KV_TESTS_SQLTEXT_HARNESS_H
#define KV_TESTS_SQLTEXT_HARNESS_H

#include <ctime>
#include <string_view>

#include "sqltext.h"

namespace kvtest {

class ScannerHarness {
public:
    ScannerHarness()
    {
        root = kv_mem_alloc_handle(nullptr);
        env.kind = KV_KIND_ENVIRONMENT;
        env.odbc_version = 3;
        conn.kind = KV_KIND_CONNECTION;
        conn.mem = root;
        conn.database = database;
        stmt.kind = KV_KIND_STATEMENT;
        stmt.connection = &conn;
        stmt.statement_time = 1700000000;
        stmt.error_header = CreateErrorHeader(root, &env);
        env.error_header = conn.error_header = stmt.error_header;
    }
    ~ScannerHarness() { kv_mem_release_handle(root); }
    ScannerHarness(const ScannerHarness &) = delete;
    ScannerHarness &operator=(const ScannerHarness &) = delete;

    // Translates `text` on a fresh handle (released before the next call).
    bool translate(std::string_view text, kvfb::Translation &out)
    {
        kv_mem_release_handle(values);
        values = kv_mem_alloc_handle(root);
        SetupErrorHeader(stmt.error_header, 0);
        kvfb::ScanContext ctx;
        ctx.stmt = &stmt;
        ctx.mem = values;
        return kvfb::translate_sql(text, ctx, out);
    }

private:
    char database[8] = "test";
    MemHandle *root = nullptr, *values = nullptr;
    DriverEnvironment env{};
    DriverConnection conn{};
    DriverStatement stmt{};
};

} // namespace kvtest

#endif
