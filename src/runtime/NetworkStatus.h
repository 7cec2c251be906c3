#pragma once

#include <atomic>
#include <cstdint>

namespace runtime {

// What the network thread last found out about the adapter and its peers, for the screens.
struct NetworkStatus {
    static constexpr std::int32_t adapterUp = 1;
    static constexpr std::int32_t adapterDown = 2; // down, or no adapter at all

    std::int32_t adapterStatus = adapterDown;
    std::uint32_t adapterAddress = 0; // IPv4 address in network byte order; 0 when none
    std::int32_t lanClients = 0;
    bool remoteUp = false;
};

// The network thread publishes, any thread reads, with no lock: each field is atomic on its own, which is
// all the screens need (they show the fields side by side, never combine them).
class NetworkStatusBoard {
public:
    NetworkStatus read() const {
        NetworkStatus s;
        s.adapterStatus = m_adapterStatus.load(std::memory_order_relaxed);
        s.adapterAddress = m_adapterAddress.load(std::memory_order_relaxed);
        s.lanClients = m_lanClients.load(std::memory_order_relaxed);
        s.remoteUp = m_remoteUp.load(std::memory_order_relaxed);
        return s;
    }

    void publish(const NetworkStatus& s) {
        m_adapterStatus.store(s.adapterStatus, std::memory_order_relaxed);
        m_adapterAddress.store(s.adapterAddress, std::memory_order_relaxed);
        m_lanClients.store(s.lanClients, std::memory_order_relaxed);
        m_remoteUp.store(s.remoteUp, std::memory_order_relaxed);
    }

private:
    std::atomic<std::int32_t> m_adapterStatus{NetworkStatus::adapterDown};
    std::atomic<std::uint32_t> m_adapterAddress{0};
    std::atomic<std::int32_t> m_lanClients{0};
    std::atomic<bool> m_remoteUp{false};
};

} // namespace runtime
