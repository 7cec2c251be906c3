#pragma once

#include "runtime/AppContext.h"
#include "screens/TileDialog.h"

#include <span>

namespace screens {

// One tile of a dialog that is nothing but tiles: where it sits and the user key it edits; its limits are
// the key's.
struct TileBinding {
    TileLook look;
    std::string_view key;
};

// What the index a table dialog is opened with selects: nothing, the element of per-fuel keys, or the valve
// (the tiles name valve 1's keys).
enum class TableIndex { None, Fuel, Valve };

// A tile dialog as data.
struct TileDialogTable {
    std::string_view title;
    std::int32_t titleHeight;
    std::span<const TileBinding> tiles;
    int selectedAtStart; // TileDialog::kNoTile: plus and minus do nothing until a tile is tapped
    TableIndex indexes = TableIndex::None;
    StorePolicy policy = StorePolicy::OnChange;
    std::int32_t plusMinusLeft = 255;
    std::int32_t buttonsTop = 175;
};

// A dialog built from a table alone.
class TableDialog : public TileDialog {
public:
    // table: outlives the dialog. ctx: not owned; outlives the dialog.
    TableDialog(ui::AppWindow* app, runtime::AppContext& ctx, const TileDialogTable& table, int index);
};

// "ТЕМПЕРАТУРА ПОДАЧИ" and "ТЕМПЕРАТУРА ПОМЕЩЕНИЯ": one set-point in large digits with up and down
// buttons. "ОК" stores and saves it every time.
class BigValueDialog final : public TileDialog {
public:
    static constexpr ui::Rect kValueRect{31, 47, 217, 160};

    // key: the user setting shown, read under plantLock here. ctx: not owned; outlives the dialog.
    BigValueDialog(ui::AppWindow* app, runtime::AppContext& ctx, std::string_view title,
                   std::string_view key);

    std::int32_t value() const { return copy(m_value); }
    ui::RepeatButton* upButton() const { return m_up; }
    ui::RepeatButton* downButton() const { return m_down; }

    void paint(ui::Canvas& dc) override;

private:
    void stepValue(std::int32_t delta);

    std::size_t m_value = 0;
    ui::RepeatButton* m_up = nullptr;
    ui::RepeatButton* m_down = nullptr;
};

// "ПРОЧЕЕ": permission for phone-number operations (in memory only), the low-water warning and its
// temperature, and the way to "КОРРЕКЦИЯ ДАТЧИКОВ".
class MiscDialog final : public TileDialog {
public:
    // ctx: not owned; outlives the dialog.
    MiscDialog(ui::AppWindow* app, runtime::AppContext& ctx);

    ui::ToggleButton* gsmCheckBox() const { return checkBox(0); }
    ui::ToggleButton* warningCheckBox() const { return checkBox(1); }
    ui::Button* sensorsButton() const { return m_sensors; }

private:
    void confirm() override;

    ui::Button* m_sensors = nullptr;
};

// Each opener creates its dialog, pushes it and returns it; the dialog owns itself from then on and the
// pointer is good until it closes. ctx: not owned; outlives the dialog.
TileDialog* openPowerDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openFlowTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openRoomTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx);
// The fan and feed corrections of the fuel chosen when it opens.
TileDialog* openCombustionDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openKeepBurningDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openExhaustFanDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openMiscDialog(ui::AppWindow* app, runtime::AppContext& ctx);
TileDialog* openSensorCorrectionDialog(ui::AppWindow* app, runtime::AppContext& ctx);
// "НАСОСЫ ОТОПЛЕНИЯ И ГВС": the pumps' idle mode, their switch-on temperature (the separator's key when
// the plant has one) and the hot-water set-point.
TileDialog* openPumpsDialog(ui::AppWindow* app, runtime::AppContext& ctx);
// "НАСОС РЕЦИРКУЛЯЦИИ": the pair of switching temperatures the plant uses, with or without a separator.
TileDialog* openRecirculationDialog(ui::AppWindow* app, runtime::AppContext& ctx);
// The timing of mixing valve 1 or 2 (any other number opens nothing and returns null).
TileDialog* openValveTimingDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve);

} // namespace screens
