#include "tevo-relay/RelayRouting.h"

#include "protocol/Bytes.h"
#include "protocol/Messages.h"
#include "protocol/Relay.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace kind = protocol::kind;
using relay::PeerRole;
using relay::RoutedPeer;

// The routing on its own: what it sends to whom, which peers it closes.
class RelayRoutingTest : public ::testing::Test, protected relay::RelayRouting::Wire {
protected:
    struct Sent {
        std::uint64_t to;
        protocol::MessageKind kind;
        std::vector<std::uint8_t> payload;
    };

    void send(RoutedPeer& p, protocol::MessageKind k, std::span<const std::uint8_t> payload) override {
        if (!p.dead)
            sent.push_back({p.id, k, {payload.begin(), payload.end()}});
    }
    void closeWhenSent(RoutedPeer& p) override { routing.drop(p); }
    void closed(RoutedPeer& p) override { closedIds.push_back(p.id); }
    void say(const std::string& line) override { news.push_back(line); }

    RoutedPeer& connect(PeerRole role) {
        auto p = std::make_unique<RoutedPeer>();
        p->role = role;
        p->address = "127.0.0.1";
        return routing.add(std::move(p));
    }
    void frame(RoutedPeer& from, protocol::MessageKind k, std::span<const std::uint8_t> payload) {
        routing.received(from, protocol::encodeFrame(k, payload));
    }
    // A panel with serial 7 that said hello and an application that joined it.
    void joined() {
        frame(panel, kind::hello, protocol::encodeHello(7));
        frame(app, kind::relaySelect, protocol::encodeHello(7));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(protocol::decodeRelayAnswer(sent[0].payload), protocol::RelayAnswer::Joined);
        sent.clear();
    }

    relay::RelayRouting routing{*this};
    RoutedPeer& panel = connect(PeerRole::Panel);
    RoutedPeer& app = connect(PeerRole::App);
    std::vector<Sent> sent;
    std::vector<std::uint64_t> closedIds;
    std::vector<std::string> news;
};

TEST_F(RelayRoutingTest, CommandsPassOnlyAfterThePanelAcceptedTheApplicationsLogin) {
    joined();
    const auto command = protocol::encodeCommandRequest(1, {});
    frame(app, kind::commandRequest, command);
    ASSERT_EQ(sent.size(), 1u); // the relay answers for the panel
    EXPECT_EQ(sent[0].to, app.id);
    EXPECT_EQ(protocol::getU16(sent[0].payload, 2),
              static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN));
    sent.clear();

    frame(app, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 1234}));
    frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Accepted}));
    frame(app, kind::commandRequest, command);
    frame(panel, kind::stateEvent, std::vector<std::uint8_t>(protocol::stateEventSize));
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_TRUE(sent[0].to == panel.id && sent[0].kind == kind::loginRequest);
    EXPECT_TRUE(sent[1].to == app.id && sent[1].kind == kind::loginReply);
    EXPECT_TRUE(sent[2].to == panel.id && sent[2].kind == kind::commandRequest && sent[2].payload == command);
    EXPECT_TRUE(sent[3].to == app.id && sent[3].kind == kind::stateEvent);
    EXPECT_TRUE(closedIds.empty());
}

TEST_F(RelayRoutingTest, AnApplicationNamingNoConnectedPanelIsAnsweredAndClosed) {
    frame(panel, kind::hello, protocol::encodeHello(7));
    frame(app, kind::relaySelect, protocol::encodeHello(8));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(protocol::decodeRelayAnswer(sent[0].payload), protocol::RelayAnswer::NoSuchPanel);
    EXPECT_EQ(closedIds, std::vector<std::uint64_t>{app.id});
    EXPECT_EQ(routing.panels(), std::vector<std::uint32_t>{7});
}

TEST_F(RelayRoutingTest, APanelThatMisbehavesIsDroppedWithItsApplications) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const std::vector<Case> cases{
        {"a reply nobody asked for", protocol::encodeFrame(kind::commandReply, std::vector<std::uint8_t>(4))},
        {"an unknown frame", protocol::encodeFrame({9, 9}, {})},
        {"frame too long", {2, 0, 2, 0, 251, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent.clear();
        closedIds.clear();
        news.clear();
        auto& p = connect(PeerRole::Panel);
        auto& a = connect(PeerRole::App);
        frame(p, kind::hello, protocol::encodeHello(9));
        frame(a, kind::relaySelect, protocol::encodeHello(9));
        routing.received(p, c.bytes);
        EXPECT_EQ(closedIds, (std::vector<std::uint64_t>{a.id, p.id}));
        ASSERT_FALSE(news.empty());
        EXPECT_NE(news.back().find(c.what), std::string::npos) << news.back();
        routing.removeDead();
    }
    EXPECT_EQ(routing.count(PeerRole::Panel), 1u); // the fixture's own, never greeted
}

} // namespace
