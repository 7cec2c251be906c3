#pragma once

#include "protocol/Messages.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The once-a-minute history samples, as the panel keeps them in its ring file and as the extension command
// HISTORY_READ carries them. One layout for both, so that the file, the wire and every reader agree.
namespace protocol {

// Our own command, outside the codes the remote command set uses; only this panel answers it.
inline constexpr std::uint16_t historyReadCode = 202;

inline constexpr std::size_t historySampleSize = 34;

// A temperature field holds whole degrees below 0x4000 (negative ones included), a sensor's error code from
// 0x4000 up, 0x4000 itself meaning "not received" (no board frame yet, or the board link down), and
// historyTempAbsent for a circuit the plant does not have.
inline constexpr std::int16_t historyTempNotReceived = 0x4000;
inline constexpr std::int16_t historyTempAbsent = 0x7FFF;
constexpr bool historyTempValid(std::int16_t t) {
    return t < 0x4000;
}

enum class HistoryTemp : std::size_t {
    Water,
    Return,
    Fluegas,
    Room,
    Outdoor,
    Dhw,
    Valve1Water,
    Valve2Water,
    Count,
};
inline constexpr std::size_t historyTempCount = static_cast<std::size_t>(HistoryTemp::Count);

inline constexpr std::uint8_t historyAugerUnknown = 0xFF;

enum HistoryFlagBit : std::uint8_t {
    historyFlagLinkOk = 1u << 0,
};

struct HistorySample {
    std::uint32_t utcSeconds = 0; // since 1970, UTC
    std::int32_t localOffset = 0; // seconds the panel's local time was ahead of UTC
    std::array<std::int16_t, historyTempCount> temps{};
    std::uint8_t waterTarget = 0;                    // °C, the water set-point in force
    std::uint8_t burnerPower = 0;                    // %, the regulator's power level
    std::uint8_t burnState = 0;                      // the combustion state
    std::uint8_t fanPower = 0;                       // %
    std::uint8_t augerSeconds = historyAugerUnknown; // the auger's running seconds in the minute
    std::uint16_t faults = 0;
    std::uint16_t warnings = 0;
    std::uint8_t flags = 0;

    std::int16_t temp(HistoryTemp t) const { return temps[static_cast<std::size_t>(t)]; }
    std::int64_t localSeconds() const { return std::int64_t(utcSeconds) + localOffset; }
    bool operator==(const HistorySample&) const = default;
};

void encodeHistorySample(const HistorySample& s, std::span<std::uint8_t, historySampleSize> out);
HistorySample decodeHistorySample(std::span<const std::uint8_t, historySampleSize> in);

// HISTORY_READ arguments: u8 mode, u32 value, u16 the most samples wanted (at least 1).
inline constexpr std::size_t historyRequestSize = 7;
enum class HistoryFrom : std::uint8_t {
    Number = 0,      // value: the first sample number wanted (numbers only grow; a lost block leaves a gap)
    LocalTime = 1,   // value: the panel's local time as seconds since 1970: the oldest sample at or after it
    LastSeconds = 2, // value: seconds back from the newest sample's time
};
struct HistoryRequest {
    HistoryFrom from = HistoryFrom::Number;
    std::uint32_t value = 0;
    std::uint16_t maxSamples = 0;
};
std::vector<std::uint8_t> encodeHistoryRequest(const HistoryRequest& r);
std::optional<HistoryRequest> decodeHistoryRequest(std::span<const std::uint8_t> args);

// HISTORY_READ reply data: u32 number of the first sample in the page, u32 the number to ask for next,
// u32 the oldest number kept, u8 count, u8 sample size, then count samples. As many samples as fit one
// frame: a day of them comes in a few hundred replies.
inline constexpr std::size_t historyPageHeaderSize = 14;
inline constexpr std::size_t historyPageMaxSamples =
    (maxReplyData - historyPageHeaderSize) / historySampleSize;
struct HistoryPage {
    std::uint32_t firstNumber = 0;
    std::uint32_t nextNumber = 0;
    std::uint32_t oldestNumber = 0;
    std::vector<HistorySample> samples;
};
std::vector<std::uint8_t> encodeHistoryPage(const HistoryPage& page);
std::optional<HistoryPage> decodeHistoryPage(std::span<const std::uint8_t> data);

} // namespace protocol
