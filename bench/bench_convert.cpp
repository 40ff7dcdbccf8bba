// SPDX-License-Identifier: MIT
// Conversions into the application's buffers, each against the plainest
// way to produce the same bytes, measured in the same run: an integer into
// SQL_C_CHAR against std::to_chars, a NUMERIC(18,4) against
// numeric_to_string, a timestamp against snprintf of the same text, and
// 64 KiB of UTF-8 into SQL_C_WCHAR against iconv. The ratios divide CPU
// time; --benchmark_repetitions=9 --benchmark_enable_random_interleaving=true
// gives each as the median of nine pairs measured side by side.
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <iconv.h>

#include "internal.h"
#include "ratio.h"

namespace {

// Each of the three typed sets holds this many values, and the items counter reports this count,
// since one iteration converts the whole set.
constexpr int kValues = 1024;

// Builds all inputs on one memory handle: 1024 integers, 1024 NUMERIC values, 1024 timestamps and
// one 64 KiB UTF-8 string. The destructor releases that handle.
struct Values {
    Values()
    {
        mem = kv_mem_alloc_handle(nullptr);
        for (int i = 0; i < kValues; ++i) {
            Value *v = NewValue(mem, 0);
            v->type = VT_INTEGER;
            v->indicator = 0;
            // Every third value is scaled by 97, so digit counts vary: i = 0 gives -4000000 * 97 =
            // -388000000, and i = 1 gives 7919 - 4000000 = -3992081.
            v->data.i = (i * 7919 - 4000000) * (i % 3 ? 1 : 97);
            integers.push_back(v);
            Value *n = NewValue(mem, 0);
            n->type = VT_NUMERIC;
            n->indicator = 0;
            // The text has the form whole.fraction with four fraction digits: i = 5 gives
            // "617285.1005". At i = 1023 it has 9 + 4 = 13 digits, within precision 18 and scale
            // 4.
            std::string digits = std::to_string(i * 123457LL) + "." + std::to_string(1000 + i % 9000);
            create_numeric(digits.c_str(), &n->data.num, 18, 4);
            numerics.push_back(n);
            Value *t = NewValue(mem, 0);
            t->type = VT_TIMESTAMP;
            t->indicator = 0;
            // The fields cycle independently: i = 25 gives 1925-02-26 01:25:55 with fraction
            // 500000000. Days stop at 28, so every month is valid, and a tenth of the values (i %
            // 10 == 0) have fraction 0.
            t->data.ts = {SQLSMALLINT(1900 + i % 200), SQLUSMALLINT(1 + i % 12), SQLUSMALLINT(1 + i % 28),
                          SQLUSMALLINT(i % 24),       SQLUSMALLINT(i % 60),     SQLUSMALLINT((i * 7) % 60),
                          SQLUINTEGER((i % 10) * 100000000u)};
            timestamps.push_back(t);
        }
        // Two- and three-byte UTF-8 characters among ASCII make the wide conversion decode
        // multibyte sequences, not just widen bytes.
        std::string piece = "Grüße, Welt ✓ 0123456789 abcdefghijklmnopqrstuvwxyz ";
        while (text.size() < 64 * 1024)
            text += piece;
        // After the trim and the 64 padding bytes the text is exactly 65536 bytes, whatever the
        // piece's length.
        text.resize(64 * 1024 - 64);
        text += std::string(64, 'x');
        // The value gets one byte more than the text, for the terminator copied below. The length
        // field excludes that byte.
        long_text = NewValue(mem, uint32_t(text.size() + 1));
        long_text->type = VT_STRING;
        long_text->indicator = 0;
        std::memcpy(long_text->data.s, text.c_str(), text.size() + 1);
        long_text->length = int32_t(text.size());
    }
    ~Values() { kv_mem_release_handle(mem); }
    MemHandle *mem;
    std::vector<Value *> integers, numerics, timestamps;
    std::string text;
    Value *long_text;
};

// As a function-local static, the set is built on the first call, shared by every benchmark in the
// run, and destroyed at exit.
Values &values()
{
    static Values v;
    return v;
}

// Each value into the same application buffer, described once as a bound
// column's is; every value's reading starts afresh.
void convert_all(benchmark::State &state, const std::vector<Value *> &all, int c_type)
{
    char buffer[64];
    SQLLEN length = 0;
    // kv_c_buffer joins the C type, the 64-byte buffer's address and size, and the length
    // indicator into the description that kv_value_to_c writes through.
    const KvCBuffer b = kv_c_buffer(c_type, buffer, sizeof buffer, &length);
    for (auto _ : state) {
        for (Value *v : all) {
            KvReadState read = KV_READ_STATE_INIT;
            kv_value_to_c(v, &b, &read, nullptr);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.counters["items"] = kValues;
}

void BM_IntegerToChar(benchmark::State &state) { convert_all(state, values().integers, SQL_C_CHAR); }

void BM_IntegerToCharsBaseline(benchmark::State &state)
{
    char buffer[64];
    SQLLEN length = 0;
    for (auto _ : state) {
        for (Value *v : values().integers) {
            // The end limit leaves one byte for the terminator written next. The widest integer
            // here, -388000000, needs 10 characters.
            char *end = std::to_chars(buffer, buffer + sizeof buffer - 1, v->data.i).ptr;
            *end = '\0';
            // Like the driver's conversion, the baseline also yields the length, excluding the
            // terminator.
            length = end - buffer;
            benchmark::DoNotOptimize(buffer);
            benchmark::DoNotOptimize(length);
        }
    }
    state.counters["items"] = kValues;
}

void BM_NumericToChar(benchmark::State &state) { convert_all(state, values().numerics, SQL_C_CHAR); }

void BM_NumericToStringBaseline(benchmark::State &state)
{
    char buffer[64];
    int length = 0;
    for (auto _ : state) {
        for (Value *v : values().numerics) {
            numeric_to_string(&v->data.num, buffer, sizeof buffer, &length);
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.counters["items"] = kValues;
}

void BM_TimestampToChar(benchmark::State &state) { convert_all(state, values().timestamps, SQL_C_CHAR); }

void BM_TimestampSnprintfBaseline(benchmark::State &state)
{
    char buffer[64];
    for (auto _ : state) {
        for (Value *v : values().timestamps) {
            const SQL_TIMESTAMP_STRUCT &t = v->data.ts;
            int n = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u %02u:%02u:%02u", t.year, t.month, t.day,
                                  t.hour, t.minute, t.second);
            // The fraction is nanoseconds printed as nine digits, then its trailing zeros are
            // trimmed: 500000000 prints as ".500000000" and ends as ".5". A nonzero fraction has a
            // nonzero digit, so the trim stops before the dot.
            if (t.fraction) {
                n += std::snprintf(buffer + n, sizeof buffer - size_t(n), ".%09u", unsigned(t.fraction));
                while (buffer[n - 1] == '0')
                    buffer[--n] = '\0';
            }
            benchmark::DoNotOptimize(buffer);
        }
    }
    state.counters["items"] = kValues;
}

void BM_Utf8ToWchar(benchmark::State &state)
{
    // Each UTF-8 byte yields at most one UTF-16 unit, so 65536 units plus one for the terminator
    // hold the whole text.
    std::vector<SQLWCHAR> out(64 * 1024 + 1);
    SQLLEN length = 0;
    for (auto _ : state) {
        // The size is passed in bytes, two per SQLWCHAR. The buffer is described inside the loop,
        // so this call is timed here.
        KvCBuffer b = kv_c_buffer(SQL_C_WCHAR, out.data(), SQLLEN(out.size() * 2), &length);
        KvReadState read = KV_READ_STATE_INIT;
        kv_value_to_c(values().long_text, &b, &read, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput counts input UTF-8 bytes, 65536 per iteration, in both this benchmark and the
    // iconv baseline.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values().text.size()));
}

void BM_Utf8ToWcharIconvBaseline(benchmark::State &state)
{
    std::vector<SQLWCHAR> out(64 * 1024 + 1);
    // The converter is opened once, outside the timed loop, so only the conversion itself is
    // measured.
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    for (auto _ : state) {
        // iconv advances the input and output pointers and lowers both counts, so all four are set
        // again each iteration.
        char *in = values().text.data();
        size_t in_left = values().text.size();
        char *to = reinterpret_cast<char *>(out.data());
        size_t out_left = out.size() * 2;
        iconv(cd, &in, &in_left, &to, &out_left);
        benchmark::DoNotOptimize(out.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(values().text.size()));
}

// Each baseline is registered just before the benchmark it is compared with.
BENCHMARK(BM_IntegerToCharsBaseline);
BENCHMARK(BM_IntegerToChar);
BENCHMARK(BM_NumericToStringBaseline);
BENCHMARK(BM_NumericToChar);
BENCHMARK(BM_TimestampSnprintfBaseline);
BENCHMARK(BM_TimestampToChar);
BENCHMARK(BM_Utf8ToWcharIconvBaseline);
BENCHMARK(BM_Utf8ToWchar);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The reporter records CPU time, which is what the ratios below divide.
    kvbench::RatioReporter reporter(kvbench::Clock::cpu);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // print returns the number of ratios that missed their target. Any miss makes the exit status
    // 1, so a run can fail on speed alone.
    int missed = reporter.print({
        {"BM_IntegerToChar", "BM_IntegerToCharsBaseline", 1.5, "integer -> SQL_C_CHAR / std::to_chars"},
        {"BM_NumericToChar", "BM_NumericToStringBaseline", 1.5, "NUMERIC(18,4) -> SQL_C_CHAR / numeric_to_string"},
        {"BM_TimestampToChar", "BM_TimestampSnprintfBaseline", 1.5, "timestamp -> SQL_C_CHAR / snprintf"},
        {"BM_Utf8ToWchar", "BM_Utf8ToWcharIconvBaseline", 1.5, "64 KiB UTF-8 -> SQL_C_WCHAR / iconv"},
    });
    benchmark::Shutdown();
    return missed ? 1 : 0;
}
