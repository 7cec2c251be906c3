#pragma once

#include "runtime/PlantState.h"
#include "settings/Settings.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace runtime {

// The frames of the power board and of the panel's answers, without their SLIP framing. Every field is
// little-endian.

// The variant word at the start of a board frame; nothing when the frame is too short to hold one.
inline std::optional<std::uint16_t> boardFrameVariant(std::span<const std::uint8_t> data) {
    if (data.size() < 2)
        return std::nullopt;
    return static_cast<std::uint16_t>(data[0] | (data[1] << 8));
}

// Data bytes (checksum excluded) of a board frame of a known variant; 0 for any other variant word.
std::size_t boardFrameSize(std::uint16_t variant);

// Stores the readings of a frame of a known variant into plant: the temperatures with the user's sensor
// corrections, waterTempQ, roomTempQ and boardStatus. A board of variant 0x2200 has no second mixing valve,
// so VLV2_MODE is switched off in memory (the settings file is not written). Returns false and changes
// nothing for another variant or a frame shorter than its layout; longer frames are read as far as the
// layout goes. Neither boardVariant nor linkOk is touched. The caller holds plantLock.
bool storeBoardReadings(std::span<const std::uint8_t> data, settings::UserSettings& user, PlantState& plant);

// What one command frame carries, read without a lock from fields that are each one word.
struct BoardOutputs {
    std::int32_t heatingPumpOn = 0;
    std::int32_t dhwPumpOn = 0;
    std::int32_t circPumpOn = 0;
    std::int32_t augerOn = 0;
    std::int32_t fanPower = 0;
    std::int32_t exhaustFanPower = 0;
    std::uint16_t valveOutputs = 0;

    bool operator==(const BoardOutputs&) const = default;
};

// The three auger-drive service settings, sent as stored.
struct AugerDrive {
    std::int32_t WORM_SPEED = 0;
    std::int32_t WORM_OVC_CUR = 0;
    std::int32_t WORM_OVC_TOUT = 0;

    bool operator==(const AugerDrive&) const = default;
};

// The outputs are SharedWords, read here without a lock; the auger-drive settings are plain fields read
// with single-word relaxed loads while the loaders may write them. Inline, so that the caller gets the
// fields in place: the time warp reads them after every timer event.
inline BoardOutputs loadBoardOutputs(PlantState& plant) {
    return {plant.heatingPumpOn, plant.dhwPumpOn,       plant.circPumpOn,  plant.augerOn,
            plant.fanPower,      plant.exhaustFanPower, plant.valveOutputs};
}

inline AugerDrive loadAugerDrive(settings::ServiceSettings& service) {
    auto load = [](std::int32_t& field) {
        return std::atomic_ref<std::int32_t>(field).load(std::memory_order_relaxed);
    };
    return {load(service.WORM_SPEED), load(service.WORM_OVC_CUR), load(service.WORM_OVC_TOUT)};
}

struct CommandFrame {
    static constexpr std::size_t kMaxBytes = 8;

    std::array<std::uint8_t, kMaxBytes> bytes{};
    std::size_t size = 0;

    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
};

// The 8-byte frame for a board of variant 0x2200, the 7-byte frame for every other variant word and
// before the board has sent anything (variant 0).
CommandFrame buildCommandFrame(std::uint16_t boardVariant, const BoardOutputs& outputs,
                               const AugerDrive& drive);

} // namespace runtime
