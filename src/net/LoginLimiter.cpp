#include "net/LoginLimiter.h"

#include <algorithm>

namespace net {

LoginLimiter::Entry* LoginLimiter::find(std::uint32_t address) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.address == address; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool LoginLimiter::mayTry(std::uint32_t address) {
    Entry* e = find(address);
    if (!e)
        return true;
    if (m_clock.monotonicMs() - e->windowStartMs >= windowMs) {
        std::erase_if(m_entries, [&](const Entry& x) { return x.address == address; });
        return true;
    }
    return e->failures < maxFailures;
}

void LoginLimiter::record(std::uint32_t address, bool accepted) {
    if (accepted) {
        std::erase_if(m_entries, [&](const Entry& x) { return x.address == address; });
        return;
    }
    const std::int64_t now = m_clock.monotonicMs();
    if (Entry* e = find(address)) {
        ++e->failures;
        return;
    }
    if (m_entries.size() >= maxPeers) {
        const auto oldest =
            std::min_element(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
                return a.windowStartMs < b.windowStartMs;
            });
        m_entries.erase(oldest);
    }
    m_entries.push_back({address, 1, now});
}

} // namespace net
