#pragma once

#include "ui/widgets/Display.h"

#include <condition_variable>
#include <mutex>

namespace ui {

// No window: the frame stays in the application's buffer (automation reads it from there), and touches come
// only through the application's touch calls.
class HeadlessDisplay final : public Display {
public:
    void present(const Bitmap&, const Rect&) override {}
    void waitEvents(std::chrono::milliseconds timeout, std::vector<InputEvent>& out) override;
    void wake() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_woken = false;
};

} // namespace ui
