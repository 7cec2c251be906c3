/*
 * Derives the Ethernet address from the boiler's serial and keeps the network driver's stored
 * settings at the required values, flushing a key only after a successful write.
 */
#include "settings/NetworkIdentity.h"

#include <cstdio>

namespace settings {

std::string macAddressFor(std::int32_t SERIAL) {
    // Going through unsigned makes a negative serial well defined too. SERIAL 0x1234 gives swapped
    // 0x3412 and the address 00800F033412.
    const auto low16 = static_cast<std::uint16_t>(static_cast<std::uint32_t>(SERIAL) & 0xFFFFu);
    const unsigned swapped = static_cast<unsigned>(((low16 & 0xFFu) << 8) | (low16 >> 8));
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04x", swapped);
    return std::string("00800F03") + digits;
}

void applyMacAddress(platform::KeyValueStore& store, std::int32_t SERIAL) {
    if (!store.hasKey(ethernetKey))
        return;
    // The driver's current value is read first as the driver expects; the answer does not matter.
    (void)store.readString(ethernetKey, networkAddressName);
    if (store.writeString(ethernetKey, networkAddressName, macAddressFor(SERIAL)))
        store.flush(ethernetKey);
}

bool applyLinkSettings(platform::KeyValueStore& store) {
    static constexpr platform::KeyNumber required[] = {
        {ethernetKey, linkModeName, requiredLinkMode},
        {tcpIpKey, enableDhcpName, requiredEnableDhcp},
    };
    bool changed = false;
    for (const auto& r : required) {
        if (!store.hasKey(r.key))
            continue;
        const auto current = store.readNumber(r.key, r.name);
        // A value that already matches is not rewritten, so it does not count as a change.
        if (!current || *current == r.value)
            continue;
        // A failed write leaves changed as it is, and the loop goes on to the next setting.
        if (store.writeNumber(r.key, r.name, r.value)) {
            store.flush(r.key);
            changed = true;
        }
    }
    return changed;
}

} // namespace settings
