#include "platform/Clock.h"

#include "platform/SystemClock.h"
#include "platform/VirtualClock.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace platform {
namespace {

TEST(CivilTime, RoundTripsAndKnowsWeekdays) {
    struct Case {
        LocalDateTime t;
    } cases[] = {
        {{1970, 1, 1, 4, 0, 0, 0}},                                    // Thursday
        {{2000, 2, 29, 2, 12, 30, 15}},                                // leap day, Tuesday
        {{2024, 12, 31, 2, 23, 59, 59}}, {{2026, 12, 16, 3, 7, 0, 0}}, // Wednesday
        {{2100, 3, 1, 1, 0, 0, 0}},                                    // Monday; 2100 is not a leap year
    };
    for (const auto& c : cases) {
        const auto seconds = secondsFromCivil(c.t);
        EXPECT_EQ(civilFromSeconds(seconds), c.t) << c.t.year << "-" << c.t.month << "-" << c.t.day;
    }
}

TEST(CivilTime, RejectsImpossibleDates) {
    EXPECT_TRUE(isValidDateTime({2024, 2, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(isValidDateTime({2023, 2, 29, 0, 0, 0, 0}));
    EXPECT_FALSE(isValidDateTime({2023, 4, 31, 0, 0, 0, 0}));
    EXPECT_FALSE(isValidDateTime({2023, 1, 1, 0, 24, 0, 0}));
    EXPECT_FALSE(isValidDateTime({2023, 13, 1, 0, 0, 0, 0}));
}

TEST(VirtualClockTime, LocalTimeFollowsVirtualTimeAndCanBeSet) {
    VirtualClock clock(LocalDateTime{2024, 1, 1, 1, 8, 59, 0});
    clock.advance(59'999);
    EXPECT_EQ(clock.localTime().minute, 59);
    clock.advance(1);
    EXPECT_EQ(clock.localTime().hour, 9);
    EXPECT_EQ(clock.localTime().minute, 0);
    ASSERT_TRUE(clock.setLocalTime({2024, 1, 7, 0, 23, 59, 59}));
    clock.advance(1000);
    const auto t = clock.localTime();
    EXPECT_EQ(t.day, 8);
    EXPECT_EQ(t.weekday, 1); // Sunday rolled over to Monday
    EXPECT_EQ(t.hour, 0);
    EXPECT_FALSE(clock.setLocalTime({2024, 2, 30, 0, 0, 0, 0}));
}

TEST(VirtualClockTime, EverySecondOfTwoDaysReadsAsTheCalendarSaysAfterAJumpToo) {
    // The date is kept from one reading to the next and the time of day worked out each time: every second
    // of two days, across both midnights and a clock set back over one, must read as the calendar does.
    const LocalDateTime start{2024, 2, 28, 3, 22, 30, 0};
    VirtualClock clock(start);
    std::int64_t expected = secondsFromCivil(start);
    auto readAll = [&](int seconds) {
        for (int s = 0; s < seconds; ++s) {
            ASSERT_EQ(clock.localTime(), civilFromSeconds(expected)) << "second " << s;
            clock.advance(1000);
            ++expected;
        }
    };
    readAll(2 * 86400);
    const LocalDateTime back{2024, 2, 29, 4, 23, 59, 58};
    ASSERT_TRUE(clock.setLocalTime(back));
    expected = secondsFromCivil(back);
    readAll(5);
    EXPECT_EQ(clock.localTime().day, 1);
    EXPECT_EQ(clock.localTime().month, 3);
}

class SystemClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("tevo-clock-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

TEST_F(SystemClockTest, SetTimeKeepsAnOffsetThatSurvivesARestart) {
    const LocalDateTime wanted{2030, 6, 15, 6, 10, 20, 30};
    {
        SystemClock clock(1.0, dir / "clock-offset");
        ASSERT_TRUE(clock.setLocalTime(wanted));
        const auto now = clock.localTime();
        EXPECT_LE(std::llabs(secondsFromCivil(now) - secondsFromCivil(wanted)), 2);
    }
    SystemClock restarted(1.0, dir / "clock-offset");
    EXPECT_LE(std::llabs(secondsFromCivil(restarted.localTime()) - secondsFromCivil(wanted)), 2);
}

TEST_F(SystemClockTest, DamagedOffsetFileIsIgnored) {
    {
        std::FILE* f = std::fopen((dir / "clock-offset").c_str(), "w");
        std::fputs("garbage\n", f);
        std::fclose(f);
    }
    SystemClock clock(1.0, dir / "clock-offset");
    EXPECT_EQ(clock.offsetSeconds(), 0);
}

TEST(SystemClockSpeed, ScalesDurations) {
    SystemClock fast(60.0);
    EXPECT_EQ(fast.realDuration(60'000), std::chrono::seconds(1));
    // The longest auger pause on a slowed clock stays a finite, positive wait instead of wrapping.
    SystemClock slow(1e-6);
    const auto longest = slow.realDuration(std::int64_t{INT32_MAX} * 100);
    EXPECT_GT(longest, std::chrono::hours(24 * 365 * 90));
    EXPECT_LT(longest, std::chrono::steady_clock::duration::max() -
                           std::chrono::steady_clock::now().time_since_epoch());
    const auto start = fast.monotonicMs();
    fast.sleepMs(600); // 10 ms of real time
    EXPECT_GE(fast.monotonicMs() - start, 600);
}

} // namespace
} // namespace platform
