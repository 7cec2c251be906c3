/*
 * Buttons that act on how long the finger stays down, driven by the window's timer. One kind fires
 * at once and then repeats faster and faster; the other fires on release, provided its first wait
 * has run out and its second has not. Both drop their timing through stopTiming(), which stops the
 * timer and calls the subclass's resetTiming().
 */
#include "ui/widgets/RepeatButton.h"

#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Screen.h"

namespace ui {

void TimedButton::stopTiming() {
    if (m_app)
        m_app->stopTimer(this);
    resetTiming();
}

void TimedButton::cancelPress() {
    m_pressed = false;
    stopTiming();
}

void TimedButton::onHide() {
    // A screen that goes away while the finger is down must not keep firing.
    cancelPress();
    Button::onHide();
}

void RepeatButton::setRepeat(std::int32_t initialDelayMs, std::int32_t periodMs, std::int32_t shortestMs,
                             std::int32_t stepMs) {
    m_initialDelayMs = initialDelayMs;
    m_periodMs = periodMs;
    m_shortestMs = shortestMs;
    m_stepMs = stepMs;
}

void RepeatButton::onPress(Point) {
    if (!m_enabled || !m_app)
        return;
    m_pressed = true;
    drawNow();
    if (m_initialDelayMs != 0) {
        m_app->startTimer(this, m_initialDelayMs);
        m_firstTick = true;
    } else {
        m_app->startTimer(this, m_periodMs);
        m_firstTick = false;
    }
    m_count = 0;
    fire();
}

void RepeatButton::onTimer() {
    if (m_firstTick) {
        m_firstTick = false;
        m_count = 0;
        m_app->startTimer(this, m_periodMs);
        return;
    }
    // With the defaults the restarts here use 200, 190 and so on down to 60 ms. At a count of 15
    // next is 50, which is not above the shortest, so the timer is left as it was and only fire()
    // runs.
    const std::int32_t next = m_periodMs - m_count * m_stepMs;
    if (next > m_shortestMs) {
        ++m_count;
        m_app->startTimer(this, next);
    }
    fire();
}

void RepeatButton::resetTiming() {
    m_firstTick = false;
    m_count = 0;
}

void RepeatButton::onRelease(Point) {
    const bool wasPressed = m_pressed;
    m_pressed = false;
    stopTiming();
    if (wasPressed)
        drawNow();
}

void HoldButton::onPress(Point p) {
    if (!m_enabled || !m_app)
        return;
    Button::onPress(p);
    m_held = false;
    m_app->startTimer(this, kHoldMs);
}

void HoldButton::onTimer() {
    if (!m_held) {
        m_held = true;
        m_app->startTimer(this, kHoldMs);
        return;
    }
    // Held for 10 s: too long, the release will do nothing.
    m_held = false;
    m_app->stopTimer(this);
}

void HoldButton::onRelease(Point) {
    if (!m_pressed)
        return;
    // Copied first, because stopTiming() clears m_held through resetTiming().
    const bool held = m_held;
    m_pressed = false;
    stopTiming();
    drawNow();
    if (held)
        fire();
}

} // namespace ui
