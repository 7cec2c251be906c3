/*
 * Tests the network manager over real loopback sockets: the LAN server, discovery, login limits,
 * state events, following the adapter, and the status text. Except where the manager's own thread
 * is started, the test calls manager->pass() itself, so clients and panel take turns on one
 * thread. Settings and fault words are changed under the plant lock and take effect on the next
 * pass. Time-outs run on the test clock, which is moved by hand, while socket waits take real
 * time. The listener exists only after a first pass, so that pass comes before any client
 * connects.
 */
#include "net/NetFixture.h"
#include "net/NetworkManager.h"
#include "net/NetworkStatusText.h"
#include "net/SocketWait.h"
#include "platform/NetworkAdapter.h"
#include "protocol/Bytes.h"
#include "protocol/Discovery.h"
#include "protocol/StatusReport.h"
#include "support/TempDir.h"
#include "support/TestContext.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t serial = 4242;
constexpr std::uint32_t password = 123456;

// A client socket on loopback, read without blocking; the test drives the panel's passes in between.
class RawClient {
public:
    explicit RawClient(std::uint16_t port, const char* from = "127.0.0.1", const char* to = "127.0.0.1") {
        m_fd.reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in local{};
        local.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &local.sin_addr);
        ::bind(m_fd.get(), reinterpret_cast<sockaddr*>(&local), sizeof local);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        ::inet_pton(AF_INET, to, &a.sin_addr);
        a.sin_port = htons(port);
        connected = ::connect(m_fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // errno is saved at once, before another call can overwrite it.
        error = connected ? 0 : errno;
    }
    // MSG_NOSIGNAL keeps a connection already closed by the panel from ending the test process
    // with SIGPIPE.
    void send(const Bytes& b) { (void)::send(m_fd.get(), b.data(), b.size(), MSG_NOSIGNAL); }
    // Every frame that has arrived so far.
    std::vector<protocol::FrameReader::Frame> frames() {
        std::uint8_t buf[4096];
        for (;;) {
            const ssize_t n = ::recv(m_fd.get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                m_reader.feed(std::span(buf, static_cast<std::size_t>(n)));
                continue;
            }
            // A result of 0 is an orderly close by the panel. An error other than "nothing there
            // yet" also counts as closed, for instance a reset. errno is looked at only when n is
            // negative, as it means nothing otherwise.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                m_closed = true;
            break;
        }
        std::vector<protocol::FrameReader::Frame> out;
        // Bytes of an incomplete frame stay in m_reader, so a frame split between two calls comes
        // out of the later one.
        while (auto f = m_reader.next())
            out.push_back(*f);
        return out;
    }
    // Reads the socket to notice a close and throws away the frames that arrive with it. A test
    // that cares about those frames has to call frames() first.
    bool closedByPanel() {
        frames();
        return m_closed;
    }
    void close() { m_fd.reset(); }

    bool connected = false;
    int error = 0;

private:
    platform::FileDescriptor m_fd;
    protocol::FrameReader m_reader;
    bool m_closed = false;
};

Bytes login(std::uint32_t pwd = password) {
    return protocol::encodeFrame(protocol::kind::loginRequest,
                                 protocol::encodeLoginRequest({0, protocol::deviceTypeCode, serial, pwd}));
}
Bytes command(protocol::CommandCode code, const Bytes& args = {}) {
    return protocol::encodeFrame(protocol::kind::commandRequest,
                                 protocol::encodeCommandRequest(static_cast<std::uint16_t>(code), args));
}

