#include "screens/ValveDialog.h"

#include "screens/SettingsDialogs.h"
#include "screens/WeatherCurveDialog.h"
#include "ui/AppWindow.h"
#include "ui/Button.h"
#include "ui/MessageBox.h"
#include "ui/RepeatButton.h"
#include "ui/ValueTile.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace screens {

namespace {

using U = settings::UserSettings;

constexpr std::array<std::string_view, 3> kModes = {"НЕ ИСПОЛЬЗУЕТСЯ", "ТЕПЛЫЙ ПОЛ", "ОТОПЛЕНИЕ"};
constexpr std::int32_t kBoxX = 9;
constexpr std::int32_t kWideX = 61;
constexpr std::int32_t kWeatherTop = 60;
constexpr std::int32_t kWaterTop = 96;
constexpr std::int32_t kAirTop = 132;
constexpr std::int32_t kWeatherButtonNormal = 280;
constexpr std::int32_t kWeatherButtonPressed = 279;
constexpr std::int32_t kValveTileNormal = 272;
constexpr std::int32_t kValveTileSelected = 271;
constexpr std::int32_t kPlusMinusX = 261;

} // namespace

ValveKeys valveKeys(int valve) {
    if (valve == 2)
        return {&U::VLV2_MODE,  &U::VLV2_USEWH,  &U::VLV2_USEWATER,
                &U::VLV2_WATER, &U::VLV2_USEAIR, &U::VLV2_AIR};
    return {&U::VLV1_MODE, &U::VLV1_USEWH, &U::VLV1_USEWATER, &U::VLV1_WATER, &U::VLV1_USEAIR, &U::VLV1_AIR};
}

ValveDialog::ValveDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve)
    : Dialog(app), m_ctx(ctx), m_valve(valve == 2 ? 2 : 1), m_keys(valveKeys(m_valve)) {
    bool weather = false, water = false, air = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        m_mode = user.*m_keys.mode;
        m_water = user.*m_keys.water;
        m_air = user.*m_keys.air;
        m_savedWeather = user.*m_keys.useWeather;
        weather = user.*m_keys.useWeather != 0;
        water = user.*m_keys.useWater != 0;
        air = user.*m_keys.useAir != 0;
    }
    if (m_mode < NotUsed || m_mode > Radiators)
        m_mode = NotUsed;
    addTitle(m_valve == 2 ? "КЛАПАН 2" : "КЛАПАН 1", 24);
    m_modeRow.build(*this, &ValveDialog::onControl, kModes, 9, kWideX, kNarrowOptionPlate, 215, 24, 13);
    m_modeRow.show(m_mode, ui::Redraw::No);

    auto addBox = [this](std::int32_t top, bool checked) {
        auto* box = adopt(std::make_unique<ui::ToggleButton>(this));
        box->setBitmaps(kBoxX, top, kCheckBoxUnchecked, kCheckBoxChecked);
        box->setChecked(checked, ui::Redraw::No);
        // The dialog decides what a tap does, so that the boxes stay a sensible combination.
        box->setToggles(false);
        box->setHandler(this, &ValveDialog::onControl);
        return box;
    };
    m_weatherBox = addBox(kWeatherTop, weather);
    m_weatherButton = adopt(std::make_unique<ui::Button>(this));
    m_weatherButton->setBitmaps(kWideX, kWeatherTop, kWeatherButtonNormal, kWeatherButtonPressed);
    m_weatherButton->setFont(12, ui::FontWeight::Bold);
    m_weatherButton->setFormat(ui::kTextVCentre);
    m_weatherButton->setMargins(10, 0, 0, 0);
    m_weatherButton->setTextColours(ui::kBlack, ui::kBlack);
    m_weatherButton->setText("ПОГОД. РЕГУЛИРОВАНИЕ");
    m_weatherButton->setHandler(this, &ValveDialog::onControl);
    m_waterBox = addBox(kWaterTop, water);
    m_waterTile =
        addSettingTile(*this, &ValveDialog::onControl, kWideX, kWaterTop, kValveTileNormal,
                       kValveTileSelected, "ТЕМП. ВОДЫ", 12, static_cast<int>(ui::ValueKind::Celsius));
    m_airBox = addBox(kAirTop, air);
    m_airTile =
        addSettingTile(*this, &ValveDialog::onControl, kWideX, kAirTop, kValveTileNormal, kValveTileSelected,
                       "ТЕМП. ВОЗДУХА", 12, static_cast<int>(ui::ValueKind::Celsius));
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(kPlusMinusX, 47, kPlusNormal, kPlusPressed);
    m_plus->setHandler(this, &ValveDialog::onControl);
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(kPlusMinusX, 110, kMinusNormal, kMinusPressed);
    m_minus->setHandler(this, &ValveDialog::onControl);
    m_ok = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_ok, 8, 175, "ОК");
    m_ok->setHandler(this, &ValveDialog::onControl);
    m_cancel = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_cancel, 110, 175, "ОТМЕНА");
    m_cancel->setHandler(this, &ValveDialog::onControl);
    m_more = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_more, 212, 175, "ПРОЧЕЕ");
    m_more->setHandler(this, &ValveDialog::onControl);
    applyMode(ui::Redraw::No);
}

