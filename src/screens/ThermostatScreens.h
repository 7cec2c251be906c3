#pragma once

#include "runtime/AppContext.h"
#include "schedule/Thermostat.h"
#include "screens/Dialog.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace ui {
class Button;
class Label;
class RepeatButton;
class ScrollList;
class TabButton;
class ToggleButton;
class ValueLabel;
} // namespace ui

namespace screens {

// The program error's text for a program numbered from 0.
std::string programErrorText(int program);

// "ТЕРМОСТАТ": the schedule on or off, and the doors to the weekday table and the programs. "ОК" stores the
// switch (and rewrites tmstat.cfg) only when it changed.
class ThermostatScreen final : public Dialog {
public:
    // ctx: not owned; outlives the screen.
    ThermostatScreen(ui::AppWindow* app, runtime::AppContext& ctx);

    ui::ToggleButton* enableBox() const { return m_enable; }
    ui::Label* enableCaption() const { return m_caption; }
    ui::Button* weekdaysButton() const { return m_weekdays; }
    ui::Button* programsButton() const { return m_programsButton; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    // "ОК": stores the switch when it changed, and closes.
    void accept();

    runtime::AppContext& m_ctx;
    ui::ToggleButton* m_enable = nullptr;
    ui::Label* m_caption = nullptr;
    ui::Button* m_weekdays = nullptr;
    ui::Button* m_programsButton = nullptr;
};

// The four programs, one shown at a time as a strip of its periods. Edits go to a private copy that "ОК"
// stores only when all four programs are valid.
class ProgramSetupScreen final : public Dialog {
public:
    // ctx: not owned; outlives the screen.
    ProgramSetupScreen(ui::AppWindow* app, runtime::AppContext& ctx);
    ~ProgramSetupScreen() override;

    // The strip follows the copy: the period dialog edits it while this screen is hidden.
    void onShow() override;

    int shownProgram() const { return m_shown; }
    const std::array<schedule::ThermostatProgram, schedule::programCount>& programs() const {
        return m_programs;
    }
    ui::Label* numberLabel() const { return m_number; }
    ui::ScrollList* strip() const { return m_strip; }
    // The strip's button of period index, or null.
    ui::Button* periodButton(int index) const;
    ui::Button* viewButton() const { return m_view; }
    ui::Button* previousButton() const { return m_previous; }
    ui::Button* nextButton() const { return m_next; }
    ui::RepeatButton* stripBack() const { return m_stripBack; }
    ui::RepeatButton* stripForward() const { return m_stripForward; }
    ui::Button* addButton() const { return m_add; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    // "ПРОСМОТР ПРОГРАММЫ": the plot of a valid program, else the notice of what is wrong.
    void viewProgram();
    // "ОК": stores the programs when every one is valid.
    void accept();
    void rebuildStrip();
    void showProgram(int program);
    void addPeriod();
    void openPeriod(int index, bool added);
    void showProgramError(int program);
    void store();

    runtime::AppContext& m_ctx;
    std::array<schedule::ThermostatProgram, schedule::programCount> m_programs{};
    int m_shown = 0;
    // The strip sits in a frame the screen owns; the screen owns the strip itself too.
    std::unique_ptr<ui::ScrollList> m_stripOwner;
    ui::Button* m_view = nullptr;
    ui::Button* m_previous = nullptr;
    ui::Label* m_number = nullptr;
    ui::Button* m_next = nullptr;
    ui::ScrollList* m_strip = nullptr;
    ui::RepeatButton* m_stripBack = nullptr;
    ui::RepeatButton* m_stripForward = nullptr;
    ui::Button* m_add = nullptr;
};

// One period of a program being edited. The hours always keep 0 <= begin < end <= 24; overlaps with the
// other periods are left to the setup screen's check. "ОК" writes the period back and re-sorts the program.
class PeriodDialog final : public Dialog {
public:
    // program: the setup screen's copy, which outlives the dialog; added: the period was just appended, so
    // "ОТМЕНА" takes it out again.
    PeriodDialog(ui::AppWindow* app, schedule::ThermostatProgram& program, int index, bool added);

