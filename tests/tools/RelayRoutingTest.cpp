/*
 * Runs the relay's routing without sockets: the fixture is itself the wire that the routing calls,
 * and it records frames sent, peers closed and lines reported. Tests feed in encoded frames as if
 * a panel or an application had sent them, then compare the records. A panel first says hello with
 * its serial and an application selects that serial; only then do logins and commands follow. The
 * tests often clear the sent frames between steps, so counts and indexes refer to what came after
 * the last clearing. Time moves only when a test advances the virtual clock.
 */
#include "tevo-relay/RelayRouting.h"

#include "platform/VirtualClock.h"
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
    // The payload is copied because the span passed to send() need not outlive that call.
    struct Sent {
        std::uint64_t to;
        protocol::MessageKind kind;
        std::vector<std::uint8_t> payload;
    };

    // Frames for a peer already marked dead are left out, so the record holds only what a live
    // peer would get.
    void send(RoutedPeer& p, protocol::MessageKind k, std::span<const std::uint8_t> payload) override {
        if (!p.dead)
            sent.push_back({p.id, k, {payload.begin(), payload.end()}});
    }
    // Nothing is queued here, so everything counts as sent and the peer is dropped at once. This
    // calls back into the routing while it may still be handling a frame.
    void closeWhenSent(RoutedPeer& p) override { routing.drop(p); }
    void closed(RoutedPeer& p) override { closedIds.push_back(p.id); }
    void say(const std::string& line) override { news.push_back(line); }

    // The routing takes ownership and the test keeps only a reference. Each peer gets the same
    // address text; tests that count failures by address set ipv4 themselves.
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
        // Hello and select carry the same payload, a serial. The single frame expected below is
        // the application's answer, so the panel's hello gets none.
        frame(panel, kind::hello, protocol::encodeHello(7));
        frame(app, kind::relaySelect, protocol::encodeHello(7));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(protocol::decodeRelayAnswer(sent[0].payload), protocol::RelayAnswer::Joined);
        sent.clear();
    }

    static std::vector<std::uint8_t> reply(std::uint16_t code, protocol::CommandResult r) {
        return protocol::encodeCommandReply(code, r, {});
    }
    static std::vector<std::uint8_t> okReply(std::uint16_t code) {
        return reply(code, protocol::CommandResult::OK);
    }
    // An application's login that the panel accepts.
    void logIn(RoutedPeer& a, std::uint32_t password) {
        frame(a, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, password}));
        // The acceptance is fed in without checking that the request reached the panel. Use this
        // only where the relay passes the login on, since a panel's unasked reply can get it
        // dropped.
        frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Accepted}));
    }

    // The order of these members matters: routing takes the clock, and panel and app are made by
    // connect(), which needs routing.
    platform::VirtualClock clock;
    relay::RelayRouting routing{*this, clock};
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
    // The result is read two bytes into the reply's payload.
    EXPECT_EQ(protocol::getU16(sent[0].payload, 2),
              static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN));
    sent.clear();

    frame(app, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 1234}));
    frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Accepted}));
    frame(app, kind::commandRequest, command);
    frame(panel, kind::commandReply, okReply(1));
    // An event goes out once the panel shows that the link's login still holds.
    frame(panel, kind::stateEvent, std::vector<std::uint8_t>(protocol::stateEventSize));
    // This answers a question the relay itself put to the panel when the event came in. Six frames
    // in all, not seven, show that this reply is not passed on to the application.
    frame(panel, kind::commandReply, okReply(128));
    ASSERT_EQ(sent.size(), 6u);
    EXPECT_TRUE(sent[0].to == panel.id && sent[0].kind == kind::loginRequest);
    EXPECT_TRUE(sent[1].to == app.id && sent[1].kind == kind::loginReply);
    EXPECT_TRUE(sent[2].to == panel.id && sent[2].kind == kind::commandRequest && sent[2].payload == command);
    EXPECT_TRUE(sent[3].to == app.id && sent[3].kind == kind::commandReply);
    EXPECT_TRUE(sent[4].to == panel.id && sent[4].kind == kind::commandRequest);
    EXPECT_TRUE(sent[5].to == app.id && sent[5].kind == kind::stateEvent);
    EXPECT_TRUE(closedIds.empty());
}

