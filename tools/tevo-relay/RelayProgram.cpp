/*
 * Turns the relay's command line into a RelayOptions and supplies the help text. The option
 * table's setters write straight into the result while the parser runs; checks that involve
 * several options follow once everything is in. Whichever step fails leaves a line in error and an
 * empty result, and main prints that line before it exits with 2.
 */
#include "tevo-relay/RelayProgram.h"

#include "cli/OptionParser.h"

namespace relay {

std::optional<RelayOptions> parseRelayOptions(const std::vector<std::string>& args, std::string& error) {
    RelayOptions o;
    RelaySettings& s = o.settings;
    unsigned helloSeconds = 0;
    using cli::nonEmpty;
    // The setters in this table hold references to o, s and helloSeconds, so the parser must not
    // outlive this call. Defaults come from RelaySettings: an option that is not given leaves its
    // field alone.
    const cli::OptionParser parser(
        "tevo-relay", {
                          {"--panel-port", "N", "", cli::number<std::uint16_t>(s.panelPort, 0, 65535)},
                          {"--app-port", "N", "", cli::number<std::uint16_t>(s.appPort, 0, 65535)},
                          {"--panel-key", "FILE", "", nonEmpty(o.panelKey)},
                          {"--panel-keys", "FILE", "", nonEmpty(o.panelKeys)},
                          {"--app-key", "FILE", "", nonEmpty(o.appKey)},
                          {"--max-panels", "N", "", cli::number<std::size_t>(s.maxPanels, 1, 10'000)},
                          {"--max-apps", "N", "", cli::number<std::size_t>(s.maxApps, 1, 10'000)},
                          {"--hello-timeout", "S", "",
                           [&](const std::string& v) {
                               // The settings field is a duration, so the number is parsed into
                               // helloSeconds first. The comma expression then stores it and
                               // yields true: 30 becomes 30 seconds, while 601 fails the range and
                               // leaves helloTimeout as it was.
                               return cli::parseNumber(v, helloSeconds, 1u, 600u) &&
                                      (s.helloTimeout = std::chrono::seconds(helloSeconds), true);
                           }},
                          {"--listen", "ADDRESS", "", nonEmpty(s.listenAddress)},
                          {"--help", "", "", cli::flag(o.help)},
                          {"--version", "", "", cli::flag(o.version)},
                      });
    const auto parsed = parser.parse(args, error);
    if (!parsed || !parser.checkWords(*parsed, 0, error))
        return std::nullopt;
    // The two empty() results are equal when both panel key options are given and also when
    // neither is, so one comparison refuses both cases. --help and --version skip the check and
    // work without key files.
    if (!o.help && !o.version && (o.panelKey.empty() == o.panelKeys.empty() || o.appKey.empty())) {
        error = "tevo-relay: --app-key and one of --panel-key or --panel-keys are needed";
        return std::nullopt;
    }
    // Zero is exempt: two ports of 0 pass, while 1979 given for both is refused.
    if (o.settings.panelPort != 0 && o.settings.panelPort == o.settings.appPort) {
        error = "tevo-relay: --panel-port and --app-port must differ";
        return std::nullopt;
    }
    return o;
}

std::string relayUsage() {
    // Defaults and exit statuses are typed in by hand: a change in RelaySettings or in the returns
    // of main has to be repeated here.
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
           "  -h, --help, --version\n"
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "\n"
           "Panels coming and going are reported on standard error. SIGINT or SIGTERM ends the relay.\n"
           "Exit status: 0 ended by a signal, 1 a key or a port could not be used, 2 bad usage.\n";
}

} // namespace relay
