/*
 * Builds pages of numeric settings from tables of FieldSpec, one row with "-" and "+" for each
 * spec. A spec reaches its setting through functions that take the settings object, so the same
 * table works on the page's copy, m_work. activate() fills that copy, each press goes through
 * stepField() and clampAndShow(), and leave() stores it. The rows are built once: the auger page
 * changes what its specs point at through the chosen fuel, and the gains page swaps the specs
 * under the same rows.
 */
#include "tool/FieldPages.h"

#include "tool/ToolSheet.h"

#include <algorithm>
#include <cstdio>

namespace tool {
namespace {

using S = settings::ServiceSettings;

constexpr std::int32_t kRowHeight = 26;
constexpr std::int32_t kCaptionWidth = 150;

// Makes a spec with a constant range. The member pointer is applied to whichever settings object
// the caller passes, so the spec holds no reference to a particular copy.
FieldSpec fixed(const char* caption, std::int32_t S::*field, std::int32_t low, std::int32_t high) {
    return {caption, [field](S& s) -> std::int32_t& { return s.*field; }, [low](const S&) { return low; },
            [high](const S&) { return high; }};
}

struct PidSet {
    const char* label;
    std::int32_t S::*kp;
    std::int32_t S::*ki;
    std::int32_t S::*kd;
};

// The order is that of the tabs, and the index is the set number used by pidFields() and
// selectSet().
constexpr PidSet kPidSets[PidGainsPage::kSetCount] = {
    {"Вода", &S::WPID_KP, &S::WPID_KI, &S::WPID_KD},
    {"Воздух", &S::APID_KP, &S::APID_KI, &S::APID_KD},
    {"Газы", &S::GPID_KP, &S::GPID_KI, &S::GPID_KD},
    {"Полуавтомат", &S::SA_WPID_KP, &S::SA_WPID_KI, &S::SA_WPID_KD},
};

// Each set gives the same three captions in the same order, which is what lets the page exchange
// specs without touching its caption labels.
std::vector<FieldSpec> pidFields(int set) {
    const PidSet& p = kPidSets[set];
    return {fixed("Пропорциональный", p.kp, 0, 200), fixed("Интегральный", p.ki, 0, 200),
            fixed("Дифференциальный", p.kd, 0, 200)};
}

// The lambdas keep a reference to state, so it must outlive the specs. They read fuelPage at every
// call and use it as an unchecked index; AugerFanPage::activate() brings it into range first.
std::vector<FieldSpec> augerFields(ToolState& state) {
    // The per-fuel fields follow the fuel chosen on the page.
    auto fuel = [&state] { return static_cast<std::size_t>(state.fuelPage); };
    // A field that limits another stands before it, period before on-time and full fan before
    // minimum fan, so one clamping pass already sees the new limit.
    return {
        {"Период шнека, с", [fuel](S& s) -> std::int32_t& { return s.WORM_PERIOD[fuel()]; },
         [](const S&) { return 5; }, [](const S&) { return 3600; }},
        {"Включ. шнека, с", [fuel](S& s) -> std::int32_t& { return s.WORM100[fuel()]; },
         [](const S&) { return 1; }, [fuel](const S& s) { return worm100Limit(s.WORM_PERIOD[fuel()]); },
         true},
        fixed("Вент.  100% мощ.", &S::FAN100, 0, 100),
        {"Вент. мин. мощн.", [](S& s) -> std::int32_t& { return s.FAN_MIN; }, [](const S&) { return 0; },
         [](const S& s) { return s.FAN100; }},
        fixed("Макс. корр. шнека", &S::WORM_CORR_MAX, 0, 50),
        fixed("Гист. ГВС", &S::DHW_HYST, 1, 30),
        fixed("Гист. воздуха", &S::AIR_HYST, 1, 10),
    };
}

} // namespace

std::int32_t worm100Limit(std::int32_t WORM_PERIOD) {
    // The period is in seconds and the result in tenths: 60 s gives 590, that is 59.0 s, while
    // 3600 s would give 35990 and is cut to 9999.
    return std::min(WORM_PERIOD * 10 - 10, kWorm100Highest);
}

// A page number without a case gives an empty list, and a FieldPage built from that has no rows.
std::vector<FieldSpec> fieldTable(int page) {
    switch (page) {
    case ToolSheet::Burning2Page:
        return {fixed("t газов макс", &S::GAS_MAX, 0, 500),
                fixed("t газов чистки", &S::GAS_CLEAN, 0, 500),
                fixed("Откл. нас. минут", &S::PUMPS_TOUT, 0, 30),
                fixed("Таймаут ГВС, мин", &S::DHWFALL_TOUT, 0, 300),
                fixed("Макс. корр. темп.", &S::MAX_TSENS_CORR, 1, 10),
                fixed("t раздува, минут", &S::BLOWUP_TIME, 0, 30),
                fixed("Мин. мощность, %", &S::POWER_MIN, 10, 30)};
    case ToolSheet::IgnitionPage:
        return {fixed("t газов", &S::GAS_BURNUP, 0, 150), fixed("Вентилятор", &S::FAN_BURNUP, 0, 100),
                fixed("Вкл. шнека, с", &S::WORM_BURNUP, 0, 60), fixed("Кол. попыток", &S::BURNUP_TRY, 0, 5),
                fixed("t попытки, минут", &S::BURNUP_TOUT, 1, 30)};
    case ToolSheet::KeepFirePage:
        return {fixed("t вкл. режима", &S::GAS_KEEP, 0, 500),
                fixed("Нап. горелки, с", &S::PRECHIMN_WORM, 0, 60)};
    case ToolSheet::SemiAutoPage:
        return {fixed("Темп. газов розж.", &S::SA_GAS_BURNUP, 0, 150),
                fixed("Мин. вент. розж.", &S::SA_FANBUP_MIN, 0, 100),
                fixed("Время розжига", &S::SA_BUP_TIME, 1, 90),
                fixed("Затухание, мин", &S::SA_FADE_TIME, 1, 60),
                fixed("Раздувание, мин", &S::SA_BLOW_TIME, 1, 60),
                fixed("Макс. темп. газов", &S::SA_GAS_LIM, 0, 350),
                fixed("Вент. мин. скор.", &S::SA_FAN_MIN, 1, 20)};
    case ToolSheet::InverterPage: {
        // The current is kept in tenths of an ampere, the frequency as the drive's choice of three.
        FieldSpec current = fixed("Ток заклин, А", &S::WORM_OVC_CUR, 5, 100);
        // The range is in stored units: 5 to 100 is shown as 0.5 to 10.0, and one press moves it
        // by 0.1 A.
        current.tenths = true;
        FieldSpec frequency = fixed("Частота тока, Гц", &S::WORM_SPEED, 0, 2);
        // The setting holds the index, so 1 is shown as 35.7. The range 0 to 2 above must grow or
        // shrink with this list.
        frequency.choices = {"25.0", "35.7", "50.0"};
        return {current, fixed("Таймаут закл, с", &S::WORM_OVC_TOUT, 5, 25), frequency};
    }
    default:
        return {};
    }
}

FieldPage::FieldPage(ToolSheet& sheet, ToolState& state, std::vector<FieldSpec> fields, std::int32_t top)
    : ToolPage(sheet, state), m_fields(std::move(fields)) {
    // Uses m_fields because the parameter has been moved from. Row i belongs to field i from here
    // on, and its value label stays empty until activate() runs.
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
        const auto y = top + static_cast<std::int32_t>(i) * kRowHeight;
        addLabel(4, y, kCaptionWidth, kRowHeight - 3, m_fields[i].caption);
        FieldRow row;
        auto value = std::make_unique<ui::Label>(this);
        value->setup(kCaptionWidth + 8, y, 70, kRowHeight - 3, 0, "");
        value->setStyle(ui::style::kCentred);
        row.value = add(std::move(value));
        row.minus = add(std::make_unique<FlatRepeatButton>(this));
        row.minus->place(232, y, 40, kRowHeight - 3);
        row.minus->setText("-");
        row.plus = add(std::make_unique<FlatRepeatButton>(this));
        row.plus->place(276, y, 40, kRowHeight - 3);
        row.plus->setText("+");
        // The handlers keep the row index, not a reference to the spec, so they still work after
        // replaceFields() has exchanged the vector.
        row.minus->onClick([this, i] { stepField(i, -1); });
        row.plus->onClick([this, i] { stepField(i, +1); });
        m_rows.push_back(row);
    }
}

