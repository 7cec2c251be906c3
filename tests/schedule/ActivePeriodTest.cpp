/*
 * Checks which period of the weekly programs applies at a given local time. The fixture holds a
 * small week of programs and a virtual clock; lookup() sets the clock and asks findActivePeriod()
 * directly, while the later tests go through evaluateSchedule(), which keeps its answer in a
 * ScheduleState between calls. The weekday picks a program from a table that starts with Monday,
 * and the hour then picks a period of it.
 */
#include "schedule/ActivePeriod.h"

#include "platform/VirtualClock.h"

#include <gtest/gtest.h>

namespace {

using namespace schedule;

// 2024-01-01 was a Monday.
platform::LocalDateTime at(int dayOfJanuary, int hour, int minute = 0, int second = 0) {
    platform::LocalDateTime t{2024, 1, dayOfJanuary, 0, hour, minute, second};
    t.weekday = dayOfJanuary % 7; // 1 → Monday … 7 → Sunday (0)
    return t;
}

class ActivePeriodTest : public ::testing::Test {
protected:
    ActivePeriodTest() {
        programs.ENABLE = 1;
        // The table runs from Monday to Sunday, and 4 stands for no program.
        programs.weekdays = {0, 0, 0, 0, 0, 4, 1}; // weekdays program 0, Saturday none, Sunday program 1
        // The fields are begin, end, PAUSE, USE_TAIR, TAIR, USE_TWATER and TWATER. The air
        // temperatures 18, 20 and 23 differ so that a test can tell from TAIR which period was
        // found.
        programs.programs[0].periods[0] = {0, 6, 0, 1, 18, 1, 65};
        programs.programs[0].periods[1] = {22, 24, 1, 0, 20, 1, 60};
        programs.programs[0].count = 2;
        programs.programs[1].periods[0] = {6, 9, 0, 1, 23, 0, 70};
        programs.programs[1].count = 1;
    }

    std::optional<ThermostatPeriod> lookup(const platform::LocalDateTime& t) {
        clock.setLocalTime(t);
        // The 99s occur in no period, so a failed lookup that wrote even one field is noticed.
        ThermostatPeriod out{99, 99, 99, 99, 99, 99, 99};
        const ThermostatPeriod untouched = out;
        if (findActivePeriod(programs, lock, clock, &out))
            return out;
        EXPECT_EQ(out, untouched);
        return std::nullopt;
    }

    platform::VirtualClock clock;
    platform::RecursiveLock lock;
    ThermostatPrograms programs;
};

TEST_F(ActivePeriodTest, HoursOfTheDaysProgram) {
    for (int hour = 0; hour < 24; ++hour) {
        const auto p = lookup(at(3, hour, 30)); // a Wednesday
        // The end hour is exclusive: 0..6 covers up to 05:59, and an end of 24 reaches to the last
        // second of the day.
        const bool covered = hour < 6 || hour >= 22;
        ASSERT_EQ(p.has_value(), covered) << hour;
        if (p) {
            EXPECT_EQ(p->TIME_BEGIN, hour < 6 ? 0 : 22);
        }
    }
    // The whole period is copied.
    EXPECT_EQ(lookup(at(3, 23, 59, 59)), (ThermostatPeriod{22, 24, 1, 0, 20, 1, 60}));
}

TEST_F(ActivePeriodTest, HourBoundariesIgnoreMinutes) {
    EXPECT_TRUE(lookup(at(7, 6, 0, 0))); // Sunday, program 1: 6..9
    EXPECT_TRUE(lookup(at(7, 8, 59, 59)));
    EXPECT_FALSE(lookup(at(7, 9, 0, 0)));
    EXPECT_FALSE(lookup(at(7, 5, 59, 59)));
}

TEST_F(ActivePeriodTest, WeekdayEntries) {
    EXPECT_EQ(lookup(at(7, 7))->TAIR, 23); // Sunday uses its own entry, the last of the table
    EXPECT_EQ(lookup(at(1, 1))->TAIR, 18); // Monday, the first
    EXPECT_FALSE(lookup(at(6, 1)));        // Saturday: no program
    EXPECT_FALSE(lookup(at(7, 1)));        // Sunday's program has nothing at 01:00
    // Program 2 exists but its count is 0, so the day has a program and still no period at any
    // hour.
    programs.weekdays[6] = 2;              // an empty program
    for (int hour = 0; hour < 24; ++hour)
        EXPECT_FALSE(lookup(at(7, hour)));
    programs.weekdays[6] = 7; // never loaded, but no table index either
    EXPECT_FALSE(lookup(at(7, 7)));
}

TEST_F(ActivePeriodTest, DisabledOrNowhereToCopyGivesNothing) {
    programs.ENABLE = 0;
    for (int day = 1; day <= 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            ASSERT_FALSE(lookup(at(day, hour)));
    programs.ENABLE = 1;
    // Monday 01:00 lies in 0..6, so the missing target is the sole reason for the false.
    clock.setLocalTime(at(1, 1));
    EXPECT_FALSE(findActivePeriod(programs, lock, clock, nullptr));
}

TEST_F(ActivePeriodTest, TheClockOffsetOfTheProgramApplies) {
    clock.setLocalTime(at(7, 8, 59, 0)); // the boiler's clock, not the system's, decides
    ScheduleState state;
    evaluateSchedule(state, programs, lock, clock);
    EXPECT_EQ(state.scheduleActive, 1);
    // One minute takes the clock from 08:59 to 09:00, the exclusive end of Sunday's 6..9.
    clock.advance(60 * 1000);
    evaluateSchedule(state, programs, lock, clock);
    EXPECT_EQ(state.scheduleActive, 0);
    // At midnight the next day's program takes over: Monday 00:00 lies in program 0's 0..6.
    clock.advance(15 * 3600 * 1000);
    evaluateSchedule(state, programs, lock, clock);
    EXPECT_EQ(state.scheduleActive, 1);
    EXPECT_EQ(state.activePeriod.TIME_BEGIN, 0);
}

// After a miss activePeriod still holds the previous hit, so whoever reads it must look at
// scheduleActive first.
TEST_F(ActivePeriodTest, ANotFoundLookupLeavesTheLastPeriodStale) {
    ScheduleState state;
    clock.setLocalTime(at(7, 7));
    evaluateSchedule(state, programs, lock, clock);
    ASSERT_EQ(state.scheduleActive, 1);
    const ThermostatPeriod found = state.activePeriod;
    clock.setLocalTime(at(7, 10));
    evaluateSchedule(state, programs, lock, clock);
    EXPECT_EQ(state.scheduleActive, 0);
    EXPECT_EQ(state.activePeriod, found);
}

TEST(WeekdayIndex, MondayFirstSundayLast) {
    // Indexed by the clock's weekday, where Sunday is 0: Sunday goes to 6, and the others move
    // down by one.
    const int expected[] = {6, 0, 1, 2, 3, 4, 5};
    for (int d = 0; d < 7; ++d)
        EXPECT_EQ(weekdayIndex(d), expected[d]);
}

} // namespace
