#pragma once

#include "platform/Clock.h"

#include <cstdint>
#include <vector>

namespace net {

// Refuses, unchecked, the logins of a peer address that has had 5 wrong logins within a minute, until that
// minute has passed, so that the six-digit password cannot be guessed at network speed. The table is bounded:
// beyond 64 addresses the oldest entry is dropped.
class LoginLimiter {
public:
    static constexpr int maxFailures = 5;
    static constexpr std::int64_t windowMs = 60'000;
    static constexpr std::size_t maxPeers = 64;

    // clock: not owned; outlives the limiter.
    explicit LoginLimiter(platform::Clock& clock) : m_clock(clock) {}

    bool mayTry(std::uint32_t address);
    void record(std::uint32_t address, bool accepted);
    std::size_t trackedPeers() const { return m_entries.size(); }

private:
    struct Entry {
        std::uint32_t address;
        int failures;
        std::int64_t windowStartMs; // the first wrong login of the current minute
    };
    Entry* find(std::uint32_t address);

    platform::Clock& m_clock;
    std::vector<Entry> m_entries;
};

} // namespace net
