#pragma once

#include "runtime/AppContext.h"
#include "screens/Dialog.h"
#include "settings/SdCard.h"

namespace control {
class Controller;
}

namespace screens {

// The factory reset of the user settings, in one plantLock hold: every user setting to its default (the
// network access, the touch sound, the service settings and the thermostat programs stay), the burn mode
// through its change request, user.cfg saved, the backlight following the new settings. A user file that
// cannot be written leaves the reset in force in memory.
void resetUserSettings(control::Controller& controller);

// Copies both settings files to the card (settings in memory copied under plantLock for a file that does
// not exist yet).
settings::CardOutcome exportToCard(runtime::AppContext& ctx, const settings::SdCard& card);

// Reads and checks both card files, then installs them in one plantLock hold: both internal files replaced,
// the settings reloaded with the network access cleared, the burn mode through its change request, the
// backlight following. A refused card changes nothing.
settings::CardOutcome importFromCard(control::Controller& controller, const settings::SdCard& card);

// "КОНФИГУРАЦИЯ" from the settings menu: the factory reset (after a confirmation), the export to the SD card
// and the import from it, each outcome told in a message box, and "НАЗАД". Export and import run on the UI
// thread; a settings file is a few kilobytes.
class ConfigurationScreen final : public Dialog {
public:
    // controller: not owned; outlives the screen.
    ConfigurationScreen(ui::AppWindow* app, control::Controller& controller, settings::SdCard card);

    ui::Button* resetButton() const { return m_reset; }
    ui::Button* exportButton() const { return m_export; }
    ui::Button* importButton() const { return m_import; }
    ui::Button* backButton() const { return m_back; }

private:
    // The question before a reset to the factory settings.
    void askReset();
    void showOutcome(settings::CardOutcome outcome);

    control::Controller& m_controller;
    settings::SdCard m_card;
    ui::Button* m_reset = nullptr;
    ui::Button* m_export = nullptr;
    ui::Button* m_import = nullptr;
    ui::Button* m_back = nullptr;
};

} // namespace screens
