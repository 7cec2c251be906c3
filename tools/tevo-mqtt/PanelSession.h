#pragma once

#include "client/LanClient.h"

#include <cstdint>
#include <memory>
#include <string>

namespace mqttbridge {

// Where the panel is and how to log in to it.
struct PanelAddress {
    std::string host;
    std::uint16_t port = 0;
    std::uint32_t serial = 0;
    std::uint32_t password = 0;
};

enum class PanelFailure { Unreachable, LoginRefused };

// The one place the bridge gets its panel connection from: a client that is connected and logged in, or null
// with failure and error set.
std::unique_ptr<client::LanClient> openPanelSession(const PanelAddress& panel,
                                                    client::LanClient::Timeout timeout, PanelFailure& failure,
                                                    std::string& error);

} // namespace mqttbridge
