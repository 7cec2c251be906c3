#pragma once

#include "control/Controller.h"
#include "expansion/ExpansionLink.h"
#include "platform/ExpansionPower.h"
#include "platform/SerialPort.h"
#include "runtime/AppContext.h"
#include "runtime/BoardLink.h"
#include "runtime/Startup.h"
#include "screens/MainMenu.h"
#include "ui/PanelUi.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tevo {

// The panel program's start-up steps on Linux.
class TevoApp final : public runtime::StartupSequence {
public:
    // resources: not owned; outlives the program's UI.
    TevoApp(runtime::AppContext& ctx, ui::ResourceStore& resources, ui::PanelUiOptions uiOptions);
    ~TevoApp() override;

    // Ends the message loop; SIGINT and SIGTERM come here. Any thread.
    void postQuit(int code) { m_ui.window().postQuit(code); }
    // The options tevo was started with (argv without the program name): the service tool gets them so that
    // it uses the same folders and ports and brings tevo back with exactly them.
    void setPanelOptions(std::vector<std::string> options) { m_panelOptions = std::move(options); }

protected:
    void initAugerGenerator() override;
    void loadServiceSettings() override;
    void loadUserSettings() override;
    void loadThermostat() override;
    void applyBacklight() override;
    bool startLinkThread() override;
    bool startExpansionThread() override;
    void initRegulators() override;
    bool startControlThread() override;
    void createWindow() override;
    void createMainScreen() override;
    int runMessageLoop() override;
    void shutdown() override;

private:
    void stopWorkers();
    bool launchServiceTool();

    // The window, its screens and the automation socket; the UI thread's message loop.
    ui::PanelUi m_ui;
    // Used by the link thread (and the receive thread it starts) until stopWorkers() has joined them.
    std::unique_ptr<platform::SerialPort> m_boardPort;
    std::unique_ptr<runtime::BoardLink> m_boardLink;
    // The GSM module's port and power switch, used by the expansion thread until stopWorkers() has joined it.
    std::unique_ptr<platform::SerialPort> m_expansionPort;
    std::unique_ptr<platform::ExpansionPower> m_expansionPower;
    std::unique_ptr<expansion::ExpansionLink> m_expansionLink;
    // The boiler logic; its thread runs until stopWorkers() has joined it.
    control::Controller m_controller{m_ctx};
    std::vector<std::thread> m_workers;
    std::vector<std::string> m_panelOptions;
    // What the settings menu and its screens work on.
    screens::MenuServices m_menuServices{m_ctx, m_controller, {}, {}};
};

} // namespace tevo
