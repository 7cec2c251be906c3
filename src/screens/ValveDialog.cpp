/*
 * Edits one mixing valve: its mode, two set-points and the switches for curve, water and room air.
 * The constructor copies the six settings under the lock; from then on the mode and temperatures
 * live in the working copies, while the three switches live in their boxes until storeAndClose()
 * copies them back. Mode changes run through applyMode() and taps through the box handlers, which
 * keep the combination sensible. The weather switch alone also travels through the setting in
 * memory, so the curve dialog can edit it; curveClosed(), storeAndClose() and cancel() then
 * reconcile box, memory and file.
 */
#include "screens/ValveDialog.h"

#include "screens/SettingsDialogs.h"
#include "screens/WeatherCurveDialog.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <array>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace screens {

namespace {

using U = settings::UserSettings;

// A mode's value is its position here, so the order must stay NotUsed, Floor, Radiators.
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

// The six members share one type, so the compiler will not notice two keys swapped: keep the order
// of ValveKeys. Any number but 2 gives valve 1's keys.
ValveKeys valveKeys(int valve) {
    if (valve == 2)
        return {&U::VLV2_MODE,  &U::VLV2_USEWH,  &U::VLV2_USEWATER,
                &U::VLV2_WATER, &U::VLV2_USEAIR, &U::VLV2_AIR};
    return {&U::VLV1_MODE, &U::VLV1_USEWH, &U::VLV1_USEWATER, &U::VLV1_WATER, &U::VLV1_USEAIR, &U::VLV1_AIR};
}

// m_keys is built from m_valve, so m_valve must stay declared before it.
ValveDialog::ValveDialog(ui::AppWindow* app, runtime::AppContext& ctx, int valve)
    : TileDialog(app, ctx, StorePolicy::OnChange), m_valve(valve == 2 ? 2 : 1), m_keys(valveKeys(m_valve)) {
    {
        runtime::PlantLockGuard lock(m_ctx);
        m_modeCopy = bind(m_keys.mode);
        m_waterCopy = bind(m_keys.water);
        m_airCopy = bind(m_keys.air);
        m_weatherCopy = bind(m_keys.useWeather);
        m_useWaterCopy = bind(m_keys.useWater);
        m_useAirCopy = bind(m_keys.useAir);
        m_savedWeather = copy(m_weatherCopy);
    }
    // A reference into the working copies: a mode out of range is corrected there, so it counts as
    // a difference and "ОК" saves it.
    std::int32_t& mode = copy(m_modeCopy);
    if (mode < NotUsed || mode > Radiators)
        mode = NotUsed;
    addTitle(m_valve == 2 ? "КЛАПАН 2" : "КЛАПАН 1", 24);
    m_modeRow.build(*this, kModes, {9, 24, kWideX, 24, kNarrowOptionPlate, 215, 13},
                    [this](std::int32_t delta) {
                        // The copy has to change first, as applyMode() reads the new mode from it.
                        m_modeRow.step(delta, copy(m_modeCopy));
                        applyMode(ui::Redraw::Yes);
                    });
    m_modeRow.show(mode, ui::Redraw::No);

    auto addBox = [this](std::int32_t top, bool checked, void (ValveDialog::*tapped)()) {
        auto* box = adopt(std::make_unique<ui::ToggleButton>(this));
        box->setBitmaps(kBoxX, top, kCheckBoxUnchecked, kCheckBoxChecked);
        box->setChecked(checked, ui::Redraw::No);
        // The dialog decides what a tap does, so that the boxes stay a sensible combination.
        box->setToggles(false);
        box->onClick([this, tapped] {
            // A valve out of use has nothing to regulate on.
            if (this->mode() != NotUsed)
                (this->*tapped)();
        });
        return box;
    };
    auto addValveTile = [this](std::size_t copyIndex, std::int32_t top, std::string_view caption) {
        addTile(copyIndex, {caption, ui::ValueKind::Celsius, kWideX, top, kValveTileNormal,
                            kValveTileSelected, ui::style::kSettingCaption});
    };
    m_weatherBox = addBox(kWeatherTop, copy(m_weatherCopy) != 0, &ValveDialog::onWeatherBox);
    m_weatherButton = adopt(std::make_unique<ui::Button>(this));
    m_weatherButton->setBitmaps(kWideX, kWeatherTop, kWeatherButtonNormal, kWeatherButtonPressed);
    m_weatherButton->setStyle(ui::style::kMenuButton.withColours(ui::kBlack, ui::kBlack));
    m_weatherButton->setText("ПОГОД. РЕГУЛИРОВАНИЕ");
    m_weatherButton->onClick([this] {
        if (this->mode() != NotUsed)
            openCurve();
    });
    m_waterBox = addBox(kWaterTop, copy(m_useWaterCopy) != 0, &ValveDialog::onWaterBox);
    // The water tile must be added before the air tile: kWaterTile (0) and kAirTile (1) are their
    // positions in that order.
    addValveTile(m_waterCopy, kWaterTop, "ТЕМП. ВОДЫ");
    m_airBox = addBox(kAirTop, copy(m_useAirCopy) != 0, &ValveDialog::onAirBox);
    addValveTile(m_airCopy, kAirTop, "ТЕМП. ВОЗДУХА");
    addPlusMinus(kPlusMinusX);
    // Three buttons share the foot, 102 apart (8, 110, 212), so they are placed here and not by
    // addButtons(), which makes two.
    m_ok = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_ok, 8, 175, "ОК");
    m_ok->onClick([this] { confirm(); });
    m_cancel = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_cancel, 110, 175, "ОТМЕНА");
    m_cancel->onClick([this] { cancel(); });
    m_more = adopt(std::make_unique<ui::Button>(this));
    ui::styleDialogButton(*m_more, 212, 175, "ПРОЧЕЕ");
    m_more->onClick([this] { openValveTimingDialog(m_app, m_ctx, m_valve); });
    // Comes last because it touches all three boxes and both tiles; it also mends a stored
    // combination that leaves the valve without a source.
    applyMode(ui::Redraw::No);
}

