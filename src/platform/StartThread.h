#pragma once

#include <system_error>
#include <thread>
#include <utility>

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

} // namespace platform