TEST_F(RelayRoutingTest, APasswordChangeLocksOutEveryApplicationThatUsedTheOldOne) {
    joined();
    auto& owner = connect(PeerRole::App);
    frame(owner, kind::relaySelect, protocol::encodeHello(7));
    logIn(app, 111111);
    // The owner changes the password on the panel: the app's next command is answered NOT_LOGGED_IN, and
    // the owner logs in with the new one.
    frame(app, kind::commandRequest, protocol::encodeCommandRequest(2, std::vector<std::uint8_t>{60}));
    // This answer tells the relay that the link's login has ended. It does not yet show that the
    // password is wrong; the owner's accepted login with another one does.
    frame(panel, kind::commandReply, reply(2, protocol::CommandResult::NOT_LOGGED_IN));
    logIn(owner, 222222);
    sent.clear();
    // 111111 was replaced by 222222, so the relay must not try it again at the panel. It answers
    // the command itself.
    frame(app, kind::commandRequest, protocol::encodeCommandRequest(2, std::vector<std::uint8_t>{60}));
    ASSERT_EQ(sent.size(), 1u) << "nothing reaches the panel";
    EXPECT_EQ(sent[0].to, app.id);
    EXPECT_EQ(protocol::getU16(sent[0].payload, 2), 3);

    // Without a command in between: the panel accepting another password ends the old one at once, and
    // events go only to who uses the accepted one.
    auto& stale = connect(PeerRole::App);
    frame(stale, kind::relaySelect, protocol::encodeHello(7));
    logIn(stale, 222222);
    // At this point owner and stale both rely on 222222. Accepting 333333 must end both, though
    // neither has sent a command since.
    logIn(app, 333333); // the password changed again
    sent.clear();
    frame(panel, kind::stateEvent, std::vector<std::uint8_t>(protocol::stateEventSize));
    frame(panel, kind::commandReply, okReply(128));
    // The relay's own question to the panel is among the sent frames too, so only the events are
    // picked out.
    std::vector<std::uint64_t> eventTo;
    for (const auto& s : sent)
        if (s.kind == kind::stateEvent)
            eventTo.push_back(s.to);
    EXPECT_EQ(eventTo, std::vector<std::uint64_t>{app.id});
    sent.clear();
    frame(owner, kind::commandRequest, protocol::encodeCommandRequest(1, {}));
    frame(stale, kind::commandRequest, protocol::encodeCommandRequest(1, {}));
    ASSERT_EQ(sent.size(), 2u);
    // Each command was answered to its own sender and neither went to the panel.
    EXPECT_TRUE(sent[0].to == owner.id && sent[1].to == stale.id);
}

TEST_F(RelayRoutingTest, AnApplicationWhoseLoginIsNotTheLinksIsLoggedInAgainFirst) {
    joined();
    auto& other = connect(PeerRole::App);
    frame(other, kind::relaySelect, protocol::encodeHello(7));
    logIn(app, 111111);
    logIn(other, 111111);
    // The link's login ends (home or internet access switched off and on): the other's command finds it.
    frame(other, kind::commandRequest, protocol::encodeCommandRequest(1, {}));
    // Unlike in the password change test, no other password is accepted after this. So 111111
    // still counts for both applications, and the relay may present it again.
    frame(panel, kind::commandReply, reply(1, protocol::CommandResult::NOT_LOGGED_IN));
    sent.clear();
    // The app's own login goes first; its command waits for the answer.
    const auto command = protocol::encodeCommandRequest(2, std::vector<std::uint8_t>{60});
    frame(app, kind::commandRequest, command);
    // Only the login has gone out. Sending the command along with it would risk a NOT_LOGGED_IN
    // from a panel that has not yet accepted the login.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].to == panel.id && sent[0].kind == kind::loginRequest);
    frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Accepted}));
    ASSERT_EQ(sent.size(), 2u);
    // The held command goes out unchanged. The application did not ask for this login, so an
    // answer to it would be a reply it does not expect.
    EXPECT_TRUE(sent[1].to == panel.id && sent[1].payload == command) << "no login reply reaches the app";
    frame(panel, kind::commandReply, okReply(2));
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2].to, app.id);

    // A login the panel refuses when sent again ends it for every application that used it, and the
    // waiting command is answered by the relay.
    logIn(other, 111111);
    frame(app, kind::commandRequest, command);
    frame(panel, kind::commandReply, reply(2, protocol::CommandResult::NOT_LOGGED_IN));
    sent.clear();
    frame(other, kind::commandRequest, command);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, kind::loginRequest);
    // This time the panel rejects the repeated password, so the held command can no longer be
    // delivered.
    frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Refused}));
    ASSERT_EQ(sent.size(), 2u);
    // The application asked for a command, so it gets a command reply and not the panel's login
    // reply.
    EXPECT_TRUE(sent[1].to == other.id && sent[1].kind == kind::commandReply);
    EXPECT_EQ(protocol::getU16(sent[1].payload, 2), 3);
    // The app did not send the command that led to the refusal, but it used the same password, so
    // its login ends as well.
    EXPECT_FALSE(app.loggedIn);
    EXPECT_FALSE(other.loggedIn);
    EXPECT_TRUE(closedIds.empty());
}

