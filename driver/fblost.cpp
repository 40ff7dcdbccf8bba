// SPDX-License-Identifier: MIT
/*
** The status codes of a lost connection. A server that dies closes its
** sockets: the client then reads end of file (net_read_err) or cannot write
** (net_write_err); an attachment shut down by the server or an administrator
** reports att_shutdown or shutdown.
*/
#include "fblost.h"

#include <ibase.h>

namespace fbapi {

bool connection_lost(const Error &error)
{
    static constexpr intptr_t lost[] = {isc_net_read_err,       isc_net_write_err, isc_network_error,
                                        isc_lost_db_connection, isc_conn_lost,     isc_att_shutdown,
                                        isc_shutdown};
    for (intptr_t code : lost)
        if (error.has(code)) return true;
    return false;
}

bool connect_failed(const Error &error)
{
    static constexpr intptr_t failed[] = {isc_connect_reject, isc_net_connect_err, isc_wirecrypt_incompatible,
                                          isc_miss_wirecrypt, isc_wirecrypt_key, isc_wirecrypt_plugin};
    for (intptr_t code : failed)
        if (error.has(code)) return true;
    return connection_lost(error);
}

bool request_unsent(const Error &error) { return error.has(isc_net_write_err) && !error.has(isc_net_read_err); }

} // namespace fbapi