struct Lan : ::testing::Test {
    // Sets a serial, a password and local access, which together let the first pass open the
    // ports. Both ports are given as 0, so the system picks free ones and tests ask for the number
    // afterwards.
    Lan() {
        ctx.configDir = dir.path();
        auto& s = ctx.settings;
        s.service.SERIAL = serial;
        s.user.LAN_PWD = password;
        s.user.LAN_EN_LOC = 1;
        manager = std::make_unique<net::NetworkManager>(ctx, controller, adapter,
                                                        net::NetworkOptions{0, 0, std::nullopt});
    }
    // Passes until cond holds (bounded); every pass waits at most 20 ms.
    template <typename Cond>
    bool passUntil(Cond cond, int limit = 100) {
        // With the default limit the waiting adds up to about two seconds. The condition is tested
        // before each pass and once more after the last, so it may run many times; conditions that
        // read from a socket have to gather what they read.
        for (int i = 0; i < limit; ++i) {
            if (cond())
                return true;
            manager->pass(20);
        }
        return cond();
    }
    // Runs a fixed number of passes, for checks that something does not happen and so offer no
    // condition to wait for.
    void passes(int n) {
        for (int i = 0; i < n; ++i)
            manager->pass(20);
    }
    std::uint16_t port() const { return manager->lan().port(); }
    // Connects and waits until the panel has accepted (and, with pwd, logged in) the client.
    std::unique_ptr<RawClient> client(std::optional<std::uint32_t> pwd = password,
                                      const char* from = "127.0.0.1") {
        // Waits for the count to rise by one. That can't happen when a newcomer replaces another
        // client, so tests that fill the table or an address's share create RawClient directly.
        const int before = manager->lan().clientCount();
        auto c = std::make_unique<RawClient>(port(), from);
        EXPECT_TRUE(passUntil([&] { return manager->lan().clientCount() == before + 1; }));
        if (pwd) {
            c->send(login(*pwd));
            passes(3);
            // Takes the login reply off the socket, so that the caller's next frames() starts with
            // later traffic. It checks that one reply came, not that the login was accepted.
            const auto f = c->frames();
            EXPECT_EQ(f.size(), 1u);
        }
        return c;
    }
    void setWords(std::uint32_t faults) {
        runtime::PlantLockGuard lock(ctx);
        ctx.plant.faults = faults;
    }

    // Members are destroyed in reverse order, so the manager goes first, while the adapter,
    // controller and context it was given still exist. Keep it last.
    testsupport::TempDir dir;
    testsupport::TestContext tc;
    runtime::AppContext& ctx = tc.ctx;
    control::Controller controller{ctx};
    platform::FixedNetworkAdapter adapter;
    std::unique_ptr<net::NetworkManager> manager;
};

// A password and local access are both required; remote access alone opens nothing. One manager
// goes through all the rows, so the last also shows that the ports open after passes that left
// them closed.
TEST_F(Lan, NoPortIsOpenWithoutAPasswordOrWithLocalAccessOff) {
    struct Case {
        std::int32_t pwd, local, remote;
        bool open;
    };
    for (const Case c : {Case{0, 1, 1, false}, Case{0, 0, 0, false}, Case{password, 0, 1, false},
                         Case{password, 1, 0, true}}) {
        {
            runtime::PlantLockGuard lock(ctx);
            ctx.settings.user.LAN_PWD = c.pwd;
            ctx.settings.user.LAN_EN_LOC = c.local;
            ctx.settings.user.LAN_EN_REM = c.remote;
        }
        manager->pass(0);
        EXPECT_EQ(manager->lan().listening(), c.open) << c.pwd << " " << c.local;
        EXPECT_EQ(manager->discovery().isOpen(), c.open) << c.pwd << " " << c.local;
    }
}

// One client has logged in and the other has not, so both kinds must be disconnected. The
// published client count has to drop in the same pass as the ports.
TEST_F(Lan, SwitchingLocalAccessOffClosesBothPortsAndEveryClientInOnePass) {
    manager->pass(0);
    auto a = client();
    auto b = client(std::nullopt);
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_EN_LOC = 0;
    }
    manager->pass(0);
    EXPECT_FALSE(manager->lan().listening());
    EXPECT_FALSE(manager->discovery().isOpen());
    EXPECT_EQ(manager->lan().clientCount(), 0);
    EXPECT_EQ(ctx.networkStatus.read().lanClients, 0);
    EXPECT_TRUE(a->closedByPanel());
    EXPECT_TRUE(b->closedByPanel());
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_EN_LOC = 1;
    }
    manager->pass(0);
    EXPECT_TRUE(manager->lan().listening());
}

