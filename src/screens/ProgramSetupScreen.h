#pragma once

#include "runtime/AppContext.h"
#include "schedule/Thermostat.h"
#include "screens/Dialog.h"

#include <array>
#include <memory>
#include <string>

namespace ui {
class Button;
class Label;
class RepeatButton;
class ScrollList;
} // namespace ui

namespace screens {

// The program error's text for a program numbered from 0.
std::string programErrorText(int program);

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

} // namespace screens
