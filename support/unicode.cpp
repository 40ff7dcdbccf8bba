// SPDX-License-Identifier: MIT
/*
** The UTF-8 <-> UTF-16 codec. Decoding follows the Unicode Standard's
** well-formed byte sequences (table 3-7): the second byte's range depends on
** the first, which rules out overlong forms, surrogates and code points above
** U+10FFFF, and an ill-formed sequence is replaced by one U+FFFD per maximal
** subpart (the practice the standard recommends and WHATWG's decoder uses).
** Runs of ASCII are copied eight bytes at a time.
*/
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace {

constexpr uint32_t replacement = KV_REPLACEMENT_CHARACTER;

// One decoding step: the character, the input it used, and whether that
// input was ill-formed, or a well-formed sequence cut by the end of the input.
struct Step {
    uint32_t cp;
    size_t length;
    bool ill_formed;
    bool cut_by_end;
};

bool in_range(unsigned char byte, unsigned char low, unsigned char high)
{
    return byte >= low && byte <= high;
}

// Reads s[0] unchecked, so n must be at least 1. The returned length is never 0, so callers' loops
// always advance. For example, E2 82 AC gives need 2 and cp 0x2, then (0x2 << 6) | 0x02 = 0x82,
// then (0x82 << 6) | 0x2C = 0x20AC, with length 3.
Step decode_utf8(const unsigned char *s, size_t n)
{
    unsigned char lead = s[0];
    if (lead < 0x80) return {lead, 1, false, false};

    size_t need;
    uint32_t cp;
    unsigned char low = 0x80, high = 0xBF; // allowed range of the second byte
    if (in_range(lead, 0xC2, 0xDF)) {
        need = 1;
        cp = lead & 0x1F;
    } else if (in_range(lead, 0xE0, 0xEF)) {
        need = 2;
        cp = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;  // no overlong forms
        if (lead == 0xED) high = 0x9F; // no surrogates
    } else if (in_range(lead, 0xF0, 0xF4)) {
        need = 3;
        cp = lead & 0x07;
        if (lead == 0xF0) low = 0x90;  // no overlong forms
        if (lead == 0xF4) high = 0x8F; // nothing above U+10FFFF
    } else {
        return {replacement, 1, true, false}; // a continuation byte, C0, C1 or F5..FF
    }

    // `used` counts the bytes taken so far, lead included. On ill-formed input it is the length of
    // the maximal subpart: for E0 80, the 0x80 fails the A0..BF range at used 1, so only the lead
    // is consumed and 0x80 later yields its own U+FFFD.
    size_t used = 1;
    for (; used <= need; used++) {
        // Every byte read so far was valid, so the input merely ended early. For example, E2 82
        // with n 2 returns length 2 with cut_by_end set.
        if (used == n) return {replacement, used, true, true};
        unsigned char byte = s[used];
        if (used == 1 ? !in_range(byte, low, high) : !in_range(byte, 0x80, 0xBF))
            return {replacement, used, true, false};
        cp = (cp << 6) | (byte & 0x3F);
    }
    return {cp, used, false, false};
}

bool is_high_surrogate(uint32_t u)
{
    return u >= 0xD800 && u <= 0xDBFF;
}

bool is_low_surrogate(uint32_t u)
{
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Needs n of at least 1. For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600
// with length 2. A high surrogate as the last unit is marked cut_by_end, so a streaming caller can
// wait for its pair.
Step decode_utf16(const uint16_t *s, size_t n)
{
    uint32_t unit = s[0];
    if (is_high_surrogate(unit)) {
        if (n < 2) return {replacement, 1, true, true};
        if (is_low_surrogate(s[1])) return {0x10000 + ((unit - 0xD800) << 10) + (s[1] - 0xDC00u), 2, false, false};
        return {replacement, 1, true, false};
    }
    if (is_low_surrogate(unit)) return {replacement, 1, true, false};
    return {unit, 1, false, false};
}

bool encodable(uint32_t cp)
{
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
}

size_t utf8_size(uint32_t cp)
{
    // Three bytes, because the encoders write the replacement character in place of a surrogate or
    // out-of-range value.
    if (!encodable(cp)) return 3;
    return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
}

size_t utf16_size(uint32_t cp)
{
    return encodable(cp) && cp >= 0x10000 ? 2 : 1;
}

// The length of the run of ASCII bytes at the head of `s`, at most `n`.
size_t ascii_run(const unsigned char *s, size_t n)
{
    size_t i = 0;
    // Reads eight bytes through memcpy, so no aligned access is needed. Any set high bit stops the
    // word loop, and the byte loop below then finds the exact position.
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, s + i, 8);
        if (word & 0x8080808080808080ull) break;
    }
    while (i < n && s[i] < 0x80) i++;
    return i;
}

size_t ascii_run16(const uint16_t *s, size_t n)
{
    size_t i = 0;
    while (i < n && s[i] < 0x80) i++;
    return i;
}

} // namespace

// Returns the bytes consumed, which is at least 1, and stores the replacement character for
// ill-formed input.
size_t kv_utf8_decode(const char *s, size_t n, uint32_t *cp)
{
    Step step = decode_utf8(reinterpret_cast<const unsigned char *>(s), n);
    *cp = step.cp;
    return step.length;
}

