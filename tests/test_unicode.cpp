// SPDX-License-Identifier: MIT
// The UTF-8 <-> UTF-16 codec: well-formed text both ways, one U+FFFD per
// maximal subpart of ill-formed UTF-8 and per unpaired surrogate, output
// limits that never split a character, and texts converted in pieces that
// reassemble exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "internal.h"

namespace {

std::u16string to_utf16(const std::string &in, size_t out_units = 1 << 20, size_t *consumed = nullptr)
{
    std::u16string out(out_units, u'\0');
    size_t written = 0;
    size_t used = kv_utf8_to_utf16(in.data(), in.size(), reinterpret_cast<uint16_t *>(out.data()), out.size(), 1,
                                   &written);
    if (consumed) *consumed = used;
    out.resize(written);
    return out;
}

std::string to_utf8(const std::u16string &in, size_t out_bytes = 1 << 20, size_t *consumed = nullptr)
{
    std::string out(out_bytes, '\0');
    size_t written = 0;
    size_t used = kv_utf16_to_utf8(reinterpret_cast<const uint16_t *>(in.data()), in.size(), out.data(), out.size(), 1,
                                   &written);
    if (consumed) *consumed = used;
    out.resize(written);
    return out;
}

struct DecodeCase {
    const char *name;
    std::string utf8;
    std::u16string utf16; // what it decodes to, U+FFFD for each maximal subpart
    bool valid;
};

const DecodeCase decode_cases[] = {
    {"ASCII", "plain text", u"plain text", true},
    {"two-byte", "h\xC3\xA9llo", u"h\u00E9llo", true},
    {"three-byte", "\xE4\xB8\xAD\xE6\x96\x87", u"\u4E2D\u6587", true},
    {"four-byte (emoji)", "x \xF0\x9F\x98\x80 z", u"x \U0001F600 z", true},
    {"highest code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", true},
    {"a NUL is a character", std::string("a\0b", 3), std::u16string(u"a\0b", 3), true},
    {"lone continuation bytes", "\x80\xBF", u"\uFFFD\uFFFD", false},
    {"overlong two-byte", "\xC0\xAF", u"\uFFFD\uFFFD", false},
    {"overlong three-byte", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},
    {"surrogate encoded in UTF-8", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},
    {"F5..FF never begin a sequence", "\xF5\xFF", u"\uFFFD\uFFFD", false},
    {"a cut sequence is one maximal subpart", "a\xE2\x82" "b", u"a\uFFFDb", false},
    {"a cut four-byte sequence at the end", "a\xF0\x9F\x98", u"a\uFFFD", false},
    // The Unicode Standard's own example of substitution per maximal subpart.
    {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
     u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd", false},
};

TEST(Utf8ToUtf16, DecodesWellFormedTextAndReplacesEachMaximalSubpart)
{
    for (const DecodeCase &c : decode_cases) {
        SCOPED_TRACE(c.name);
        size_t consumed = 0;
        EXPECT_EQ(to_utf16(c.utf8, 1 << 20, &consumed), c.utf16);
        EXPECT_EQ(consumed, c.utf8.size());
        EXPECT_EQ(kv_utf8_to_utf16_length(c.utf8.data(), c.utf8.size()), c.utf16.size());
        EXPECT_EQ(kv_utf8_is_valid(c.utf8.data(), c.utf8.size()), c.valid ? 1 : 0);
        // Characters: the code points of the UTF-16 form.
        size_t chars = 0;
        for (size_t i = 0; i < c.utf16.size(); i++) chars += !(c.utf16[i] >= 0xDC00 && c.utf16[i] <= 0xDFFF);
        EXPECT_EQ(kv_utf8_char_count(c.utf8.data(), c.utf8.size()), chars);
        if (c.valid) {
            EXPECT_EQ(to_utf8(c.utf16), c.utf8);
        }
    }
}

TEST(Utf16ToUtf8, ReplacesUnpairedSurrogates)
{
    const struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {std::u16string{0xD83D, u'x'}, "\xEF\xBF\xBDx"},           // high surrogate without its low one
        {std::u16string{u'x', 0xDE00}, "x\xEF\xBF\xBD"},           // low surrogate alone
        {std::u16string{0xDE00, 0xD83D}, "\xEF\xBF\xBD\xEF\xBF\xBD"}, // a pair in the wrong order
        {std::u16string{u'a', 0xD83D}, "a\xEF\xBF\xBD"},           // high surrogate at the very end
    };
    for (const auto &c : cases) {
        size_t consumed = 0;
        EXPECT_EQ(to_utf8(c.utf16, 1 << 20, &consumed), c.utf8);
        EXPECT_EQ(consumed, c.utf16.size());
        EXPECT_EQ(kv_utf16_to_utf8_length(reinterpret_cast<const uint16_t *>(c.utf16.data()), c.utf16.size()),
                  c.utf8.size());
    }
}

TEST(UnicodeCodec, EncodesWhatCannotBeEncodedAsTheReplacementCharacter)
{
    char bytes[4];
    uint16_t units[2];
    for (uint32_t cp : {0xD800u, 0xDFFFu, 0x110000u, 0xFFFFFFFFu}) {
        ASSERT_EQ(kv_utf8_encode(cp, bytes), 3u);
        EXPECT_EQ(std::string(bytes, 3), "\xEF\xBF\xBD");
        ASSERT_EQ(kv_utf16_encode(cp, units), 1u);
        EXPECT_EQ(units[0], 0xFFFD);
    }
    uint32_t cp = 0;
    EXPECT_EQ(kv_utf8_decode("\xC3\xA9", 2, &cp), 2u);
    EXPECT_EQ(cp, 0xE9u);
    const uint16_t pair[] = {0xD83D, 0xDE00};
    EXPECT_EQ(kv_utf16_decode(pair, 2, &cp), 2u);
    EXPECT_EQ(cp, 0x1F600u);
}

TEST(UnicodeCodec, NeverSplitsACharacterAtTheEndOfTheOutput)
{
    // "a" + emoji (2 units, 4 bytes) + "b": with room for 2 units the pair
    // does not fit after "a", so only "a" is written and 1 byte consumed.
    const std::string text = "a\xF0\x9F\x98\x80" "b";
    size_t consumed = 0;
    EXPECT_EQ(to_utf16(text, 2, &consumed), u"a");
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(to_utf16(text, 3, &consumed), u"a\U0001F600");
    EXPECT_EQ(consumed, 5u);

    const std::u16string wide = u"\u00E9\U0001F600";
    EXPECT_EQ(to_utf8(wide, 5, &consumed), "\xC3\xA9"); // the 4 bytes of the emoji do not fit in 3
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(to_utf8(wide, 0, &consumed), "");
    EXPECT_EQ(consumed, 0u);
}

// A text handed over in pieces of every size converts exactly as the whole,
// when each piece's unconsumed tail is carried into the next.
TEST(UnicodeCodec, PiecesOfEverySizeReassembleExactly)
{
    const std::string text = "ab\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xE2\x82" "c\x80" "d\xF0\x9F\x98";
    const std::u16string whole = to_utf16(text);
    for (size_t piece = 1; piece <= text.size(); piece++) {
        SCOPED_TRACE("piece of " + std::to_string(piece) + " bytes");
        std::u16string got;
        std::string pending;
        for (size_t at = 0; at < text.size(); at += piece) {
            pending += text.substr(at, piece);
            bool last = at + piece >= text.size();
            uint16_t out[64];
            size_t written = 0;
            size_t used = kv_utf8_to_utf16(pending.data(), pending.size(), out, 64, last ? 1 : 0, &written);
            got.append(reinterpret_cast<char16_t *>(out), written);
            pending.erase(0, used);
        }
        EXPECT_TRUE(pending.empty());
        EXPECT_EQ(got, whole);
    }

    const std::u16string wide = u"x\U0001F600y\U0001F601";
    const std::string narrow = to_utf8(wide);
    for (size_t piece = 1; piece <= wide.size(); piece++) {
        std::string got;
        std::u16string pending;
        for (size_t at = 0; at < wide.size(); at += piece) {
            pending += wide.substr(at, piece);
            bool last = at + piece >= wide.size();
            char out[64];
            size_t written = 0;
            size_t used = kv_utf16_to_utf8(reinterpret_cast<const uint16_t *>(pending.data()), pending.size(), out,
                                           sizeof out, last ? 1 : 0, &written);
            got.append(out, written);
            pending.erase(0, used);
        }
        EXPECT_EQ(got, narrow) << "pieces of " << piece << " units";
    }
}

TEST(UnicodeCodec, CharacterOffsetsNeverFallInsideASequence)
{
    const std::string text = "h\xC3\xA9llo\xF0\x9F\x98\x80";
    const size_t expected[] = {0, 1, 3, 4, 5, 6, 10, 10};
    for (size_t chars = 0; chars < std::size(expected); chars++)
        EXPECT_EQ(kv_utf8_char_offset(text.data(), text.size(), chars), expected[chars]) << chars << " characters";
}

TEST(UnicodeCodec, LongAsciiRunsAroundOtherCharacters)
{
    // The eight-bytes-at-a-time path meets a non-ASCII byte at every offset.
    for (size_t at = 0; at < 24; at++) {
        std::string text(24, 'q');
        text.insert(at, "\xC3\xA9");
        std::u16string expected(24, u'q');
        expected.insert(at, 1, u'\u00E9');
        EXPECT_EQ(to_utf16(text), expected) << "at " << at;
        EXPECT_EQ(to_utf8(expected), text) << "at " << at;
        EXPECT_EQ(kv_utf8_char_count(text.data(), text.size()), 25u);
    }
}

} // namespace
