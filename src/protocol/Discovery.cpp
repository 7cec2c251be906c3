/*
 * Builds and checks the 7-byte datagrams used to find a panel: byte 0 tells a request (1) from an
 * answer (2), bytes 1..2 hold the device type and bytes 3..6 the serial.
 */
#include "protocol/Discovery.h"

#include "protocol/Bytes.h"
#include "protocol/Frame.h"

namespace protocol {

std::array<std::uint8_t, discoverySize> encodeDiscoveryRequest(std::uint16_t deviceType,
                                                               std::uint32_t serial) {
    std::array<std::uint8_t, discoverySize> out{1};
    putU16(out, 1, deviceType);
    putU32(out, 3, serial);
    return out;
}

std::array<std::uint8_t, discoverySize> encodeDiscoveryAnswer(std::uint32_t serial) {
    std::array<std::uint8_t, discoverySize> out{2};
    putU16(out, 1, deviceTypeCode);
    putU32(out, 3, serial);
    return out;
}

bool discoveryWantsAnswer(std::span<const std::uint8_t> d, std::uint32_t serial) {
    if (d.size() != discoverySize)
        return false;
    const std::uint16_t type = getU16(d, 1);
    const std::uint32_t wanted = getU32(d, 3);
    if (type == anyDeviceType && wanted == anySerial)
        return true;
    return d[0] == 1 && type == deviceTypeCode && (wanted == serial || wanted == anySerial);
}

std::optional<std::uint32_t> decodeDiscoveryAnswer(std::span<const std::uint8_t> d) {
    // The size is tested first, which keeps the reads of bytes 0..2 in bounds. A request has 1 in
    // byte 0 and is refused here, even when it names this device type.
    if (d.size() != discoverySize || d[0] != 2 || getU16(d, 1) != deviceTypeCode)
        return std::nullopt;
    return getU32(d, 3);
}

} // namespace protocol
