#pragma once

#include "control/Controller.h"
#include "expansion/ExpansionLink.h"
#include "net/NetworkManager.h"
#include "platform/ExpansionPower.h"
#include "platform/NetworkAdapter.h"
#include "platform/SerialPort.h"
#include "platform/ServiceNotifier.h"
#include "platform/ServiceTool.h"
#include "platform/ServiceWatchdog.h"
#include "records/FuelRecords.h"
#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"
#include "runtime/BoardLink.h"
#include "runtime/Startup.h"
#include "screens/MainMenu.h"
#include "ui/PanelUi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tevo {

// Where the network side listens.
struct NetworkSetup {
    std::string interfaceName; // empty: chosen at the first query
    net::NetworkOptions ports;
};

// The panel program's start-up steps on Linux.
class TevoApp final : public runtime::StartupSequence {
public:
    // resources, service: not owned; outlive the application. service tells the service manager (when there
    // is one) that the panel is up and going down; watchdogMs is the manager's watchdog time-out, 0 for none.
    TevoApp(runtime::AppContext& ctx, ui::ResourceStore& resources, ui::PanelUiOptions uiOptions,
            platform::ServiceNotifier& service, std::int64_t watchdogMs, NetworkSetup network = {});
    ~TevoApp() override;

    // Ends the message loop; SIGINT and SIGTERM come here. Any thread.
    void postQuit(int code) { m_ui.window().postQuit(code); }
    // The options tevo was started with (argv without the program name): the service tool gets them so that
    // it uses the same folders and ports and brings tevo back with exactly them.
    void setPanelOptions(std::vector<std::string> options) { m_panelOptions = std::move(options); }
    void setHandOver(platform::HandOver handOver) { m_handOver = handOver; }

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
    void startNetwork() override;
    bool createWindow() override;
    void createMainScreen() override;
    int runMessageLoop() override;
    void stopWorkers() override;
    void destroyUi() override;

private:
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
    // Fuel and heat counts, stepped by the control thread after each cycle; written at shutdown.
    records::FuelRecords m_fuel;
    platform::ServiceNotifier& m_service;
    // The once-a-minute samples on the timer thread, read by the network thread and the plot screen; stopped
    // (its started block written) after the workers are joined.
    records::HistoryRecorder m_history;
    // Fed by the control thread after each cycle.
    platform::ServiceWatchdog m_watchdog;
    std::vector<std::thread> m_workers;
    NetworkSetup m_networkSetup;
    std::unique_ptr<platform::LinuxNetworkAdapter> m_adapter;
    // The network thread; stopped before the other workers are joined.
    std::unique_ptr<net::NetworkManager> m_network;
    std::vector<std::string> m_panelOptions;
    platform::HandOver m_handOver = platform::HandOver::Direct;
    // What the settings menu and its screens work on.
    screens::MenuServices m_menuServices{m_ctx, m_controller, {}, {}, {}, &m_fuel, &m_history};
};

} // namespace tevo
