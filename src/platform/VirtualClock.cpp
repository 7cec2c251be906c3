#include "platform/VirtualClock.h"

#include <algorithm>

namespace platform {

VirtualClock::VirtualClock(LocalDateTime start) : m_localBaseSeconds(secondsFromCivil(start)) {}

std::int64_t VirtualClock::monotonicMs() {
    std::lock_guard lock(m_mutex);
    return m_nowMs;
}

LocalDateTime VirtualClock::localTime() {
    std::lock_guard lock(m_mutex);
    return civilFromSeconds(m_localBaseSeconds + m_nowMs / 1000);
}

bool VirtualClock::setLocalTime(const LocalDateTime& t) {
    if (!isValidDateTime(t))
        return false;
    std::lock_guard lock(m_mutex);
    m_localBaseSeconds = secondsFromCivil(t) - m_nowMs / 1000;
    return true;
}

void VirtualClock::sleepMs(std::int64_t ms) {
    advance(ms);
}

std::chrono::nanoseconds VirtualClock::realDuration(std::int64_t) const {
    return std::chrono::nanoseconds(0);
}

TimerId VirtualClock::startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) {
    delayMs = std::max<std::int64_t>(delayMs, 0);
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    m_queue.emplace(std::pair(m_nowMs + delayMs, id), Entry{id, delayMs, kind, std::move(callback)});
    return id;
}

void VirtualClock::cancelTimer(TimerId id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->second.id == id) {
            m_queue.erase(it);
            return;
        }
    }
}

bool VirtualClock::fireOneDue(std::int64_t until) {
    std::function<void()> callback;
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty() || m_queue.begin()->first.first > until)
            return false;
        auto node = m_queue.extract(m_queue.begin());
        m_nowMs = std::max(m_nowMs, node.key().first);
        Entry& entry = node.mapped();
        callback = entry.callback;
        if (entry.kind == TimerKind::Periodic) {
            node.key() = {node.key().first + std::max<std::int64_t>(entry.periodMs, 1), entry.id};
            m_queue.insert(std::move(node));
        }
    }
    // Run outside the lock's bookkeeping so the callback may arm and cancel timers freely.
    callback();
    return true;
}

void VirtualClock::advance(std::int64_t ms) {
    std::int64_t until;
    {
        std::lock_guard lock(m_mutex);
        until = m_nowMs + std::max<std::int64_t>(ms, 0);
    }
    while (fireOneDue(until)) {
    }
    std::lock_guard lock(m_mutex);
    m_nowMs = std::max(m_nowMs, until);
}

bool VirtualClock::fireNext(std::int64_t maxMs) {
    std::int64_t until;
    {
        std::lock_guard lock(m_mutex);
        until = m_nowMs + std::max<std::int64_t>(maxMs, 0);
    }
    return fireOneDue(until);
}

std::size_t VirtualClock::pendingTimers() const {
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

} // namespace platform
