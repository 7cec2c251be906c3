/*
 * Translates the three handle sets into one poll array, waits, and writes the ready handles back
 * into the same sets. The wake descriptor sits behind the sockets in the array and is reported
 * apart from them. Because the sets are overwritten, the caller has to fill them again before the
 * next wait.
 */
#include "net/SocketWait.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <unistd.h>

namespace net {

WaitResult waitOnSets(SocketSets& sets, int timeoutMs, int wakeFd) {
    // Every handle appears once, with the union of what its sets ask for.
    std::array<pollfd, 3 * SocketSets::capacity + 1> fds{};
    std::size_t n = 0;
    // Finds the entry of a handle or appends one; a handle that is both Readable and Writable ends
    // up with POLLIN | POLLOUT in a single entry.
    auto slot = [&](int h) -> pollfd& {
        for (std::size_t i = 0; i < n; ++i)
            if (fds[i].fd == h)
                return fds[i];
        fds[n] = {h, 0, 0};
        return fds[n++];
    };
    // No events are requested here: poll reports POLLERR, POLLHUP and POLLNVAL unasked.
    for (std::size_t i = 0; i < sets.size(SocketSets::Error); ++i)
        slot(sets.at(SocketSets::Error, i));
    for (std::size_t i = 0; i < sets.size(SocketSets::Readable); ++i)
        slot(sets.at(SocketSets::Readable, i)).events |= POLLIN;
    for (std::size_t i = 0; i < sets.size(SocketSets::Writable); ++i)
        slot(sets.at(SocketSets::Writable, i)).events |= POLLOUT;
    // The wake entry, if there is one, gets this index, and the result loop stops before it.
    const std::size_t sockets = n;
    if (wakeFd >= 0)
        fds[n++] = {wakeFd, POLLIN, 0};
    if (n == 0) {
        sets.clear();
        return {-1, false};
    }
    int r = 0;
    do
        r = ::poll(fds.data(), n, timeoutMs);
    while (r < 0 && errno == EINTR);
    // Keeps what was asked for, so that a handle comes back only in sets it was added to.
    const SocketSets asked = sets;
    sets.clear();
    if (r <= 0)
        return {r < 0 ? -1 : 0, false};
    WaitResult result;
    if (wakeFd >= 0 && fds[sockets].revents) {
        std::uint64_t count = 0;
        // Only emptying the counter matters; another thread may have emptied it first.
        [[maybe_unused]] const ssize_t drained = ::read(wakeFd, &count, sizeof count);
        result.woken = true;
    }
    for (std::size_t i = 0; i < sockets; ++i) {
        const short re = fds[i].revents;
        const int h = fds[i].fd;
        bool any = false;
        if ((re & (POLLERR | POLLHUP | POLLNVAL)) && asked.contains(SocketSets::Error, h)) {
            sets.add(SocketSets::Error, h);
            any = true;
        }
        if ((re & POLLIN) && asked.contains(SocketSets::Readable, h)) {
            sets.add(SocketSets::Readable, h);
            any = true;
        }
        if ((re & POLLOUT) && asked.contains(SocketSets::Writable, h)) {
            sets.add(SocketSets::Writable, h);
            any = true;
        }
        result.ready += any ? 1 : 0;
    }
    return result;
}

} // namespace net
