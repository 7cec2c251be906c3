/*
 * Turns the fuel settings and counters into a text of KEY=numbers lines and back, and loads and
 * saves that text. The writer emits one line per group of values and repeats CAP, DAY and RATE as
 * needed. The parser starts from default data and takes a line over when its key, number count and
 * ranges fit, so a damaged line costs just its own values. A key or range changed on one side has
 * to be matched on the other.
 */
#include "records/FuelFile.h"

#include "platform/AtomicFile.h"
#include "platform/ReadFile.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace records {

namespace {

// The numbers after "KEY=", separated by commas; nothing when any of them is not a whole number.
std::vector<std::int64_t> numbers(std::string_view text) {
    // All or nothing: "1, 2" gives two numbers, while "1,x" and "1,,2" give an empty list, which
    // then fails the count test in parseFuelFile.
    std::vector<std::int64_t> out;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t'))
            item.remove_prefix(1);
        // Trimming the carriage return lets a file with CRLF line ends parse. from_chars accepts
        // no surrounding blanks itself.
        while (!item.empty() && (item.back() == ' ' || item.back() == '\t' || item.back() == '\r'))
            item.remove_suffix(1);
        std::int64_t v = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), v);
        // The end check refuses trailing text such as "12a", and ec reports a number too large for
        // 64 bits.
        if (ec != std::errc{} || end != item.data() + item.size() || item.empty())
            return {};
        out.push_back(v);
        if (comma == std::string_view::npos)
            break;
        text.remove_prefix(comma + 1);
    }
    return out;
}

void line(std::string& out, std::string_view key, std::initializer_list<std::int64_t> values) {
    out += key;
    out += '=';
    bool first = true;
    for (std::int64_t v : values) {
        if (!first)
            out += ',';
        out += std::to_string(v);
        first = false;
    }
    out += '\n';
}

// True for an empty list, so callers test the count first.
bool nonNegative(const std::vector<std::int64_t>& v) {
    for (std::int64_t x : v)
        if (x < 0)
            return false;
    return true;
}

} // namespace

std::string formatFuelFile(const FuelFileData& d) {
    const FuelSettings& s = d.settings;
    const FuelCounters& c = d.counters;
    std::string out = "# tevo fuel records: written by the panel, read at start\n";
    line(out, "FORMAT", {1});
    // Unmeasured entries are left out; a missing CAP line reads back as 0, which stands for the
    // default capacity.
    for (int f = 0; f < kFuelCount; ++f)
        for (int sp = 0; sp < kSpeedCount; ++sp)
            if (s.measuredGramsPerHour[f][sp] > 0)
                line(out, "CAP", {f, sp, s.measuredGramsPerHour[f][sp], s.measuredAtPower[f][sp]});
    line(out, "CALORIFIC", {s.calorificKjPerKg[0], s.calorificKjPerKg[1], s.calorificKjPerKg[2]});
    line(out, "EFFICIENCY", {s.efficiencyPct});
    line(out, "HOPPER", {s.hopperGrams});
    line(out, "LOW", {s.lowGrams, s.lowHours});
    line(out, "TOTAL", {c.totalMilligrams[0], c.totalMilligrams[1], c.totalMilligrams[2]});
    line(out, "HEAT", {c.heatMilliWh});
    for (const DayBucket& b : c.days)
        line(out, "DAY", {b.day, b.milligrams[0], b.milligrams[1], b.milligrams[2], b.heatMilliWh});
    line(out, "STOCK", {c.stockKnown ? 1 : 0, c.stockMilligrams});
    line(out, "SINCEFULL", {c.fullMark ? 1 : 0, c.countedSinceFullMg, c.addedSinceFullMg, c.entrySinceFull});
    for (const RateSlice& r : c.rate)
        line(out, "RATE", {r.runningMs, r.milligrams});
    return out;
}

