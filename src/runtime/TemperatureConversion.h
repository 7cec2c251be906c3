#pragma once

#include <cstdint>

namespace runtime {

// A quarter-degree reading to whole degrees, half away from zero; error codes (0x4000 and up) pass unchanged.
std::int16_t quarterToWhole(std::int16_t raw);

// The same with a sensor correction in whole degrees, which an error code never receives.
std::int16_t quarterToWholeCorrected(std::int16_t raw, std::int32_t correction);

} // namespace runtime
