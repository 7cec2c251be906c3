#pragma once

#include "platform/Clock.h"
#include "platform/ServiceNotifier.h"

#include <cstdint>

namespace platform {

// Feeds the service manager's watchdog from the loop it vouches for: the loop calls cycleDone() after every
// pass, and a keep-alive goes out at most every quarter of the time-out. When the loop hangs, the
// keep-alives stop and the manager restarts the program.
class ServiceWatchdog {
public:
    // clock, notifier: not owned; they outlive the watchdog. timeoutMs: the manager's time-out; 0 disables.
    ServiceWatchdog(Clock& clock, ServiceNotifier& notifier, std::int64_t timeoutMs);

    // From the watched loop's thread only.
    void cycleDone();

    bool enabled() const { return m_timeoutMs > 0; }

private:
    Clock& m_clock;
    ServiceNotifier& m_notifier;
    std::int64_t m_timeoutMs;
    bool m_sent = false;
    std::int64_t m_lastSentMs = 0;
};

} // namespace platform
