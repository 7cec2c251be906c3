#pragma once

#include "schedule/Thermostat.h"
#include "screens/Dialog.h"

namespace ui {
class Button;
class Label;
class RepeatButton;
class ToggleButton;
class ValueLabel;
} // namespace ui

namespace screens {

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

} // namespace screens
