// SPDX-License-Identifier: MIT
/*
** The server's version, from the attachment's isc_info_firebird_version:
** one or more counted texts such as "LI-V3.0.11.33637 Firebird 3.0", the
** first holding the platform, a 'V' and major.minor.release.build.
*/
#include "fbinfo.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <cstdio>

namespace fbapi {

// Asks the attachment for isc_info_firebird_version and joins its counted texts with blanks; no
// attachment, a failed call or a reply whose first byte is another item gives an empty string.
std::string Database::version_texts()
{
    if (!attachment_) return {};
    Firebird::IStatus *raw = Firebird::fb_get_master_interface()->getStatus();
    Firebird::CheckStatusWrapper status(raw);
    const unsigned char items[] = {isc_info_firebird_version, isc_info_end};
    unsigned char buffer[512] = {};
    attachment_->getInfo(&status, sizeof items, items, sizeof buffer, buffer);
    bool failed = (raw->getState() & Firebird::IStatus::STATE_ERRORS) != 0;
    // The status is disposed of right after its state is read, whether the call failed or not.
    raw->dispose();
    if (failed || buffer[0] != isc_info_firebird_version) return {};
    // The item's two-byte length is clamped to the 509 bytes left after the item byte and the
    // length, so a longer reply stops at the buffer's end.
    auto length = size_t(isc_vax_integer(reinterpret_cast<const char *>(buffer + 1), 2));
    const unsigned char *p = buffer + 3, *end = p + std::min(length, sizeof buffer - 3);
    if (p >= end) return {};
    // A count byte, then each text as a length byte and its bytes: two texts "LI-V3.0.11.33637"
    // and "Firebird 3.0" become "LI-V3.0.11.33637 Firebird 3.0"; a text declared longer than what
    // remains is cut at `end`.
    unsigned count = *p++;
    std::string texts;
    for (unsigned i = 0; i < count && p < end; ++i) {
        size_t declared = *p++;
        size_t n = std::min(declared, size_t(end - p));
        texts += (texts.empty() ? "" : " ") + std::string(reinterpret_cast<const char *>(p), n);
        p += n;
    }
    return texts;
}

namespace {

// "LI-V3.0.11.33637" -> "03.00.0011"; empty when it has no version.
std::string odbc_version_of(const std::string &text)
{
    size_t v = text.find("-V");
    if (v == std::string::npos) v = text.find("-T"); // test builds
    if (v == std::string::npos) return {};
    unsigned major = 0, minor = 0, release = 0;
    // For "LI-V3.0.11.33637", "-V" is found at 2 and the scan reads 3, 0 and 11; the modulos keep
    // each field within its printed width.
    if (std::sscanf(text.c_str() + v + 2, "%u.%u.%u", &major, &minor, &release) != 3) return {};
    char out[32];
    std::snprintf(out, sizeof out, "%02u.%02u.%04u", major % 100, minor % 100, release % 10000);
    return out;
}

} // namespace

std::string server_version(Database &db)
{
    std::string texts = db.version_texts();
    std::string version = odbc_version_of(texts);
    return version.empty() ? std::string() : version + " " + texts;
}

} // namespace fbapi
