#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace protocol {

inline constexpr std::size_t discoverySize = 7;
inline constexpr std::uint16_t anyDeviceType = 0xFFFF;
inline constexpr std::uint32_t anySerial = 0xFFFFFFFF;
inline constexpr std::uint16_t defaultLanPort = 1977;
inline constexpr std::uint16_t defaultDiscoveryPort = 1981;

std::array<std::uint8_t, discoverySize> encodeDiscoveryRequest(std::uint16_t deviceType,
                                                               std::uint32_t serial);
std::array<std::uint8_t, discoverySize> encodeDiscoveryAnswer(std::uint32_t serial);

// Whether a panel with this serial answers the datagram: exactly 7 bytes, and either a request (byte 0 = 1)
// for this device type and this serial or any serial, or a request for any device and any serial whatever
// byte 0.
bool discoveryWantsAnswer(std::span<const std::uint8_t> datagram, std::uint32_t serial);

// The serial of an answer datagram from a panel of this kind.
std::optional<std::uint32_t> decodeDiscoveryAnswer(std::span<const std::uint8_t> datagram);

} // namespace protocol