std::string FieldPage::format(const FieldSpec& f, std::int32_t v) {
    // With no choices this test fails for every value and the number itself is printed below; so
    // is an index beyond the list.
    if (v >= 0 && static_cast<std::size_t>(v) < f.choices.size())
        return f.choices[static_cast<std::size_t>(v)];
    // With tenths, 35 becomes "3.5". The split needs a value that is not negative, which holds as
    // the tenths fields start at 1 and 5.
    char text[24];
    if (f.tenths)
        std::snprintf(text, sizeof text, "%d.%d", v / 10, v % 10);
    else
        std::snprintf(text, sizeof text, "%d", v);
    return text;
}

// Only the specs change; the rows and captions stay. The new list must have as many fields as
// there are rows, since clampAndShow() uses one index for both.
void FieldPage::replaceFields(std::vector<FieldSpec> fields) {
    m_fields = std::move(fields);
}

void FieldPage::clampAndShow() {
    // Twice, so a range that follows a field clamped before it settles too.
    for (int pass = 0; pass < 2; ++pass)
        for (auto& f : m_fields) {
            // A reference into m_work, so a later field in the same pass computes its range from
            // the value already clamped.
            std::int32_t& v = f.value(m_work);
            // std::clamp is undefined when the upper bound is below the lower one; raising it to
            // low makes the field settle at low instead.
            v = std::clamp(v, f.low(m_work), std::max(f.low(m_work), f.high(m_work)));
        }
    for (std::size_t i = 0; i < m_fields.size(); ++i)
        m_rows[i].value->setText(format(m_fields[i], m_fields[i].value(m_work)));
    invalidate();
}