// A request is seven bytes, and its first byte is not examined. Device type 3 is answered for the
// panel's own serial or for 0xFFFFFFFF, meaning any. The wildcard type 0xFFFF is answered only
// together with the wildcard serial.
TEST_F(Lan, DiscoveryAnswersOnlyRequestsForThisPanel) {
    manager->pass(0);
    platform::FileDescriptor udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(manager->discovery().port());
    struct Case {
        const char* name;
        Bytes datagram;
        bool answered;
    };
    auto req = [](std::uint8_t k, std::uint16_t type, std::uint32_t s) {
        auto r = protocol::encodeDiscoveryRequest(type, s);
        // Overwrites the first byte after encoding, so that a request with an unusual value there
        // can be sent.
        r[0] = k;
        return Bytes(r.begin(), r.end());
    };
    const Case cases[] = {
        {"any serial", req(1, 3, 0xFFFFFFFF), true},
        {"this serial", req(1, 3, serial), true},
        {"another serial", req(1, 3, serial + 1), false},
        {"any device any serial, byte 0 zero", req(0, 0xFFFF, 0xFFFFFFFF), true},
        {"any device this serial", req(1, 0xFFFF, serial), false},
        {"eight bytes",
         [&] {
             Bytes b = req(1, 3, 0xFFFFFFFF);
             b.push_back(0);
             return b;
         }(),
         false},
    };
    for (const auto& c : cases) {
        ::sendto(udp.get(), c.datagram.data(), c.datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
        // Larger than the 7-byte answer, so an answer that is too long shows up as a wrong length
        // and is not cut to the right one.
        std::uint8_t buf[16];
        ssize_t n = -1;
        // Silence can only be judged by waiting: five passes of up to 20 ms each. n keeps the
        // result of the last recv, which is negative if nothing came.
        passUntil([&] { return (n = ::recv(udp.get(), buf, sizeof buf, MSG_DONTWAIT)) > 0; }, 5);
        if (c.answered) {
            ASSERT_EQ(n, 7) << c.name;
            EXPECT_EQ(protocol::decodeDiscoveryAnswer(std::span(buf, 7)), serial) << c.name;
        } else {
            EXPECT_LT(n, 0) << c.name;
        }
    }
    EXPECT_TRUE(manager->discovery().isOpen());
}

// Clients that have logged in are not pushed out for a newcomer: the 33rd connection is completed
// by the kernel, then closed by the panel, while the listener stays open.
TEST_F(Lan, ThirtyTwoLoggedInClientsFillTheServerAndALeavingOneMakesRoom) {
    manager->pass(0);
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < 32; ++i)
        clients.push_back(client());
    EXPECT_TRUE(manager->lan().listening());
    RawClient refused(port());
    ASSERT_TRUE(refused.connected);
    EXPECT_TRUE(passUntil([&] { return refused.closedByPanel(); })) << "closed at once";
    EXPECT_EQ(manager->lan().clientCount(), 32);
    EXPECT_EQ(ctx.networkStatus.read().lanClients, 32);

    clients.front()->close();
    // The panel learns of the departure only in a pass, so the freed place has to be seen before
    // the next client connects.
    ASSERT_TRUE(passUntil([&] { return manager->lan().clientCount() == 31; }));
    auto again = client();
    EXPECT_EQ(manager->lan().clientCount(), 32);
}

