// SPDX-License-Identifier: MIT
// String buffer helpers: the ODBC copy contract, appends with a running
// length, duplication, case-blind equality, the tokenizer and the texts of
// the dynamic function codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"
#include "turkish_locale.h"

namespace {

// One row of the copy-contract table, shared by the char copies and the 16-bit-unit copy. Each row
// must give the same result and reported length through all three functions.
struct CopyCase {
    const char *source;
    // Capacity of the destination in units, counting the terminator.
    int length;
    const char *stored; // what the buffer holds afterwards; nullptr: untouched
    // The full length of the source. It is written to the out pointer even when the copy is cut or
    // nothing is stored, so a caller can size a retry.
    int reported;
    // 0 when the whole source and its terminator fit, and 1 when the text was cut or not even the
    // terminator had room.
    int result;
};

// Buffers start filled with '#', so an untouched buffer is visible.
const CopyCase copy_cases[] = {
    {"hello", 6, "hello", 5, 0},
    {"hello", 5, "hell", 5, 1},
    {"hello", 1, "", 5, 1},
    {"hello", 0, nullptr, 5, 1},
    {"", 0, nullptr, 0, 1}, // the terminator does not fit either
    {"", 1, "", 0, 0},
    {nullptr, 4, "", 0, 0},
    {"hello", -7, nullptr, 5, 1}, // a negative length is taken as 0
};

// The same rows drive the 16-bit and the 32-bit length variants, so the two must agree case by
// case.
TEST(CopyStrBuffer, FollowsTheOdbcContract)
{
    for (const CopyCase &c : copy_cases) {
        SCOPED_TRACE(std::string("source ") + (c.source ? c.source : "(null)") + ", length " +
                     std::to_string(c.length));
        // Sixteen bytes is more than any row's length, so even a call that writes to the full
        // stated capacity stays inside the array.
        char buffer[16];
        std::memset(buffer, '#', sizeof buffer);
        // Starting at -1 makes a call that skipped the length store fail the check, including on
        // rows whose reported length is 0.
        int16_t out = -1;
        EXPECT_EQ(copy_str_buffer(buffer, c.length, &out, c.source), c.result);
        EXPECT_EQ(out, c.reported);
        if (c.stored)
            EXPECT_STREQ(buffer, c.stored);
        else
            EXPECT_EQ(buffer[0], '#');

        // The buffer is refilled so that text left by the first call cannot satisfy the checks on
        // the second.
        std::memset(buffer, '#', sizeof buffer);
        int32_t out32 = -1;
        EXPECT_EQ(copy_str_bufferl(buffer, c.length, &out32, c.source), c.result);
        EXPECT_EQ(out32, c.reported);
        if (c.stored)
            EXPECT_STREQ(buffer, c.stored);
        else
            EXPECT_EQ(buffer[0], '#');
    }
}

// A null destination only measures the source: with capacity 100 the 3 bytes would fit, so the
// result is 0, and with capacity 0 it is 1. A null out pointer still lets the copy happen.
TEST(CopyStrBuffer, NullDestinationAndOutputAreAllowed)
{
    int16_t out = 0;
    EXPECT_EQ(copy_str_buffer(nullptr, 100, &out, "abc"), 0);
    EXPECT_EQ(out, 3);
    EXPECT_EQ(copy_str_buffer(nullptr, 0, &out, "abc"), 1);
    char buffer[4];
    EXPECT_EQ(copy_str_buffer(buffer, 4, nullptr, "abc"), 0);
    EXPECT_STREQ(buffer, "abc");
}

// 70000 does not fit in int16_t, and wrapping would give 70000 - 65536 = 4464, a plausible but
// wrong length. The 16-bit form clamps to INT16_MAX instead, while the 32-bit form reports the
// exact 70000.
TEST(CopyStrBuffer, SixteenBitLengthSaturatesInsteadOfWrapping)
{
    std::string big(70000, 'x');
    int16_t out = 0;
    EXPECT_EQ(copy_str_buffer(nullptr, 0, &out, big.c_str()), 1);
    EXPECT_EQ(out, INT16_MAX);
    int32_t out32 = 0;
    copy_str_bufferl(nullptr, 0, &out32, big.c_str());
    EXPECT_EQ(out32, 70000);
}

// Each source byte becomes one uint16_t unit, widened as unsigned char. The 0x2323 fill marks
// units that were never written.
TEST(CopyNstrBufferl, WritesOneUnitPerByte)
{
    for (const CopyCase &c : copy_cases) {
        SCOPED_TRACE(std::string("source ") + (c.source ? c.source : "(null)") + ", length " +
                     std::to_string(c.length));
        uint16_t buffer[16];
        std::fill(std::begin(buffer), std::end(buffer), 0x2323);
        int32_t out = -1;
        EXPECT_EQ(copy_nstr_bufferl(buffer, c.length, &out, c.source), c.result);
        EXPECT_EQ(out, c.reported);
        if (!c.stored) {
            EXPECT_EQ(buffer[0], 0x2323);
            continue;
        }
        // Checks unit by unit against the bytes of the expected text, then checks the terminating
        // zero unit right after them.
        std::size_t n = std::strlen(c.stored);
        for (std::size_t i = 0; i < n; i++)
            EXPECT_EQ(buffer[i], static_cast<unsigned char>(c.stored[i]));
        EXPECT_EQ(buffer[n], 0);
    }
    // Bytes above 0x7F must widen to 0x00E9 and 0x00FF, not sign-extend. Capacity 3 holds the two
    // units plus the terminator, so the result is 0.
    uint16_t wide[3];
    int32_t out = 0;
    EXPECT_EQ(copy_nstr_bufferl(wide, 3, &out, "\xE9\xFF"), 0);
    EXPECT_EQ(wide[0], 0x00E9);
    EXPECT_EQ(wide[1], 0x00FF);
    EXPECT_EQ(wide[2], 0);
}

// Appending "ab" three times into 5 bytes gives "ab", then "abab", and the third call finds room
// only for the terminator, so it returns 1. The running length still grows by the full 2 each time
// and ends at 6, past what the buffer holds.
TEST(CatStrBuffer, RunningLengthGrowsByTheFullSource)
{
    char buffer[5] = "";
    int16_t running = 0;
    std::vector<int> results;
    for (int i = 0; i < 3; i++)
        results.push_back(cat_str_buffer(buffer, 5, &running, "ab"));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 1}));
    EXPECT_STREQ(buffer, "abab");
    EXPECT_EQ(running, 6);
}

