#pragma once

#include "runtime/AppContext.h"
#include "screens/TileDialog.h"
#include "settings/Settings.h"

#include <array>
#include <cstdint>
#include <functional>

namespace screens {

// Which heating curve the dialog edits: the boiler's, or a mixing valve's for radiators or floor heating.
enum class CurveKind { Boiler = 0, ValveRadiators = 1, ValveFloor = 2 };

// The curve's settings. Points: (outdoor1, water1) is the warm end, (outdoor2, water2) the cold end. Their
// limits are the keys' ranges and the curve's order, both from the settings rules.
struct CurveBinding {
    using Key = std::int32_t settings::UserSettings::*;
    Key water1;
    Key outdoor1;
    Key water2;
    Key outdoor2;
    Key enable;
};

// valve: 1 or 2 (ignored for the boiler's curve).
CurveBinding curveBinding(CurveKind kind, int valve);

// "ПОГОДОЗАВИСИМОЕ РЕГУЛИРОВАНИЕ": the two points of a heating curve and its switch. "ОК" stores the five if
// any changed, then tells the opener (the valve dialog reloads its weather box).
class WeatherCurveDialog final : public TileDialog {
public:
    enum Point { Water1 = 0, Outdoor1 = 1, Water2 = 2, Outdoor2 = 3 };

    // ctx: not owned; outlives the dialog. valve: 1 or 2 for the valve curves.
    WeatherCurveDialog(ui::AppWindow* app, runtime::AppContext& ctx, CurveKind kind, int valve = 1);

    // Called after "ОК" has stored and the dialog has left the screen stack; stored: the curve changed and
    // was saved (false when nothing had changed).
    void onResult(std::function<void(bool stored)> action) { m_onResult = std::move(action); }

    std::array<std::int32_t, 4> values() const;
    ui::ValueTile* tile(Point p) const { return TileDialog::tile(std::size_t(p)); }
    ui::ToggleButton* enableCheckBox() const { return checkBox(0); }

private:
    void confirm() override;

    std::function<void(bool stored)> m_onResult;
};

} // namespace screens