TEST_F(RelayRoutingTest, OneApplicationsWrongLoginsDoNotLockAnotherOut) {
    joined();
    // Failed logins are counted by address, so the two applications need different ones.
    app.ipv4 = 0x0200007F; // 127.0.0.2
    auto& owner = connect(PeerRole::App);
    owner.ipv4 = 0x0300007F; // 127.0.0.3
    frame(owner, kind::relaySelect, protocol::encodeHello(7));
    int reachedPanel = 0;
    for (int i = 0; i < 5; ++i) {
        sent.clear();
        frame(app, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 999990u + i}));
        // A login passed on shows up as a frame to the panel, which then refuses it. Past the
        // limit the relay answers alone and the first frame goes to the app. In both cases the
        // last frame is a refusal to the app.
        if (!sent.empty() && sent[0].to == panel.id) {
            ++reachedPanel;
            frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Refused}));
        }
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back().to, app.id);
        EXPECT_EQ(protocol::decodeLoginReply(sent.back().payload)->result, protocol::LoginResult::Refused);
    }
    EXPECT_EQ(reachedPanel, relay::RelayRouting::maxFailuresPerAddress) << "the rest were refused unchecked";
    EXPECT_LT(reachedPanel, 5) << "the panel never locks its link";
    sent.clear();
    frame(owner, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 111111}));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, panel.id) << "the owner's login reaches the panel";

    // Many addresses together get no more than the total.
    sent.clear();
    // The owner's login from above is still waiting for its answer, so it is settled before the
    // guessers start. Its success does not give back the failures already counted, as the expected
    // number below shows.
    frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Accepted}));
    reachedPanel = 0;
    // Ten addresses guess once each, so the limit on the total is what stops them. There must be
    // more guessers than failures left in that total.
    for (std::uint32_t a = 10; a < 20; ++a) {
        auto& guesser = connect(PeerRole::App);
        guesser.ipv4 = 0x0000007F | (a << 24);
        frame(guesser, kind::relaySelect, protocol::encodeHello(7));
        // Removes the answer to the select, so that the first frame below belongs to the login.
        sent.clear();
        frame(guesser, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 5}));
        if (!sent.empty() && sent[0].to == panel.id) {
            ++reachedPanel;
            frame(panel, kind::loginReply, protocol::encodeLoginReply({0, protocol::LoginResult::Refused}));
        }
    }
    // The app's refused logins have already used up one address's share of the total.
    EXPECT_EQ(reachedPanel,
              relay::RelayRouting::maxFailuresInTotal - relay::RelayRouting::maxFailuresPerAddress);
    // The limits are counted over time, and moving the virtual clock lets the test pass the minute
    // without waiting.
    clock.advance(60'000);
    sent.clear();
    frame(app, kind::loginRequest, protocol::encodeLoginRequest({0, 3, 7, 5}));
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].to, panel.id) << "a minute later it may try again";
}

TEST_F(RelayRoutingTest, AnApplicationNamingNoConnectedPanelIsAnsweredAndClosed) {
    frame(panel, kind::hello, protocol::encodeHello(7));
    frame(app, kind::relaySelect, protocol::encodeHello(8));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(protocol::decodeRelayAnswer(sent[0].payload), protocol::RelayAnswer::NoSuchPanel);
    // Only the application is closed. The panel stays connected under serial 7, as the next check
    // shows.
    EXPECT_EQ(closedIds, std::vector<std::uint64_t>{app.id});
    EXPECT_EQ(routing.panels(), std::vector<std::uint32_t>{7});
}

TEST_F(RelayRoutingTest, APanelThatMisbehavesIsDroppedWithItsApplications) {
    struct Case {
        // Used both as the trace text and as the text looked for in the relay's last message, so
        // it must match the relay's wording.
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The last case is written as raw bytes and not built by encodeFrame. The relay has to refuse
    // it on these six bytes alone.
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
        // Each case gets a new pair under serial 9, which works only because the previous pair is
        // gone.
        auto& p = connect(PeerRole::Panel);
        auto& a = connect(PeerRole::App);
        frame(p, kind::hello, protocol::encodeHello(9));
        frame(a, kind::relaySelect, protocol::encodeHello(9));
        routing.received(p, c.bytes);
        // The order is checked too: the application is closed before its panel.
        EXPECT_EQ(closedIds, (std::vector<std::uint64_t>{a.id, p.id}));
        ASSERT_FALSE(news.empty());
        EXPECT_NE(news.back().find(c.what), std::string::npos) << news.back();
        // Dead peers are cleared away only after the checks, because a and p are references to
        // peers the routing owns. Neither may be used after this.
        routing.removeDead();
    }
    // The count includes a connected panel that has not said hello, so 1 means that none of the
    // dropped panels is left.
    EXPECT_EQ(routing.count(PeerRole::Panel), 1u); // the fixture's own, never greeted
}

} // namespace