void ValveDialog::setBox(ui::ToggleButton* box, bool checked) {
    if (box->checked() != checked)
        box->setChecked(checked, ui::Redraw::Yes);
}

void ValveDialog::applyMode(ui::Redraw redraw) {
    auto set = [redraw](ui::ToggleButton* box, bool checked) {
        if (redraw == ui::Redraw::Yes)
            setBox(box, checked);
        else
            box->setChecked(checked, ui::Redraw::No);
    };
    if (m_mode == NotUsed) {
        set(m_weatherBox, false);
        set(m_waterBox, false);
        set(m_airBox, false);
        m_waterTile->setNoValue(redraw);
        m_airTile->setNoValue(redraw);
        return;
    }
    const bool weather = m_weatherBox->checked(), water = m_waterBox->checked(), air = m_airBox->checked();
    // A valve in use regulates on something: its water set-point unless the curve (or, for radiators, the
    // room air) is chosen.
    if (m_mode == Floor ? !water && !weather : !water && !air && !weather)
        set(m_waterBox, true);
    const std::int32_t upper = highestWater();
    if (m_water < kLowestWater || m_water > upper)
        m_water = kLowestWater + (upper - kLowestWater) / 2;
    m_waterTile->setValue(m_water, redraw);
    m_airTile->setValue(m_air, redraw);
}

void ValveDialog::onWeatherBox() {
    const bool weather = !m_weatherBox->checked();
    setBox(m_weatherBox, weather);
    if (weather)
        setBox(m_waterBox, false);
    else if (!(m_mode == Radiators && (m_waterBox->checked() || m_airBox->checked())))
        setBox(m_waterBox, true);
}

void ValveDialog::onWaterBox() {
    // Floor heating always regulates its water: the box can only be checked there.
    const bool water = m_mode == Floor ? true : !m_waterBox->checked();
    setBox(m_waterBox, water);
    if (water)
        setBox(m_weatherBox, false);
    selectOnly(m_waterTile, std::array{m_waterTile, m_airTile});
}

void ValveDialog::onAirBox() {
    if (m_airBox->checked()) {
        if (m_waterBox->checked() || m_weatherBox->checked())
            setBox(m_airBox, false);
        return;
    }
    setBox(m_airBox, true);
    selectOnly(m_airTile, std::array{m_waterTile, m_airTile});
}

void ValveDialog::step(std::int32_t delta) {
    ui::ValueTile* tile = nullptr;
    std::int32_t* value = nullptr;
    std::int32_t lower = 0, upper = 0;
    if (m_waterTile->checked()) {
        tile = m_waterTile;
        value = &m_water;
        lower = kLowestWater;
        upper = highestWater();
    } else if (m_airTile->checked()) {
        tile = m_airTile;
        value = &m_air;
        lower = kLowestAir;
        upper = kHighestAir;
    } else {
        return;
    }
    if ((delta > 0 && *value >= upper) || (delta < 0 && *value <= lower))
        return;
    *value += delta;
    tile->setValue(*value, ui::Redraw::Yes);
}

void ValveDialog::openCurve() {
    {
        // The curve dialog shows and edits the switch as this dialog has it now. The control cycle reads it
        // too, so it is written under the lock.
        runtime::PlantLockGuard lock(m_ctx);
        m_ctx.settings.user.*m_keys.useWeather = m_weatherBox->checked() ? 1 : 0;
    }
    m_weatherWritten = true;
    auto* curve = new WeatherCurveDialog(
        m_app, m_ctx, m_mode == Radiators ? CurveKind::ValveRadiators : CurveKind::ValveFloor, m_valve);
    curve->setResultHandler(this, &ValveDialog::onCurveResult);
    m_app->pushScreen(curve);
}

