#include "tevo-mqtt/PanelSession.h"

namespace mqttbridge {

std::unique_ptr<client::LanClient> openPanelSession(const PanelAddress& panel,
                                                    client::LanClient::Timeout timeout, PanelFailure& failure,
                                                    std::string& error) {
    auto session = std::make_unique<client::LanClient>();
    failure = PanelFailure::Unreachable;
    if (!session->connect(panel.host, panel.port, timeout, error))
        return nullptr;
    const auto login = session->login(panel.serial, panel.password, timeout, error);
    if (!login)
        return nullptr;
    if (*login != protocol::LoginResult::Accepted) {
        failure = PanelFailure::LoginRefused;
        error = "the panel refused the login (wrong serial or password)";
        return nullptr;
    }
    return session;
}

} // namespace mqttbridge