    const schedule::ThermostatPeriod& period() const { return m_period; }
    ui::Label* beginLabel() const { return m_beginLabel; }
    ui::Label* endLabel() const { return m_endLabel; }
    ui::RepeatButton* beginDown() const { return m_beginDown; }
    ui::RepeatButton* beginUp() const { return m_beginUp; }
    ui::RepeatButton* endDown() const { return m_endDown; }
    ui::RepeatButton* endUp() const { return m_endUp; }
    ui::ToggleButton* pauseBox() const { return m_pause; }
    ui::ToggleButton* airBox() const { return m_useAir; }
    ui::ToggleButton* waterBox() const { return m_useWater; }
    ui::RepeatButton* airDown() const { return m_airDown; }
    ui::RepeatButton* airUp() const { return m_airUp; }
    ui::RepeatButton* waterDown() const { return m_waterDown; }
    ui::RepeatButton* waterUp() const { return m_waterUp; }
    ui::ValueLabel* airValue() const { return m_airValue; }
    ui::ValueLabel* waterValue() const { return m_waterValue; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }
    ui::Button* deleteButton() const { return m_delete; }

private:
    void updateHours();
    void updateEnabled();
    void removePeriod();

    schedule::ThermostatProgram& m_program;
    int m_index;
    bool m_added;
    schedule::ThermostatPeriod m_period;
    ui::RepeatButton* m_beginDown = nullptr;
    ui::Label* m_beginLabel = nullptr;
    ui::RepeatButton* m_beginUp = nullptr;
    ui::RepeatButton* m_endDown = nullptr;
    ui::Label* m_endLabel = nullptr;
    ui::RepeatButton* m_endUp = nullptr;
    ui::ToggleButton* m_pause = nullptr;
    ui::Label* m_pauseCaption = nullptr;
    ui::ToggleButton* m_useAir = nullptr;
    ui::Label* m_airCaption = nullptr;
    ui::RepeatButton* m_airDown = nullptr;
    ui::RepeatButton* m_airUp = nullptr;
    ui::ValueLabel* m_airValue = nullptr;
    ui::ToggleButton* m_useWater = nullptr;
    ui::Label* m_waterCaption = nullptr;
    ui::RepeatButton* m_waterDown = nullptr;
    ui::RepeatButton* m_waterUp = nullptr;
    ui::ValueLabel* m_waterValue = nullptr;
    ui::Button* m_delete = nullptr;
};

// What a chart shows over one hour: a value, or nothing (a gap in the line).
using HourValues = std::array<std::optional<std::int32_t>, 24>;

enum class ProgramChart { Mode = 0, Air = 1, Water = 2 };

// A program's value per hour for one chart. Mode: 1 while the first period holding the hour pauses, else 0.
// Air: the period's own setpoint where it is used and the boiler works, nothing where it is not, the fixed
// setpoint outside every period. Water: the period's own setpoint where used, else the fixed one.
HourValues chartValues(const schedule::ThermostatProgram& program, ProgramChart chart,
                       std::int32_t airSetpoint, std::int32_t waterSetpoint);

// A program drawn as a chart over the day, one of three at a time chosen by the tabs along the top. A
// release anywhere else closes it.
class ProgramView final : public Dialog {
public:
    // program: the setup screen's copy, which outlives the view.
    ProgramView(ui::AppWindow* app, runtime::AppContext& ctx, const schedule::ThermostatProgram& program);

    ProgramChart chart() const { return m_chart; }
    ui::TabButton* tab(ProgramChart chart) const { return m_tabs[static_cast<std::size_t>(chart)]; }

    void paint(ui::Canvas& dc) override;
    void onRelease(ui::Point local) override;

private:
    void chooseChart(std::size_t i);
    void select(ProgramChart chart);

    const schedule::ThermostatProgram& m_program;
    std::int32_t m_airSetpoint = 0;
    std::int32_t m_waterSetpoint = 0;
    ProgramChart m_chart = ProgramChart::Mode;
    std::array<ui::TabButton*, 3> m_tabs{};
};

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
