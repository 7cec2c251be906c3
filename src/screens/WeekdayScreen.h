#pragma once

#include "runtime/AppContext.h"
#include "schedule/Thermostat.h"
#include "screens/Dialog.h"

#include <array>
#include <cstdint>

namespace ui {
class Button;
class Label;
class TabButton;
} // namespace ui

namespace screens {

// The weekday table: one program (or none) per day, Monday first. "ОК" stores the table (and rewrites
// tmstat.cfg) only when it changed.
class WeekdayScreen final : public Dialog {
public:
    static constexpr std::array<const char*, schedule::weekdayCount> kDayNames = {
        "ПОН", "ВТОР", "СРЕДА", "ЧЕТВ", "ПЯТН", "СУББ", "ВОСКР"};

    // ctx: not owned; outlives the screen.
    WeekdayScreen(ui::AppWindow* app, runtime::AppContext& ctx);

    int selectedDay() const { return m_day; }
    const std::array<std::int32_t, schedule::weekdayCount>& weekdays() const { return m_weekdays; }
    ui::Label* dayLabel() const { return m_dayLabel; }
    ui::Label* programLabel() const { return m_programLabel; }
    ui::Label* dayProgramLabel(int day) const { return m_dayPrograms[day]; }
    ui::TabButton* dayTab(int day) const { return m_tabs[day]; }
    ui::Button* previousDay() const { return m_dayBack; }
    ui::Button* nextDay() const { return m_dayForward; }
    ui::Button* previousProgram() const { return m_programBack; }
    ui::Button* nextProgram() const { return m_programForward; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    // "ОК": stores the table when it changed, and closes.
    void accept();
    void selectDay(int day);
    void stepProgram(int delta);
    void updateDay(int day);

    runtime::AppContext& m_ctx;
    std::array<std::int32_t, schedule::weekdayCount> m_weekdays{};
    int m_day = 0;
    ui::Button* m_dayBack = nullptr;
    ui::Label* m_dayLabel = nullptr;
    ui::Button* m_dayForward = nullptr;
    ui::Button* m_programBack = nullptr;
    ui::Label* m_programLabel = nullptr;
    ui::Button* m_programForward = nullptr;
    std::array<ui::TabButton*, schedule::weekdayCount> m_tabs{};
    std::array<ui::Label*, schedule::weekdayCount> m_dayPrograms{};
};

} // namespace screens