// Values out of range are corrected in the copy only; the tool's settings change when the page is
// left.
void FieldPage::activate() {
    m_work = m_state.service;
    clampAndShow();
}

// Writes back the whole structure, not just the fields shown. It must follow an activate(), and a
// change made to m_state.service in between would be overwritten.
void FieldPage::leave() {
    m_state.service = m_work;
}

void FieldPage::stepField(std::size_t i, int step) {
    FieldSpec& f = m_fields[i];
    std::int32_t& v = f.value(m_work);
    const std::int32_t low = f.low(m_work);
    const std::int32_t high = std::max(low, f.high(m_work));
    v = std::clamp(v + step, low, high);
    // Goes over all fields because this step may have moved another one's range: lowering a period
    // from 60 to 59 s cuts an on-time of 59.0 s to 58.0 s. Raising the period again does not bring
    // the old on-time back.
    clampAndShow();
}

// The rows start at 28, below the fuel tabs that end at 26.
AugerFanPage::AugerFanPage(ToolSheet& sheet, ToolState& state)
    : FieldPage(sheet, state, augerFields(state), 28) {
    addLabel(4, 2, 60, 24, "Топливо");
    for (int i = 0; i < settings::fuelCount; ++i) {
        auto b = add(std::make_unique<FlatTab>(this));
        b->place(66 + i * 84, 2, 82, 24);
        b->setText(settings::fuelLabels[static_cast<std::size_t>(i)]);
        b->onClick([this, i] { selectFuel(i); });
        m_fuel[static_cast<std::size_t>(i)] = b;
    }
}

void AugerFanPage::activate() {
    // Must come before FieldPage::activate(), whose specs index the per-fuel arrays with this
    // value. The choice lives in ToolState, so it is still there when the page is opened again.
    m_state.fuelPage = std::clamp(m_state.fuelPage, 0, settings::fuelCount - 1);
    for (int i = 0; i < settings::fuelCount; ++i)
        m_fuel[static_cast<std::size_t>(i)]->setChecked(i == m_state.fuelPage, ui::Redraw::No);
    FieldPage::activate(); // the on-time limit of the shown fuel is applied here
}

void AugerFanPage::leave() {
    FieldPage::leave();
}

void AugerFanPage::selectFuel(int fuel) {
    // The old fuel's period and on-time stay in the working copy; only the view moves to the new fuel.
    m_state.fuelPage = fuel;
    for (int i = 0; i < settings::fuelCount; ++i)
        m_fuel[static_cast<std::size_t>(i)]->setChecked(i == fuel, ui::Redraw::No);
    // Brings the new fuel's values into range before showing them. Fuels that are not chosen keep
    // their stored values unclamped, since the specs reach only the current one.
    clampAndShow();
}

// Set 0 serves here to fix the number of rows and their captions; the tabs later exchange the
// specs only.
PidGainsPage::PidGainsPage(ToolSheet& sheet, ToolState& state) : FieldPage(sheet, state, pidFields(0), 34) {
    for (int i = 0; i < kSetCount; ++i) {
        auto b = add(std::make_unique<FlatTab>(this));
        b->place(4 + i * 78, 2, 76, 26);
        b->setText(kPidSets[i].label);
        // selectSet() changes specs and tabs but not the value labels, so the handler has to
        // refresh them itself.
        b->onClick([this, i] {
            selectSet(i);
            clampAndShow();
        });
        m_sets[static_cast<std::size_t>(i)] = b;
    }
}

void PidGainsPage::activate() {
    // Comes first so that FieldPage::activate() clamps and shows through the specs of the set
    // chosen last.
    selectSet(m_set);
    FieldPage::activate();
}

void PidGainsPage::selectSet(int set) {
    // The gains shown so far stay in the working copy, so switching sets loses no edit.
    m_set = set;
    replaceFields(pidFields(set));
    for (int i = 0; i < kSetCount; ++i)
        m_sets[static_cast<std::size_t>(i)]->setChecked(i == set, ui::Redraw::No);
}

} // namespace tool
