/*
 * Encodes and decodes the relay's two-byte answer, and reads the serial out of the hello payload
 * that encodeHello builds.
 */
#include "protocol/Relay.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"

namespace protocol {

std::array<std::uint8_t, relayAnswerSize> encodeRelayAnswer(RelayAnswer a) {
    std::array<std::uint8_t, relayAnswerSize> out{};
    putU16(out, 0, static_cast<std::uint16_t>(a));
    return out;
}

std::optional<RelayAnswer> decodeRelayAnswer(std::span<const std::uint8_t> payload) {
    if (payload.size() != relayAnswerSize)
        return std::nullopt;
    const std::uint16_t v = getU16(payload, 0);
    // Full is the highest answer; a larger number is refused before the cast, so a new enumerator
    // must move this limit.
    if (v > static_cast<std::uint16_t>(RelayAnswer::Full))
        return std::nullopt;
    return static_cast<RelayAnswer>(v);
}

std::optional<std::uint32_t> decodeHello(std::span<const std::uint8_t> payload) {
    if (payload.size() != helloSize || getU16(payload, 0) != 0 || getU16(payload, 2) != deviceTypeCode)
        return std::nullopt;
    return getU32(payload, 4);
}

} // namespace protocol
