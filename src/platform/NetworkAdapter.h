#pragma once

#include <cstdint>
#include <mutex>
#include <string>

struct ifaddrs;

namespace platform {

// The Ethernet adapter as the network thread sees it once a pass.
struct AdapterState {
    bool up = false;           // the link is up and running (carrier present)
    std::uint32_t address = 0; // IPv4 address in network byte order; 0 when none
    unsigned index = 0;        // the interface's index, as datagrams report their arrival; 0 when unknown
};

// "The" network interface when none is named, one rule for the panel and the service tool: the first in
// the system's list (getifaddrs) that is up, is not the loopback and has an IPv4 address. Empty when none.
std::string defaultInterfaceName(const ifaddrs* list);
// The named interface's state in that list; false when the list does not hold it. Up means IFF_UP and
// IFF_RUNNING: administratively up and with a carrier (loopback counts as running).
bool interfaceState(const ifaddrs* list, const std::string& name, AdapterState& out);

class NetworkAdapter {
public:
    virtual ~NetworkAdapter() = default;
    // False when there is no such adapter or the system could not be asked.
    virtual bool query(AdapterState& out) = 0;
};

// Linux: the interface named by the option, or else defaultInterfaceName when first asked. It is chosen
// once, so that "no address yet" can be told from "no adapter".
class LinuxNetworkAdapter final : public NetworkAdapter {
public:
    explicit LinuxNetworkAdapter(std::string interfaceName = {}) : m_name(std::move(interfaceName)) {}
    bool query(AdapterState& out) override;
    std::string interfaceName() const;

private:
    mutable std::mutex m_mutex;
    std::string m_name;
};

// For tests: an adapter whose state the test sets.
class FixedNetworkAdapter final : public NetworkAdapter {
public:
    bool query(AdapterState& out) override {
        std::lock_guard lock(m_mutex);
        out = m_state;
        return m_present;
    }
    void set(bool present, AdapterState state) {
        std::lock_guard lock(m_mutex);
        m_present = present;
        m_state = state;
    }

private:
    std::mutex m_mutex;
    bool m_present = true;
    AdapterState m_state{true, 0x0100007F}; // 127.0.0.1
};

} // namespace platform