void ValveDialog::setBox(ui::ToggleButton* box, bool checked) {
    if (box->checked() != checked)
        box->setChecked(checked, ui::Redraw::Yes);
}

// Equal limits block both directions: at 40 the result is {40, 40}, so plus is not below upper and
// minus not above lower.
Limits ValveDialog::limitsOf(std::size_t i) const {
    if (mode() == NotUsed) {
        const std::int32_t v = tileValue(i);
        return {v, v};
    }
    return TileDialog::limitsOf(i);
}

// Fits boxes and tiles to the mode. Passing through NotUsed clears the boxes for good, but the
// temperatures stay in their copies and show again once a mode is chosen.
void ValveDialog::applyMode(ui::Redraw redraw) {
    auto set = [redraw](ui::ToggleButton* box, bool checked) {
        if (redraw == ui::Redraw::Yes)
            setBox(box, checked);
        else
            box->setChecked(checked, ui::Redraw::No);
    };
    const std::int32_t m = mode();
    if (m == NotUsed) {
        set(m_weatherBox, false);
        set(m_waterBox, false);
        set(m_airBox, false);
        waterTile()->setNoValue(redraw);
        airTile()->setNoValue(redraw);
        return;
    }
    // A valve in use regulates on something: its water set-point unless the curve (or, for radiators, the
    // room air) is chosen.
    if (!settings::valveHasSource(m, m_waterBox->checked(), m_airBox->checked(), m_weatherBox->checked()))
        set(m_waterBox, true);
    // The allowed water range depends on the mode. A value outside the new range is replaced in
    // the working copy itself, so stepping back to the former mode does not bring it back.
    std::int32_t& water = copy(m_waterCopy);
    if (!settings::valveWaterRange(m).contains(water))
        water = settings::valveWaterFallback(m);
    waterTile()->setValue(water, redraw);
    airTile()->setValue(air(), redraw);
}

// Turning the curve on releases the water box and leaves the air box alone. Turning it off checks
// water, unless radiators still have a source: with curve and air checked, a tap leaves air only.
void ValveDialog::onWeatherBox() {
    const bool weather = !m_weatherBox->checked();
    setBox(m_weatherBox, weather);
    if (weather)
        setBox(m_waterBox, false);
    else if (!(mode() == Radiators && (m_waterBox->checked() || m_airBox->checked())))
        setBox(m_waterBox, true);
}

void ValveDialog::onWaterBox() {
    // Floor heating always regulates its water: the box can only be checked there.
    const bool water = mode() == Floor ? true : !m_waterBox->checked();
    setBox(m_waterBox, water);
    if (water)
        setBox(m_weatherBox, false);
    selectTile(kWaterTile, ui::Redraw::Yes);
}

