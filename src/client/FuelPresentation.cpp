/*
 * Renders one decoded FuelBlock in two forms, aligned text lines for people and a single JSON
 * object for programs. Both forms use the same small helpers, which turn grams into kilograms, add
 * up the per-fuel counters and fix the number of decimals. A value the block marks as unknown
 * becomes words in the text and null in the JSON. Nothing is kept between calls.
 */
#include "client/FuelPresentation.h"

#include "client/Json.h"
#include "client/Presentation.h"

#include <cstdio>

namespace client {

namespace {

// The decimal point follows the C locale, and fuelJson writes the result unquoted, so LC_NUMERIC
// has to stay one that uses a dot.
std::string number(double v, int decimals) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// Divides in floating point, so single grams survive: 1234 g gives 1.234.
double kg(std::uint64_t grams) {
    return static_cast<double>(grams) / 1000.0;
}

template <typename A>
double sum(const A& a) {
    double s = 0;
    for (auto v : a)
        s += kg(v);
    return s;
}

} // namespace

// Settings 0, 1 and 2 index the table; the range check turns any other number into 0.0 Hz instead
// of reading past its end.
double wormSpeedHz(int wormSpeed) {
    static constexpr double kHz[] = {25.0, 35.7, 50.0};
    return wormSpeed >= 0 && wormSpeed < 3 ? kHz[wormSpeed] : 0.0;
}

std::string fuelText(const protocol::FuelBlock& b) {
    std::string out;
    // Pads the label to 18 columns so that the values line up. A line longer than the buffer would
    // be cut, its newline included.
    auto line = [&](const std::string& label, const std::string& value) {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%-18s %s\n", label.c_str(), value.c_str());
        out += buf;
    };
    line("fuel", fuelName(b.fuel));
    line("auger capacity", number(b.gramsPerHour / 1000.0, 2) + " kg/h at " +
                               number(wormSpeedHz(b.wormSpeed), 1) + " Hz" +
                               (b.calibrationNeeded ? " (estimate: calibration needed)" : " (calibrated)"));
    line("burned today", number(sum(b.todayGrams), 2) + " kg");
    line("burned yesterday", number(sum(b.yesterdayGrams), 2) + " kg");
    line("burned 7 days", number(sum(b.weekGrams), 2) + " kg");
    // Fuels that were never burned get no line here, while fuelJson lists all three regardless.
    for (int f = 0; f < 3; ++f)
        if (b.totalGrams[f] != 0)
            line("total " + fuelName(f), number(kg(b.totalGrams[f]), 2) + " kg");
    line("heat today", number(b.heatTodayWh / 1000.0, 2) + " kWh");
    line("heat total", number(static_cast<double>(b.heatTotalWh) / 1000.0, 2) + " kWh");
    line("stock", b.stockKnown ? number(kg(b.stockGrams), 1) + " of " + number(kg(b.hopperGrams), 0) + " kg"
                               : "unknown (no refill recorded) of " + number(kg(b.hopperGrams), 0) + " kg");
    // fuelUnknown is a marker inside the number's own range, so it has to be tested before the
    // conversion or it would be printed as a real rate.
    line("burn rate", b.rateGramsPerHour == protocol::fuelUnknown
                          ? "not known yet"
                          : number(kg(b.rateGramsPerHour), 2) + " kg/h");
    // Minutes become hours with one decimal: 90 minutes print as 1.5 h.
    line("time left",
         b.minutesLeft == protocol::fuelUnknown ? "not known" : number(b.minutesLeft / 60.0, 1) + " h");
    line("low stock", std::string(b.lowStock ? "yes" : "no"));
    if (b.calibratedNow)
        line("calibrated", "the two refills measured the auger capacity");
    return out;
}

std::string fuelJson(const protocol::FuelBlock& b) {
    std::string fuels = "[";
    for (int f = 0; f < 3; ++f) {
        // The comma goes before each entry but the first. addRaw keeps the formatted numbers
        // unquoted, where add would make strings of them.
        fuels += (f ? "," : "") + JsonObject()
                                      .add("fuel", fuelName(f))
                                      .addRaw("total_kg", number(kg(b.totalGrams[f]), 3))
                                      .addRaw("today_kg", number(kg(b.todayGrams[f]), 3))
                                      .addRaw("yesterday_kg", number(kg(b.yesterdayGrams[f]), 3))
                                      .addRaw("week_kg", number(kg(b.weekGrams[f]), 3))
                                      .str();
    }
    fuels += "]";
    JsonObject o;
    o.add("schema_version", 1)
        .add("fuel", fuelName(b.fuel))
        .addRaw("auger_speed_hz", number(wormSpeedHz(b.wormSpeed), 1))
        .addRaw("capacity_kg_per_h", number(b.gramsPerHour / 1000.0, 3))
        .addBool("calibration_needed", b.calibrationNeeded)
        .addRaw("total_kg", number(sum(b.totalGrams), 3))
        .addRaw("today_kg", number(sum(b.todayGrams), 3))
        .addRaw("yesterday_kg", number(sum(b.yesterdayGrams), 3))
        .addRaw("week_kg", number(sum(b.weekGrams), 3))
        .addRaw("fuels", fuels)
        .addRaw("heat_total_kwh", number(static_cast<double>(b.heatTotalWh) / 1000.0, 3))
        .addRaw("heat_today_kwh", number(b.heatTodayWh / 1000.0, 3))
        .addRaw("hopper_kg", number(kg(b.hopperGrams), 3));
    // Unknown values keep their key and carry null, so a reader finds the same set of keys in each
    // answer and cannot mistake unknown for zero.
    if (b.stockKnown)
        o.addRaw("stock_kg", number(kg(b.stockGrams), 3));
    else
        o.addNull("stock_kg");
    if (b.rateGramsPerHour != protocol::fuelUnknown)
        o.addRaw("burn_rate_kg_per_h", number(kg(b.rateGramsPerHour), 3));
    else
        o.addNull("burn_rate_kg_per_h");
    if (b.minutesLeft != protocol::fuelUnknown)
        o.addRaw("hours_left", number(b.minutesLeft / 60.0, 2));
    else
        o.addNull("hours_left");
    o.addBool("low_stock", b.lowStock)
        .addRaw("low_stock_kg", number(kg(b.lowGrams), 3))
        .add("low_stock_hours", b.lowHours)
        .addBool("calibrated_now", b.calibratedNow);
    return o.str();
}

} // namespace client
