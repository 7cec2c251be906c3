/*
 * Runs the relay from command line to exit. The options are parsed, the keys read and the server
 * opened in that order, and the first failure ends the program with 2 for bad usage or 1 for a key
 * or port. run then holds the main thread until the signal watcher calls stop. server and
 * stopAsked carry the signal to the relay.
 */
#include "platform/SignalWatcher.h"
#include "tevo-relay/PanelKeys.h"
#include "tevo-relay/RelayProgram.h"
#include "tls/KeyFile.h"

#include <iostream>
#include <memory>

int main(int argc, char** argv) {
    std::string error;
    const auto options = relay::parseRelayOptions({argv + 1, argv + argc}, error);
    if (!options) {
        std::cerr << error << "\n";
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
    // Covers a signal that comes while keys are read or ports opened, when server is still null:
    // the handler can only set this flag, and main tests it after storing the pointer. Storing
    // first matters, since a signal between a test and a later store would be lost.
    std::atomic<bool> stopAsked{false};
    platform::SignalWatcher signals([&](int) {
        stopAsked = true;
        if (relay::RelayServer* s = server.load())
            s->stop();
    });
    std::optional<tls::PskCredentials> panelKey;
    std::optional<std::vector<relay::PanelKey>> panelKeys;
    if (!options->panelKeys.empty())
        panelKeys = relay::readPanelKeys(options->panelKeys, error);
    else
        panelKey = tls::readPskFile(options->panelKey, error);
    if (!panelKey && !panelKeys) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 1;
    }
    const auto appKey = tls::readPskFile(options->appKey, error);
    if (!appKey) {
        std::cerr << "tevo-relay: " << error << "\n";
        return 1;
    }
    const auto log = [](const std::string& line) { std::cerr << "tevo-relay: " << line << std::endl; };
    auto made = panelKeys ? std::make_unique<relay::RelayServer>(options->settings, *panelKeys, *appKey, log)
                          : std::make_unique<relay::RelayServer>(options->settings, *panelKey, *appKey, log);
    panelKey.reset();
    panelKeys.reset();
    relay::RelayServer& relayServer = *made;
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
