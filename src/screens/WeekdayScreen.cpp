/*
 * Lets the user edit which heating program runs on which weekday, working on a private copy of the
 * shared table. The constructor copies the table under the schedule lock, builds the widgets and
 * selects the first day. The arrow handlers then change the selected day or its entry in the copy,
 * and both paths end in updateDay, which brings the labels in line with it. Only accept writes the
 * copy back, so cancelling leaves the shared table as it was.
 */
#include "screens/WeekdayScreen.h"

#include "schedule/ThermostatFile.h"
#include "screens/ThermostatParts.h"
#include "ui/graphics/Canvas.h"
#include "ui/widgets/AppWindow.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/CheckBox.h"
#include "ui/widgets/Label.h"
#include "ui/widgets/MessageBox.h"
#include "ui/widgets/RepeatButton.h"
#include "ui/widgets/ScrollView.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace screens {

using namespace thermostat;

WeekdayScreen::WeekdayScreen(ui::AppWindow* app, runtime::AppContext& ctx) : Dialog(app), m_ctx(ctx) {
    {
        std::lock_guard lock(m_ctx.scheduleLock);
        m_weekdays = m_ctx.thermostat.weekdays;
    }
    addTitle("ТЕРМОСТАТ", 25);
    auto* dayTitle = adopt(std::make_unique<ui::Label>(this));
    dayTitle->setup(35, 32, 150, 20, 0, "ДЕНЬ НЕДЕЛИ");
    dayTitle->setStyle(ui::style::kCentred);
    m_dayBack = addArrow<ui::Button>(*this, Arrow::Back, 34, 55, nullptr);
    m_dayLabel = addValueField(*this, 81, 59, kValuePlate);
    m_dayForward = addArrow<ui::Button>(*this, Arrow::Forward, 149, 55, nullptr);
    auto* programTitle = adopt(std::make_unique<ui::Label>(this));
    programTitle->setup(35, 108, 150, 20, 0, "ПРОГРАММА");
    programTitle->setStyle(ui::style::kCentred);
    m_programBack = addArrow<ui::Button>(*this, Arrow::Back, 34, 126, nullptr);
    m_programLabel = addValueField(*this, 81, 131, kValuePlate);
    m_programForward = addArrow<ui::Button>(*this, Arrow::Forward, 149, 126, nullptr);
    for (int day = 0; day < schedule::weekdayCount; ++day) {
        const auto d = static_cast<std::size_t>(day);
        auto* tab = adopt(std::make_unique<ui::TabButton>(this));
        tab->setBitmaps(216, 29 + 28 * day, kDayTabNormal, kDayTabSelected);
        // Black on the light plate, white on the dark selected one.
        tab->setStyle(ui::style::kCentredTab.withColours(ui::kBlack, ui::kWhite));
        tab->setText(kDayNames[d]);
        // The tabs only show the selection; the arrows change it.
        tab->setEnabled(false);
        m_tabs[d] = tab;
        m_dayPrograms[d] = addValueField(*this, 275, 29 + 28 * day, kDayProgramPlate);
        // For day 0 this also fills m_programLabel, since m_day starts at 0, so that label has to
        // exist before the loop.
        updateDay(day);
    }
    m_ok = addDialogButton(*this, 12, 175, "ОК");
    m_cancel = addDialogButton(*this, 113, 175, "ОТМЕНА");
    constexpr int days = schedule::weekdayCount;
    // Adding days - 1 steps back without going negative: from day 0, (0 + 6) % 7 = 6, the last
    // day.
    m_dayBack->onClick([this] { selectDay((m_day + days - 1) % days); });
    m_dayForward->onClick([this] { selectDay((m_day + 1) % days); });
    m_programBack->onClick([this] { stepProgram(-1); });
    m_programForward->onClick([this] { stepProgram(1); });
    m_ok->onClick([this] { accept(); });
    m_cancel->onClick([this] { close(); });
    // Touches every tab and label, so it has to come after the loop that creates them.
    selectDay(0);
}

void WeekdayScreen::updateDay(int day) {
    m_dayPrograms[static_cast<std::size_t>(day)]->setText(
        programText(m_weekdays[static_cast<std::size_t>(day)]));
    refresh(m_dayPrograms[static_cast<std::size_t>(day)]);
    if (day == m_day) {
        m_programLabel->setText(programText(m_weekdays[static_cast<std::size_t>(day)]));
        refresh(m_programLabel);
    }
}

void WeekdayScreen::selectDay(int day) {
    // Set first, because updateDay refreshes the program label only for the day held in m_day.
    m_day = day;
    for (int d = 0; d < schedule::weekdayCount; ++d)
        m_tabs[static_cast<std::size_t>(d)]->setChecked(d == day, ui::Redraw::Yes);
    m_dayLabel->setText(kDayNames[static_cast<std::size_t>(day)]);
    refresh(m_dayLabel);
    updateDay(day);
}

void WeekdayScreen::stepProgram(int delta) {
    // Five positions in a ring: the four programs and none.
    constexpr int ring = schedule::programCount + 1;
    auto& entry = m_weekdays[static_cast<std::size_t>(m_day)];
    // An entry outside 0 to 3 counts as no program before the step is taken.
    const int current = entry >= 0 && entry < schedule::programCount ? entry : schedule::noProgram;
    // Adding ring keeps the remainder from going negative: program 0 stepped back gives (0 - 1 +
    // 5) % 5 = 4, the position without a program.
    entry = (current + delta + ring) % ring;
    updateDay(m_day);
}

void WeekdayScreen::accept() {
    {
        // Held over the comparison, the copy and the save, so no other holder of the lock can
        // change the table in between.
        std::lock_guard lock(m_ctx.scheduleLock);
        if (m_weekdays != m_ctx.thermostat.weekdays) {
            m_ctx.thermostat.weekdays = m_weekdays;
            m_ctx.saveThermostat();
        }
    }
    close();
}

} // namespace screens
