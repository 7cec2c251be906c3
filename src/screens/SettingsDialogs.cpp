/*
 * Builds the settings dialogs on top of TileDialog and opens them. Dialogs made of tiles alone are
 * constant tables that TableDialog turns into widgets; those with option rows, check boxes or
 * large digits have classes of their own. Each constructor first binds its keys under the plant
 * lock, which yields indexes of the dialog's own copies, then releases the lock and creates the
 * widgets on those indexes. The openers choose the table, key or index, push the dialog onto the
 * app and return a plain pointer to it.
 */
#include "screens/SettingsDialogs.h"

#include "settings/SettingsRules.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <limits>
#include <memory>

namespace screens {

namespace {

using settings::Settings;
using ui::ValueKind;

constexpr std::int32_t kBigUpNormal = 187;
constexpr std::int32_t kBigUpPressed = 184;
constexpr std::int32_t kBigDownNormal = 185;
constexpr std::int32_t kBigDownPressed = 186;
constexpr std::int32_t kBigValueFont = 60;

// The per-fuel arrays are indexed by the fuel; a value no fuel has falls back to the first fuel rather
// than reaching past the arrays.
int fuelIndex(const Settings& s) {
    return s.user.FUEL >= 0 && s.user.FUEL < settings::fuelCount ? s.user.FUEL : 0;
}

// The plain pointer is taken before the move, which leaves the unique_ptr empty; the app holds the
// dialog afterwards.
template <class D>
D* push(ui::AppWindow* app, std::unique_ptr<D> dialog) {
    D* shown = dialog.get();
    app->push(std::move(dialog));
    return shown;
}

// ---- "МОЩНОСТЬ КОТЛА" ----

const TileBinding kPowerTiles[] = {
    {{"МАКСИМУМ", ValueKind::Percent, 10, 50}, "POW_UST"},
    {{"МИНИМУМ", ValueKind::Percent, 10, 112}, "POW_UST_MIN"},
};
// Tile 0 is selected at the start, so plus and minus act on "МАКСИМУМ" without a tap first. The
// keys are not indexed, and the index passed by the opener is ignored.
const TileDialogTable kPowerDialog{"МОЩНОСТЬ КОТЛА", 20, kPowerTiles, 0};

// ---- "КОРРЕКЦИЯ ГОРЕНИЯ" ----

const TileBinding kCombustionTiles[] = {
    {{"ВЕНТИЛЯТОР МАКСИМУМ", ValueKind::Percent, 10, 40}, "FAN_MAX"},
    {{"ВЕНТИЛЯТОР МИНИМУМ", ValueKind::Percent, 10, 81}, "FAN_MIN"},
    {{"ПОДАЧА ТОПЛИВА", ValueKind::SignedPercent, 10, 122}, "WORM_CORR"},
};
// TableIndex::Fuel makes the index choose the array element: opened for fuel 1, the tiles edit
// element 1 of FAN_MAX, FAN_MIN and WORM_CORR.
const TileDialogTable kCombustionDialog{"КОРРЕКЦИЯ ГОРЕНИЯ", 24, kCombustionTiles, 0, TableIndex::Fuel};

// ---- "ПОДДЕРЖАНИЕ ГОРЕНИЯ" ----

const TileBinding kKeepBurningTiles[] = {
    {{"КОРРЕКЦИЯ ПОДАЧИ ТОПЛИВА", ValueKind::Plain, 10, 40, kTileNormal, kTileSelected,
      kWrappedTileCaption.withSize(13)},
     "KEEP_WORM_CORR"},
    {{"ПРОГРЕВ ДЫМОХОДА, МИН.", ValueKind::Plain, 10, 81}, "CHIMN_TON"},
    {{"ИНТЕРВАЛ ПРОГРЕВА, МИН.", ValueKind::Plain, 10, 122}, "CHIMN_TOFF"},
};
const TileDialogTable kKeepBurningDialog{"ПОДДЕРЖАНИЕ ГОРЕНИЯ", 20, kKeepBurningTiles, 0, TableIndex::Fuel};

// ---- "КОРРЕКЦИЯ ДАТЧИКОВ" ----

const TileBinding kSensorTiles[] = {
    {{"ТЕМПЕРАТУРА ВОЗДУХА", ValueKind::SignedCelsius, 10, 38}, "TAIR_CORR"},
    {{"ТЕМПЕРАТУРА УЛИЦЫ", ValueKind::SignedCelsius, 10, 86}, "TOAIR_CORR"},
    {{"ТЕМПЕРАТУРА КЛАПАНА", ValueKind::SignedCelsius, 10, 134}, "TVAIR_CORR"},
};
// The tiles are 48 apart here instead of 41, so the last one starts at 134 rather than 122; the
// buttons move down from the default 175 to 185 to make room.
const TileDialogTable kSensorDialog{"КОРРЕКЦИЯ ДАТЧИКОВ",  25,  kSensorTiles, 0, TableIndex::None,
                                    StorePolicy::OnChange, 255, 185};

// ---- the valve timing ----

const TileBinding kValveTimingTiles[] = {
    {{"ИНТЕРВАЛ РЕГУЛИРОВАНИЯ", ValueKind::Seconds, 9, 35}, "VLV1_INT"},
    {{"ВРЕМЯ ВКЛЮЧЕНИЯ МОТОРА", ValueKind::Seconds, 9, 82}, "VLV1_STEP"},
    {{"ВРЕМЯ ПОЛНОГО ОТКРЫТИЯ", ValueKind::Seconds, 9, 129}, "VLV1_TOPEN"},
};
// Both rows share the tiles that name valve 1's keys; TableDialog translates each key for the
// valve it is opened with. Row 0 belongs to valve 1 and row 1 to valve 2, an order
// openValveTimingDialog relies on. No tile is selected at first, so plus and minus wait for a tap.
const TileDialogTable kValveTimingDialogs[] = {
    {"КЛАПАН 1", 24, kValveTimingTiles, TileDialog::kNoTile, TableIndex::Valve, StorePolicy::OnChange, 261},
    {"КЛАПАН 2", 24, kValveTimingTiles, TileDialog::kNoTile, TableIndex::Valve, StorePolicy::OnChange, 261},
};

// ---- "ВЫТЯЖНОЙ ВЕНТИЛЯТОР" ----

constexpr std::array<std::string_view, 3> kExhaustFanModes{"НЕ ИСПОЛЬЗУЕТСЯ", "ВКЛЮЧЕН", "СИНХРОННО"};

// Pairs a row of three modes with a single speed tile. The two bound indexes are kept in locals so
// that the lock can be released before any widget is made.
class ExhaustFanDialog final : public TileDialog {
public:
    ExhaustFanDialog(ui::AppWindow* app, runtime::AppContext& ctx)
        : TileDialog(app, ctx, StorePolicy::OnChange) {
        std::size_t mode = 0, speed = 0;
        {
            runtime::PlantLockGuard lock(m_ctx);
            mode = bind("EXFAN_MODE");
            speed = bind("EXFAN_UST");
        }
        addTitle("ВЫТЯЖНОЙ ВЕНТИЛЯТОР", 24);
        addOptionRow(mode, {10, 50, 58, 50, kNarrowOptionPlate, 207}, kExhaustFanModes);
        // The only tile stays selected: a tap on it cannot deselect it, so plus and minus always act on it.
        addTile(speed, {"СКОРОСТЬ ВРАЩЕНИЯ, %", ValueKind::Plain, 10, 112});
        addPlusMinus();
        addButtons();
        // Has to follow addTile, since tile 0 must exist to be selected. Nothing is drawn because
        // the dialog has not been pushed yet.
        selectTile(0, ui::Redraw::No);
    }
};

// ---- "НАСОСЫ ОТОПЛЕНИЯ И ГВС" ----

constexpr std::array<std::string_view, 3> kPumpIdleModes{
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : АВТО",
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВКЛ.",
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВЫКЛ.",
};

// Edits the pumps' idle mode and two temperatures. With StorePolicy::Always "ОК" stores even when
// nothing was changed, unlike the OnChange dialogs around it.
class PumpsDialog final : public TileDialog {
public:
    PumpsDialog(ui::AppWindow* app, runtime::AppContext& ctx) : TileDialog(app, ctx, StorePolicy::Always) {
        std::size_t idle = 0, switchOn = 0, hotWater = 0;
        bool separator = false;
        {
            runtime::PlantLockGuard lock(m_ctx);
            auto& u = m_ctx.settings.user;
            // The key is chosen now: a separator fitted while the dialog is open does not redirect "ОК".
            separator = u.USE_HYDROSEP == 1;
            idle = bind("PUMPS_IDLE_MODE");
            // One tile serves either key: switchOn holds the index of whichever copy was bound, so
            // the code below need not know which it was.
            switchOn = bind(separator ? "TPUMPS_ON_HSEP" : "TPUMPS_ON");
            hotWater = bind("TDHW_UST");
        }
        addTitle("НАСОСЫ ОТОПЛЕНИЯ И ГВС", 25);
        addOptionRow(idle, {10, 40, 58, 41, kNarrowOptionPlate, 207, 11}, kPumpIdleModes);
        addTile(switchOn, {"ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 81});
        addTile(hotWater, {"ТЕМПЕРАТУРА ГВС", ValueKind::Celsius, 10, 122});
        addPlusMinus();
        addButtons();
    }
};

// ---- "НАСОС РЕЦИРКУЛЯЦИИ" ----

class RecirculationDialog final : public TileDialog {
public:
    RecirculationDialog(ui::AppWindow* app, runtime::AppContext& ctx)
        : TileDialog(app, ctx, StorePolicy::OnChange) {
        // These starting values are the separator case: the box has no setting behind it and shows
        // as ticked. Without a separator the branch below replaces both.
        std::size_t use = kUnbound, on = 0, off = 0;
        bool used = true;
        {
            runtime::PlantLockGuard lock(m_ctx);
            auto& u = m_ctx.settings.user;
            m_separator = u.USE_HYDROSEP == 1;
            if (m_separator) {
                on = bind("TRC_HSEP_ON");
                off = bind("TRC_HSEP_OFF");
            } else {
                // Only this branch binds USE_RECIRC, so with a separator the dialog edits two keys
                // and leaves that setting alone; without one it edits three.
                use = bind("USE_RECIRC");
                on = bind("TRECIRC_ON");
                off = bind("TRECIRC_OFF");
                used = u.USE_RECIRC != 0;
            }
        }
        addTitle("НАСОС РЕЦИРКУЛЯЦИИ", 25);
        auto* box = addCheckBox(use, 10, 30, 56, 35, kCheckCaptionPlate, "ИСПОЛЬЗОВАТЬ", used);
        // With a separator the pump always runs on its own pair of temperatures: the box only says so.
        box->setToggles(!m_separator);
        // Each temperature keeps its distance from the other by the pair's rule.
        addTile(on, {"ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 76});
        addTile(off, {"ТЕМПЕРАТУРА ВЫКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 121});
        addPlusMinus();
        addButtons();
    }

private:
    bool m_separator = false;
};

} // namespace

// ---- TableDialog ----

TableDialog::TableDialog(ui::AppWindow* app, runtime::AppContext& ctx, const TileDialogTable& table,
                         int index)
    : TileDialog(app, ctx, table.policy) {
    // Holds the copy indexes between the two loops. Both loops follow the order of table.tiles, so
    // copies[i] always belongs to tile i.
    std::vector<std::size_t> copies;
    {
        runtime::PlantLockGuard lock(m_ctx);
        for (const TileBinding& b : table.tiles) {
            // The index has three meanings. For valves it picks the key: index 2 turns "VLV1_INT"
            // into valve 2's counterpart. For fuels it picks the element, so it must already lie
            // within the per-fuel arrays. Otherwise element 0 is bound and the index is unused.
            if (table.indexes == TableIndex::Valve)
                copies.push_back(bind(settings::valveKey(b.key, index)));
            else
                copies.push_back(bind(b.key, table.indexes == TableIndex::Fuel ? std::size_t(index) : 0));
        }
    }
    addTitle(table.title, table.titleHeight);
    for (std::size_t i = 0; i < table.tiles.size(); ++i)
        addTile(copies[i], table.tiles[i].look);
    addPlusMinus(table.plusMinusLeft);
    addButtons(table.buttonsTop);
    // Takes the table's choice as it stands, including kNoTile, with which the dialog opens
    // without a selected tile.
    selectTile(table.selectedAtStart, ui::Redraw::No);
}

// ---- BigValueDialog ----

BigValueDialog::BigValueDialog(ui::AppWindow* app, runtime::AppContext& ctx, std::string_view title,
                               std::string_view key)
    : TileDialog(app, ctx, StorePolicy::Always) {
    {
        runtime::PlantLockGuard lock(m_ctx);
        m_value = bind(key);
    }
    addTitle(title, 25);
    // The repeat buttons replace the tile selection of the other dialogs: they act on m_value
    // directly, one unit per click event, and start at 217, the right edge of kValueRect.
    m_up = adopt(std::make_unique<ui::RepeatButton>(this));
    m_up->setBitmaps(217, 47, kBigUpNormal, kBigUpPressed);
    m_up->onClick([this] { stepValue(+1); });
    m_down = adopt(std::make_unique<ui::RepeatButton>(this));
    m_down->setBitmaps(217, 110, kBigDownNormal, kBigDownPressed);
    m_down->onClick([this] { stepValue(-1); });
    addButtons();
}

// The digits are drawn after the base has painted, or the dialog's own picture would cover them.
// The longest int takes 11 characters, so with the degree sign, the letter and the terminator the
// text stays well within 24 bytes.
void BigValueDialog::paint(ui::Canvas& dc) {
    TileDialog::paint(dc);
    char text[24];
    std::snprintf(text, sizeof text, "%d°C", static_cast<int>(value()));
    dc.drawText(text, kValueRect, {kBigValueFont, ui::FontWeight::Bold}, ui::kBlack,
                ui::kTextCentre + ui::kTextVCentre);
}

// Changes the dialog's copy within the limits of its key, not the setting itself. Only the digits'
// rectangle is invalidated, and only when step reports a change.
void BigValueDialog::stepValue(std::int32_t delta) {
    if (step(m_value, delta, copyLimits(m_value)))
        invalidate(kValueRect);
}

// ---- MiscDialog ----

MiscDialog::MiscDialog(ui::AppWindow* app, runtime::AppContext& ctx)
    : TileDialog(app, ctx, StorePolicy::OnChange) {
    std::size_t warn = 0, temperature = 0;
    bool warns = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        warn = bind("USE_LTWATW");
        temperature = bind("LOW_TWATW");
        // Taken from the copy just bound, so the box and the value that will be stored start out
        // equal.
        warns = copy(warn) != 0;
    }
    addTitle("ПРОЧЕЕ", 20);
    // The order of the two boxes matters: gsmCheckBox() and warningCheckBox() find them as numbers
    // 0 and 1. This one is unbound, so the base class has no setting to store for it and confirm
    // handles it instead.
    addCheckBox(kUnbound, 10, 25, 56, 25, kOptionPlate, "РАЗРЕШИТЬ ОПЕРАЦИИ\nС НОМЕРАМИ GSM",
                m_ctx.gsmNumbersAllowed.load());
    addCheckBox(warn, 10, 65, 56, 65, kOptionPlate, "ОПОВЕЩАТЬ О НИЗКОЙ\nТЕМПЕРАТУРЕ ВОДЫ", warns);
    addTile(temperature, {"ТЕМПЕРАТУРА ОПОВЕЩЕНИЯ", ValueKind::Celsius, 10, 105});
    // Opens the sensor dialog on top of this one. The button takes the row at 145, which is why
    // the buttons below are placed at 185 instead of the default.
    m_sensors = addWideButton(*this, 10, 145, "КОРРЕКЦИЯ ДАТЧИКОВ", kWideButtonText,
                              [this] { openSensorCorrectionDialog(m_app, m_ctx); });
    addPlusMinus();
    addButtons(185);
    selectTile(0, ui::Redraw::No);
}

// The box is read before the base class runs, since confirming may close the dialog and take the
// box with it. The permission is written on each confirmation, whatever the store policy says
// about the bound keys.
void MiscDialog::confirm() {
    // The permission lives in memory only and is read without the plant lock.
    m_ctx.gsmNumbersAllowed.store(gsmCheckBox()->checked());
    TileDialog::confirm();
}

// ---- openers ----

TileDialog* openPowerDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<TableDialog>(app, ctx, kPowerDialog, 0));
}

TileDialog* openFlowTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<BigValueDialog>(app, ctx, "ТЕМПЕРАТУРА ПОДАЧИ", "TWAT_UST"));
}

TileDialog* openRoomTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<BigValueDialog>(app, ctx, "ТЕМПЕРАТУРА ПОМЕЩЕНИЯ", "TAIR_UST"));
}

