/*
 * Draws text boxes whose content is either a stored string or an integer read afresh through a
 * pointer. Both kinds go through place() for their rectangle and paintText() for drawing, and
 * differ in whether the background is wiped first. Value labels build their string in
 * formatValueLabel() on each paint, so a changed integer shows at the next redraw without a setter
 * call.
 */
#include "ui/widgets/Label.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Screen.h"

#include <cstdio>

namespace ui {

void TextBox::place(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                    std::int32_t bitmapId) {
    m_bitmap = bitmapId != 0 && m_app ? m_app->bitmap(bitmapId) : nullptr;
    // Tests the id, not the pointer: a bitmap that fails to load gives 0×0 instead of the caller's
    // size.
    if (bitmapId != 0) {
        width = m_bitmap ? m_bitmap->width() : 0;
        height = m_bitmap ? m_bitmap->height() : 0;
    }
    setRect(Rect::fromSize(left, top, width, height));
}

void TextBox::paintText(Canvas& dc, std::string_view text, Behind behind) {
    if (m_bitmap)
        dc.blitKeyed(*m_bitmap, m_rect.topLeft());
    else if (behind == Behind::Wipe)
        drawBehind(dc);
    if (!text.empty())
        drawStyledText(dc, text, m_rect, m_style);
}

void Label::setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  std::int32_t bitmapId, std::string_view text) {
    place(left, top, width, height, bitmapId);
    m_text = text;
}

void Label::paint(Canvas& dc) {
    // A label redrawn on its own must wipe its old text.
    paintText(dc, m_text, Behind::Wipe);
}

void Label::onRelease(Point) {
    if (m_enabled)
        fire();
}

std::string formatValueLabel(ValueLabelMode mode, const std::int32_t* source) {
    char buf[32];
    switch (mode) {
    case ValueLabelMode::Plain:
        if (!source)
            return "-";
        std::snprintf(buf, sizeof buf, "%d", int(*source));
        return buf;
    case ValueLabelMode::Temperature:
        // The limit itself still counts as a reading: 16383 shows "16383°C", 16384 shows "--°C".
        if (!source || *source > kInvalidReading)
            return "--°C";
        std::snprintf(buf, sizeof buf, "%d°C", int(*source));
        return buf;
    }
    return {};
}

void ValueLabel::setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                       std::int32_t bitmapId, const std::int32_t* source) {
    place(left, top, width, height, bitmapId);
    m_source = source;
}

// Without a bitmap nothing is wiped, so whoever redraws must first repaint what lies behind, or
// the old digits stay under the new.
void ValueLabel::paint(Canvas& dc) {
    paintText(dc, text(), Behind::Keep);
}

} // namespace ui
