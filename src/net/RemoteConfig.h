#pragma once

#include "net/RemoteLink.h"

#include <filesystem>
#include <optional>
#include <string>

namespace net {

// remote.conf in the device folder: where the remote server is and the panel's key for it.
//   host=relay.example.net     the server's name or IPv4 address
//   port=1978                  optional, 1978 when left out
//   psk=<32 to 64 hex digits>  the pre-shared key
//   psk_identity=<name>        the identity the key is known by
// Only its owner may read it. Without the file the remote link stays off.
struct RemoteConfigResult {
    enum class Status { Missing, Refused, Loaded };
    Status status = Status::Missing;
    std::optional<RemoteSettings> settings; // when Loaded
    std::string error;                      // when Refused: why, never the key
};

inline constexpr const char* remoteConfigName = "remote.conf";

RemoteConfigResult loadRemoteConfig(const std::filesystem::path& file);

} // namespace net
