/*
 * Computes the weather, fan and keep-fire curves in integers, widened to 64 bits before
 * multiplying.
 */
#include "control/Curves.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace control {

std::int32_t weatherCurve(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                          std::int32_t x) {
    const std::int64_t k = static_cast<std::int64_t>(x1) - x0;
    if (k == 0)
        return y0;
    const std::int64_t n = (static_cast<std::int64_t>(y1) - y0) * (static_cast<std::int64_t>(x) - x0);
    const std::int64_t h = std::llabs(k) / 2;
    // Division truncates towards zero, so half the divisor is added to the magnitude first. From
    // (-10, 60) to (10, 45) at -3, n is -105 and 115 / 20 gives 5, hence 55.
    const std::int64_t y = n < 0 ? y0 - (h - n) / k : y0 + (n + h) / k;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(y, INT32_MIN, INT32_MAX));
}

std::int32_t fanCurve(std::int32_t power, std::int32_t lo, std::int32_t hi, std::int32_t powerMin) {
    const std::int64_t span = 100 - static_cast<std::int64_t>(powerMin);
    std::int64_t f = lo;
    // With powerMin at 100 there is no slope, and lo stands.
    if (span != 0)
        f = lo + ((static_cast<std::int64_t>(hi) - lo) * (static_cast<std::int64_t>(power) - powerMin) +
                  span / 2) /
                     span;
    f = std::max<std::int64_t>(f, lo);
    f = std::min<std::int64_t>(f, 100);
    return static_cast<std::int32_t>(f);
}

std::int32_t keepAliveDemand(std::int32_t powUstMin, std::int32_t k) {
    std::int64_t b = 768;
    if (k < 0)
        b = 768 + (10 - 512 * static_cast<std::int64_t>(k)) / 20;
    else if (k > 0)
        b = 768 - (256 * static_cast<std::int64_t>(k) + 10) / 20;
    // b stays well above zero for the corrections the settings accept (-20..20); guard the rest.
    if (b <= 0)
        return 0;
    // Dividing by 768, which is 3 × 256, gives a third in percent × 256: 30 becomes 2560, or 10 %.
    // A correction of 10 lowers b to 640 and yields 3072, or 12 %.
    const std::uint64_t num = static_cast<std::uint64_t>(static_cast<std::uint32_t>(powUstMin)) * 65536u +
                              static_cast<std::uint64_t>(b) / 2;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(num / static_cast<std::uint64_t>(b)));
}

} // namespace control
