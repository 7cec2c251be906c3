/*
 * Turns the command line into checked BridgeOptions and runs the bridge with them. The option
 * handlers store each value as the parser meets it; the rules between options and the files they
 * name are checked afterwards, one at a time, and the first failure fills the shared error string
 * and ends the work with an empty result. run prints that error and maps the outcome to an exit
 * status. Secrets come from files or the environment, not from option values, and error texts
 * carry file names and reasons.
 */
#include "tevo-mqtt/TevoMqtt.h"

#include "cli/OptionParser.h"
#include "client/PasswordFile.h"
#include "platform/ReadFile.h"
#include "protocol/Discovery.h"
#include "protocol/Relay.h"
#include "tls/KeyFile.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

namespace mqttbridge {
namespace {

// True when the whole string is one number that fits T. from_chars skips no blanks and stops at
// the first foreign character, so "12a" leaves p at the 'a' and is refused, as are an empty string
// and a value too large for T; in these cases it reports failure or stops early and the end check
// catches it.
template <typename T>
bool parseInt(const std::string& s, T& out) {
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

// Takes off line ends at the end of the string, however many there are, so "bob\r\n" and "bob\n\n"
// both give "bob". Blanks stay, as they may belong to a password.
std::string withoutLineEnd(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

// Limits for a secret file: a password file is a line or two.
constexpr std::size_t secretFileLimit = 4096;
// A CA bundle is far smaller; the certificate is looked for in this much of it.
constexpr std::size_t caFileLimit = 1 << 20;

// libmosquitto reads the CA file only when it connects, and says no more than "invalid arguments" or
// "TLS error" then: a file that cannot be used is refused here, by its name and the reason.
bool checkCaFile(const std::string& path, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read the CA file " + path + ": " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buffer[4096];
    // Starts at 0 so that the n < 0 test below means a failed read and nothing else. The size is
    // tested before each read, so the text can pass the limit by at most one buffer less a byte; a
    // longer file is simply cut there and no error is raised.
    ssize_t n = 0;
    while (text.size() < caFileLimit && (n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    // Taken before close, which may overwrite errno.
    const int readErrno = errno;
    ::close(fd);
    if (n < 0) {
        error = "cannot read the CA file " + path + ": " + std::strerror(readErrno);
        return false;
    }
    // Looks for the PEM header alone: this catches a key file, a DER certificate or an empty file,
    // while the certificate's content is left to the TLS library at connect time.
    if (text.find("-----BEGIN CERTIFICATE-----") == std::string::npos) {
        error = "the CA file " + path + " holds no PEM certificate (-----BEGIN CERTIFICATE-----)";
        return false;
    }
    return true;
}

} // namespace

// Gives the raw text, line ends included, so callers strip them with withoutLineEnd. The limit of
// 4096 bytes keeps a wrongly named big file from being taken for a secret.
std::optional<std::string> readSecretFile(const std::string& path, std::string& error) {
    return platform::readPrivateFile(path, secretFileLimit, "a password file", error);
}

// Works in three steps: parse, check which options go together, then fill in defaults and load
// files. Values that need a "was it given?" answer are held in optionals or a flag until then.
// Nothing is returned half filled: every failure gives nullopt with error set, and the caller must
// not look at error otherwise.
std::optional<ParsedOptions> parseOptions(const std::vector<std::string>& args, const char* envPassword,
                                          std::string& error) {
    ParsedOptions o;
    BridgeOptions& b = o.bridge;
    b.panel.port = protocol::defaultLanPort;
    std::optional<std::uint32_t> serial;
    std::optional<std::string> passwordFile, credentialsFile, base, relayKeyFile;
    // The port starts with a default, so its value cannot tell whether --port was given; the check
    // against --relay needs to know.
    bool portGiven = false;
    long interval = 10;
    using cli::nonEmpty;
    const cli::OptionParser parser(
        "",
        {
            {"--host", "H", "", nonEmpty(b.panel.host)},
            {"--port", "P", "",
             [&](const std::string& v) { return portGiven = true, cli::parsePort(v, b.panel.port); }},
            {"--relay", "HOST[:PORT]", "",
             [&](const std::string& v) {
                 b.panel.relay = client::parseRelayAddress(v, protocol::defaultRelayAppPort);
                 return b.panel.relay.has_value();
             }},
            {"--relay-key", "FILE", "", [&](const std::string& v) { return relayKeyFile = v, true; }},
            {"--serial", "N", "",
             [&](const std::string& v) {
                 // The optional must hold a value before parseInt can write through *serial. A bad
                 // number would leave it engaged, but the handler then returns false and the parse
                 // fails.
                 serial = 0;
                 return parseInt(v, *serial);
             }},
            {"--password-file", "FILE", "", [&](const std::string& v) { return passwordFile = v, true; }},
            {"--broker", "HOST", "", nonEmpty(b.broker.host)},
            {"--broker-port", "P", "",
             [&](const std::string& v) { return cli::parsePort(v, b.broker.port); }},
            {"--client-id", "ID", "",
             [&](const std::string& v) { return b.broker.clientId = v, !v.empty() && v.size() <= 128; }},
            {"--broker-credentials", "FILE", "",
             [&](const std::string& v) { return credentialsFile = v, true; }},
            {"--broker-ca", "FILE", "", [&](const std::string& v) { return b.broker.caFile = v, true; }},
            {"--base", "TOPIC", "", [&](const std::string& v) { return base = v, validTopicPrefix(v); }},
            {"--discovery-prefix", "PREFIX", "",
             [&](const std::string& v) { return b.discoveryPrefix = v, validTopicPrefix(v); }},
            {"--interval", "S", "", cli::number(interval, 1L, 3600L)},
            {"--language", "ru|en", "", cli::oneOf(b.language, {{"ru", Language::Ru}, {"en", Language::En}})},
            {"--birth-topic", "TOPIC", "",
             [&](const std::string& v) { return b.birthTopic = v, validTopicPrefix(v); }},
            {"--help", "", "", cli::flag(o.help)},
            {"--version", "", "", cli::flag(o.version)},
        });
    // The handlers write straight into b and the locals, so a refused value may already be stored
    // when parsing stops; returning nullopt here throws that state away.
    const auto parsed = parser.parse(args, error);
    if (!parsed || !parser.checkWords(*parsed, 0, error))
        return std::nullopt;
    b.pollInterval = std::chrono::seconds(interval);
    // Leaves before the checks for needed options, so that --help or --version works with nothing
    // else on the line.
    if (o.help || o.version)
        return o;
    if (b.panel.relay && !b.panel.host.empty()) {
        error = "--host and --relay exclude each other";
        return std::nullopt;
    }
    if (b.panel.host.empty() && !b.panel.relay) {
        error = "--host (or --relay) is needed";
        return std::nullopt;
    }
    // Both or neither: the two has_value results differ exactly when one option came without its
    // partner, and b.panel.relay then tells which one is missing.
    if (b.panel.relay.has_value() != relayKeyFile.has_value()) {
        error = b.panel.relay ? "--relay needs --relay-key" : "--relay-key needs --relay";
        return std::nullopt;
    }
    if (b.panel.relay && portGiven) {
        error = "--port is for --host; give the relay's port as --relay HOST:PORT";
        return std::nullopt;
    }
    // From here relayKeyFile implies a relay. readPskFile sets error itself, so its reason is
    // passed on unchanged.
    if (relayKeyFile) {
        auto key = tls::readPskFile(*relayKeyFile, error);
        if (!key)
            return std::nullopt;
        b.panel.relayKey = std::move(*key);
    }
    if (!serial) {
        error = "--serial is needed";
        return std::nullopt;
    }
    if (b.broker.host.empty()) {
        error = "--broker is needed";
        return std::nullopt;
    }
    b.panel.serial = *serial;
    // Defaults that depend on the serial can be filled in from here on, as it is known to be
    // given. With serial 42 and no --client-id the id becomes "tevo-mqtt-42", so bridges for
    // different boilers do not meet at the broker under one id.
    b.base = base ? *base : defaultBase(*serial);
    // Empty can mean just "not given": the --client-id handler refuses an empty value.
    if (b.broker.clientId.empty())
        b.broker.clientId = "tevo-mqtt-" + std::to_string(*serial);

    // The panel's password: a file beats the environment. Error texts name the file, never its content.
    if (passwordFile) {
        const auto password = client::readPasswordFile(*passwordFile, error);
        if (!password)
            return std::nullopt;
        b.panel.password = *password;
    } else if (envPassword && *envPassword) {
        if (!parseInt(std::string(envPassword), b.panel.password)) {
            error = "TEVO_PASSWORD is not a number";
            return std::nullopt;
        }
    } else {
        error = "--password-file (or TEVO_PASSWORD) is needed";
        return std::nullopt;
    }

    // Without --broker-ca caFile stays empty and no file is looked at.
    if (b.broker.caFile && !checkCaFile(*b.broker.caFile, error))
        return std::nullopt;

    if (credentialsFile) {
        const auto text = readSecretFile(*credentialsFile, error);
        if (!text)
            return std::nullopt;
        // The user on the first line, the password on the second.
        const std::size_t lf = text->find('\n');
        // With no line feed lf is npos and substr takes the whole text as the user; the password
        // then stays unset. A CRLF file leaves "bob\r" here, which withoutLineEnd turns into
        // "bob".
        b.broker.user = withoutLineEnd(text->substr(0, lf));
        if (lf != std::string::npos) {
            // Line ends at the very end are stripped first, so a line feed that is still inside
            // means a third line: "bob\npw\n" gives "pw", while "bob\npw\nx" is refused. "bob\n"
            // gives a password that is set but empty, unlike a file without any line feed.
            std::string rest = withoutLineEnd(text->substr(lf + 1));
            if (rest.find('\n') != std::string::npos) {
                error = *credentialsFile + " holds more than a user and a password line";
                return std::nullopt;
            }
            b.broker.password = rest;
        }
        // The user is always set at this point, so the dereference holds; a file that is empty or
        // starts with a blank line ends here.
        if (b.broker.user->empty()) {
            error = *credentialsFile + " has no user on its first line";
            return std::nullopt;
        }
    }
    return o;
}

// Defaults are written out as text here, not taken from the constants. Changing one, such as the
// interval of 10 in parseOptions, needs the same change in this text.
std::string usage() {
    return "usage: tevo-mqtt --host H [--port P] --serial N [--password-file FILE] --broker HOST\n"
           "       tevo-mqtt --relay HOST[:PORT] --relay-key FILE --serial N [--password-file FILE] --broker "
           "HOST\n"
           "                 [--broker-port P] [--client-id ID] [--broker-credentials FILE] [--broker-ca "
           "FILE]\n"
           "                 [--base TOPIC] [--discovery-prefix PREFIX] [--interval S] [--language ru|en]\n"
           "                 [--birth-topic TOPIC]\n"
           "\n"
           "Bridges a boiler panel to an MQTT broker, with Home Assistant's MQTT discovery: the boiler "
           "appears\n"
           "there as one device, its temperatures, outputs, faults and set-points as entities.\n"
           "\n"
           "The panel (as tevoctl reaches it):\n"
           "  --host H                   the panel's address or name\n"
           "  --port P                   its LAN port (default 1977)\n"
           "  --relay HOST[:PORT]        reach the panel through a relay's application port (default 1979)\n"
           "                             instead of --host\n"
           "  --relay-key FILE           the relay's application key: psk=HEX and psk_identity=NAME lines,\n"
           "                             readable by its owner only\n"
           "  --serial N                 the boiler's serial number\n"
           "  --password-file FILE       the network password, readable by its owner only; TEVO_PASSWORD is\n"
           "                             read when no file is given\n"
           "The broker:\n"
           "  --broker HOST              its address or name\n"
           "  --broker-port P            its port (default 1883; a TLS broker usually listens on 8883)\n"
           "  --client-id ID             the MQTT client id (default tevo-mqtt-SERIAL)\n"
           "  --broker-credentials FILE  user on the first line, password on the second; readable by its\n"
           "                             owner only (chmod 600), or it is refused\n"
           "  --broker-ca FILE           speak TLS to the broker and check it against this CA certificate\n"
           "  --base TOPIC               the topics' base (default tevo/SERIAL)\n"
           "  --discovery-prefix PREFIX  Home Assistant's discovery prefix (default homeassistant)\n"
           "  --language ru|en           the language of the entity names (default ru, the panel's own);\n"
           "                             entity ids stay the same in both\n"
           "  --birth-topic TOPIC        where Home Assistant says online when it starts; every config is\n"
           "                             published again then (default homeassistant/status)\n"
           "  --interval S               seconds between status reads (default 10); a fault or warning "
           "change\n"
           "                             is read at once\n"
           "  -h, --help, --version\n"
           "Options take their value as --opt VALUE or --opt=VALUE.\n"
           "\n"
           "Topics under the base: availability (online/offline, retained, offline also as the last will);\n"
           "each value retained: water_temperature and the other temperatures in °C (\"unavailable\" for a\n"
           "failed sensor, whose NAME/availability then says offline), state, burn_mode, running, "
           "burner_power,\n"
           "heating_pump, dhw_pump, circulation_pump, auger, fan, exhaust_fan (ON/OFF), fault_word, faults,\n"
           "fault/NAME, warning_word, warnings, warning/NAME, water_setpoint, room_setpoint, dhw_setpoint,\n"
           "power_min, power_max, heat_mode, fuel, schedule, weather_water_target.\n"
           "Commands: publish to NAME/set for water_setpoint, room_setpoint, dhw_setpoint, power_min, "
           "power_max\n"
           "(whole numbers), heat_mode, fuel (a name the value topic shows), running and schedule (ON/OFF).\n"
           "The panel checks every value; each command's outcome (OK, REJECTED, refused, unknown) is "
           "published\n"
           "on the result topic. Nothing is retried: a command that meets no panel is refused and reported.\n"
           "\n"
           "Exit status: 0 stopped by SIGTERM or SIGINT, 1 the MQTT client could not be set up, 2 bad "
           "usage.\n";
}

// Bad options go to err with status 2, while help and version are asked-for output and go to out
// with status 0; help wins when both are given. The stop flag belongs to the caller and must
// outlive the call, since the bridge gets it by reference.
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const char* envPassword,
        const std::atomic<bool>& stop) {
    std::string error;
    auto options = parseOptions(args, envPassword, error);
    if (!options) {
        err << "tevo-mqtt: " << error << "\n";
        return exitUsage;
    }
    if (options->help) {
        out << usage();
        return exitOk;
    }
    if (options->version) {
        out << "tevo-mqtt " << TEVO_VERSION << "\n";
        return exitOk;
    }
    // The options are moved out, so options->bridge must not be used after this line.
    Bridge bridge(std::move(options->bridge), err);
    return bridge.run(stop) == 0 ? exitOk : exitFailed;
}

} // namespace mqttbridge
