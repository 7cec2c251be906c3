#pragma once

#include "ui/Widget.h"

namespace ui {

class Screen;

// A child widget with a click target. The handler is a plain function of the screen's code; it compares
// the control it gets with the screen's typed pointers to tell which one fired.
class Control : public Widget {
public:
    // receiver: normally the screen that built the control (a few controls pass their parent); arg: the
    // extra integer some controls pass.
    using Handler = void (*)(Widget* receiver, Control* control, int arg);

    // parent: not owned; the control takes its application from it. Its size comes later (from its bitmap).
    explicit Control(Widget* parent);

    // receiver: not owned.
    void setHandler(Screen* receiver, Handler handler) {
        m_receiver = receiver;
        m_handler = handler;
    }
    Screen* receiver() const { return m_receiver; }
    Handler handler() const { return m_handler; }

    // A disabled control ignores presses (no timer, no handler) and keeps its look.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    bool enabled() const { return m_enabled; }

protected:
    // Calls the handler with the given receiver when both are set; returns whether it was called. The call
    // may delete this control (a dialog closing itself): touch nothing afterwards.
    bool fire(Widget* receiver, int arg = 0);
    void setSize(std::int32_t width, std::int32_t height) {
        setRect(Rect::fromSize(m_rect.left, m_rect.top, width, height));
    }

    Screen* m_receiver = nullptr;
    Handler m_handler = nullptr;
    bool m_enabled = true;
};

} // namespace ui
