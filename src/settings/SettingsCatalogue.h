#pragma once

#include "settings/Settings.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace settings {

// Applies one line of "service.cfg": the key text exactly as it stood before the "=" and its one to three
// values. A value outside the key's accepted range leaves the field unchanged; for a per-fuel key each value
// is checked on its own. Returns whether the key is a service key.
bool applyServiceKey(ServiceSettings& service, std::string_view key, std::span<const std::int32_t> values);

// The same for "user.cfg". Ranges that depend on service fields read service as it is now.
bool applyUserKey(UserSettings& user, const ServiceSettings& service, std::string_view key,
                  std::span<const std::int32_t> values);

// Every service field, the two keyless ones included, to its default.
void setServiceDefaults(ServiceSettings& service);

enum class NetworkAccess { Clear, Keep };

// Every user field to its default; the per-fuel fan limits and POW_UST_MIN follow the service settings.
// EN_SOUNDPRESS is left as it is. With NetworkAccess::Keep this is the factory reset.
void setUserDefaults(UserSettings& user, const ServiceSettings& service, NetworkAccess network);

// The auger on-time of each fuel is cut to at least one second below its period.
void repairServiceSettings(ServiceSettings& service);

// Puts back defaults where related user values contradict each other (hysteresis pairs, valve modes and
// curves) and raises SA_FAN_BUP to its service floor.
void repairUserSettings(UserSettings& user, const ServiceSettings& service);

// The file texts, one "KEY=value" line per key in the files' fixed order (45 and 79 lines).
std::string formatServiceFile(const ServiceSettings& service);
std::string formatUserFile(const UserSettings& user);

// The values a user key accepts now, for the editors and remote commands that change it. Empty for an unknown
// key. lo > hi when nothing is accepted.
struct ValueRange {
    std::int64_t lo;
    std::int64_t hi;
    bool contains(std::int64_t v) const { return v >= lo && v <= hi; }
};
std::optional<ValueRange> acceptedUserRange(std::string_view key, const ServiceSettings& service);

// The field a user key names; for a per-fuel key element index (0..2) of it (a scalar key ignores index).
// Null for an unknown key or an index out of range.
std::int32_t* userField(UserSettings& user, std::string_view key, std::size_t index = 0);
const std::int32_t* userField(const UserSettings& user, std::string_view key, std::size_t index = 0);

// The key of a scalar user field; empty for a field without one.
std::string_view userKey(std::int32_t UserSettings::*field);

// Puts one user key (every element of a per-fuel key) back to its default; false for an unknown key.
bool setUserKeyDefault(UserSettings& user, const ServiceSettings& service, std::string_view key);

inline constexpr int serviceKeyCount = 45;
inline constexpr int userKeyCount = 79;

} // namespace settings
