/*
 * Threads post under m_mutex, and run() takes one message at a time and dispatches it with the
 * mutex released, so a handler may post again. Quit is a flag outside the queue, so a full queue
 * cannot drop it.
 */
#include "runtime/MessageLoop.h"

namespace runtime {

void MessageLoop::postRefresh() {
    {
        std::lock_guard lock(m_mutex);
        if (m_queue.size() >= kCapacity)
            return;
        m_queue.push_back({MessageKind::Refresh, 0});
    }
    m_cv.notify_one();
}

void MessageLoop::postQuit(int code) {
    {
        std::lock_guard lock(m_mutex);
        // The first code wins until run() returns it.
        if (!m_quit) {
            m_quit = true;
            m_quitCode = code;
        }
    }
    m_cv.notify_one();
}

int MessageLoop::run(const std::function<void(const Message&)>& dispatch) {
    for (;;) {
        Message message;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_quit || !m_queue.empty(); });
            // Messages posted before the quit are still delivered, in order.
            if (m_queue.empty()) {
                // Cleared so that run() can be called again.
                m_quit = false;
                return m_quitCode;
            }
            message = m_queue.front();
            m_queue.pop_front();
        }
        if (dispatch)
            dispatch(message);
    }
}

} // namespace runtime
