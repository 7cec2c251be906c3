#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace records {

inline constexpr int kFuelCount = 3;  // the FuelType indices: two coal grades, pellets
inline constexpr int kSpeedCount = 3; // WORM_SPEED: 25, 35.7 and 50 Hz

// The feature's own settings. Capacities are per fuel and auger speed; a measured one counts only for the
// boiler size (POWER) it was measured on, so a change of POWER or WORM_SPEED brings the default back and
// the flag that asks for a calibration.
struct FuelSettings {
    // g/h of auger running; 0: not measured, the default from the power model applies.
    std::array<std::array<std::int64_t, kSpeedCount>, kFuelCount> measuredGramsPerHour{};
    std::array<std::array<std::int32_t, kSpeedCount>, kFuelCount> measuredAtPower{};
    std::array<std::int32_t, kFuelCount> calorificKjPerKg{21000, 24000, 17500};
    std::int32_t efficiencyPct = 85;
    std::int64_t hopperGrams = 0; // 0: the standard hopper of the boiler size
    std::int64_t lowGrams = 0;    // low-stock notice at or below this stock; 0: off
    std::int32_t lowHours = 24;   // ... or when the stock lasts this long or less at the present rate; 0: off

    bool operator==(const FuelSettings&) const = default;
};

// Limits of the settings above, for every writer.
inline constexpr std::int32_t kMinCalorific = 5000, kMaxCalorific = 40000; // kJ/kg
inline constexpr std::int32_t kMinEfficiency = 30, kMaxEfficiency = 100;   // %
inline constexpr std::int64_t kMaxHopperGrams = 5'000'000;
inline constexpr std::int32_t kMaxLowHours = 240;
inline constexpr std::int64_t kMinGramsPerHour = 1'000, kMaxGramsPerHour = 2'000'000;

// Fuel booked to one day of the panel's calendar.
struct DayBucket {
    std::int64_t day = 0; // days since 1970-01-01 of the panel's local date
    std::array<std::int64_t, kFuelCount> milligrams{};
    std::int64_t heatMilliWh = 0;

    bool operator==(const DayBucket&) const = default;
};

// One slice of the burn-rate window: fuel booked over an hour of the boiler not being stopped.
struct RateSlice {
    std::int64_t runningMs = 0;
    std::int64_t milligrams = 0;

    bool operator==(const RateSlice&) const = default;
};

// Everything the feature keeps across restarts. Counters are integers (mg, mWh) so that booking a second at
// a time adds no rounding drift over years.
struct FuelCounters {
    std::array<std::int64_t, kFuelCount> totalMilligrams{};
    std::int64_t heatMilliWh = 0;
    std::vector<DayBucket> days; // at most kDaysKept, newest date last
    bool stockKnown = false;
    std::int64_t stockMilligrams = 0;
    // Since the last refill to a full hopper: what the panel counted and what was added by hand, for the
    // calibration from two refills; the capacity entry all of it was counted with (-1: none yet, -2: more
    // than one).
    bool fullMark = false;
    std::int64_t countedSinceFullMg = 0;
    std::int64_t addedSinceFullMg = 0;
    std::int32_t entrySinceFull = -1;
    std::deque<RateSlice> rate; // the newest slice last; the window spans at most a day of running

    bool operator==(const FuelCounters&) const = default;
};

inline constexpr std::size_t kDaysKept = 8;
inline constexpr std::int64_t kRateSliceMs = 3'600'000;
inline constexpr std::size_t kRateSlices = 25; // 24 whole hours and the one under way

// The standard hopper of a boiler size, in grams.
std::int64_t standardHopperGrams(std::int32_t power);
double wormSpeedFactor(std::int32_t wormSpeed);
// The capacity the power model implies: the factory timing at full power (WORM100 on in every WORM_PERIOD)
// feeds the fuel heat for the rated output at the set calorific value and efficiency, at 25 Hz.
std::int64_t defaultGramsPerHour(std::int32_t power, int fuel, std::int32_t wormSpeed, const FuelSettings& s);

// The capacity in force and whether it was measured on this boiler size and speed.
struct Capacity {
    std::int64_t gramsPerHour = 0;
    bool measured = false;
};
Capacity capacityFor(const FuelSettings& s, std::int32_t power, int fuel, std::int32_t wormSpeed);

// Books fuel to its day: an existing bucket of that date, or a new one; when more than kDaysKept dates are
// held the one farthest from `day` goes (a date far ahead left by a wrong clock goes before last week).
void bookToDay(std::vector<DayBucket>& days, std::int64_t day, int fuel, std::int64_t milligrams,
               std::int64_t heatMilliWh);
// Adds running time and fuel to the rate window.
void addToRate(std::deque<RateSlice>& rate, std::int64_t runningMs, std::int64_t milligrams);
// kg/h over the window; nothing before ten minutes of running.
std::optional<double> burnRateKgPerHour(const std::deque<RateSlice>& rate);

} // namespace records
