// The panel's TLS link to the remote server, on loopback against a TLS-PSK server the test drives: the
// network loop runs its passes on a thread of its own, on virtual time for the back-off and the limits.
#include "net/NetFixture.h"
#include "net/NetworkManager.h"
#include "net/TlsTestServer.h"
#include "platform/NetworkAdapter.h"
#include "protocol/StatusReport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

using namespace std::chrono_literals;
using nettest::Bytes;
using protocol::CommandCode;

struct RemoteLinkTest : ::testing::Test {
    RemoteLinkTest() {
        ctx.configDir = dir.path();
        ctx.settings.service.SERIAL = static_cast<std::int32_t>(nettest::serial);
        ctx.settings.user.LAN_PWD = static_cast<std::int32_t>(nettest::password);
        ctx.settings.user.LAN_EN_REM = 1;
    }
    ~RemoteLinkTest() override { stopLoop(); }

    std::unique_ptr<net::NetworkManager> makeManager(tls::PskCredentials key, std::uint16_t port) {
        net::NetworkOptions options{0, 0, net::RemoteSettings{"127.0.0.1", port, std::move(key)}};
        return std::make_unique<net::NetworkManager>(ctx, controller, adapter, std::move(options));
    }

    // The panel's network loop on its own thread, with short waits.
    void startLoop(tls::PskCredentials key = nettest::testKey()) {
        manager = makeManager(std::move(key), server.port);
        loop = std::thread([this] {
            while (!stopping)
                manager->pass(50);
        });
    }
    void stopLoop() {
        stopping = true;
        if (loop.joinable())
            loop.join();
    }

    // Waits until the status shows the link up (or down).
    bool remoteUp(std::chrono::milliseconds limit = 3s, bool up = true) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            if (ctx.networkStatus.read().remoteUp == up)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }
    bool remoteDown() { return remoteUp(3s, false); }

    void setFaultWord(std::uint16_t word) {
        runtime::PlantLockGuard lock(ctx);
        ctx.plant.faults = protocol::faultsFromWord(word);
    }

    // Runs a command through the link from the server's side and returns the panel's reply.
    std::optional<protocol::CommandReply> command(CommandCode code) {
        if (!server.send(nettest::commandFrame(code)))
            return std::nullopt;
        const auto f = server.nextNonKeepAlive(3s);
        if (!f || !(f->kind == protocol::kind::commandReply))
            return std::nullopt;
        return protocol::decodeCommandReply(f->payload);
    }
    std::optional<protocol::LoginResult> login(std::uint32_t password) {
        if (!server.send(nettest::loginFrame(password)))
            return std::nullopt;
        const auto f = server.nextNonKeepAlive(3s);
        if (!f || !(f->kind == protocol::kind::loginReply))
            return std::nullopt;
        return protocol::decodeLoginReply(f->payload)->result;
    }

    void expectHello() {
        const auto hello = server.nextFrame(3s);
        ASSERT_TRUE(hello);
        EXPECT_TRUE(hello->kind == protocol::kind::hello);
        const auto expected = protocol::encodeHello(nettest::serial);
        EXPECT_EQ(hello->payload, Bytes(expected.begin(), expected.end()));
    }

    testsupport::TempDir dir;
    testsupport::TestContext tc;
    runtime::AppContext& ctx = tc.ctx;
    control::Controller controller{ctx};
    platform::FixedNetworkAdapter adapter;
    nettest::TlsTestServer server{nettest::testKey()};
    std::unique_ptr<net::NetworkManager> manager;
    std::thread loop;
    std::atomic<bool> stopping{false};
};

