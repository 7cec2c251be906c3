#pragma once

#include "platform/KeyValueStore.h"
#include "platform/Sync.h"
#include "settings/Settings.h"

#include <filesystem>
#include <system_error>

namespace settings {

inline constexpr const char* serviceFileName = "service.cfg";
inline constexpr const char* userFileName = "user.cfg";

// Creates the configuration directory when missing. Returns it, or an empty path when it cannot be created
// (why, when given, then says why), so that the files are then opened by their bare names.
std::filesystem::path prepareConfigDir(const std::filesystem::path& dir, std::error_code* why = nullptr);

// Defaults, then every line of "service.cfg" that can be read, then the service repair. A missing or
// unreadable file leaves the defaults. Creates nothing.
void loadServiceSettings(ServiceSettings& service, const std::filesystem::path& configDir);

// Defaults with the network access cleared, then "user.cfg", then the user repair. service must be loaded
// first: the user ranges depend on it. Creates nothing.
void loadUserSettings(UserSettings& user, const ServiceSettings& service,
                      const std::filesystem::path& configDir);

// Both, in the order start-up uses. EN_SOUNDPRESS starts at 0.
void loadSettings(Settings& settings, const std::filesystem::path& configDir);

// Writes the whole "user.cfg" from memory while holding userCfgLock, readable by its owner only (it holds the
// network password). The file is replaced atomically: a failed or interrupted save leaves the previous file
// whole. Returns false when the file could not be written; the values in memory stay as they are and the next
// save writes them.
bool saveUserSettings(const UserSettings& user, const std::filesystem::path& configDir,
                      platform::RecursiveLock& userCfgLock);

// Writes the whole "service.cfg" (the service tool's writer, and the SD-card import's), replaced atomically
// like the user file. After a successful write the Ethernet address derived from the SERIAL written goes into
// the driver settings, so that no writer can leave the address behind the file; a failed write leaves both
// as they were.
bool saveServiceSettings(const ServiceSettings& service, const std::filesystem::path& configDir,
                         platform::KeyValueStore& driverSettings);

// The factory reset of the owner's settings: defaults that follow the current service settings, network
// access kept, then a save. The caller holds plantLock and applies the display settings afterwards.
bool factoryResetUserSettings(UserSettings& user, const ServiceSettings& service,
                              const std::filesystem::path& configDir, platform::RecursiveLock& userCfgLock);

} // namespace settings