// The capacity passed is 6 although the array has 8 bytes. After "abc" only "de" fits before the
// terminator at index 5, while the running length becomes 3 + 5 = 8.
TEST(CatStrBuffer, CutsAtTheBufferAndNeverPassesIt)
{
    char buffer[8] = "abc";
    int16_t running = 3;
    EXPECT_EQ(cat_str_buffer(buffer, 6, &running, "defgh"), 1);
    EXPECT_STREQ(buffer, "abcde");
    EXPECT_EQ(running, 8);

    // A running length that understates the text in the buffer cannot push
    // past it, and the bytes it drops make the result a cut.
    char small[6] = "abcd";
    // The write lands after the four bytes already present, not at offset 0, so only 'x' fits
    // before the terminator in 6 bytes.
    int16_t understated = 0;
    EXPECT_EQ(cat_str_buffer(small, 6, &understated, "xyz"), 1);
    EXPECT_STREQ(small, "abcdx");

    // With no destination, only the running length advances, 2 + 3 = 5. That is within capacity
    // 10, so the result is 0.
    int16_t only_length = 2;
    EXPECT_EQ(cat_str_buffer(nullptr, 10, &only_length, "xyz"), 0);
    EXPECT_EQ(only_length, 5);
    // A null source adds nothing to the length, and capacity 0 alone makes the result 1.
    EXPECT_EQ(cat_str_buffer(buffer, 0, &only_length, nullptr), 1);
    EXPECT_EQ(only_length, 5);
}

// Copies are allocated on the handle, so each one counts as a live block, including the empty
// string made for a null source. Releasing the handle frees both copies without a separate free
// for each.
TEST(StringDuplicate, CopiesOntoTheHandle)
{
    MemHandle *h = kv_mem_alloc_handle(nullptr);
    long live = kv_test_live_blocks();
    char *copy = string_duplicate("text", h);
    EXPECT_STREQ(copy, "text");
    char *empty = string_duplicate(nullptr, h);
    EXPECT_STREQ(empty, "");
    EXPECT_EQ(kv_test_live_blocks(), live + 2);
    // While kv_test_fail_allocation(1) is in force, the duplicate returns nullptr. The call with 0
    // restores normal allocation before the handle is released.
    kv_test_fail_allocation(1);
    EXPECT_EQ(string_duplicate("text", h), nullptr);
    kv_test_fail_allocation(0);
    kv_mem_release_handle(h);
    EXPECT_EQ(kv_test_live_blocks(), live);
}

