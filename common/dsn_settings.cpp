// SPDX-License-Identifier: MIT
/*
** The shared data-source settings: flag words, the scrambled password form
** and the database parameter buffer of an attach.
*/
#include "dsn_settings.h"

#include <ibase.h>

#include <algorithm>
#include <cctype>
#include <cstdint>

#include <strings.h>

namespace kvdsn {

namespace {

// Strips spaces and tabs only. An empty or all-blank text gives an empty view.
std::string_view trimmed(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t");
    if (start == text.npos) return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

bool same_word(std::string_view text, const char *word)
{
    // The lengths must match first, so a prefix such as "ye" never matches "yes".
    return text.size() == std::char_traits<char>::length(word) && strncasecmp(text.data(), word, text.size()) == 0;
}

constexpr std::string_view open_marker = "KVZ1:"; // five characters
constexpr std::string_view close_marker = ":Z1";  // three characters
constexpr std::string_view scramble_key = "zorv";

bool is_hex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The caller has already checked the digit with is_hex. OR-ing 0x20 folds 'A' to 'F' to lower
// case, so 'B' and 'b' both give 11.
int hex_value(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

// Exchanges the two 4-bit halves, so 0x4A becomes 0xA4. Applying it twice restores the byte.
unsigned char swap_halves(unsigned char b) { return static_cast<unsigned char>((b << 4) | (b >> 4)); }

// One item: code byte, length byte, value. A length byte holds at most 255.
void add_text(std::string &dpb, char code, std::string_view text)
{
    text = text.substr(0, 255);
    dpb += code;
    dpb += char(static_cast<unsigned char>(text.size()));
    dpb += text;
}

void add_number(std::string &dpb, char code, std::int32_t value)
{
    // A number item is the code, a length of 4, then the value. Dialect 3 gives the code followed
    // by 04 03 00 00 00.
    dpb += code;
    dpb += char(4);
    for (int i = 0; i < 4; ++i) // little-endian, as the client reads a DPB number
        dpb += char(static_cast<std::uint32_t>(value) >> (8 * i) & 0xff);
}

} // namespace

std::optional<bool> parse_flag(std::string_view text)
{
    // The on words are tried before the off words. The two lists share no word, so the order does
    // not change the result.
    static constexpr const char *on[] = {"yes", "true", "on", "1"};
    static constexpr const char *off[] = {"no", "false", "off", "0"};
    text = trimmed(text);
    for (const char *word : on)
        if (same_word(text, word)) return true;
    for (const char *word : off)
        if (same_word(text, word)) return false;
    return std::nullopt;
}

int parse_dialect(std::string_view text)
{
    text = trimmed(text);
    // Only an exact "1" or "2" after trimming selects those dialects. "", "3" and "4" all give 3.
    return text == "1" ? 1 : text == "2" ? 2 : 3;
}

std::string scramble(std::string_view password)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(open_marker);
    // For each byte the halves are swapped, the result is XORed with the key byte at i modulo the
    // key length, and it is written as two lower-case hex digits. An n-byte password yields 5 + 2n
    // + 3 characters.
    for (std::size_t i = 0; i < password.size(); ++i) {
        unsigned char b = swap_halves(static_cast<unsigned char>(password[i]));
        b ^= static_cast<unsigned char>(scramble_key[i % scramble_key.size()]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    out += close_marker;
    return out;
}

std::string unscramble(std::string_view text)
{
    if (text.size() < open_marker.size() + close_marker.size() || !text.starts_with(open_marker) ||
        !text.ends_with(close_marker))
        return std::string(text);
    std::string_view hex = text.substr(open_marker.size(), text.size() - open_marker.size() - close_marker.size());
    // An odd digit count or any non-hex character also returns the text unchanged. Upper-case
    // digits are accepted, although scramble writes lower case.
    if (hex.size() % 2 != 0 || !is_hex(hex)) return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < hex.size() / 2; ++i) {
        // Undoes scramble in reverse order: XOR with the same key byte, then swap the halves back.
        auto b = static_cast<unsigned char>(hex_value(hex[2 * i]) << 4 | hex_value(hex[2 * i + 1]));
        b ^= static_cast<unsigned char>(scramble_key[i % scramble_key.size()]);
        out += char(swap_halves(b));
    }
    return out;
}

std::string attach_parameters(const AttachParameters &p)
{
    // The version byte always comes first. The user, password and role items follow only when they
    // are not empty.
    std::string dpb(1, char(isc_dpb_version1));
    if (!p.user.empty()) add_text(dpb, isc_dpb_user_name, p.user);
    if (!p.password.empty()) add_text(dpb, isc_dpb_password, p.password);
    if (!p.role.empty()) add_text(dpb, isc_dpb_sql_role_name, p.role);
    // The character set and dialect items are always sent. A dialect other than 1 or 2 goes out as
    // 3.
    add_text(dpb, isc_dpb_lc_ctype, p.charset.empty() ? std::string_view(default_charset) : std::string_view(p.charset));
    add_number(dpb, isc_dpb_sql_dialect, p.dialect == 1 || p.dialect == 2 ? p.dialect : 3);
    // The unsigned time-out is cast to int32_t to fit the 4-byte item.
    if (p.connect_timeout) add_number(dpb, isc_dpb_connect_timeout, static_cast<std::int32_t>(p.connect_timeout));
    if (!p.wire_crypt.empty()) add_text(dpb, isc_dpb_config, "WireCrypt = " + p.wire_crypt);
    return dpb;
}

std::optional<std::string> parse_setting(std::string_view text, std::span<const char *const> words)
{
    text = trimmed(text);
    if (text.empty()) return std::string();
    for (const char *word : words)
        if (same_word(text, word)) return std::string(word);
    return std::nullopt;
}

std::optional<std::string> parse_wire_crypt(std::string_view text) { return parse_setting(text, wire_crypt_settings); }

} // namespace kvdsn