// `out` needs room for four bytes. For example, 0x20AC becomes E2 82 AC.
size_t kv_utf8_encode(uint32_t cp, char out[4])
{
    if (!encodable(cp)) cp = replacement;
    auto *o = reinterpret_cast<unsigned char *>(out);
    if (cp < 0x80) {
        o[0] = static_cast<unsigned char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        o[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        o[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        o[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        o[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        o[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        return 3;
    }
    o[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    o[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    o[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    o[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
}

size_t kv_utf16_decode(const uint16_t *s, size_t n, uint32_t *cp)
{
    Step step = decode_utf16(s, n);
    *cp = step.cp;
    return step.length;
}

// For example, 0x1F600 minus 0x10000 is 0xF600, giving D800 | 0x3D = D83D and DC00 | 0x200 = DE00.
size_t kv_utf16_encode(uint32_t cp, uint16_t out[2])
{
    if (!encodable(cp)) cp = replacement;
    if (cp < 0x10000) {
        out[0] = static_cast<uint16_t>(cp);
        return 1;
    }
    cp -= 0x10000;
    out[0] = static_cast<uint16_t>(0xD800 | (cp >> 10));
    out[1] = static_cast<uint16_t>(0xDC00 | (cp & 0x3FF));
    return 2;
}

// Returns the input bytes consumed, with the units written in *written. It stops when the output
// is full or, when final is 0, before a sequence cut by the end of the input, so the caller can
// pass those bytes again together with more input.
size_t kv_utf8_to_utf16(const char *in, size_t in_bytes, uint16_t *out, size_t out_units, int final,
                        size_t *written)
{
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    size_t i = 0, o = 0;
    while (i < in_bytes && o < out_units) {
        // Each ASCII byte becomes one unit, so the run is bounded by whichever of input and output
        // space is smaller.
        size_t run = ascii_run(s + i, std::min(in_bytes - i, out_units - o));
        for (size_t k = 0; k < run; k++) out[o + k] = s[i + k];
        i += run;
        o += run;
        if (i == in_bytes || o == out_units) break;
        if (s[i] < 0x80) continue;
        Step step = decode_utf8(s + i, in_bytes - i);
        // When final is set, a cut sequence is consumed and becomes one replacement character.
        if (step.cut_by_end && !final) break;
        // Stops before a pair that does not fit whole. `i` is left at that character, so the next
        // call resumes there.
        if (utf16_size(step.cp) > out_units - o) break;
        o += kv_utf16_encode(step.cp, out + o);
        i += step.length;
    }
    if (written) *written = o;
    return i;
}

// Works like kv_utf8_to_utf16 but on UTF-16 input. Lone surrogates become three-byte replacements,
// and a high surrogate at the end waits when final is 0.
size_t kv_utf16_to_utf8(const uint16_t *in, size_t in_units, char *out, size_t out_bytes, int final,
                        size_t *written)
{
    size_t i = 0, o = 0;
    while (i < in_units && o < out_bytes) {
        size_t run = ascii_run16(in + i, std::min(in_units - i, out_bytes - o));
        for (size_t k = 0; k < run; k++) out[o + k] = static_cast<char>(in[i + k]);
        i += run;
        o += run;
        if (i == in_units || o == out_bytes) break;
        if (in[i] < 0x80) continue;
        Step step = decode_utf16(in + i, in_units - i);
        if (step.cut_by_end && !final) break;
        if (utf8_size(step.cp) > out_bytes - o) break;
        o += kv_utf8_encode(step.cp, out + o);
        i += step.length;
    }
    if (written) *written = o;
    return i;
}

// Counts the units that a final conversion with unlimited room would write, using the same
// replacement rules. For example, "a" followed by E2 82 counts 1 + 1 = 2.
size_t kv_utf8_to_utf16_length(const char *in, size_t in_bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(in);
    size_t units = 0;
    for (size_t i = 0; i < in_bytes;) {
        size_t run = ascii_run(s + i, in_bytes - i);
        units += run;
        i += run;
        if (i == in_bytes) break;
        Step step = decode_utf8(s + i, in_bytes - i);
        units += utf16_size(step.cp);
        i += step.length;
    }
    return units;
}

size_t kv_utf16_to_utf8_length(const uint16_t *in, size_t in_units)
{
    size_t bytes = 0;
    for (size_t i = 0; i < in_units;) {
        Step step = decode_utf16(in + i, in_units - i);
        bytes += utf8_size(step.cp);
        i += step.length;
    }
    return bytes;
}

// Each ill-formed maximal subpart counts as one character, the same count of U+FFFD that decoding
// yields.
size_t kv_utf8_char_count(const char *s, size_t n)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    size_t chars = 0;
    for (size_t i = 0; i < n;) {
        size_t run = ascii_run(u + i, n - i);
        chars += run;
        i += run;
        if (i == n) break;
        i += decode_utf8(u + i, n - i).length;
        chars++;
    }
    return chars;
}

// Gives the byte offset after `chars` characters, stopping at n. A count of 0 gives 0.
size_t kv_utf8_char_offset(const char *s, size_t n, size_t chars)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    size_t i = 0;
    for (; i < n && chars > 0; chars--) i += decode_utf8(u + i, n - i).length;
    return i;
}

// A sequence cut by the end counts as ill-formed, so a truncated tail returns 0. Empty input
// returns 1.
int kv_utf8_is_valid(const char *s, size_t n)
{
    const auto *u = reinterpret_cast<const unsigned char *>(s);
    for (size_t i = 0; i < n;) {
        size_t run = ascii_run(u + i, n - i);
        i += run;
        if (i == n) break;
        Step step = decode_utf8(u + i, n - i);
        if (step.ill_formed) return 0;
        i += step.length;
    }
    return 1;
}
