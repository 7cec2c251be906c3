#include "records/FuelBook.h"

#include "records/FuelFile.h"

#include <gtest/gtest.h>

namespace records {
namespace {

TEST(FuelBookTest, DefaultCapacityFollowsThePowerModelAndTheAugerSpeed) {
    const FuelSettings s;
    struct Case {
        std::int32_t power;
        int fuel;
        std::int32_t speed;
        std::int64_t gramsPerHour;
    };
    // 15 kW, coal: 5.2 s on in every 120 s at full power feeds 15 kW / (21 MJ/kg × 85 %) = 3.025 kg/h.
    const Case cases[] = {
        {15, 0, 0, 69'813},  {15, 0, 1, 99'692}, // 35.7 Hz
        {15, 0, 2, 139'625}, {15, 2, 0, 69'515},
        {100, 1, 0, 68'755}, {30, 0, 0, 69'813}, // not a size: the first row
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.power << " kW fuel " << c.fuel << " speed " << c.speed);
        EXPECT_NEAR(defaultGramsPerHour(c.power, c.fuel, c.speed, s), c.gramsPerHour, 1);
    }
}

TEST(FuelBookTest, AMeasuredCapacityHoldsOnlyForItsPowerAndSpeed) {
    FuelSettings s;
    s.measuredGramsPerHour[0][0] = 60'000;
    s.measuredAtPower[0][0] = 15;
    EXPECT_EQ(capacityFor(s, 15, 0, 0).gramsPerHour, 60'000);
    EXPECT_TRUE(capacityFor(s, 15, 0, 0).measured);
    // Another boiler size, another speed, another fuel: the default again, and a calibration is needed.
    for (const auto& [power, fuel, speed] :
         {std::tuple{25, 0, 0}, std::tuple{15, 0, 1}, std::tuple{15, 1, 0}}) {
        const Capacity c = capacityFor(s, power, fuel, speed);
        EXPECT_FALSE(c.measured);
        EXPECT_EQ(c.gramsPerHour, defaultGramsPerHour(power, fuel, speed, s));
    }
}

TEST(FuelBookTest, DaysKeepEachBookingOnceAndDropTheFarthestDate) {
    std::vector<DayBucket> days;
    for (std::int64_t d = 100; d < 108; ++d)
        bookToDay(days, d, 0, 1000, 10);
    // Back to a day already held: booked there, nothing new.
    bookToDay(days, 103, 2, 500, 5);
    ASSERT_EQ(days.size(), 8u);
    EXPECT_EQ(days[3].milligrams[2], 500);
    // A date far ahead (a wrong clock), then the right date again: the far one goes, last week stays.
    bookToDay(days, 500, 0, 1, 0);
    EXPECT_EQ(days.front().day, 101);
    bookToDay(days, 108, 0, 1, 0);
    EXPECT_EQ(days.back().day, 108);
    EXPECT_EQ(days.front().day, 101);
    for (std::size_t i = 1; i < days.size(); ++i)
        EXPECT_LT(days[i - 1].day, days[i].day);
}

TEST(FuelBookTest, BurnRateSpansAboutADayOfRunning) {
    std::deque<RateSlice> rate;
    EXPECT_FALSE(burnRateKgPerHour(rate));
    addToRate(rate, 300'000, 250'000);
    EXPECT_FALSE(burnRateKgPerHour(rate)); // five minutes say nothing yet
    // Two days at 2 kg/h, then six hours at 4 kg/h: the window keeps only the last 25 hours.
    rate.clear();
    for (int i = 0; i < 48 * 60; ++i)
        addToRate(rate, 60'000, 2'000'000 / 60);
    for (int i = 0; i < 6 * 60; ++i)
        addToRate(rate, 60'000, 4'000'000 / 60);
    ASSERT_TRUE(burnRateKgPerHour(rate));
    EXPECT_LE(rate.size(), kRateSlices);
    EXPECT_NEAR(*burnRateKgPerHour(rate), (19 * 2.0 + 6 * 4.0) / 25, 0.1);
}

TEST(FuelFileTest, RoundTripAndBadLines) {
    FuelFileData d;
    d.settings.measuredGramsPerHour[2][1] = 71'234;
    d.settings.measuredAtPower[2][1] = 25;
    d.settings.calorificKjPerKg = {20000, 25000, 18000};
    d.settings.efficiencyPct = 88;
    d.settings.hopperGrams = 180'000;
    d.settings.lowGrams = 25'000;
    d.settings.lowHours = 12;
    d.counters.totalMilligrams = {1, 2'000'000'000'000, 3};
    d.counters.heatMilliWh = 987'654'321;
    d.counters.days = {{19000, {1, 2, 3}, 4}, {19001, {5, 6, 7}, 8}};
    d.counters.stockKnown = true;
    d.counters.stockMilligrams = 99'000'000;
    d.counters.fullMark = true;
    d.counters.countedSinceFullMg = 12;
    d.counters.addedSinceFullMg = 34;
    d.counters.entrySinceFull = 7;
    d.counters.rate = {{3'600'000, 5}, {12, 6}};
    EXPECT_EQ(parseFuelFile(formatFuelFile(d)), d);

    // Values out of range, wrong counts and text leave the defaults; good lines around them count.
    const FuelFileData bad = parseFuelFile("CAP=0,0,5,15\nCAP=3,0,60000,15\nCALORIFIC=1,2\nEFFICIENCY=101\n"
                                           "HOPPER=-1\nLOW=10,999\nTOTAL=1,x,3\nSTOCK=2,5\nDAY=1,2\n"
                                           "garbage\nEFFICIENCY=90\r\nTOTAL=4,5,6");
    FuelFileData expected;
    expected.settings.efficiencyPct = 90;
    expected.counters.totalMilligrams = {4, 5, 6};
    EXPECT_EQ(bad, expected);
}

} // namespace
} // namespace records
