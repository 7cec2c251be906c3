#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace client {

struct DiscoveredPanel {
    std::string address; // where the answer came from
    std::uint32_t serial = 0;
    bool operator==(const DiscoveredPanel&) const = default;
};

// Sends one discovery request (any panel, any serial) to address:port and lists the panels that answer within
// the time-out, each once. The address may be a broadcast address. False when the request could not be sent
// (error says why).
bool discoverPanels(const std::string& address, std::uint16_t port, std::chrono::milliseconds timeout,
                    std::vector<DiscoveredPanel>& found, std::string& error);

} // namespace client
