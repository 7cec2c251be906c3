#include "screens/SettingsDialogs.h"

#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/Label.h"
#include "ui/RepeatButton.h"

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
constexpr unsigned kWrappedCaption = ui::kTextWordWrap + ui::kTextVCentre;
// A lower limit no value reaches: minus never acts.
constexpr std::int32_t kNoDecrease = std::numeric_limits<std::int32_t>::max();

// The per-fuel arrays are indexed by the fuel; a value no fuel has falls back to the first fuel rather
// than reaching past the arrays.
int fuelIndex(const Settings& s) {
    return s.user.FUEL >= 0 && s.user.FUEL < settings::fuelCount ? s.user.FUEL : 0;
}

template <class D>
D* push(ui::AppWindow* app, D* dialog) {
    app->pushScreen(dialog);
    return dialog;
}

// ---- "МОЩНОСТЬ КОТЛА" ----

const TileBinding kPowerTiles[] = {
    {{"МАКСИМУМ", ValueKind::Percent, 10, 50},
     [](Settings& s, int) -> std::int32_t& { return s.user.POW_UST; },
     [](const Settings&) {
         return Limits{50, 100};
     }},
    {{"МИНИМУМ", ValueKind::Percent, 10, 112},
     [](Settings& s, int) -> std::int32_t& { return s.user.POW_UST_MIN; },
     [](const Settings& s) {
         return Limits{s.service.POWER_MIN, 30};
     }},
};
const TileDialogTable kPowerDialog{"МОЩНОСТЬ КОТЛА", 20, kPowerTiles, 0};

// ---- "КОРРЕКЦИЯ ГОРЕНИЯ" ----

// The fan at full power may go 10 points either side of the installer's FAN100, and never above 100.
Limits fanMaxLimits(const Settings& s) {
    const std::int32_t fan100 = s.service.FAN100;
    return {fan100 < 10 ? kNoDecrease : fan100 - 10, std::min(fan100 + 10, 100)};
}

const TileBinding kCombustionTiles[] = {
    {{"ВЕНТИЛЯТОР МАКСИМУМ", ValueKind::Percent, 10, 40},
     [](Settings& s, int f) -> std::int32_t& { return s.user.FAN_MAX[f]; },
     &fanMaxLimits},
    {{"ВЕНТИЛЯТОР МИНИМУМ", ValueKind::Percent, 10, 81},
     [](Settings& s, int f) -> std::int32_t& { return s.user.FAN_MIN[f]; },
     [](const Settings& s) {
         return Limits{s.service.FAN_MIN, s.service.FAN_MIN + 5};
     }},
    {{"ПОДАЧА ТОПЛИВА", ValueKind::SignedPercent, 10, 122},
     [](Settings& s, int f) -> std::int32_t& { return s.user.WORM_CORR[f]; },
     [](const Settings& s) {
         return Limits{-s.service.WORM_CORR_MAX, s.service.WORM_CORR_MAX};
     }},
};
const TileDialogTable kCombustionDialog{"КОРРЕКЦИЯ ГОРЕНИЯ", 24, kCombustionTiles, 0};

// ---- "ПОДДЕРЖАНИЕ ГОРЕНИЯ" ----

const TileBinding kKeepBurningTiles[] = {
    {{"КОРРЕКЦИЯ ПОДАЧИ ТОПЛИВА", ValueKind::Plain, 10, 40, kTileNormal, kTileSelected, 13, kWrappedCaption},
     [](Settings& s, int f) -> std::int32_t& { return s.user.KEEP_WORM_CORR[f]; },
     [](const Settings&) {
         return Limits{-20, 20};
     }},
    {{"ПРОГРЕВ ДЫМОХОДА, МИН.", ValueKind::Plain, 10, 81},
     [](Settings& s, int) -> std::int32_t& { return s.user.CHIMN_TON; },
     [](const Settings&) {
         return Limits{5, 20};
     }},
    {{"ИНТЕРВАЛ ПРОГРЕВА, МИН.", ValueKind::Plain, 10, 122},
     [](Settings& s, int) -> std::int32_t& { return s.user.CHIMN_TOFF; },
     [](const Settings&) {
         return Limits{60, 180};
     }},
};
const TileDialogTable kKeepBurningDialog{"ПОДДЕРЖАНИЕ ГОРЕНИЯ", 20, kKeepBurningTiles, 0};

// ---- "КОРРЕКЦИЯ ДАТЧИКОВ" ----

Limits sensorLimits(const Settings& s) {
    return {-s.service.MAX_TSENS_CORR, s.service.MAX_TSENS_CORR};
}