TEST_F(RemoteLinkTest, HelloOnceThenCommandsEventsAndTwoFramesOfOneRecord) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_TRUE(remoteUp());

    // The server has not logged in yet: the panel answers, but runs nothing.
    auto reply = command(CommandCode::GET_PROTOCOL);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN));
    EXPECT_EQ(login(nettest::password), protocol::LoginResult::Accepted);
    reply = command(CommandCode::GET_PROTOCOL);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, 0);

    // A state event goes out on a change; no second hello ever follows.
    setFaultWord(1);
    const auto event = server.nextNonKeepAlive(3s);
    ASSERT_TRUE(event);
    EXPECT_TRUE(event->kind == protocol::kind::stateEvent);
    EXPECT_EQ(protocol::decodeStateEvent(event->payload)->faultWord, 1);

    // Two requests in one TLS record: the second waits decrypted inside the TLS layer, where the socket's
    // readiness cannot show it, and must still be answered.
    Bytes two = nettest::commandFrame(CommandCode::GET_PROTOCOL);
    const Bytes info = nettest::commandFrame(CommandCode::GET_INFO);
    two.insert(two.end(), info.begin(), info.end());
    ASSERT_TRUE(server.send(two));
    std::vector<std::uint16_t> codes;
    while (codes.size() < 2) {
        const auto f = server.nextNonKeepAlive(3s);
        if (!f)
            break;
        EXPECT_FALSE(f->kind == protocol::kind::hello);
        if (f->kind == protocol::kind::commandReply)
            codes.push_back(protocol::decodeCommandReply(f->payload)->code);
    }
    EXPECT_EQ(codes, (std::vector<std::uint16_t>{128, 0}));
    EXPECT_EQ(server.accepted, 1);
}

TEST_F(RemoteLinkTest, KeepAliveGoesOutWhenDue) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_TRUE(remoteUp());
    manager->keepAliveDue(); // what the 30-s timer does
    const auto f = server.nextFrame(3s);
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->kind == protocol::kind::keepAlive);
    EXPECT_TRUE(f->payload.empty());
}

TEST_F(RemoteLinkTest, EventSeenWhileDownIsNotSentLater) {
    // The first pass sees the fault while the link is still down.
    setFaultWord(1);
    startLoop();
    ASSERT_TRUE(server.acceptTcp(3s));
    std::this_thread::sleep_for(200ms);
    ASSERT_EQ(server.handshake(3s), tls::TlsStatus::Ok);
    expectHello();
    EXPECT_FALSE(server.nextNonKeepAlive(300ms)) << "the missed change is not sent late";
    setFaultWord(2);
    const auto event = server.nextNonKeepAlive(3s);
    ASSERT_TRUE(event);
    EXPECT_EQ(protocol::decodeStateEvent(event->payload)->faultWord, 2);
}

TEST_F(RemoteLinkTest, WrongKeyFailsTheHandshakeAndIsRetriedAfterTheBackOff) {
    startLoop(nettest::testKey(0x11));
    ASSERT_TRUE(server.acceptTcp(3s));
    EXPECT_EQ(server.handshake(3s), tls::TlsStatus::Failed);
    // The panel has closed its end once the server reads the end of the stream.
    EXPECT_FALSE(server.nextFrame(3s));
    // Not before the retry time: the first wait is a second.
    EXPECT_FALSE(server.acceptTcp(300ms));
    tc.clock.advance(1000);
    ASSERT_TRUE(server.acceptTcp(3s));
    EXPECT_EQ(server.handshake(3s), tls::TlsStatus::Failed);
    EXPECT_FALSE(ctx.networkStatus.read().remoteUp);
}

TEST_F(RemoteLinkTest, ServerCloseBringsAFreshHandshakeAndANewHello) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_TRUE(remoteUp());
    server.close();
    ASSERT_TRUE(remoteDown());
    // The hello of the last connection brought the wait back to one second.
    tc.clock.advance(1000);
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    EXPECT_TRUE(remoteUp());
    EXPECT_EQ(server.accepted, 2);
}

TEST_F(RemoteLinkTest, OversizedFrameFromTheServerResetsTheLink) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_TRUE(server.send({1, 0, 0, 0, 251, 0}));
    EXPECT_FALSE(server.nextNonKeepAlive(3s));
    EXPECT_TRUE(server.peerClosed);
    ASSERT_TRUE(remoteDown());
    tc.clock.advance(1000);
    EXPECT_TRUE(server.acceptLink());
}

