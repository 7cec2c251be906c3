#include "ui/widgets/Control.h"

#include "ui/widgets/Screen.h"

namespace ui {

Control::Control(Widget* parent) : Widget(parent ? parent->app() : nullptr, 0, 0, 0, 0) {}

bool Control::fire(Widget* receiver, int arg) {
    if (m_onClick) {
        // A copy: the action may give this control a new one while it runs.
        const Action action = m_onClick;
        action();
        return true;
    }
    if (!receiver || !m_handler)
        return false;
    m_handler(receiver, this, arg);
    return true;
}

} // namespace ui
