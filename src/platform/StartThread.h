#pragma once

#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// Starts f on a new thread held by thread. False, with thread left as it was, when the system has no thread
// to give: the caller carries on without that worker or gives up, but never ends on an exception.
template <class F>
bool startThread(std::thread& thread, F&& f) {
    try {
        thread = std::thread(std::forward<F>(f));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

// The same for a thread that joins the others in threads; threads is left as it was when none can be had.
template <class F>
bool startThread(std::vector<std::thread>& threads, F&& f) {
    try {
        threads.emplace_back(std::forward<F>(f));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace platform
