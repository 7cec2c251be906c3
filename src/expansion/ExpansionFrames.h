#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace expansion {

// What the GSM module asks, by the type byte that starts its request.
enum RequestType : std::uint8_t {
    kRequestFaults = 1,       // fault code and warnings
    kRequestTemperatures = 3, // water, room, outdoor and flue gas
    kRequestSetpoints = 4,    // POW_UST, TWAT_UST, TAIR_UST
    kRequestChange = 5,       // start/stop and new set-points
    kRequestNumbers = 6,      // may the module work with phone numbers
    kRequestState = 7,        // one code for the boiler's condition
};

// The flags byte of a change request and the bits of its result: each set flag is followed by one data byte,
// in the order of the bits.
enum ChangeBit : std::uint8_t {
    kChangeCommand = 1u << 0,
    kChangePower = 1u << 1,
    kChangeWater = 1u << 2,
    kChangeAir = 1u << 3,
    kChangeThermostat = 1u << 4,
};
inline constexpr std::uint8_t kChangeFieldMask = 0x1F;

inline constexpr std::uint8_t kCommandStop = 100;
inline constexpr std::uint8_t kCommandStart = 101;
inline constexpr std::uint8_t kThermostatOff = 0;
inline constexpr std::uint8_t kThermostatOn = 20;
inline constexpr std::uint8_t kNumbersAllowed = 100;
inline constexpr std::uint8_t kNumbersRefused = 101;

// The fault code when no fault is present, and the state codes after it.
inline constexpr std::uint8_t kCodeNoFault = 2;
inline constexpr std::uint8_t kCodeBurning = 101;
inline constexpr std::uint8_t kCodeIdle = 102;
inline constexpr std::uint8_t kCodeFireOut = 103;
inline constexpr std::uint8_t kCodeManualFiring = 104;

// The two bytes a failed or missing sensor reads as (0x7FBC little-endian).
inline constexpr std::uint16_t kFailedSensorWord = 0x7FBC;

// The module's requests arrive in chunks: what one read of the port brings. Longer chunks are no request.
inline constexpr std::size_t kMaxChunkBytes = 16;

// One request as it was framed: its type byte and data bytes, the checksum already checked and removed.
struct RequestMessage {
    std::array<std::uint8_t, kMaxChunkBytes> bytes{};
    std::size_t size = 0;

    std::span<const std::uint8_t> data() const { return {bytes.data(), size}; }
    std::uint8_t type() const { return bytes[0]; }
};

// Finds the first complete frame of a chunk and checks its checksum. Only the first frame counts: what
// follows it in the same chunk is ignored. A chunk that is empty, longer than kMaxChunkBytes, holds no
// complete frame or one whose checksum is wrong gives nothing.
std::optional<RequestMessage> parseRequestChunk(std::span<const std::uint8_t> chunk);

// The code of the first fault present, in the module's order of importance; kCodeNoFault without one.
std::uint8_t faultCode(std::uint32_t faults);
// The boiler's condition in one code: a fault, else the fire-out warning, else manual firing, else burning
// or idle by the combustion state.
std::uint8_t stateCode(std::uint32_t faults, std::uint32_t warnings, std::int32_t burnMode,
                       std::int32_t burnState);
// The warnings the module knows (fire out, flue gas hot, water cold), shifted up by one.
std::uint8_t warningByte(std::uint32_t warnings);
// A temperature as the module reads it: 16 bits, with every error code as kFailedSensorWord.
std::uint16_t temperatureWord(std::int32_t temperature);

} // namespace expansion
