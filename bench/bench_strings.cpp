// SPDX-License-Identifier: MIT
// String functions through execute_function (result Value and text
// allocated on a handle, released after each call) against the plain C loop
// doing the same work into a malloc'd buffer, on 16-byte and 64 KiB
// arguments.
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <string>

#include "functions_internal.h"
#include "ratio.h"

namespace {

// Two argument sizes. At 16 bytes the per-call overhead dominates, and at 64 KiB the per-byte work
// does.
constexpr std::size_t kSmall = 16;
constexpr std::size_t kLarge = 64 * 1024;

// Text of `size` bytes: words with a "fox" every 20 bytes, "needle" at the end.
std::string sample(std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += "the quick brown fox ";
    // The phrase is repeated past `size`, then the text is cut to size - 6 so the needle brings it
    // to exactly `size` bytes. For 16 that is "the quick " plus "needle", which holds no "fox".
    // For 65536 it is 3276 whole phrases plus "the quick ", so it holds 3276 foxes.
    text.resize(size - 6);
    return text + "needle";
}

// A statement and context whose results go on one handle.
struct Bench {
    // Every result and the error header are allocated on this one handle, which the destructor
    // releases.
    MemHandle *mem = kv_mem_alloc_handle(nullptr);
    DriverStatement stmt{};
    EvalContext context{};
    // values[i].data.s points into texts[i]. text() refills both together, so the pointer and the
    // length always describe the current string.
    std::string texts[3];
    Value values[3]{};
    Value numbers[2]{};

    Bench()
    {
        stmt.kind = KV_KIND_STATEMENT;
        stmt.error_header = CreateErrorHeader(mem, nullptr);
        context.stmt = &stmt;
        context.mem = mem;
    }
    ~Bench() { kv_mem_release_handle(mem); }

    // Fills string slot i (0 to 2). The length is taken from the std::string and cast to int32_t,
    // which 64 KiB fits.
    Value *text(int i, std::string s)
    {
        texts[i] = std::move(s);
        values[i].kind = KV_NODE_VALUE;
        values[i].type = VT_STRING;
        values[i].data.s = texts[i].data();
        values[i].length = static_cast<int32_t>(texts[i].size());
        return &values[i];
    }
    // Integer slots 0 and 1 are kept apart from the string slots, so one call can take a text and
    // two numbers.
    Value *number(int i, int32_t n)
    {
        numbers[i].kind = KV_NODE_VALUE;
        numbers[i].type = VT_INTEGER;
        numbers[i].data.i = n;
        return &numbers[i];
    }

