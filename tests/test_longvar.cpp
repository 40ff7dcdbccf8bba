// SPDX-License-Identifier: MIT
// Long data buffers through real temporary files in a test directory: names,
// exclusive creation, descriptors, clones, and the SQLGetData reading rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "file_size_limit.h"
#include "syscall_failure.h"
#include "internal.h"

namespace fs = std::filesystem;

namespace {

// Counts the entries of /proc/self/fd. The iterator's own descriptor is counted every time, so
// differences between counts stay exact.
int open_descriptors()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : fs::directory_iterator("/proc/self/fd"))
        count++;
    return count;
}

// The expected file name: the directory, "blob", the process id and the counter, each as at least
// five hex digits, then ".tmp".
std::string name_for(const std::string &directory, unsigned counter)
{
    char name[256];
    std::snprintf(name, sizeof name, "%s/blob%05x%05x.tmp", directory.c_str(), static_cast<unsigned>(getpid()),
                  counter);
    return name;
}

// The counter digits of a name formed by the library.
unsigned counter_of(const LongBuffer *buffer)
{
    // The name formed for counter 0 in the same directory, less its last nine characters (five
    // counter digits and ".tmp"), leaves the prefix ending in the process id. The remaining text
    // before ".tmp" is read as hex; for example, "...00012.tmp" gives 18.
    std::string name = buffer->file_name;
    std::string prefix = name_for(fs::path(name).parent_path().string(), 0);
    prefix.resize(prefix.size() - 9); // drop the counter digits and ".tmp"
    EXPECT_EQ(name.rfind(prefix, 0), 0u) << name;
    return static_cast<unsigned>(std::stoul(name.substr(prefix.size(), name.size() - prefix.size() - 4), nullptr, 16));
}

class LongBufferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a fresh directory from mkdtemp, and TearDown removes it.
        char pattern[] = "/tmp/kvlong.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        blobs = directory + "/blobs";
        fs::create_directory(blobs);
        use_profile("{default}\nblob_path = " + blobs + "\n");
        // Descriptors and live blocks are counted before the handle is made, so TearDown can check
        // that releasing it brings both back.
        descriptors = open_descriptors();
        live = kv_test_live_blocks();
        handle = kv_mem_alloc_handle(nullptr);
        // These tests are about the file: every buffer has one from the start.
        kv_test_long_memory_limit(-1);
    }
    void TearDown() override
    {
        // Restores the normal in-memory size, which SetUp had set to -1.
        kv_test_long_memory_limit(KV_LONG_MEMORY_SIZE);
        kv_test_fail_allocation(0);
        kv_mem_release_handle(handle);
        // The registry is closed only after the handle is released.
        close_registry(registry);
        EXPECT_EQ(open_descriptors(), descriptors);
        EXPECT_EQ(kv_test_live_blocks(), live);
        // The directory goes last, once every buffer's file has been closed.
        fs::remove_all(directory);
    }
    void use_profile(const std::string &text)
    {
        // The profile file is rewritten on every call. The registry is opened and pointed at it
        // only once, and tests that call this again rely on later lookups seeing the new text.
        std::ofstream(directory + "/odbc.ini") << text;
        if (!registry) {
            registry = open_registry();
            set_config(registry, (directory + "/odbc.ini").c_str());
        }
    }
    LongBuffer *make(int32_t sql_type = SQL_LONGVARCHAR, MemHandle *on = nullptr)
    {
        // The caller words 11 and 22 are distinctive values, so later checks can see that they are
        // stored and copied into clones.
        LongBuffer *buffer = allocate_long_buffer(on ? on : handle, 11, 22, registry, sql_type);
        EXPECT_NE(buffer, nullptr) << std::strerror(errno);
        return buffer;
    }
    LongBuffer *filled(const std::string &data, int32_t sql_type = SQL_LONGVARCHAR, MemHandle *on = nullptr)
    {
        LongBuffer *buffer = make(sql_type, on);
        // Appends the data, then rewinds, so reads start at position 0.
        EXPECT_EQ(append_to_long_buffer(buffer, data.data(), static_cast<int32_t>(data.size())), 0);
        EXPECT_EQ(rewind_long_buffer(buffer), 0);
        return buffer;
    }
    // The file's name is removed as soon as the file is made, so the directory stays empty while
    // buffers are open.
    bool blob_directory_empty() { return fs::is_empty(blobs); }

    std::string directory;
    std::string blobs;
    Registry *registry = nullptr;
    MemHandle *handle = nullptr;
    int descriptors = 0;
    long live = 0;
};

