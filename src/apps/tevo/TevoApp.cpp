#include "apps/tevo/TevoApp.h"

#include "net/RemoteConfig.h"
#include "platform/LinuxSerialPort.h"
#include "platform/ProgramPaths.h"
#include "platform/ServiceTool.h"
#include "platform/StartThread.h"
#include "runtime/Backlight.h"
#include "schedule/ThermostatFile.h"
#include "screens/MainScreen.h"
#include "settings/SettingsFiles.h"

#include <cerrno>
#include <cstring>
#include <iostream>
#include <unistd.h>

namespace tevo {
namespace {

constexpr const char* inMemoryOnly = "the panel runs on the settings in memory and cannot save changes";

// One whole line at a time, so that the threads' lines never interleave.
void logLine(const std::string& line) {
    std::cerr << ("tevo: " + line + "\n") << std::flush;
}

} // namespace

TevoApp::TevoApp(runtime::AppContext& ctx, ui::ResourceStore& resources, ui::PanelUiOptions uiOptions,
                 platform::ServiceNotifier& service, std::int64_t watchdogMs, NetworkSetup network)
    : StartupSequence(ctx), m_ui(ctx, resources, std::move(uiOptions)),
      m_fuel(ctx, ctx.paths().deviceDir.empty() ? std::filesystem::path{}
                                                : ctx.paths().deviceDir / records::fuelFileName),
      m_service(service),
      m_history(ctx, ctx.paths().deviceDir.empty() ? std::filesystem::path{}
                                                   : ctx.paths().deviceDir / records::historyFileName),
      m_watchdog(ctx.clock(), service, watchdogMs), m_networkSetup(std::move(network)) {
    ctx.setUiNotifier(&m_ui.window());
    ctx.setProblemLog([](const std::string& line) { std::cerr << "tevo: " << line << std::endl; });
    m_history.setProblemLog(logLine);
}

TevoApp::~TevoApp() {
    silenceWorkers();
}

void TevoApp::initAugerGenerator() {
    m_ctx.auger.reset();
}

void TevoApp::loadServiceSettings() {
    // Made once here. When it cannot be made, or written, the panel says so once and runs the boiler on the
    // settings in memory. The files are not looked for by their bare names in whatever folder tevo was
    // started from: nobody chose that folder, and user.cfg holds the network password.
    const std::filesystem::path& wanted = m_ctx.paths().configDir;
    std::error_code why;
    m_ctx.configDir = settings::prepareConfigDir(wanted, &why);
    if (m_ctx.configDir.empty() && !wanted.empty()) {
        m_ctx.configDir = wanted;
        m_ctx.reportConfigProblem("cannot create the configuration folder '" + wanted.string() +
                                  "': " + why.message() + "; " + inMemoryOnly);
    } else if (!wanted.empty() && ::access(wanted.c_str(), W_OK) != 0) {
        m_ctx.reportConfigProblem("cannot write in the configuration folder '" + wanted.string() +
                                  "': " + std::strerror(errno) + "; " + inMemoryOnly);
    }
    runtime::PlantLockGuard lock(m_ctx);
    settings::loadServiceSettings(m_ctx.settings.service, m_ctx.configDir);
}

void TevoApp::loadUserSettings() {
    runtime::PlantLockGuard lock(m_ctx);
    settings::loadUserSettings(m_ctx.settings.user, m_ctx.settings.service, m_ctx.configDir);
}

void TevoApp::loadThermostat() {
    // The fuel records load with the other files: the control thread steps them from its first cycle.
    m_fuel.load();
    schedule::resetThermostat(m_ctx.thermostat, m_ctx.scheduleLock);
    schedule::loadThermostat(m_ctx.thermostat, m_ctx.scheduleLock, m_ctx.configDir);
}

void TevoApp::applyBacklight() {
    std::int32_t level = 0;
    bool dimWhenIdle = false;
    {
        runtime::PlantLockGuard lock(m_ctx);
        level = m_ctx.settings.user.BL_LEVEL;
        dimWhenIdle = m_ctx.settings.user.EN_BL_OFF != 0;
    }
    runtime::applyBacklightLevel(m_ctx, level);
    runtime::applyBacklightIdle(m_ctx, dimWhenIdle);
}

bool TevoApp::startLinkThread() {
    // The port's time-outs and the link's period run on the program clock, so --speed scales them.
    m_boardPort = std::make_unique<platform::LinuxSerialPort>(m_ctx.clock());
    m_boardLink = std::make_unique<runtime::BoardLink>(m_ctx, *m_boardPort, m_ctx.paths().boardPort, logLine);
    return platform::startThread(m_workers, [link = m_boardLink.get()] { link->run(); });
}

bool TevoApp::startExpansionThread() {
    m_expansionPort = std::make_unique<platform::LinuxSerialPort>(m_ctx.clock());
    m_expansionPower = std::make_unique<platform::LinuxExpansionPower>(m_ctx.paths().deviceDir);
    // Start and stop from the phone go through the combustion state machine like the remote commands.
    m_expansionLink = std::make_unique<expansion::ExpansionLink>(
        m_ctx, *m_expansionPort, *m_expansionPower, m_ctx.paths().expansionPort,
        [this](control::StateRequest r) { return m_controller.request(r); });
    m_expansionLink->setOpenLog(logLine);
    return platform::startThread(m_workers, [link = m_expansionLink.get()] { link->run(); });
}

void TevoApp::initRegulators() {
    runtime::PlantLockGuard lock(m_ctx);
    m_controller.st.regulators = control::makeRegulators();
}

bool TevoApp::startControlThread() {
    const bool started = platform::startThread(m_workers, [this] {
        m_controller.run([this] {
            m_fuel.step();
            m_watchdog.cycleDone();
        });
    });
    if (!started)
        return false;
    m_history.start();
    return true;
}

void TevoApp::startNetwork() {
    // The remote server and the key come from the device folder; without the file the link stays off.
    net::RemoteConfigResult remote = net::loadRemoteConfig(m_ctx.paths().deviceDir / net::remoteConfigName);
    if (remote.status == net::RemoteConfigResult::Status::Refused)
        std::cerr << "tevo: " << remote.error << "; the internet link stays off\n";
    if (remote.settings) {
        m_menuServices.remoteHost = remote.settings->host;
        m_networkSetup.ports.remote = std::move(remote.settings);
    }
    m_networkSetup.ports.history = &m_history;
    m_adapter = std::make_unique<platform::LinuxNetworkAdapter>(m_networkSetup.interfaceName);
    m_network = std::make_unique<net::NetworkManager>(m_ctx, m_controller, *m_adapter, m_networkSetup.ports);
    m_network->setFuelRecords(&m_fuel);
    // Without its thread the panel runs on, and the status shows no network.
    if (!m_network->start())
        m_network.reset();
}

bool TevoApp::createWindow() {
    std::string error;
    if (m_ui.createWindow(error))
        return true;
    // What was asked for explicitly cannot be had: the program ends at once, with a reason.
    std::cerr << "tevo: " << error << "\n";
    return false;
}

void TevoApp::createMainScreen() {
    // The burner-held flag is read under plantLock with the plant data.
    auto main = std::make_unique<screens::MainScreen>(&m_ui.window(), m_ctx, &m_controller.st.burnerHeld);
    main->build();
    m_menuServices.serviceCode = [this] {
        return platform::readServiceCode(m_ctx.paths().deviceDir / "service-code");
    };
    m_menuServices.launchServiceTool = [this] { return launchServiceTool(); };
    main->setMenuOpener([this] {
        auto menu = std::make_unique<screens::MainMenu>(&m_ui.window(), m_menuServices);
        menu->build();
        m_ui.window().push(std::move(menu));
    });
    m_ui.window().setRoot(std::move(main));
}

bool TevoApp::launchServiceTool() {
    // The tool lies beside tevo, as on a device; it takes the board port once tevo has ended.
    const auto dir = platform::programDirectory();
    if (dir.empty() && m_handOver == platform::HandOver::Direct)
        return false;
    return platform::launchServiceTool(
        platform::serviceToolLaunch(m_handOver, dir, ::getpid(), m_panelOptions));
}

int TevoApp::runMessageLoop() {
    // Up: the window, the board link and the control loop run.
    m_service.notify("READY=1");
    return m_ui.run();
}

void TevoApp::destroyUi() {
    m_ui.shutdown();
}

void TevoApp::stopWorkers() {
    if (!m_workers.empty())
        m_service.notify("STOPPING=1");
    m_ctx.stop.requestStop();
    if (m_network)
        m_network->stop();
    m_ctx.wakeLink();
    const bool ran = !m_workers.empty();
    for (auto& t : m_workers)
        if (t.joinable())
            t.join();
    m_workers.clear();
    // Up to ten minutes of counting would be lost otherwise.
    if (ran)
        m_fuel.save();
    // The started block goes to the disk: a stop loses no minute.
    m_history.stop();
}

} // namespace tevo
