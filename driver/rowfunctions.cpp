// SPDX-License-Identifier: MIT
/*
** Between the statement and the scanner: the text a statement sends (and
** SQLNativeSql shows), and the scalar functions the driver evaluates on
** every row because Firebird has no form of them that answers as ODBC
** does. The server returns such a function's column as a placeholder and
** its column arguments as hidden columns after the visible ones; each fetch
** runs execute_function on them under the statement's EvalContext and puts
** the result where the placeholder was.
*/
#include "entry.h"

#include <csetjmp>
#include <cstring>

namespace kvfb {

namespace {

MemHandle *renew(MemHandle *parent, MemHandle *&child)
{
    kv_mem_release_handle(child);
    child = kv_mem_alloc_handle(parent);
    return child;
}

Value *identity(void *expression, EvalContext *, int, void *) { return static_cast<Value *>(expression); }

Value *run_function(const FunctionEntry *entry, EvalContext *ctx, int32_t argc, Value **argv, bool *failed)
{
    if (setjmp(ctx->jump) != 0) {
        *failed = true;
        return nullptr;
    }
    return execute_function(entry, ctx, argc, argv, 0, nullptr);
}

// The result's datum into the value the application reads (its text stays
// on the row's handle until the next fetch).
void keep_result(Value *target, const Value *result)
{
    target->type = result->type;
    target->length = result->length;
    target->octet_length = result->octet_length;
    target->precision = result->precision;
    target->scale = result->scale;
    target->indicator = result->indicator;
    target->long_buffer = nullptr;
    target->inline_data = 0;
    target->data = result->data;
}

} // namespace

void reset_row_functions(Statement &stmt)
{
    RowPlan &rows = stmt.row_plan;
    rows.functions.clear();
    rows.hidden.clear();
    rows.hidden_values.clear();
    rows.results.clear();
    rows.row_mem = nullptr; // a child of rows.mem, released with it
    kv_mem_release_handle(rows.mem);
    rows.mem = nullptr;
}

bool translate_escapes(Statement &stmt, std::string_view text, std::string &out, bool plan)
{
    RowPlan &rows = stmt.row_plan;
    if (plan) {
        reset_row_functions(stmt);
        if (!renew(stmt.mem, rows.mem)) return post(stmt.error_header, "HY001", "Memory allocation error"), false;
    }
    MemHandle *scratch = plan ? rows.mem : kv_mem_alloc_handle(stmt.mem);
    if (!scratch) return post(stmt.error_header, "HY001", "Memory allocation error"), false;
    stmt.statement_time = time(nullptr);
    ScanContext ctx;
    ctx.stmt = &stmt;
    ctx.mem = scratch;
    ctx.vendor = vendor;
    Translation translation;
    bool ok = translate_sql(text, ctx, translation);
    if (ok) {
        out = std::move(translation.text);
        if (plan) {
            rows.functions = std::move(translation.row_functions);
            rows.hidden.resize(translation.hidden_columns);
        }
    }
    if (!plan) kv_mem_release_handle(scratch);
    return ok;
}

SQLRETURN attach_row_functions(Statement &stmt)
{
    RowPlan &rows = stmt.row_plan;
    if (rows.functions.empty()) return SQL_SUCCESS;
    std::vector<fbapi::Field> &columns = stmt.fb.columns();
    size_t hidden = rows.hidden.size();
    if (columns.size() < hidden)
        return post(stmt.error_header, "HY000", "General error: the server returned fewer columns than were asked");
    size_t visible = columns.size() - hidden;
    for (const RowFunction &r : rows.functions)
        if (r.column >= visible)
            return post(stmt.error_header, "HYC00",
                        "Optional feature not implemented: a select item the driver evaluates is not a column");
    for (size_t i = 0; i < hidden; ++i) {
        const fbapi::Field &f = columns[visible + i];
        if (f.kind == fbapi::Kind::blob)
            return post(stmt.error_header, "HYC00",
                        "Optional feature not implemented: the driver evaluates scalar functions on blob columns "
                        "only through the server");
        bool text = f.kind == fbapi::Kind::text || f.kind == fbapi::Kind::varying;
        Value *v = NewValue(rows.mem, text ? uint32_t(f.length) + 1 : 0);
        if (!v) return post(stmt.error_header, "HY001", "Memory allocation error");
        rows.hidden[i] = f;
        rows.hidden_values.push_back(v);
    }
    columns.resize(visible);
    for (size_t i = 0; i < rows.functions.size(); ++i) {
        Value *v = NewValue(rows.mem, 0);
        if (!v) return post(stmt.error_header, "HY001", "Memory allocation error");
        v->indicator = SQL_NULL_DATA;
        rows.results.push_back(v);
    }
    return SQL_SUCCESS;
}

SQLRETURN evaluate_row_functions(Statement &stmt)
{
    RowPlan &rows = stmt.row_plan;
    if (rows.functions.empty()) return SQL_SUCCESS;
    if (!renew(rows.mem, rows.row_mem)) return post(stmt.error_header, "HY001", "Memory allocation error");
    for (size_t i = 0; i < rows.hidden.size(); ++i)
        column_to_value(rows.hidden[i], rows.hidden_values[i]);
    auto *ctx = static_cast<EvalContext *>(kv_mem_alloc(rows.row_mem, sizeof(EvalContext)));
    if (!ctx) return post(stmt.error_header, "HY001", "Memory allocation error");
    std::memset(static_cast<void *>(ctx), 0, sizeof *ctx);
    ctx->stmt = &stmt;
    ctx->mem = rows.row_mem;
    ctx->evaluate = identity;
    for (size_t k = 0; k < rows.functions.size(); ++k) {
        const RowFunction &r = rows.functions[k];
        std::vector<Value *> argv;
        for (size_t a = 0; a < r.arguments.size(); ++a)
            argv.push_back(r.constants[a] ? r.constants[a] : rows.hidden_values[r.arguments[a] - stmt.row.size()]);
        bool failed = false;
        Value *result = run_function(r.entry, ctx, int32_t(argv.size()), argv.data(), &failed);
        if (failed) return SQL_ERROR;
        if (!result) return post(stmt.error_header, "HY001", "Memory allocation error");
        keep_result(rows.results[k], result);
        stmt.row[r.column] = rows.results[k];
    }
    return SQL_SUCCESS;
}

} // namespace kvfb
