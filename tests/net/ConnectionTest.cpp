/*
 * Drives one connection through an in-memory pipe, pass by pass, and checks framing, the send
 * queue, buffer pooling and the login gate. A test puts bytes in with peer(), calls pass() or
 * drain(), then decodes what the panel wrote with sent(). A pass dispatches one complete frame at
 * most in these tests, so the number of passes matters wherever replies are counted. The pipe's
 * writeBudget limits how many bytes the peer accepts, which is how partial sends are forced. Login
 * state sits on the connection, but the dispatcher can void it.
 */
#include "net/NetFixture.h"
#include "protocol/Bytes.h"
#include "protocol/StatusReport.h"

#include <gtest/gtest.h>

using namespace nettest;
using protocol::CommandCode;
using protocol::CommandResult;

namespace {

// One byte is delivered before each pass, so the connection has to carry its partly read header
// and payload from one pass to the next. A pass that finds a frame incomplete must return Keep,
// not Drop.
TEST(Framing, HeaderAndPayloadArrivingByteByByteAreAssembledAcrossPasses) {
    Panel panel;
    const Bytes login = loginFrame();
    for (std::size_t i = 0; i < login.size(); ++i) {
        panel.peer({login[i]});
        EXPECT_EQ(panel.pass(), net::Verdict::Keep) << "byte " << i;
        // The last byte is left out of this check because the pass that reads it completes the
        // login and may answer at once.
        if (i + 1 < login.size()) {
            EXPECT_TRUE(panel.pipe->outbound.empty())
                << "answered before byte " << i + 1 << " of " << login.size();
        }
    }
    const auto frames = panel.sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, protocol::kind::loginReply);
    EXPECT_TRUE(panel.conn->loggedIn);
}

// The payload limit is 250 bytes. A frame of exactly 250 must be consumed whole, or the command
// behind it would be read from the wrong offset; a header that announces 251 must be refused
// before its payload is touched.
TEST(Framing, LargestPayloadIsReadAndOneByteMoreClosesRightAfterTheHeader) {
    Panel panel;
    panel.peer(frameBytes(protocol::kind::keepAlive, Bytes(250, 0xAB)));
    panel.peer(commandFrame(CommandCode::GET_PROTOCOL));
    panel.drain();
    EXPECT_EQ(panel.conn->state(), net::ConnectionState::Connected);
    ASSERT_EQ(panel.sent().size(), 1u); // the command after the long frame was read in step

    Panel overlong;
    // The 6-byte header is built by hand and queued apart from the payload. If only the header is
    // read, exactly 251 bytes stay in inbound, which is what the check below counts.
    Bytes header(6);
    protocol::encodeHeader({protocol::kind::keepAlive, 251}, header);
    overlong.peer(header);
    overlong.peer(Bytes(251, 0));
    EXPECT_EQ(overlong.pass(), net::Verdict::Drop);
    EXPECT_EQ(overlong.conn->state(), net::ConnectionState::Closed);
    EXPECT_EQ(overlong.pipe->inbound.size(), 251u) << "the payload must never be read";
    EXPECT_FALSE(overlong.pipe->open);
}

