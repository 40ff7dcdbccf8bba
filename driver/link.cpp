// SPDX-License-Identifier: MIT
/*
** The connection's socket, watched without a round trip. When a server
** process dies, the system closes its end of every connection, and the
** client's socket sees the end of the stream (POLLRDHUP) at once, long
** before the client library reads from it. The Firebird client does not
** hand out its socket, so the driver notes which TCP socket the attach
** opened (the one socket descriptor that is new after it) and, when asked
** whether the connection is dead, polls that socket for a hang-up with a
** zero time-out. A connection whose socket is not known (a local database,
** or more than one new socket) answers from its failures alone.
*/
#include "entry.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace kvfb {

namespace {

// The inode of the socket behind descriptor `fd`, read from the descriptor's
// link in /proc ("socket:[N]"); 0 when it is not a socket or is gone. The
// descriptor itself is not touched, so other threads may open and close
// theirs meanwhile.
unsigned long socket_inode(int fd)
{
    char path[32], target[64];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n <= 0) return 0;
    target[n] = '\0';
    constexpr std::string_view prefix = "socket:[";
    if (std::string_view(target, size_t(n)).substr(0, prefix.size()) != prefix) return 0;
    return std::strtoul(target + prefix.size(), nullptr, 10);
}

} // namespace

std::vector<int> socket_descriptors()
{
    std::vector<int> found;
    DIR *dir = opendir("/proc/self/fd");
    if (!dir) return found;
    int own = dirfd(dir);
    while (dirent *entry = readdir(dir)) {
        char *end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (*end || end == entry->d_name || fd == own) continue;
        if (socket_inode(int(fd))) found.push_back(int(fd));
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

Link new_tcp_link(const std::vector<int> &before)
{
    Link link;
    int count = 0;
    for (int fd : socket_descriptors()) {
        if (std::binary_search(before.begin(), before.end(), fd)) continue;
        int type = 0;
        socklen_t length = sizeof type;
        sockaddr_storage peer = {};
        socklen_t peer_length = sizeof peer;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_STREAM) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &peer_length) != 0) continue;
        if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) continue;
        unsigned long inode = socket_inode(fd);
        if (!inode) continue; // closed meanwhile
        link.fd = fd;
        link.inode = inode;
        ++count;
    }
    return count == 1 ? link : Link{};
}

bool link_hung_up(const Link &link)
{
    if (link.fd < 0 || !link.inode) return false;
    // The descriptor may have been closed and reused: then nothing is known.
    if (socket_inode(link.fd) != link.inode) return false;
    pollfd wait = {link.fd, POLLRDHUP, 0};
    return poll(&wait, 1, 0) > 0 && (wait.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

} // namespace kvfb
