#pragma once

#include "records/FuelBook.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace records {

// The feature's file in the device folder: its settings and counters as "KEY=numbers" lines. Neither the
// card copies nor the factory reset know it, and user.cfg and service.cfg keep their formats.
inline constexpr const char* fuelFileName = "fuel.cfg";

struct FuelFileData {
    FuelSettings settings;
    FuelCounters counters;

    bool operator==(const FuelFileData&) const = default;
};

std::string formatFuelFile(const FuelFileData& data);
// Lines that are not understood or hold values out of range are skipped, leaving the defaults.
FuelFileData parseFuelFile(std::string_view text);

// Reads the file; false (and the defaults) when it is missing or unreadable.
bool loadFuelFile(const std::filesystem::path& path, FuelFileData& data);
// Replaces the file atomically; false with errno set when the folder is full or read-only.
bool saveFuelFile(const std::filesystem::path& path, const FuelFileData& data);

} // namespace records