FuelFileData parseFuelFile(std::string_view text) {
    FuelFileData d;
    FuelSettings& s = d.settings;
    FuelCounters& c = d.counters;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view row = text.substr(0, nl);
        // A last line without a newline consumes the rest of the text, which ends the loop.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        const std::size_t eq = row.find('=');
        if (eq == std::string_view::npos || row.starts_with('#'))
            continue;
        const std::string_view key = row.substr(0, eq);
        const std::vector<std::int64_t> v = numbers(row.substr(eq + 1));
        const auto n = v.size();
        // The count is tested before v is indexed, and fuel and speed are checked before they
        // serve as array subscripts.
        if (key == "CAP" && n == 4 && v[0] >= 0 && v[0] < kFuelCount && v[1] >= 0 && v[1] < kSpeedCount &&
            v[2] >= kMinGramsPerHour && v[2] <= kMaxGramsPerHour && v[3] > 0 && v[3] <= 1000) {
            s.measuredGramsPerHour[v[0]][v[1]] = v[2];
            s.measuredAtPower[v[0]][v[1]] = static_cast<std::int32_t>(v[3]);
        } else if (key == "CALORIFIC" && n == 3) {
            // Judged one fuel at a time: an out-of-range value leaves that fuel's default and the
            // other two still count.
            for (int f = 0; f < kFuelCount; ++f)
                if (v[f] >= kMinCalorific && v[f] <= kMaxCalorific)
                    s.calorificKjPerKg[f] = static_cast<std::int32_t>(v[f]);
        } else if (key == "EFFICIENCY" && n == 1 && v[0] >= kMinEfficiency && v[0] <= kMaxEfficiency) {
            s.efficiencyPct = static_cast<std::int32_t>(v[0]);
        } else if (key == "HOPPER" && n == 1 && v[0] >= 0 && v[0] <= kMaxHopperGrams) {
            s.hopperGrams = v[0];
        } else if (key == "LOW" && n == 2 && v[0] >= 0 && v[0] <= kMaxHopperGrams && v[1] >= 0 &&
                   v[1] <= kMaxLowHours) {
            s.lowGrams = v[0];
            s.lowHours = static_cast<std::int32_t>(v[1]);
        } else if (key == "TOTAL" && n == 3 && nonNegative(v)) {
            c.totalMilligrams = {v[0], v[1], v[2]};
        } else if (key == "HEAT" && n == 1 && v[0] >= 0) {
            c.heatMilliWh = v[0];
        } else if (key == "DAY" && n == 5 && nonNegative(v) && c.days.size() < kDaysKept) {
            DayBucket b{v[0], {v[1], v[2], v[3]}, v[4]};
            // Finds the first bucket not older than this one and inserts before it, so the list
            // ends up sorted whatever the order of the lines. Of two lines with the same date the
            // first is kept.
            const auto at = std::find_if(c.days.begin(), c.days.end(),
                                         [&](const DayBucket& o) { return o.day >= b.day; });
            if (at == c.days.end() || at->day != b.day)
                c.days.insert(at, b);
        } else if (key == "STOCK" && n == 2 && (v[0] == 0 || v[0] == 1) && v[1] >= 0) {
            c.stockKnown = v[0] == 1;
            c.stockMilligrams = v[1];
        } else if (key == "SINCEFULL" && n == 4 && (v[0] == 0 || v[0] == 1) && v[1] >= 0 && v[2] >= 0 &&
                   v[3] >= -2 && v[3] < kFuelCount * kSpeedCount) {
            c.fullMark = v[0] == 1;
            c.countedSinceFullMg = v[1];
            c.addedSinceFullMg = v[2];
            // Entries run from 0 to 8, fuel times 3 plus speed; the two negative values are the
            // markers explained at the field.
            c.entrySinceFull = static_cast<std::int32_t>(v[3]);
        } else if (key == "RATE" && n == 2 && nonNegative(v) && v[0] <= kRateSliceMs * 2 &&
                   c.rate.size() < kRateSlices) {
            // Slices keep the order of the file, so the last RATE line is the one that further
            // running time is added to. The limit of two hours leaves room for a slice that ran
            // past its hour.
            c.rate.push_back({v[0], v[1]});
        }
    }
    return d;
}

bool loadFuelFile(const std::filesystem::path& path, FuelFileData& data) {
    const std::string text = platform::readFileText(path, 64 * 1024);
    // An empty file is treated like a missing one. The data is reset, so nothing the caller held
    // before survives a failed load.
    if (text.empty()) {
        data = FuelFileData{};
        return false;
    }
    data = parseFuelFile(text);
    return true;
}

bool saveFuelFile(const std::filesystem::path& path, const FuelFileData& data) {
    return platform::writeFileAtomically(path, formatFuelFile(data), 0644);
}

} // namespace records
