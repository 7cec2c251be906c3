#include "platform/VirtualClock.h"

#include <algorithm>
#include <mutex>

namespace platform {

VirtualClock::VirtualClock(LocalDateTime start, LockMode locks)
    : m_mutex(locks), m_localBaseSeconds(secondsFromCivil(start)), m_utcBaseSeconds(m_localBaseSeconds) {}

LocalDateTime VirtualClock::localTime() {
    std::lock_guard lock(m_mutex);
    const std::int64_t seconds = m_localBaseSeconds + m_nowMs / 1000;
    std::int64_t day = seconds / 86400;
    std::int64_t rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --day;
    }
    // The calendar date is worked out once a day, the time of day every time. The time of day goes into the
    // copy returned, not into the kept date: a copy read wide right after narrow writes to it would wait for
    // those writes to leave the processor's store queue, which cost more than the rest of the call.
    if (day != m_civilDay) {
        m_civil = civilFromSeconds(seconds);
        m_civilDay = day;
    }
    LocalDateTime t = m_civil;
    t.hour = static_cast<int>(rest / 3600);
    t.minute = static_cast<int>(rest / 60 % 60);
    t.second = static_cast<int>(rest % 60);
    return t;
}

Clock::WallTime VirtualClock::wallTime() {
    std::lock_guard lock(m_mutex);
    return {m_utcBaseSeconds + m_nowMs / 1000, m_localBaseSeconds + m_nowMs / 1000};
}

void VirtualClock::setUtcOffset(std::int64_t offsetSeconds) {
    std::lock_guard lock(m_mutex);
    m_utcBaseSeconds = m_localBaseSeconds - offsetSeconds;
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

void VirtualClock::enqueue(Entry&& entry) {
    // Before every entry that fires later, after every one that fires earlier or was armed earlier.
    const auto at =
        std::upper_bound(m_queue.begin(), m_queue.end(), entry, [](const Entry& a, const Entry& b) {
            return a.dueMs != b.dueMs ? a.dueMs > b.dueMs : a.id > b.id;
        });
    m_queue.insert(at, std::move(entry));
}

TimerId VirtualClock::startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) {
    delayMs = std::max<std::int64_t>(delayMs, 0);
    std::lock_guard lock(m_mutex);
    const TimerId id = m_nextId++;
    enqueue(Entry{m_nowMs + delayMs, id, delayMs, kind, std::move(callback)});
    return id;
}

void VirtualClock::cancelTimer(TimerId id) {
    std::lock_guard lock(m_mutex);
    for (Firing* f = m_firing; f; f = f->next) {
        if (f->id == id) {
            f->cancelled = true;
            return;
        }
    }
    const auto it = std::find_if(m_queue.begin(), m_queue.end(), [id](const Entry& e) { return e.id == id; });
    if (it != m_queue.end())
        m_queue.erase(it);
}

bool VirtualClock::fireOneDue(std::int64_t until) {
    Entry entry;
    Firing firing{kNoTimer, false, nullptr};
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.empty() || m_queue.back().dueMs > until)
            return false;
        entry = std::move(m_queue.back());
        m_queue.pop_back();
        m_nowMs = std::max(m_nowMs, entry.dueMs);
        if (entry.kind == TimerKind::Periodic) {
            firing = {entry.id, false, m_firing};
            m_firing = &firing;
        }
    }
    // Run outside the lock's bookkeeping so the callback may arm and cancel timers freely. The callback is
    // moved, not copied: a periodic timer takes it back afterwards unless it was cancelled meanwhile.
    if (entry.kind != TimerKind::Periodic) {
        entry.callback();
        return true;
    }
    auto unlink = [this, &firing] {
        Firing** link = &m_firing;
        while (*link != &firing)
            link = &(*link)->next;
        *link = firing.next;
    };
    try {
        entry.callback();
    } catch (...) {
        std::lock_guard lock(m_mutex);
        unlink();
        throw;
    }
    {
        std::lock_guard lock(m_mutex);
        unlink();
        if (!firing.cancelled) {
            entry.dueMs += std::max<std::int64_t>(entry.periodMs, 1);
            enqueue(std::move(entry));
        }
    }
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
    std::size_t n = m_queue.size();
    for (const Firing* f = m_firing; f; f = f->next)
        n += f->cancelled ? 0 : 1;
    return n;
}

} // namespace platform
