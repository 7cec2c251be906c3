/*
 * Opens a panel connection in two steps, connecting directly or through a relay and then logging
 * in, and hands the client over only when both succeed; it also words the panel's name for the
 * log.
 */
#include "tevo-mqtt/PanelSession.h"

#include "client/Presentation.h"

namespace mqttbridge {

std::string describePanel(const PanelAddress& panel) {
    // A relayed panel is named by its serial, since the host and port printed here are the
    // relay's.
    if (panel.relay)
        return std::to_string(panel.serial) + " through the relay " + panel.relay->host + ":" +
               std::to_string(panel.relay->port);
    return panel.host;
}

std::unique_ptr<client::LanClient> openPanelSession(const PanelAddress& panel,
                                                    client::LanClient::Timeout timeout, PanelFailure& failure,
                                                    std::string& error) {
    auto session = std::make_unique<client::LanClient>();
    // Preset for both early null returns below; only a refused login replaces it. It stays set on
    // success too, so callers must test the returned pointer, not this value.
    failure = PanelFailure::Unreachable;
    const bool connected =
        panel.relay ? session->connectThroughRelay(*panel.relay, panel.relayKey, panel.serial, timeout, error)
                    : session->connect(panel.host, panel.port, timeout, error);
    if (!connected)
        return nullptr;
    const auto login = session->login(panel.serial, panel.password, timeout, error);
    // An empty result means the login gave no verdict, so it counts as Unreachable, and it must be
    // ruled out before the dereference below.
    if (!login)
        return nullptr;
    if (*login != protocol::LoginResult::Accepted) {
        failure = PanelFailure::LoginRefused;
        error = std::string(client::loginRefusedText);
        return nullptr;
    }
    return session;
}

} // namespace mqttbridge