TEST_F(LongBufferTest, DriverCallbacksTakeTheReadAndRewindFunctions)
{
    DriverConnection connection{};
    connection.read_long_data = extract_from_long_buffer;
    connection.rewind_long_data = rewind_long_buffer;
    LongBuffer *buffer = filled("via the driver");
    char destination[32];
    int32_t length = 0;
    EXPECT_EQ(connection.read_long_data(buffer, destination, sizeof destination, &length, 0), 0);
    EXPECT_STREQ(destination, "via the driver");
    EXPECT_EQ(connection.rewind_long_data(buffer), 0);
    EXPECT_EQ(buffer->position, 0);
}

TEST_F(LongBufferTest, CreatesAnUnnamedOwnerOnlyFile)
{
    // Two buffers made one after the other must get consecutive counters.
    LongBuffer *first = make();
    LongBuffer *second = make(SQL_LONGVARBINARY);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->mem, handle);
    EXPECT_EQ(first->caller_word1, 11);
    EXPECT_EQ(first->caller_word2, 22);
    EXPECT_EQ(first->profile, registry);
    EXPECT_EQ(first->sql_type, SQL_LONGVARCHAR);
    EXPECT_EQ(first->position, 0);
    EXPECT_EQ(long_buffer_length(first), 0);
    EXPECT_EQ(first->is_null, 0);

    unsigned counter = counter_of(first);
    EXPECT_EQ(std::string(first->file_name), name_for(blobs, counter));
    EXPECT_EQ(std::string(second->file_name), name_for(blobs, counter + 1));
    EXPECT_TRUE(blob_directory_empty());
    struct stat status;
    // stat by name fails because the name is already gone. fstat on the open stream shows 0 links
    // and mode 0600, so only the owner can read or write the file.
    EXPECT_EQ(stat(first->file_name, &status), -1);
    ASSERT_EQ(fstat(fileno(first->file), &status), 0);
    EXPECT_EQ(status.st_nlink, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(LongBufferTest, NameFormatPadsToFiveDigits)
{
    // Counter 0 gives five zero digits, with the process id padded the same way.
    EXPECT_EQ(name_for("/d", 0), "/d/blob" + [] {
        char pid[16];
        std::snprintf(pid, sizeof pid, "%05x", static_cast<unsigned>(getpid()));
        return std::string(pid);
    }() + "00000.tmp");
    LongBuffer *buffer = make();
    std::string name = fs::path(buffer->file_name).filename().string();
    EXPECT_GE(name.size(), std::string("blob0000000000.tmp").size());
    // Only characters from "blob", hex digits and ".tmp" may appear in the file part of the name.
    EXPECT_EQ(name.find_first_not_of("blob0123456789abcdef.tmp"), std::string::npos) << name;
}

// buffer_length is passed as given; result is 1 while data remains and 0 at the end; reported is
// the length left before the call.
struct Step {
    int32_t buffer_length;
    int binary;
    int result;
    int32_t reported;
    std::string delivered; // bytes written, terminator excluded
};

void run_steps(LongBuffer *buffer, const std::vector<Step> &steps)
{
    int n = 0;
    for (const Step &step : steps) {
        SCOPED_TRACE("step " + std::to_string(++n));
        // The destination is pre-filled with '@', so any byte written past what was delivered
        // shows up.
        std::vector<char> destination(64, '@');
        int32_t reported = -99;
        EXPECT_EQ(extract_from_long_buffer(buffer, destination.data(), step.buffer_length, &reported, step.binary),
                  step.result);
        EXPECT_EQ(reported, step.reported);
        EXPECT_EQ(std::string(destination.data(), step.delivered.size()), step.delivered);
        std::size_t after = step.delivered.size();
        // Character data is terminated; binary data is not, and nothing beyond is touched.
        EXPECT_EQ(destination[after], step.binary || step.buffer_length <= 0 ? '@' : '\0');
        EXPECT_EQ(destination[after + 1], '@');
    }
}

TEST_F(LongBufferTest, CharacterPiecesFollowGetDataRules)
{
    LongBuffer *buffer = make();
    ASSERT_EQ(append_to_long_buffer(buffer, "hello", SQL_NTS), 0);
    EXPECT_EQ(long_buffer_length(buffer), 5);
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    // With length 3, a character read delivers "he" plus a terminator, returns 1 and reports all 5
    // bytes left. The next read delivers "llo" and reports 3. Past the end, reads return 0 with 0
    // reported.
    run_steps(buffer, {{3, 0, 1, 5, "he"}, {10, 0, 0, 3, "llo"}, {10, 0, 0, 0, ""}, {10, 0, 0, 0, ""}});
    EXPECT_EQ(buffer->position, 5);
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    // Length 1 has room only for the terminator: nothing is delivered, 1 is returned and 5 bytes
    // are reported.
    run_steps(buffer, {{1, 0, 1, 5, ""}, {6, 0, 0, 5, "hello"}});
}

TEST_F(LongBufferTest, BinaryPiecesFillTheWholeBuffer)
{
    LongBuffer *buffer = filled("hello", SQL_LONGVARBINARY);
    run_steps(buffer, {{5, 1, 0, 5, "hello"}});
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    // A binary read fills all 4 bytes with "hell" and writes no terminator; the last byte follows,
    // then 0 is reported at the end.
    run_steps(buffer, {{4, 1, 1, 5, "hell"}, {4, 1, 0, 1, "o"}, {4, 1, 0, 0, ""}});
}

TEST_F(LongBufferTest, BufferTooSmallForDataReportsWhatRemains)
{
    LongBuffer *buffer = filled("hello");
    // Zero and negative lengths deliver nothing, return 1 and report 5. After "h" has been read, 4
    // remain, and INT32_MAX in binary mode takes the rest.
    run_steps(buffer, {{0, 0, 1, 5, ""}, {-7, 0, 1, 5, ""}, {-1, 1, 1, 5, ""}, {0, 1, 1, 5, ""},
                       {2, 0, 1, 5, "h"}, {0, 0, 1, 4, ""}, {INT32_MAX, 1, 0, 4, "ello"}});
    // With a null destination and no length out, the call still returns 1, since data remains.
    EXPECT_EQ(extract_from_long_buffer(buffer, nullptr, 10, nullptr, 0), 1);
}

TEST_F(LongBufferTest, SixteenBitPiecesWidenEachByte)
{
    LongBuffer *buffer = filled("h\xe9llo");
    uint16_t units[8];
    std::fill(std::begin(units), std::end(units), 0xAAAA);
    int32_t reported = 0;
    // Three units hold two widened bytes and a terminator. 0xE9 widens to 0x00E9, not
    // sign-extended, and the fourth unit stays untouched.
    EXPECT_EQ(extract_from_long_nbuffer(buffer, units, 3, &reported, 0), 1);
    EXPECT_EQ(reported, 5);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 4), (std::vector<uint16_t>{'h', 0xE9, 0, 0xAAAA}));
    EXPECT_EQ(extract_from_long_nbuffer(buffer, units, 8, &reported, 0), 0);
    EXPECT_EQ(reported, 3);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 4), (std::vector<uint16_t>{'l', 'l', 'o', 0}));

    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    std::fill(std::begin(units), std::end(units), 0xAAAA);
    // A binary wide read of 5 units fills all five with no terminator, so the sixth unit keeps its
    // fill.
    EXPECT_EQ(extract_from_long_nbuffer(buffer, units, 5, &reported, 1), 0);
    EXPECT_EQ(std::vector<uint16_t>(units, units + 6), (std::vector<uint16_t>{'h', 0xE9, 'l', 'l', 'o', 0xAAAA}));
}

