#pragma once

#include "control/Controller.h"
#include "net/BufferPool.h"
#include "net/CommandExecutor.h"
#include "net/Dispatcher.h"
#include "net/LanServer.h"
#include "net/LoginLimiter.h"
#include "platform/FileDescriptor.h"
#include "platform/NetworkAdapter.h"
#include "platform/TimerService.h"
#include "protocol/Discovery.h"
#include "runtime/AppContext.h"

#include <atomic>
#include <cstdint>
#include <thread>

namespace net {

struct NetworkOptions {
    std::uint16_t lanPort = protocol::defaultLanPort;             // 0: any free port (tests)
    std::uint16_t discoveryPort = protocol::defaultDiscoveryPort; // 0: any free port (tests)
};

// Everything the panel does on Ethernet, on one network thread: the LAN server and discovery while home
// access is on and a password is set, state events when the fault or warning words change, and the status
// the screens show. Each pass waits at most a second, so settings changes and events take effect within one.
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
    // The fault and warning words last announced (faults in the low half).
    std::uint32_t announcedStateWords() const { return m_lastStateWords; }

private:
    // The rules the owner adds to a login.
    class Policy final : public SessionPolicy {
    public:
        explicit Policy(NetworkManager& m) : m_m(m) {}
        bool commandsAllowed() override;
        bool mayTryLogin(const Connection& conn) override { return m_m.m_limiter.mayTry(conn.peerAddress); }
        void loginTried(const Connection& conn, bool accepted) override {
            m_m.m_limiter.record(conn.peerAddress, accepted);
        }

    private:
        NetworkManager& m_m;
    };

    struct Access {
        std::uint32_t password = 0;
        bool local = false;
        bool remote = false;
        std::uint32_t serial = 0;
    };
    Access readAccess();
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
    Policy m_policy{*this};
    LanServer m_lan;
    DiscoveryResponder m_discovery;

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
