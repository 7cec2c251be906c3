#include "tevo-relay/RelayProgram.h"

#include <algorithm>
#include <charconv>

namespace relay {
namespace {

template <typename T>
bool parseNumber(const std::string& s, T& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

} // namespace

std::optional<RelayOptions> parseRelayOptions(const std::vector<std::string>& args, std::string& error) {
    RelayOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help") {
            o.help = true;
            continue;
        }
        if (a == "--version") {
            o.version = true;
            continue;
        }
        static const char* const valued[] = {"--panel-port", "--app-port",      "--panel-key",
                                             "--panel-keys", "--app-key",       "--max-panels",
                                             "--max-apps",   "--hello-timeout", "--listen"};
        if (std::find(std::begin(valued), std::end(valued), a) == std::end(valued)) {
            error = a.rfind("--", 0) == 0 ? "unknown option " + a : "unexpected argument " + a;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = "option " + a + " needs a value";
            return std::nullopt;
        }
        const std::string& v = args[++i];
        bool good = true;
        RelaySettings& s = o.settings;
        if (a == "--panel-port") {
            good = parseNumber(v, s.panelPort);
        } else if (a == "--app-port") {
            good = parseNumber(v, s.appPort);
        } else if (a == "--panel-key") {
            o.panelKey = v;
            good = !v.empty();
        } else if (a == "--panel-keys") {
            o.panelKeys = v;
            good = !v.empty();
        } else if (a == "--app-key") {
            o.appKey = v;
            good = !v.empty();
        } else if (a == "--max-panels") {
            good = parseNumber(v, s.maxPanels) && s.maxPanels >= 1 && s.maxPanels <= 10'000;
        } else if (a == "--max-apps") {
            good = parseNumber(v, s.maxApps) && s.maxApps >= 1 && s.maxApps <= 10'000;
        } else if (a == "--hello-timeout") {
            unsigned seconds = 0;
            good = parseNumber(v, seconds) && seconds >= 1 && seconds <= 600;
            s.helloTimeout = std::chrono::seconds(seconds);
        } else if (a == "--listen") {
            s.listenAddress = v;
            good = !v.empty();
        }
        if (!good) {
            error = "bad value for " + a + ": " + v;
            return std::nullopt;
        }
    }
    if (!o.help && !o.version && (o.panelKey.empty() == o.panelKeys.empty() || o.appKey.empty())) {
        error = "--app-key and one of --panel-key or --panel-keys are needed";
        return std::nullopt;
    }
    if (o.settings.panelPort != 0 && o.settings.panelPort == o.settings.appPort) {
        error = "--panel-port and --app-port must differ";
        return std::nullopt;
    }
    return o;
}

std::string relayUsage() {
    return "usage: tevo-relay (--panel-key FILE | --panel-keys FILE) --app-key FILE [--listen ADDRESS] "
           "[--panel-port N] "
           "[--app-port N]\n"
           "                  [--max-panels N] [--max-apps N] [--hello-timeout S]\n"
           "       tevo-relay --help | --version\n"
           "\n"
           "Relays between boiler panels and their owners' applications over TLS with pre-shared keys. "
           "Panels\n"
           "connect to the panel port and say hello with their serial; applications (tevoctl --relay) "
           "connect to\n"
           "the application port with a key of their own and name the serial they want. The panel checks "
           "every\n"
           "login itself.\n"
           "\n"
           "Options:\n"
           "  --panel-key FILE     the panels' key: psk=HEX and psk_identity=NAME lines (the panel's "
           "remote.conf\n"
           "                       holds the same two); readable by its owner only\n"
           "  --panel-keys FILE    instead of --panel-key: a key per panel, one `identity serial key` line "
           "each\n"
           "                       (key in hex); a panel is accepted only for the serial of its key\n"
           "  --app-key FILE       the applications' key, in the same format; readable by its owner only\n"
           "  --listen ADDRESS     IPv4 address to listen on (default 0.0.0.0, every address)\n"
           "  --panel-port N       port for panels (default 1978)\n"
           "  --app-port N         port for applications (default 1979)\n"
           "  --max-panels N       panels served at once (default 64); more are turned away\n"
           "  --max-apps N         applications served at once (default 64); more are turned away\n"
           "  --hello-timeout S    seconds a new connection has to finish its handshake and say hello or "
           "name\n"
           "                       its panel (default 10)\n"
           "  --help, --version\n"
           "\n"
           "Panels coming and going are reported on standard error. SIGINT or SIGTERM ends the relay.\n"
           "Exit status: 0 ended by a signal, 1 a key or a port could not be used, 2 bad usage.\n";
}

} // namespace relay
