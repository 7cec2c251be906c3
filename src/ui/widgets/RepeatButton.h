#pragma once

#include "ui/widgets/Button.h"

namespace ui {

// A button that times its press with the window's timer. A cancelled press, or the screen going away while
// the finger is down, drops the press and the timer, so nothing fires afterwards.
class TimedButton : public Button {
public:
    explicit TimedButton(Widget* parent) : Button(parent) {}

    void cancelPress() override;
    void onHide() override;

protected:
    // Stops the timer and forgets what the press has timed so far.
    void stopTiming();
    virtual void resetTiming() {}
};

// Fires on the press and then, while held, after an initial delay at a period that shortens by a step each
// time down to a shortest one (plus and minus of the settings dialogs).
class RepeatButton : public TimedButton {
public:
    explicit RepeatButton(Widget* parent) : TimedButton(parent) {}

    // All in ms. An initial delay of 0 starts repeating at the period at once; a step of 0 keeps it steady.
    void setRepeat(std::int32_t initialDelayMs, std::int32_t periodMs, std::int32_t shortestMs,
                   std::int32_t stepMs);

    void onPress(Point local) override;
    void onRelease(Point local) override;
    void onTimer() override;

private:
    void resetTiming() override;

    std::int32_t m_initialDelayMs = 500;
    std::int32_t m_periodMs = 200;
    std::int32_t m_shortestMs = 50;
    std::int32_t m_stepMs = 10;
    bool m_firstTick = false;
    std::int32_t m_count = 0;
};

// Fires only when released between 5 and 10 seconds after the press (guarded actions).
class HoldButton : public TimedButton {
public:
    static constexpr std::int32_t kHoldMs = 5000;

    explicit HoldButton(Widget* parent) : TimedButton(parent) {}

    bool held() const { return m_held; }

    void onPress(Point local) override;
    void onRelease(Point local) override;
    void onTimer() override;

private:
    void resetTiming() override { m_held = false; }

    bool m_held = false;
};

} // namespace ui
