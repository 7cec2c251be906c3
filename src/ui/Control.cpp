/*
 * Builds a control on its parent's application, zero-sized at first, and passes clicks to its
 * handler.
 */
#include "ui/Control.h"

#include "ui/Screen.h"

namespace ui {

Control::Control(Widget* parent) : Widget(parent ? parent->app() : nullptr, 0, 0, 0, 0) {}

bool Control::fire(Widget* receiver, int arg) {
    if (!receiver || !m_handler)
        return false;
    m_handler(receiver, this, arg);
    return true;
}

} // namespace ui
