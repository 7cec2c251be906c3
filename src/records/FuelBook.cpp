/*
 * Does the arithmetic of fuel booking as free functions over plain structs, with no locks or state
 * of its own. An auger capacity in g/h comes from a stored measurement or from the power model's
 * timing. Booked fuel goes into day buckets sorted by date and into a window of running-time
 * slices, from which the burn rate is worked out.
 */
#include "records/FuelBook.h"

#include "settings/PowerModels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace records {

std::int64_t standardHopperGrams(std::int32_t power) {
    struct Row {
        std::int32_t power;
        std::int64_t grams;
    };
    static constexpr Row kHoppers[] = {
        {15, 150'000}, {25, 200'000}, {40, 250'000}, {63, 300'000}, {100, 400'000}};
    std::int64_t grams = kHoppers[0].grams;
    // Rows must stay in ascending order, as the last one not above the power wins: 30 gives 200
    // kg, and anything below 15 keeps the first row.
    for (const Row& r : kHoppers)
        if (r.power <= power)
            grams = r.grams;
    return grams;
}

double wormSpeedFactor(std::int32_t wormSpeed) {
    // The screw's throughput follows its turning speed, which follows the inverter's frequency.
    static constexpr double kHz[kSpeedCount] = {25.0, 35.7, 50.0};
    return kHz[std::clamp(wormSpeed, 0, kSpeedCount - 1)] / kHz[0];
}

// Divides the fuel needed per hour by the share of time the auger turns. A 25 kW model at 21000
// kJ/kg and 85 % needs 90000 / 17850 = 5.04 kg/h; with a duty of 0.2 the auger must feed about
// 25.2 kg per hour of turning.
std::int64_t defaultGramsPerHour(std::int32_t power, int fuel, std::int32_t wormSpeed,
                                 const FuelSettings& s) {
    fuel = std::clamp(fuel, 0, kFuelCount - 1);
    const settings::PowerModel* model = settings::findPowerModel(power);
    if (!model)
        model = &settings::powerModels[0];
    const double onSeconds = model->WORM100[fuel] / 10.0;
    const double duty = onSeconds / model->WORM_PERIOD[fuel];
    const double fuelKgPerHour =
        model->POWER * 3600.0 / (s.calorificKjPerKg[fuel] * (s.efficiencyPct / 100.0)); // kW·s/h over kJ/kg
    return std::llround(fuelKgPerHour / duty * 1000.0 * wormSpeedFactor(wormSpeed));
}

Capacity capacityFor(const FuelSettings& s, std::int32_t power, int fuel, std::int32_t wormSpeed) {
    fuel = std::clamp(fuel, 0, kFuelCount - 1);
    const int speed = std::clamp(wormSpeed, 0, kSpeedCount - 1);
    const std::int64_t measured = s.measuredGramsPerHour[fuel][speed];
    if (measured > 0 && s.measuredAtPower[fuel][speed] == power)
        return {measured, true};
    return {defaultGramsPerHour(power, fuel, speed, s), false};
}

void bookToDay(std::vector<DayBucket>& days, std::int64_t day, int fuel, std::int64_t milligrams,
               std::int64_t heatMilliWh) {
    auto it = std::find_if(days.begin(), days.end(), [day](const DayBucket& b) { return b.day == day; });
    if (it == days.end()) {
        DayBucket fresh;
        fresh.day = day;
        it = days.insert(std::upper_bound(days.begin(), days.end(), day,
                                          [](std::int64_t d, const DayBucket& b) { return d < b.day; }),
                         fresh);
    }
    it->milligrams[std::clamp(fuel, 0, kFuelCount - 1)] += milligrams;
    it->heatMilliWh += heatMilliWh;
    // The bucket just booked has distance 0, so an older or a future date goes instead.
    while (days.size() > kDaysKept) {
        const auto farthest =
            std::max_element(days.begin(), days.end(), [day](const DayBucket& a, const DayBucket& b) {
                return std::llabs(a.day - day) < std::llabs(b.day - day);
            });
        days.erase(farthest);
    }
}

void addToRate(std::deque<RateSlice>& rate, std::int64_t runningMs, std::int64_t milligrams) {
    // A slice closes once it has reached an hour, so it may run over by the last addition.
    if (rate.empty() || rate.back().runningMs >= kRateSliceMs)
        rate.push_back({});
    rate.back().runningMs += runningMs;
    rate.back().milligrams += milligrams;
    while (rate.size() > kRateSlices)
        rate.pop_front();
}

std::optional<double> burnRateKgPerHour(const std::deque<RateSlice>& rate) {
    std::int64_t ms = 0;
    std::int64_t mg = 0;
    for (const RateSlice& s : rate) {
        ms += s.runningMs;
        mg += s.milligrams;
    }
    // Also keeps the division below away from zero. 600000 ms with 1000000 mg gives 6 kg/h.
    if (ms < 600'000)
        return std::nullopt;
    return (static_cast<double>(mg) / 1e6) / (static_cast<double>(ms) / 3.6e6);
}

} // namespace records
