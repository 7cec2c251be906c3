/*
 * Turns touches into pictures and actions, with one flag, m_pressed, choosing both the bitmap and
 * the text colour. A push button holds the flag from press to release and fires on release;
 * toggles and select buttons keep it as their checked state and fire on press. Handlers change the
 * flag first, then draw, then fire, so the action finds the new state already set.
 */
#include "ui/widgets/Button.h"

#include "ui/graphics/Bitmap.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Screen.h"

namespace ui {

Button::Button(Widget* parent) : Control(parent) {}

void Button::setBitmaps(std::int32_t left, std::int32_t top, std::int32_t normalId, std::int32_t pressedId) {
    m_normal = m_app ? m_app->bitmap(normalId) : nullptr;
    m_pressedBitmap = m_app ? m_app->bitmap(pressedId) : nullptr;
    moveTo(left, top);
    // The size, and so the text area, comes from the normal bitmap alone; without one the button
    // is 0×0.
    setSize(m_normal ? m_normal->width() : 0, m_normal ? m_normal->height() : 0);
}

void Button::setDisabledBitmap(std::int32_t id) {
    m_disabledBitmap = m_app ? m_app->bitmap(id) : nullptr;
}

const Bitmap* Button::shownBitmap() const {
    if (!m_enabled && m_disabledBitmap)
        return m_disabledBitmap;
    return m_pressed ? m_pressedBitmap : m_normal;
}

void Button::setText(std::string_view text) {
    m_text = text;
    m_hasText = true;
}

void Button::clearText() {
    m_text.clear();
    m_hasText = false;
}

void Button::setTextColours(Colour normal, Colour pressed) {
    m_style.colour = normal;
    m_style.pressedColour = pressed;
}

void Button::drawBitmap(Canvas& dc, const Bitmap* bitmap) const {
    if (bitmap)
        dc.blitKeyed(*bitmap, m_rect.topLeft());
}

void Button::drawText(Canvas& dc, const Rect& area, Colour colour) const {
    if (m_hasText && !m_text.empty())
        dc.drawText(m_text, area, m_style.font, colour, m_style.format);
}

void Button::drawStyledText(Canvas& dc, const Rect& area) const {
    if (m_hasText && !m_text.empty())
        ui::drawStyledText(dc, m_text, area, m_style, m_pressed);
}

void Button::paint(Canvas& dc) {
    drawBitmap(dc, shownBitmap());
    drawStyledText(dc, m_rect);
}

void Button::onPress(Point) {
    if (!m_enabled)
        return;
    m_pressed = true;
    drawNow();
}

void Button::onRelease(Point) {
    // A press that was cancelled, or ignored while disabled, left the flag clear, so its release
    // fires nothing.
    if (!m_pressed)
        return;
    m_pressed = false;
    drawNow();
    fire();
}

void Button::cancelPress() {
    m_pressed = false;
}

// Never fires, so an owner can clear the other choices without running their actions.
void Button::setChecked(bool checked, Redraw redraw) {
    m_pressed = checked;
    if (redraw == Redraw::Yes)
        drawNow();
}

void ToggleButton::toggle() {
    if (!m_toggles)
        return;
    m_pressed = !m_pressed;
    drawNow();
}

void ToggleButton::onPress(Point) {
    if (!m_enabled)
        return;
    toggle();
    fire();
}

void SelectButton::onPress(Point at) {
    if (!m_enabled)
        return;
    // This sets the flag rather than inverting it: pressing the selected choice again keeps it
    // selected and fires again.
    Button::onPress(at);
    fire();
}

TabButton::TabButton(Widget* parent) : SelectButton(parent) {
    m_style = style::kTab;
}

} // namespace ui