TEST_F(LongBufferTest, NullValueReportsNullDataOnce)
{
    LongBuffer *buffer = make();
    buffer->is_null = 1;
    char destination[8] = "@@@@@@@";
    int32_t reported = 0;
    // The first read of a null value reports SQL_NULL_DATA; later reads report 0, and the
    // destination is never written.
    EXPECT_EQ(extract_from_long_buffer(buffer, destination, 8, &reported, 0), 0);
    EXPECT_EQ(reported, SQL_NULL_DATA);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(extract_from_long_buffer(buffer, destination, 8, &reported, 0), 0);
        EXPECT_EQ(reported, 0);
    }
    EXPECT_EQ(extract_from_long_buffer(buffer, destination, 8, nullptr, 0), 0);
    EXPECT_STREQ(destination, "@@@@@@@");
}

TEST_F(LongBufferTest, AppendRefusesWhatItCannotStore)
{
    LongBuffer *binary = make(SQL_LONGVARBINARY);
    // A binary buffer refuses SQL_NTS and negative lengths, as well as null data with a nonzero
    // length. Null with length 0 is a no-op that succeeds.
    EXPECT_EQ(append_to_long_buffer(binary, "abc", SQL_NTS), -1);
    EXPECT_EQ(append_to_long_buffer(binary, "abc", -5), -1);
    EXPECT_EQ(append_to_long_buffer(binary, nullptr, 3), -1);
    EXPECT_EQ(append_to_long_buffer(binary, nullptr, 0), 0);
    EXPECT_EQ(long_buffer_length(binary), 0);

    // A write that does not reach the file fails at once (here a file-size
    // limit stands for a full disk) and adds nothing.
    LongBuffer *limited = make();
    ASSERT_EQ(append_to_long_buffer(limited, "head", 4), 0);
    std::string big(4096, 'x');
    int rc;
    {
        // The limit applies only inside this block, so the appends after it write normally.
        FileSizeLimit limit(1024);
        rc = append_to_long_buffer(limited, big.data(), static_cast<int32_t>(big.size()));
    }
    EXPECT_EQ(rc, -1);
    // The failed append left the length at 4, and "tail" follows "head" directly, so no part of
    // the big write stayed in the value.
    EXPECT_EQ(long_buffer_length(limited), 4);
    ASSERT_EQ(append_to_long_buffer(limited, "tail", SQL_NTS), 0);
    ASSERT_EQ(rewind_long_buffer(limited), 0);
    char back[16];
    int32_t reported = 0;
    EXPECT_EQ(extract_from_long_buffer(limited, back, sizeof back, &reported, 0), 0);
    EXPECT_STREQ(back, "headtail");

    // The length is a 32-bit count: an append that would wrap it is refused whole.
    binary->length = INT32_MAX - 2;
    // Only 2 bytes fit below INT32_MAX, so the 5-byte append is refused and the length is
    // unchanged.
    EXPECT_EQ(append_to_long_buffer(binary, "abcde", 5), -1);
    EXPECT_EQ(long_buffer_length(binary), INT32_MAX - 2);
}

