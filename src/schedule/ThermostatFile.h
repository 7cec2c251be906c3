#pragma once

#include "platform/Sync.h"
#include "schedule/Thermostat.h"
#include "settings/SettingsCatalogue.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace schedule {

inline constexpr const char* thermostatFileName = "tmstat.cfg";

// A period's set-points stand in for TAIR_UST and TWAT_UST, so they take those keys' ranges.
settings::ValueRange periodAirRange();
settings::ValueRange periodWaterRange();

// ENABLE 0, every program empty, no program on any weekday. Takes scheduleLock.
void resetThermostat(ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock);

// Replaces the programs with "tmstat.cfg", holding scheduleLock throughout. Bad periods are dropped one by
// one and a program that is invalid once sorted is emptied; a missing file, or one without its begin or end
// marker, leaves the defaults.
void loadThermostat(ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                    const std::filesystem::path& configDir);

// The same rules applied to a text already in memory (no lock taken).
void parseThermostat(ThermostatPrograms& programs, std::string_view text);

// The file text: nesting by tabs, all four programs, empty ones included.
std::string formatThermostat(const ThermostatPrograms& programs);

// Writes "tmstat.cfg" from memory under scheduleLock, replacing the old file atomically. Returns false when
// it could not be written; the next save writes it again.
bool saveThermostat(const ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                    const std::filesystem::path& configDir);

// Orders the periods by TIME_BEGIN; periods that begin together keep their order.
void sortProgram(ThermostatProgram& program);

// Whether a sorted program is valid: every period within its hours, and each beginning at or after the end of
// the one before. The empty program is valid.
bool checkProgram(const ThermostatProgram& program);

} // namespace schedule
