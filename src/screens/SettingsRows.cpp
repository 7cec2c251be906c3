/*
 * Builds and drives rows in which two arrows step through a fixed list of texts, and keeps a group
 * of value tiles down to one selection. Both build overloads place the same three widgets and
 * differ in who does the stepping: one only reports the direction, the other changes the caller's
 * variable and redraws the label itself. The owner screen holds the widgets and the row keeps bare
 * pointers to them, so build has to run before any call that shows, moves or hides the row.
 */
#include "screens/SettingsRows.h"

#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/Screen.h"
#include "ui/widgets/ValueTile.h"

#include <algorithm>
#include <memory>
#include <utility>

namespace screens {

std::int32_t wrapOption(std::int32_t index, std::int32_t delta, std::int32_t count) {
    if (count <= 0)
        return 0;
    // The C++ remainder keeps the sign of the dividend: a step left from 0 in a list of 5 gives -1
    // % 5 = -1, which the next line lifts to 4. A step right from 4 gives 5 % 5 = 0.
    const std::int32_t next = (index + delta) % count;
    return next < 0 ? next + count : next;
}

void OptionRow::build(ui::Screen& owner, std::span<const std::string_view> options, const OptionRowLook& look,
                      std::function<void(std::int32_t delta)> stepped) {
    place(owner, options, look);
    m_left->onClick([stepped] { stepped(-1); });
    m_right->onClick([stepped] { stepped(+1); });
}

void OptionRow::build(ui::Screen& owner, std::int32_t& value, ui::Control::Action changed,
                      std::span<const std::string_view> options, std::int32_t leftArrowX, std::int32_t plateX,
                      std::int32_t plateId, std::int32_t rightArrowX, std::int32_t top,
                      std::int32_t fontSize) {
    place(owner, options, {leftArrowX, top, plateX, top, plateId, rightArrowX, fontSize});
    // The arrows keep what they need by value: the row itself may be moved after it was built.
    for (const auto& [arrow, delta] : {std::pair{m_left, -1}, std::pair{m_right, 1}})
        arrow->onClick([label = m_label, options, &value, changed, delta] {
            const auto count = static_cast<std::int32_t>(options.size());
            // A stored value may lie outside the list, so it is clamped before the step: 9 in a
            // list of 3 counts as 2, and a step right then lands on 0.
            value = wrapOption(std::clamp(value, 0, count - 1), delta, count);
            label->setText(options[std::size_t(value)]);
            label->drawNow();
            if (changed)
                changed();
        });
}

void OptionRow::place(ui::Screen& owner, std::span<const std::string_view> options,
                      const OptionRowLook& look) {
    // Only the span is kept, so the array behind options has to live as long as the row.
    m_options = options;
    m_left = owner.adopt(std::make_unique<ui::Button>(&owner));
    m_left->setBitmaps(look.leftArrowX, look.arrowTop, kArrowLeftNormal, kArrowLeftPressed);
    m_label = owner.adopt(std::make_unique<ui::Label>(&owner));
    m_label->setup(look.plateX, look.plateTop, 0, 0, look.plate, {});
    // Centred texts need no side margins, and "НЕ ИСПОЛЬЗУЕТСЯ" needs the room.
    m_label->setStyle(ui::style::kCentred.withSize(look.fontSize).withMargins({}));
    m_right = owner.adopt(std::make_unique<ui::Button>(&owner));
    m_right->setBitmaps(look.rightArrowX, look.arrowTop, kArrowRightNormal, kArrowRightPressed);
}

void OptionRow::step(std::int32_t delta, std::int32_t& index) const {
    index = wrapOption(std::clamp(index, 0, count() - 1), delta, count());
    show(index, ui::Redraw::Yes);
}

void OptionRow::show(std::int32_t index, ui::Redraw redraw) const {
    if (m_options.empty())
        return;
    m_label->setText(m_options[std::size_t(std::clamp(index, 0, count() - 1))]);
    if (redraw == ui::Redraw::Yes)
        m_label->drawNow();
}

void OptionRow::moveTo(std::int32_t top) const {
    m_left->moveTo(m_left->rect().left, top);
    m_label->moveTo(m_label->rect().left, top);
    m_right->moveTo(m_right->rect().left, top);
}

void OptionRow::setVisible(bool visible) const {
    // The owner repaints the whole dialog after a change of layout.
    m_left->setVisible(visible, ui::Redraw::No);
    m_label->setVisible(visible, ui::Redraw::No);
    m_right->setVisible(visible, ui::Redraw::No);
}

// Clears the others before it checks tile, so the call never shows two selected tiles on the way.
// Tiles already in the wanted state are not redrawn, null entries are skipped, and a null tile
// clears the whole group.
void selectOnly(ui::ValueTile* tile, std::span<ui::ValueTile* const> tiles) {
    for (ui::ValueTile* t : tiles)
        if (t != nullptr && t != tile && t->checked())
            t->setChecked(false, ui::Redraw::Yes);
    if (tile != nullptr && !tile->checked())
        tile->setChecked(true, ui::Redraw::Yes);
}

} // namespace screens