TEST_F(LongBufferTest, ShortReadFailsWithoutMovingThePosition)
{
    LongBuffer *buffer = filled("hello");
    // The forged length makes the read come up short. Both the byte read and the wide read return
    // -1 and leave the position at 0.
    buffer->length = 10; // claims more than the file holds
    char destination[32];
    int32_t reported = 0;
    EXPECT_EQ(extract_from_long_buffer(buffer, destination, sizeof destination, &reported, 0), -1);
    EXPECT_EQ(buffer->position, 0);
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    EXPECT_EQ(extract_from_long_nbuffer(buffer, reinterpret_cast<uint16_t *>(destination), 16, &reported, 0), -1);
    EXPECT_EQ(buffer->position, 0);
}

TEST_F(LongBufferTest, LargeValueComesBackPieceByPiece)
{
    std::string data(1 << 20, '\0');
    // The pattern never produces a zero byte, so each piece can be appended as a C string below.
    for (std::size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>('a' + (i * 7 + i / 13) % 26);
    LongBuffer *buffer = make();
    // 1 MiB is written as sixteen appends of 65536 bytes each.
    for (std::size_t at = 0; at < data.size(); at += 65536)
        ASSERT_EQ(append_to_long_buffer(buffer, data.data() + at, 65536), 0);
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    std::string back;
    std::vector<char> piece(1000);
    int32_t reported = 0;
    int rc;
    do {
        int32_t expected = static_cast<int32_t>(data.size() - back.size());
        // A 1000-byte character buffer takes 999 bytes plus a terminator. Each call reports the
        // bytes left before it, which is the data size minus what has been read so far.
        rc = extract_from_long_buffer(buffer, piece.data(), 1000, &reported, 0);
        ASSERT_GE(rc, 0);
        ASSERT_EQ(reported, expected);
        back += piece.data();
    } while (rc == 1);
    EXPECT_EQ(back, data);
}

TEST_F(LongBufferTest, CloneOnTheSameHandleSharesTheBuffer)
{
    LongBuffer *buffer = filled("shared");
    int before = open_descriptors();
    // A clone on the same handle returns the same buffer with one more reference. The first
    // kv_mem_free only drops that reference and leaves the file open; the second closes it.
    EXPECT_EQ(clone_long_buffer(buffer, handle), buffer);
    kv_mem_free(handle, buffer);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_NE(buffer->file, nullptr);
    kv_mem_free(handle, buffer);
    EXPECT_EQ(open_descriptors(), before - 1);
}

TEST_F(LongBufferTest, CloneOnAnotherHandleOutlivesTheSource)
{
    MemHandle *source_handle = kv_mem_alloc_handle(handle);
    MemHandle *clone_handle = kv_mem_alloc_handle(handle);
    LongBuffer *source = filled("0123456789", SQL_LONGVARCHAR, source_handle);
    // The scratch contents must be carried into the clone.
    std::memcpy(source->scratch, "scratch", 8);
    char destination[16];
    int32_t reported = 0;
    // Reading 3 bytes ("012" plus a terminator) moves the position to 3, which the clone must
    // copy.
    ASSERT_EQ(extract_from_long_buffer(source, destination, 4, &reported, 0), 1);
    EXPECT_STREQ(destination, "012");

    unsigned counter = counter_of(source);
    LongBuffer *clone = clone_long_buffer(source, clone_handle);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, source);
    // The clone gets a file of its own with the next counter, already unlinked like the source's.
    EXPECT_EQ(counter_of(clone), counter + 1);
    EXPECT_EQ(clone->mem, clone_handle);
    EXPECT_EQ(clone->caller_word1, 11);
    EXPECT_EQ(clone->profile, registry);
    EXPECT_EQ(clone->position, 3);
    EXPECT_EQ(clone->length, 10);
    EXPECT_STREQ(clone->scratch, "scratch");
    EXPECT_TRUE(blob_directory_empty());

    // Releasing the source's handle closes the source's file. The clone carries on from position 3
    // in its own file and can rewind to the start.
    kv_mem_release_handle(source_handle);
    ASSERT_EQ(extract_from_long_buffer(clone, destination, sizeof destination, &reported, 0), 0);
    EXPECT_STREQ(destination, "3456789");
    EXPECT_EQ(reported, 7);
    ASSERT_EQ(rewind_long_buffer(clone), 0);
    ASSERT_EQ(extract_from_long_buffer(clone, destination, sizeof destination, &reported, 0), 0);
    EXPECT_STREQ(destination, "0123456789");
    kv_mem_release_handle(clone_handle);
}

