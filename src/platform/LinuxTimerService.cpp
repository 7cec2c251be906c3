/*
 * Runs timer callbacks on one thread, taking them from a queue ordered by due time. startTimer and
 * cancelTimer edit that queue under m_mutex; startTimer also wakes run(), which sleeps until the
 * earliest entry is due and looks at the queue afresh after each wake-up. The destructor sets
 * m_stopping under the same mutex before it joins.
 */
#include "platform/LinuxTimerService.h"

#include <algorithm>

namespace platform {

// m_thread is the last member declared, so the mutex, queue and flag exist before run() uses them.
LinuxTimerService::LinuxTimerService(const Clock& clock) : m_clock(clock), m_thread([this] { run(); }) {}

LinuxTimerService::~LinuxTimerService() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

TimerId LinuxTimerService::startTimer(std::int64_t delayMs, TimerKind kind, std::function<void()> callback) {
    delayMs = std::max<std::int64_t>(delayMs, 0);
    std::lock_guard lock(m_mutex);
    if (m_stopping)
        return kNoTimer;
    const TimerId id = m_nextId++;
    const TimePoint due = std::chrono::steady_clock::now() + m_clock.realDuration(delayMs);
    m_queue.emplace(std::pair(due, id), Entry{id, delayMs, kind, std::move(callback)});
    m_wake.notify_all();
    return id;
}

void LinuxTimerService::cancelTimer(TimerId id) {
    std::lock_guard lock(m_mutex);
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->second.id == id) {
            m_queue.erase(it);
            return;
        }
    }
}

void LinuxTimerService::run() {
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_queue.empty()) {
            m_wake.wait(lock);
            continue;
        }
        const TimePoint due = m_queue.begin()->first.first;
        if (std::chrono::steady_clock::now() < due) {
            m_wake.wait_until(lock, due);
            continue;
        }
        auto node = m_queue.extract(m_queue.begin());
        Entry& entry = node.mapped();
        // Copied, because a periodic entry goes back into the queue with its own callback. The
        // call is made unlocked, so it may start or cancel timers itself.
        std::function<void()> callback = entry.callback;
        if (entry.kind == TimerKind::Periodic) {
            // Re-arm from the planned due time so a periodic timer does not drift with callback latency.
            // A period of 0 would spin; such a timer fires once per millisecond at most.
            const auto period = m_clock.realDuration(std::max<std::int64_t>(entry.periodMs, 1));
            // A 100 ms period due at 1000 ms but served at 1030 is next due at 1100.
            node.key() = {due + period, entry.id};
            m_queue.insert(std::move(node));
        }
        lock.unlock();
        callback();
        lock.lock();
    }
}

} // namespace platform
