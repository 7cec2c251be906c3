/*
 * Fills local objects from the folder and joins their text, apart from any running panel's data.
 */
#include "apps/tevo/ConfigDump.h"

#include "platform/Sync.h"
#include "schedule/ThermostatFile.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"

namespace tevo {

std::string dumpConfiguration(const std::filesystem::path& configDir) {
    settings::Settings s;
    settings::loadSettings(s, configDir);
    // loadThermostat takes a lock; no other thread reaches these programs, so a local one will do.
    platform::RecursiveLock scheduleLock;
    schedule::ThermostatPrograms programs;
    schedule::loadThermostat(programs, scheduleLock, configDir);
    return settings::formatServiceFile(s.service) + settings::formatUserFile(s.user) +
           schedule::formatThermostat(programs);
}

} // namespace tevo
