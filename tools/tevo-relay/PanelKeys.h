#pragma once

#include "tls/TlsConfig.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace relay {

// One panel's own key: the identity it is known by and the only serial it may say hello as.
struct PanelKey {
    tls::PskCredentials psk;
    std::uint32_t serial = 0;
};

// Reads the --panel-keys file: one `identity serial key` line a panel (the key as 16..32 bytes in hex), blank
// lines and lines starting with # skipped. Refused (error says why, never a key) when others may read it, a
// line is malformed, or an identity or a serial appears twice.
std::optional<std::vector<PanelKey>> readPanelKeys(const std::filesystem::path& file, std::string& error);

} // namespace relay
