#include "runtime/AppContext.h"

#include "schedule/ThermostatFile.h"
#include "settings/SettingsFiles.h"

#include <mutex>

namespace runtime {

AppContext::AppContext(PlatformServices services, AppPaths paths, platform::LockMode locks)
    : plantLock(locks), userCfgLock(locks), scheduleLock(locks), auger(
                                                                     services.timers, plant.augerOn,
                                                                     [this] {
                                                                         wakeLink();
                                                                         notifyUi();
                                                                     },
                                                                     locks),
      countdowns(services.timers, locks), m_services(services), m_paths(std::move(paths)) {
    configDir = m_paths.configDir;
}

void AppContext::notifyUi() {
    if (UiNotifier* ui = m_ui.load())
        ui->postRefresh();
}

void AppContext::postQuit(int code) {
    if (UiNotifier* ui = m_ui.load())
        ui->postQuit(code);
}

bool AppContext::saveUserSettings() {
    std::lock_guard lock(plantLock);
    return settings::saveUserSettings(settings.user, configDir, userCfgLock);
}

bool AppContext::saveThermostat() {
    return schedule::saveThermostat(thermostat, scheduleLock, configDir);
}

} // namespace runtime
