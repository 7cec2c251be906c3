/*
 * Blocks the watched signals in the constructing thread and lets one dedicated thread collect them
 * with sigwait, so the callback runs as ordinary code, not inside a signal handler.
 */
#include "platform/SignalWatcher.h"

#include <csignal>

namespace platform {
namespace {

// SIGUSR2 only wakes the watcher so that it can end.
sigset_t watchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR2);
    return set;
}

} // namespace

SignalWatcher::SignalWatcher(std::function<void(int)> onSignal) : m_onSignal(std::move(onSignal)) {
    const sigset_t set = watchedSignals();
    // Must come before the thread starts, which inherits this mask: sigwait needs its signals
    // blocked.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread([this] {
        const sigset_t signals = watchedSignals();
        for (;;) {
            int sig = 0;
            if (sigwait(&signals, &sig) != 0)
                continue;
            if (sig == SIGUSR2)
                return;
            m_onSignal(sig);
        }
    });
}

SignalWatcher::~SignalWatcher() {
    // Stays pending while a callback runs, so the join waits for that callback to return.
    pthread_kill(m_thread.native_handle(), SIGUSR2);
    m_thread.join();
}

} // namespace platform