TEST_F(Lan, IdleConnectionsFromManyAddressesNeverKeepTheOwnerOut) {
    manager->pass(0);
    // The attacker fills every place with connections that never log in, four from each of eight addresses.
    std::vector<std::unique_ptr<RawClient>> idle;
    auto openIdle = [&](int i) {
        const std::string from = "127.0.3." + std::to_string(i % 8 + 1);
        auto c = std::make_unique<RawClient>(port(), from.c_str());
        EXPECT_TRUE(c->connected);
        passes(1);
        return c;
    };
    for (int i = 0; i < 32; ++i)
        idle.push_back(openIdle(i));
    ASSERT_TRUE(passUntil([&] { return manager->lan().clientCount() == 32; }));

    // The owner still gets in: the oldest idle connection makes room.
    RawClient owner(port(), "127.0.0.1");
    ASSERT_TRUE(owner.connected);
    ASSERT_TRUE(passUntil([&] { return idle[0]->closedByPanel(); }));
    // Login and command go out back to back; the command must find the login already in force when
    // its turn comes.
    owner.send(login());
    owner.send(command(protocol::CommandCode::GET_PROTOCOL));
    std::vector<protocol::FrameReader::Frame> got;
    ASSERT_TRUE(passUntil([&] {
        // frames() hands over each frame once, so the replies are collected across passes until
        // both are there.
        for (auto& f : owner.frames())
            got.push_back(f);
        return got.size() == 2;
    }));
    EXPECT_EQ(protocol::decodeLoginReply(got[0].payload)->result, protocol::LoginResult::Accepted);
    EXPECT_EQ(protocol::getU16(got[1].payload, 2), 0);

    // The attacker reopens a whole table's worth: each newcomer takes an idle place, never the owner's.
    for (int i = 0; i < 32; ++i)
        idle.push_back(openIdle(i));
    passes(3);
    // The owner and 31 idle connections: the newcomers displaced one another, not the owner.
    EXPECT_EQ(manager->lan().clientCount(), 32);
    owner.send(command(protocol::CommandCode::GET_PROTOCOL));
    got.clear();
    ASSERT_TRUE(passUntil([&] {
        for (auto& f : owner.frames())
            got.push_back(f);
        return !got.empty();
    }));
    EXPECT_EQ(protocol::getU16(got[0].payload, 2), 0);
    EXPECT_FALSE(owner.closedByPanel());
}

// The fifth connection from an address pushes out the oldest of that address that has not logged
// in, so the count climbs 1, 2, 3, 4 and stays at 4.
TEST_F(Lan, OneAddressHoldsAtMostFourConnectionsThatHaveNotLoggedIn) {
    manager->pass(0);
    std::vector<std::unique_ptr<RawClient>> idle;
    for (std::size_t i = 0; i < net::LanServer::maxUnauthenticatedPerAddress + 1; ++i) {
        idle.push_back(std::make_unique<RawClient>(port(), "127.0.4.1"));
        ASSERT_TRUE(passUntil([&] {
            return manager->lan().clientCount() == static_cast<int>(std::min(i + 1, std::size_t{4}));
        }));
    }
    // For the fifth client the count was already 4 before it was accepted, so the loop may have
    // ended without a pass. This wait lets the replacement happen.
    EXPECT_TRUE(passUntil([&] { return idle[0]->closedByPanel(); })) << "the oldest from that address left";
    for (std::size_t i = 1; i < idle.size(); ++i)
        EXPECT_FALSE(idle[i]->closedByPanel()) << i;
    auto other = client(password, "127.0.4.2");
    // Four idle connections and the one from the other address, which the first address's limit
    // does not touch.
    EXPECT_EQ(manager->lan().clientCount(), 5);
}

TEST(LanServerPass, AClientAcceptedOnADescriptorStillInTheReadySetsIsNotServedByMistake) {
    nettest::Panel panel;
    net::LanServer lan(panel.pool, panel.tc.clock);
    lan.start(0);
    ASSERT_TRUE(lan.listening());
    net::SocketSets sets;
    // The sets are filled before the client connects, so they hold the listener but not the socket
    // about to be accepted.
    lan.addToSelectSets(sets, panel.dispatcher);
    RawClient c(lan.port());
    ASSERT_TRUE(c.connected);
    // The number the accepted socket will get, as if another socket had reported an error on it and been
    // closed earlier in the same pass.
    const int reused = ::dup(0);
    ASSERT_GE(reused, 0);
    ::close(reused);
    // The wait gets a copy of the sets. One ready entry is expected, the listener with its pending
    // connection; the false error is added only afterwards.
    net::SocketSets ready = sets;
    ASSERT_EQ(net::waitOnSets(ready, 2000).ready, 1);
    ready.add(net::SocketSets::Error, reused);
    lan.handleSelect(ready, panel.dispatcher);
    ASSERT_EQ(lan.clientCount(), 1) << "dropped for another socket's error";
    // Rebuilds the sets from the server's present sockets, to confirm that the accepted one really
    // has the predicted number. Without that the test would prove nothing.
    sets.clear();
    lan.addToSelectSets(sets, panel.dispatcher);
    EXPECT_TRUE(sets.contains(net::SocketSets::Readable, reused)) << "the newcomer did get that number";
    EXPECT_FALSE(c.closedByPanel());
}

