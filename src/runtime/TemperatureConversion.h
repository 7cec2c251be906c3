#pragma once

#include <cstdint>

namespace runtime {

// Inline: the panel converts every reading of every board frame, once a second and, in the time warp, a
// hundred thousand times a simulated day.

// A quarter-degree reading to whole degrees, half away from zero; error codes (0x4000 and up) pass unchanged.
inline std::int16_t quarterToWhole(std::int16_t raw) {
    const std::int32_t r = raw;
    if (r >= 0x4000)
        return raw;
    const std::int32_t whole = r >= 0 ? (r + 2) >> 2 : -((2 - r) >> 2);
    return static_cast<std::int16_t>(whole);
}

// The same with a sensor correction in whole degrees, which an error code never receives.
inline std::int16_t quarterToWholeCorrected(std::int16_t raw, std::int32_t correction) {
    if (raw >= 0x4000)
        return raw;
    // Truncation to 16 bits is the board protocol's own arithmetic.
    return static_cast<std::int16_t>(static_cast<std::int32_t>(quarterToWhole(raw)) + correction);
}

} // namespace runtime
