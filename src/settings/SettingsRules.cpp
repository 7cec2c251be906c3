#include "settings/SettingsRules.h"

#include <algorithm>
#include <array>
#include <limits>

namespace settings {
namespace {

// high − low ≥ gap. A rule whose group fails the loader's gap puts every key of the group back to its
// default; without a loader gap the loader leaves the pair alone.
struct PairRule {
    std::string_view low;
    std::string_view high;
    std::int32_t writerGap;
    std::optional<std::int32_t> loaderGap;
    int group;
};

// Recirculation: the writers keep switch-on below switch-off, while a file with both equal still loads.
// Behind a separator the pump starts at least 5 degrees above where it stops. Each heating curve runs from
// a warm point (high outdoor, low water) to a cold one; the boiler's own curve is not repaired.
constexpr std::array<PairRule, 12> pairRules{{
    {"TRECIRC_ON", "TRECIRC_OFF", 1, 0, 0},
    {"TRC_HSEP_OFF", "TRC_HSEP_ON", 5, 5, 1},
    {"WHETH_WAT_LOW", "WHETH_WAT", 1, std::nullopt, 2},
    {"WHETH_AIR", "WHETH_AIR_LOW", 1, std::nullopt, 2},
    {"VLV1_WATL_CH", "VLV1_WATH_CH", 1, 1, 3},
    {"VLV1_AIRH_CH", "VLV1_AIRL_CH", 1, 1, 3},
    {"VLV1_WATL_FL", "VLV1_WATH_FL", 1, 1, 4},
    {"VLV1_AIRH_FL", "VLV1_AIRL_FL", 1, 1, 4},
    {"VLV2_WATL_CH", "VLV2_WATH_CH", 1, 1, 5},
    {"VLV2_AIRH_CH", "VLV2_AIRL_CH", 1, 1, 5},
    {"VLV2_WATL_FL", "VLV2_WATH_FL", 1, 1, 6},
    {"VLV2_AIRH_FL", "VLV2_AIRL_FL", 1, 1, 6},
}};
constexpr int pairGroupCount = 7;

struct ValveWaterKeys {
    std::string_view water;
    std::string_view mode;
};
constexpr std::array<ValveWaterKeys, 2> valveWaterKeys{
    {{"VLV1_WATER", "VLV1_MODE"}, {"VLV2_WATER", "VLV2_MODE"}}};

std::int64_t valueOf(const UserSettings& user, std::string_view key) {
    const std::int32_t* field = userField(user, key);
    return field ? *field : 0;
}

bool holds(const PairRule& r, const UserSettings& user, std::int32_t gap) {
    return valueOf(user, r.high) - valueOf(user, r.low) >= gap;
}

} // namespace

std::optional<ValueRange> writableRange(Writer writer, std::string_view key, const UserSettings& values,
                                        const ServiceSettings& service) {
    auto range = acceptedUserRange(key, service);
    if (!range)
        return std::nullopt;
    // The dialog lowers the top fan speed only down to FAN100 − 10, and not at all when that is below zero.
    if (writer == Writer::Editor && key == "FAN_MAX" && range->lo < 0)
        range->lo = std::numeric_limits<std::int32_t>::max();
    for (const PairRule& r : pairRules) {
        if (key == r.low)
            range->hi = std::min(range->hi, valueOf(values, r.high) - r.writerGap);
        else if (key == r.high)
            range->lo = std::max(range->lo, valueOf(values, r.low) + r.writerGap);
    }
    for (const ValveWaterKeys& v : valveWaterKeys)
        if (key == v.water) {
            const ValueRange byMode = valveWaterRange(static_cast<std::int32_t>(valueOf(values, v.mode)));
            range->lo = std::max(range->lo, byMode.lo);
            range->hi = std::min(range->hi, byMode.hi);
        }
    return range;
}

bool writable(Writer writer, std::span<const KeyRef> keys, const UserSettings& values,
              const ServiceSettings& service) {
    for (const KeyRef& k : keys) {
        const std::int32_t* field = userField(values, k.key, k.index);
        const auto range = writableRange(writer, k.key, values, service);
        if (!field || !range || !range->contains(*field))
            return false;
    }
    return true;
}

void repairPairs(UserSettings& user, const ServiceSettings& service) {
    for (int group = 0; group < pairGroupCount; ++group) {
        bool broken = false;
        for (const PairRule& r : pairRules)
            broken = broken || (r.group == group && r.loaderGap && !holds(r, user, *r.loaderGap));
        if (!broken)
            continue;
        for (const PairRule& r : pairRules)
            if (r.group == group) {
                setUserKeyDefault(user, service, r.low);
                setUserKeyDefault(user, service, r.high);
            }
    }
}

ValueRange valveWaterRange(std::int32_t mode) {
    if (mode == valveModeFloor)
        return {20, 60};
    if (mode == valveModeRadiators)
        return {20, 90};
    return {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
}

std::int32_t valveWaterFallback(std::int32_t mode) {
    const ValueRange r = valveWaterRange(mode);
    return static_cast<std::int32_t>(r.lo + (r.hi - r.lo) / 2);
}

bool valveHasSource(std::int32_t mode, bool useWater, bool useAir, bool useCurve) {
    if (mode == valveModeFloor)
        return useWater || useCurve;
    if (mode == valveModeRadiators)
        return useWater || useAir || useCurve;
    return true;
}

std::string valveKey(std::string_view valve1Key, int valve) {
    std::string key(valve1Key);
    if (valve == 2 && key.starts_with("VLV1_"))
        key[3] = '2';
    return key;
}

} // namespace settings
