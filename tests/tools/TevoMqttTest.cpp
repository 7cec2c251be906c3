// tevo-mqtt's options and its secret files, without a broker.
#include "tevo-mqtt/TevoMqtt.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace mqttbridge;
namespace fs = std::filesystem;

namespace {

// Exercises the command line from two sides: run is called whole, through a wrapper that catches
// its status and both output streams, and parseOptions is called directly where a test reads the
// parsed fields. Most argument lists grow from one short accepted list by appending to it. Secrets
// go into files in a temporary directory with an exact mode, because the mode decides whether a
// file is accepted. A refusal is expected to give status 2 and a reason on the error stream, and
// several tests also check that the reason doesn't quote the secret.
struct Outcome {
    // Neither 0 nor 2, the statuses the tests expect, so a result that was never filled in can't
    // pass.
    int status = -1;
    std::string out;
    std::string err;
};

// The default password lets a test about other options leave it out; pass nullptr to act as if the
// environment variable were unset.
Outcome tevoMqtt(const std::vector<std::string>& args, const char* envPassword = "123456") {
    std::ostringstream out;
    std::ostringstream err;
    // Set before run starts, since the call blocks this thread and nothing here could set it
    // later.
    const std::atomic<bool> stop{true};
    Outcome r;
    r.status = mqttbridge::run(args, out, err, envPassword, stop);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// Writes the file first and sets its mode afterwards. fs::permissions replaces the whole mode by
// default, so the result is exactly perms, whatever the umask gave the new file.
fs::path secret(const testsupport::TempDir& dir, const std::string& name, const std::string& text,
                fs::perms perms) {
    const fs::path file = dir / name;
    testsupport::writeText(file, text);
    fs::permissions(file, perms);
    return file;
}

// The password is missing on purpose: it reaches the parser separately, as the environment value
// or through --password-file.
const std::vector<std::string> minimal{"--host", "127.0.0.1", "--serial", "7", "--broker", "127.0.0.1"};

// Extras go at the end, so with({"--port"}) leaves --port as the last argument with no value after
// it. The shared list is copied and stays unchanged for the other tests.
std::vector<std::string> with(std::vector<std::string> extra) {
    std::vector<std::string> args = minimal;
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(TevoMqtt, HelpNamesEveryOption) {
    const Outcome r = tevoMqtt({"--help"});
    EXPECT_EQ(r.status, 0);
    // The trailing space in "--broker " and "--relay " matters: without it, "--broker-port" or
    // "--relay-key" alone would satisfy the search.
    for (const char* option :
         {"--host", "--port", "--serial", "--password-file", "TEVO_PASSWORD", "--broker ", "--broker-port",
          "--client-id", "--broker-credentials", "--broker-ca", "--base", "--discovery-prefix", "--interval",
          "--relay ", "--relay-key"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(TevoMqtt, BadUsageExitsWithStatusTwoAndOneLine) {
    // Ports are tried on both sides of the valid range: 0 is below it and 70000 is above 65535.
    // The '#' in "tevo/#" is an MQTT wildcard, which is not allowed in a topic that is published
    // to.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases{
        {{"--bogus", "1"}, nullptr},
        {with({"--bogus"}), nullptr},
        {with({"--port"}), nullptr},
        {with({"--port", "0"}), nullptr},
        {with({"--broker-port", "70000"}), nullptr},
        {with({"--base", "tevo/#"}), nullptr},
        {with({"--discovery-prefix", ""}), nullptr},
        {with({"--interval", "0"}), nullptr},
        {with({"extra"}), nullptr},
        {{"--serial", "7", "--broker", "127.0.0.1"}, nullptr},       // no panel
        {{"--host", "127.0.0.1", "--broker", "127.0.0.1"}, nullptr}, // no serial
        {{"--host", "127.0.0.1", "--serial", "7"}, nullptr},         // no broker
        {minimal, ""},                                               // no password
        {minimal, "secret"},                                         // not a number
    };
    // The cases have no names, so the joined arguments serve as the trace that tells which one
    // failed.
    for (const auto& [args, env] : cases) {
        std::string line;
        for (const auto& a : args)
            line += a + " ";
        SCOPED_TRACE(line);
        const Outcome r = tevoMqtt(args, env);
        EXPECT_EQ(r.status, 2);
        // Exactly one newline means the message is there, ends its line and isn't followed by a
        // usage text.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(tevoMqtt(with({"--bogus"})).err, "tevo-mqtt: unknown option '--bogus'\n");
}

TEST(TevoMqtt, OptionsFillTheBridgeWithTheirDefaults) {
    std::string error;
    const auto o = parseOptions(minimal, "123456", error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->bridge.panel.port, 1977);
    EXPECT_EQ(o->bridge.panel.password, 123456u);
    EXPECT_EQ(o->bridge.broker.port, 1883);
    // The client id and the base topic are both derived from the serial, here 7.
    EXPECT_EQ(o->bridge.broker.clientId, "tevo-mqtt-7");
    EXPECT_EQ(o->bridge.base, "tevo/7");
    EXPECT_EQ(o->bridge.discoveryPrefix, "homeassistant");
    EXPECT_EQ(o->bridge.pollInterval, std::chrono::seconds(10));
    EXPECT_FALSE(o->bridge.broker.user);

    const auto custom = parseOptions(with({"--base", "home/boiler", "--discovery-prefix", "ha", "--client-id",
                                           "cellar", "--broker-port", "8883", "--interval", "3"}),
                                     "1", error);
    ASSERT_TRUE(custom) << error;
    EXPECT_EQ(custom->bridge.base, "home/boiler");
    EXPECT_EQ(custom->bridge.discoveryPrefix, "ha");
    EXPECT_EQ(custom->bridge.broker.clientId, "cellar");
    EXPECT_EQ(custom->bridge.broker.port, 8883);
    EXPECT_EQ(custom->bridge.pollInterval, std::chrono::seconds(3));

    EXPECT_EQ(o->bridge.language, Language::Ru);
    EXPECT_EQ(o->bridge.birthTopic, "homeassistant/status");
    // Gives one option in the joined --name=value form and the other as two arguments; both forms
    // must work.
    const auto english = parseOptions(with({"--language=en", "--birth-topic", "ha/status"}), "1", error);
    ASSERT_TRUE(english) << error;
    EXPECT_EQ(english->bridge.language, Language::En);
    EXPECT_EQ(english->bridge.birthTopic, "ha/status");
    // back() is the last argument, so a failure shows the offending one, such as "ha/#".
    for (const auto& bad :
         {with({"--language", "de"}), with({"--birth-topic", "ha/#"}), with({"--birth-topic="})})
        EXPECT_FALSE(parseOptions(bad, "1", error)) << bad.back();
}

TEST(TevoMqtt, ARelayStandsInForTheHostWithItsOwnKey) {
    testsupport::TempDir dir;
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // The 32 hex digits of the key decode to the 16 bytes checked below.
    const auto key =
        secret(dir, "app.key", "psk=00112233445566778899aabbccddeeff\npsk_identity=owner\n", ownerOnly);
    // Written out in full because with() would bring in --host, which can't be combined with
    // --relay.
    const std::vector<std::string> viaRelay{
        "--relay", "127.0.0.1:2979", "--relay-key", key.string(), "--serial", "7", "--broker", "127.0.0.1"};
    std::string error;
    const auto o = parseOptions(viaRelay, "123456", error);
    ASSERT_TRUE(o) << error;
    ASSERT_TRUE(o->bridge.panel.relay);
    EXPECT_EQ(o->bridge.panel.relay->host, "127.0.0.1");
    EXPECT_EQ(o->bridge.panel.relay->port, 2979);
    EXPECT_EQ(o->bridge.panel.relayKey.identity, "owner");
    EXPECT_EQ(o->bridge.panel.relayKey.key.size(), 16u);
    // A bare IPv6 address must not be split at its last colon into a host and port 1; the whole
    // text is the host and the port falls back to 1979.
    const auto defaultPort = parseOptions(
        {"--relay", "::1", "--relay-key", key.string(), "--serial", "7", "--broker", "::1"}, "1", error);
    ASSERT_TRUE(defaultPort) << error;
    EXPECT_EQ(defaultPort->bridge.panel.relay->port, 1979);

    struct Case {
        std::vector<std::string> args;
        // Both the trace label and the text that the error message must contain, so rewording a
        // message means changing it here too.
        const char* why;
    };
    const Case refused[] = {
        {with({"--relay", "127.0.0.1", "--relay-key", key.string()}), "exclude each other"},
        {{"--relay", "127.0.0.1", "--serial", "7", "--broker", "127.0.0.1"}, "needs --relay-key"},
        {with({"--relay-key", key.string()}), "needs --relay"},
        {{"--relay", "127.0.0.1", "--relay-key", key.string(), "--port", "1977", "--serial", "7", "--broker",
          "127.0.0.1"},
         "--port is for --host"},
        {{"--relay", "[::1", "--relay-key", key.string(), "--serial", "7", "--broker", "127.0.0.1"},
         "bad value"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.why);
        const Outcome r = tevoMqtt(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    }
    // A key others can read is refused, and the refusal shows no key.
    fs::permissions(key, ownerOnly | fs::perms::others_read);
    // The same arguments parsed successfully above, so the file's mode is the only thing that
    // changed.
    const Outcome r = tevoMqtt(viaRelay);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("00112233"), std::string::npos) << r.err;
}

TEST(TevoMqtt, SecretFilesAreReadOnlyWhenNobodyElseCanReadThem) {
    testsupport::TempDir dir;
    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    // The first line is the user and the second the password.
    const auto credentials = secret(dir, "broker", "boiler\ns3cr3t-pass\n", ownerOnly);
    const auto password = secret(dir, "panel", "424242\n", ownerOnly);
    std::string error;
    // With nullptr for the environment, the panel password can only come from the file.
    const auto o = parseOptions(
        with({"--broker-credentials", credentials.string(), "--password-file", password.string()}), nullptr,
        error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->bridge.broker.user, "boiler");
    EXPECT_EQ(o->bridge.broker.password, "s3cr3t-pass");
    EXPECT_EQ(o->bridge.panel.password, 424242u);

    // A file that the group or others may read is refused, and the refusal shows no secret.
    for (const auto perms : {ownerOnly | fs::perms::group_read, ownerOnly | fs::perms::others_read}) {
        // The mode is replaced, not added to, so the second round has the others' read bit without
        // the group's and each bit is tested alone.
        fs::permissions(credentials, perms);
        const Outcome r = tevoMqtt(with({"--broker-credentials", credentials.string()}));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("readable by its owner only"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    }
    fs::permissions(password, ownerOnly | fs::perms::others_read);
    EXPECT_EQ(tevoMqtt(with({"--password-file", password.string()}), nullptr).status, 2);

    const std::vector<std::pair<std::string, std::string>> broken{
        {"\ns3cr3t-pass\n", "no user"},
        {"user\npass\nmore\n", "more than"},
    };
    // The first text has an empty user line, the second a third line after the password.
    for (const auto& [text, why] : broken) {
        const auto file = secret(dir, "bad", text, ownerOnly);
        const Outcome r = tevoMqtt(with({"--broker-credentials", file.string()}));
        EXPECT_EQ(r.status, 2) << text;
        EXPECT_NE(r.err.find(why), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
    }
    EXPECT_EQ(tevoMqtt(with({"--broker-credentials", (dir / "missing").string()})).status, 2);
    // A password that isn't a number must be refused without being quoted in the message.
    const auto notNumber = secret(dir, "word", "s3cr3t\n", ownerOnly);
    const Outcome r = tevoMqtt(with({"--password-file", notNumber.string()}), nullptr);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.find("s3cr3t"), std::string::npos) << r.err;
}

} // namespace
