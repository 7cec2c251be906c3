#pragma once

#include "screens/Dialog.h"
#include "ui/widgets/Control.h"
#include "ui/widgets/Widget.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace ui {
class Button;
class Label;
class Screen;
class ValueTile;
} // namespace ui

namespace screens {

// The next option index after a step of delta (±1), wrapping at both ends of count options.
std::int32_t wrapOption(std::int32_t index, std::int32_t delta, std::int32_t count);

// An option row: a left arrow, the option's text on a plate and a right arrow, in one row.
struct OptionRowLook {
    std::int32_t leftArrowX;
    std::int32_t arrowTop;
    std::int32_t plateX;
    std::int32_t plateTop;
    std::int32_t plate;
    std::int32_t rightArrowX;
    std::int32_t fontSize = 13;
};

// One option selector: a left arrow, the option's text on a plate, a right arrow. The arrows wrap around
// the options.
class OptionRow {
public:
    // Adds the three widgets to owner (which owns them); options: static texts, at least one. An arrow runs
    // stepped with its direction (-1 left, +1 right).
    void build(ui::Screen& owner, std::span<const std::string_view> options, const OptionRowLook& look,
               std::function<void(std::int32_t delta)> stepped);
    // The same with arrows that step value themselves (value: not owned, outlives the row), show the new
    // option at once and then run changed (may be null).
    void build(ui::Screen& owner, std::int32_t& value, ui::Control::Action changed,
               std::span<const std::string_view> options, std::int32_t leftArrowX, std::int32_t plateX,
               std::int32_t plateId, std::int32_t rightArrowX, std::int32_t top, std::int32_t fontSize);

    // Moves index by delta (±1) with wrap-around and shows the new option at once.
    void step(std::int32_t delta, std::int32_t& index) const;
    // Shows the option of index (clamped into the options, as a stored value may be).
    void show(std::int32_t index, ui::Redraw redraw) const;
    void moveTo(std::int32_t top) const;
    void setVisible(bool visible) const;

    std::int32_t count() const { return static_cast<std::int32_t>(m_options.size()); }
    ui::Button* leftArrow() const { return m_left; }
    ui::Button* rightArrow() const { return m_right; }
    ui::Label* label() const { return m_label; }

private:
    void place(ui::Screen& owner, std::span<const std::string_view> options, const OptionRowLook& look);

    std::span<const std::string_view> m_options;
    ui::Button* m_left = nullptr;
    ui::Label* m_label = nullptr;
    ui::Button* m_right = nullptr;
};

// Selects tile and deselects every other of tiles at once (at most one tile of a dialog is selected).
void selectOnly(ui::ValueTile* tile, std::span<ui::ValueTile* const> tiles);

} // namespace screens
