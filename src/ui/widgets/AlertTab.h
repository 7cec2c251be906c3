#pragma once

#include "ui/widgets/Button.h"

namespace ui {

enum class AlertLevel { None = 0, Warning = 1, Fault = 2 };

inline constexpr std::int32_t kAlertWarningBitmap = 243;
inline constexpr std::int32_t kAlertFaultBitmap = 244;
inline constexpr std::int32_t kAlertBlinkMs = 500;

// A tab that blinks yellow for a warning and red for a fault while it is not selected.
class AlertTab : public TabButton {
public:
    explicit AlertTab(Widget* parent) : TabButton(parent) {}

    // As setBitmaps, plus the warning and fault blink images.
    void setAlertBitmaps(std::int32_t left, std::int32_t top, std::int32_t normalId, std::int32_t pressedId);
    // Starts the blink for a warning or a fault (drawn on the next tick); None stops it and redraws at once.
    void setAlert(AlertLevel level);

    AlertLevel alert() const { return m_level; }
    bool blinking() const { return m_blinking; }
    bool blinkPhase() const { return m_phase; }

    void paint(Canvas& dc) override;
    void onTimer() override;
    // Stops the blink and forgets it, so the next setAlert after the screen shows again restarts it.
    void onHide() override;

private:
    const Bitmap* m_warning = nullptr;
    const Bitmap* m_fault = nullptr;
    AlertLevel m_level = AlertLevel::None;
    bool m_blinking = false;
    bool m_phase = false;
};

} // namespace ui
