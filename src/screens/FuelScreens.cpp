/*
 * Shows the fuel records on the screen and sends the owner's entries back to them. FuelScreen
 * turns a report into a bar and five text lines; its buttons push the refill, calibration and
 * settings dialogs, which work on the same FuelRecords by reference. The calibration dialog steps
 * through choosing, feeding and weighing, and follows the phase the records report, so a dialog
 * opened during a run joins it. The settings dialogs edit rounded working copies and lay the
 * edited fields over the settings in force when "ОК" is pressed.
 */
#include "screens/FuelScreens.h"

#include "settings/Settings.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ValueTile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace screens {

namespace {

constexpr std::int32_t kLineTop = 46;
constexpr std::int32_t kLineHeight = 18;

std::string kgText(double kg) {
    char buf[32];
    std::snprintf(buf, sizeof buf, kg < 100 ? "%.1f" : "%.0f", kg);
    return buf;
}

// Adds up the fuels of one period. The indexes are written out, so a change of records::kFuelCount
// has to be followed here.
double sum(const std::array<double, records::kFuelCount>& a) {
    return a[0] + a[1] + a[2];
}

std::string lastsText(const records::FuelReport& r) {
    if (!r.hoursLeft)
        return "ХВАТИТ НА: --";
    char buf[48];
    if (*r.hoursLeft >= 48)
        std::snprintf(buf, sizeof buf, "ХВАТИТ НА: %.1f СУТ", *r.hoursLeft / 24.0);
    else
        std::snprintf(buf, sizeof buf, "ХВАТИТ НА: %.1f Ч", *r.hoursLeft);
    return buf;
}

// The four buttons of "ТОПЛИВО" share its foot in two rows of the dialog buttons, with words longer than
// "ОК": a smaller size of the dialog buttons' type keeps each inside its plate.
void styleFuelButton(ui::Button& button, std::int32_t left, std::int32_t top, std::string_view text) {
    ui::styleDialogButton(button, left, top, text);
    button.setStyle(ui::style::kDialogButton.withSize(13));
}

} // namespace

