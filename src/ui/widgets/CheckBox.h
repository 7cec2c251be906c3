#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/TextStyle.h"

#include <string_view>

namespace ui {

class Label;

// A check box and its caption. The caption is a label of the same parent, placed where the screen's layout
// wants it (on a plate beside the box, or plain text), and a release on it toggles the box as a press on
// the box does. Either way the box's action runs after a change of state; a box that does not toggle
// (setToggles(false)) reports the press on the box and ignores its caption.
class CheckBox : public ToggleButton {
public:
    explicit CheckBox(Widget* parent) : ToggleButton(parent) {}

    // The caption in rect (parent coordinates; a plate's size wins when plateId is not 0). The box must
    // already belong to its parent, which adopts the caption.
    Label* setCaption(const Rect& rect, std::int32_t plateId, std::string_view text,
                      const TextStyle& style = style::kCheckCaption);
    Label* caption() const { return m_caption; }

    // What a release on the caption does: toggles, and runs the action when the state changed.
    void click();
    // The box and its caption together.
    void setEnabled(bool enabled);

private:
    Label* m_caption = nullptr;
};

} // namespace ui
