#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <deque>
#include <vector>

namespace net {

// Refuses logins unchecked so that the six-digit password cannot be guessed at network speed:
// - a peer address with `perAddress` wrong logins within a minute is locked until that minute has passed;
// - all addresses together get `total` wrong logins a minute; beyond that every login waits for the minute,
//   so that rotating over many addresses gains nothing;
// - an address that logged in within the last 7 days is exempt from the total, so that an attack on the
//   password never locks the owner's own devices out (its own per-address limit still holds).
// Both tables are bounded, and a locked address is never forgotten to make room for another.
class LoginLimiter {
public:
    static constexpr int maxFailures = 5;
    static constexpr int maxTotalFailures = 20;
    static constexpr std::int64_t windowMs = 60'000;
    static constexpr std::int64_t trustMs = 7LL * 24 * 3600 * 1000;
    static constexpr std::size_t maxPeers = 64;
    static constexpr std::size_t maxTrusted = 64;

    // clock: not owned; outlives the limiter.
    explicit LoginLimiter(platform::Clock& clock, int perAddress = maxFailures, int total = maxTotalFailures)
        : m_clock(clock), m_perAddress(perAddress), m_total(total) {}

    bool mayTry(std::uint32_t address);
    void record(std::uint32_t address, bool accepted);
    std::size_t trackedPeers() const { return m_entries.size(); }

private:
    struct Entry {
        std::uint32_t address;
        int failures;
        std::int64_t windowStartMs; // the first wrong login of the current minute
    };
    struct Trusted {
        std::uint32_t address;
        std::int64_t lastLoginMs;
    };
    Entry* find(std::uint32_t address);
    bool trusted(std::uint32_t address, std::int64_t now) const;
    // Forgets entries whose minute has passed and wrong logins older than a minute.
    void expire(std::int64_t now);

    platform::Clock& m_clock;
    const int m_perAddress;
    const int m_total;
    std::vector<Entry> m_entries;
    std::vector<Trusted> m_trusted;
    std::deque<std::int64_t> m_recentFailures; // times of the wrong logins counted against the total
};

} // namespace net
