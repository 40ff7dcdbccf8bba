/* SPDX-License-Identifier: MIT */
/*
** What the attachment says about the server (kept beside fbapi: it calls
** the client library, and includes no ODBC header).
*/
#ifndef KVFB_FBINFO_H
#define KVFB_FBINFO_H

#include "fbapi.h"

#include <string>

namespace fbapi {

// The server's version as ODBC's SQL_DBMS_VER writes it: "MM.mm.rrrr"
// followed by the server's own version texts ("03.00.0011 LI-V3.0.11.33637
// Firebird 3.0"); empty when the attachment cannot tell.
std::string server_version(Database &db);

} // namespace fbapi

#endif
