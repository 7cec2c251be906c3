#pragma once

#include "protocol/Messages.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// The panel's replies as people and scripts read them: text (temperatures in °C, failed sensors named, the
// panel's own fault and warning texts) or one JSON object. The JSON follows the schemas in
// tools/tevoctl/schemas: snake_case keys, a failed or absent sensor as null with its code in sensor_errors,
// the panel's local time in ISO 8601 without a zone (the wire has none).
// The JSON's version: raised when a key is removed, renamed or changes its meaning; new keys keep it.
inline constexpr std::int64_t jsonSchemaVersion = 1;
std::string statusText(const protocol::StatusReport& r);
std::string statusJson(const protocol::StatusReport& r);

// The names the texts and JSON above give a combustion state, burn mode, heat mode and fuel ("unknown-N" for
// a value out of the table); parse* map a name back, empty when it is none of them.
std::string burnStateName(std::int32_t v);
std::string burnModeName(std::int32_t v);
std::string heatModeName(std::int32_t v);
std::string fuelName(std::int32_t v);
std::optional<std::int32_t> parseHeatMode(std::string_view name);
std::optional<std::int32_t> parseFuel(std::string_view name);
inline constexpr std::int32_t heatModeCount = 4;

// GET_INFO's 7 bytes; empty when they are not 7.
std::optional<std::string> infoText(std::span<const std::uint8_t> data);
std::optional<std::string> infoJson(std::span<const std::uint8_t> data);

std::string scheduleText(const protocol::ScheduleBlock& b);
std::string scheduleJson(const protocol::ScheduleBlock& b);

// A command's result code by its name (OK, REJECTED, ...), UNKNOWN for a code the protocol does not have.
const char* commandResultName(std::uint16_t result);

std::string eventText(const protocol::StateEvent& e);

// What a refused login means. The panel's answer is the same for a wrong serial or password and for a login
// refused because of too many recent failures, so the text names both.
inline constexpr std::string_view loginRefusedText =
    "login refused: wrong serial or password, or too many recent attempts (wait a minute)";
std::string eventJson(const protocol::StateEvent& e);

// The fault and warning texts a word stands for, in bit order.
std::vector<std::string> faultTexts(std::uint16_t faultWord);
std::vector<std::string> warningTexts(std::uint16_t warningWord);
// Such texts on one line, separated by "; "; "none" for none.
std::string joinedTexts(const std::vector<std::string>& texts);

// A day program as set-schedule takes it and scheduleText prints it: "-" for none, else periods separated by
// commas, each "BEGIN-END" followed by any of ":air=T", ":water=T" and ":pause" (the set-points the period
// uses). Empty on a syntax error.
std::optional<std::vector<protocol::SchedulePeriod>> parseProgram(std::string_view text);
std::string formatProgram(const std::vector<protocol::SchedulePeriod>& periods);
// Seven program numbers 1..4 or "-", Monday first, separated by commas; on the wire 0..3 and 4.
std::optional<std::array<std::uint8_t, 7>> parseWeekdays(std::string_view text);

} // namespace client
