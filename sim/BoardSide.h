#pragma once

#include "sim/PlantModel.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace sim {

// The power board's own side of the link: its measurement frames and its reading of the panel's commands.
// SLIP framing is the shared runtime::slip codec; this is only the data inside the frames.

inline constexpr std::uint16_t kBoard1000 = 0x1000; // whole degrees
inline constexpr std::uint16_t kBoard1100 = 0x1100; // quarter degrees, the flue gas whole
inline constexpr std::uint16_t kBoard2200 = 0x2200; // quarter degrees, even layout, one mixing valve

bool isBoardVariant(std::uint16_t variant);

struct BoardFrame {
    static constexpr std::size_t kMaxBytes = 27;

    std::array<std::uint8_t, kMaxBytes> bytes{};
    std::size_t size = 0;

    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};

// One measurement frame of a board of the given variant (1000, 1100 or 2200; anything else is taken as
// 1000). Temperatures are rounded to the board's resolution; a failed sensor sends its error code. Only a
// 2200 board can see the mains phasing, so the other variants always send status bit 7 clear.
BoardFrame encodeBoardFrame(std::uint16_t variant, const SensorSample& sample);

// A command frame as the board reads it.
struct BoardCommand {
    BoardOutputs outputs;
    std::uint16_t outputWord = 0;
    int heatingPumpSpeed = -1; // only the 8-byte frame carries it
    int wormSpeed = 0;
    int wormOvcCurrent = 0;
    int wormOvcTimeout = 0;
    std::size_t size = 0; // 7 or 8 data bytes
};

// Reads a 7-byte or an 8-byte command frame (checksum already removed); nothing for any other length. The
// shape follows the length, as a board must read what the panel sends before it has learnt the variant.
std::optional<BoardCommand> decodeCommandFrame(std::span<const std::uint8_t> data);

} // namespace sim