const TileBinding kSensorTiles[] = {
    {{"ТЕМПЕРАТУРА ВОЗДУХА", ValueKind::SignedCelsius, 10, 38},
     [](Settings& s, int) -> std::int32_t& { return s.user.TAIR_CORR; },
     &sensorLimits},
    {{"ТЕМПЕРАТУРА УЛИЦЫ", ValueKind::SignedCelsius, 10, 86},
     [](Settings& s, int) -> std::int32_t& { return s.user.TOAIR_CORR; },
     &sensorLimits},
    {{"ТЕМПЕРАТУРА КЛАПАНА", ValueKind::SignedCelsius, 10, 134},
     [](Settings& s, int) -> std::int32_t& { return s.user.TVAIR_CORR; },
     &sensorLimits},
};
const TileDialogTable kSensorDialog{"КОРРЕКЦИЯ ДАТЧИКОВ",  25,  kSensorTiles, 0,
                                    StorePolicy::OnChange, 255, 185};

// ---- the valve timing ----

std::int32_t& valveKey(int valve, std::int32_t& first, std::int32_t& second) {
    return valve == 2 ? second : first;
}

const TileBinding kValveTimingTiles[] = {
    {{"ИНТЕРВАЛ РЕГУЛИРОВАНИЯ", ValueKind::Seconds, 9, 35},
     [](Settings& s, int v) -> std::int32_t& { return valveKey(v, s.user.VLV1_INT, s.user.VLV2_INT); },
     [](const Settings&) {
         return Limits{10, 600};
     }},
    {{"ВРЕМЯ ВКЛЮЧЕНИЯ МОТОРА", ValueKind::Seconds, 9, 82},
     [](Settings& s, int v) -> std::int32_t& { return valveKey(v, s.user.VLV1_STEP, s.user.VLV2_STEP); },
     [](const Settings&) {
         return Limits{3, 60};
     }},
    {{"ВРЕМЯ ПОЛНОГО ОТКРЫТИЯ", ValueKind::Seconds, 9, 129},
     [](Settings& s, int v) -> std::int32_t& { return valveKey(v, s.user.VLV1_TOPEN, s.user.VLV2_TOPEN); },
     [](const Settings&) {
         return Limits{30, 600};
     }},
};
const TileDialogTable kValveTimingDialogs[] = {
    {"КЛАПАН 1", 24, kValveTimingTiles, TileDialog::kNoTile, StorePolicy::OnChange, 261},
    {"КЛАПАН 2", 24, kValveTimingTiles, TileDialog::kNoTile, StorePolicy::OnChange, 261},
};

// ---- "ВЫТЯЖНОЙ ВЕНТИЛЯТОР" ----

constexpr std::array<std::string_view, 3> kExhaustFanModes{"НЕ ИСПОЛЬЗУЕТСЯ", "ВКЛЮЧЕН", "СИНХРОННО"};

class ExhaustFanDialog final : public TileDialog {
public:
    ExhaustFanDialog(ui::AppWindow* app, runtime::AppContext& ctx)
        : TileDialog(app, ctx, StorePolicy::OnChange) {
        std::size_t mode = 0, speed = 0;
        {
            runtime::PlantLockGuard lock(m_ctx);
            mode = bind(m_ctx.settings.user.EXFAN_MODE);
            speed = bind(m_ctx.settings.user.EXFAN_UST);
        }
        addTitle("ВЫТЯЖНОЙ ВЕНТИЛЯТОР", 24);
        addOptionRow(mode, {10, 50, 58, 50, kNarrowOptionPlate, 207}, kExhaustFanModes);
        // The only tile stays selected: a tap on it cannot deselect it, so plus and minus always act on it.
        addTile(speed, {"СКОРОСТЬ ВРАЩЕНИЯ, %", ValueKind::Plain, 10, 112}, {10, 100});
        addPlusMinus();
        addButtons();
        selectTile(0, ui::Redraw::No);
    }
};

// ---- "НАСОСЫ ОТОПЛЕНИЯ И ГВС" ----