// A handshake step that asked to read keeps asking until it runs again: waits that time out in between
// must not lose it.
TEST_F(RemoteLinkTest, HandshakeGoesOnAfterWaitsThatTimedOut) {
    startLoop();
    ASSERT_TRUE(server.acceptTcp(3s));
    std::this_thread::sleep_for(400ms); // several passes of 50 ms wait in vain
    ASSERT_EQ(server.handshake(3s), tls::TlsStatus::Ok);
    expectHello();
}

TEST_F(RemoteLinkTest, ConnectAndHandshakeGiveUpAfterThirtySeconds) {
    // Driven pass by pass on this thread, so that the time limit is seen exactly when the test says.
    manager = makeManager(nettest::testKey(), server.port);
    manager->pass(20);
    ASSERT_TRUE(server.acceptTcp(3s)); // and does not answer the handshake yet
    tc.clock.advance(29'999);
    manager->pass(20);
    EXPECT_EQ(manager->remote()->attempts(), 1u);
    tc.clock.advance(1);
    manager->pass(20);
    // The panel gave up: when the server finally answers, the client has gone.
    EXPECT_EQ(server.handshake(3s), tls::TlsStatus::Failed);
    tc.clock.advance(1'000); // the first retry wait
    manager->pass(20);
    EXPECT_TRUE(server.acceptTcp(3s));
    EXPECT_EQ(manager->remote()->attempts(), 2u);
}

TEST_F(RemoteLinkTest, WrongLoginsAreLimitedPerLinkAndAPasswordChangeEndsTheLogin) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_EQ(login(nettest::password), protocol::LoginResult::Accepted);
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_PWD = 654321;
    }
    std::this_thread::sleep_for(200ms);
    auto reply = command(CommandCode::GET_PROTOCOL);
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->result, static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN));

    for (int i = 0; i < net::LoginLimiter::maxFailures; ++i)
        EXPECT_EQ(login(111111), protocol::LoginResult::Refused);
    EXPECT_EQ(login(654321), protocol::LoginResult::Refused) << "refused unchecked within the minute";
    tc.clock.advance(net::LoginLimiter::windowMs);
    EXPECT_EQ(login(654321), protocol::LoginResult::Accepted);
    stopLoop();
    EXPECT_EQ(manager->loginLimiter().trackedPeers(), 0u) << "the home network's limit is another";
}

TEST_F(RemoteLinkTest, SwitchingRemoteAccessOffClosesTheLink) {
    startLoop();
    ASSERT_TRUE(server.acceptLink());
    expectHello();
    ASSERT_TRUE(remoteUp());
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_EN_REM = 0;
    }
    EXPECT_FALSE(server.nextNonKeepAlive(3s));
    EXPECT_TRUE(server.peerClosed);
    EXPECT_TRUE(remoteDown());
}

// Driven pass by pass on this thread: a server that refuses every connection.
TEST_F(RemoteLinkTest, RetryWaitDoublesUpToAMinute) {
    std::uint16_t closedPort = 0;
    {
        nettest::TlsTestServer gone{nettest::testKey()};
        closedPort = gone.port;
    }
    manager = makeManager(nettest::testKey(), closedPort);
    const net::RemoteLink& link = *manager->remote();
    std::vector<std::int64_t> waits;
    for (int failures = 0; failures < 8; ++failures) {
        const auto attempts = link.attempts();
        for (int i = 0; i < 20 && (link.attempts() == attempts || link.connection().handle() >= 0); ++i)
            manager->pass(20);
        waits.push_back(link.retryDelayMs());
        tc.clock.advance(link.retryDelayMs());
    }
    EXPECT_EQ(waits, (std::vector<std::int64_t>{2000, 4000, 8000, 16000, 32000, 60000, 60000, 60000}));
}

} // namespace
