#pragma once

#include "control/Controller.h"
#include "expansion/ExpansionLink.h"
#include "platform/ExpansionPower.h"
#include "platform/SerialPort.h"
#include "platform/ServiceNotifier.h"
#include "platform/ServiceWatchdog.h"
#include "runtime/AppContext.h"
#include "runtime/BoardLink.h"
#include "runtime/Startup.h"
#include "ui/PanelUi.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace tevo {

// The panel program's start-up steps on Linux.
class TevoApp final : public runtime::StartupSequence {
public:
    // resources, service: not owned; outlive the application. service tells the service manager (when there
    // is one) that the panel is up and going down; watchdogMs is the manager's watchdog time-out, 0 for none.
    TevoApp(runtime::AppContext& ctx, ui::ResourceStore& resources, ui::PanelUiOptions uiOptions,
            platform::ServiceNotifier& service, std::int64_t watchdogMs);
    ~TevoApp() override;

    // Ends the message loop; SIGINT and SIGTERM come here. Any thread.
    void postQuit(int code) { m_ui.window().postQuit(code); }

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
    void stopWorkers() override;
    void destroyUi() override;

private:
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
    platform::ServiceNotifier& m_service;
    // Fed by the control thread after each cycle.
    platform::ServiceWatchdog m_watchdog;
    std::vector<std::thread> m_workers;
};

} // namespace tevo