// The fuel is read once, so the dialog keeps editing the element of that fuel even if FUEL changes
// while it is open. The lock is released before the dialog is built, because the TableDialog
// constructor takes it again.
TileDialog* openCombustionDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    int fuel = 0;
    {
        runtime::PlantLockGuard lock(ctx);
        fuel = fuelIndex(ctx.settings);
    }
    return push(app, std::make_unique<TableDialog>(app, ctx, kCombustionDialog, fuel));
}

// Follows the same steps as openCombustionDialog: read a bounded fuel index under the lock,
// release it, then build the dialog, which locks for itself.
TileDialog* openKeepBurningDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    int fuel = 0;
    {
        runtime::PlantLockGuard lock(ctx);
        fuel = fuelIndex(ctx.settings);
    }
    return push(app, std::make_unique<TableDialog>(app, ctx, kKeepBurningDialog, fuel));
}

TileDialog* openExhaustFanDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<ExhaustFanDialog>(app, ctx));
}

TileDialog* openMiscDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<MiscDialog>(app, ctx));
}

TileDialog* openSensorCorrectionDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<TableDialog>(app, ctx, kSensorDialog, 0));
}

TileDialog* openPumpsDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<PumpsDialog>(app, ctx));
}

TileDialog* openRecirculationDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, std::make_unique<RecirculationDialog>(app, ctx));
}

TileDialog* openValveTimingDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve) {
    // Checked before the table is used, because valve - 1 is a subscript: valve 2 takes row 1,
    // while 0 would reach before the first row. The number itself, not the subscript, goes on to
    // choose the keys.
    if (valve != 1 && valve != 2)
        return nullptr;
    return push(app, std::make_unique<TableDialog>(app, ctx, kValveTimingDialogs[valve - 1], valve));
}

} // namespace screens