    // Runs `name` on the arguments `iterations` times.
    void run(benchmark::State &state, const char *name, Value **argv, int argc)
    {
        // The function is looked up by name once, outside the timed loop, so each iteration times
        // only execute_function and release_value.
        const FunctionEntry *entry = sql92_get_function_info(sql92_get_function_id(name, 0));
        // setjmp returns 0 on the first pass. If execute_function jumps to context.jump, control
        // returns here with a non-zero value and the run is reported as an error.
        if (setjmp(context.jump) != 0) {
            state.SkipWithError("the function left through the error exit");
            return;
        }
        for (auto _ : state) {
            Value *result = execute_function(entry, &context, argc, argv, 0, nullptr);
            benchmark::DoNotOptimize(result->data.s);
            // Releasing each result keeps the handle from growing across iterations, and it puts
            // the release cost in the timing, as free() is in the C loops.
            release_value(mem, result);
        }
    }
};

void BM_Ucase(benchmark::State &state)
{
    Bench b;
    Value *argv[] = {b.text(0, sample(static_cast<std::size_t>(state.range(0))))};
    b.run(state, "UCASE", argv, 1);
}

void BM_UcaseLoop(benchmark::State &state)
{
    std::string s = sample(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        char *out = static_cast<char *>(std::malloc(s.size() + 1));
        for (std::size_t i = 0; i < s.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            // Only a to z are raised, by subtracting 32. Every other byte, including those above
            // 127, is copied as it is.
            out[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c);
        }
        out[s.size()] = '\0';
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
}

void BM_Locate(benchmark::State &state)
{
    Bench b;
    // The needle is the first argument and the text to search is the second. The needle sits at
    // the very end, so the whole text is scanned.
    Value *argv[] = {b.text(0, "needle"), b.text(1, sample(static_cast<std::size_t>(state.range(0))))};
    b.run(state, "LOCATE", argv, 2);
}

void BM_LocateLoop(benchmark::State &state)
{
    std::string s = sample(static_cast<std::size_t>(state.range(0)));
    const char *needle = "needle";
    std::size_t m = std::strlen(needle);
    for (auto _ : state) {
        std::size_t found = 0;
        for (std::size_t i = 0; i + m <= s.size(); ++i)
            if (s[i] == needle[0] && std::memcmp(s.data() + i, needle, m) == 0) {
                // found is 1-based and stays 0 when there is no match. For 65536 bytes it is
                // 65531.
                found = i + 1;
                break;
            }
        benchmark::DoNotOptimize(found);
    }
}

void BM_Replace(benchmark::State &state)
{
    Bench b;
    // Each "fox" becomes "wolf", which is one byte longer.
    Value *argv[] = {b.text(0, sample(static_cast<std::size_t>(state.range(0)))), b.text(1, "fox"),
                     b.text(2, "wolf")};
    b.run(state, "REPLACE", argv, 3);
}

// Counts the occurrences, then copies with each one replaced.
void BM_ReplaceLoop(benchmark::State &state)
{
    std::string s = sample(static_cast<std::size_t>(state.range(0)));
    const char *t = "fox", *u = "wolf";
    std::size_t tn = 3, un = 4, n = s.size();
    for (auto _ : state) {
        std::size_t count = 0;
        // The first pass counts non-overlapping matches, skipping tn bytes after each one just as
        // the copy pass does, so the size computed next is exact.
        for (std::size_t i = 0; i + tn <= n;)
            if (s[i] == t[0] && std::memcmp(s.data() + i, t, tn) == 0)
                ++count, i += tn;
            else
                ++i;
        // The output grows one byte per match. For 65536 bytes that is 65536 + 3276 + 1 = 68813.
        // The 16-byte text has no match and needs 17.
        char *out = static_cast<char *>(std::malloc(n + count * (un - tn) + 1));
        char *o = out;
        for (std::size_t i = 0; i < n;) {
            // The check i + tn <= n keeps memcmp inside the text once fewer than three bytes
            // remain.
            if (i + tn <= n && s[i] == t[0] && std::memcmp(s.data() + i, t, tn) == 0) {
                std::memcpy(o, u, un);
                o += un;
                i += tn;
            } else {
                *o++ = s[i++];
            }
        }
        *o = '\0';
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
}

void BM_Substring(benchmark::State &state)
{
    Bench b;
    auto n = static_cast<int32_t>(state.range(0));
    // The start is n / 4 and the length is n / 2. For 16 bytes these are 4 and 8.
    Value *argv[] = {b.text(0, sample(static_cast<std::size_t>(n))), b.number(0, n / 4), b.number(1, n / 2)};
    b.run(state, "SUBSTRING", argv, 3);
}

void BM_SubstringLoop(benchmark::State &state)
{
    std::string s = sample(static_cast<std::size_t>(state.range(0)));
    // For 16 bytes, from = 3 and length = 8, so bytes 3 to 10 are copied. BM_Substring passes 4
    // and 8.
    std::size_t from = s.size() / 4 - 1, length = s.size() / 2;
    for (auto _ : state) {
        char *out = static_cast<char *>(std::malloc(length + 1));
        std::memcpy(out, s.data() + from, length);
        out[length] = '\0';
        benchmark::DoNotOptimize(out);
        std::free(out);
    }
}

// Registers each benchmark with both sizes. The runs are then named BM_X/16 and BM_X/65536, which
// are the names the ratio table in main uses.
#define KV_BOTH_SIZES Arg(kSmall)->Arg(kLarge)
BENCHMARK(BM_Ucase)->KV_BOTH_SIZES;
BENCHMARK(BM_UcaseLoop)->KV_BOTH_SIZES;
BENCHMARK(BM_Locate)->KV_BOTH_SIZES;
BENCHMARK(BM_LocateLoop)->KV_BOTH_SIZES;
BENCHMARK(BM_Replace)->KV_BOTH_SIZES;
BENCHMARK(BM_ReplaceLoop)->KV_BOTH_SIZES;
BENCHMARK(BM_Substring)->KV_BOTH_SIZES;
BENCHMARK(BM_SubstringLoop)->KV_BOTH_SIZES;

} // namespace

// Each entry divides the first run's time per item by the second's. At 64 KiB a function may take
// at most twice its C loop. run_with_ratios prints ok or MISSED but returns 0 either way.
int main(int argc, char **argv)
{
    // 16-byte arguments: the result Value and its text block dominate, so the
    // target there is only a guard against a slow path.
    return kvbench::run_with_ratios(
        argc, argv,
        {
            {"BM_Ucase/65536", "BM_UcaseLoop/65536", 2.0, "UCASE / C loop, 64 KiB"},
            {"BM_Locate/65536", "BM_LocateLoop/65536", 2.0, "LOCATE / C loop, 64 KiB"},
            {"BM_Replace/65536", "BM_ReplaceLoop/65536", 2.0, "REPLACE / C loop, 64 KiB"},
            {"BM_Substring/65536", "BM_SubstringLoop/65536", 2.0, "SUBSTRING / C loop, 64 KiB"},
            {"BM_Ucase/16", "BM_UcaseLoop/16", 10.0, "UCASE / C loop, 16 bytes"},
            {"BM_Locate/16", "BM_LocateLoop/16", 10.0, "LOCATE / C loop, 16 bytes"},
            {"BM_Replace/16", "BM_ReplaceLoop/16", 10.0, "REPLACE / C loop, 16 bytes"},
            {"BM_Substring/16", "BM_SubstringLoop/16", 10.0, "SUBSTRING / C loop, 16 bytes"},
        });
}
