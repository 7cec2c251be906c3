#pragma once

#include "control/Controller.h"
#include "net/BufferPool.h"
#include "net/CommandExecutor.h"
#include "net/Dispatcher.h"
#include "net/LanServer.h"
#include "net/LoginLimiter.h"
#include "net/RemoteLink.h"
#include "platform/FileDescriptor.h"
#include "platform/NetworkAdapter.h"
#include "platform/TimerService.h"
#include "protocol/Discovery.h"
#include "runtime/AppContext.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>

namespace net {

struct NetworkOptions {
    std::uint16_t lanPort = protocol::defaultLanPort;             // 0: any free port (tests)
    std::uint16_t discoveryPort = protocol::defaultDiscoveryPort; // 0: any free port (tests)
    // The remote server and the panel's key for it; without them the remote link stays off.
    std::optional<RemoteSettings> remote;
    // Serve the LAN server and discovery on the adapter alone (it was named by the operator): the listener
    // on its address, following it when it changes, and discovery only for datagrams that arrive on it.
    // Otherwise both serve every address.
    bool onlyOnAdapter = false;
    // The history the remote history command reads; not owned, outlives the manager. Null: no such command.
    const records::HistoryRecorder* history = nullptr;
};

// Everything the panel does on Ethernet, on one network thread: the LAN server and discovery while home
// access is on and a password is set, the TLS link to the remote server while internet access is on, a
// password is set and the server is configured, state events when the fault or warning words change,
// keep-alives on the remote link, and the status the screens show. Each pass waits at most a second, so
// settings changes and events take effect within one.
class NetworkManager {
public:
    static constexpr int passWaitMs = 1000;
    static constexpr std::int64_t keepAlivePeriodMs = 30'000;

    // Not owned; all outlive the manager.
    NetworkManager(runtime::AppContext& ctx, control::Controller& controller,
                   platform::NetworkAdapter& adapter, NetworkOptions options = {});
    ~NetworkManager();
    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    // fuel: not owned, outlives the manager; set before start(). The fuel commands need it.
    void setFuelRecords(records::FuelRecords* fuel) { m_executor.setFuelRecords(fuel); }

    // Starts the network thread and the keep-alive timer. False when the thread could not be started (the
    // panel then runs without a network and the status says so).
    bool start();
    // Ends the thread at once (it is woken from its wait) and closes every socket.
    void stop();

    // One pass of the thread's loop; tests call it directly instead of starting the thread. waitMs bounds the
    // wait on the sockets and the pause while the adapter has no address.
    void pass(int waitMs = passWaitMs);

    // Network-thread state, for tests that drive pass() themselves.
    const LanServer& lan() const { return m_lan; }
    const DiscoveryResponder& discovery() const { return m_discovery; }
    const LoginLimiter& loginLimiter() const { return m_limiter; }
    // Null without a configured remote server.
    const RemoteLink* remote() const { return m_remote.get(); }
    // Sets the keep-alive flag as the 30-s timer does (tests drive pass() without the timer).
    void keepAliveDue() { m_keepAliveDue = true; }
    // The fault and warning words last announced (faults in the low half).
    std::uint32_t announcedStateWords() const { return m_lastStateWords; }

private:
    // The rules the owner adds to a login.
    class Policy final : public SessionPolicy {
    public:
        explicit Policy(NetworkManager& m) : m_m(m) {}
        bool commandsAllowed(const Connection& conn) override;
        bool mayTryLogin(const Connection& conn) override { return limiter(conn).mayTry(conn.peerAddress); }
        void loginTried(const Connection& conn, bool accepted) override {
            limiter(conn).record(conn.peerAddress, accepted);
        }

    private:
        // The remote link has a limit of its own: every wrong login the server relays counts against it, and
        // a LAN peer with the same address is not affected.
        LoginLimiter& limiter(const Connection& conn) {
            return m_m.isRemote(conn) ? m_m.m_remoteLimiter : m_m.m_limiter;
        }
        NetworkManager& m_m;
    };

    struct Access {
        std::uint32_t password = 0;
        bool local = false;
        bool remote = false;
        std::uint32_t serial = 0;
    };
    Access readAccess();
    bool isRemote(const Connection& conn) const { return m_remote && &m_remote->connection() == &conn; }
    void publish();
    // Waits on the wake descriptor alone: a pause that stop() cuts short.
    void pause(int ms);

    runtime::AppContext& m_ctx;
    platform::NetworkAdapter& m_adapter;
    NetworkOptions m_options;
    BufferPool m_pool;
    CommandExecutor m_executor;
    Dispatcher m_dispatcher;
    LoginLimiter m_limiter;
    LoginLimiter m_remoteLimiter;
    Policy m_policy{*this};
    LanServer m_lan;
    DiscoveryResponder m_discovery;
    std::unique_ptr<RemoteLink> m_remote;

    platform::FileDescriptor m_wake; // eventfd
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_keepAliveDue{false};
    platform::TimerId m_keepAliveTimer = platform::kNoTimer;

    // Network thread only.
    Access m_access;
    std::uint32_t m_lastStateWords = 0;
    std::int32_t m_adapterStatus = runtime::NetworkStatus::adapterDown;
    std::uint32_t m_adapterAddress = 0;
};

} // namespace net
