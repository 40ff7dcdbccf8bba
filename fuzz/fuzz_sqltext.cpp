// SPDX-License-Identifier: MIT
// The driver's statement scanner on arbitrary text: it never crashes or
// reads past the text (the input is copied to a block of its exact size),
// a translation is never longer than translation_bound, and an escape that
// a plain reading of the text leaves open is refused.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "sqltext_harness.h"

namespace {

// A second, plain reading of the text: how many '{' stand outside
// literals, identifiers and comments, and whether one is left open.
struct Reading {
    size_t escapes = 0;
    bool open = false;
};

Reading read_plainly(std::string_view t)
{
    Reading r;
    long depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\'' || c == '"') {
            for (++i; i < t.size(); ++i)
                if (t[i] == c) {
                    if (i + 1 < t.size() && t[i + 1] == c) ++i;
                    else break;
                }
        } else if (c == '-' && i + 1 < t.size() && t[i + 1] == '-') {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            size_t end = t.find("*/", i + 2);
            i = end == std::string_view::npos ? t.size() : end + 1;
        } else if (c == '{') {
            ++r.escapes;
            ++depth;
        } else if (c == '}' && depth > 0) {
            --depth;
        }
    }
    r.open = depth > 0;
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static kvtest::ScannerHarness harness;
    std::unique_ptr<char[]> copy(new char[size ? size : 1]);
    if (size) std::memcpy(copy.get(), data, size);
    std::string_view text(copy.get(), size);
    kvfb::Translation out;
    bool ok = harness.translate(text, out);
    Reading r = read_plainly(text);
    if (ok && out.text.size() > kvfb::translation_bound(size, r.escapes)) std::abort();
    if (ok && r.open) std::abort();
    return 0;
}