constexpr std::array<std::string_view, 3> kPumpIdleModes{
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : АВТО",
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВКЛ.",
    "РАБОТА В РЕЖИМЕ\n\"ОСТАНОВ\" : ВЫКЛ.",
};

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
            idle = bind(u.PUMPS_IDLE_MODE);
            switchOn = bind(separator ? u.TPUMPS_ON_HSEP : u.TPUMPS_ON);
            hotWater = bind(u.TDHW_UST);
        }
        addTitle("НАСОСЫ ОТОПЛЕНИЯ И ГВС", 25);
        addOptionRow(idle, {10, 40, 58, 41, kNarrowOptionPlate, 207, 11}, kPumpIdleModes);
        addTile(switchOn, {"ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 81}, {30, separator ? 70 : 55});
        addTile(hotWater, {"ТЕМПЕРАТУРА ГВС", ValueKind::Celsius, 10, 122}, {30, 80});
        addPlusMinus();
        addButtons();
    }
};

// ---- "НАСОС РЕЦИРКУЛЯЦИИ" ----

class RecirculationDialog final : public TileDialog {
public:
    RecirculationDialog(ui::AppWindow* app, runtime::AppContext& ctx)
        : TileDialog(app, ctx, StorePolicy::OnChange) {
        std::size_t use = kUnbound;
        bool used = true;
        {
            runtime::PlantLockGuard lock(m_ctx);
            auto& u = m_ctx.settings.user;
            m_separator = u.USE_HYDROSEP == 1;
            if (m_separator) {
                m_on = bind(u.TRC_HSEP_ON);
                m_off = bind(u.TRC_HSEP_OFF);
            } else {
                use = bind(u.USE_RECIRC);
                m_on = bind(u.TRECIRC_ON);
                m_off = bind(u.TRECIRC_OFF);
                used = u.USE_RECIRC != 0;
            }
        }
        addTitle("НАСОС РЕЦИРКУЛЯЦИИ", 25);
        auto* box = addCheckBox(use, 10, 30, 56, 35, kCheckCaptionPlate, "ИСПОЛЬЗОВАТЬ", used);
        // With a separator the pump always runs on its own pair of temperatures: the box only says so.
        box->setToggles(!m_separator);
        addTile(m_on, {"ТЕМПЕРАТУРА ВКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 76}, {});
        addTile(m_off, {"ТЕМПЕРАТУРА ВЫКЛЮЧЕНИЯ", ValueKind::Celsius, 10, 121}, {});
        addPlusMinus();
        addButtons();
    }

private:
    static constexpr std::size_t kOnTile = 0;

    // Without a separator the pump starts below on and stops at off, which must lie above it; with one
    // it is the other way round, with at least 5 degrees between them.
    Limits limitsOf(std::size_t i) const override {
        const std::int32_t on = copy(m_on), off = copy(m_off);
        if (m_separator)
            return i == kOnTile ? Limits{off + 5, 70} : Limits{30, on - 5};
        return i == kOnTile ? Limits{40, off - 1} : Limits{on + 1, 90};
    }

    bool m_separator = false;
    std::size_t m_on = 0;
    std::size_t m_off = 0;
};

} // namespace

// ---- TableDialog ----

TableDialog::TableDialog(ui::AppWindow* app, runtime::AppContext& ctx, const TileDialogTable& table,
                         int index)
    : TileDialog(app, ctx, table.policy) {
    std::vector<std::size_t> copies;
    std::vector<Limits> limits;
    {
        runtime::PlantLockGuard lock(m_ctx);
        for (const TileBinding& b : table.tiles) {
            copies.push_back(bind(b.setting(m_ctx.settings, index)));
            limits.push_back(b.limits(m_ctx.settings));
        }
    }
    addTitle(table.title, table.titleHeight);
    for (std::size_t i = 0; i < table.tiles.size(); ++i)
        addTile(copies[i], table.tiles[i].look, limits[i]);
    addPlusMinus(table.plusMinusLeft);
    addButtons(table.buttonsTop);
    selectTile(table.selectedAtStart, ui::Redraw::No);
}

// ---- BigValueDialog ----

BigValueDialog::BigValueDialog(ui::AppWindow* app, runtime::AppContext& ctx, std::string_view title,
                               std::int32_t& setting, Limits limits)
    : TileDialog(app, ctx, StorePolicy::Always), m_limits(limits) {
    {
        runtime::PlantLockGuard lock(m_ctx);
        m_value = bind(setting);
    }
    addTitle(title, 25);
    m_up = adopt(std::make_unique<ui::RepeatButton>(this));
    m_up->setBitmaps(217, 47, kBigUpNormal, kBigUpPressed);
    m_up->setHandler(this, &TileDialog::onControl);
    m_down = adopt(std::make_unique<ui::RepeatButton>(this));
    m_down->setBitmaps(217, 110, kBigDownNormal, kBigDownPressed);
    m_down->setHandler(this, &TileDialog::onControl);
    addButtons();
}

void BigValueDialog::paint(ui::Canvas& dc) {
    TileDialog::paint(dc);
    char text[24];
    std::snprintf(text, sizeof text, "%d°C", static_cast<int>(value()));
    dc.drawText(text, kValueRect, {kBigValueFont, ui::FontWeight::Bold}, ui::kBlack,
                ui::kTextCentre + ui::kTextVCentre);
}

void BigValueDialog::onOtherControl(ui::Control* control) {
    if ((control == m_up && step(m_value, +1, m_limits)) ||
        (control == m_down && step(m_value, -1, m_limits)))
        invalidate(kValueRect);
}

// ---- MiscDialog ----

MiscDialog::MiscDialog(ui::AppWindow* app, runtime::AppContext& ctx)
    : TileDialog(app, ctx, StorePolicy::OnChange) {
    std::size_t warn = 0, temperature = 0;
    bool warns = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        warn = bind(m_ctx.settings.user.USE_LTWATW);
        temperature = bind(m_ctx.settings.user.LOW_TWATW);
        warns = copy(warn) != 0;
    }
    addTitle("ПРОЧЕЕ", 20);
    addCheckBox(kUnbound, 10, 25, 56, 25, kOptionPlate, "РАЗРЕШИТЬ ОПЕРАЦИИ\nС НОМЕРАМИ GSM",
                m_ctx.gsmNumbersAllowed.load());
    addCheckBox(warn, 10, 65, 56, 65, kOptionPlate, "ОПОВЕЩАТЬ О НИЗКОЙ\nТЕМПЕРАТУРЕ ВОДЫ", warns);
    addTile(temperature, {"ТЕМПЕРАТУРА ОПОВЕЩЕНИЯ", ValueKind::Celsius, 10, 105}, {0, 90});
    m_sensors = adopt(std::make_unique<ui::Button>(this));
    m_sensors->setBitmaps(10, 145, kWideButtonNormal, kWideButtonPressed);
    m_sensors->setFont(12, ui::FontWeight::Bold);
    m_sensors->setTextColours(ui::kBlack, ui::kBlack);
    m_sensors->setText("КОРРЕКЦИЯ ДАТЧИКОВ");
    m_sensors->setHandler(this, &TileDialog::onControl);
    addPlusMinus();
    addButtons(185);
    selectTile(0, ui::Redraw::No);
}

