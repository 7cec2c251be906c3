/*
 * Loads and saves the service and user settings as line-based text files in one directory. A load
 * sets defaults, applies the lines that parse, then repairs the result. The service settings come
 * first because the user defaults, keys and repair all take them as input. A save formats the
 * whole structure and replaces its file atomically, for the user file under userCfgLock.
 */
#include "settings/SettingsFiles.h"

#include "platform/AtomicFile.h"
#include "settings/ConfigLine.h"
#include "settings/NetworkIdentity.h"
#include "settings/SettingsCatalogue.h"

#include <mutex>
#include <system_error>

namespace settings {
namespace {

// Holds the network password.
constexpr mode_t userFileMode = 0600;
constexpr mode_t serviceFileMode = 0644;

// Hands each parsed line to apply in file order, so when a key is repeated its later line is
// applied last. If the file does not open, apply is not called and the caller's defaults stand.
template <class Apply>
void readConfigFile(const std::filesystem::path& path, Apply apply) {
    ConfigFileReader reader(path);
    if (!reader.isOpen())
        return;
    while (const auto line = reader.next())
        if (const auto parsed = splitConfigLine(*line))
            apply(*parsed);
}

} // namespace

std::filesystem::path prepareConfigDir(const std::filesystem::path& dir, std::error_code* why) {
    if (dir.empty())
        return dir;
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec))
        return dir;
    std::error_code created;
    std::filesystem::create_directories(dir, created);
    // What counts is whether the directory is there now, not what create_directories reported:
    // another process may have made it in the meantime.
    if (std::filesystem::is_directory(dir, ec))
        return dir;
    // created can be clear although no directory is there; the substitute keeps why from reading
    // as success beside an empty path.
    if (why)
        *why = created ? created : std::make_error_code(std::errc::not_a_directory);
    return {};
}

void loadServiceSettings(ServiceSettings& service, const std::filesystem::path& configDir) {
    setServiceDefaults(service);
    readConfigFile(configDir / serviceFileName,
                   [&](const ConfigLine& l) { applyServiceKey(service, l.key, l.valueList()); });
    repairServiceSettings(service);
}

void loadUserSettings(UserSettings& user, const ServiceSettings& service,
                      const std::filesystem::path& configDir) {
    setUserDefaults(user, service, NetworkAccess::Clear);
    readConfigFile(configDir / userFileName,
                   [&](const ConfigLine& l) { applyUserKey(user, service, l.key, l.valueList()); });
    repairUserSettings(user, service);
}

void loadSettings(Settings& settings, const std::filesystem::path& configDir) {
    loadServiceSettings(settings.service, configDir);
    settings.user.EN_SOUNDPRESS = 0;
    loadUserSettings(settings.user, settings.service, configDir);
}

bool saveUserSettings(const UserSettings& user, const std::filesystem::path& configDir,
                      platform::RecursiveLock& userCfgLock) {
    // Taken before formatUserFile runs, so a thread that changes user under the same lock cannot
    // be caught halfway. The lock is recursive, so a caller may already hold it.
    std::lock_guard lock(userCfgLock);
    return platform::writeFileAtomically(configDir / userFileName, formatUserFile(user), userFileMode);
}

bool saveServiceSettings(const ServiceSettings& service, const std::filesystem::path& configDir,
                         platform::KeyValueStore& driverSettings) {
    if (!platform::writeFileAtomically(configDir / serviceFileName, formatServiceFile(service),
                                       serviceFileMode))
        return false;
    applyMacAddress(driverSettings, service.SERIAL);
    return true;
}

bool factoryResetUserSettings(UserSettings& user, const ServiceSettings& service,
                              const std::filesystem::path& configDir, platform::RecursiveLock& userCfgLock) {
    // The reset stands in memory even when the save then fails.
    setUserDefaults(user, service, NetworkAccess::Keep);
    return saveUserSettings(user, configDir, userCfgLock);
}

} // namespace settings
