// The relay in process on loopback: a panel's real network loop keeps its TLS link to it, and applications
// reach the panel through it with the client library, as tevoctl does.
#include "tevo-relay/Relay.h"

#include "client/LanClient.h"
#include "net/NetFixture.h"
#include "net/NetworkManager.h"
#include "net/TlsTestServer.h"
#include "platform/NetworkAdapter.h"
#include "protocol/StatusReport.h"
#include "tevo-relay/PanelKeys.h"
#include "tevo-relay/RelayProgram.h"
#include "tls/TlsSession.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using protocol::CommandCode;

// Runs a relay server on loopback between a panel's network loop and client applications, and
// checks who may reach the panel and what each refusal costs the others. Panels present one TLS
// pre-shared key on the panel port, applications another on the application port. A test joins a
// LanClient to a panel by serial, then logs in with the panel's password before commands are
// accepted. The fixture owns the relay and panel threads, and the test body plays the
// applications. The last tests call the parsers for key files, options and addresses directly.
const tls::PskCredentials kPanelKey = nettest::testKey(0x5A, "panel-model1");
const tls::PskCredentials kAppKey = nettest::testKey(0xA5, "owner-app");

struct RelayTest : ::testing::Test {
    // The settings come by value because the constructor overwrites the address and ports. Without
    // panelKeys the relay gets one key shared by its panels; with them, each key is tied to one
    // serial.
    explicit RelayTest(relay::RelaySettings settings = quick(),
                       std::optional<std::vector<relay::PanelKey>> panelKeys = std::nullopt) {
        settings.listenAddress = "127.0.0.1";
        // Port 0 lets the system pick free ports, so the real numbers exist only after open().
        // That is why the panel and the applications ask relayServer for them later.
        settings.panelPort = settings.appPort = 0;
        relayServer = panelKeys ? std::make_unique<relay::RelayServer>(settings, *panelKeys, kAppKey)
                                : std::make_unique<relay::RelayServer>(settings, kPanelKey, kAppKey);
        std::string error;
        // A gtest ASSERT cannot be used in a constructor, so the result is kept and each relay
        // test starts by asserting it.
        opened = relayServer->open(error);
        relayThread = std::thread([this] { relayServer->run(); });

        // The context is filled in before the panel thread exists, so no lock is taken here. Tests
        // that change it later hold a PlantLockGuard.
        ctx.configDir = dir.path();
        ctx.settings.service.SERIAL = static_cast<std::int32_t>(nettest::serial);
        ctx.settings.user.LAN_PWD = static_cast<std::int32_t>(nettest::password);
        ctx.settings.user.LAN_EN_REM = 1;
        manager = std::make_unique<net::NetworkManager>(
            ctx, controller, adapter,
            net::NetworkOptions{0, 0, net::RemoteSettings{"127.0.0.1", relayServer->panelPort(), kPanelKey}});
        // The flag is read between passes only, so the join in the destructor waits for the pass
        // in progress to finish.
        panelThread = std::thread([this] {
            while (!stopping)
                manager->pass(50);
        });
    }
    // Both threads use members of the fixture, so they must be joined before those members are
    // destroyed; a std::thread destroyed while still joinable would also terminate the program.
    // The panel stops first, while its relay is still running.
    ~RelayTest() override {
        stopping = true;
        panelThread.join();
        relayServer->stop();
        relayThread.join();
    }
    // Static because it supplies the constructor's default argument, before there is an object.
    // The short hello time-out keeps the test of a silent connection brief.
    static relay::RelaySettings quick() {
        relay::RelaySettings s;
        s.helloTimeout = 300ms;
        return s;
    }

    client::RelayAddress appAddress() const { return {"127.0.0.1", relayServer->appPort()}; }

