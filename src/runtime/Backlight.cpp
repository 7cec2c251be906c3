/*
 * Turns a brightness percentage or an idle-dimming choice into a number in the backlight driver's
 * stored settings, then has the backlight reload.
 */
#include "runtime/Backlight.h"

#include <algorithm>
#include <array>

namespace runtime {

namespace {

void writeDriverValue(AppContext& ctx, const char* name, std::uint32_t value) {
    auto& store = ctx.keyValues();
    if (!store.hasKey(platform::kBacklightKey))
        return;
    // Written and flushed before the reload, which would otherwise come ahead of the new value.
    store.writeNumber(platform::kBacklightKey, name, value);
    store.flush(platform::kBacklightKey);
    ctx.backlight().reload();
}

} // namespace

std::uint32_t backlightDriverLevel(std::int32_t percent) {
    static constexpr std::array<std::uint32_t, 11> kLevels = {1,   84,  125, 178, 244, 325,
                                                              422, 536, 670, 824, 999};
    // Keeps the index within 0 to 10; the division drops the remainder, so 57 gives index 5, level
    // 325.
    const std::int32_t clamped = std::clamp(percent, 0, 100);
    return kLevels[std::size_t(clamped / 10)];
}

void applyBacklightLevel(AppContext& ctx, std::int32_t percent) {
    writeDriverValue(ctx, platform::kBacklightLevelValue, backlightDriverLevel(percent));
}

void applyBacklightIdle(AppContext& ctx, bool dimWhenIdle) {
    writeDriverValue(ctx, platform::kBacklightTimeoutValue, dimWhenIdle ? kBacklightIdleSeconds : 0);
}

} // namespace runtime
