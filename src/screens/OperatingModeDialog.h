#pragma once

#include "screens/Dialog.h"
#include "screens/SettingsRows.h"

#include <cstdint>

namespace control {
class Controller;
}

namespace screens {

// "РЕЖИМ РАБОТЫ КОТЛА": burn mode, fuel (only in automatic mode), heating mode and the hydraulic
// separator. "ОК" stores what changed; a new burn mode also resets the combustion state through the burn-mode
// change request, once and in the same hold of plantLock.
class OperatingModeDialog final : public Dialog {
public:
    static constexpr std::int32_t kRowTops[4] = {24, 60, 96, 132};

    // controller: not owned; outlives the dialog.
    OperatingModeDialog(ui::AppWindow* app, control::Controller& controller);

    const OptionRow& burnModeRow() const { return m_burnMode; }
    const OptionRow& fuelRow() const { return m_fuel; }
    const OptionRow& heatModeRow() const { return m_heatMode; }
    ui::ToggleButton* separatorCheckBox() const { return m_checkBox; }
    ui::Label* separatorCaption() const { return m_checkCaption; }
    ui::Button* okButton() const { return m_ok; }
    ui::Button* cancelButton() const { return m_cancel; }

private:
    // Shows the fuel row in automatic mode only; the rows below it close up when it is hidden.
    void layOut();
    void store();

    control::Controller& m_controller;
    std::int32_t m_burnModeValue = 0;
    std::int32_t m_fuelValue = 0;
    std::int32_t m_heatModeValue = 0;
    OptionRow m_burnMode;
    OptionRow m_fuel;
    OptionRow m_heatMode;
};

} // namespace screens
