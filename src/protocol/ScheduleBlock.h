#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

inline constexpr std::size_t schedulePeriodSize = 5;
inline constexpr std::size_t scheduleMaxPeriods = 8;
inline constexpr std::uint8_t periodUseAir = 1u << 0;
inline constexpr std::uint8_t periodUseWater = 1u << 1;
inline constexpr std::uint8_t periodPause = 1u << 2;

// One period record as it travels: hours, flags and both set-points.
struct SchedulePeriod {
    std::uint8_t begin = 0;
    std::uint8_t end = 0;
    std::uint8_t flags = 0;
    std::uint8_t air = 0;
    std::uint8_t water = 0;
    bool operator==(const SchedulePeriod&) const = default;
};

// The GET_SCHEDULE reply and SET_SCHEDULE arguments. A block with enable 0 may carry nothing more
// (complete == false); GET_SCHEDULE always sends everything.
struct ScheduleBlock {
    std::uint8_t enable = 0;
    bool complete = true;
    std::array<std::vector<SchedulePeriod>, 4> programs;
    std::array<std::uint8_t, 7> weekdays{4, 4, 4, 4, 4, 4, 4}; // Monday first; 4 = no program
    bool operator==(const ScheduleBlock&) const = default;
};

std::vector<std::uint8_t> encodeScheduleBlock(const ScheduleBlock& b);

// The block's structure: format marker 1, four programs of at most 8 periods each, every one whole, then at
// least seven weekday bytes (later bytes are ignored). A block whose switch is 0 is valid with nothing after
// it (complete is then false when the rest is missing or broken). Values are not checked here.
std::optional<ScheduleBlock> decodeScheduleBlock(std::span<const std::uint8_t> data);

} // namespace protocol
