#include "net/NetworkManager.h"

#include "net/SocketWait.h"
#include "net/StatusSnapshot.h"
#include "platform/StartThread.h"
#include "protocol/Messages.h"

#include <chrono>
#include <sys/eventfd.h>
#include <system_error>
#include <unistd.h>

namespace net {

NetworkManager::NetworkManager(runtime::AppContext& ctx, control::Controller& controller,
                               platform::NetworkAdapter& adapter, NetworkOptions options)
    : m_ctx(ctx), m_adapter(adapter), m_options(options), m_executor(ctx, controller),
      m_dispatcher(ctx, m_executor), m_limiter(ctx.clock()), m_remoteLimiter(ctx.clock()),
      m_lan(m_pool, ctx.clock()), m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
    m_dispatcher.setPolicy(&m_policy);
    m_executor.setHistory(m_options.history);
    if (m_options.remote) {
        m_remote = std::make_unique<RemoteLink>(m_pool, ctx.clock(), std::move(*m_options.remote));
        m_options.remote.reset();
    }
}

NetworkManager::~NetworkManager() {
    stop();
}

bool NetworkManager::start() {
    if (m_thread.joinable())
        return true;
    m_stopping = false;
    const bool started = platform::startThread(m_thread, [this] {
        // Under a speed-up the second of each pass is shorter, like every other duration of the program.
        const auto real =
            std::chrono::duration_cast<std::chrono::milliseconds>(m_ctx.clock().realDuration(passWaitMs))
                .count();
        const int waitMs = real > 0 ? static_cast<int>(real) : passWaitMs;
        while (!m_stopping && !m_ctx.stop.stopRequested())
            pass(waitMs);
    });
    if (!started)
        return false;
    // Only a flag: the pass does the work. The remote link's keep-alives follow it.
    m_keepAliveTimer = m_ctx.timers().startTimer(keepAlivePeriodMs, platform::TimerKind::Periodic,
                                                 [this] { m_keepAliveDue = true; });
    return true;
}

void NetworkManager::stop() {
    if (m_keepAliveTimer != platform::kNoTimer) {
        m_ctx.timers().cancelTimer(m_keepAliveTimer);
        m_keepAliveTimer = platform::kNoTimer;
    }
    m_stopping = true;
    if (m_wake.valid()) {
        const std::uint64_t one = 1;
        // A full counter wakes the thread just the same.
        [[maybe_unused]] const ssize_t written = ::write(m_wake.get(), &one, sizeof one);
    }
    if (m_thread.joinable())
        m_thread.join();
    m_lan.stop();
    m_discovery.close();
    if (m_remote)
        m_remote->disconnect();
}

void NetworkManager::pause(int ms) {
    if (m_stopping)
        return;
    if (!m_wake.valid()) {
        (void)m_ctx.stop.sleepFor(std::chrono::milliseconds(ms));
        return;
    }
    SocketSets none;
    waitOnSets(none, ms, m_wake.get());
}

NetworkManager::Access NetworkManager::readAccess() {
    runtime::PlantLockGuard lock(m_ctx);
    const auto& u = m_ctx.settings.user;
    return {static_cast<std::uint32_t>(u.LAN_PWD), u.LAN_EN_LOC != 0, u.LAN_EN_REM != 0,
            static_cast<std::uint32_t>(m_ctx.settings.service.SERIAL)};
}

bool NetworkManager::Policy::commandsAllowed(const Connection& conn) {
    // Checked at the moment of the command, not at the last pass: a peer must not outlive the switch.
    const Access a = m_m.readAccess();
    return (m_m.isRemote(conn) ? a.remote : a.local) && a.password != 0;
}

void NetworkManager::publish() {
    runtime::NetworkStatus s;
    s.adapterStatus = m_adapterStatus;
    s.adapterAddress = m_adapterAddress;
    s.lanClients = m_lan.clientCount();
    s.remoteUp = m_remote && m_remote->isUp();
    m_ctx.networkStatus.publish(s);
}

void NetworkManager::pass(int waitMs) {
    platform::AdapterState adapter;
    const bool present = m_adapter.query(adapter);
    m_adapterStatus =
        present && adapter.up ? runtime::NetworkStatus::adapterUp : runtime::NetworkStatus::adapterDown;
    m_adapterAddress = present && adapter.up ? adapter.address : 0;
    if (m_adapterAddress == 0) {
        // Connections stay as they are until their sockets report something.
        publish();
        pause(waitMs);
        return;
    }

    // A new password, or access switched off, ends every login made before it.
    const Access access = readAccess();
    if (access.password != m_access.password || (m_access.local && !access.local) ||
        (m_access.remote && !access.remote))
        m_dispatcher.endLogins();
    m_access = access;
    const bool local = access.local && access.password != 0;
    const bool remote = m_remote && access.remote && access.password != 0;

    if (local) {
        m_discovery.open(m_options.discoveryPort);
        m_discovery.acceptOnlyFrom(m_options.onlyOnAdapter ? std::optional<unsigned>(adapter.index)
                                                           : std::nullopt);
        m_lan.start(m_options.lanPort, m_options.onlyOnAdapter ? adapter.address : 0);
    } else {
        m_discovery.close();
        m_lan.stop();
    }

    if (m_remote) {
        if (remote)
            m_remote->step(access.serial);
        else
            m_remote->disconnect();
    }

    // A keep-alive that cannot be queued has reset the link; the next attempt follows a short pause.
    if (m_keepAliveDue.exchange(false) && remote && m_remote->isUp() && !m_remote->sendKeepAlive()) {
        publish();
        pause(2 * waitMs); // two seconds, scaled like the pass
        return;
    }

    std::uint32_t words = 0;
    {
        runtime::PlantLockGuard lock(m_ctx);
        words = stateWords(m_ctx.plant);
    }
    if (words != m_lastStateWords) {
        if (local || remote) {
            const platform::LocalDateTime t = m_ctx.clock().localTime();
            const protocol::StateEvent event{
                static_cast<std::uint16_t>(words),
                static_cast<std::uint16_t>(words >> 16),
                {static_cast<std::uint8_t>(t.second), static_cast<std::uint8_t>(t.minute),
                 static_cast<std::uint8_t>(t.hour), static_cast<std::uint8_t>(t.day),
                 static_cast<std::uint8_t>(t.month), static_cast<std::uint8_t>(t.year - 2000)}};
            const auto payload = protocol::encodeStateEvent(event);
            if (local)
                m_lan.broadcastEvent(payload, m_dispatcher);
            // Only while the link is up: a change seen while it is down is not sent later.
            if (remote)
                m_remote->sendEvent(payload);
        }
        // Also when nobody could be told: a change missed is not sent later.
        m_lastStateWords = words;
    }

    SocketSets sets;
    if (remote)
        m_remote->addToSelectSets(sets);
    if (local) {
        m_discovery.addToSelectSets(sets);
        m_lan.addToSelectSets(sets, m_dispatcher);
    }
    // Frames already decrypted inside the TLS layer do not make the socket readable: do not sleep on them.
    const bool remoteReady = remote && m_remote->readyWithoutWait();
    publish();
    const WaitResult r = waitOnSets(sets, remoteReady ? 0 : waitMs, m_wake.get());
    if (r.ready > 0 || remoteReady) {
        m_discovery.handleSelect(sets, access.serial);
        if (remote)
            m_remote->handleSelect(sets, m_dispatcher);
        m_lan.handleSelect(sets, m_dispatcher);
    } else if (r.ready < 0 && !r.woken) {
        pause(waitMs);
    }
    publish();
}

} // namespace net
