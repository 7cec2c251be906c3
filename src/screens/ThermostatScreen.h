#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"

namespace ui {
class Button;
class Label;
class ToggleButton;
} // namespace ui

namespace screens {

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

} // namespace screens
