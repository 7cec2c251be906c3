#pragma once

#include "client/LanClient.h"
#include "tls/TlsConfig.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace mqttbridge {

// Where the panel is and how to log in to it: straight at host:port, or through a relay with its key.
struct PanelAddress {
    std::string host;
    std::uint16_t port = 0;
    std::optional<client::RelayAddress> relay;
    tls::PskCredentials relayKey;
    std::uint32_t serial = 0;
    std::uint32_t password = 0;
};

// The panel as the log names it (the key never appears).
std::string describePanel(const PanelAddress& panel);

enum class PanelFailure { Unreachable, LoginRefused };

// The one place the bridge gets its panel connection from: a client that is connected and logged in, or null
// with failure and error set.
std::unique_ptr<client::LanClient> openPanelSession(const PanelAddress& panel,
                                                    client::LanClient::Timeout timeout, PanelFailure& failure,
                                                    std::string& error);

} // namespace mqttbridge
