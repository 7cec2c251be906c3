#pragma once

#include "ui/widgets/Widget.h"

#include <functional>

namespace ui {

// A child widget with a click target. Its action is a closure the screen gives it (what to do when this
// control fires).
class Control : public Widget {
public:
    using Action = std::function<void()>;

    // parent: not owned; the control takes its application from it. Its size comes later (from its bitmap).
    explicit Control(Widget* parent);

    // What the control does when it fires (a click, a toggle, a repeat step). Null: nothing.
    void onClick(Action action) { m_onClick = std::move(action); }

    // Whether firing would run anything.
    bool acts() const { return static_cast<bool>(m_onClick); }

    // A disabled control ignores presses (no timer, no handler) and keeps its look.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

protected:
    // Runs the action; returns whether there was one. A screen closed by it lives on until the window's
    // current dispatch ends, so the control may go on using itself afterwards.
    bool fire();
    void setSize(std::int32_t width, std::int32_t height) {
        setRect(Rect::fromSize(m_rect.left, m_rect.top, width, height));
    }

    Action m_onClick;
    bool m_enabled = true;
};

} // namespace ui