// The stock as a bar: green, orange when low; an empty frame while the stock is not known.
class FuelBar final : public ui::Widget {
public:
    FuelBar(ui::Widget* parent, ui::Rect r)
        : Widget(parent->app(), r.left, r.top, r.right - r.left, r.bottom - r.top) {}
    // Stores without repainting; the caller invalidates. The share has to lie in 0..1, as paint()
    // does not limit the fill to the frame.
    void setShare(std::optional<double> share, bool low) {
        m_share = share;
        m_low = low;
    }
    // A white rectangle inset by a pixel in a black one makes the frame. The fill is measured on
    // the inner width: with the 300 pixels FuelScreen gives it, a share of 0.5 fills 149 of 298.
    void paint(ui::Canvas& dc) override {
        const ui::Rect r = rect();
        dc.fillRect(r, ui::kBlack);
        const ui::Rect inner{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
        dc.fillRect(inner, ui::kWhite);
        if (m_share) {
            const std::int32_t w =
                static_cast<std::int32_t>(std::lround((inner.right - inner.left) * *m_share));
            dc.fillRect({inner.left, inner.top, inner.left + w, inner.bottom},
                        m_low ? ui::rgb(255, 140, 0) : ui::rgb(40, 170, 60));
        }
    }

private:
    std::optional<double> m_share;
    bool m_low = false;
};

std::string_view calibrationRefusalText(records::CalibrationRefusal r) {
    using R = records::CalibrationRefusal;
    switch (r) {
    case R::None:
        return "";
    case R::NotStopped:
        return "КОТЕЛ НЕ ОСТАНОВЛЕН";
    case R::FluegasHot:
        return "ГОРЕЛКА НЕ ОСТЫЛА";
    case R::Fault:
        return "АВАРИЯ";
    case R::LidOpen:
        return "ОТКРЫТА КРЫШКА БУНКЕРА";
    case R::LinkDown:
        return "НЕТ СВЯЗИ С КОТЛОМ";
    case R::BadDuration:
        return "ВРЕМЯ 1-10 МИН";
    case R::AlreadyRunning:
        return "КАЛИБРОВКА УЖЕ ИДЕТ";
    }
    return "";
}

// The widgets belong to the dialog through adopt(), and the raw pointers are kept for later
// changes. update() has to come last, as it writes to the bar and the lines.
FuelScreen::FuelScreen(ui::AppWindow* app, records::FuelRecords& fuel) : Dialog(app), m_fuel(fuel) {
    addTitle("ТОПЛИВО", 20);
    m_bar = adopt(std::make_unique<FuelBar>(this, ui::Rect{10, 24, 310, 40}));
    for (int i = 0; i < kLines; ++i) {
        auto* l = adopt(std::make_unique<ui::Label>(this));
        l->setup(10, kLineTop + i * kLineHeight, 300, kLineHeight, 0, "");
        l->setStyle(ui::style::kSmallCaption);
        m_lines[static_cast<std::size_t>(i)] = l;
    }
    m_calibrate = adopt(std::make_unique<ui::Button>(this));
    styleFuelButton(*m_calibrate, 44, 145, "КАЛИБРОВКА");
    m_calibrate->onClick([this] { m_app->push(std::make_unique<CalibrationDialog>(m_app, m_fuel)); });
    m_refill = adopt(std::make_unique<ui::Button>(this));
    styleFuelButton(*m_refill, 182, 145, "ЗАГРУЖЕНО");
    m_refill->onClick([this] { m_app->push(std::make_unique<RefillDialog>(m_app, m_fuel)); });
    m_settings = adopt(std::make_unique<ui::Button>(this));
    styleFuelButton(*m_settings, 44, 190, "НАСТРОЙКИ");
    m_settings->onClick([this] { m_app->push(std::make_unique<FuelStockDialog>(m_app, m_fuel)); });
    m_back = adopt(std::make_unique<ui::Button>(this));
    styleFuelButton(*m_back, 182, 190, "НАЗАД");
    m_back->onClick([this] { m_app->close(this); });
    update(ui::Redraw::No);
}

// Derives the bar, the lines and the warning colour from a single report, so that they agree with
// one another.
void FuelScreen::update(ui::Redraw redraw) {
    const records::FuelReport r = m_fuel.report();
    std::optional<double> share;
    // Without a known stock or a hopper size there is no share, which also avoids dividing by
    // zero. More stock than the hopper holds gives a full bar, while the text still shows both
    // figures.
    if (r.stockKnown && r.hopperKg > 0)
        share = std::clamp(r.stockKg / r.hopperKg, 0.0, 1.0);
    m_bar->setShare(share, r.lowStock);
    const std::string texts[kLines] = {
        r.stockKnown ? "ЗАПАС: " + kgText(r.stockKg) + " ИЗ " + kgText(r.hopperKg) + " КГ"
                     : "ЗАПАС НЕИЗВЕСТЕН: ОТМЕТЬТЕ ЗАГРУЗКУ",
        lastsText(r),
        "СЕГОДНЯ: " + kgText(sum(r.todayKg)) + " КГ   ВЧЕРА: " + kgText(sum(r.yesterdayKg)) + " КГ",
        "ЗА 7 ДНЕЙ: " + kgText(sum(r.weekKg)) + " КГ   ТЕПЛО: " + kgText(r.heatTodayKWh) + " КВТ*Ч",
        std::string(r.lowStock ? "МАЛО ТОПЛИВА! " : "") +
            (r.calibrationNeeded ? "НУЖНА КАЛИБРОВКА ШНЕКА" : ""),
    };
    for (int i = 0; i < kLines; ++i) {
        ui::Label* l = m_lines[static_cast<std::size_t>(i)];
        if (l->text() != texts[i]) {
            l->setText(texts[i]);
            if (redraw == ui::Redraw::Yes)
                l->invalidate();
        }
    }
    // This line's text changes with lowStock too, so a change of colour comes with a text change
    // that has already invalidated the label.
    m_lines[4]->setTextColour(r.lowStock ? ui::rgb(200, 0, 0) : ui::kBlack);
    if (redraw == ui::Redraw::Yes)
        m_bar->invalidate();
}

void FuelScreen::onShow() {
    Dialog::onShow();
    update(ui::Redraw::Yes);
}

void FuelScreen::onRefresh() {
    update(ui::Redraw::Yes);
}

RefillDialog::RefillDialog(ui::AppWindow* app, records::FuelRecords& fuel) : Dialog(app), m_fuel(fuel) {
    m_maxKg = static_cast<std::int32_t>(std::lround(m_fuel.report().hopperKg));
    addTitle("ЗАГРУЖЕНО", 20);
    m_kg = adopt(std::make_unique<ui::ValueTile>(this));
    m_kg->setup(10, 30, kTileNormal, kTileSelected);
    m_kg->setKind(static_cast<int>(ui::ValueKind::Plain));
    m_kg->setText("ДОБАВЛЕНО, КГ");
    m_kg->setStyle(ui::style::kSettingCaption);
    m_kg->setValue(0, ui::Redraw::No);
    m_kg->setChecked(true, ui::Redraw::No);
    addCheckBox(10, 75, true, "БУНКЕР ЗАПОЛНЕН\nДО ПОЛНОГО");
    m_note = adopt(std::make_unique<ui::Label>(this));
    m_note->setup(10, 128, 300, 40, 0, "");
    m_note->setStyle(ui::style::kNote);
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 37, kPlusNormal, kPlusPressed);
    m_plus->onClick([this] { stepKg(5); });
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 100, kMinusNormal, kMinusPressed);
    m_minus->onClick([this] { stepKg(-5); });
    addOkCancel([this] { record(); }, [this] { m_app->close(this); });
}