    // Joins the panel through the relay once the panel has said hello there.
    bool join(client::LanClient& c, std::uint32_t serial = nettest::serial) {
        std::string error;
        // The panel connects on its own thread, so early attempts may find no panel yet. Up to 100
        // attempts are made with 30 ms between them, about 3 s of pauses plus the attempts
        // themselves. Only the last attempt's error is kept for the failure message.
        for (int i = 0; i < 100; ++i) {
            if (c.connectThroughRelay(appAddress(), kAppKey, serial, 2s, error))
                return true;
            std::this_thread::sleep_for(30ms);
        }
        lastError = error;
        return false;
    }
    std::uint16_t result(client::LanClient& c, CommandCode code) {
        std::string error;
        const auto r = c.command(code, {}, 3s, error);
        // 0xFFFF stands for no answer at all, so a lost connection cannot pass for result 0 (done)
        // or 3 (login needed), the values the tests compare with.
        return r ? r->result : 0xFFFF;
    }
    std::optional<protocol::LoginResult> login(client::LanClient& c, std::uint32_t password) {
        std::string error;
        return c.login(nettest::serial, password, 3s, error);
    }

    std::unique_ptr<relay::RelayServer> relayServer;
    bool opened = false;
    std::thread relayThread;
    testsupport::TempDir dir;
    testsupport::TestContext tc;
    runtime::AppContext& ctx = tc.ctx;
    // Members are built in this order and destroyed in reverse: the controller needs ctx, and the
    // manager, which refers to ctx, controller and adapter, goes before them.
    control::Controller controller{ctx};
    platform::FixedNetworkAdapter adapter;
    std::unique_ptr<net::NetworkManager> manager;
    std::thread panelThread;
    // Declared after panelThread, yet ready when the loop reads it, because the thread starts in
    // the constructor's body, once all members are initialised.
    std::atomic<bool> stopping{false};
    std::string lastError;
};

TEST_F(RelayTest, ApplicationLogsInRunsCommandsAndGetsEventsThroughTheRelay) {
    ASSERT_TRUE(opened);
    client::LanClient app;
    ASSERT_TRUE(join(app)) << lastError;
    EXPECT_EQ(result(app, CommandCode::GET_PROTOCOL), 3) << "the panel still wants a login";
    EXPECT_EQ(login(app, nettest::password), protocol::LoginResult::Accepted);
    std::string error;
    const auto status = app.command(CommandCode::GET_STATUS, {}, 3s, error);
    ASSERT_TRUE(status) << error;
    EXPECT_EQ(status->result, 0);
    EXPECT_TRUE(protocol::decodeStatusReport(status->data));

    {
        // The panel's thread works on the same plant data, hence the lock. The inner block
        // releases it before nextEvent waits, so that the panel can go on to notice the fault.
        runtime::PlantLockGuard lock(ctx);
        // The word 8 has only bit 3 set. It is decoded into faults here and must come back as the
        // same word in the event.
        ctx.plant.faults = protocol::faultsFromWord(8);
    }
    const auto event = app.nextEvent(3s, error);
    ASSERT_TRUE(event) << error;
    EXPECT_EQ(event->faultWord, 8);
}

TEST_F(RelayTest, OneApplicationsLoginLetsNoOtherIn) {
    ASSERT_TRUE(opened);
    client::LanClient owner, stranger;
    ASSERT_TRUE(join(owner)) << lastError;
    ASSERT_TRUE(join(stranger)) << lastError;
    ASSERT_EQ(login(owner, nettest::password), protocol::LoginResult::Accepted);
    // The panel's link is logged in now, but the stranger has not logged in.
    EXPECT_EQ(result(stranger, CommandCode::GET_PROTOCOL), 3);
    EXPECT_EQ(login(stranger, 111111), protocol::LoginResult::Refused);
    EXPECT_EQ(result(stranger, CommandCode::GET_PROTOCOL), 3);
    // The stranger's refused login must not cost the owner his own, although both reach the panel
    // over the same link.
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0);
}