// Each case runs on a fresh panel that is not logged in. Unknown kinds and wrong lengths drop the
// connection without an answer, while keep-alives of either kind are accepted with or without a
// payload. The two login cases sit on both sides of the 12-byte length.
TEST(Framing, FramesOutsideTheTableCloseAndKeepAlivesAreIgnored) {
    struct Case {
        const char* name;
        Bytes frame;
        net::Verdict verdict;
    };
    const Case cases[] = {
        {"(0,5) empty", frameBytes({0, 5}, {}), net::Verdict::Drop},
        {"(1,1) from a peer", frameBytes({1, 1}, {0, 0, 0, 0}), net::Verdict::Drop},
        {"(3,0)", frameBytes({3, 0}, {}), net::Verdict::Drop},
        {"(2,4) empty", frameBytes(protocol::kind::keepAlive, {}), net::Verdict::Keep},
        {"(1,4) with bytes", frameBytes(protocol::kind::commandKeepAlive, {1, 2, 3}), net::Verdict::Keep},
        {"command of one byte", frameBytes(protocol::kind::commandRequest, {1}), net::Verdict::Drop},
        {"silent command of no byte", frameBytes(protocol::kind::commandNoReply, {}), net::Verdict::Drop},
        {"login of 11 bytes", frameBytes(protocol::kind::loginRequest, Bytes(11, 0)), net::Verdict::Drop},
        {"login of 13 bytes", frameBytes(protocol::kind::loginRequest, Bytes(13, 0)), net::Verdict::Drop},
    };
    for (const auto& c : cases) {
        Panel panel;
        panel.peer(c.frame);
        EXPECT_EQ(panel.pass(), c.verdict) << c.name;
        EXPECT_TRUE(panel.pipe->outbound.empty()) << c.name;
        // The state must agree with the verdict: Connected exactly when the pass returned Keep, so
        // a dropped connection is already closed when the caller hears of it.
        EXPECT_EQ(panel.conn->state() == net::ConnectionState::Connected, c.verdict == net::Verdict::Keep)
            << c.name;
    }
}

// Bytes of a second frame that arrive together with the first must wait for the next pass. Each
// reply starts with its 16-bit command code, so 128 followed by 0 proves that the order was kept.
TEST(Framing, TwoRequestsInOneSegmentAreDispatchedInConsecutivePassesInOrder) {
    Panel panel;
    panel.logIn();
    Bytes both = commandFrame(CommandCode::GET_PROTOCOL);
    const Bytes second = commandFrame(CommandCode::GET_INFO);
    both.insert(both.end(), second.begin(), second.end());
    panel.peer(both);
    panel.pass();
    ASSERT_EQ(panel.sent().size(), 1u);
    panel.pass();
    const auto frames = panel.sent();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(protocol::getU16(frames[0].payload, 0), 128);
    EXPECT_EQ(protocol::getU16(frames[1].payload, 0), 0);
}

// A reply cut off after three bytes must be finished before the first byte of the next one goes
// out; otherwise the peer would lose its place in the stream and sent() could not decode three
// frames.
TEST(Framing, RepliesQueuedBehindAPartlySentFrameLeaveWholeAndInOrder) {
    Panel panel;
    panel.logIn();
    panel.pipe->writeBudget = 3; // the peer takes three bytes, then stops reading
    panel.peer(commandFrame(CommandCode::GET_STATUS));
    panel.peer(commandFrame(CommandCode::GET_PROTOCOL));
    panel.peer(commandFrame(CommandCode::GET_INFO));
    // One pass for each of the three commands. Only the first three bytes of the first reply fit
    // the budget, so outbound stays at 3 while the rest waits.
    for (int i = 0; i < 3; ++i)
        panel.pass();
    EXPECT_EQ(panel.pipe->outbound.size(), 3u);
    EXPECT_TRUE(panel.conn->sending());
    panel.pipe->writeBudget = 10; // drips in
    // The budget is renewed after each pass, so at most 10 bytes leave per pass. The limit of 40
    // ends the loop even if the queue never empties.
    for (int i = 0; i < 40 && panel.conn->sending(); ++i) {
        panel.pass();
        panel.pipe->writeBudget = 10;
    }
    panel.drain();
    const auto frames = panel.sent();
    ASSERT_EQ(frames.size(), 3u);
    // The 4 bytes ahead of the report are the 16-bit command code and the 16-bit result.
    EXPECT_EQ(frames[0].payload.size(), 4u + protocol::statusReportSize);
    EXPECT_EQ(protocol::getU16(frames[1].payload, 0), 128);
    EXPECT_EQ(protocol::getU16(frames[2].payload, 0), 0);
}

