// SPDX-License-Identifier: MIT
/*
** The dialog's test connection through the Firebird client: the driver's
** own attach parameters (dsn_settings.h) for the fields, an attach, and an
** alert with the outcome: a note alert on success, a stop alert with the
** client's own messages, one a line, on failure.
*/
#include "connect_test.h"
#include "dialog.h"
#include "dsn_settings.h"
#include "firebird_lock.h"
#include "toolkit.h"

#include <algorithm>

namespace fbsetup {
namespace {

AttachFunction attach_function = isc_attach_database;

std::string client_messages(const ISC_STATUS *status)
{
    std::string joined;
    char message[512];
    const ISC_STATUS *cursor = status;
    while (fb_interpret(message, sizeof message, &cursor) > 0) {
        if (!joined.empty()) joined += '\n';
        joined += message;
        if (joined.size() > 255) break;
    }
    return std::string(cut_message(joined, 255));
}

} // namespace

void set_attach_function(AttachFunction attach) { attach_function = attach ? attach : isc_attach_database; }


std::string_view cut_message(std::string_view text, std::size_t limit)
{
    if (text.size() <= limit) return text;
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::string test_connection(std::string_view database, const kvdsn::AttachParameters &parameters)
{
    std::string dpb = kvdsn::attach_parameters(parameters);
    std::string name(database.substr(0, 32767));
    ISC_STATUS_ARRAY status = {};
    isc_db_handle handle = 0;
    attach_function(status, short(name.size()), name.c_str(), &handle, short(dpb.size()), dpb.data());
    std::string outcome;
    if (status[0] == 1 && status[1] != 0) {
        outcome = client_messages(status);
        char directory[256];
        if (fbsetup_lock_directory_refused(status, directory, sizeof directory)) {
            char advice[512];
            fbsetup_lock_advice(directory, advice, sizeof advice);
            outcome = std::string(advice) + "\n" + outcome;
        }
        tk::stop_alert(alert_title, outcome);
    } else {
        outcome = "Connect test completed successfully";
        if (handle) isc_detach_database(status, &handle);
        tk::note_alert(alert_title, outcome);
    }
    return outcome;
}

} // namespace fbsetup