TEST_F(RelayTest, APasswordChangeLocksOutAnApplicationThatUsedTheOldOne) {
    ASSERT_TRUE(opened);
    client::LanClient stale, owner;
    ASSERT_TRUE(join(stale)) << lastError;
    ASSERT_TRUE(join(owner)) << lastError;
    ASSERT_EQ(login(stale, nettest::password), protocol::LoginResult::Accepted);
    ASSERT_EQ(login(owner, nettest::password), protocol::LoginResult::Accepted);
    EXPECT_EQ(result(stale, CommandCode::GET_PROTOCOL), 0) << "two honest applications take turns";
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0);
    EXPECT_EQ(result(stale, CommandCode::GET_PROTOCOL), 0);

    constexpr std::uint32_t newPassword = 654321;
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_PWD = static_cast<std::int32_t>(newPassword);
    }
    // The panel's next pass ends the link's login.
    bool lockedOut = false;
    // Until the panel has noticed the new password, the old login still gets result 0. The loop
    // therefore polls, with up to 40 pauses of 25 ms (1 s), for the first result 3.
    for (int i = 0; i < 40 && !lockedOut; ++i) {
        lockedOut = result(stale, CommandCode::GET_PROTOCOL) == 3;
        if (!lockedOut)
            std::this_thread::sleep_for(25ms);
    }
    ASSERT_TRUE(lockedOut);
    // The owner's fresh login opens the panel's link again. Only then does the next command show
    // that the stale application cannot ride on somebody else's login.
    ASSERT_EQ(login(owner, newPassword), protocol::LoginResult::Accepted);
    std::string error;
    const auto set = stale.command(CommandCode::SET_WATER_TARGET, nettest::Bytes{60}, 3s, error);
    ASSERT_TRUE(set) << error;
    EXPECT_EQ(set->result, 3) << "the old password lets nobody back in";
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0);

    {
        runtime::PlantLockGuard lock(ctx);
        ctx.plant.faults = protocol::faultsFromWord(8);
    }
    // The owner's event comes first as proof that the panel has sent one. The short wait on the
    // stale application then tests that it was left out, not that the event was late.
    ASSERT_TRUE(owner.nextEvent(3s, error)) << error;
    EXPECT_FALSE(stale.nextEvent(300ms, error)) << "no events for a login the panel no longer takes";
}

TEST_F(RelayTest, WrongKeysUnknownPanelsAndMalformedApplicationsAreTurnedAway) {
    ASSERT_TRUE(opened);
    client::LanClient owner;
    ASSERT_TRUE(join(owner)) << lastError;
    ASSERT_EQ(login(owner, nettest::password), protocol::LoginResult::Accepted);
    std::string error;
    client::LanClient other;
    EXPECT_FALSE(other.connectThroughRelay(appAddress(), kPanelKey, nettest::serial, 2s, error))
        << "the panels' key is not the applications'";
    EXPECT_NE(error.find("handshake"), std::string::npos) << error;
    // The key is right this time and only the serial is unknown, so the refusal must name the
    // missing panel and not the handshake.
    EXPECT_FALSE(other.connectThroughRelay(appAddress(), kAppKey, nettest::serial + 1, 2s, error));
    EXPECT_NE(error.find("no panel"), std::string::npos) << error;

    // A frame announcing more than 250 bytes, and a login the panel would end its link for: each drops only
    // the application that sent it.
    for (const nettest::Bytes& bad :
         {nettest::Bytes{1, 0, 0, 0, 251, 0}, nettest::Bytes{0, 0, 0, 0, 1, 0, 9}}) {
        client::LanClient rogue;
        ASSERT_TRUE(join(rogue)) << lastError;
        // Bytes 4 and 5 carry the length, low byte first: 251, 0 announces 251 bytes, one over the
        // limit, and none of them follow, so the relay must act on the header alone. In the second
        // frame 1, 0 announces the single byte 9.
        ASSERT_TRUE(rogue.sendBytes(bad));
        EXPECT_FALSE(rogue.nextEvent(2s, error));
        // nextEvent also returns nothing when its time runs out, so the closed connection is
        // checked separately.
        EXPECT_FALSE(rogue.connected());
    }
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0) << "the panel's link stays up";
}