void RefillDialog::stepKg(std::int32_t delta) {
    // The value stays between 0 and the hopper size, with room for one press even if the hopper is
    // given as less than 5 kg. With a limit of 132 a plus at 130 stops at 132, and the next minus
    // gives 127.
    const std::int32_t v = std::clamp(m_kgValue + delta, 0, std::max(m_maxKg, 5));
    if (v != m_kgValue) {
        m_kgValue = v;
        m_kg->setValue(v, ui::Redraw::Yes);
    }
}

void RefillDialog::record() {
    // Zero on the tile means "not weighed" and goes out as an empty optional, so the records can
    // tell it from a weight.
    std::optional<double> kg;
    if (m_kgValue > 0)
        kg = m_kgValue;
    if (!m_fuel.refill(kg, m_checkBox->checked()).accepted) {
        m_note->setText("УКАЖИТЕ, СКОЛЬКО КГ ДОБАВЛЕНО, ИЛИ ОТМЕТЬТЕ ПОЛНЫЙ БУНКЕР");
        m_note->invalidate();
        return;
    }
    m_app->close(this);
}

CalibrationDialog::CalibrationDialog(ui::AppWindow* app, records::FuelRecords& fuel)
    : Dialog(app), m_fuel(fuel) {
    addTitle("КАЛИБРОВКА ШНЕКА", 20);
    m_message = adopt(std::make_unique<ui::Label>(this));
    m_message->setup(10, 22, 300, 48, 0, "");
    m_message->setStyle(ui::style::kNote);
    m_value = adopt(std::make_unique<ui::ValueTile>(this));
    m_value->setup(10, 80, kTileNormal, kTileSelected);
    m_value->setStyle(ui::style::kSettingCaption);
    m_value->setChecked(true, ui::Redraw::No);
    m_plus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_plus->setBitmaps(255, 70, kPlusNormal, kPlusPressed);
    m_plus->onClick([this] { step(1); });
    m_minus = adopt(std::make_unique<ui::RepeatButton>(this));
    m_minus->setBitmaps(255, 125, kMinusNormal, kMinusPressed);
    m_minus->onClick([this] { step(-1); });
    // Stop, cancel and leave all end the run; a weight not entered is dropped.
    addOkCancel([this] { confirm(); },
                [this] {
                    // The run belongs to the records and not to the dialog, so closing alone would
                    // leave it going.
                    m_fuel.cancelCalibration();
                    m_app->close(this);
                });
    // A run already under way (the screen was left and opened again) is shown as it stands.
    const records::CalibrationView v = m_fuel.calibration();
    // Has to follow addOkCancel(), as show() writes the captions of both buttons.
    show(v.phase == records::CalibrationPhase::Running ? Step::Feeding
         : v.phase == records::CalibrationPhase::Weigh ? Step::Weigh
                                                       : Step::Choose,
         ui::Redraw::No);
}

