#include "ui/widgets/Label.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Screen.h"

#include <cstdio>

namespace ui {

namespace {

// With a bitmap the widget takes its size; an unknown id leaves it 0×0.
const Bitmap* placeWithBitmap(AppWindow* app, std::int32_t left, std::int32_t top, std::int32_t width,
                              std::int32_t height, std::int32_t bitmapId, Rect& rect) {
    const Bitmap* bitmap = bitmapId != 0 && app ? app->bitmap(bitmapId) : nullptr;
    if (bitmapId != 0) {
        width = bitmap ? bitmap->width() : 0;
        height = bitmap ? bitmap->height() : 0;
    }
    rect = Rect::fromSize(left, top, width, height);
    return bitmap;
}

} // namespace

Label::Label(Widget* parent) : Control(parent) {}

void Label::setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                  std::int32_t bitmapId, std::string_view text) {
    Rect r;
    m_bitmap = placeWithBitmap(m_app, left, top, width, height, bitmapId, r);
    setRect(r);
    m_text = text;
}

void Label::paint(Canvas& dc) {
    if (m_bitmap)
        dc.blitKeyed(*m_bitmap, m_rect.topLeft());
    else
        drawBehind(dc); // a label redrawn on its own must wipe its old text
    if (!m_text.empty())
        drawStyledText(dc, m_text, m_rect, m_style);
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
        if (!source || *source > kInvalidReading)
            return "--°C";
        std::snprintf(buf, sizeof buf, "%d°C", int(*source));
        return buf;
    }
    return {};
}

ValueLabel::ValueLabel(Widget* parent) : Control(parent) {}

void ValueLabel::setup(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height,
                       std::int32_t bitmapId, const std::int32_t* source) {
    Rect r;
    m_bitmap = placeWithBitmap(m_app, left, top, width, height, bitmapId, r);
    setRect(r);
    m_source = source;
}

void ValueLabel::paint(Canvas& dc) {
    if (m_bitmap)
        dc.blitKeyed(*m_bitmap, m_rect.topLeft());
    const std::string t = text();
    if (!t.empty())
        drawStyledText(dc, t, m_rect, m_style);
}

} // namespace ui
