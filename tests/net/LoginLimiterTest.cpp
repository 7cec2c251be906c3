#include "net/LoginLimiter.h"

#include "platform/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using net::LoginLimiter;

constexpr std::uint32_t owner = 0x0100007F; // 127.0.0.1 in network order

std::uint32_t attacker(std::uint32_t i) {
    return 0x0000007F | ((i + 2) << 8); // 127.0.x.y in network order, never the owner's
}

struct LoginLimiterTest : ::testing::Test {
    platform::VirtualClock clock;
    LoginLimiter limiter{clock};

    // One wrong guess from address when the limiter lets it be checked.
    bool guess(std::uint32_t address) {
        if (!limiter.mayTry(address))
            return false;
        limiter.record(address, false);
        return true;
    }
};

TEST_F(LoginLimiterTest, RotatingOverManyAddressesGetsNoMoreThanTheTotalAMinute) {
    limiter.record(owner, true);
    // Every address guesses as fast as it is allowed, a round a second, for five minutes.
    for (const std::uint32_t addresses : {65u, 300u}) {
        SCOPED_TRACE(addresses);
        int checked = 0;
        constexpr int minutes = 5;
        for (int second = 0; second < minutes * 60; ++second) {
            clock.advance(1000);
            for (std::uint32_t a = 0; a < addresses; ++a)
                while (guess(attacker(a)))
                    ++checked;
        }
        EXPECT_LE(checked, (minutes + 1) * LoginLimiter::maxTotalFailures);
        EXPECT_FALSE(limiter.mayTry(attacker(addresses))) << "a newcomer waits with the attackers";
        EXPECT_TRUE(limiter.mayTry(owner)) << "the owner's device is never locked out by others";
        clock.advance(LoginLimiter::windowMs);
    }
}

TEST_F(LoginLimiterTest, ALockedAddressIsNeverForgottenToMakeRoom) {
    for (int i = 0; i < LoginLimiter::maxFailures; ++i)
        ASSERT_TRUE(guess(attacker(0)));
    EXPECT_FALSE(limiter.mayTry(attacker(0)));
    // The table fills with other addresses (more than it holds), each one wrong login apart in time.
    for (std::uint32_t a = 1; a <= 2 * LoginLimiter::maxPeers; ++a) {
        limiter.record(attacker(a), false);
        clock.advance(100);
    }
    EXPECT_LE(limiter.trackedPeers(), LoginLimiter::maxPeers);
    EXPECT_FALSE(limiter.mayTry(attacker(0))) << "still locked";
    clock.advance(LoginLimiter::windowMs);
    EXPECT_TRUE(limiter.mayTry(attacker(0)));
}

TEST_F(LoginLimiterTest, TheOwnersOwnLimitStillHoldsAndTrustEndsAfterSevenDays) {
    limiter.record(owner, true);
    for (int i = 0; i < LoginLimiter::maxTotalFailures; ++i)
        limiter.record(attacker(static_cast<std::uint32_t>(i)), false);
    EXPECT_FALSE(limiter.mayTry(attacker(100)));
    for (int i = 0; i < LoginLimiter::maxFailures; ++i)
        ASSERT_TRUE(guess(owner)) << i;
    EXPECT_FALSE(limiter.mayTry(owner)) << "a trusted address has its own five a minute";

    clock.advance(LoginLimiter::trustMs);
    for (int i = 0; i < LoginLimiter::maxTotalFailures; ++i)
        limiter.record(attacker(static_cast<std::uint32_t>(i)), false);
    EXPECT_FALSE(limiter.mayTry(owner)) << "seven days without a login end the trust";
}

} // namespace