void CalibrationDialog::show(Step s, ui::Redraw redraw) {
    m_step = s;
    const records::CalibrationView v = m_fuel.calibration();
    switch (s) {
    case Step::Choose:
        m_message->setText("ОТСОЕДИНИТЕ ТРУБУ ПОДАЧИ И ПОСТАВЬТЕ ПОД НЕЕ ВЕДРО. ШНЕК БУДЕТ ПОДАВАТЬ ТОПЛИВО "
                           "ЗАДАННОЕ ВРЕМЯ.");
        m_value->setKind(static_cast<int>(ui::ValueKind::Minutes));
        m_value->setText("ВРЕМЯ ПОДАЧИ");
        m_value->setValue(m_minutes, redraw);
        m_ok->setText("ПУСК");
        m_cancel->setText("ОТМЕНА");
        break;
    case Step::Feeding: {
        char buf[64];
        // Rounded up, so that 0:00 does not appear while time remains: 1 ms shows 0:01 and 60001
        // ms shows 1:01.
        const std::int64_t s = (v.remainingMs + 999) / 1000;
        std::snprintf(buf, sizeof buf, "ИДЕТ ПОДАЧА. ОСТАЛОСЬ %lld:%02lld", static_cast<long long>(s / 60),
                      static_cast<long long>(s % 60));
        m_message->setText(buf);
        m_value->setKind(static_cast<int>(ui::ValueKind::Minutes));
        m_value->setText("ВРЕМЯ ПОДАЧИ");
        // The time comes from the run and not from m_minutes, which is back at its default when
        // the dialog is reopened during a run.
        m_value->setValue(static_cast<std::int32_t>(v.requestedMs / 60000), redraw);
        m_ok->setText("");
        m_cancel->setText("СТОП");
        break;
    }
    case Step::Weigh: {
        // A starting value near what the estimate says, so that a few presses reach the weight.
        if (m_tenthsKg == 0) {
            // Kilograms per hour times the measured hours: 6000 g/h over 300000 ms is 6 / 12 = 0.5
            // kg, or 5 tenths.
            const double kg = m_fuel.report().gramsPerHour / 1000.0 * (v.measuredMs / 3.6e6);
            // At least one tenth, because 0 marks the weight as not yet estimated. step() keeps to
            // 1 and above as well, so a later show() does not overwrite what the owner entered.
            m_tenthsKg = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(kg * 10)));
        }
        m_message->setText("ВЗВЕСЬТЕ ТОПЛИВО В ВЕДРЕ И УКАЖИТЕ ВЕС.");
        m_value->setKind(static_cast<int>(ui::ValueKind::Tenths));
        m_value->setText("СОБРАНО, КГ");
        m_value->setValue(m_tenthsKg, redraw);
        m_ok->setText("ОК");
        m_cancel->setText("ОТМЕНА");
        break;
    }
    }
    if (redraw == ui::Redraw::Yes)
        invalidate();
}

// Follows a run while it feeds. The other steps wait for the owner, so their texts, error messages
// included, are left as they are.
void CalibrationDialog::onRefresh() {
    const records::CalibrationView v = m_fuel.calibration();
    if (m_step != Step::Feeding)
        return;
    if (v.phase == records::CalibrationPhase::Running) {
        show(Step::Feeding, ui::Redraw::Yes);
    } else if (v.phase == records::CalibrationPhase::Weigh) {
        show(Step::Weigh, ui::Redraw::Yes);
    } else {
        // The run ended before the weighing. show() writes the usual instruction, so the reason
        // has to be put in after it; v is a copy taken before cancelCalibration().
        show(Step::Choose, ui::Redraw::Yes);
        m_message->setText("ПОДАЧА ПРЕРВАНА: " + std::string(calibrationRefusalText(v.reason)));
        m_fuel.cancelCalibration();
    }
}

