/*
 * Lets the owner set the boiler's date and time on five spinner columns. The constructor takes one
 * reading of the clock into m_value and brings it into the settable range; from then on the dialog
 * edits that copy and the clock runs on unseen. Each arrow goes through step, which computes the
 * new value and redraws only the cells whose text differs. The clock is written in accept alone,
 * so cancelling has nothing to undo.
 */
#include "screens/DateTimeDialog.h"

#include "ui/widgets/Button.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/RepeatButton.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace screens {

namespace {

// The columns are 64 pixels apart, like the cells of cellRect, and each arrow starts 7 pixels into
// its cell: the year's at 4 * 64 + 7 = 263.
constexpr std::array<std::int32_t, DateTimeDialog::kFields> kColumnX = {7, 71, 135, 199, 263};
constexpr std::int32_t kUpTop = 50;
constexpr std::int32_t kDownTop = 120;
constexpr std::int32_t kUpNormal = 213;
constexpr std::int32_t kUpPressed = 210;
constexpr std::int32_t kDownNormal = 211;
constexpr std::int32_t kDownPressed = 212;
constexpr std::int32_t kCellTop = 77;
constexpr std::int32_t kCellBottom = 120;
constexpr ui::Font kCellFont{26, ui::FontWeight::Bold};
constexpr unsigned kCellFormat = ui::kTextCentre + ui::kTextVCentre;
constexpr std::array<std::string_view, 12> kMonthNames = {"ЯНВ", "ФЕВ", "МАР", "АПР", "МАЯ", "ИЮН",
                                                          "ИЮЛ", "АВГ", "СЕН", "ОКТ", "НОЯ", "ДЕК"};

// The cells, in field order, then the colon between hour and minute (it overlaps both).
constexpr ui::Rect cellRect(DateTimeField f) {
    // The enum value is the column number: Minute spans 64 to 128, Year 256 to 320.
    const std::int32_t left = 64 * static_cast<std::int32_t>(f);
    return {left, kCellTop, left + 64, kCellBottom};
}
// Centred on x = 64, the border between the hour and minute cells.
constexpr ui::Rect kColonRect{32, kCellTop, 96, kCellBottom};
constexpr std::uint32_t bit(DateTimeField f) {
    return 1u << static_cast<unsigned>(f);
}

std::string cellText(const platform::LocalDateTime& t, DateTimeField f) {
    char buf[16];
    switch (f) {
    case DateTimeField::Hour:
        std::snprintf(buf, sizeof buf, "%02d", t.hour);
        return buf;
    case DateTimeField::Minute:
        std::snprintf(buf, sizeof buf, "%02d", t.minute);
        return buf;
    case DateTimeField::Day:
        return std::to_string(t.day);
    case DateTimeField::Month:
        // The clamp keeps the index within the table for any month value.
        return std::string(kMonthNames[std::size_t(std::clamp(t.month, 1, 12) - 1)]);
    case DateTimeField::Year:
        return std::to_string(t.year);
    }
    return {};
}

int wrap(int value, int delta, int lowest, int highest) {
    // Made for single steps: 59 + 1 gives 0 and 0 - 1 gives 59 for minutes. A larger step past the
    // end also lands on the opposite limit, without carrying the excess.
    value += delta;
    if (value > highest)
        return lowest;
    if (value < lowest)
        return highest;
    return value;
}

} // namespace

int daysInMonth(int year, int month) {
    switch (month) {
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    case 2:
        // Dividing by 4 is enough up to 2099. Raising kLastSettableYear beyond that would need the
        // century rule, as 2100 is not a leap year.
        return year % 4 == 0 ? 29 : 28;
    default:
        return 31;
    }
}

platform::LocalDateTime stepDateTime(platform::LocalDateTime t, DateTimeField field, int delta) {
    switch (field) {
    case DateTimeField::Hour:
        t.hour = wrap(t.hour, delta, 0, 23);
        break;
    case DateTimeField::Minute:
        t.minute = wrap(t.minute, delta, 0, 59);
        break;
    case DateTimeField::Day:
        // Wraps within the month without touching it: 30 April plus one day becomes 1 April.
        t.day = wrap(t.day, delta, 1, daysInMonth(t.year, t.month));
        break;
    case DateTimeField::Month:
        t.month = wrap(t.month, delta, 1, 12);
        break;
    case DateTimeField::Year:
        t.year = wrap(t.year, delta, kFirstSettableYear, kLastSettableYear);
        break;
    }
    // Month and year steps can shorten the month under the day: 31 January plus one month gives 28
    // or 29 February, and 29 February 2016 plus one year gives 28 February 2017.
    t.day = std::min(t.day, daysInMonth(t.year, t.month));
    return t;
}

