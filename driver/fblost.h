/* SPDX-License-Identifier: MIT */
/*
** A connection that went away, as Firebird's status codes tell it: the
** server process died, the network broke, or the attachment was shut down.
** Apart from fbapi.cpp so that the codes are read in one place whatever
** interface fbapi uses to reach the client.
*/
#ifndef KVFB_FBLOST_H
#define KVFB_FBLOST_H

#include "fbapi.h"

namespace fbapi {

// True when `error` says the connection to the server is gone: no later
// request on the attachment can succeed.
bool connection_lost(const Error &error);
// True when `error`, from an attach, says the server could not be reached
// or did not answer the handshake (the connect time-out, a refusal), or the
// two sides could not agree on wire encryption.
bool connect_failed(const Error &error);
// True when the request never left the client (writing to the connection
// failed), so the server cannot have acted on it.
bool request_unsent(const Error &error);

} // namespace fbapi

#endif
