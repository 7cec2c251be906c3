/*
 * Adds a blinking alert image to a tab. setAlert() sets the level and runs the window timer,
 * onTimer() flips m_phase, and paint() chooses the image from both, with the pressed image taking
 * precedence.
 */
#include "ui/widgets/AlertTab.h"

#include "ui/widgets/AppWindow.h"

namespace ui {

void AlertTab::setAlertBitmaps(std::int32_t left, std::int32_t top, std::int32_t normalId,
                               std::int32_t pressedId) {
    setBitmaps(left, top, normalId, pressedId);
    m_warning = m_app ? m_app->bitmap(kAlertWarningBitmap) : nullptr;
    m_fault = m_app ? m_app->bitmap(kAlertFaultBitmap) : nullptr;
}

void AlertTab::setAlert(AlertLevel level) {
    if (level != AlertLevel::None) {
        // Starting a running timer again would push its due time back, so repeated calls less than
        // 500 ms apart would keep the blink from ever showing. A change between warning and fault
        // just swaps the level.
        if (!m_blinking && m_app) {
            m_app->startTimer(this, kAlertBlinkMs);
            m_blinking = true;
        }
        m_level = level;
        return;
    }
    if (m_blinking) {
        if (m_app)
            m_app->stopTimer(this);
        m_blinking = false;
        m_phase = false;
    }
    if (m_level != level) {
        m_level = level;
        drawNow();
    }
}

void AlertTab::paint(Canvas& dc) {
    const Bitmap* bitmap = m_normal;
    if (m_pressed)
        bitmap = m_pressedBitmap;
    else if (m_level == AlertLevel::Fault && m_phase)
        bitmap = m_fault;
    else if (m_level == AlertLevel::Warning && m_phase)
        bitmap = m_warning;
    drawBitmap(dc, bitmap);
    drawStyledText(dc, m_rect);
}

void AlertTab::onTimer() {
    // The phase keeps flipping while pressed, but nothing needs drawing.
    m_phase = !m_phase;
    if (!m_pressed)
        drawNow();
}

void AlertTab::onHide() {
    if (m_blinking && m_app)
        m_app->stopTimer(this);
    m_blinking = false;
    m_phase = false;
    TabButton::onHide();
}

} // namespace ui
