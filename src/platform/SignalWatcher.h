#pragma once

#include <functional>
#include <pthread.h>
#include <thread>

namespace platform {

// Turns SIGINT and SIGTERM into a callback on a thread of its own. Create it before any other thread so that
// every thread inherits the blocked signal mask.
class SignalWatcher {
public:
    // onSignal: runs on the watcher's thread with the signal number.
    explicit SignalWatcher(std::function<void(int)> onSignal);
    ~SignalWatcher();

    SignalWatcher(const SignalWatcher&) = delete;
    SignalWatcher& operator=(const SignalWatcher&) = delete;

private:
    std::function<void(int)> m_onSignal;
    std::thread m_thread;
};

} // namespace platform
