/*
 * Ties a check box to a sibling label, whose release runs click() on the box and whose enabled
 * state follows the box's.
 */
#include "ui/widgets/CheckBox.h"

#include "ui/widgets/Label.h"

#include <memory>

namespace ui {

Label* CheckBox::setCaption(const Rect& rect, std::int32_t plateId, std::string_view text,
                            const TextStyle& style) {
    if (!m_parent)
        return nullptr;
    m_caption = m_parent->adopt(std::make_unique<Label>(m_parent));
    m_caption->setup(rect.left, rect.top, rect.width(), rect.height(), plateId, text);
    m_caption->setStyle(style);
    m_caption->onClick([this] { click(); });
    return m_caption;
}

void CheckBox::click() {
    if (!m_enabled)
        return;
    // With toggling off, toggle() leaves the state as it was, so the comparison keeps the action
    // from running.
    const bool before = checked();
    toggle();
    if (checked() != before)
        fire();
}

void CheckBox::setEnabled(bool enabled) {
    ToggleButton::setEnabled(enabled);
    if (m_caption)
        m_caption->setEnabled(enabled);
}

} // namespace ui
