/*
 * Decodes the module's framed requests and translates the boiler's condition into the codes and
 * words it reads. parseRequestChunk works on one chunk at a time and keeps nothing between calls,
 * so a frame split over two chunks is not joined. The other functions are plain conversions, with
 * stateCode building on faultCode.
 */
#include "expansion/ExpansionFrames.h"

#include "runtime/PlantState.h"
#include "runtime/Slip.h"

namespace expansion {

using namespace runtime;

std::optional<RequestMessage> parseRequestChunk(std::span<const std::uint8_t> chunk) {
    if (chunk.empty() || chunk.size() > kMaxChunkBytes)
        return std::nullopt;
    RequestMessage msg;
    bool inFrame = false;
    bool escape = false;
    bool done = false;
    // After a drop, bytes are ignored until the next end marker opens a new frame.
    const auto dropFrame = [&] {
        inFrame = false;
        escape = false;
        msg.size = 0;
    };
    for (const std::uint8_t b : chunk) {
        if (b == slip::kEnd) {
            // An end marker closes a frame that has content and otherwise opens one, so repeated
            // markers before a request do no harm.
            if (inFrame && msg.size > 0) {
                done = true;
                break;
            }
            inFrame = true;
            escape = false;
            msg.size = 0;
        } else if (b == slip::kEsc) {
            if (inFrame && !escape)
                escape = true;
            else
                dropFrame();
        } else if (inFrame) {
            std::uint8_t value = b;
            if (escape) {
                escape = false;
                const auto original = slip::unescaped(b);
                if (!original) {
                    dropFrame();
                    continue;
                }
                value = *original;
            }
            // A chunk is at most as long as the buffer, so a frame inside it always fits.
            msg.bytes[msg.size++] = value;
        }
    }
    // A type byte and the checksum at the least.
    if (!done || msg.size < 2)
        return std::nullopt;
    // The last byte is the checksum over all bytes before it, the type byte included. Removing it
    // leaves at least one byte, so type() has something to read.
    const std::size_t dataBytes = msg.size - 1;
    if (slip::checksum({msg.bytes.data(), dataBytes}) != msg.bytes[dataBytes])
        return std::nullopt;
    msg.size = dataBytes;
    return msg;
}

std::uint8_t faultCode(std::uint32_t faults) {
    struct Row {
        std::uint32_t bit;
        std::uint8_t code;
    };
    // The position in the table decides, not the number: a jammed auger together with overheating
    // reports 110, not 105.
    static constexpr Row order[] = {
        {kFaultEmergencyThermostat, 109},
        {kFaultAugerJammed, 110},
        {kFaultOverheat, 105},
        {kFaultWaterSensor, 106},
        {kFaultFluegasSensor, 107},
        {kFaultFuse, 108},
        {kFaultHeatingSensorSeparator, 112},
        {kFaultRoomSensorSeparator, 113},
    };
    for (const Row& r : order)
        if (faults & r.bit)
            return r.code;
    return kCodeNoFault;
}

std::uint8_t stateCode(std::uint32_t faults, std::uint32_t warnings, std::int32_t burnMode,
                       std::int32_t burnState) {
    const std::uint8_t fault = faultCode(faults);
    if (fault != kCodeNoFault)
        return fault;
    if (warnings & kWarnFireOut)
        return kCodeFireOut;
    if (burnMode == 2)
        return kCodeManualFiring;
    switch (burnState) {
    case kStateIgnition:
    case kStateBurning:
    case kStateRevive:
    case kStatePause:
        return kCodeBurning;
    default:
        return kCodeIdle;
    }
}

std::uint8_t warningByte(std::uint32_t warnings) {
    // Keeps the lowest three bits: warnings 0b101 become 0b1010.
    return static_cast<std::uint8_t>((warnings & 0x7u) << 1);
}

std::uint16_t temperatureWord(std::int32_t temperature) {
    if (!isValidTemp(temperature))
        return kFailedSensorWord;
    // Negative temperatures go out in two's complement, -5 as 0xFFFB.
    return static_cast<std::uint16_t>(temperature);
}

} // namespace expansion
