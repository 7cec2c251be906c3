/*
 * Joins up the state and helpers that a panel's threads share, and passes on UI messages, board
 * state and saves. A change of the auger command goes from the pulse generator to the meter, the
 * link thread and the UI. Both saves end in noteSave(), which decides whether a failure is told.
 */
#include "runtime/AppContext.h"

#include "schedule/ThermostatFile.h"
#include "settings/SettingsFiles.h"

#include <cerrno>
#include <cstring>
#include <mutex>

namespace runtime {

// Members are initialised in the order of their declaration, and m_services comes after the
// helpers, so these take their services from the parameter.
AppContext::AppContext(PlatformServices services, AppPaths paths, platform::LockMode locks)
    : plantLock(locks), userCfgLock(locks), scheduleLock(locks), augerMeter(services.clock, locks),
      auger(
          services.timers, plant.augerOn,
          [this] {
              augerMeter.setCommanded(plant.augerOn.load() != 0);
              wakeLink();
              notifyUi();
          },
          locks),
      countdowns(services.timers, locks), m_services(services), m_paths(std::move(paths)) {
    configDir = m_paths.configDir;
}

// The pointer is loaded once, so a change between the test and the call cannot make it null.
void AppContext::notifyUi() {
    if (UiNotifier* ui = m_ui.load())
        ui->postRefresh();
}

void AppContext::postQuit(int code) {
    if (UiNotifier* ui = m_ui.load())
        ui->postQuit(code);
}

void AppContext::noteBoardState() {
    std::lock_guard lock(plantLock);
    augerMeter.setBoardState(plant.linkOk != 0, plant.boardStatus);
}

// plantLock is held throughout, so settings.user cannot change while it is being written.
bool AppContext::saveUserSettings() {
    std::lock_guard lock(plantLock);
    const bool ok = settings::saveUserSettings(settings.user, configDir, userCfgLock);
    noteSave(ok, settings::userFileName, errno);
    return ok;
}

bool AppContext::saveThermostat() {
    const bool ok = schedule::saveThermostat(thermostat, scheduleLock, configDir);
    noteSave(ok, schedule::thermostatFileName, errno);
    return ok;
}

void AppContext::noteSave(bool ok, const char* file, int error) {
    if (ok) {
        // Success with either file lets the next failure be told again.
        m_configProblemTold = false;
        return;
    }
    reportConfigProblem("cannot save " + (configDir / file).string() + ": " + std::strerror(error) +
                        "; the panel runs on with the settings in memory");
}

void AppContext::reportConfigProblem(const std::string& line) {
    if (!m_configProblemTold.exchange(true) && m_problemLog)
        m_problemLog(line);
}

} // namespace runtime