// The result is only 0 for equal ignoring case and 1 otherwise, with no ordering. Two nulls are
// equal, a null differs from an empty string, and identical non-ASCII bytes still match.
TEST(StringCompare, IsCaseBlindEquality)
{
    struct {
        const char *a, *b;
        int result;
    } cases[] = {
        {"Abc", "aBC", 0}, {"abc", "abcd", 1}, {"abcd", "abc", 1}, {"abd", "abc", 1}, {"", "", 0},
        {nullptr, nullptr, 0}, {nullptr, "", 1}, {"x", nullptr, 1}, {"\xE9", "\xE9", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(string_compare(c.a, c.b), c.result) << (c.a ? c.a : "(null)") << " / " << (c.b ? c.b : "(null)");
}

// The text is copied because safe_strtok writes into the string it scans. The first call passes
// the text and later calls pass nullptr, resuming from save.
std::vector<std::string> tokens(const char *text, const char *delims)
{
    std::string copy(text);
    std::vector<std::string> out;
    char *save = nullptr;
    for (char *t = safe_strtok(copy.data(), delims, &save); t; t = safe_strtok(nullptr, delims, &save))
        out.emplace_back(t);
    return out;
}

// Reduces a comparison to -1, 0 or 1, since the case-blind compares promise only the sign of their
// result.
int sign(int x)
{
    return (x > 0) - (x < 0);
}

// Folding covers only ASCII letters, so the order must not change with the locale. Each
// whole-string case is also run with its arguments swapped and must give the opposite sign.
TEST(AsciiFold, OrdersNamesWithoutRegardToCaseInEveryLocale)
{
    kvtest::TurkishLocale turkish; // toupper('i') is not 'I' there
    const struct {
        const char *a, *b;
        size_t n; // SIZE_MAX: the whole strings
        int order;
    } cases[] = {
        {"right", "RIGHT", SIZE_MAX, 0},   {"sql_tsi_minute", "SQL_TSI_MINUTE", SIZE_MAX, 0},
        {"abc", "abd", SIZE_MAX, -1},      {"abc", "ab", SIZE_MAX, 1},
        {"ab", "ABC", 2, 0},               {"\xC9", "\xE9", SIZE_MAX, -1}, // non-ASCII bytes are not folded
        {nullptr, "", SIZE_MAX, -1},       {nullptr, nullptr, SIZE_MAX, 0},
        {"[a]", "[A]", SIZE_MAX, 0},       {"a_", "A@", SIZE_MAX, 1}, // '_' sorts after '@'
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.a ? c.a : "(null)") + " / " + (c.b ? c.b : "(null)"));
        // A row whose n is SIZE_MAX compares the whole strings. Otherwise only the first n bytes
        // are compared, so "ab" and "ABC" with n = 2 are equal.
        int got = c.n == SIZE_MAX ? kv_ascii_casecmp(c.a, c.b) : kv_ascii_ncasecmp(c.a, c.b, c.n);
        EXPECT_EQ(sign(got), c.order);
        if (c.n == SIZE_MAX) {
            EXPECT_EQ(sign(kv_ascii_casecmp(c.b, c.a)), -c.order);
        }
    }
    // 'i' maps to 'I' even under the Turkish locale, while bytes above 0x7F and EOF come back
    // unchanged.
    EXPECT_EQ(kv_ascii_toupper('i'), 'I');
    EXPECT_EQ(kv_ascii_tolower('I'), 'i');
    EXPECT_EQ(kv_ascii_toupper(0xE9), 0xE9);
    EXPECT_EQ(kv_ascii_tolower(-1), -1); // EOF passes through
}

// Leading, trailing and repeated delimiters never produce empty tokens, and an empty or
// all-delimiter text yields none.
TEST(SafeStrtok, SkipsRunsOfDelimiters)
{
    EXPECT_EQ(tokens(",a,,b", ","), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(tokens("one two\tthree  ", " \t"), (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(tokens(",,,", ","), std::vector<std::string>{});
    EXPECT_EQ(tokens("", ","), std::vector<std::string>{});
    EXPECT_EQ(tokens("whole", ","), std::vector<std::string>{"whole"});
}

// The failing call at the end of the text does not move save, so a later call still returns
// nullptr. A null save pointer with a null text also returns nullptr.
TEST(SafeStrtok, EndOfTextLeavesTheSavedPositionAlone)
{
    char text[] = "a;;";
    char *save = nullptr;
    EXPECT_STREQ(safe_strtok(text, ";", &save), "a");
    char *kept = save;
    EXPECT_EQ(safe_strtok(nullptr, ";", &save), nullptr);
    EXPECT_EQ(save, kept);
    char *none = nullptr;
    EXPECT_EQ(safe_strtok(nullptr, ";", &none), nullptr);
}

// A code with no text gives an empty string, which EXPECT_STREQ tells apart from a null pointer.
TEST(FunctionString, NamesTheDynamicFunctionCodes)
{
    struct {
        int code;
        const char *text;
    } cases[] = {
        {-2, "DROP_INDEX"}, {-1, "CREATE INDEX"}, {4, "ALTER TABLE"}, {19, "DELETE WHERE"},
        {32, "DROP TABLE"}, {36, "DROP VIEW"}, {38, "DYNAMIC DELETE CURSOR"}, {48, "GRANT"},
        {50, "INSERT"}, {59, "REVOKE"}, {77, "CREATE TABLE"}, {81, "DYNAMIC UPDATE CURSOR"},
        {82, "UPDATE WHERE"}, {84, "CREATE VIEW"}, {85, "SELECT CURSOR"}, {0, ""}, {1000, ""}, {-3, ""},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(function_string(c.code), c.text) << c.code;
}

} // namespace
