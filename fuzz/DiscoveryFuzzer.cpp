// Any UDP datagram on the discovery port, and any datagram a client takes for an answer.
#include "FuzzSupport.h"
#include "protocol/Discovery.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> datagram(data, size);
    constexpr std::uint32_t serial = 7;
    if (protocol::discoveryWantsAnswer(datagram, serial))
        fuzz::check(size == protocol::discoverySize);
    if (const auto answered = protocol::decodeDiscoveryAnswer(datagram)) {
        fuzz::check(size == protocol::discoverySize);
        const auto again = protocol::encodeDiscoveryAnswer(*answered);
        fuzz::check(protocol::decodeDiscoveryAnswer(again) == answered);
    }
    // A panel never answers its own answer.
    fuzz::check(!protocol::discoveryWantsAnswer(protocol::encodeDiscoveryAnswer(serial), serial));
    return 0;
}