// Unchecking works only while water or the curve remains; as the last source, the box ignores the
// tap.
void ValveDialog::onAirBox() {
    if (m_airBox->checked()) {
        if (m_waterBox->checked() || m_weatherBox->checked())
            setBox(m_airBox, false);
        return;
    }
    setBox(m_airBox, true);
    selectTile(kAirTile, ui::Redraw::Yes);
}

void ValveDialog::openCurve() {
    {
        // The curve dialog shows and edits the switch as this dialog has it now. The control cycle reads it
        // too, so it is written under the lock.
        runtime::PlantLockGuard lock(m_ctx);
        // Must precede the curve dialog's construction, which copies this same setting. The block
        // ends before that, since that constructor takes the lock itself.
        m_ctx.settings.user.*m_keys.useWeather = m_weatherBox->checked() ? 1 : 0;
    }
    m_weatherWritten = true;
    auto curve = std::make_unique<WeatherCurveDialog>(
        m_app, m_ctx, mode() == Radiators ? CurveKind::ValveRadiators : CurveKind::ValveFloor, m_valve);
    // Runs only after the curve's "ОК". If the curve is cancelled, the boxes here stay as they
    // were and m_weatherWritten still marks the switch as handed over.
    curve->onResult([this](bool stored) { curveClosed(stored); });
    m_app->push(std::move(curve));
}

void ValveDialog::curveClosed(bool stored) {
    bool weather = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        const std::int32_t value = m_ctx.settings.user.*m_keys.useWeather;
        // Only a save brings the file level with memory. After an "ОК" that changed nothing, the
        // file still holds the older value.
        if (stored)
            m_savedWeather = value;
        weather = value != 0;
    }
    setBox(m_weatherBox, weather);
    if (weather) {
        setBox(m_airBox, false);
        setBox(m_waterBox, false);
    } else if (mode() == Floor || !m_airBox->checked()) {
        setBox(m_waterBox, true);
    }
}

void ValveDialog::confirm() {
    bool otherUsesAir = false;
    const int other = m_valve == 1 ? 2 : 1;
    if (m_airBox->checked()) {
        const ValveKeys o = valveKeys(other);
        runtime::PlantLockGuard lock(m_ctx);
        const auto& user = m_ctx.settings.user;
        // Looks at the other valve's settings in memory; its air switch does not count while that
        // valve is out of use.
        otherUsesAir = user.*o.mode != NotUsed && user.*o.useAir != 0;
    }
    if (!otherUsesAir) {
        storeAndClose();
        return;
    }
    // The panel has one room air sensor: the owner confirms that both valves follow it.
    char text[96];
    // In UTF-8 this takes 90 bytes (40 letters of 2 bytes, 7 spaces, 2 line breaks, 1 digit) plus
    // the terminator, so 96 leaves little room for longer wording.
    std::snprintf(text, sizeof text, "\n\nДатчик воздуха уже выбран в настройках клапана %u",
                  unsigned(other));
    auto box = std::make_unique<ui::MessageBox>(m_app);
    box->build("ВНИМАНИЕ!", text, ui::MessageBoxKind::OkCancel);
    // On cancel nothing is stored and this dialog stays open with its edits.
    box->onResult([this](bool cancelled) {
        if (!cancelled)
            storeAndClose();
    });
    m_app->push(std::move(box));
}

void ValveDialog::storeAndClose() {
    // The boxes must reach the copies before the comparison and store() below, which see only the
    // copies.
    copy(m_weatherCopy) = m_weatherBox->checked() ? 1 : 0;
    copy(m_useWaterCopy) = m_waterBox->checked() ? 1 : 0;
    copy(m_useAirCopy) = m_airBox->checked() ? 1 : 0;
    // A switch handed to the curve dialog sits in memory already but not in the file yet.
    const bool weatherUnsaved = m_weatherWritten && m_savedWeather != copy(m_weatherCopy);
    store(weatherUnsaved ? StorePolicy::Always : StorePolicy::OnChange);
    close();
}

// If the curve dialog saved, m_savedWeather already holds its value, so cancelling here does not
// undo that save.
void ValveDialog::cancel() {
    if (m_weatherWritten) {
        // The switch handed to the curve dialog was never confirmed here: memory goes back to the file.
        runtime::PlantLockGuard lock(m_ctx);
        m_ctx.settings.user.*m_keys.useWeather = m_savedWeather;
    }
    close();
}

} // namespace screens