void ValveDialog::onCurveResult(ui::Widget* receiver, int stored) {
    auto* self = static_cast<ValveDialog*>(receiver);
    bool weather = false;
    {
        runtime::PlantLockGuard lock(self->m_ctx);
        const std::int32_t value = self->m_ctx.settings.user.*self->m_keys.useWeather;
        if (stored != 0)
            self->m_savedWeather = value;
        weather = value != 0;
    }
    setBox(self->m_weatherBox, weather);
    if (weather) {
        setBox(self->m_airBox, false);
        setBox(self->m_waterBox, false);
    } else if (self->m_mode == Floor || !self->m_airBox->checked()) {
        setBox(self->m_waterBox, true);
    }
}

void ValveDialog::confirm() {
    bool otherUsesAir = false;
    const int other = m_valve == 1 ? 2 : 1;
    if (m_airBox->checked()) {
        const ValveKeys o = valveKeys(other);
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        otherUsesAir = user.*o.mode != NotUsed && user.*o.useAir != 0;
    }
    if (!otherUsesAir) {
        storeAndClose();
        return;
    }
    // The panel has one room air sensor: the owner confirms that both valves follow it.
    char text[96];
    std::snprintf(text, sizeof text, "\n\nДатчик воздуха уже выбран в настройках клапана %u",
                  unsigned(other));
    auto* box = new ui::MessageBox(m_app);
    box->build("ВНИМАНИЕ!", text, ui::MessageBoxKind::OkCancel);
    box->setResultHandler(this, &ValveDialog::onWarningResult);
    m_app->pushScreen(box);
}

void ValveDialog::onWarningResult(ui::Widget* receiver, int cancelled) {
    if (cancelled == 0)
        static_cast<ValveDialog*>(receiver)->storeAndClose();
}

void ValveDialog::storeAndClose() {
    {
        runtime::PlantLockGuard lock(m_ctx);
        auto& user = m_ctx.settings.user;
        const ValveKeys& k = m_keys;
        const std::int32_t weather = m_weatherBox->checked() ? 1 : 0;
        const std::int32_t water = m_waterBox->checked() ? 1 : 0;
        const std::int32_t air = m_airBox->checked() ? 1 : 0;
        const bool weatherUnsaved = m_weatherWritten && m_savedWeather != weather;
        if (weatherUnsaved || user.*k.water != m_water || user.*k.air != m_air || user.*k.mode != m_mode ||
            user.*k.useWater != water || user.*k.useAir != air || user.*k.useWeather != weather) {
            user.*k.water = m_water;
            user.*k.air = m_air;
            user.*k.mode = m_mode;
            user.*k.useWater = water;
            user.*k.useAir = air;
            user.*k.useWeather = weather;
            m_ctx.saveUserSettings();
        }
    }
    close();
}

void ValveDialog::cancel() {
    if (m_weatherWritten) {
        // The switch handed to the curve dialog was never confirmed here: memory goes back to the file.
        runtime::PlantLockGuard lock(m_ctx);
        m_ctx.settings.user.*m_keys.useWeather = m_savedWeather;
    }
    close();
}

void ValveDialog::onControl(ui::Widget* receiver, ui::Control* control, int) {
    auto* self = static_cast<ValveDialog*>(receiver);
    const bool inUse = self->m_mode != NotUsed;
    if (self->m_modeRow.step(control, self->m_mode)) {
        self->applyMode(ui::Redraw::Yes);
    } else if (control == self->m_waterTile || control == self->m_airTile) {
        selectOnly(static_cast<ui::ValueTile*>(control), std::array{self->m_waterTile, self->m_airTile});
    } else if (control == self->m_ok) {
        self->confirm();
    } else if (control == self->m_cancel) {
        self->cancel();
    } else if (control == self->m_more) {
        openValveTimingDialog(self->m_app, self->m_ctx, self->m_valve);
    } else if (!inUse) {
        return; // a valve out of use has nothing to regulate on
    } else if (control == self->m_weatherBox) {
        self->onWeatherBox();
    } else if (control == self->m_waterBox) {
        self->onWaterBox();
    } else if (control == self->m_airBox) {
        self->onAirBox();
    } else if (control == self->m_plus) {
        self->step(1);
    } else if (control == self->m_minus) {
        self->step(-1);
    } else if (control == self->m_weatherButton) {
        self->openCurve();
    }
}

} // namespace screens
