#pragma once

#include "ui/widgets/Button.h"

#include <string>

namespace ui {

// How a tile shows its number.
enum class ValueKind {
    Celsius = 0,       // "21°C"
    Seconds = 1,       // "30с"
    Minutes = 2,       // "5м"
    Percent = 3,       // "40%"
    SignedPercent = 4, // "+5%", "0%", "-5%"
    SignedCelsius = 5, // "+3°C", "0°C", "-3°C"
    Tenths = 6,        // 15 -> "1.5"
    Plain = 7,         // "7"
};

// The text of value in the given kind; empty for a kind outside the table.
std::string formatTileValue(int kind, std::int32_t value);

// One setting of a settings dialog: a caption on the left and the value in a box at the right end. A press
// selects the tile and fires; the owner deselects the other tiles. A new value repaints only the 41×24
// value box.
class ValueTile : public SelectButton {
public:
    static constexpr std::int32_t kValueBoxWidth = 41;
    static constexpr std::int32_t kValueBoxHeight = 24;

    explicit ValueTile(Widget* parent);

    // setBitmaps, plus the caption and value rectangles from the tile's size.
    void setup(std::int32_t left, std::int32_t top, std::int32_t normalId, std::int32_t selectedId);
    void setKind(int kind) { m_kind = kind; }
    void setValue(std::int32_t value, Redraw redraw);
    // Shows "--".
    void setNoValue(Redraw redraw);
    // Shows words instead of a number ("ВЫКЛ").
    void setValueText(std::string text, Redraw redraw);
    void setValueStyle(const TextStyle& style) { m_valueStyle = style; }
    const TextStyle& valueStyle() const { return m_valueStyle; }

    int kind() const { return m_kind; }
    const std::string& valueText() const { return m_valueText; }
    // In the tile's own coordinates.
    const Rect& valueRect() const { return m_valueRect; }
    const Rect& captionRect() const { return m_captionRect; }

    void paint(Canvas& dc) override;

private:
    void repaintValue();

    std::string m_valueText;
    Rect m_valueRect;
    Rect m_captionRect;
    TextStyle m_valueStyle = style::kTileValue;
    int m_kind = static_cast<int>(ValueKind::Plain);
};

} // namespace ui
