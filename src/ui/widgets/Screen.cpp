#include "ui/widgets/Screen.h"

namespace ui {

Screen::Screen(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
    : Widget(app, left, top, width, height) {}

Screen::~Screen() {
    // Each deleted child takes itself out of the list; what the screen owns goes in ~Widget.
    const auto children = m_children;
    for (Widget* c : children)
        if (!owns(c))
            delete c;
}

} // namespace ui
