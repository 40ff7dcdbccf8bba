// SPDX-License-Identifier: MIT
/*
** String buffer helpers: bounded copies with the ODBC length contract, a
** handle-owned duplicator, case-blind equality, a re-entrant tokenizer and the
** dynamic-function texts of the diagnostics.
*/
#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <string_view>

#include "internal.h"

namespace {

// A null source reads as an empty text, so each copier below reports length 0 for it and writes
// only a terminator.
std::string_view text_of(const char *src)
{
    return std::string_view(src ? src : "");
}

// Lengths past the 16-bit range are clamped rather than wrapped: a 40000-byte source reports
// 32767.
int16_t to_length16(std::size_t n)
{
    return static_cast<int16_t>(std::min<std::size_t>(n, std::numeric_limits<int16_t>::max()));
}

int32_t to_length32(std::size_t n)
{
    return static_cast<int32_t>(std::min<std::size_t>(n, std::numeric_limits<int32_t>::max()));
}

// Copies `src` into `len` units of `dst`, unit by unit, always terminating
// when there is room for a unit. Returns 0 when all of it fitted, 1 otherwise.
template <typename Unit>
int copy_units(Unit *dst, long len, std::string_view src)
{
    // A negative length means no room at all, so nothing is written and the result is 1, even for
    // an empty source.
    if (len < 0)
        len = 0;
    std::size_t room = static_cast<std::size_t>(len);
    // The text must be strictly shorter than the room to leave a unit for the terminator: 5 bytes
    // fit in len 6, but with len 5 only 4 are copied and 1 is returned.
    bool fits = src.size() < room;
    if (dst && room > 0) {
        std::size_t n = fits ? src.size() : room - 1;
        for (std::size_t i = 0; i < n; i++)
            dst[i] = static_cast<Unit>(static_cast<unsigned char>(src[i]));
        dst[n] = 0;
    }
    return fits ? 0 : 1;
}

struct FunctionText {
    int code;
    const char *text;
};

// A code missing from this table gets the empty text from function_string.
constexpr FunctionText function_texts[] = {
    {SQL_DIAG_DROP_INDEX, "DROP_INDEX"},
    {SQL_DIAG_CREATE_INDEX, "CREATE INDEX"},
    {SQL_DIAG_ALTER_TABLE, "ALTER TABLE"},
    {SQL_DIAG_DELETE_WHERE, "DELETE WHERE"},
    {SQL_DIAG_DROP_TABLE, "DROP TABLE"},
    {SQL_DIAG_DROP_VIEW, "DROP VIEW"},
    {SQL_DIAG_DYNAMIC_DELETE_CURSOR, "DYNAMIC DELETE CURSOR"},
    {SQL_DIAG_GRANT, "GRANT"},
    {SQL_DIAG_INSERT, "INSERT"},
    {SQL_DIAG_REVOKE, "REVOKE"},
    {SQL_DIAG_CREATE_TABLE, "CREATE TABLE"},
    {SQL_DIAG_DYNAMIC_UPDATE_CURSOR, "DYNAMIC UPDATE CURSOR"},
    {SQL_DIAG_UPDATE_WHERE, "UPDATE WHERE"},
    {SQL_DIAG_CREATE_VIEW, "CREATE VIEW"},
    {SQL_DIAG_SELECT_CURSOR, "SELECT CURSOR"},
};

} // namespace

bool kv_equal_nocase(std::string_view a, std::string_view b)
{
    // Folding goes through std::toupper, so it follows the current C locale; texts of different
    // lengths are unequal before any byte is compared.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); i++) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

extern "C" {

int copy_str_buffer(char *dst, int len, int16_t *out, const char *src)
{
    std::string_view text = text_of(src);
    if (out)
        *out = to_length16(text.size());
    return copy_units(dst, len, text);
}

int copy_str_bufferl(char *dst, int32_t len, int32_t *out, const char *src)
{
    std::string_view text = text_of(src);
    if (out)
        *out = to_length32(text.size());
    return copy_units(dst, len, text);
}

int copy_nstr_bufferl(uint16_t *dst, int32_t len, int32_t *out, const char *src)
{
    std::string_view text = text_of(src);
    if (out)
        *out = to_length32(text.size());
    return copy_units(dst, len, text);
}

int cat_str_buffer(char *dst, int len, int16_t *inout, const char *src)
{
    std::string_view text = text_of(src);
    // The caller's running length must be valid, since inout is read without a null check; fits is
    // judged on that total, not on dst's actual contents.
    long running = *inout;
    bool fits = running + static_cast<long>(text.size()) < len;
    if (dst && len > 0) {
        // The append starts at dst's own terminator and never passes len - 1 bytes.
        std::size_t room = static_cast<std::size_t>(len);
        // strnlen caps the scan at len - 1, so a dst with no terminator in range counts as full.
        // For example, with len 10, dst "abcdef" and src "xyz", n is 3, giving "abcdefxyz"
        // terminated at index 9.
        std::size_t used = strnlen(dst, room - 1);
        std::size_t n = std::min(text.size(), room - 1 - used);
        std::memcpy(dst + used, text.data(), n);
        dst[used + n] = '\0';
        fits = fits && n == text.size(); // bytes dropped are a cut, whatever the running length says
    }
    *inout = to_length16(static_cast<std::size_t>(std::max(0L, running)) + text.size());
    return fits ? 0 : 1;
}

char *string_duplicate(const char *src, MemHandle *handle)
{
    std::string_view text = text_of(src);
    // A text whose size plus terminator would not fit the allocator's 32-bit size gives null, as a
    // failed allocation does.
    if (text.size() >= std::numeric_limits<uint32_t>::max())
        return nullptr;
    auto *copy = static_cast<char *>(kv_mem_alloc(handle, static_cast<uint32_t>(text.size() + 1)));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    return copy;
}

int string_compare(const char *a, const char *b)
{
    // Two nulls compare equal and one null is unequal; only 0 or 1 is returned, never an ordering.
    if (!a || !b)
        return a == b ? 0 : 1;
    return kv_equal_nocase(a, b) ? 0 : 1;
}

int kv_ascii_toupper(int c)
{
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

int kv_ascii_tolower(int c)
{
    return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

int kv_ascii_ncasecmp(const char *a, const char *b, size_t n)
{
    // A null sorts before any string: a null a with a non-null b gives -1.
    if (!a || !b)
        return (a != nullptr) - (b != nullptr);
    for (size_t i = 0; i < n; i++) {
        int x = kv_ascii_toupper(static_cast<unsigned char>(a[i]));
        int y = kv_ascii_toupper(static_cast<unsigned char>(b[i]));
        // The loop stops at the first mismatch or a shared terminator; for "ab" and "AC" it
        // returns 'B' - 'C', which is -1.
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

int kv_ascii_casecmp(const char *a, const char *b)
{
    return kv_ascii_ncasecmp(a, b, SIZE_MAX);
}

char *safe_strtok(char *str, const char *delims, char **save)
{
    // A null str resumes from *save, so the scan position lives with the caller and separate scans
    // can interleave.
    char *start = str ? str : *save;
    if (!start)
        return nullptr;
    start += std::strspn(start, delims);
    if (*start == '\0')
        return nullptr;
    char *end = start + std::strcspn(start, delims);
    // Only a delimiter is overwritten; at the string's end save points at the terminator, so the
    // next call returns null.
    if (*end != '\0')
        *end++ = '\0';
    *save = end;
    return start;
}

const char *function_string(int code)
{
    for (const FunctionText &entry : function_texts)
        if (entry.code == code)
            return entry.text;
    return "";
}

} // extern "C"