DateTimeDialog::DateTimeDialog(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    m_value = m_ctx.clock().localTime();
    // A panel without a battery-backed clock starts in 1970: offer a year the owner can reach.
    m_value.year = std::clamp(m_value.year, kFirstSettableYear, kLastSettableYear);
    m_value.month = std::clamp(m_value.month, 1, 12);
    // Comes after the year and month, since its upper limit is computed from their clamped values.
    m_value.day = std::clamp(m_value.day, 1, daysInMonth(m_value.year, m_value.month));
    m_value.hour = std::clamp(m_value.hour, 0, 23);
    m_value.minute = std::clamp(m_value.minute, 0, 59);

    auto* title = addTitle("ДАТА И ВРЕМЯ", 35);
    title->moveTo(0, 10);
    for (std::size_t i = 0; i < kFields; ++i) {
        m_up[i] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_up[i]->setBitmaps(kColumnX[i], kUpTop, kUpNormal, kUpPressed);
        // The loop index is captured by value, so each button keeps its own column.
        m_up[i]->onClick([this, i] { step(static_cast<DateTimeField>(i), 1); });
        m_down[i] = adopt(std::make_unique<ui::RepeatButton>(this));
        m_down[i]->setBitmaps(kColumnX[i], kDownTop, kDownNormal, kDownPressed);
        m_down[i]->onClick([this, i] { step(static_cast<DateTimeField>(i), -1); });
    }
    addOkCancel([this] { accept(); }, [this] { close(); });
}

void DateTimeDialog::drawCells(ui::Canvas& dc, const platform::LocalDateTime& t, std::uint32_t mask) const {
    for (std::size_t i = 0; i < kFields; ++i) {
        const auto f = static_cast<DateTimeField>(i);
        if (mask & bit(f))
            dc.drawText(cellText(t, f), cellRect(f), kCellFont, ui::kBlack, kCellFormat);
    }
    if (mask & (bit(DateTimeField::Hour) | bit(DateTimeField::Minute)))
        dc.drawText(":", kColonRect, kCellFont, ui::kBlack, kCellFormat);
}

void DateTimeDialog::paint(ui::Canvas& dc) {
    Dialog::paint(dc);
    ui::CanvasSaver saved(dc);
    dc.translate(m_rect.left, m_rect.top);
    // Five set bits, 31, select all the cells.
    drawCells(dc, m_value, (1u << kFields) - 1);
}

void DateTimeDialog::redrawCells(const platform::LocalDateTime& before) {
    // Texts are compared, not the stepped field alone, because a month or year step can also
    // change the day. Going from 31 January to 28 February marks both cells: 4 + 8 = 12.
    std::uint32_t mask = 0;
    for (std::size_t i = 0; i < kFields; ++i) {
        const auto f = static_cast<DateTimeField>(i);
        if (cellText(before, f) != cellText(m_value, f))
            mask |= bit(f);
    }
    // The colon reaches into the hour and minute cells: both are drawn again with it.
    if (mask & (bit(DateTimeField::Hour) | bit(DateTimeField::Minute)))
        mask |= bit(DateTimeField::Hour) | bit(DateTimeField::Minute);
    // Without a canvas nothing is drawn now, but m_value already holds the new time for the next
    // paint.
    auto dc = beginDraw();
    if (!dc)
        return;
    for (std::size_t i = 0; i < kFields; ++i) {
        const auto f = static_cast<DateTimeField>(i);
        if (!(mask & bit(f)))
            continue;
        const ui::Rect r = cellRect(f);
        // Lives for one pass of the loop, so the shifts of several cells do not add up.
        ui::CanvasSaver saved(*dc);
        dc->translate(r.left, r.top);
        paintBackground(*dc, r);
    }
    // Text follows only after all the marked backgrounds are painted. Drawn cell by cell, the
    // minute's background would wipe out the right half of the colon.
    drawCells(*dc, m_value, mask);
    endDraw(std::move(dc));
}

void DateTimeDialog::step(DateTimeField field, int delta) {
    const platform::LocalDateTime before = m_value;
    m_value = stepDateTime(m_value, field, delta);
    redrawCells(before);
}

void DateTimeDialog::accept() {
    // The weekday has to be worked out afresh, because stepDateTime leaves it as the clock first
    // gave it. For 1970-01-02, day number 1, the result is (1 + 4) % 7 = 5, a Friday.
    platform::LocalDateTime t = m_value;
    t.second = 0;
    // 1970-01-01 was a Thursday (weekday 4).
    t.weekday = static_cast<int>(((platform::daysFromCivil(t.year, t.month, t.day) + 4) % 7 + 7) % 7);
    // The clock keeps the boiler's time as its own offset from the machine's; a time it cannot keep
    // leaves the old one, as nothing else could be done from here.
    m_ctx.clock().setLocalTime(t);
    close();
}

} // namespace screens