// Plus and minus change the minutes or the tenths of a kilogram, depending on the step, and do
// nothing while feeding.
void CalibrationDialog::step(std::int32_t delta) {
    if (m_step == Step::Choose) {
        m_minutes =
            std::clamp(m_minutes + delta, records::kCalibrationMinMinutes, records::kCalibrationMaxMinutes);
        m_value->setValue(m_minutes, ui::Redraw::Yes);
    } else if (m_step == Step::Weigh) {
        m_tenthsKg = std::clamp(m_tenthsKg + delta, 1, 9999);
        m_value->setValue(m_tenthsKg, ui::Redraw::Yes);
    }
}

void CalibrationDialog::confirm() {
    if (m_step == Step::Choose) {
        // The records decide whether a run may start. After a refusal the step is still Choose, so
        // the owner can press again.
        const records::CalibrationRefusal r = m_fuel.startCalibration(m_minutes);
        if (r != records::CalibrationRefusal::None) {
            m_message->setText("НЕЛЬЗЯ: " + std::string(calibrationRefusalText(r)));
            m_message->invalidate();
            return;
        }
        show(Step::Feeding, ui::Redraw::Yes);
    } else if (m_step == Step::Weigh) {
        // Dividing by 10.0 keeps the fraction: 25 tenths go in as 2.5 kg. A rejected weight leaves
        // the dialog in this step for another entry.
        if (m_fuel.finishCalibration(m_tenthsKg / 10.0)) {
            m_app->close(this);
            return;
        }
        m_message->setText("ВЕС НЕ ПОДХОДИТ К ВРЕМЕНИ ПОДАЧИ");
        m_message->invalidate();
    }
}

FuelSettingsDialog::FuelSettingsDialog(ui::AppWindow* app, records::FuelRecords& fuel)
    : TileDialog(app, fuel.context(), StorePolicy::OnChange), m_fuel(fuel), m_found(fuel.settings()) {}

// Remembers the opening value beside the working copy. unchanged() uses one index for both, so the
// copies of these dialogs have to be bound through here, without a direct bindValue() in between.
std::size_t FuelSettingsDialog::bindFound(std::int32_t value, Limits limits, std::int32_t stepSize) {
    m_shown.push_back(value);
    return bindValue(value, limits, stepSize);
}

// Compares in the units of the tiles, so a stored 12345 g shown as 12 kg counts as untouched, and
// so does a value moved and then moved back.
bool FuelSettingsDialog::unchanged(std::size_t copyIndex) const {
    return copy(copyIndex) == m_shown.at(copyIndex);
}

void FuelSettingsDialog::confirm() {
    // Fields the owner left alone keep their exact stored values, and whatever else changed the settings
    // meanwhile (a calibration) is kept: only the edited fields are laid over the settings as they are now.
    const records::FuelSettings now = m_fuel.settings();
    records::FuelSettings s = now;
    apply(s);
    if (s != now)
        m_fuel.setSettings(s); // within the limits by construction; it writes fuel.cfg
    m_app->close(this);
}

namespace {

constexpr std::int32_t kHopperStepKg = 5;
constexpr std::int32_t kLowStepKg = 5;
constexpr std::int32_t kMaxKg = static_cast<std::int32_t>(records::kMaxHopperGrams / 1000);

// Rounds to the nearest kilogram for amounts from zero on: 12499 g gives 12, 12500 g gives 13.
std::int32_t wholeKg(std::int64_t grams) {
    return static_cast<std::int32_t>((grams + 500) / 1000);
}

} // namespace