TEST_F(LongBufferTest, CloneSeesAppendsStillInTheStreamBuffer)
{
    MemHandle *other = kv_mem_alloc_handle(handle);
    LongBuffer *source = make();
    ASSERT_EQ(append_to_long_buffer(source, "pending", SQL_NTS), 0);
    // "pending" may still sit in the source stream's stdio buffer, yet the clone must hold it
    // after the source is freed.
    LongBuffer *clone = clone_long_buffer(source, other);
    ASSERT_NE(clone, nullptr);
    kv_mem_free(handle, source);
    char destination[16];
    int32_t reported = 0;
    ASSERT_EQ(rewind_long_buffer(clone), 0);
    EXPECT_EQ(extract_from_long_buffer(clone, destination, sizeof destination, &reported, 0), 0);
    EXPECT_STREQ(destination, "pending");
}

TEST_F(LongBufferTest, ReleasingTheHandleClosesEveryFile)
{
    MemHandle *child = kv_mem_alloc_handle(handle);
    int before = open_descriptors();
    for (int i = 0; i < 20; i++) {
        LongBuffer *buffer = filled("data " + std::to_string(i), SQL_LONGVARCHAR, child);
        // The clones on odd rounds share their source on the same handle, so the count stays at 20
        // descriptors.
        if (i % 2)
            clone_long_buffer(buffer, child); // shared on its own handle: still goes with it
    }
    EXPECT_EQ(open_descriptors(), before + 20);
    EXPECT_TRUE(blob_directory_empty());
    kv_mem_release_handle(child);
    EXPECT_EQ(open_descriptors(), before);
}

TEST_F(LongBufferTest, ClashingNamesAreSkippedAndNeverFollowed)
{
    // A regular file is planted at counter + 1, a symlink to victim at + 2 and a dangling symlink
    // at + 3. Creation must skip all three and settle on + 4.
    LongBuffer *first = make();
    unsigned counter = counter_of(first);
    std::string victim = directory + "/victim";
    std::ofstream(victim) << "victim";
    std::ofstream(name_for(blobs, counter + 1)) << "planted";
    fs::create_symlink(victim, name_for(blobs, counter + 2));
    fs::create_symlink(directory + "/dangling", name_for(blobs, counter + 3));

    LongBuffer *second = make();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(counter_of(second), counter + 4);
    ASSERT_EQ(append_to_long_buffer(second, "mine", SQL_NTS), 0);
    ASSERT_EQ(fflush(second->file), 0);

    std::ifstream planted(name_for(blobs, counter + 1));
    std::string text;
    planted >> text;
    EXPECT_EQ(text, "planted");
    std::ifstream target(victim);
    target >> text;
    EXPECT_EQ(text, "victim");
    // Neither file planted under a counter name is changed, and no file is created through the
    // dangling link. Only the three planted names remain, since the new file was unlinked.
    EXPECT_TRUE(fs::is_symlink(name_for(blobs, counter + 2)));
    EXPECT_FALSE(fs::exists(directory + "/dangling"));
    EXPECT_EQ(std::distance(fs::directory_iterator(blobs), fs::directory_iterator()), 3);
}

TEST_F(LongBufferTest, EmptyBlobPathMeansTheSystemTemporaryDirectory)
{
    // An empty blob_path, like a null registry, puts the file in P_tmpdir.
    use_profile("{default}\nblob_path =\n");
    LongBuffer *buffer = make();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(fs::path(buffer->file_name).parent_path(), fs::path(P_tmpdir));
    LongBuffer *without_profile = allocate_long_buffer(handle, 0, 0, nullptr, SQL_LONGVARCHAR);
    ASSERT_NE(without_profile, nullptr);
    EXPECT_EQ(fs::path(without_profile->file_name).parent_path(), fs::path(P_tmpdir));
    EXPECT_FALSE(fs::exists(without_profile->file_name));
}

