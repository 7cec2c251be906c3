#pragma once

#include "ui/widgets/Widget.h"

#include <memory>

namespace ui {

inline constexpr std::int32_t kScreenWidth = 320;
inline constexpr std::int32_t kScreenHeight = 240;

// A page or dialog filling the window. Besides what it adopted, its destructor deletes every child still
// attached to it, in order. The window owns the screens on its stack (see AppWindow::push and close).
class Screen : public Widget {
public:
    explicit Screen(AppWindow* app, std::int32_t left = 0, std::int32_t top = 0,
                    std::int32_t width = kScreenWidth, std::int32_t height = kScreenHeight);
    ~Screen() override;
};

} // namespace ui
