#pragma once

#include "ui/widgets/Widget.h"

#include <functional>

namespace ui {

class Screen;

// A child widget with a click target. Its handler is a closure the screen gives it (what to do when this
// control fires). The older form, a plain function that gets a receiver and tells the controls apart by
// comparing pointers, still works while screens move over; a closure, when set, wins.
class Control : public Widget {
public:
    using Action = std::function<void()>;
    // receiver: normally the screen that built the control (a few controls pass their parent); arg: the
    // extra integer some controls pass.
    using Handler = void (*)(Widget* receiver, Control* control, int arg);

    // parent: not owned; the control takes its application from it. Its size comes later (from its bitmap).
    explicit Control(Widget* parent);

    // What the control does when it fires (a click, a toggle, a repeat step). Null: nothing.
    void onClick(Action action) { m_onClick = std::move(action); }

    // receiver: not owned.
    void setHandler(Screen* receiver, Handler handler) {
        m_receiver = receiver;
        m_handler = handler;
    }
    Screen* receiver() const { return m_receiver; }
    // Whether firing would run anything: a closure or the older handler.
    bool handler() const { return m_onClick || m_handler; }

    // A disabled control ignores presses (no timer, no handler) and keeps its look.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

protected:
    // Runs the closure, else calls the handler with the given receiver when both are set; returns whether
    // anything ran. A screen closed by it lives on until the window's current dispatch ends, so the control
    // may go on using itself afterwards.
    bool fire(Widget* receiver, int arg = 0);
    void setSize(std::int32_t width, std::int32_t height) {
        setRect(Rect::fromSize(m_rect.left, m_rect.top, width, height));
    }

    Action m_onClick;
    Screen* m_receiver = nullptr;
    Handler m_handler = nullptr;
    bool m_enabled = true;
};

} // namespace ui
