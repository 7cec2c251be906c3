#pragma once

#include "platform/KeyValueStore.h"

#include <cstdint>
#include <string>

namespace settings {

inline constexpr const char* ethernetKey = "Comm\\lan9220\\Parms";
inline constexpr const char* tcpIpKey = "Comm\\lan9220\\Parms\\TcpIp";
inline constexpr const char* networkAddressName = "NetworkAddress";
inline constexpr const char* linkModeName = "LinkMode";
inline constexpr const char* enableDhcpName = "EnableDHCP";
inline constexpr std::uint32_t requiredLinkMode = 127;
inline constexpr std::uint32_t requiredEnableDhcp = 1;

// The Ethernet address of a boiler, twelve hex digits: 00800F03, then the serial's low byte, then its second
// byte. Higher bits of SERIAL take no part, so boilers whose serials differ in the low 16 bits never clash.
std::string macAddressFor(std::int32_t SERIAL);

// Writes the address derived from SERIAL into the driver's settings, even when unchanged. Does nothing when
// the driver's key is missing; failures are not reported.
void applyMacAddress(platform::KeyValueStore& store, std::int32_t SERIAL);

// Makes sure the driver runs with the link mode and DHCP the remote access needs. A value that cannot be read
// is left alone. Returns whether anything was changed (the change takes effect at the next restart).
bool applyLinkSettings(platform::KeyValueStore& store);

} // namespace settings
