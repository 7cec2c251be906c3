#pragma once

#include "platform/Backlight.h"
#include "platform/Clock.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/Sync.h"
#include "platform/TimerService.h"
#include "runtime/AugerMeter.h"
#include "runtime/AugerPulse.h"
#include "runtime/Countdowns.h"
#include "runtime/NetworkStatus.h"
#include "runtime/PlantState.h"
#include "runtime/UiNotifier.h"
#include "schedule/ActivePeriod.h"
#include "schedule/Thermostat.h"
#include "settings/SdCard.h"
#include "settings/Settings.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

namespace runtime {

// The platform objects the application runs on. Not owned: main() (or a test) builds them and keeps them
// alive longer than the context.
struct PlatformServices {
    platform::Clock& clock;
    platform::TimerService& timers;
    platform::SavedStateMemory& savedState;
    platform::KeyValueStore& keyValues;
    platform::SoundService& sound;
    platform::DeviceControl& device;
};

// Where the program keeps its files and finds its devices.
struct AppPaths {
    std::filesystem::path configDir;          // the three configuration files
    std::filesystem::path deviceDir;          // driver settings, saved state, clock offset, secrets
    std::string boardPort = "/dev/ttyS0";     // COM1
    std::string expansionPort = "/dev/ttyS3"; // COM4
    settings::SdCard sdCard;                  // the settings export and import
};

// Everything one running panel shares between its threads: the plant state, the locks, the paths and the
// platform services. Tests build as many independent instances as they need.
//
// locks: real mutexes for a context that threads share (the panel's, and the default); LockMode::OneThread
// only for a context that one thread runs alone, timers included (the simulator's time warp). The start-up
// sequence, which starts the panel's threads, refuses a one-thread context.
class AppContext {
public:
    AppContext(PlatformServices services, AppPaths paths,
               platform::LockMode locks = platform::LockMode::Threads);

    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    void lockPlant() { plantLock.lock(); }
    void unlockPlant() { plantLock.unlock(); }

    // Posts the UI refresh message; a no-op until the UI has registered. Any thread, never blocks.
    void notifyUi();
    void postQuit(int code);
    // ui: not owned; must stay alive until it is replaced or the worker threads have ended.
    void setUiNotifier(UiNotifier* ui) { m_ui.store(ui); }

    // Makes the link thread send a command frame at once.
    void wakeLink() { linkWakeEvent.set(); }

    platform::Clock& clock() { return m_services.clock; }
    platform::TimerService& timers() { return m_services.timers; }
    platform::SavedStateMemory& savedState() { return m_services.savedState; }
    platform::KeyValueStore& keyValues() { return m_services.keyValues; }
    platform::SoundService& sound() { return m_services.sound; }
    platform::DeviceControl& device() { return m_services.device; }
    // The screen's backlight; one that only stores its settings until main() names a device.
    platform::BacklightService& backlight() {
        platform::BacklightService* b = m_backlight.load();
        return b ? *b : m_noBacklight;
    }
    // backlight: not owned; set before the threads start and kept alive until they have ended.
    void setBacklight(platform::BacklightService* backlight) { m_backlight.store(backlight); }
    const AppPaths& paths() const { return m_paths; }
    platform::LockMode lockMode() const { return plantLock.mode(); }

    // Lock order: plantLock first, then any one of the others.
    platform::RecursiveLock plantLock;    // PlantState, settings in memory, control state
    platform::RecursiveLock userCfgLock;  // one whole save of user.cfg
    platform::RecursiveLock scheduleLock; // the thermostat programs

    PlantState plant;

    // The link thread's wake-up; created signalled so the first frame goes out at once.
    platform::AutoResetEvent linkWakeEvent{true};
    // Asks every worker thread to end.
    platform::StopFlag stop;

    // How long the auger has really turned; told of every command change by the pulse generator and of the
    // link and the board's inputs by every frame and link loss (noteBoardState).
    AugerMeter augerMeter;
    // The only writer of plant.augerOn; every change reaches the meter, wakes the link thread and refreshes
    // the UI.
    AugerPulse auger;
    // The eight one-second countdowns of the control steps; the control thread starts them.
    Countdowns countdowns;

    // Every persisted setting; guarded by plantLock.
    settings::Settings settings;
    // The weekly programs; guarded by scheduleLock.
    schedule::ThermostatPrograms thermostat;
    // The period in force as the control cycle last found it; guarded by plantLock.
    schedule::ScheduleState schedule;
    // Published by the network thread (an adapter that is down until it runs); read by the screens.
    NetworkStatusBoard networkStatus;
    // Written by the expansion link thread, read by the UI and the status report. gsmActivity is cleared
    // with an exchange so that a request arriving during the indicator's blink is not lost.
    std::atomic<bool> expansionPresent{false}; // a valid request was handled since the last silent read
    std::atomic<bool> gsmActivity{false};      // a handled request changed or reported something
    // The owner's permission for operations with phone numbers: in memory only, off after every start. Set by
    // the settings screen and the remote command, read by the expansion link and the status report.
    std::atomic<bool> gsmNumbersAllowed{false};

    // Where the configuration files are read and written: paths().configDir once start-up has made sure it
    // exists, or empty (bare file names) when it could not be created.
    std::filesystem::path configDir;

    // Tells the auger meter the link state and the board's inputs as plant holds them; plantLock held or
    // taken here.
    void noteBoardState();

    // Writes the whole user.cfg from settings.user. Takes plantLock, then userCfgLock; callers that changed a
    // setting normally already hold plantLock. Returns false when the file could not be written.
    bool saveUserSettings();
    // Writes tmstat.cfg from thermostat under scheduleLock.
    bool saveThermostat();

    // Where problems with the panel's own files are told, one line each without the program's name; nowhere
    // by default. Set before the worker threads start.
    void setProblemLog(std::function<void(const std::string&)> log) { m_problemLog = std::move(log); }
    // Tells line, unless a problem with the configuration files was told already and no save has succeeded
    // since: a folder that cannot be written gives one line, not one per change of a setting. The panel runs
    // on either way.
    void reportConfigProblem(const std::string& line);

private:
    PlatformServices m_services;
    AppPaths m_paths;
    std::atomic<UiNotifier*> m_ui{nullptr};
    std::atomic<platform::BacklightService*> m_backlight{nullptr};
    platform::NullBacklight m_noBacklight;
    std::function<void(const std::string&)> m_problemLog;
    std::atomic<bool> m_configProblemTold{false};

    void noteSave(bool ok, const char* file, int error);
};

// Scoped plantLock.
class PlantLockGuard {
public:
    explicit PlantLockGuard(AppContext& ctx) : m_ctx(ctx) { m_ctx.lockPlant(); }
    ~PlantLockGuard() { m_ctx.unlockPlant(); }
    PlantLockGuard(const PlantLockGuard&) = delete;
    PlantLockGuard& operator=(const PlantLockGuard&) = delete;

private:
    AppContext& m_ctx;
};

} // namespace runtime
