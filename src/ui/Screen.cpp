#include "ui/Screen.h"

namespace ui {

Screen::Screen(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height)
    : Widget(app, left, top, width, height) {}

Screen::~Screen() {
    // Taken out of the list first: each child's destructor then finds nothing of ours to update.
    const auto children = std::move(m_children);
    m_children.clear();
    for (Widget* c : children)
        delete c;
}

} // namespace ui
