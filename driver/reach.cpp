// SPDX-License-Identifier: MIT
/*
** The login time-out before the client connects. Firebird's client bounds
** the exchange with a server by isc_dpb_connect_timeout, but its TCP
** connect() blocks for as long as the system retries (over two minutes
** when a host does not answer). So, with SQL_ATTR_LOGIN_TIMEOUT set, the
** driver first opens a TCP connection of its own to the host the database
** name names, waiting no longer than the time-out; a host that answers in
** time (even by refusing) is left to the client.
*/
#include "entry.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

namespace kvfb {

namespace {

struct Endpoint {
    std::string host, port;
};

// The host and port (or service) of a remote database name: "inet://host:
// port/path" (also inet4://, inet6://) or "host/port:path", "host:path".
// False for a local path or an alias of the embedded engine.
bool remote_endpoint(const std::string &name, Endpoint &out)
{
    std::string rest;
    for (const char *scheme : {"inet://", "inet4://", "inet6://"})
        if (name.rfind(scheme, 0) == 0) rest = name.substr(std::string(scheme).size());
    if (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string authority = rest.substr(0, slash);
        size_t close = authority.rfind(']');
        size_t colon = authority.rfind(':');
        if (colon != std::string::npos && (close == std::string::npos || colon > close)) {
            out.port = authority.substr(colon + 1);
            authority.resize(colon);
        }
        out.host = authority;
    } else {
        if (name.empty() || name[0] == '/') return false;
        size_t colon = name[0] == '[' ? name.find(':', name.find(']')) : name.find(':');
        if (colon == std::string::npos || colon < 2) return false; // a path, or a drive letter
        std::string authority = name.substr(0, colon);
        size_t slash = authority.find('/', authority[0] == '[' ? authority.find(']') : 0);
        if (slash != std::string::npos) {
            out.port = authority.substr(slash + 1);
            authority.resize(slash);
        }
        out.host = authority;
    }
    if (out.host.size() >= 2 && out.host.front() == '[' && out.host.back() == ']')
        out.host = out.host.substr(1, out.host.size() - 2);
    if (out.port.empty()) out.port = "3050"; // gds_db, the client's default
    return !out.host.empty();
}

using Clock = std::chrono::steady_clock;

// 1: connected, 0: refused or failed at once, -1: no answer before `deadline`.
int try_connect(const addrinfo *address, Clock::time_point deadline)
{
    int fd = socket(address->ai_family, address->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, address->ai_protocol);
    if (fd < 0) return 0;
    int outcome = 0;
    if (connect(fd, address->ai_addr, address->ai_addrlen) == 0) {
        outcome = 1;
    } else if (errno == EINPROGRESS) {
        outcome = -1;
        for (;;) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) break;
            pollfd wait = {fd, POLLOUT, 0};
            int ready = poll(&wait, 1, int(left));
            if (ready < 0 && errno == EINTR) continue;
            if (ready > 0) {
                int error = 0;
                socklen_t length = sizeof error;
                getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
                outcome = error == 0 ? 1 : 0;
            }
            break;
        }
    }
    close(fd);
    return outcome;
}

} // namespace

bool server_answers(const std::string &database, unsigned seconds)
{
    Endpoint endpoint;
    if (!seconds || !remote_endpoint(database, endpoint)) return true;
    addrinfo hints = {};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0) return true; // the client says why
    auto deadline = Clock::now() + std::chrono::seconds(seconds);
    bool answered = false;
    for (const addrinfo *address = found; address && !answered; address = address->ai_next)
        answered = try_connect(address, deadline) >= 0;
    freeaddrinfo(found);
    return answered;
}

} // namespace kvfb