// A fault raised while both are connected reaches only the client that logged in.
TEST_F(Lan, AClientThatNeverLogsInGetsNoEventsAndIsDroppedAfterAMinute) {
    manager->pass(0);
    auto idle = client(std::nullopt);
    auto owner = client();
    setWords(runtime::kFaultFuse);
    passes(2);
    EXPECT_TRUE(idle->frames().empty());
    const auto events = owner->frames();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, protocol::kind::stateEvent);

    // The clock stops one second short of the login time-out, then moves on to exactly that limit,
    // so both sides of the boundary are checked.
    tc.clock.advance(net::LanServer::loginTimeoutMs - 1000);
    passes(2);
    EXPECT_FALSE(idle->closedByPanel());
    tc.clock.advance(1000);
    passes(2);
    EXPECT_TRUE(idle->closedByPanel());
    EXPECT_FALSE(owner->closedByPanel()) << "a logged-in client has no idle time-out";
    EXPECT_EQ(manager->lan().clientCount(), 1);
}

TEST_F(Lan, FiveWrongLoginsFromOneAddressLockItOutForAMinute) {
    manager->pass(0);
    auto guesser = client(std::nullopt);
    // Sends one login and reads its answer. Anything other than exactly one frame counts as
    // Refused, so only Accepted proves that a reply came.
    auto resultOfLogin = [&](RawClient& c, std::uint32_t pwd) {
        c.send(login(pwd));
        passes(3);
        const auto f = c.frames();
        return f.size() == 1 ? protocol::decodeLoginReply(f[0].payload)->result
                             : protocol::LoginResult::Refused;
    };
    // The guesses run from password + 1 upwards, so none of them is right by accident.
    for (int i = 0; i < net::LoginLimiter::maxFailures; ++i)
        EXPECT_EQ(resultOfLogin(*guesser, password + 1 + i), protocol::LoginResult::Refused);
    EXPECT_EQ(resultOfLogin(*guesser, password), protocol::LoginResult::Refused) << "refused unchecked";
    auto neighbour = client(std::nullopt, "127.0.0.2");
    // Failures are counted for each address separately, so a second address can still log in.
    EXPECT_EQ(resultOfLogin(*neighbour, password), protocol::LoginResult::Accepted);

    // Moving the clock by the limiter's window lets the old failures lapse. The guesser's
    // connection also runs out of time to log in, hence the new connection from the same address.
    tc.clock.advance(net::LoginLimiter::windowMs);
    passes(1);
    EXPECT_TRUE(guesser->closedByPanel()) << "it never logged in within the minute";
    auto back = client(std::nullopt);
    EXPECT_EQ(resultOfLogin(*back, password), protocol::LoginResult::Accepted);
}

// A limit for each address alone could be avoided by changing addresses, so there is also a total.
// Here 65 addresses send five wrong logins each, 325 in all.
TEST_F(Lan, RotatingGuessesOverSixtyFiveAddressesDoesNotGetPastTheLimit) {
    manager->pass(0);
    auto owner = client(password, "127.0.0.1"); // a device that logged in before the attack
    // Five wrong guesses from each of 65 addresses, 13 addresses at a time.
    for (int batch = 0; batch < 5; ++batch) {
        // Thirteen guessers and the owner make 14 connections, well inside the table of 32, so no
        // one is displaced and every reply can be awaited.
        std::vector<std::unique_ptr<RawClient>> guessers;
        for (int i = 0; i < 13; ++i) {
            // Batches 0 to 4 yield the last numbers 1 to 65 without repeats: batch 1 starts at 1 *
            // 13 + 0 + 1 = 14.
            const std::string from = "127.0.1." + std::to_string(batch * 13 + i + 1);
            guessers.push_back(client(std::nullopt, from.c_str()));
            for (int g = 0; g < net::LoginLimiter::maxFailures; ++g)
                guessers.back()->send(login(password + 1 + static_cast<std::uint32_t>(g)));
        }
        std::vector<std::size_t> replies(guessers.size());
        ASSERT_TRUE(passUntil([&] {
            // Adds up the replies over many passes. Refused or unchecked, each guess must still be
            // answered, so every client ends up with maxFailures replies.
            for (std::size_t i = 0; i < guessers.size(); ++i)
                replies[i] += guessers[i]->frames().size();
            return std::all_of(replies.begin(), replies.end(),
                               [](std::size_t n) { return n == net::LoginLimiter::maxFailures; });
        }));
        // Destroying the clients closes their sockets. The wait makes sure the panel has noticed
        // and holds only the owner before the next batch.
        guessers.clear();
        ASSERT_TRUE(passUntil([&] { return manager->lan().clientCount() == 1; }));
    }
    // The total of wrong logins a minute is spent: a newcomer with the right password is refused unchecked,
    // so none of the guesses beyond the total was checked either.
    auto newcomer = client(std::nullopt, "127.0.2.1");
    newcomer->send(login(password));
    passes(3);
    auto f = newcomer->frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(protocol::decodeLoginReply(f[0].payload)->result, protocol::LoginResult::Refused);
    // The owner's device logs in again all the same.
    owner->send(login(password));
    passes(3);
    f = owner->frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(protocol::decodeLoginReply(f[0].payload)->result, protocol::LoginResult::Accepted);
}