TEST_F(LongBufferTest, DataSourceBlobPathIsUsedWhenADataSourceIsSet)
{
    fs::create_directory(directory + "/dsn");
    use_profile("{default}\nblob_path = " + blobs + "\n[Sales]\nblob_path = " + directory + "/dsn\n");
    // Once a data source is chosen, its section's blob_path overrides the {default} one.
    set_dsn(registry, "Sales");
    LongBuffer *buffer = make();
    EXPECT_EQ(fs::path(buffer->file_name).parent_path(), fs::path(directory + "/dsn"));
}

TEST_F(LongBufferTest, NoFileMeansNoBuffer)
{
    // A directory that does not exist, a path too long for file_name, and a path longer than the
    // value field.
    const std::string paths[] = {
        directory + "/missing",                              // no such directory
        std::string(110, 'x'),                              // the name would not fit file_name
        "/" + std::string(300, 'y'),                        // longer than the value field itself
    };
    for (const std::string &path : paths) {
        SCOPED_TRACE(path.substr(0, 40));
        use_profile("{default}\nblob_path = " + path + "\n");
        EXPECT_EQ(allocate_long_buffer(handle, 0, 0, registry, SQL_LONGVARCHAR), nullptr);
        EXPECT_EQ(kv_test_live_blocks(), live);
        EXPECT_EQ(open_descriptors(), descriptors);
        char name[KV_LONG_FILE_NAME_SIZE];
        // open_buffer fails on the same paths; each failure leaves no block or descriptor behind.
        EXPECT_EQ(open_buffer(registry, name), nullptr);
    }
}

TEST_F(LongBufferTest, AllocationFailureLeavesNothingBehind)
{
    LongBuffer *buffer = nullptr;
    // Fails the first allocation, then the second, and so on, until one allocation succeeds. Each
    // failed attempt must leave the block and descriptor counts as they were.
    for (long nth = 1; !buffer && nth < 100; nth++) {
        kv_test_fail_allocation(nth);
        buffer = allocate_long_buffer(handle, 0, 0, registry, SQL_LONGVARCHAR);
        kv_test_fail_allocation(0);
        if (!buffer) {
            EXPECT_EQ(kv_test_live_blocks(), live);
            EXPECT_EQ(open_descriptors(), descriptors);
        }
    }
    ASSERT_NE(buffer, nullptr);
    // Running out of memory while reading blob_path fails; it never falls
    // back to another directory.
    EXPECT_EQ(fs::path(buffer->file_name).parent_path(), fs::path(blobs));
    EXPECT_TRUE(blob_directory_empty());
}

// A file that cannot be created, or whose name cannot be removed, gives no
// buffer and keeps no block or descriptor; as root as well. Only the name
// that could not be removed stays behind.
TEST_F(LongBufferTest, FailedCreationOrUnlinkLeavesNoBuffer)
{
    // Inside the scope, the named call fails with EACCES.
    for (const char *call : {"open", "unlink"}) {
        SCOPED_TRACE(call);
        LongBuffer *buffer;
        {
            SyscallFailure failure(0, 0);
            SyscallFailure::always(call, EACCES);
            buffer = allocate_long_buffer(handle, 0, 0, registry, SQL_LONGVARCHAR);
        }
        EXPECT_EQ(buffer, nullptr);
        EXPECT_EQ(kv_test_live_blocks(), live);
        EXPECT_EQ(open_descriptors(), descriptors);
        std::size_t left = static_cast<std::size_t>(std::distance(fs::directory_iterator(blobs), {}));
        // When unlink fails, the created file keeps its name. The directory is recreated, so the
        // next round and the final make start empty.
        EXPECT_EQ(left, std::string(call) == "unlink" ? 1u : 0u);
        fs::remove_all(blobs);
        fs::create_directory(blobs);
    }
    // Once the failures end, a normal allocation works and its name is gone again.
    ASSERT_NE(make(), nullptr);
    EXPECT_TRUE(blob_directory_empty());
}