// With a budget of 0 nothing leaves. The first frame becomes the unfinished one and reports
// WouldBlock, the next maxQueuedFrames are queued behind it and report Done, and one more fails
// and closes the connection. Done therefore means accepted, not delivered.
TEST(Framing, APeerThatStopsReadingIsDroppedOnceItsQueueIsFull) {
    Panel panel;
    panel.pipe->writeBudget = 0;
    const Bytes event(protocol::stateEventSize, 0);
    EXPECT_EQ(panel.conn->sendFrame(protocol::kind::stateEvent, event), net::SendResult::WouldBlock);
    for (std::size_t i = 0; i < net::Connection::maxQueuedFrames; ++i)
        ASSERT_EQ(panel.conn->sendFrame(protocol::kind::stateEvent, event), net::SendResult::Done) << i;
    EXPECT_EQ(panel.conn->sendFrame(protocol::kind::stateEvent, event), net::SendResult::Failed);
    EXPECT_EQ(panel.conn->state(), net::ConnectionState::Closed);
    // Closing gives the queued buffers back to the pool, which must still respect its own limit.
    EXPECT_LE(panel.pool.kept(), net::BufferPool::maxKept);
}

// The first pass takes in 3 of the 6 header bytes, so the connection goes down in the middle of a
// frame, once by an orderly close and once by an error.
TEST(Framing, PeerCloseAndSocketErrorDropTheConnectionAndReturnItsBuffers) {
    for (const bool error : {false, true}) {
        Panel panel;
        panel.peer(Bytes{1, 0, 0}); // half a header in flight
        panel.pass();
        if (error)
            panel.pipe->socketError = true;
        else
            panel.pipe->peerClosed = true;
        EXPECT_EQ(panel.pass(), net::Verdict::Drop);
        EXPECT_EQ(panel.conn->state(), net::ConnectionState::Closed);
        // A buffer still held by the closed connection would leave kept() below allocated().
        EXPECT_EQ(panel.pool.kept(), panel.pool.allocated());
    }
}

// Two hundred request and reply rounds may allocate three buffers at most; a buffer not returned
// after its round would push the count up steadily.
TEST(Framing, SteadyTrafficReusesPooledBuffers) {
    Panel panel;
    panel.logIn();
    for (int i = 0; i < 200; ++i)
        panel.run(CommandCode::GET_STATUS);
    EXPECT_LE(panel.pool.allocated(), 3u);
}

TEST(BufferPool, KeepsAtMostFiftyAndHandsOutTheLastReleasedFirst) {
    net::BufferPool pool;
    std::vector<net::FrameBufferPtr> taken;
    for (int i = 0; i < 60; ++i)
        taken.push_back(pool.take());
    // Marks each buffer as used, so that the check at the end shows progress is reset before a
    // buffer is handed out again.
    for (auto& b : taken)
        b->progress = 77;
    // The raw pointer is taken before the buffers are moved into the pool. It serves only as an
    // address to compare and must not be dereferenced after the releases.
    net::FrameBuffer* last = taken.back().get();
    for (auto& b : taken)
        pool.release(std::move(b));
    EXPECT_EQ(pool.kept(), net::BufferPool::maxKept);
    // Releasing null must not add an empty entry, which a later take() would hand out.
    pool.release(nullptr);
    EXPECT_EQ(pool.kept(), net::BufferPool::maxKept);
    auto again = pool.take();
    EXPECT_NE(again.get(), last) << "the 60th release was freed, not kept";
    EXPECT_EQ(again->progress, 0u);
}

// Each refused case differs from the right one in a single respect. The last shows that a stored
// password of 0 means no login at all: sending 0 matches it and is still refused. A refusal is a
// normal reply that carries the request's tag, and the connection stays open.
TEST(Login, AcceptsOnlyTheRightTagTypeSerialAndPasswordAndEchoesTheTag) {
    struct Case {
        const char* name;
        Bytes frame;
        std::int32_t lanPwd;
        std::uint16_t tag;
        bool accepted;
    };
    const Case cases[] = {
        {"right", loginFrame(), static_cast<std::int32_t>(password), 0, true},
        {"tag 1", loginFrame(password, 1), static_cast<std::int32_t>(password), 1, false},
        {"wrong password", loginFrame(password + 1), static_cast<std::int32_t>(password), 0, false},
        {"wrong serial", loginFrame(password, 0, serial + 1), static_cast<std::int32_t>(password), 0, false},
        {"device type 4", loginFrame(password, 0, serial, 4), static_cast<std::int32_t>(password), 0, false},
        {"no password set", loginFrame(0), 0, 0, false},
    };
    for (const auto& c : cases) {
        Panel panel;
        panel.ctx.settings.user.LAN_PWD = c.lanPwd;
        panel.peer(c.frame);
        EXPECT_EQ(panel.pass(), net::Verdict::Keep) << c.name;
        const auto frames = panel.sent();
        ASSERT_EQ(frames.size(), 1u) << c.name;
        const auto reply = protocol::decodeLoginReply(frames[0].payload);
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->tag, c.tag) << c.name;
        EXPECT_EQ(reply->result == protocol::LoginResult::Accepted, c.accepted) << c.name;
        EXPECT_EQ(panel.conn->loggedIn, c.accepted) << c.name;
    }
}

