#pragma once

#include <array>
#include <cstdint>

namespace schedule {

// One period of a day program: whole hours [TIME_BEGIN, TIME_END) with its own setpoints or a pause.
struct ThermostatPeriod {
    std::int32_t TIME_BEGIN = 0; // 0..23
    std::int32_t TIME_END = 0;   // 1..24, above TIME_BEGIN
    std::int32_t PAUSE = 0;      // the boiler is paused
    std::int32_t USE_TAIR = 0;   // TAIR replaces TAIR_UST
    std::int32_t TAIR = 0;       // °C, 5..35
    std::int32_t USE_TWATER = 0; // TWATER replaces TWAT_UST
    std::int32_t TWATER = 0;     // °C, 60..90

    bool operator==(const ThermostatPeriod&) const = default;
};

inline constexpr int maxPeriods = 8;
inline constexpr int programCount = 4;
inline constexpr int weekdayCount = 7;
// A weekday entry that names no program.
inline constexpr std::int32_t noProgram = 4;

// A day program: up to eight periods, sorted by TIME_BEGIN and not overlapping once loaded.
struct ThermostatProgram {
    std::array<ThermostatPeriod, maxPeriods> periods{};
    std::int32_t count = 0;

    bool operator==(const ThermostatProgram&) const = default;
};

// The weekly thermostat: guarded by scheduleLock (held in the application context) for every read and write.
struct ThermostatPrograms {
    std::int32_t ENABLE = 0;
    std::array<ThermostatProgram, programCount> programs{};
    // Program number 0..3 per weekday, Monday first (MON..SUN), or noProgram.
    std::array<std::int32_t, weekdayCount> weekdays{noProgram, noProgram, noProgram, noProgram,
                                                    noProgram, noProgram, noProgram};

    bool operator==(const ThermostatPrograms&) const = default;
};

} // namespace schedule
