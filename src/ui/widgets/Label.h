#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/Control.h"

#include <string>
#include <string_view>

namespace ui {

// Text in a rectangle, on its own keyed bitmap or on whatever its ancestors show behind it: what the
// label and the value label share.
class TextBox : public Control {
public:
    explicit TextBox(Widget* parent) : Control(parent) {}

    void setStyle(const TextStyle& style) { m_style = style; }
    const TextStyle& style() const { return m_style; }
    // The colour alone, for a colour that shows a state rather than a style.
    void setTextColour(Colour c) { m_style.colour = c; }
    Colour textColour() const { return m_style.colour; }

protected:
    // Whether a box without a bitmap wipes its old text with what lies behind it before drawing.
    enum class Behind { Wipe, Keep };

    // With a bitmap (id not 0) the box takes the bitmap's size; an unknown id leaves it 0×0.
    void place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t bitmapId);
    void paintText(Canvas& dc, std::string_view text, Behind behind);

private:
    const Bitmap* m_bitmap = nullptr;
    TextStyle m_style = style::kLabel;
};

// A text. A label with an action is clickable: it fires on release (the caption beside a check box).
class Label : public TextBox {
public:
    explicit Label(Widget* parent) : TextBox(parent) {}

    // With a bitmap (id not 0) the label takes the bitmap's size.
    void setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t bitmapId, std::string_view text);
    void setText(std::string_view text) { m_text = text; }
    const std::string& text() const { return m_text; }

    void paint(Canvas& dc) override;
    void onRelease(Point local) override;

private:
    std::string m_text;
};

enum class ValueLabelMode { Plain = 0, Temperature = 1 };

// Readings above this are an invalid sensor.
inline constexpr std::int32_t kInvalidReading = 0x3FFF;

// The text a value label shows for a source value (none: no source).
std::string formatValueLabel(ValueLabelMode mode, const std::int32_t* source);

// Shows an integer it points to, read on every paint. The owner keeps the integer alive and updates it on
// the UI thread (a copy taken under the plant lock), then redraws.
class ValueLabel : public TextBox {
public:
    explicit ValueLabel(Widget* parent) : TextBox(parent) {}

    // source: not owned; null shows "-" (plain) or "--°C" (temperature).
    void setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t bitmapId, const std::int32_t* source);
    void setSource(const std::int32_t* source) { m_source = source; }
    void setMode(ValueLabelMode mode) { m_mode = mode; }

    std::string text() const { return formatValueLabel(m_mode, m_source); }

    void paint(Canvas& dc) override;

private:
    const std::int32_t* m_source = nullptr;
    ValueLabelMode m_mode = ValueLabelMode::Plain;
};

} // namespace ui