void MiscDialog::onOtherControl(ui::Control* control) {
    if (control == m_sensors)
        openSensorCorrectionDialog(m_app, m_ctx);
}

void MiscDialog::confirm() {
    // The permission lives in memory only and is read without the plant lock.
    m_ctx.gsmNumbersAllowed.store(gsmCheckBox()->checked());
    TileDialog::confirm();
}

// ---- openers ----

TileDialog* openPowerDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new TableDialog(app, ctx, kPowerDialog, 0));
}

TileDialog* openFlowTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app,
                new BigValueDialog(app, ctx, "ТЕМПЕРАТУРА ПОДАЧИ", ctx.settings.user.TWAT_UST, {60, 90}));
}

TileDialog* openRoomTemperatureDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app,
                new BigValueDialog(app, ctx, "ТЕМПЕРАТУРА ПОМЕЩЕНИЯ", ctx.settings.user.TAIR_UST, {5, 35}));
}

TileDialog* openCombustionDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    int fuel = 0;
    {
        runtime::PlantLockGuard lock(ctx);
        fuel = fuelIndex(ctx.settings);
    }
    return push(app, new TableDialog(app, ctx, kCombustionDialog, fuel));
}

TileDialog* openKeepBurningDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    int fuel = 0;
    {
        runtime::PlantLockGuard lock(ctx);
        fuel = fuelIndex(ctx.settings);
    }
    return push(app, new TableDialog(app, ctx, kKeepBurningDialog, fuel));
}

TileDialog* openExhaustFanDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new ExhaustFanDialog(app, ctx));
}

TileDialog* openMiscDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new MiscDialog(app, ctx));
}

TileDialog* openSensorCorrectionDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new TableDialog(app, ctx, kSensorDialog, 0));
}

TileDialog* openPumpsDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new PumpsDialog(app, ctx));
}

TileDialog* openRecirculationDialog(ui::AppWindow* app, runtime::AppContext& ctx) {
    return push(app, new RecirculationDialog(app, ctx));
}

TileDialog* openValveTimingDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve) {
    if (valve != 1 && valve != 2)
        return nullptr;
    return push(app, new TableDialog(app, ctx, kValveTimingDialogs[valve - 1], valve));
}

} // namespace screens
