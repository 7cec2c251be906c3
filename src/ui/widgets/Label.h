#pragma once

#include "ui/widgets/Button.h"
#include "ui/widgets/Control.h"

#include <string>
#include <string_view>

namespace ui {

// Text in a rectangle, on its own keyed bitmap or on whatever its ancestors show behind it. A label with a
// handler is clickable: it fires on release (the caption beside a check box).
class Label : public Control {
public:
    explicit Label(Widget* parent);

    // With a bitmap (id not 0) the label takes the bitmap's size.
    void setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t bitmapId, std::string_view text);
    void setText(std::string_view text) { m_text = text; }
    void setStyle(const TextStyle& style) { m_style = style; }
    const TextStyle& style() const { return m_style; }
    void setFont(std::int32_t size, FontWeight weight = FontWeight::Bold) { m_style.font = {size, weight}; }
    void setMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        m_style.margins = {left, top, right, bottom};
    }
    void setTextColour(Colour c) { m_style.colour = c; }
    void setFormat(unsigned format) { m_style.format = format; }

    const std::string& text() const { return m_text; }
    Colour textColour() const { return m_style.colour; }

    void paint(Canvas& dc) override;
    void onRelease(Point local) override;

private:
    std::string m_text;
    const Bitmap* m_bitmap = nullptr;
    TextStyle m_style = style::kLabel;
};

enum class ValueLabelMode { Plain = 0, Temperature = 1 };

// Readings above this are an invalid sensor.
inline constexpr std::int32_t kInvalidReading = 0x3FFF;

// The text a value label shows for a source value (none: no source).
std::string formatValueLabel(ValueLabelMode mode, const std::int32_t* source);

// Shows an integer it points to, read on every paint. The owner keeps the integer alive and updates it on
// the UI thread (a copy taken under the plant lock), then redraws.
class ValueLabel : public Control {
public:
    explicit ValueLabel(Widget* parent);

    // source: not owned; null shows "-" (plain) or "--°C" (temperature).
    void setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
               std::int32_t bitmapId, const std::int32_t* source);
    void setSource(const std::int32_t* source) { m_source = source; }
    void setMode(ValueLabelMode mode) { m_mode = mode; }
    void setStyle(const TextStyle& style) { m_style = style; }
    const TextStyle& style() const { return m_style; }
    void setFont(std::int32_t size, FontWeight weight = FontWeight::Bold) { m_style.font = {size, weight}; }
    void setMargins(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
        m_style.margins = {left, top, right, bottom};
    }
    void setTextColour(Colour c) { m_style.colour = c; }
    void setFormat(unsigned format) { m_style.format = format; }

    std::string text() const { return formatValueLabel(m_mode, m_source); }
    Colour textColour() const { return m_style.colour; }

    void paint(Canvas& dc) override;

private:
    const std::int32_t* m_source = nullptr;
    ValueLabelMode m_mode = ValueLabelMode::Plain;
    const Bitmap* m_bitmap = nullptr;
    TextStyle m_style = style::kLabel;
};

} // namespace ui
