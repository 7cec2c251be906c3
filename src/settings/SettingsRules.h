#pragma once

#include "settings/SettingsCatalogue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The rules that tie user settings together, beside the catalogue that holds each key's own range. Every
// writer asks here: the panel's dialogs for their limits, the remote commands, the expansion module and the
// MQTT bridge for what they accept, the loader for what it repairs.
namespace settings {

// Who writes. The dialogs and the remote writers refuse a value that breaks a rule; the loader takes every
// value the catalogue accepts and puts broken groups back to their defaults afterwards (repairUserSettings).
enum class Writer { Editor, Remote };

// One key (and for a per-fuel key the element) a writer stores.
struct KeyRef {
    std::string_view key;
    std::size_t index = 0;
};

// The values writer may give key now: the catalogue's range, narrowed by each pair rule against the other
// key's value in values, and for a valve's fixed water set-point by that valve's mode in values. Empty for
// an unknown key; lo > hi when nothing is accepted.
std::optional<ValueRange> writableRange(Writer writer, std::string_view key, const UserSettings& values,
                                        const ServiceSettings& service);

// Whether every key of keys holds in values something writer may store (its range and its pair rules).
bool writable(Writer writer, std::span<const KeyRef> keys, const UserSettings& values,
              const ServiceSettings& service);

// The loader's repair of the pairs and heating curves: a group whose rule fails goes back to its defaults.
void repairPairs(UserSettings& user, const ServiceSettings& service);

// Mixing-valve modes as VLV1_MODE and VLV2_MODE hold them.
inline constexpr std::int32_t valveModeNotUsed = 0;
inline constexpr std::int32_t valveModeFloor = 1;
inline constexpr std::int32_t valveModeRadiators = 2;

// The fixed water set-point a valve in mode may have; any value while it is not used.
ValueRange valveWaterRange(std::int32_t mode);
// What a set-point outside that range becomes: the middle of the range.
std::int32_t valveWaterFallback(std::int32_t mode);
// A valve in use regulates on something: floor heating on its water set-point or its curve, radiators on
// any of the three.
bool valveHasSource(std::int32_t mode, bool useWater, bool useAir, bool useCurve);

// The key of valve 1's block (VLV1_...) for valve 2 when valve is 2; any other valve gives it back as is.
std::string valveKey(std::string_view valve1Key, int valve);

} // namespace settings
