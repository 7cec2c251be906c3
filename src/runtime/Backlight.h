#pragma once

#include "runtime/AppContext.h"

#include <cstdint>

namespace runtime {

// The driver brightness (1..999) for a brightness in percent: one step per 10 %, values above 100 % count
// as 100 %.
std::uint32_t backlightDriverLevel(std::int32_t percent);
// The driver's idle time-out in seconds: a minute when dimming is on.
inline constexpr std::uint32_t kBacklightIdleSeconds = 60;

// Store the brightness, or the idle dimming, in the backlight driver's settings and tell the backlight to
// take them. When the driver's key is missing nothing is written and the backlight is not told.
void applyBacklightLevel(AppContext& ctx, std::int32_t percent);
void applyBacklightIdle(AppContext& ctx, bool dimWhenIdle);

} // namespace runtime