// A pass compares the current words with those last announced; it keeps no history. A fault raised
// and cleared between two passes leaves no trace, while clearing the overheat fault produces one
// event with a fault word of 0.
TEST_F(Lan, EventsFollowTheWordsAsEachPassFindsThem) {
    setWords(runtime::kFaultOverheat);
    manager->pass(0); // the first pass announces words that are not zero; nobody is connected yet
    auto owner = client();
    setWords(runtime::kFaultOverheat | runtime::kFaultFuse);
    setWords(runtime::kFaultOverheat); // set and cleared between two passes
    passes(2);
    EXPECT_TRUE(owner->frames().empty());
    setWords(0);
    passes(2);
    const auto f = owner->frames();
    ASSERT_EQ(f.size(), 1u);
    const auto e = protocol::decodeStateEvent(f[0].payload);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->faultWord, 0);
}

TEST_F(Lan, TheFirstPassAnnouncesWordsThatAreNotZero) {
    // No client can have logged in before the first pass opens the port, so what is seen is the detector:
    // its starting value is zero words.
    setWords(runtime::kFaultAugerJammed);
    EXPECT_EQ(manager->announcedStateWords(), 0u);
    manager->pass(0);
    // The announced value is the fault word in its protocol form, so the expected value goes
    // through the same conversion.
    EXPECT_EQ(manager->announcedStateWords(), protocol::faultWord(runtime::kFaultAugerJammed));
}

// A changed password voids the login but leaves the connection open: the next command is answered
// NOT_LOGGED_IN, and the client can log in again on the same socket.
TEST_F(Lan, ANewPasswordEndsEveryLoginMadeBeforeIt) {
    manager->pass(0);
    auto owner = client();
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_PWD = 654321;
    }
    // The change is noticed in a pass. Running one first means the command below can't be served
    // under the old login.
    passes(1);
    owner->send(command(protocol::CommandCode::GET_PROTOCOL));
    passes(3);
    auto f = owner->frames();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(protocol::getU16(f[0].payload, 2),
              static_cast<std::uint16_t>(protocol::CommandResult::NOT_LOGGED_IN));
    owner->send(login(654321));
    owner->send(command(protocol::CommandCode::GET_PROTOCOL));
    passes(4);
    f = owner->frames();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_EQ(protocol::getU16(f[1].payload, 2), 0);
}

TEST_F(Lan, AnAdapterWithoutAnAddressTouchesNothingAndSaysSo) {
    manager->pass(0);
    auto owner = client();
    // The adapter can be queried and is up, but its address is 0, as while an address is still
    // being obtained. Switching local access off in that state must not close the listener yet.
    adapter.set(true, {true, 0});
    {
        runtime::PlantLockGuard lock(ctx);
        ctx.settings.user.LAN_EN_LOC = 0;
    }
    manager->pass(0);
    EXPECT_TRUE(manager->lan().listening()) << "nothing is touched while there is no address";
    EXPECT_EQ(net::networkStatusText(ctx.networkStatus.read(), ""), "ПОЛУЧЕНИЕ IP АДРЕСА...");
    // Now the query itself fails, which has a status text of its own.
    adapter.set(false, {});
    manager->pass(0);
    EXPECT_EQ(net::networkStatusText(ctx.networkStatus.read(), ""), "НЕТ ПОДКЛЮЧЕНИЯ К СЕТИ");
}

