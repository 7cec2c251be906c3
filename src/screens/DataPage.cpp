/*
 * Shows the set-points, the operating modes and the clock, and repaints only when something
 * visible has changed. Two paths lead to a repaint: the timer compares the clock with the time
 * last drawn, and the refresh compares the plant view with the snapshot in m_shown. The labels
 * carry the set-points and modes, while paint draws the time and date straight onto the canvas.
 * onShow starts the timer and brings both halves up to date; onHide stops it.
 */
#include "screens/DataPage.h"

#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Picture.h"

#include <array>
#include <cstdio>

namespace screens {

namespace {

// Indexed by month - 1, in the form that follows a day number.
constexpr std::array<const char*, 12> kMonths{"ЯНВАРЯ",   "ФЕВРАЛЯ", "МАРТА",  "АПРЕЛЯ",
                                              "МАЯ",      "ИЮНЯ",    "ИЮЛЯ",   "АВГУСТА",
                                              "СЕНТЯБРЯ", "ОКТЯБРЯ", "НОЯБРЯ", "ДЕКАБРЯ"};
// Index 0 is Sunday, so weekday 3 gives "СРЕДА".
constexpr std::array<const char*, 7> kWeekdays{"ВОСКРЕСЕНЬЕ", "ПОНЕДЕЛЬНИК", "ВТОРНИК", "СРЕДА",
                                               "ЧЕТВЕРГ",     "ПЯТНИЦА",     "СУББОТА"};
constexpr std::int32_t kValueBox = 201;
constexpr ui::Rect kTimeRect{103, 190, 200, 240};
constexpr ui::Rect kDateRect{200, 198, 320, 240};

ui::Label* caption(ui::Screen& page, std::int32_t left, std::int32_t top, std::int32_t plate,
                   std::string_view text) {
    auto* l = page.adopt(std::make_unique<ui::Label>(&page));
    l->setup(left, top, 0, 0, plate, text);
    l->setStyle(ui::style::kSmallCaption);
    return l;
}

bool sameMinute(const platform::LocalDateTime& a, const platform::LocalDateTime& b) {
    // Seconds are left out: the page shows none, and comparing them would repaint it at each timer
    // tick.
    return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
           a.minute == b.minute;
}

} // namespace

std::string dataPageDate(const platform::LocalDateTime& t) {
    // A month or weekday out of range becomes an empty string instead of an index past the table;
    // the day number and the line break stay.
    const char* month = t.month >= 1 && t.month <= 12 ? kMonths[std::size_t(t.month - 1)] : "";
    const char* weekday = t.weekday >= 0 && t.weekday <= 6 ? kWeekdays[std::size_t(t.weekday)] : "";
    return std::to_string(t.day) + " " + month + "\n" + weekday;
}

std::string dataPageTime(const platform::LocalDateTime& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", t.hour, t.minute);
    return buf;
}

std::string_view heatingModeText(std::int32_t heatMode) {
    static constexpr std::array<std::string_view, 4> kTexts{
        "РЕЖИМ ОБОГРЕВА: ОТОПЛЕНИЕ", "РЕЖИМ ОБОГРЕВА: ПРИОРИТЕТ ГВС", "РЕЖИМ ОБОГРЕВА: ПАРАЛЛЕЛЬНЫЕ НАСОСЫ",
        "РЕЖИМ ОБОГРЕВА: ГВС"};
    // An unknown mode gives an empty view, which leaves the plate without text. The views point at
    // string literals, so they stay valid after the return.
    return heatMode >= 0 && heatMode < 4 ? kTexts[std::size_t(heatMode)] : std::string_view{};
}

std::string_view burnModeText(std::int32_t burnMode, std::int32_t fuel) {
    static constexpr std::array<std::string_view, 3> kFuels{
        "ТИП ТОПЛИВА: УГОЛЬ Б.О.", "ТИП ТОПЛИВА: УГОЛЬ Д.О.", "ТИП ТОПЛИВА: ПЕЛЛЕТЫ"};
    // Modes 1 and 2 name themselves and ignore the fuel. Any other mode shows the fuel instead:
    // mode 0 with fuel 2 gives "ТИП ТОПЛИВА: ПЕЛЛЕТЫ", and a fuel outside 0 to 2 gives an empty
    // text.
    if (burnMode == 1)
        return "РЕЖИМ ГОРЕНИЯ: ПОЛУАВТОМАТ";
    if (burnMode == 2)
        return "РЕЖИМ ГОРЕНИЯ: РУЧНОЙ";
    return fuel >= 0 && fuel < 3 ? kFuels[std::size_t(fuel)] : std::string_view{};
}

DataPage::DataPage(ui::AppWindow* app, platform::Clock& clock, const PlantView& view)
    : Screen(app), m_clock(clock), m_view(view) {
    adopt(std::make_unique<ui::Picture>(this))->setBitmap(24, 49, 216);
    m_power = adopt(std::make_unique<ui::Label>(this));
    m_power->setup(54, 53, 0, 0, kValueBox, "");
    m_power->setStyle(ui::style::kReading.withMargins({1, 0, 1, 0})); // "100%" needs the whole box
    caption(*this, 103, 48, 195, "УСТАНОВЛЕННАЯ МОЩНОСТЬ");
    adopt(std::make_unique<ui::Picture>(this))->setBitmap(24, 75, 214);
    m_water = adopt(std::make_unique<ui::ValueLabel>(this));
    // Takes the address of the view's field instead of a text, which is why setTexts leaves this
    // label and m_room alone.
    m_water->setup(54, 79, 0, 0, kValueBox, &m_view.TWAT_UST);
    m_water->setMode(ui::ValueLabelMode::Temperature);
    m_water->setStyle(ui::style::kBoxedReading);
    caption(*this, 103, 74, 196, "ЗАДАННАЯ Т ТЕПЛОНОСИТЕЛЯ");
    adopt(std::make_unique<ui::Picture>(this))->setBitmap(24, 101, 215);
    m_room = adopt(std::make_unique<ui::ValueLabel>(this));
    m_room->setup(54, 105, 0, 0, kValueBox, &m_view.TAIR_UST);
    m_room->setMode(ui::ValueLabelMode::Temperature);
    m_room->setStyle(ui::style::kBoxedReading);
    caption(*this, 103, 100, 197, "ЗАДАННАЯ Т ПОМЕЩЕНИЯ");
    m_heatingMode = caption(*this, 22, 126, 209, "");
    // "РЕЖИМ ОБОГРЕВА: ПАРАЛЛЕЛЬНЫЕ НАСОСЫ" needs the plate's whole width.
    m_heatingMode->setStyle(ui::style::kSmallCaption.withMargins({1, 0, 1, 0}));
    m_burnMode = caption(*this, 22, 152, 207, "");
    setTexts();
}

DataPage::Shown DataPage::shownNow() const {
    // The order must match the fields of Shown. All six have the same type, so the compiler would
    // accept a swapped pair.
    return {m_view.POW_UST,   m_view.TWAT_UST,  m_view.TAIR_UST,
            m_view.HEAT_MODE, m_view.BURN_MODE, m_view.FUEL};
}

void DataPage::setTexts() {
    // The snapshot is renewed together with the texts, so onRefresh compares against what the
    // labels were last given.
    m_shown = shownNow();
    m_power->setText(std::to_string(m_view.POW_UST) + "%");
    m_heatingMode->setText(heatingModeText(m_view.HEAT_MODE));
    m_burnMode->setText(burnModeText(m_view.BURN_MODE, m_view.FUEL));
}

void DataPage::paint(ui::Canvas& dc) {
    Screen::paint(dc);
    ui::CanvasSaver saved(dc);
    // From here on coordinates are relative to the page, as kTimeRect and kDateRect expect; the
    // saver undoes the shift on return.
    dc.translate(m_rect.left, m_rect.top);
    dc.drawText(dataPageTime(m_time), kTimeRect, {36, ui::FontWeight::Bold}, ui::kBlack,
                ui::kTextCentre + ui::kTextVCentre);
    dc.drawText(dataPageDate(m_time), kDateRect, {14, ui::FontWeight::Bold}, ui::kBlack, ui::kTextCentre);
}

void DataPage::onShow() {
    m_app->startTimer(this, kClockCheckMs);
    // Read before the page is drawn, or it would show the time of its last visit until the next
    // tick.
    m_time = m_clock.localTime();
    setTexts();
    Screen::onShow();
    invalidate();
}

void DataPage::onHide() {
    m_app->stopTimer(this);
    Screen::onHide();
}

void DataPage::onTimer() {
    const platform::LocalDateTime now = m_clock.localTime();
    // The timer ticks once a second, so a new minute appears about a second late at worst.
    if (sameMinute(now, m_time))
        return;
    m_time = now;
    invalidate();
}

void DataPage::onRefresh() {
    // The snapshot includes both temperatures although setTexts does not write them: a change in
    // either must still reach invalidate.
    if (shownNow() == m_shown)
        return;
    setTexts();
    invalidate();
}

} // namespace screens
