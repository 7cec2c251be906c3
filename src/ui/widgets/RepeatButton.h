#pragma once

#include "ui/widgets/Button.h"

namespace ui {

// Fires on the press and then, while held, after an initial delay at a period that shortens by a step each
// time down to a shortest one (plus and minus of the settings dialogs). The handler gets the parent.
class RepeatButton : public Button {
public:
    explicit RepeatButton(Widget* parent) : Button(parent) {}

    // All in ms. An initial delay of 0 starts repeating at the period at once; a step of 0 keeps it steady.
    void setRepeat(std::int32_t initialDelayMs, std::int32_t periodMs, std::int32_t shortestMs,
                   std::int32_t stepMs);

    void onPress(Point local) override;
    void onRelease(Point local) override;
    void onTimer() override;
    void cancelPress() override;
    void onHide() override;

private:
    void stop();

    std::int32_t m_initialDelayMs = 500;
    std::int32_t m_periodMs = 200;
    std::int32_t m_shortestMs = 50;
    std::int32_t m_stepMs = 10;
    bool m_firstTick = false;
    std::int32_t m_count = 0;
};

// Fires only when released between 5 and 10 seconds after the press (guarded actions); the handler gets 1
// as its integer.
class HoldButton : public Button {
public:
    static constexpr std::int32_t kHoldMs = 5000;

    explicit HoldButton(Widget* parent) : Button(parent) {}

    bool held() const { return m_held; }

    void onPress(Point local) override;
    void onRelease(Point local) override;
    void onTimer() override;
    void cancelPress() override;
    void onHide() override;

private:
    bool m_held = false;
};

} // namespace ui
