/*
 * Fetches history samples from a panel through a LanClient and turns them into CSV, text rows or
 * JSON. readHistory pages forward by sample number and collects the samples in memory; the
 * formatting functions then work on samples alone and need no connection. The CSV header, the CSV
 * rows and the JSON objects take their temperature columns from one shared table. A reading that
 * is not valid is shown as an empty field, as "--" or as null, depending on the format.
 */
#include "client/History.h"

#include "client/Json.h"
#include "client/Presentation.h"
#include "platform/Clock.h"

#include <cstdio>

namespace client {
namespace {

using protocol::HistorySample;
using protocol::HistoryTemp;

struct TempColumn {
    HistoryTemp which;
    const char* key;
};
// The order here is the column order of the CSV header and rows and the key order in the JSON. An
// entry added in the middle shifts the later CSV columns for whoever reads them by position.
constexpr TempColumn tempColumns[] = {
    {HistoryTemp::Water, "water"},
    {HistoryTemp::Return, "return"},
    {HistoryTemp::Fluegas, "flue_gas"},
    {HistoryTemp::Room, "room"},
    {HistoryTemp::Outdoor, "outdoor"},
    {HistoryTemp::Dhw, "hot_water"},
    {HistoryTemp::Valve1Water, "valve1_water"},
    {HistoryTemp::Valve2Water, "valve2_water"},
};

// An invalid reading gives an empty CSV field, so it cannot be taken for 0 degrees.
std::string number(std::int16_t t) {
    return protocol::historyTempValid(t) ? std::to_string(t) : std::string();
}

std::string augerText(std::uint8_t s) {
    return s == protocol::historyAugerUnknown ? std::string() : std::to_string(s);
}

} // namespace

// Only the first request uses the caller's starting point; the following ones continue at the
// number the last page named. With maxSamples 0 no command is sent and the result is an empty
// list, not a failure. Samples already collected are dropped when a later page fails.
std::optional<std::vector<HistorySample>> readHistory(LanClient& client, protocol::HistoryRequest request,
                                                      std::size_t maxSamples, LanClient::Timeout timeout,
                                                      std::string& error) {
    std::vector<HistorySample> out;
    // Bounded: every page but the last brings at least one sample, and no more are wanted than asked for.
    while (out.size() < maxSamples) {
        // Asks for a full page even when fewer samples are still wanted; the surplus is dropped
        // when the page is copied.
        request.maxSamples = static_cast<std::uint16_t>(protocol::historyPageMaxSamples);
        const auto args = protocol::encodeHistoryRequest(request);
        const auto reply = client.command(static_cast<protocol::CommandCode>(protocol::historyReadCode), args,
                                          timeout, error);
        if (!reply)
            return std::nullopt;
        if (reply->result != 0) {
            error = std::string("history: the panel answered ") + commandResultName(reply->result);
            if (reply->result == static_cast<std::uint16_t>(protocol::CommandResult::NO_SUCH_COMMAND))
                error += " (a panel without the history extension)";
            return std::nullopt;
        }
        const auto page = protocol::decodeHistoryPage(reply->data);
        // A page that starts below the requested number would bring samples a second time and
        // could keep the loop going back. After asking for 500, a page starting at 480 is refused,
        // while one starting at 520 is accepted as a gap. Other kinds of request name no number to
        // compare with.
        if (!page || (request.from == protocol::HistoryFrom::Number && !page->samples.empty() &&
                      page->firstNumber < request.value)) {
            error = "the panel sent a malformed history page";
            return std::nullopt;
        }
        if (page->samples.empty())
            break;
        for (const auto& s : page->samples)
            if (out.size() < maxSamples)
                out.push_back(s);
        // From here on the request goes by number. The 0 does not matter, since maxSamples is set
        // again at the top of the loop.
        request = {protocol::HistoryFrom::Number, page->nextNumber, 0};
    }
    return out;
}

std::string historyLocalTime(const HistorySample& s) {
    const platform::LocalDateTime t = platform::civilFromSeconds(s.localSeconds());
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return buf;
}

// Relies on the number of fields sscanf fills: "2024-01-31T06:05" fills six and
// "2024-01-31T06:05:30" seven. A character after the seconds fills tail as the eighth and is
// refused.
std::optional<std::int64_t> parseLocalTime(const std::string& text) {
    platform::LocalDateTime t;
    char sep = 0;
    char tail = 0;
    int n = std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%c", &t.year, &t.month, &t.day, &sep, &t.hour,
                        &t.minute, &t.second, &tail);
    if (n == 6)
        t.second = 0;
    // The full form has 19 characters, so longer text is refused even if its start could be read.
    if ((n != 6 && n != 7) || (sep != 'T' && sep != ' ') || text.size() > 19)
        return std::nullopt;
    // Fields that scan as numbers can still name no real date or time, so they are checked before
    // the conversion.
    if (!platform::isValidDateTime(t))
        return std::nullopt;
    return platform::secondsFromCivil(t);
}

