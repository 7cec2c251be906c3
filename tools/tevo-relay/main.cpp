#include "platform/SignalWatcher.h"
#include "tevo-relay/RelayProgram.h"
#include "tls/KeyFile.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    std::string error;
    const auto options = relay::parseRelayOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 2;
    }
    if (options->help) {
        std::cout << relay::relayUsage();
        return 0;
    }
    if (options->version) {
        std::cout << "tevo-relay " << TEVO_VERSION << "\n";
        return 0;
    }
    // Blocks SIGINT and SIGTERM before any other thread exists; the watcher ends the relay's loop.
    std::atomic<relay::RelayServer*> server{nullptr};
    std::atomic<bool> stopAsked{false};
    platform::SignalWatcher signals([&](int) {
        stopAsked = true;
        if (relay::RelayServer* s = server.load())
            s->stop();
    });
    const auto panelKey = tls::readPskFile(options->panelKey, error);
    if (!panelKey) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 1;
    }
    const auto appKey = tls::readPskFile(options->appKey, error);
    if (!appKey) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 1;
    }
    relay::RelayServer relayServer(options->settings, *panelKey, *appKey, [](const std::string& line) {
        std::cerr << "tevo-relay: " << line << std::endl;
    });
    if (!relayServer.open(error)) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 1;
    }
    std::cerr << "tevo-relay: panels on port " << relayServer.panelPort() << ", applications on port "
              << relayServer.appPort() << std::endl;
    server.store(&relayServer);
    if (stopAsked.load())
        relayServer.stop();
    relayServer.run();
    server.store(nullptr);
    return 0;
}
