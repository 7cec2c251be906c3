#include "platform/ServiceWatchdog.h"

namespace platform {

ServiceWatchdog::ServiceWatchdog(Clock& clock, ServiceNotifier& notifier, std::int64_t timeoutMs)
    : m_clock(clock), m_notifier(notifier), m_timeoutMs(timeoutMs > 0 ? timeoutMs : 0) {}

void ServiceWatchdog::cycleDone() {
    if (m_timeoutMs == 0)
        return;
    // Paced on the program clock: under --speed it runs faster than the manager's, so keep-alives only come
    // more often in real time, never too rarely.
    const std::int64_t now = m_clock.monotonicMs();
    if (m_sent && now - m_lastSentMs < m_timeoutMs / 4)
        return;
    // A keep-alive that could not be sent is tried again after the next cycle.
    if (m_notifier.notify("WATCHDOG=1")) {
        m_sent = true;
        m_lastSentMs = now;
    }
}

} // namespace platform
