#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace protocol {

// Our own commands beside the protocol's set, answered only by this panel; older applications never send
// them and other panels answer NO_SUCH_COMMAND.
inline constexpr std::uint16_t GET_FUEL = 200;      // no arguments; replies a FuelBlock
inline constexpr std::uint16_t RECORD_REFILL = 201; // RefillRequest; replies the FuelBlock after it

inline constexpr std::size_t fuelBlockSize = 102;
inline constexpr std::size_t refillRequestSize = 5;
inline constexpr std::uint32_t fuelUnknown = 0xFFFFFFFF;

// The fuel counters in whole units: grams, watt-hours, minutes.
struct FuelBlock {
    std::uint8_t fuel = 0;
    std::uint8_t wormSpeed = 0;
    bool calibrationNeeded = true;
    bool stockKnown = false;
    bool lowStock = false;
    bool calibratedNow = false; // a refill's reply: the two refills measured the capacity
    std::uint32_t gramsPerHour = 0;
    std::array<std::uint64_t, 3> totalGrams{};
    std::array<std::uint32_t, 3> todayGrams{};
    std::array<std::uint32_t, 3> yesterdayGrams{};
    std::array<std::uint32_t, 3> weekGrams{};
    std::uint64_t heatTotalWh = 0;
    std::uint32_t heatTodayWh = 0;
    std::uint32_t stockGrams = 0;
    std::uint32_t hopperGrams = 0;
    std::uint32_t rateGramsPerHour = fuelUnknown; // fuelUnknown: not yet known
    std::uint32_t minutesLeft = fuelUnknown;
    std::uint32_t lowGrams = 0;
    std::uint16_t lowHours = 0;

    bool operator==(const FuelBlock&) const = default;
};

std::vector<std::uint8_t> encodeFuelBlock(const FuelBlock& b);
// Exactly fuelBlockSize bytes of layout 1; anything else is refused.
std::optional<FuelBlock> decodeFuelBlock(std::span<const std::uint8_t> data);

// A refill: grams added (0: not said) and whether the hopper is full now.
struct RefillRequest {
    std::uint32_t gramsAdded = 0;
    bool full = false;

    bool operator==(const RefillRequest&) const = default;
};
std::array<std::uint8_t, refillRequestSize> encodeRefillRequest(const RefillRequest& r);
std::optional<RefillRequest> decodeRefillRequest(std::span<const std::uint8_t> data);

} // namespace protocol