// A wrong password on a connection already logged in is refused without taking the earlier login
// away.
TEST(Login, ARefusalKeepsAnEarlierLoginAndTheConnection) {
    Panel panel;
    panel.logIn();
    panel.peer(loginFrame(1));
    panel.drain();
    EXPECT_TRUE(panel.conn->loggedIn);
    EXPECT_EQ(panel.run(CommandCode::GET_PROTOCOL).result, 0);
}

// A command sent before login gets NOT_LOGGED_IN without data if its kind expects a reply. The
// no-reply kind is dropped silently, so the unchanged setting is the only evidence.
TEST(Login, CommandsBeforeLoginAreAnsweredNotLoggedInOrIgnored) {
    Panel panel;
    const std::int32_t before = panel.ctx.settings.user.TWAT_UST;
    EXPECT_EQ(panel.run(CommandCode::GET_STATUS).result,
              static_cast<std::uint16_t>(CommandResult::NOT_LOGGED_IN));
    EXPECT_EQ(panel.run(CommandCode::GET_STATUS).data.size(), 0u);
    // Discards the two NOT_LOGGED_IN replies, so that an empty outbound below speaks for the
    // silent command alone.
    panel.pipe->outbound.clear();
    panel.peer(commandFrame(CommandCode::SET_WATER_TARGET, {80, 0}, protocol::kind::commandNoReply));
    panel.drain();
    EXPECT_TRUE(panel.pipe->outbound.empty());
    EXPECT_EQ(panel.ctx.settings.user.TWAT_UST, before);

    panel.logIn();
    // The same frame now takes effect: the bytes {80, 0} are the low and high halves of 80, and
    // there is still no reply.
    panel.peer(commandFrame(CommandCode::SET_WATER_TARGET, {80, 0}, protocol::kind::commandNoReply));
    panel.drain();
    EXPECT_TRUE(panel.pipe->outbound.empty());
    EXPECT_EQ(panel.ctx.settings.user.TWAT_UST, 80);
}

// endLogins() is called on the dispatcher and names no connection. The connection stays open and
// can log in again.
TEST(Login, EndingLoginsTurnsCommandsIntoNotLoggedInUntilTheNextLogin) {
    Panel panel;
    panel.logIn();
    panel.dispatcher.endLogins();
    EXPECT_EQ(panel.run(CommandCode::GET_PROTOCOL).result,
              static_cast<std::uint16_t>(CommandResult::NOT_LOGGED_IN));
    panel.logIn();
    EXPECT_EQ(panel.run(CommandCode::GET_PROTOCOL).result, 0);
}

// Without a transport the connection is Closed even though Connected was asked for. It must then
// refuse frames and add nothing to the select sets, and close() may be repeated.
TEST(Framing, ARequestBeforeTheConnectionIsOpenGoesNowhere) {
    net::BufferPool pool;
    net::Connection conn(pool, nullptr, net::ConnectionState::Connected);
    EXPECT_EQ(conn.state(), net::ConnectionState::Closed);
    EXPECT_EQ(conn.sendFrame(protocol::kind::keepAlive, {}), net::SendResult::Failed);
    net::SocketSets sets;
    conn.addToSelectSets(sets);
    EXPECT_TRUE(sets.empty());
    conn.close();
    conn.close();
}

} // namespace
