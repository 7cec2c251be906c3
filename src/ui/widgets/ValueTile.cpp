/*
 * Turns a setting's number into text with its unit and shows it in a small box at the right end of
 * a selectable tile. The setters store the finished text and, if asked, redraw just the box;
 * paint() draws the whole tile from the same text. Both take the bitmap that matches the pressed
 * state, so the box blends into the tile around it.
 */
#include "ui/widgets/ValueTile.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"

#include <cstdio>

namespace ui {

std::string formatTileValue(int kind, std::int32_t value) {
    char buf[32];
    switch (static_cast<ValueKind>(kind)) {
    case ValueKind::Celsius:
        std::snprintf(buf, sizeof buf, "%d°C", int(value));
        break;
    case ValueKind::Seconds:
        std::snprintf(buf, sizeof buf, "%dс", int(value));
        break;
    case ValueKind::Minutes:
        std::snprintf(buf, sizeof buf, "%dм", int(value));
        break;
    case ValueKind::Percent:
        std::snprintf(buf, sizeof buf, "%d%%", int(value));
        break;
    case ValueKind::SignedPercent:
        // Zero is formatted without the sign flag, which would otherwise give "+0%".
        std::snprintf(buf, sizeof buf, value != 0 ? "%+d%%" : "%d%%", int(value));
        break;
    case ValueKind::SignedCelsius:
        std::snprintf(buf, sizeof buf, value != 0 ? "%+d°C" : "%d°C", int(value));
        break;
    case ValueKind::Tenths:
        std::snprintf(buf, sizeof buf, "%d.%d", int(value / 10), int(value % 10));
        break;
    case ValueKind::Plain:
        std::snprintf(buf, sizeof buf, "%d", int(value));
        break;
    default:
        return {};
    }
    return buf;
}

ValueTile::ValueTile(Widget* parent) : SelectButton(parent) {
    m_style = style::kTileCaption;
}

void ValueTile::setup(std::int32_t left, std::int32_t top, std::int32_t normalId, std::int32_t selectedId) {
    setBitmaps(left, top, normalId, selectedId);
    const std::int32_t w = width(), h = height();
    // The 47 is the box's width of 41 plus a margin of 6. A tile 200 wide has its caption from 0
    // to 153 and the box from 153 to 194.
    m_captionRect = {0, 0, w - 47, h};
    m_valueRect = Rect::fromSize(w - 47, 6, kValueBoxWidth, kValueBoxHeight);
}

void ValueTile::setValue(std::int32_t value, Redraw redraw) {
    // The kind is applied here and only the text is kept, so setKind() has to come before
    // setValue(); changing the kind later leaves the shown text as it is.
    setValueText(formatTileValue(m_kind, value), redraw);
}

void ValueTile::setNoValue(Redraw redraw) {
    setValueText("--", redraw);
}

void ValueTile::setValueText(std::string text, Redraw redraw) {
    m_valueText = std::move(text);
    if (redraw == Redraw::Yes)
        repaintValue();
}

void ValueTile::paint(Canvas& dc) {
    drawBitmap(dc, m_pressed ? m_pressedBitmap : m_normal);
    // Both rectangles are kept relative to the tile and are shifted to its place in the parent for
    // drawing.
    const Rect caption = m_captionRect.offset(m_rect.topLeft());
    drawStyledText(dc, caption);
    if (!m_valueText.empty())
        ui::drawStyledText(dc, m_valueText, m_valueRect.offset(m_rect.topLeft()), m_valueStyle);
}

void ValueTile::repaintValue() {
    const Bitmap* bitmap = m_pressed ? m_pressedBitmap : m_normal;
    if (!m_parent || !m_app || !bitmap)
        return;
    // The value box is composed off screen from the tile's bitmap, so the caption is never touched and the
    // old value never shows through.
    Bitmap box(m_valueRect.width(), m_valueRect.height());
    Canvas off(box, &m_app->fonts());
    // The tile's own coordinates are also the bitmap's, so m_valueRect picks out exactly the piece
    // that lies under the box. This copy also wipes the old value when the new text is empty.
    off.copy(*bitmap, m_valueRect, {0, 0});
    if (!m_valueText.empty())
        ui::drawStyledText(off, m_valueText, box.bounds(), m_valueStyle);
    auto dc = m_parent->beginDraw();
    if (!dc)
        return;
    // The parent's canvas needs the parent's coordinates, hence the offset by the tile's corner.
    dc->copy(box, m_valueRect.offset(m_rect.topLeft()).topLeft());
    m_parent->endDraw(std::move(dc));
}

} // namespace ui