TEST_F(Lan, StopEndsTheThreadWithoutWaitingForItsPass) {
    ASSERT_TRUE(manager->start());
    // The manager's thread waits in real time, so the test clock can't measure this. The 900 ms
    // bound fails if stop() sits out a long wait instead of interrupting it.
    const auto begin = std::chrono::steady_clock::now();
    manager->stop();
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(900));
    EXPECT_FALSE(manager->lan().listening());
}

// Returns the address in network byte order, the form in which the adapter state and
// lan().address() hold it.
std::uint32_t ipv4(const char* text) {
    in_addr a{};
    ::inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

// Told to serve on its adapter alone, the panel listens on the adapter's address and moves with it, keeping
// its port and its clients; otherwise it listens on every address.
TEST_F(Lan, ANamedAdapterIsServedOnItsAddressAloneAndFollowed) {
    struct Case {
        bool onlyOnAdapter;
        const char* adapterAddress;
        std::uint32_t listening;
        bool reachedOn1, reachedOn2;
    };
    const Case cases[] = {
        {false, "127.0.0.1", 0, true, true},
        {true, "127.0.0.1", ipv4("127.0.0.1"), true, false},
        {true, "127.0.0.2", ipv4("127.0.0.2"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.onlyOnAdapter << " " << c.adapterAddress);
        // The new manager is built before the old one is destroyed, so for a moment both exist;
        // ports chosen by the system keep them from colliding. The adapter is set before the pass
        // that opens the listener.
        manager = std::make_unique<net::NetworkManager>(
            ctx, controller, adapter, net::NetworkOptions{0, 0, std::nullopt, c.onlyOnAdapter});
        adapter.set(true, {true, ipv4(c.adapterAddress), 1});
        manager->pass(0);
        ASSERT_TRUE(manager->lan().listening());
        EXPECT_EQ(manager->lan().address(), c.listening);
        EXPECT_EQ(RawClient(port(), "127.0.0.1", "127.0.0.1").connected, c.reachedOn1);
        RawClient on2(port(), "127.0.0.1", "127.0.0.2");
        EXPECT_EQ(on2.connected, c.reachedOn2);
        // A refusal means that nothing listens there, which tells this apart from a connect that
        // failed for some other reason.
        if (!c.reachedOn2) {
            EXPECT_EQ(on2.error, ECONNREFUSED);
        }
    }

    // The adapter gets another address: the listener moves on the next pass, the port and the clients stay.
    manager = std::make_unique<net::NetworkManager>(ctx, controller, adapter,
                                                    net::NetworkOptions{0, 0, std::nullopt, true});
    adapter.set(true, {true, ipv4("127.0.0.1"), 1});
    manager->pass(0);
    const std::uint16_t before = port();
    auto owner = client();
    adapter.set(true, {true, ipv4("127.0.0.3"), 1});
    manager->pass(0);
    EXPECT_EQ(manager->lan().address(), ipv4("127.0.0.3"));
    EXPECT_EQ(port(), before);
    EXPECT_EQ(RawClient(before, "127.0.0.1", "127.0.0.1").error, ECONNREFUSED);
    EXPECT_TRUE(RawClient(before, "127.0.0.1", "127.0.0.3").connected);
    EXPECT_FALSE(owner->closedByPanel());
}

// Discovery listens on every address (requests are broadcasts) and, told to serve on its adapter alone,
// answers only what arrived on it. Loopback datagrams arrive on lo; another index stands for another
// interface.
TEST_F(Lan, DiscoveryOnANamedAdapterAnswersOnlyWhatArrivedOnIt) {
    const unsigned lo = ::if_nametoindex("lo");
    ASSERT_NE(lo, 0u);
    struct Case {
        bool onlyOnAdapter;
        unsigned adapterIndex;
        bool answered;
    };
    // The index matters only when the panel serves its adapter alone. Then it must equal the
    // interface the datagram arrived on, and an index of 0, which names no interface, matches
    // nothing.
    for (const Case c : {Case{false, lo + 100, true}, Case{true, lo, true}, Case{true, lo + 100, false},
                         Case{true, 0, false}}) {
        SCOPED_TRACE(testing::Message() << c.onlyOnAdapter << " " << c.adapterIndex);
        manager = std::make_unique<net::NetworkManager>(
            ctx, controller, adapter, net::NetworkOptions{0, 0, std::nullopt, c.onlyOnAdapter});
        adapter.set(true, {true, htonl(INADDR_LOOPBACK), c.adapterIndex});
        manager->pass(0);
        platform::FileDescriptor udp(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(manager->discovery().port());
        // The request is valid for any serial, so whether it is answered depends on the arrival
        // interface alone.
        const auto request = protocol::encodeDiscoveryRequest(3, 0xFFFFFFFF);
        ::sendto(udp.get(), request.data(), request.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        std::uint8_t buf[16];
        ssize_t n = -1;
        passUntil([&] { return (n = ::recv(udp.get(), buf, sizeof buf, MSG_DONTWAIT)) > 0; }, 5);
        EXPECT_EQ(n > 0, c.answered);
        EXPECT_TRUE(manager->discovery().isOpen()) << "a datagram from elsewhere is no error";
    }
}

// The ending follows the last digit: 1 and 21 take one form, 2, 4, 22 and 32 another, 5 and 25 a
// third. The numbers 11, 12 and 14 break that rule and go with 5, and 0 has its own wording.
TEST(NetworkStatusText, ClientCountsTakeTheirRussianEndings) {
    const std::pair<int, const char*> cases[] = {
        {0, "НЕТ ПОДКЛЮЧЕНИЙ"}, {1, "1 ПОДКЛЮЧЕНИЕ"},   {2, "2 ПОДКЛЮЧЕНИЯ"},   {4, "4 ПОДКЛЮЧЕНИЯ"},
        {5, "5 ПОДКЛЮЧЕНИЙ"},   {11, "11 ПОДКЛЮЧЕНИЙ"}, {12, "12 ПОДКЛЮЧЕНИЙ"}, {14, "14 ПОДКЛЮЧЕНИЙ"},
        {21, "21 ПОДКЛЮЧЕНИЕ"}, {22, "22 ПОДКЛЮЧЕНИЯ"}, {25, "25 ПОДКЛЮЧЕНИЙ"}, {32, "32 ПОДКЛЮЧЕНИЯ"},
    };
    for (const auto& [n, text] : cases)
        EXPECT_EQ(net::clientCountText(n), text) << n;
    runtime::NetworkStatus s;
    s.adapterStatus = runtime::NetworkStatus::adapterUp;
    const std::uint8_t address[4] = {192, 0, 2, 40};
    // Copying the four bytes as they stand gives network byte order on any machine.
    std::memcpy(&s.adapterAddress, address, 4);
    s.lanClients = 3;
    EXPECT_EQ(net::networkStatusText(s, "relay.example"),
              "IP АДРЕС: 192.0.2.40\nЛОКАЛЬНАЯ СЕТЬ: 3 ПОДКЛЮЧЕНИЯ\nИНТЕРНЕТ: НЕТ ПОДКЛЮЧЕНИЯ");
    s.remoteUp = true;
    // The relay's name is given in lower case and shown in capitals, like the rest of the text.
    EXPECT_NE(net::networkStatusText(s, "relay.example").find("ПОДКЛЮЧЕН К RELAY.EXAMPLE"),
              std::string::npos);
}

// Queries the machine's real loopback interface, where the other tests use a fixed adapter.
TEST(LinuxNetworkAdapter, LoopbackIsUpWithItsAddress) {
    platform::LinuxNetworkAdapter lo("lo");
    platform::AdapterState s;
    ASSERT_TRUE(lo.query(s));
    EXPECT_TRUE(s.up);
    EXPECT_EQ(s.address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(s.index, ::if_nametoindex("lo"));
    platform::LinuxNetworkAdapter missing("no-such-if0");
    // s still holds the loopback address from the query above. A failed query must clear it, or a
    // stale address would pass for a current one.
    EXPECT_FALSE(missing.query(s));
    EXPECT_EQ(s.address, 0u);
}

} // namespace