FuelStockDialog::FuelStockDialog(ui::AppWindow* app, records::FuelRecords& fuel)
    : FuelSettingsDialog(app, fuel) {
    // No capacity of its own: the standard hopper of the boiler size, which the report gives in force.
    const std::int32_t hopper = m_found.hopperGrams > 0
                                    ? wholeKg(m_found.hopperGrams)
                                    : static_cast<std::int32_t>(std::lround(m_fuel.report().hopperKg));
    // The copies are bound, and the tiles added, in the order of the Tile enum, because apply()
    // and showTile() use its constants as indexes. A smaller capacity is raised to 5 before it is
    // remembered, so raising it does not count as an edit.
    const std::size_t hopperCopy =
        bindFound(std::max(hopper, kHopperStepKg), {kHopperStepKg, kMaxKg}, kHopperStepKg);
    const std::size_t lowKg = bindFound(wholeKg(m_found.lowGrams), {0, kMaxKg}, kLowStepKg);
    const std::size_t lowHours = bindFound(m_found.lowHours, {0, records::kMaxLowHours}, 1);
    addTitle("НАСТРОЙКИ ТОПЛИВА", 20);
    addTile(hopperCopy, {"ЕМКОСТЬ БУНКЕРА, КГ", ui::ValueKind::Plain, 10, 25});
    addTile(lowKg, {"МАЛО ТОПЛИВА: ЗАПАС, КГ", ui::ValueKind::Plain, 10, 65});
    addTile(lowHours, {"МАЛО ТОПЛИВА: НА ЧАСОВ", ui::ValueKind::Plain, 10, 105});
    // The heat dialog stores its edits on its own "ОК". confirm() here starts from the settings as
    // they are by then, so those edits survive.
    m_heat = addWideButton(*this, 10, 145, "ТЕПЛОТА СГОРАНИЯ", kWideButtonText,
                           [this] { m_app->push(std::make_unique<FuelHeatDialog>(m_app, m_fuel)); });
    addPlusMinus();
    addButtons(185);
    selectTile(0, ui::Redraw::No);
}

// A threshold of 0 means off and is shown as a word. The hopper is left out, as its minimum is
// above 0.
void FuelStockDialog::showTile(std::size_t i, ui::Redraw redraw) {
    if (i != kHopper && tileValue(i) == 0) {
        tile(i)->setValueText("НЕТ", redraw);
        return;
    }
    TileDialog::showTile(i, redraw);
}

// Kilograms go back to grams, in 64 bits. Where no capacity was set, an untouched hopper tile
// keeps it unset, although the tile showed the standard size.
void FuelStockDialog::apply(records::FuelSettings& s) const {
    if (!unchanged(kHopper))
        s.hopperGrams = std::int64_t{copy(kHopper)} * 1000;
    if (!unchanged(kLowKg))
        s.lowGrams = std::int64_t{copy(kLowKg)} * 1000;
    if (!unchanged(kLowHours))
        s.lowHours = copy(kLowHours);
}

// The fuels take copies 0 to kFuelCount - 1 and the efficiency the next one, kEfficiencyTile;
// apply() relies on this order.
FuelHeatDialog::FuelHeatDialog(ui::AppWindow* app, records::FuelRecords& fuel)
    : FuelSettingsDialog(app, fuel) {
    // In hundreds of kJ/kg, shown as MJ/kg with one decimal.
    const Limits calorific{records::kMinCalorific / 100, records::kMaxCalorific / 100};
    std::array<std::size_t, records::kFuelCount> fuels{};
    // Adding 50 rounds to the nearest hundred: 17250 kJ/kg becomes 173 and shows as 17.3.
    for (int f = 0; f < records::kFuelCount; ++f)
        fuels[static_cast<std::size_t>(f)] =
            bindFound((m_found.calorificKjPerKg[static_cast<std::size_t>(f)] + 50) / 100, calorific, 1);
    const std::size_t efficiency =
        bindFound(m_found.efficiencyPct, {records::kMinEfficiency, records::kMaxEfficiency}, 1);
    addTitle("ТЕПЛОТА СГОРАНИЯ, МДЖ/КГ", 20);
    for (int f = 0; f < records::kFuelCount; ++f)
        addTile(fuels[static_cast<std::size_t>(f)],
                {settings::fuelLabels[static_cast<std::size_t>(f)], ui::ValueKind::Tenths, 10, 25 + 40 * f});
    addTile(efficiency, {"КПД КОТЛА", ui::ValueKind::Percent, 10, 145});
    addPlusMinus();
    addButtons(185);
    selectTile(0, ui::Redraw::No);
}

// An edited 173 is stored as 17300, while an untouched value keeps its exact figure, such as
// 17250.
void FuelHeatDialog::apply(records::FuelSettings& s) const {
    for (std::size_t f = 0; f < static_cast<std::size_t>(records::kFuelCount); ++f)
        if (!unchanged(f))
            s.calorificKjPerKg[f] = copy(f) * 100;
    if (!unchanged(kEfficiencyTile))
        s.efficiencyPct = copy(kEfficiencyTile);
}

} // namespace screens
