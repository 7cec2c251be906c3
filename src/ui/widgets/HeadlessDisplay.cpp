/*
 * Sleeps until wake() or the timeout, and never appends input.
 */
#include "ui/widgets/HeadlessDisplay.h"

namespace ui {

void HeadlessDisplay::waitEvents(std::chrono::milliseconds timeout, std::vector<InputEvent>&) {
    std::unique_lock lock(m_mutex);
    // The flag lets a wake() sent before the wait end it at once.
    m_cv.wait_for(lock, timeout, [this] { return m_woken; });
    m_woken = false;
}

void HeadlessDisplay::wake() {
    {
        std::lock_guard lock(m_mutex);
        m_woken = true;
    }
    m_cv.notify_one();
}

} // namespace ui
