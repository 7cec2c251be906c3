#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform {

// Who may take a context's locks. The panel's contexts are shared by its threads; the time warp runs a whole
// context, timers included, on the one thread that steps it, where a lock guards against nobody.
enum class LockMode : std::uint8_t {
    Threads,   // a real mutex: any thread, at any time
    OneThread, // taken by one thread only (or by threads one after the other, handed over with a join):
               // taking it does nothing
};

// The locks of the system are recursive: code that holds one may call operations that take it again. The
// mode is chosen when the lock is made, by whoever makes the context, and never changes: the code that takes
// a lock is the same in both modes.
class RecursiveLock {
public:
    explicit RecursiveLock(LockMode mode = LockMode::Threads) noexcept
        : m_oneThread(mode == LockMode::OneThread) {}

    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void lock() {
        if (!m_oneThread)
            m_mutex.lock();
    }
    bool try_lock() { return m_oneThread || m_mutex.try_lock(); }
    void unlock() {
        if (!m_oneThread)
            m_mutex.unlock();
    }

    LockMode mode() const noexcept { return m_oneThread ? LockMode::OneThread : LockMode::Threads; }

private:
    std::recursive_mutex m_mutex;
    const bool m_oneThread;
};

// One word that a thread may read without the lock its writers take. Every access is a relaxed atomic load
// or store, so such a reader sees each value whole (though two words read in a row may come from two
// updates), and the sanitizer sees no race. Copies read the value once: a snapshot of a struct holding these
// words is an ordinary value.
template <typename T>
class SharedWord {
public:
    static_assert(std::atomic<T>::is_always_lock_free);

    constexpr SharedWord(T v = T{}) noexcept : m_value(v) {}
    SharedWord(const SharedWord& other) noexcept : m_value(other.load()) {}
    SharedWord& operator=(const SharedWord& other) noexcept {
        store(other.load());
        return *this;
    }
    SharedWord& operator=(T v) noexcept {
        store(v);
        return *this;
    }

    T load() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void store(T v) noexcept { m_value.store(v, std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

private:
    std::atomic<T> m_value;
};

// An event that releases one waiter and then resets itself.
class AutoResetEvent {
public:
    explicit AutoResetEvent(bool initiallySignalled = false) : m_signalled(initiallySignalled) {}

    // Notifies under the lock: a waiter that wakes may destroy the event at once (a stack event of a one-shot
    // wait), which must not happen while this call still touches the condition variable.
    void set() {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
        m_cv.notify_one();
    }

    // Returns true when the event was signalled (and resets it), false on time-out.
    bool wait(std::chrono::nanoseconds timeout) {
        std::unique_lock lock(m_mutex);
        if (!m_cv.wait_for(lock, timeout, [this] { return m_signalled; }))
            return false;
        m_signalled = false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled;
};

// A manual-reset flag that asks worker threads to end; their sleeps wait on it so they end promptly.
class StopFlag {
public:
    void requestStop() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
    }

    bool stopRequested() const {
        std::lock_guard lock(m_mutex);
        return m_stop;
    }

    // Sleeps for the given real duration; returns false at once when a stop is (or becomes) requested.
    bool sleepFor(std::chrono::nanoseconds duration) {
        std::unique_lock lock(m_mutex);
        return !m_cv.wait_for(lock, duration, [this] { return m_stop; });
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
};

} // namespace platform
