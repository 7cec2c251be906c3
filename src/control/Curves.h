#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace control {

// The straight line through (x0, y0) and (x1, y1) at x, rounded half away from zero; not limited to the
// segment (callers clamp). With equal outdoor points the line is undefined: the low point's y0 is the safe
// answer, since it is the water temperature the installer chose for that outdoor temperature.
std::int32_t weatherCurve(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::int32_t x);

// Fan percent for a burner power percent: from lo at powerMin to hi at 100 %, never below lo nor above 100.
std::int32_t fanCurve(std::int32_t power, std::int32_t lo, std::int32_t hi, std::int32_t powerMin);

// The demand (percent × 256) of the keep-fire trickle: a third of the minimum power, corrected per fuel.
std::int32_t keepAliveDemand(std::int32_t powUstMin, std::int32_t keepWormCorr);

// One auger pattern in tenths of a second.
struct AugerTiming {
    std::int32_t on = 0;
    std::int32_t off = 0;
    bool feed = false; // false: the demand asks for no fuel at all
};

// The endless feed pattern for a demand in percent × 256, from the fuel's auger period, its on-time at full
// power and the user's feed correction. Computed in double precision. Inline: the control cycle asks for it
// every second, and the call returned the pattern through memory at a cost of more than the arithmetic.
inline AugerTiming augerTiming(std::int32_t demand, std::int32_t wormPeriod, std::int32_t worm100,
                               std::int32_t wormCorr) {
    double period = wormPeriod * 10.0 / (1.0 + wormCorr * 0.01);
    double on = demand * static_cast<double>(worm100) * 0.01 / 256.0;
    // No fuel asked for (or settings that make no sense): no pattern rather than a division by zero.
    if (!(on > 0.0) || !(period > 0.0) || !std::isfinite(period))
        return {};
    if (on < 15.0) {
        period = (on * 0.5 + period * 15.0) / on;
        on = 15.0;
    }
    if (on > period - 10.0)
        on = period - 10.0;
    const double off = period - on;
    if (!(on >= 1.0))
        return {};
    auto tenths = [](double v) {
        return static_cast<std::int32_t>(std::clamp(std::trunc(v), 0.0, 2147483647.0));
    };
    return {tenths(on), tenths(off), true};
}

} // namespace control
