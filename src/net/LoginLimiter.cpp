/*
 * Decides whether a peer may try a login, from a count of wrong logins per address and another
 * over all addresses. mayTry() asks before an attempt and record() reports its outcome; both
 * expire old data first, so the counts they compare are current. An accepted login clears that
 * address's own failures and exempts it from the overall count for a time.
 */
#include "net/LoginLimiter.h"

#include <algorithm>

namespace net {

LoginLimiter::Entry* LoginLimiter::find(std::uint32_t address) {
    const auto it = std::find_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.address == address; });
    return it == m_entries.end() ? nullptr : &*it;
}

bool LoginLimiter::trusted(std::uint32_t address, std::int64_t now) const {
    return std::any_of(m_trusted.begin(), m_trusted.end(), [&](const Trusted& t) {
        return t.address == address && now - t.lastLoginMs < trustMs;
    });
}

void LoginLimiter::expire(std::int64_t now) {
    // The window runs from the first failure and later ones do not extend it: an entry begun at
    // 10'000 ms goes at 70'000, even if its last failure came at 69'000.
    std::erase_if(m_entries, [&](const Entry& e) { return now - e.windowStartMs >= windowMs; });
    while (!m_recentFailures.empty() && now - m_recentFailures.front() >= windowMs)
        m_recentFailures.pop_front();
}

bool LoginLimiter::mayTry(std::uint32_t address) {
    const std::int64_t now = m_clock.monotonicMs();
    expire(now);
    // Tested before trust, so a trusted address can still be locked by its own failures.
    if (const Entry* e = find(address); e && e->failures >= m_perAddress)
        return false;
    return trusted(address, now) || static_cast<int>(m_recentFailures.size()) < m_total;
}

void LoginLimiter::record(std::uint32_t address, bool accepted) {
    const std::int64_t now = m_clock.monotonicMs();
    expire(now);
    if (accepted) {
        std::erase_if(m_entries, [&](const Entry& x) { return x.address == address; });
        std::erase_if(m_trusted, [&](const Trusted& t) { return t.address == address; });
        // The address's old record is already gone here, so a repeat login with a full table
        // pushes nobody else out.
        if (m_trusted.size() >= maxTrusted)
            m_trusted.erase(
                std::min_element(m_trusted.begin(), m_trusted.end(), [](const Trusted& a, const Trusted& b) {
                    return a.lastLoginMs < b.lastLoginMs;
                }));
        m_trusted.push_back({address, now});
        return;
    }
    // Wrong logins from a trusted address count only against that address and use up nothing of
    // the total.
    if (!trusted(address, now)) {
        m_recentFailures.push_back(now);
        while (static_cast<int>(m_recentFailures.size()) > m_total)
            m_recentFailures.pop_front();
    }
    if (Entry* e = find(address)) {
        ++e->failures;
        return;
    }
    if (m_entries.size() >= maxPeers) {
        // Only an address that is not locked may make room; with every entry locked the newcomer stays
        // untracked and only the total holds it back.
        const auto victim = std::find_if(m_entries.begin(), m_entries.end(),
                                         [&](const Entry& e) { return e.failures < m_perAddress; });
        if (victim == m_entries.end())
            return;
        m_entries.erase(victim);
    }
    m_entries.push_back({address, 1, now});
}

} // namespace net
