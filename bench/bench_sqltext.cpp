// SPDX-License-Identifier: MIT
// The driver's statement scanner: translating a 1 MiB statement with 10,000
// escapes (functions rewritten for the server, literals read and printed,
// calls the library evaluates, comments and quoted text between them)
// against a one-pass byte scan of the same text that copies it and follows
// its quotes and comments. And its growth: nanoseconds per byte for a 10
// KiB and a 1 MiB statement, and per escape for 10,000 escapes nested 1
// and 100 deep (the same bytes in another order).
#include <string>

#include "ratio.h"
#include "sqltext_harness.h"

namespace {

// About 105 bytes holding one escape, in four kinds by turn.
std::string segment(int k)
{
    std::string s;
    switch (k % 4) {
    case 0: s = ", {fn UCASE(NAME" + std::to_string(k % 97) + ")} /* the name in upper case */ , 'it''s' "; break;
    case 1: s = ", {d '2024-01-02'} AS D" + std::to_string(k % 89) + " -- a date\n , \"Mixed Case\" , 12.5 "; break;
    case 2: s = ", {fn LCASE('ABC')} , \"QUOTED {NOT AN ESCAPE}\" , 'x' /* two */ , 42 "; break;
    default: s = ", {fn CONCAT(FIRST_NAME, LAST_NAME)} , COL_" + std::to_string(k % 83) + " , 'y' , 7 "; break;
    }
    s.resize(105, ' ');
    return s;
}

std::string statement(int escapes)
{
    std::string s = "SELECT 1 ";
    for (int k = 0; k < escapes; ++k)
        s += segment(k);
    return s + " FROM T";
}

// 10,000 escapes, nested `depth` deep: the same text for every depth but
// for the order of its pieces.
std::string nested(int depth)
{
    std::string one;
    for (int i = 0; i < depth; ++i)
        one += "{fn UCASE(";
    one += "NAME";
    for (int i = 0; i < depth; ++i)
        one += ")}";
    std::string s = "SELECT 1 ";
    for (int n = 0; n < 10000 / depth; ++n)
        s += ", " + one;
    return s + " FROM T";
}

void translate(benchmark::State &state, const std::string &text, double items = 0)
{
    static kvtest::ScannerHarness harness;
    kvfb::Translation out;
    for (auto _ : state) {
        if (!harness.translate(text, out)) state.SkipWithError("the statement was refused");
        benchmark::DoNotOptimize(out.text.data());
    }
    state.counters["items"] = items ? items : static_cast<double>(text.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void BM_Translate1MiB(benchmark::State &state) { translate(state, statement(10000)); }
void BM_Translate10KiB(benchmark::State &state) { translate(state, statement(100)); }
void BM_TranslateDepth1(benchmark::State &state) { translate(state, nested(1), 10000); }
void BM_TranslateDepth100(benchmark::State &state) { translate(state, nested(100), 10000); }

// The baseline: the same 1 MiB copied byte by byte in one pass that
// follows quotes and comments and counts the braces outside them.
void BM_ByteScan1MiB(benchmark::State &state)
{
    const std::string text = statement(10000);
    std::string out;
    for (auto _ : state) {
        out.clear();
        out.reserve(text.size());
        long braces = 0;
        char quote = 0;
        bool line_comment = false, block_comment = false;
        for (size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            out.push_back(c);
            if (quote) {
                if (c == quote) quote = 0;
            } else if (line_comment) {
                line_comment = c != '\n';
            } else if (block_comment) {
                block_comment = !(c == '/' && text[i - 1] == '*');
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
                line_comment = true;
            } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
                block_comment = true;
                out.push_back(text[++i]);
            } else {
                braces += (c == '{') - (c == '}');
            }
        }
        benchmark::DoNotOptimize(braces);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["items"] = static_cast<double>(text.size());
}

BENCHMARK(BM_Translate1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ByteScan1MiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Translate10KiB)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateDepth1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TranslateDepth100)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::run_with_ratios(
        argc, argv,
        {
            {"BM_Translate1MiB", "BM_ByteScan1MiB", 3.0, "translating 1 MiB, 10,000 escapes / one-pass byte scan"},
            {"BM_Translate1MiB", "BM_Translate10KiB", 1.3, "ns per byte: 1 MiB / 10 KiB (100x the size)"},
            {"BM_TranslateDepth100", "BM_TranslateDepth1", 1.3, "ns per escape: 10,000 nested 100 deep / 1 deep"},
        });
}
