#pragma once

#include "runtime/UiNotifier.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace runtime {

enum class MessageKind { Refresh, Quit };

struct Message {
    MessageKind kind = MessageKind::Refresh;
    int code = 0;
};

// The UI thread's message queue when no window is shown. Holds at most kCapacity messages: a refresh posted
// to a full queue is dropped (the refreshes already queued show the same plant state); quit is never lost.
class MessageLoop final : public UiNotifier {
public:
    static constexpr std::size_t kCapacity = 1024;

    void postRefresh() override;
    void postQuit(int code) override;

    // Dispatches messages until the quit message arrives; returns its code.
    int run(const std::function<void(const Message&)>& dispatch);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Message> m_queue;
    bool m_quit = false;
    int m_quitCode = 0;
};

} // namespace runtime
