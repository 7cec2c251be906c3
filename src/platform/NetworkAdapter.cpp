/*
 * Derives an adapter's state from the system's interface list. query fetches the list, settles the
 * name if none is set yet, and passes both to interfaceState; m_mutex guards the name against
 * interfaceName callers on other threads.
 */
#include "platform/NetworkAdapter.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

std::string defaultInterfaceName(const ifaddrs* list) {
    for (const ifaddrs* i = list; i; i = i->ifa_next)
        if (i->ifa_name && i->ifa_addr && i->ifa_addr->sa_family == AF_INET && (i->ifa_flags & IFF_UP) &&
            !(i->ifa_flags & IFF_LOOPBACK))
            return i->ifa_name;
    return {};
}

bool interfaceState(const ifaddrs* list, const std::string& name, AdapterState& out) {
    out = {};
    bool found = false;
    for (const ifaddrs* i = list; i; i = i->ifa_next) {
        if (name.empty() || !i->ifa_name || name != i->ifa_name)
            continue;
        found = true;
        const bool up = (i->ifa_flags & IFF_UP) && (i->ifa_flags & IFF_RUNNING);
        out.up = out.up || up;
        // getifaddrs lists an interface once per address, so entries sharing the name are merged:
        // the first IPv4 address seen up is kept.
        if (up && out.address == 0 && i->ifa_addr && i->ifa_addr->sa_family == AF_INET)
            out.address = reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    }
    return found;
}

bool LinuxNetworkAdapter::query(AdapterState& out) {
    out = {};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    std::lock_guard lock(m_mutex);
    // While no interface qualifies the name stays empty, so the next query looks again; once set
    // it is kept even if that interface goes down.
    if (m_name.empty())
        m_name = defaultInterfaceName(list);
    const bool found = interfaceState(list, m_name, out);
    ::freeifaddrs(list);
    // Asked every time: an adapter unplugged and plugged in again comes back with a new index.
    if (found)
        out.index = ::if_nametoindex(m_name.c_str());
    return found;
}

std::string LinuxNetworkAdapter::interfaceName() const {
    std::lock_guard lock(m_mutex);
    return m_name;
}

} // namespace platform