TEST_F(LongBufferTest, BareStreamsAndFileHelpers)
{
    char name[KV_LONG_FILE_NAME_SIZE];
    // open_buffer writes the name into name and returns a stream whose name is already removed.
    FILE *stream = open_buffer(registry, name);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(fs::path(name).parent_path(), fs::path(blobs));
    EXPECT_TRUE(blob_directory_empty());
    EXPECT_EQ(file_write("abcdef", 6, stream), 6u);
    // The duplicate reads the 6 bytes written through the original. After seeking to 2, only 4
    // bytes are left to read.
    FILE *copy = file_dup(stream);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(file_seek(copy, 2), 0);
    char text[8] = {};
    EXPECT_EQ(file_read(text, 8, copy), 4u);
    EXPECT_STREQ(text, "cdef");
    // A negative offset fails with -1.
    EXPECT_EQ(file_seek(stream, -1), -1);
    EXPECT_EQ(file_close(copy), 0);
    EXPECT_EQ(file_close(stream), 0);
    // Closing null gives EOF, and duplicating null gives null.
    EXPECT_EQ(file_close(nullptr), EOF);
    EXPECT_EQ(file_dup(nullptr), nullptr);
}

// Values up to KV_LONG_MEMORY_SIZE bytes stay in memory: no file, no name,
// no descriptor; the same SQLGetData rules. The append that passes the size
// moves the value into a file with the usual name and rules.
class LongBufferInMemory : public LongBufferTest {
protected:
    void SetUp() override
    {
        LongBufferTest::SetUp();
        // Puts back the in-memory size that the base SetUp had set to -1.
        kv_test_long_memory_limit(KV_LONG_MEMORY_SIZE);
    }
    std::string read_all(LongBuffer *buffer, int binary = 1)
    {
        EXPECT_EQ(rewind_long_buffer(buffer), 0);
        // One extra byte is allowed for a terminator. The reported length is clamped at 0, because
        // SQL_NULL_DATA is negative.
        std::vector<char> out(static_cast<std::size_t>(long_buffer_length(buffer)) + 1);
        int32_t length = -1;
        EXPECT_EQ(extract_from_long_buffer(buffer, out.data(), static_cast<int32_t>(out.size()), &length, binary), 0);
        return std::string(out.data(), static_cast<std::size_t>(std::max(length, 0)));
    }
};

TEST_F(LongBufferInMemory, ShortValuesNeedNoFile)
{
    LongBuffer *buffer = make();
    EXPECT_EQ(open_descriptors(), descriptors);
    ASSERT_EQ(append_to_long_buffer(buffer, "hel", 3), 0);
    ASSERT_EQ(append_to_long_buffer(buffer, "lo", SQL_NTS), 0);
    // An in-memory value has no stream and an empty file_name.
    EXPECT_EQ(buffer->file, nullptr);
    EXPECT_STREQ(buffer->file_name, "");
    EXPECT_TRUE(blob_directory_empty());
    EXPECT_EQ(open_descriptors(), descriptors);
    EXPECT_EQ(long_buffer_length(buffer), 5);

    // The pieces of the file's rules: 'he' and 5, then 'llo' and 3, then 0.
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    char piece[10];
    int32_t length = -1;
    EXPECT_EQ(extract_from_long_buffer(buffer, piece, 3, &length, 0), 1);
    EXPECT_STREQ(piece, "he");
    EXPECT_EQ(length, 5);
    EXPECT_EQ(extract_from_long_buffer(buffer, piece, 10, &length, 0), 0);
    EXPECT_STREQ(piece, "llo");
    EXPECT_EQ(length, 3);
    EXPECT_EQ(extract_from_long_buffer(buffer, piece, 10, &length, 0), 0);
    EXPECT_EQ(length, 0);
    // Binary, and widened to 16 bits.
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    EXPECT_EQ(extract_from_long_buffer(buffer, piece, 4, &length, 1), 1);
    EXPECT_EQ(std::string(piece, 4), "hell");
    ASSERT_EQ(rewind_long_buffer(buffer), 0);
    uint16_t wide[8];
    // A wide read of 8 units takes all 5 characters and ends with a 0 unit.
    EXPECT_EQ(extract_from_long_nbuffer(buffer, wide, 8, &length, 0), 0);
    EXPECT_EQ(wide[0], u'h');
    EXPECT_EQ(wide[4], u'o');
    EXPECT_EQ(wide[5], 0);

    LongBuffer *null_value = make();
    null_value->is_null = 1;
    // A null value behaves as in a file: SQL_NULL_DATA first, then 0.
    EXPECT_EQ(extract_from_long_buffer(null_value, piece, 10, &length, 0), 0);
    EXPECT_EQ(length, SQL_NULL_DATA);
    EXPECT_EQ(extract_from_long_buffer(null_value, piece, 10, &length, 0), 0);
    EXPECT_EQ(length, 0);
}

