#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"
#include "settings/Settings.h"

#include <array>
#include <cstdint>

namespace ui {
class RepeatButton;
class ValueTile;
} // namespace ui

namespace screens {

// Which heating curve the dialog edits: the boiler's, or a mixing valve's for radiators or floor heating.
enum class CurveKind { Boiler = 0, ValveRadiators = 1, ValveFloor = 2 };

// The curve's settings and its limits. Points: (outdoor1, water1) is the warm end, (outdoor2, water2) the
// cold end.
struct CurveBinding {
    using Key = std::int32_t settings::UserSettings::*;
    Key water1;
    Key outdoor1;
    Key water2;
    Key outdoor2;
    Key enable;
    std::int32_t upperWater;
    std::int32_t lowestWater2;
};

// valve: 1 or 2 (ignored for the boiler's curve).
CurveBinding curveBinding(CurveKind kind, int valve);

// "ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ": the two points of a heating curve and its switch. "ОК" stores the five if
// any changed, then tells the opener (the valve dialog reloads its weather box).
class WeatherCurveDialog final : public Dialog {
public:
    enum Point { Water1 = 0, Outdoor1 = 1, Water2 = 2, Outdoor2 = 3 };
    static constexpr std::int32_t kLowestWater1 = 20;
    static constexpr std::int32_t kHighestOutdoor1 = 25;
    static constexpr std::int32_t kLowestOutdoor2 = -50;

    // stored: 1 when "ОК" stored and saved the curve, 0 when nothing had changed. receiver: not owned.
    using ResultHandler = void (*)(ui::Widget* receiver, int stored);

    // ctx: not owned; outlives the dialog. valve: 1 or 2 for the valve curves.
    WeatherCurveDialog(ui::AppWindow* app, runtime::AppContext& ctx, CurveKind kind, int valve = 1);

    // Called after "ОК" has stored and the dialog has left the screen stack.
    void setResultHandler(ui::Widget* receiver, ResultHandler handler) {
        m_resultReceiver = receiver;
        m_resultHandler = handler;
    }

    const std::array<std::int32_t, 4>& values() const { return m_values; }
    ui::ValueTile* tile(Point p) const { return m_tiles[std::size_t(p)]; }
    ui::ToggleButton* enableCheckBox() const { return m_checkBox; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    static void onControl(ui::Widget* receiver, ui::Control* control, int);
    void step(std::int32_t delta);
    bool store();

    runtime::AppContext& m_ctx;
    CurveBinding m_binding;
    std::array<std::int32_t, 4> m_values{};
    std::array<ui::ValueTile*, 4> m_tiles{};
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
    ui::Widget* m_resultReceiver = nullptr;
    ResultHandler m_resultHandler = nullptr;
};

} // namespace screens
