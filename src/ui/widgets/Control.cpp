#include "ui/widgets/Control.h"

namespace ui {

Control::Control(Widget* parent) : Widget(parent ? parent->app() : nullptr, 0, 0, 0, 0) {}

bool Control::fire() {
    if (!m_onClick)
        return false;
    // A copy: the action may give this control a new one while it runs.
    const Action action = m_onClick;
    action();
    return true;
}

} // namespace ui