TEST_F(LongBufferInMemory, AValuePastTheSizeMovesIntoItsFile)
{
    std::string data(KV_LONG_MEMORY_SIZE, 'x');
    for (std::size_t i = 0; i < data.size(); i++)
        data[i] = static_cast<char>('a' + i % 26);
    LongBuffer *buffer = make();
    // Up to the size in pieces: still in memory.
    for (std::size_t at = 0; at < data.size(); at += 1000)
        ASSERT_EQ(append_to_long_buffer(buffer, data.data() + at,
                                        static_cast<int32_t>(std::min<std::size_t>(1000, data.size() - at))),
                  0);
    // A value of exactly KV_LONG_MEMORY_SIZE bytes still has no file.
    EXPECT_EQ(buffer->file, nullptr);
    EXPECT_EQ(read_all(buffer), data);
    // One byte more: the file, named by the usual rules and already unlinked.
    ASSERT_EQ(append_to_long_buffer(buffer, "!", 1), 0);
    // One more byte moves the value into a file, named like any other and 0600. The file holds all
    // KV_LONG_MEMORY_SIZE + 1 bytes, and appends after that go to the file.
    ASSERT_NE(buffer->file, nullptr);
    EXPECT_EQ(fs::path(buffer->file_name).parent_path(), fs::path(blobs));
    EXPECT_EQ(std::string(buffer->file_name), name_for(blobs, counter_of(buffer)));
    EXPECT_TRUE(blob_directory_empty());
    struct stat status;
    ASSERT_EQ(fstat(fileno(buffer->file), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, KV_LONG_MEMORY_SIZE + 1);
    EXPECT_EQ(read_all(buffer), data + "!");
    ASSERT_EQ(append_to_long_buffer(buffer, "?", 1), 0);
    EXPECT_EQ(read_all(buffer), data + "!?");
}

// Without a usable blob_path directory a short value still works; the
// append that would need the file fails and leaves the value as it was.
TEST_F(LongBufferInMemory, NoFileFailsOnlyTheAppendThatNeedsIt)
{
    use_profile("{default}\nblob_path = " + directory + "/missing\n");
    // Allocation still succeeds with a missing directory, because no file is needed until the
    // value grows past the limit.
    LongBuffer *buffer = make();
    ASSERT_NE(buffer, nullptr);
    ASSERT_EQ(append_to_long_buffer(buffer, "short", 5), 0);
    std::string big(KV_LONG_MEMORY_SIZE, 'b');
    // The append that would need the file returns -1; the value stays "short" with no file.
    EXPECT_EQ(append_to_long_buffer(buffer, big.data(), static_cast<int32_t>(big.size())), -1);
    EXPECT_EQ(buffer->file, nullptr);
    EXPECT_EQ(long_buffer_length(buffer), 5);
    EXPECT_EQ(read_all(buffer, 0), "short");
    // Memory running out while growing: -1, the value unchanged.
    kv_test_fail_allocation(1);
    // Failing the first allocation while the in-memory value grows gives -1 and keeps the value.
    EXPECT_EQ(append_to_long_buffer(buffer, big.data(), 1000), -1);
    kv_test_fail_allocation(0);
    EXPECT_EQ(read_all(buffer, 0), "short");
}

TEST_F(LongBufferInMemory, ClonesAndFreedBuffers)
{
    LongBuffer *source = filled("shared text");
    // The same-handle clone adds a reference, and the kv_mem_free below drops it again.
    EXPECT_EQ(clone_long_buffer(source, handle), source);
    kv_mem_free(handle, source); // the second reference

    MemHandle *other = kv_mem_alloc_handle(nullptr);
    std::memcpy(source->scratch, "scratch", 8);
    char piece[8];
    int32_t length = 0;
    // Length 7 delivers "shared" plus a terminator, which leaves the position at 6.
    ASSERT_EQ(extract_from_long_buffer(source, piece, 7, &length, 0), 1); // "shared" read
    LongBuffer *clone = clone_long_buffer(source, other);
    ASSERT_NE(clone, nullptr);
    // A clone of an in-memory value also stays in memory, with the position and scratch copied.
    EXPECT_EQ(clone->file, nullptr);
    EXPECT_EQ(clone->position, 6);
    EXPECT_STREQ(clone->scratch, "scratch");
    kv_mem_free(handle, source);
    char rest[16];
    EXPECT_EQ(extract_from_long_buffer(clone, rest, sizeof rest, &length, 0), 0);
    EXPECT_STREQ(rest, " text");

    // The struct stays allocated on other until that handle is released. After free_long_buffer,
    // reads, appends and rewinds on it return -1.
    free_long_buffer(clone);
    EXPECT_EQ(extract_from_long_buffer(clone, rest, sizeof rest, &length, 0), -1);
    EXPECT_EQ(append_to_long_buffer(clone, "x", 1), -1);
    EXPECT_EQ(rewind_long_buffer(clone), -1);
    kv_mem_release_handle(other);
}

} // namespace

