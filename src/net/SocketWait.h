#pragma once

#include "net/SocketSets.h"

namespace net {

struct WaitResult {
    int ready = 0;      // handles reported; 0 on time-out, -1 when the wait failed or had nothing to watch
    bool woken = false; // the wake descriptor fired (and was drained)
};

// One wait of the network loop on the three sets, with poll (select cannot watch descriptors above 1023). On
// return the sets hold only the handles found ready; POLLERR, POLLHUP and POLLNVAL put a handle in the error
// set. wakeFd, when not -1, is an eventfd watched beside them so that another thread can end the wait at
// once.
WaitResult waitOnSets(SocketSets& sets, int timeoutMs, int wakeFd = -1);

} // namespace net
