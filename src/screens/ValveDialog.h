#pragma once

#include "runtime/AppContext.h"
#include "screens/SettingsRows.h"
#include "screens/TileDialog.h"
#include "settings/Settings.h"
#include "settings/SettingsRules.h"

#include <cstdint>

namespace ui {
class RepeatButton;
class ValueTile;
} // namespace ui

namespace screens {

// One mixing valve's settings edited on its dialog.
struct ValveKeys {
    using Key = std::int32_t settings::UserSettings::*;
    Key mode;
    Key useWeather;
    Key useWater;
    Key water;
    Key useAir;
    Key air;
};

// valve: 1 or 2.
ValveKeys valveKeys(int valve);

// "КЛАПАН 1" / "КЛАПАН 2": the valve's mode and what it regulates on (the weather curve, its water set-point,
// the room air): choosing a mode, the curve or the air sensor never leaves the valve without one (only the
// owner's own tap on the radiators' water box can clear the last). "ОК" stores the six
// settings when any differs, after a warning when the other valve already uses the one air sensor.
class ValveDialog final : public TileDialog {
public:
    enum Mode {
        NotUsed = settings::valveModeNotUsed,
        Floor = settings::valveModeFloor,
        Radiators = settings::valveModeRadiators
    };

    // ctx: not owned; outlives the dialog. valve: 1 or 2.
    ValveDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve);

    int valve() const { return m_valve; }
    std::int32_t mode() const { return copy(m_modeCopy); }
    std::int32_t water() const { return copy(m_waterCopy); }
    std::int32_t air() const { return copy(m_airCopy); }
    const OptionRow& modeRow() const { return m_modeRow; }
    ui::ToggleButton* weatherBox() const { return m_weatherBox; }
    ui::ToggleButton* waterBox() const { return m_waterBox; }
    ui::ToggleButton* airBox() const { return m_airBox; }
    ui::Button* weatherButton() const { return m_weatherButton; }
    ui::ValueTile* waterTile() const { return tile(kWaterTile); }
    ui::ValueTile* airTile() const { return tile(kAirTile); }
    ui::Button* moreButton() const { return m_more; }

private:
    static constexpr std::size_t kWaterTile = 0;
    static constexpr std::size_t kAirTile = 1;

    // The curve dialog has closed: the switch as it left it, saved when stored.
    void curveClosed(bool stored);

    // A valve out of use has nothing to regulate on: plus and minus do nothing.
    Limits limitsOf(std::size_t i) const override;
    void confirm() override;
    void cancel() override;
    void applyMode(ui::Redraw redraw);
    void onWeatherBox();
    void onWaterBox();
    void onAirBox();
    void openCurve();
    void storeAndClose();
    static void setBox(ui::ToggleButton* box, bool checked);

    const int m_valve;
    const ValveKeys m_keys;
    std::size_t m_modeCopy = 0;
    std::size_t m_waterCopy = 0;
    std::size_t m_airCopy = 0;
    std::size_t m_weatherCopy = 0;
    std::size_t m_useWaterCopy = 0;
    std::size_t m_useAirCopy = 0;
    // The weather switch as user.cfg holds it. The curve dialog is handed the box's state through the
    // setting in memory; until a save catches up the file holds this, so "ОК" compares with it and
    // "ОТМЕНА" puts it back.
    std::int32_t m_savedWeather = 0;
    bool m_weatherWritten = false;
    OptionRow m_modeRow;
    ui::ToggleButton* m_weatherBox = nullptr;
    ui::ToggleButton* m_waterBox = nullptr;
    ui::ToggleButton* m_airBox = nullptr;
    ui::Button* m_weatherButton = nullptr;
    ui::Button* m_more = nullptr;
};

} // namespace screens