TEST_F(RelayTest, PanelThatNeverSaysHelloIsDropped) {
    ASSERT_TRUE(opened);
    client::LanClient silent;
    std::string error;
    // No key is passed, unlike in connectThroughRelay: the TCP connection alone succeeds, and
    // nothing is said on it afterwards.
    ASSERT_TRUE(silent.connect("127.0.0.1", relayServer->panelPort(), 2s, error)) << error;
    // The relay closes it after the hello time-out (300 ms here); reading then ends.
    EXPECT_FALSE(silent.nextEvent(3s, error));
    EXPECT_FALSE(silent.connected()) << error;
}

struct SmallRelayTest : RelayTest {
    // Static for the same reason as quick(): its result goes to the base constructor before this
    // object exists.
    static relay::RelaySettings one() {
        relay::RelaySettings s = quick();
        s.maxApps = 1;
        return s;
    }
    SmallRelayTest() : RelayTest(one()) {}
};

TEST_F(SmallRelayTest, ApplicationsBeyondTheLimitAreToldTheRelayIsFull) {
    ASSERT_TRUE(opened);
    client::LanClient first, second;
    ASSERT_TRUE(join(first)) << lastError;
    std::string error;
    // A single attempt rather than join(), which would keep retrying against the full relay and
    // only delay the answer.
    EXPECT_FALSE(second.connectThroughRelay(appAddress(), kAppKey, nettest::serial, 2s, error));
    EXPECT_NE(error.find("relay full"), std::string::npos) << error;
    first.close();
    // The relay may take a moment to notice that the first application has gone, so join() retries
    // until the place is free.
    EXPECT_TRUE(join(second)) << lastError;
}

// A plain TCP connection from a loopback address that never starts its TLS handshake.
platform::FileDescriptor keyless(std::uint16_t port, const std::string& from) {
    // The caller owns the returned descriptor, and the connection lasts as long as it is kept.
    // Binding before connecting sets the source address, as Linux accepts any 127.x.x.x address as
    // local; the source port stays 0, so the system picks one.
    platform::FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from.c_str(), &local.sin_addr);
    ::bind(fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(port);
    EXPECT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&to), sizeof to), 0) << std::strerror(errno);
    return fd;
}

TEST_F(SmallRelayTest, ConnectionsWithoutAKeyNeverTakeThePlacesOfThoseWithOne) {
    ASSERT_TRUE(opened);
    // 64 plain sockets on each port from sixteen addresses, more than every place the relay has.
    std::vector<platform::FileDescriptor> attack;
    auto flood = [&] {
        for (int i = 0; i < 64; ++i) {
            // i % 16 + 1 runs from 1 to 16, so each address opens four connections per port in one
            // flood: i = 0, 16, 32 and 48 all come from 127.0.5.1.
            const std::string from = "127.0.5." + std::to_string(i % 16 + 1);
            attack.push_back(keyless(relayServer->appPort(), from));
            attack.push_back(keyless(relayServer->panelPort(), from));
        }
    };
    // The panel must hold its link before the flood starts, since the test is about keeping it.
    // The wait is at most 100 pauses of 20 ms, or 2 s.
    for (int i = 0; i < 100 && relayServer->panels().empty(); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(relayServer->panels().empty());
    flood();
    client::LanClient owner;
    std::string error;
    // One attempt, well within the keyless connections' hello time-out.
    ASSERT_TRUE(owner.connectThroughRelay(appAddress(), kAppKey, nettest::serial, 2s, error)) << error;
    EXPECT_EQ(login(owner, nettest::password), protocol::LoginResult::Accepted);
    flood(); // reopened while the owner is served
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0);
    EXPECT_EQ(relayServer->panels(), std::vector<std::uint32_t>{nettest::serial})
        << "the panel keeps its link";
}

const tls::PskCredentials kOtherPanelKey = nettest::testKey(0x3C, "panel-77");

// Pairs each key with the one serial it may announce. The fixture's own panel uses the first pair;
// the second belongs to a panel that never connects under its own serial.
struct PerPanelKeyRelayTest : RelayTest {
    PerPanelKeyRelayTest()
        : RelayTest(quick(),
                    std::vector<relay::PanelKey>{{kPanelKey, nettest::serial}, {kOtherPanelKey, 77}}) {}
};

