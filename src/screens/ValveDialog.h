#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"
#include "screens/SettingsRows.h"
#include "settings/Settings.h"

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
class ValveDialog final : public Dialog {
public:
    enum Mode { NotUsed = 0, Floor = 1, Radiators = 2 };
    static constexpr std::int32_t kLowestWater = 20;
    static constexpr std::int32_t kHighestFloorWater = 60;
    static constexpr std::int32_t kHighestRadiatorWater = 90;
    static constexpr std::int32_t kLowestAir = 5;
    static constexpr std::int32_t kHighestAir = 35;

    // ctx: not owned; outlives the dialog. valve: 1 or 2.
    ValveDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve);

    int valve() const { return m_valve; }
    std::int32_t mode() const { return m_mode; }
    std::int32_t water() const { return m_water; }
    std::int32_t air() const { return m_air; }
    const OptionRow& modeRow() const { return m_modeRow; }
    ui::ToggleButton* weatherBox() const { return m_weatherBox; }
    ui::ToggleButton* waterBox() const { return m_waterBox; }
    ui::ToggleButton* airBox() const { return m_airBox; }
    ui::Button* weatherButton() const { return m_weatherButton; }
    ui::ValueTile* waterTile() const { return m_waterTile; }
    ui::ValueTile* airTile() const { return m_airTile; }
    ui::RepeatButton* plusButton() const { return m_plus; }
    ui::RepeatButton* minusButton() const { return m_minus; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    ui::Button* moreButton() const { return m_more; }

private:
    static void onControl(ui::Widget* receiver, ui::Control* control, int);
    static void onCurveResult(ui::Widget* receiver, int stored);
    static void onWarningResult(ui::Widget* receiver, int cancelled);

    std::int32_t highestWater() const { return m_mode == Floor ? kHighestFloorWater : kHighestRadiatorWater; }
    void applyMode(ui::Redraw redraw);
    void onWeatherBox();
    void onWaterBox();
    void onAirBox();
    void step(std::int32_t delta);
    void openCurve();
    void confirm();
    void storeAndClose();
    void cancel();
    static void setBox(ui::ToggleButton* box, bool checked);

    runtime::AppContext& m_ctx;
    const int m_valve;
    const ValveKeys m_keys;
    std::int32_t m_mode = 0;
    std::int32_t m_water = 0;
    std::int32_t m_air = 0;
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
    ui::ValueTile* m_waterTile = nullptr;
    ui::ValueTile* m_airTile = nullptr;
    ui::RepeatButton* m_plus = nullptr;
    ui::RepeatButton* m_minus = nullptr;
    ui::Button* m_more = nullptr;
};

} // namespace screens
