// SPDX-License-Identifier: MIT
/*
** Statement text as the server reads it: Firebird's size limits, and the
** scanner that turns an application's ODBC text (escapes and all) into the
** text Firebird receives. The scanner stands on libkvsupp alone, so the fuzz
** target and the benchmark run it without a server.
*/
#ifndef KVFB_SQLTEXT_H
#define KVFB_SQLTEXT_H

#include <kvsupp.h>

#include "fbapi.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kvfb {

// Posts a diagnostic the driver raises itself on `header`, its message taken
// literally, with the class and subclass origins ODBC gives `sqlstate`
// ("ISO 9075" or "ODBC 3.0"). The record keeps the class origin as a code:
// 1 for ODBC's, 2 for ISO's.
inline void post_diagnostic(ErrorHeader *header, const char *vendor, const char *sqlstate, std::string_view message,
                            int native_error = 0)
{
    int class_origin = std::strcmp(kv_sqlstate_class_origin(sqlstate), KV_ORIGIN_ODBC) == 0 ? 1 : 2;
    PostError(header, class_origin, 0, vendor, native_error, 0, kv_sqlstate_subclass_origin(sqlstate), sqlstate,
              "%.*s", int(message.size()), message.data());
}

// Firebird's limits: the longest statement text it prepares, and the
// longest string literal it reads. SQLGetInfo reports them, and the scanner
// refuses a text or a literal it would build beyond them (54000) before
// building it.
constexpr size_t firebird_max_statement_bytes = 10485760;
constexpr size_t firebird_max_literal_bytes = 65535;

// How deep escape clauses may nest ({fn f({fn g(...)})}); one more is
// refused with 42000. Parentheses inside an escape do not count.
constexpr int escape_max_depth = 100;

// At most how many bytes of the translation each byte of the input makes
// before escapes are rewritten: an approximate numeric literal (4 bytes at
// least, "1e23") that Firebird would misread becomes its exact form, 38
// bytes at most ("(4503599627370495 * POWER(2E0, -1074))").
constexpr size_t literal_growth = 10;

// The text a translation gives, for an input of `n` bytes holding `escapes`
// escape clauses, is never longer than this: literals grow as above, each
// escape's rewriting adds at most 256 bytes beside its own text, a call
// evaluated now at most a literal of firebird_max_literal_bytes with its
// quotes doubled, and the per-row functions' arguments are written once more
// with a ", " each. And never beyond firebird_max_statement_bytes: a longer
// text is refused.
constexpr size_t translation_bound(size_t n, size_t escapes)
{
    size_t bound = 3 * literal_growth * n + escapes * (2 * firebird_max_literal_bytes + 256);
    return bound < firebird_max_statement_bytes ? bound : firebird_max_statement_bytes;
}

// A function of the select list that the server cannot evaluate as ODBC
// means it: the server returns a placeholder column of the result's type at
// `column` and the arguments as hidden columns after the visible ones; the
// driver evaluates the function on each row.
struct RowFunction {
    const FunctionEntry *entry = nullptr;
    size_t column = 0;               // 0-based visible column
    std::vector<size_t> arguments;   // 0-based result columns holding the arguments
    std::vector<Value *> constants;  // per argument: a literal (not a column), else NULL
};

// What a translation gives: the server's text and the per-row functions.
struct Translation {
    std::string text;
    std::vector<RowFunction> row_functions;
    size_t hidden_columns = 0; // argument columns appended to the select list
};

// Where the scanner evaluates literal calls and posts its diagnostics: the
// statement (its error_header, connection and clock) and a handle for the
// values it makes, which must outlive the Translation's constants.
struct ScanContext {
    DriverStatement *stmt = nullptr;
    MemHandle *mem = nullptr;
    const char *vendor = "Kestrova ODBC";
    bool row_functions_allowed = true; // false: per-row functions are HYC00 (SQLNativeSql)
};

// Translates `text` for Firebird. Returns false after posting a diagnostic
// on ctx.stmt's error header: 42000 for a NUL inside the text, an escape
// that is not closed or nests deeper than escape_max_depth, an unknown
// escape; 54000 for a text (given or translated) or a literal beyond
// Firebird's limits; HYC00 for a
// function that neither the server nor the driver can evaluate there; the
// library's own states when a literal call fails.
bool translate_sql(std::string_view text, const ScanContext &ctx, Translation &out);

// The per-row functions of a prepared statement: the plan, the hidden
// argument columns taken out of the statement's visible columns, and the
// values the functions work on (on `mem`, a handle below the statement's).
struct RowPlan {
    MemHandle *mem = nullptr;
    MemHandle *row_mem = nullptr; // each row's results and scratch, renewed per row
    std::vector<RowFunction> functions;
    std::vector<fbapi::Field> hidden;
    std::vector<Value *> hidden_values; // one per hidden column
    std::vector<Value *> results;       // one per function: the value the application reads
};

} // namespace kvfb

#endif