TEST_F(PerPanelKeyRelayTest, APanelsKeyIsRefusedForAnotherSerial) {
    ASSERT_TRUE(opened);
    client::LanClient owner;
    ASSERT_TRUE(join(owner)) << lastError << " (the panel's own key serves its serial)";
    ASSERT_EQ(login(owner, nettest::password), protocol::LoginResult::Accepted);

    // Panel 77's key, saying hello as the owner's panel, to take its place and collect its owners' logins.
    tls::TlsConfig config(tls::Role::Client, kOtherPanelKey);
    // The TLS session is driven by hand because this connection has to speak as a panel, which
    // LanClient does not do here. The socket is made non-blocking so that each handshake or read
    // returns at once and the loops can give up after about 1 s.
    tls::TlsSession session(config);
    platform::FileDescriptor fd = keyless(relayServer->panelPort(), "127.0.6.1");
    ::fcntl(fd.get(), F_SETFL, O_NONBLOCK);
    session.bind(fd.get());
    tls::TlsStatus s = tls::TlsStatus::WantRead;
    for (int i = 0; i < 200 && (s = session.handshake()) != tls::TlsStatus::Ok; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(s, tls::TlsStatus::Ok) << "its key is good";
    const auto hello = protocol::encodeFrame(protocol::kind::hello, protocol::encodeHello(nettest::serial));
    ASSERT_EQ(session.write(hello).status, tls::TlsStatus::Ok);
    tls::TlsStatus end = tls::TlsStatus::WantRead;
    // WantRead means that nothing has arrived and the link is still open, so the loop goes on
    // until the status changes or 200 tries are used up.
    for (int i = 0; i < 200 && end == tls::TlsStatus::WantRead; ++i) {
        std::uint8_t buf[64];
        end = session.read(buf).status;
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_NE(end, tls::TlsStatus::WantRead) << "the relay ends the impostor's link";
    // Exactly one entry is expected: the impostor has neither added serial 77 nor listed the
    // owner's serial twice.
    EXPECT_EQ(relayServer->panels(), std::vector<std::uint32_t>{nettest::serial});
    EXPECT_EQ(result(owner, CommandCode::GET_PROTOCOL), 0) << "the real panel keeps its link";
}

TEST(PanelKeys, ReadsOneLineAPanelAndRefusesBadFiles) {
    // 64 hexadecimal digits, which make a key of 32 bytes.
    const std::string hex(64, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::size_t keys; // 0: refused
    };
    const Case cases[] = {
        {"two panels, comments", "# panel keys\npanel-1 1 " + hex + "\n\npanel-2 2 " + hex + "\r\n", 2},
        {"no serial", "panel-1 " + hex + "\n", 0},
        {"serial not a number", "panel-1 x1 " + hex + "\n", 0},
        {"short key", "panel-1 1 abcd\n", 0},
        {"extra field", "panel-1 1 " + hex + " more\n", 0},
        {"identity twice", "panel-1 1 " + hex + "\npanel-1 2 " + hex + "\n", 0},
        {"serial twice", "panel-1 1 " + hex + "\npanel-2 1 " + hex + "\n", 0},
        {"empty", "# nothing\n", 0},
    };
    for (const Case& c : cases) {
        testsupport::TempDir dir;
        const auto file = dir / "panel-keys";
        testsupport::writeText(file, c.text);
        ::chmod(file.c_str(), 0600);
        std::string error;
        const auto keys = relay::readPanelKeys(file, error);
        // A refused file gives no list and counts as 0 here, matching the cases marked 0. The
        // files in this loop have mode 0600, so a refusal comes from their content and not from
        // their permissions.
        EXPECT_EQ(keys ? keys->size() : 0u, c.keys) << c.name << ": " << error;
        // A message may name the problem but must not quote the key: even its first eight digits
        // may not appear.
        EXPECT_EQ(error.find(hex.substr(0, 8)), std::string::npos) << c.name << ": " << error;
        if (keys && c.keys == 2) {
            EXPECT_EQ((*keys)[1].psk.identity, "panel-2");
            EXPECT_EQ((*keys)[1].serial, 2u);
        }
    }
    testsupport::TempDir dir;
    const auto file = dir / "panel-keys";
    // The same line is accepted in a file of mode 0600, so only the wider mode 0644 can cause this
    // refusal.
    testsupport::writeText(file, "panel-1 1 " + hex + "\n");
    ::chmod(file.c_str(), 0644);
    std::string error;
    EXPECT_FALSE(relay::readPanelKeys(file, error)) << "others may read it";
}

TEST(RelayOptions, ParsesTheOptionsAndRefusesBadOnes) {
    std::string error;
    const auto o = relay::parseRelayOptions({"--panel-key", "p", "--app-key", "a", "--panel-port", "2000",
                                             "--app-port", "2001", "--max-panels", "5", "--max-apps", "7",
                                             "--hello-timeout", "3", "--listen", "127.0.0.1"},
                                            error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->settings.panelPort, 2000);
    EXPECT_EQ(o->settings.appPort, 2001);
    EXPECT_EQ(o->settings.maxPanels, 5u);
    EXPECT_EQ(o->settings.maxApps, 7u);
    EXPECT_EQ(o->settings.helloTimeout, 3s);
    EXPECT_EQ(o->settings.listenAddress, "127.0.0.1");
    // Each list breaks one rule: a missing key option, a port above 65535, a limit of zero, a
    // time-out that is no number, the same port for both sides, an unknown option, an option
    // without its value, and both kinds of panel key at once.
    const std::vector<std::vector<std::string>> bad{
        {"--app-key", "a"},
        {"--panel-key", "p"},
        {"--panel-key", "p", "--app-key", "a", "--panel-port", "70000"},
        {"--panel-key", "p", "--app-key", "a", "--max-apps", "0"},
        {"--panel-key", "p", "--app-key", "a", "--hello-timeout", "x"},
        {"--panel-key", "p", "--app-key", "a", "--panel-port", "5", "--app-port", "5"},
        {"--panel-key", "p", "--app-key", "a", "--frobnicate"},
        {"--panel-key", "p", "--app-key"},
        {"--panel-key", "p", "--panel-keys", "k", "--app-key", "a"},
    };
    for (const auto& args : bad)
        EXPECT_FALSE(relay::parseRelayOptions(args, error)) << ::testing::PrintToString(args);
    // Help is accepted on its own, although the key options are otherwise required.
    EXPECT_TRUE(relay::parseRelayOptions({"--help"}, error));
    const auto perPanel = relay::parseRelayOptions({"--panel-keys", "k", "--app-key", "a"}, error);
    ASSERT_TRUE(perPanel) << error;
    EXPECT_EQ(perPanel->panelKeys, "k");
}

TEST(RelayAddress, ParsesHostAndPort) {
    struct Case {
        const char* text;
        std::optional<std::pair<std::string, std::uint16_t>> want;
    };
    // Without a port the default passed in, 1979, applies. Brackets separate an IPv6 address from
    // its port, while a bare ::1 is all host. Port 0, 65536 (one past the largest), an empty port
    // or host, and text after the bracket that is no port are refused.
    const Case cases[] = {
        {"relay.example.net", {{"relay.example.net", 1979}}},
        {"192.0.2.1:2000", {{"192.0.2.1", 2000}}},
        {"[::1]:2000", {{"::1", 2000}}},
        {"[::1]", {{"::1", 1979}}},
        {"::1", {{"::1", 1979}}},
        {"host:", std::nullopt},
        {"host:0", std::nullopt},
        {"host:65536", std::nullopt},
        {":2000", std::nullopt},
        {"[::1]x", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto a = client::parseRelayAddress(c.text, 1979);
        // Stops at the first mismatch, which also guarantees that c.want holds a value wherever a
        // does, so it can be dereferenced below.
        ASSERT_EQ(a.has_value(), c.want.has_value()) << c.text;
        if (a) {
            EXPECT_EQ(a->host, c.want->first) << c.text;
            EXPECT_EQ(a->port, c.want->second) << c.text;
        }
    }
}

} // namespace
