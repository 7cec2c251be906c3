#include "apps/tevo/ConfigDump.h"
#include "apps/tevo/TevoApp.h"
#include "apps/tevo/TevoOptions.h"
#include "platform/Backlight.h"
#include "platform/DeviceControl.h"
#include "platform/InstallLayout.h"
#include "platform/KeyValueStore.h"
#include "platform/LinuxTimerService.h"
#include "platform/ProgramPaths.h"
#include "platform/SavedStateMemory.h"
#include "platform/ServiceNotifier.h"
#include "platform/SignalWatcher.h"
#include "platform/SoundService.h"
#include "platform/SystemClock.h"
#include "resources/EmbeddedResources.h"
#include "settings/NetworkIdentity.h"
#include "ui/PanelUi.h"
#include "ui/graphics/ResourcePack.h"
#include "ui/sdl/SdlSoundService.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// On a fresh device directory the drivers' keys exist with the values a new panel ships with.
void seedDriverKeys(platform::KeyValueStore& store) {
    static constexpr platform::KeyNumber seeds[] = {
        {settings::ethernetKey, settings::linkModeName, settings::requiredLinkMode},
        {settings::tcpIpKey, settings::enableDhcpName, settings::requiredEnableDhcp},
        {platform::kBacklightKey, platform::kBacklightLevelValue, platform::kBacklightFullLevel},
        {platform::kBacklightKey, platform::kBacklightTimeoutValue, 0},
    };
    for (const auto& s : seeds) {
        if (store.hasKey(s.key))
            continue;
        store.createKey(s.key);
        store.writeNumber(s.key, s.name, s.value);
        store.flush(s.key);
    }
}

} // namespace

int main(int argc, char** argv) {
    // First, while this is the only thread: the service manager's variables leave the environment.
    const platform::ServiceEnvironment serviceEnv = platform::takeServiceEnvironment();
    const std::vector<std::string> originalArgs(argv, argv + argc);
    const auto parsed = tevo::parseTevoOptions({originalArgs.begin() + 1, originalArgs.end()});
    if (!parsed.options) {
        std::cerr << parsed.error << "\n";
        return 2;
    }
    const tevo::TevoOptions& opt = *parsed.options;
    const platform::ProgramLayout layout = platform::programLayout(platform::programDirectory());
    if (opt.help) {
        std::cout << tevo::tevoUsage() << "\nDefault folders of this "
                  << (layout.installed ? "installed program" : "program") << ": configuration "
                  << layout.configDir.string() << ", device " << layout.deviceDir.string() << "\n";
        return 0;
    }
    if (opt.version) {
        std::cout << "tevo " << TEVO_VERSION << "\n";
        return 0;
    }

    // A closed standard error (the terminal or the log reader gone) must not end the panel at its next line.
    std::signal(SIGPIPE, SIG_IGN);
    const auto configDir = !opt.configDir.empty() ? opt.configDir : layout.configDir;
    if (opt.dumpConfig) {
        // Before anything is created or started: this mode only reads. A folder that is not there is what a
        // panel would start on (and create), but most likely a typing error: said, not hidden.
        std::error_code ec;
        if (!std::filesystem::is_directory(configDir, ec))
            std::cerr << "tevo: the configuration folder '" << configDir.string() << "' "
                      << (std::filesystem::exists(configDir, ec) ? "is not a folder" : "does not exist")
                      << "; printing the factory defaults\n";
        std::cout << tevo::dumpConfiguration(configDir) << std::flush;
        return std::cout ? 0 : 1;
    }

    const auto deviceDir = !opt.deviceDir.empty() ? opt.deviceDir : layout.deviceDir;
    if (!platform::ensureDirectory(deviceDir)) {
        std::cerr << "tevo: cannot create the device directory '" << deviceDir.string() << "'\n";
        return 1;
    }

    // Blocks SIGINT and SIGTERM before any other thread exists; the quit message ends the program.
    // A signal that arrives before the application exists is remembered and delivered once it does.
    std::atomic<tevo::TevoApp*> app{nullptr};
    std::atomic<bool> quitRequested{false};
    platform::SignalWatcher signals([&app, &quitRequested](int) {
        quitRequested.store(true);
        if (tevo::TevoApp* a = app.load())
            a->postQuit(0);
    });

    platform::SystemClock clock(opt.speed, deviceDir / "clock-offset");
    platform::LinuxTimerService timers(clock);
    platform::FileSavedStateMemory savedState(deviceDir / "eeprom-a0.bin");
    platform::FileKeyValueStore keyValues(deviceDir / "registry.txt");
    seedDriverKeys(keyValues);
    ui::ResourceStore resourceStore(resources::embeddedPack());
    // Without an audio device (no sound card) the panel simply plays nothing.
    const auto sdlSound = ui::SdlSoundService::open(resourceStore);
    platform::NullSoundService noSound;
    platform::SoundService& sound = sdlSound ? static_cast<platform::SoundService&>(*sdlSound) : noSound;
    platform::LinuxServiceNotifier service(serviceEnv.notifySocket);
    // Under a service manager a restart is the manager's: the panel ends and its service starts it again.
    platform::LinuxDeviceControl device(deviceDir, originalArgs,
                                        service.active() ? platform::RestartBy::ServiceManager
                                                         : platform::RestartBy::ExecAgain);

    // Only a named device is driven, so a development machine's own screen is never touched.
    std::unique_ptr<platform::SysfsBacklight> backlight;
    if (const auto dir = platform::findBacklightDevice(opt.backlight, deviceDir)) {
        if (!platform::readMaxBrightness(*dir)) {
            std::cerr << "tevo: '" << dir->string() << "' is not a backlight device\n";
            return 1;
        }
        backlight = std::make_unique<platform::SysfsBacklight>(*dir, keyValues, timers);
    }

    runtime::AppPaths paths{configDir, deviceDir, opt.boardPort, opt.expansionPort,
                            opt.sdCard.empty() ? settings::SdCard{} : settings::SdCard::named(opt.sdCard)};
    runtime::AppContext ctx({clock, timers, savedState, keyValues, sound, device}, paths);
    ctx.setBacklight(backlight.get());
    const ui::DisplayKind display = opt.display == tevo::DisplayKind::Sdl        ? ui::DisplayKind::Sdl
                                    : opt.display == tevo::DisplayKind::Headless ? ui::DisplayKind::Headless
                                                                                 : ui::DisplayKind::Auto;
    tevo::TevoApp tevoApp(
        ctx, resourceStore, {display, opt.scale, opt.controlSocket}, service,
        (serviceEnv.watchdogUsec + 999) / 1000,
        {opt.netInterface, {opt.lanPort, opt.discoveryPort, std::nullopt, !opt.netInterface.empty()}});
    tevoApp.setPanelOptions({originalArgs.begin() + 1, originalArgs.end()});
    tevoApp.setHandOver(opt.handOver);
    app.store(&tevoApp);
    if (quitRequested.load())
        tevoApp.postQuit(0);
    const int result = tevoApp.run();
    app.store(nullptr);
    return result;
}
