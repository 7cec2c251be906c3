/*
 * Lets a test reach a panel through TCP and UDP sockets while one background thread does the
 * serving. The constructor prepares the optional history, both sockets and both port numbers
 * before it starts that thread, which then loops over new connections, discovery datagrams, client
 * traffic and announcements. The destructor sets the stop flag and joins. Test and thread meet in
 * a few atomics, and the loop reads the plant's words under the plant lock.
 */
#pragma once

// A panel's LAN side served from a thread of the test on a loopback port: real sockets, the real framing,
// dispatcher and command executor, and a small discovery answerer.
#include "net/NetFixture.h"
#include "net/SocketTransport.h"
#include "net/SocketWait.h"
#include "net/StatusSnapshot.h"
#include "protocol/Discovery.h"
#include "records/HistoryRecorder.h"

#include <arpa/inet.h>
#include <atomic>
#include <list>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>

namespace nettest {

enum class WithHistory { No, Yes };

// The serving thread keeps a pointer to this object; the atomic members prevent copying and moving
// it.
class InProcessPanel {
public:
    // WithHistory::Yes: a history recorder on the panel's context answers the history command; the test
    // starts it and advances the virtual clock.
    explicit InProcessPanel(WithHistory withHistory = WithHistory::No) {
        // Done before the thread starts, so the executor's history does not change while commands
        // are served. The executor gets a bare pointer; the member keeps ownership.
        if (withHistory == WithHistory::Yes) {
            history = std::make_unique<records::HistoryRecorder>(
                panel.ctx, panel.dir / records::historyFileName, records::Durability::Unsynced);
            panel.executor.setHistory(history.get());
        }
        m_listener.reset(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        m_udp.reset(::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        // The port stays 0, so the system picks a free one and getsockname reads it back.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(m_listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listener.get(), 8);
        ::getsockname(m_listener.get(), reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        // getsockname has put the listener's port into the address; without the reset the UDP
        // socket would ask for that same number.
        a.sin_port = 0;
        ::bind(m_udp.get(), reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::getsockname(m_udp.get(), reinterpret_cast<sockaddr*>(&a), &len);
        discoveryPort = ntohs(a.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~InProcessPanel() {
        // The flag comes before the join, which waits for the loop to see it. The members are
        // destroyed after this body, when the thread no longer uses them.
        m_stop = true;
        m_thread.join();
    }

    // Queues a state event with the plant's words to every logged-in client, on the serving thread.
    void announce() { m_announce = true; }

    std::uint16_t port = 0;
    std::uint16_t discoveryPort = 0;
    // Refreshed once per pass of the loop, so it can lag behind a login: wait for the value
    // instead of reading it once.
    std::atomic<int> loggedInClients{0};
    Panel panel; // its context, executor, dispatcher and pool; used by the serving thread
    std::unique_ptr<records::HistoryRecorder> history;

private:
    void serve() {
        // Bounded: the test's destructor ends it; every wait is short.
        while (!m_stop) {
            // Built anew each pass, because clients come and go. A client accepted in this pass
            // joins the sets in the next.
            net::SocketSets sets;
            sets.add(net::SocketSets::Error, m_listener.get());
            sets.add(net::SocketSets::Readable, m_listener.get());
            sets.add(net::SocketSets::Readable, m_udp.get());
            for (auto& c : m_clients)
                c->addToSelectSets(sets);
            net::waitOnSets(sets, 20);
            if (sets.contains(net::SocketSets::Readable, m_listener.get())) {
                platform::FileDescriptor fd(
                    ::accept4(m_listener.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
                if (fd.valid())
                    m_clients.push_back(std::make_unique<net::Connection>(
                        panel.pool, std::make_unique<net::SocketTransport>(std::move(fd)),
                        net::ConnectionState::Connected));
            }
            if (sets.contains(net::SocketSets::Readable, m_udp.get()))
                answerDiscovery();
            int logged = 0;
            for (auto it = m_clients.begin(); it != m_clients.end();) {
                if ((*it)->handleSelect(sets, panel.dispatcher) == net::Verdict::Drop) {
                    // erase returns the next element, so the step forward belongs only to clients
                    // that stay.
                    it = m_clients.erase(it);
                    continue;
                }
                logged += panel.dispatcher.loggedIn(**it) ? 1 : 0;
                ++it;
            }
            loggedInClients = logged;
            // Reads and clears in one step: a request made after this is kept for the next pass,
            // and several made before it become one event.
            if (m_announce.exchange(false)) {
                std::uint32_t words = 0;
                {
                    // Held only while the words are read; encoding and sending happen after its
                    // release.
                    runtime::PlantLockGuard lock(panel.ctx);
                    words = net::stateWords(panel.ctx.plant);
                }
                const auto event = protocol::encodeStateEvent({static_cast<std::uint16_t>(words),
                                                               static_cast<std::uint16_t>(words >> 16),
                                                               {1, 2, 3, 4, 5, 26}});
                for (auto& c : m_clients)
                    if (panel.dispatcher.loggedIn(*c))
                        c->sendFrame(protocol::kind::stateEvent, event);
            }
        }
    }

    void answerDiscovery() {
        std::uint8_t buf[16];
        sockaddr_in from{};
        socklen_t len = sizeof from;
        // MSG_TRUNC makes n the datagram's real length, which can exceed the buffer: 40 bytes give
        // n = 40 with 16 stored. Hence the clamp on the span and the exact test for 7. n > 0 comes
        // first, as -1 converted to an unsigned size would pass the clamp as 16.
        const ssize_t n =
            ::recvfrom(m_udp.get(), buf, sizeof buf, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &len);
        if (n > 0 &&
            protocol::discoveryWantsAnswer(std::span(buf, std::min<std::size_t>(n, sizeof buf)), serial) &&
            n == 7) {
            const auto answer = protocol::encodeDiscoveryAnswer(serial);
            ::sendto(m_udp.get(), answer.data(), answer.size(), MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&from), len);
        }
    }

    platform::FileDescriptor m_listener;
    platform::FileDescriptor m_udp;
    // Used by the serving thread alone, hence without a lock.
    std::list<std::unique_ptr<net::Connection>> m_clients;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_announce{false};
    std::thread m_thread;
};

} // namespace nettest
