// SPDX-License-Identifier: MIT
// The library's process-wide state used from several threads at once, each
// thread with handle trees of its own: block caches (blocks dying on another
// thread than their maker), sibling handles under one parent, the profile
// cache while the profile is rewritten, the trace, long-data file names, RAND
// and the per-thread test seams. Run under ThreadSanitizer and
// AddressSanitizer too, where a race or a use after free fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "internal.h"

namespace fs = std::filesystem;

namespace {

constexpr int kThreads = 4;

// Runs `work(thread_number)` on kThreads threads at once and waits for all.
template <typename Work> void on_threads(Work work, int threads = kThreads)
{
    std::atomic<int> ready{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; t++)
        running.emplace_back([&, t] {
            ready++;
            while (ready.load() < threads)
                std::this_thread::yield();
            work(t);
        });
    for (auto &thread : running)
        thread.join();
}

class ConcurrencyFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = fs::temp_directory_path() /
              ("kv_concurrency_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string write_profile(const std::string &name, const std::string &text)
    {
        std::string path = (dir / name).string();
        std::ofstream(path) << text;
        return path;
    }

    fs::path dir;
};

// Nodes of a few kinds, plain blocks and values on each thread's own tree;
// every record keeps what its thread wrote until the thread frees it.
TEST(Concurrency, BlockCachesServeEveryThread)
{
    long before = kv_test_live_blocks();
    std::atomic<int> corrupted{0};
    on_threads([&](int t) {
        for (int round = 0; round < 200; round++) {
            MemHandle *root = kv_mem_alloc_handle(nullptr);
            std::vector<unsigned char *> nodes;
            for (int i = 0; i < 30; i++) {
                int kind = 900 + i % 3;
                auto *node = static_cast<unsigned char *>(newNode(160, kind, root));
                std::memset(node + 4, t * 16 + i % 16, 156);
                nodes.push_back(node);
                kv_mem_alloc(root, static_cast<uint32_t>(8 + i));
            }
            for (std::size_t i = 0; i < nodes.size(); i++)
                for (int b = 4; b < 160; b++)
                    if (nodes[i][b] != static_cast<unsigned char>(t * 16 + i % 16))
                        corrupted++;
            for (std::size_t i = 0; i < nodes.size(); i += 2)
                kv_mem_free(root, nodes[i]);
            kv_mem_release_handle(root);
        }
    });
    EXPECT_EQ(corrupted.load(), 0);
    EXPECT_EQ(kv_test_live_blocks(), before) << "every block died, wherever it ended";
}

// A tree filled on one thread and released on another (as a connection
// made by one worker and freed by the next): the blocks go to the
// releasing thread's caches and serve its next allocations.
TEST(Concurrency, BlocksDieOnAnotherThreadThanTheirMaker)
{
    long before = kv_test_live_blocks();
    constexpr int kKind = 903;
    std::vector<MemHandle *> trees(kThreads);
    on_threads([&](int t) {
        trees[t] = kv_mem_alloc_handle(nullptr);
        for (int i = 0; i < 50; i++)
            static_cast<Value *>(newNode(sizeof(Value), KV_NODE_VALUE, trees[t]))->type = VT_INTEGER;
        for (int i = 0; i < 20; i++)
            newNode(96, kKind, trees[t]);
    });
    std::thread releaser([&] {
        for (MemHandle *tree : trees)
            kv_mem_release_handle(tree);
        EXPECT_EQ(kv_test_cache_count(kKind), KV_CACHE_LIMIT);
        MemHandle *again = kv_mem_alloc_handle(nullptr);
        long calls = kv_test_allocation_count();
        for (int i = 0; i < KV_CACHE_LIMIT; i++)
            EXPECT_NE(newNode(96, kKind, again), nullptr);
        EXPECT_EQ(kv_test_allocation_count(), calls) << "served from this thread's cache";
        kv_mem_release_handle(again);
    });
    releaser.join();
    EXPECT_EQ(kv_test_live_blocks(), before) << "an ended thread's caches go back to the system";
}

// Connections under one environment, statements under one connection:
// children of one parent made and released by different threads.
TEST(Concurrency, SiblingHandlesUnderOneParent)
{
    MemHandle *parent = kv_mem_alloc_handle(nullptr);
    std::vector<std::vector<MemHandle *>> kept(kThreads);
    on_threads([&](int t) {
        for (int i = 0; i < 500; i++) {
            MemHandle *child = kv_mem_alloc_handle(parent);
            newNode(64, 904, child);
            MemHandle *grandchild = kv_mem_alloc_handle(child);
            kv_mem_alloc(grandchild, 32);
            if (i % 50 == 0)
                kept[t].push_back(child);
            else
                kv_mem_release_handle(child);
        }
    });
    std::set<MemHandle *> listed;
    for (MemHandle *child = parent->children; child; child = child->next_sibling)
        listed.insert(child);
    std::set<MemHandle *> expected;
    for (auto &handles : kept)
        expected.insert(handles.begin(), handles.end());
    EXPECT_EQ(listed, expected) << "the parent lists exactly the children still alive";
    kv_mem_release_handle(parent);
}

// Lookups on every thread while another rewrites the profile and another
// points its registries at it afresh (dropping the cached snapshot): each
// lookup sees one whole version of the file.
TEST_F(ConcurrencyFiles, ProfileLookupsWhileTheProfileChanges)
{
    std::string path = write_profile("odbc.ini", "[Sales]\nDatabase = /data/a.fdb\nRole = r\n{settings}\nlog_file =\n");
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::thread writer([&] {
        Registry *registry = open_registry();
        set_config(registry, path.c_str());
        for (int i = 0; i < 60; i++)
            EXPECT_EQ(set_profile_string(registry, 2, "Sales", "Database", i % 2 ? "/data/b.fdb" : "/data/a.fdb"), 0)
                << registry_error(registry);
        close_registry(registry);
        stop = true;
    });
    on_threads([&](int t) {
        Registry *registry = open_registry();
        set_config(registry, path.c_str());
        set_dsn(registry, "Sales");
        do {
            if (t == 0)
                set_config(registry, path.c_str());
            char value[64];
            if (get_profile_string(registry, 2, "sales", "DATABASE", "", value, sizeof value) != 0)
                continue; // caught between the renames of a rewrite
            if (std::strcmp(value, "/data/a.fdb") != 0 && std::strcmp(value, "/data/b.fdb") != 0)
                wrong++;
            get_default(registry, "role", value, sizeof value);
        } while (!stop);
        close_registry(registry);
    });
    writer.join();
    EXPECT_EQ(wrong.load(), 0);
}

// Threads trace at once, each through its own Registry, while another
// thread looks settings up: every line arrives whole, and a trace line
// leaves the caller's error text alone.
TEST_F(ConcurrencyFiles, TraceFromThreads)
{
    std::string log = (dir / "trace.log").string();
    std::string path = write_profile("odbc.ini", "{settings}\nlog_file = " + log + "\n[Sales]\nDatabase = x\n");
    constexpr int kLines = 200;
    std::atomic<int> error_text_changed{0};
    on_threads([&](int t) {
        Registry *registry = open_registry();
        set_config(registry, path.c_str());
        std::strcpy(registry->error_text, "the caller's own text");
        for (int i = 0; i < kLines; i++) {
            if (t == kThreads - 1) {
                char value[16];
                get_profile_string(registry, 2, "Sales", "Database", "", value, sizeof value);
                kv_test_trace_recheck();
                std::strcpy(registry->error_text, "the caller's own text");
                continue;
            }
            std::string format = "thread " + std::to_string(t) + " line " + std::to_string(i) + " %s";
            auto write_line = [&](const char *fmt, ...) {
                va_list arguments;
                va_start(arguments, fmt);
                _log_message("concurrency.cpp", i, 0, registry, fmt, arguments);
                va_end(arguments);
            };
            write_line(format.c_str(), "payload");
            if (std::strcmp(registry_error(registry), "the caller's own text") != 0)
                error_text_changed++;
        }
        close_registry(registry);
    });
    EXPECT_EQ(error_text_changed.load(), 0);
    std::ifstream in(log);
    std::string line;
    int lines = 0;
    while (std::getline(in, line)) {
        lines++;
        EXPECT_NE(line.find(" line "), std::string::npos) << line;
        EXPECT_EQ(line.substr(line.size() - 7), "payload") << line;
    }
    EXPECT_EQ(lines, (kThreads - 1) * kLines);
}

// Long buffers made on every thread at once get names of their own and
// hold their own data.
TEST_F(ConcurrencyFiles, LongBufferNamesNeverClash)
{
    std::string path = write_profile("odbc.ini", "{default}\nblob_path = " + dir.string() + "\n");
    kv_test_long_memory_limit(-1); // every buffer has its file (and its name) from the start
    std::vector<std::vector<std::string>> names(kThreads);
    std::atomic<int> wrong{0};
    kv_test_long_memory_limit(-1); // every buffer makes its file at once
    on_threads([&](int t) {
        Registry *registry = open_registry();
        set_config(registry, path.c_str());
        MemHandle *mem = kv_mem_alloc_handle(nullptr);
        for (int i = 0; i < 40; i++) {
            LongBuffer *buffer = allocate_long_buffer(mem, 0, 0, registry, -1);
            ASSERT_NE(buffer, nullptr);
            names[t].push_back(buffer->file_name);
            std::string data = "thread " + std::to_string(t) + " buffer " + std::to_string(i);
            append_to_long_buffer(buffer, data.c_str(), -3);
            rewind_long_buffer(buffer);
            char back[64];
            int32_t length = 0;
            extract_from_long_buffer(buffer, back, sizeof back, &length, 0);
            if (data != back)
                wrong++;
        }
        kv_mem_release_handle(mem);
        close_registry(registry);
    });
    kv_test_long_memory_limit(KV_LONG_MEMORY_SIZE);
    std::set<std::string> distinct;
    for (auto &list : names)
        distinct.insert(list.begin(), list.end());
    kv_test_long_memory_limit(KV_LONG_MEMORY_SIZE);
    EXPECT_EQ(distinct.size(), std::size_t{kThreads * 40});
    EXPECT_EQ(wrong.load(), 0);
}

// RAND with a seed repeats its sequence on the thread that seeded it,
// whatever the other threads draw meanwhile.
TEST(Concurrency, SeededRandRepeatsOnItsThread)
{
    auto draw = [](std::vector<double> &out) {
        MemHandle *mem = kv_mem_alloc_handle(nullptr);
        DriverStatement stmt{};
        stmt.kind = KV_KIND_STATEMENT;
        stmt.error_header = CreateErrorHeader(mem, nullptr);
        EvalContext ctx{};
        ctx.stmt = &stmt;
        ctx.mem = mem;
        const FunctionEntry *rand = sql92_get_function_info(sql92_get_function_id("RAND", 0));
        auto call = [&](int32_t argc, Value **argv) {
            Value *result = nullptr;
            if (setjmp(ctx.jump) == 0)
                result = execute_function(rand, &ctx, argc, argv, 0, nullptr);
            return result ? result->data.d : -1.0;
        };
        auto *seed = static_cast<Value *>(newNode(sizeof(Value), KV_NODE_VALUE, mem));
        seed->type = VT_INTEGER;
        seed->data.i = 7;
        out.push_back(call(1, &seed));
        for (int i = 0; i < 200; i++)
            out.push_back(call(0, nullptr));
        kv_mem_release_handle(mem);
    };
    std::vector<double> alone;
    draw(alone);
    std::vector<std::vector<double>> drawn(kThreads);
    on_threads([&](int t) { draw(drawn[t]); });
    for (auto &sequence : drawn)
        EXPECT_EQ(sequence, alone);
}

// A failure injected on one thread fails that thread's allocation only.
TEST(Concurrency, AllocationFailureStaysOnItsThread)
{
    kv_test_fail_allocation(1);
    std::thread other([] {
        MemHandle *mem = kv_mem_alloc_handle(nullptr);
        EXPECT_NE(mem, nullptr);
        kv_mem_release_handle(mem);
    });
    other.join();
    EXPECT_EQ(kv_mem_alloc_handle(nullptr), nullptr) << "the injection waits for this thread";
    kv_test_fail_allocation(0);
}

} // namespace
