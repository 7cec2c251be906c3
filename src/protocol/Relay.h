#pragma once

#include "protocol/Frame.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace protocol {

// The relay's ports: panels keep their link on the first, applications reach them through the second.
inline constexpr std::uint16_t defaultRelayPanelPort = 1978;
inline constexpr std::uint16_t defaultRelayAppPort = 1979;

// An application's first frame to the relay names the panel it wants, in the layout of the panel's own hello
// (u16 0, u16 device type 3, u32 serial); the relay answers with one (2, 3) frame holding a u16 result.
// After an answer of Joined every frame travels unchanged between the application and that panel.
namespace kind {
inline constexpr MessageKind relaySelect = hello;
inline constexpr MessageKind relayAnswer{2, 3};
} // namespace kind

enum class RelayAnswer : std::uint16_t {
    Joined = 0,
    NoSuchPanel = 1, // no panel with that serial is connected to the relay now
    Full = 2,        // the relay serves as many applications as it may
};

inline constexpr std::size_t relayAnswerSize = 2;

std::array<std::uint8_t, relayAnswerSize> encodeRelayAnswer(RelayAnswer a);
std::optional<RelayAnswer> decodeRelayAnswer(std::span<const std::uint8_t> payload);

// The serial a hello or a relay selection names, when its payload is well formed (8 bytes, tag 0, device
// type 3).
std::optional<std::uint32_t> decodeHello(std::span<const std::uint8_t> payload);

} // namespace protocol