// The fixed names after the temperatures must stay in the order in which historyCsvRow writes its
// values.
std::string historyCsvHeader() {
    std::string h = "time,utc_offset";
    for (const auto& c : tempColumns)
        h += std::string(",") + c.key;
    return h + ",water_target,power,state,fan,auger_seconds,fault_word,warning_word,link_ok\n";
}

// Fields are written without quoting, so the name from burnStateName must not contain a comma or a
// line break.
std::string historyCsvRow(const HistorySample& s) {
    std::string r = historyLocalTime(s) + "," + std::to_string(s.localOffset);
    for (const auto& c : tempColumns)
        r += "," + number(s.temp(c.which));
    r += "," + std::to_string(s.waterTarget) + "," + std::to_string(s.burnerPower) + "," +
         burnStateName(s.burnState) + "," + std::to_string(s.fanPower) + "," + augerText(s.augerSeconds) +
         "," + std::to_string(s.faults) + "," + std::to_string(s.warnings) + "," +
         ((s.flags & protocol::historyFlagLinkOk) ? "1" : "0");
    return r + "\n";
}

std::string historyTextRow(const HistorySample& s) {
    std::string t = historyLocalTime(s);
    // Index 10 is the T after the ten characters of "2024-01-31"; a blank reads better in a text
    // row.
    t[10] = ' ';
    const auto temp = [](std::int16_t v) { return protocol::historyTempValid(v) ? std::to_string(v) : "--"; };
    char buf[200];
    std::snprintf(
        buf, sizeof buf, "%s  %-12s water %s/%u  flue gas %s  room %s  outdoor %s  power %u %%  fan %u %%\n",
        t.c_str(), burnStateName(s.burnState).c_str(), temp(s.temp(HistoryTemp::Water)).c_str(),
        s.waterTarget, temp(s.temp(HistoryTemp::Fluegas)).c_str(), temp(s.temp(HistoryTemp::Room)).c_str(),
        temp(s.temp(HistoryTemp::Outdoor)).c_str(), s.burnerPower, s.fanPower);
    return buf;
}

std::string historyJson(const std::vector<HistorySample>& samples) {
    std::string list = "[";
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const HistorySample& s = samples[i];
        JsonObject j;
        j.add("time", historyLocalTime(s)).add("utc_offset", s.localOffset);
        // Collects the raw numbers of readings that are neither valid nor marked absent. Such a
        // sensor shows null under its own key and its number under sensor_errors; an absent sensor
        // shows only the null.
        JsonObject errors;
        for (const auto& c : tempColumns) {
            const std::int16_t v = s.temp(c.which);
            if (protocol::historyTempValid(v)) {
                j.add(c.key, v);
                continue;
            }
            j.addNull(c.key);
            if (v != protocol::historyTempAbsent)
                errors.add(c.key, v);
        }
        j.addRaw("sensor_errors", errors.str());
        j.add("water_target", s.waterTarget).add("power", s.burnerPower);
        j.add("state", burnStateName(s.burnState)).add("burn_state", s.burnState).add("fan", s.fanPower);
        if (s.augerSeconds == protocol::historyAugerUnknown)
            j.addNull("auger_seconds");
        else
            j.add("auger_seconds", s.augerSeconds);
        j.add("fault_word", s.faults).add("warning_word", s.warnings);
        j.addBool("link_ok", (s.flags & protocol::historyFlagLinkOk) != 0);
        list += (i ? "," : "") + j.str();
    }
    // The array is closed here, so an empty list of samples still gives a valid "samples":[].
    return JsonObject().add("schema_version", 1).addRaw("samples", list + "]").str();
}

} // namespace client
