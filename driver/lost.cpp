// SPDX-License-Identifier: MIT
/*
** A server that goes away. The first failure that says the connection is
** gone (fbapi::connection_lost) marks the connection dead and is reported
** as 08S01 with the client's own text; from then on SQL_ATTR_CONNECTION_DEAD
** reads SQL_CD_TRUE without asking the server, requests fail at once with
** 08S01, and SQLDisconnect lets go of the client's handles without a round
** trip. A commit whose request reached the server but whose answer never
** came back has an unknown outcome: 08007.
*/
#include "entry.h"
#include "fblost.h"

namespace kvfb {

namespace {

constexpr const char *link_failure = "Communication link failure: the connection to the server was lost";

} // namespace

const char *failure_state(Connection &conn, const fbapi::Error &error)
{
    if (!conn.db.attached()) return fbapi::connect_failed(error) ? "08001" : error.sqlstate();
    if (fbapi::connection_lost(error)) {
        conn.dead = true;
        return "08S01";
    }
    return error.sqlstate();
}

bool connection_dead(Connection &conn)
{
    if (!conn.db.attached()) return true;
    if (!conn.dead && link_hung_up(conn.link)) conn.dead = true;
    return conn.dead;
}

bool lost_with_connection(Connection &conn, const fbapi::Error &error)
{
    if (conn.db.attached() && fbapi::connection_lost(error)) conn.dead = true;
    return conn.dead;
}

bool connection_usable(Connection &conn, ErrorHeader *header)
{
    if (!conn.dead) return true;
    post(header, "08S01", link_failure);
    return false;
}

SQLRETURN end_transaction_failed(Connection &conn, const fbapi::Error &error, bool commit)
{
    bool was_dead = conn.dead;
    const char *state = failure_state(conn, error);
    if (commit && !was_dead && conn.dead && !fbapi::request_unsent(error)) {
        return post_failure(conn.error_header, "08007",
                            "Connection failure during transaction: the commit may or may not have happened: " +
                                error.message,
                            error.sqlcode);
    }
    return post_failure(conn.error_header, state, error.message, error.sqlcode);
}

void let_go_of_lost_connection(Connection &conn)
{
    // The client knows the port is broken: these give up its handles
    // without a round trip, and their failures say nothing new.
    fbapi::Error ignored;
    conn.db.rollback(ignored);
    conn.db.detach(ignored);
    conn.link = {};
}

} // namespace kvfb
