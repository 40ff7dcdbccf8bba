// SPDX-License-Identifier: MIT
// Long data through a LongBuffer against plain stdio on the same unnamed
// temporary file: a 64 MiB value written and read back in 64 KiB pieces.
// The baselines (fwrite, fread) and the library calls share one file, so
// the ratio of their times is the cost the library adds. And the round trip
// of a short value (a 100-byte text blob cell: a new buffer, the append,
// the rewind, the extract, the release) against copying the same 100 bytes
// through a std::string, in memory and, for comparison, through a file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "ratio.h"

namespace {

constexpr int32_t kPiece = 64 * 1024;
constexpr int32_t kTotal = 64 * 1024 * 1024;

struct Shared {
    MemHandle *handle = kv_mem_alloc_handle(nullptr);
    LongBuffer *buffer = allocate_long_buffer(handle, 0, 0, nullptr, SQL_LONGVARBINARY);
    std::vector<char> piece = std::vector<char>(kPiece);

    Shared()
    {
        for (int32_t i = 0; i < kPiece; i++)
            piece[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
        fill();
    }
    // Makes the buffer hold exactly kTotal bytes, positioned at the start.
    void fill()
    {
        rewind_long_buffer(buffer);
        buffer->length = 0;
        for (int32_t at = 0; at < kTotal; at += kPiece)
            append_to_long_buffer(buffer, piece.data(), kPiece);
        std::fflush(buffer->file);
    }
};

Shared &shared()
{
    static Shared instance;
    return instance;
}

void BM_WriteFwrite(benchmark::State &state)
{
    Shared &s = shared();
    for (auto _ : state) {
        file_seek(s.buffer->file, 0);
        for (int32_t at = 0; at < kTotal; at += kPiece)
            std::fwrite(s.piece.data(), 1, kPiece, s.buffer->file);
        std::fflush(s.buffer->file);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kTotal});
}

void BM_WriteAppend(benchmark::State &state)
{
    Shared &s = shared();
    for (auto _ : state) {
        rewind_long_buffer(s.buffer);
        s.buffer->length = 0;
        for (int32_t at = 0; at < kTotal; at += kPiece) {
            if (append_to_long_buffer(s.buffer, s.piece.data(), kPiece) != 0)
                state.SkipWithError("append failed");
        }
        std::fflush(s.buffer->file);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kTotal});
}

// Pieces of state.range(0) bytes: 64 KiB, and 64 KiB less one, the most a
// character extract into a 64 KiB buffer delivers.
void BM_ReadFread(benchmark::State &state)
{
    Shared &s = shared();
    auto piece = static_cast<std::size_t>(state.range(0));
    std::vector<char> destination(piece);
    for (auto _ : state) {
        file_seek(s.buffer->file, 0);
        while (std::fread(destination.data(), 1, piece, s.buffer->file) == piece)
            benchmark::DoNotOptimize(destination.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kTotal});
}

// `binary` 1 reads 64 KiB pieces; 0 reads character pieces of 64 KiB less
// the terminator, as SQLGetData would into a 64 KiB buffer.
void BM_ReadExtract(benchmark::State &state)
{
    Shared &s = shared();
    int binary = static_cast<int>(state.range(0));
    std::vector<char> destination(kPiece);
    for (auto _ : state) {
        rewind_long_buffer(s.buffer);
        int32_t length = 0;
        int rc;
        while ((rc = extract_from_long_buffer(s.buffer, destination.data(), kPiece, &length, binary)) == 1)
            benchmark::DoNotOptimize(destination.data());
        if (rc != 0)
            state.SkipWithError("extract failed");
    }
    state.SetBytesProcessed(state.iterations() * int64_t{kTotal});
}

// ---- a short value's round trip ----

constexpr int32_t kShort = 100;

const char *short_text()
{
    static const std::string text = [] {
        std::string t(kShort, ' ');
        for (int32_t i = 0; i < kShort; i++)
            t[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
        return t;
    }();
    return text.data();
}

// The baseline: the bytes copied into a std::string and out again.
void BM_ShortStringCopy(benchmark::State &state)
{
    const char *text = short_text();
    char destination[kShort + 1];
    for (auto _ : state) {
        benchmark::DoNotOptimize(text);
        std::string copy(text, kShort);
        benchmark::DoNotOptimize(copy.data());
        std::memcpy(destination, copy.data(), copy.size());
        destination[kShort] = '\0';
        benchmark::DoNotOptimize(destination);
    }
}

// `state.range(0)` 1: the value stays in memory; 0: every buffer has its
// file from the start (as before values were kept in memory).
void BM_ShortLongBufferRoundTrip(benchmark::State &state)
{
    kv_test_long_memory_limit(state.range(0) ? KV_LONG_MEMORY_SIZE : -1);
    MemHandle *handle = kv_mem_alloc_handle(nullptr);
    const char *text = short_text();
    char destination[kShort + 1];
    for (auto _ : state) {
        LongBuffer *buffer = allocate_long_buffer(handle, 0, 0, nullptr, SQL_LONGVARCHAR);
        int32_t length = 0;
        if (!buffer || append_to_long_buffer(buffer, text, kShort) != 0 || rewind_long_buffer(buffer) != 0 ||
            extract_from_long_buffer(buffer, destination, sizeof destination, &length, 0) != 0) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(destination);
        kv_mem_free(handle, buffer);
    }
    kv_mem_release_handle(handle);
    kv_test_long_memory_limit(KV_LONG_MEMORY_SIZE);
}

BENCHMARK(BM_ShortStringCopy);
BENCHMARK(BM_ShortLongBufferRoundTrip)->Arg(1)->Arg(0);

BENCHMARK(BM_WriteFwrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAppend)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFread)->Arg(kPiece)->Arg(kPiece - 1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadExtract)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return kvbench::run_with_ratios(
        argc, argv,
        {
            {"BM_ShortLongBufferRoundTrip/1", "BM_ShortStringCopy", 2.0,
             "100-byte value: LongBuffer round trip / std::string copy"},
            {"BM_ShortLongBufferRoundTrip/0", "BM_ShortStringCopy", 1e9,
             "the same through a temporary file (for comparison)"},
            {"BM_WriteAppend", "BM_WriteFwrite", 1.1, "64 MiB: append_to_long_buffer / fwrite"},
            {"BM_ReadExtract/1", "BM_ReadFread/65536", 1.1, "64 MiB: binary extract / fread"},
        });
}
