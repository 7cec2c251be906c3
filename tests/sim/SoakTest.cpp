// The month-long soak in its short form: a seeded busy world for a few simulated days, every invariant
// checked every simulated second. TEVO_SOAK_DAYS (make soak: 30) runs the long form.
#include "sim/Soak.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace sim {
namespace {

int soakDays() {
    const char* v = std::getenv("TEVO_SOAK_DAYS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 2;
}

std::uint32_t soakSeed() {
    const char* v = std::getenv("TEVO_SOAK_SEED");
    return v ? std::uint32_t(std::strtoul(v, nullptr, 10)) : 1u;
}

TEST(SoakTest, EveryInvariantHoldsEverySecondInABusyWorld) {
    const int days = soakDays();
    const auto t0 = std::chrono::steady_clock::now();
    const SoakReport r = runSoak(days, soakSeed());
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("soak seed %u: %s wall time %.1f s\n", soakSeed(), formatSoakReport(r).c_str(), wall);
    EXPECT_GE(r.simulatedSeconds, std::int64_t(days) * 86400 - 1);
    EXPECT_GT(r.checks, 0);
    EXPECT_EQ(r.failed, 0) << formatSoakReport(r);
    // The world was busy and the boiler worked in it: the owner lights it again after every stop and tops the
    // hopper up before it runs dry, so the invariants were checked on a burning boiler most of the time, not
    // on one left stopped for days.
    EXPECT_GT(r.worldEvents, 20 * days);
    EXPECT_GT(r.secondsRunning, r.simulatedSeconds * 2 / 3);
    EXPECT_LT(r.longestStopSeconds, 12 * 3600);
    EXPECT_LT(r.longestEmptyHopperSeconds, 12 * 3600);
}

// The same seed makes the same world, so a failure found by a long run can be replayed.
TEST(SoakTest, TheWorldFollowsItsSeed) {
    const Scenario a = soakScenario(3, 7), b = soakScenario(3, 7), c = soakScenario(3, 8);
    ASSERT_EQ(a.events.size(), b.events.size());
    for (std::size_t i = 0; i < a.events.size(); ++i)
        EXPECT_EQ(a.events[i].atMs, b.events[i].atMs);
    EXPECT_NE(a.events.size() == c.events.size() && a.events.front().atMs == c.events.front().atMs, true);
}

} // namespace
} // namespace sim
