/*
 * Checks the simulated board's frame code against the panel's own code in runtime, in both
 * directions. Sensor samples are encoded by the board side and read back by the panel's decoder;
 * command frames are built by the panel side and decoded by the board side. No server, clock or
 * line is involved, and SLIP framing is left out. The tests share only the sample and the decode
 * helper, and cover rounding, error codes, limits and the differences between board variants.
 */
#include "sim/BoardSide.h"

#include "runtime/BoardFrames.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// A sample with a distinct value on every sensor, so that a field read from the wrong offset shows.
SensorSample distinctSample() {
    SensorSample s;
    // The order is that of the Sensor values, which index readings. A sensor added without a
    // number here would silently get 0.0.
    const double values[kSensorCount] = {21.3, -7.6, 74.4, 58.9, 163.4, 61.1,
                                         52.6, 33.1, 20.9, 29.7, 26.2,  18.4};
    for (int i = 0; i < kSensorCount; ++i)
        s.readings[i].value = values[i];
    // 0x95 is 0x80 plus 0x15; the 0x80 bit is there to show which variants pass it on.
    s.status = 0x95;
    return s;
}

// A refused frame fails the test but does not stop it, and the caller then compares against a
// default plant state.
runtime::PlantState decode(const BoardFrame& f) {
    settings::UserSettings user{};
    runtime::PlantState plant;
    EXPECT_TRUE(runtime::storeBoardReadings(f.data(), user, plant));
    return plant;
}

} // namespace

// The panel's own decoder reads back what the simulated board sends, field by field, at each variant's
// resolution: whole degrees on 0x1000, quarter degrees elsewhere, the flue gas always whole.
TEST(BoardSide, PanelDecoderReadsEveryFieldOfEveryVariant) {
    struct Case {
        std::uint16_t variant;
        std::size_t size;
        std::int32_t water, room, outdoor, flue, valve2, extra;
        std::int16_t waterQ;
        // The columns hold what differs between variants; the checks with literal numbers hold for
        // all. The extra sensor's 18.4 becomes 74 quarters, or 18.5, which the panel rounds to 19,
        // but only the 27-byte frame of 0x2200 carries it. On 0x1000 the water is sent as 74, so
        // its quarter value is 296 instead of 298.
        std::uint8_t status;
    };
    const Case cases[] = {
        {kBoard1000, 25, 74, 21, -8, 163, 30, 0, 74 * 4, 0x15},
        // 74.4 °C is sent as 298 quarters, which the panel rounds to 75.
        {kBoard1100, 25, 75, 21, -8, 163, 30, 0, 298, 0x15},
        {kBoard2200, 27, 75, 21, -8, 163, 30, 19, 298, 0x95},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant);
        const BoardFrame f = encodeBoardFrame(c.variant, distinctSample());
        ASSERT_EQ(f.size, c.size);
        EXPECT_EQ(runtime::boardFrameVariant(f.data()), c.variant);
        const auto p = decode(f);
        EXPECT_EQ(p.waterTemp, c.water);
        EXPECT_EQ(p.waterTempQ, c.waterQ);
        EXPECT_EQ(p.roomTemp, c.room);
        EXPECT_EQ(p.outdoorTemp, c.outdoor);
        // This and the other literals come out alike at both resolutions: 52.6 gives 53 in whole
        // degrees, and as 210 quarters it is 52.5, which also rounds to 53.
        EXPECT_EQ(p.returnTemp, 59);
        EXPECT_EQ(p.fluegasTemp, c.flue);
        EXPECT_EQ(p.heatingTemp, 61);
        EXPECT_EQ(p.dhwTemp, 53);
        EXPECT_EQ(p.valve1WaterTemp, 33);
        EXPECT_EQ(p.valveAirTemp, 21);
        EXPECT_EQ(p.valve2WaterTemp, c.valve2);
        EXPECT_EQ(p.coldJunctionTemp, 26);
        EXPECT_EQ(p.extraTemp, c.extra);
        // Only the 0x2200 board sees the mains phasing.
        EXPECT_EQ(p.boardStatus, c.status);
    }
}

TEST(BoardSide, QuarterDegreesRoundToTheNearestStep) {
    // The pairs lie on either side of a rounding limit: 20.12 is 80.48 quarters and gives 80,
    // while 20.13 is 80.52 and gives 81. The values in eighths, such as 20.375 or 81.5 quarters,
    // are exact in binary, so they really hit the tie.
    struct Case {
        double value;
        std::int16_t quarters;
    };
    // Exact halves of a step go away from zero, as the board's converter rounds them.
    for (const Case c : {Case{20.12, 80}, Case{20.13, 81}, Case{-0.37, -1}, Case{-0.38, -2}, Case{0.0, 0},
                         Case{0.125, 1}, Case{-0.125, -1}, Case{20.375, 82}, Case{-20.375, -82}}) {
        SensorSample s;
        s.readings[static_cast<int>(Sensor::Water)].value = c.value;
        const auto p = decode(encodeBoardFrame(kBoard1100, s));
        EXPECT_EQ(p.waterTempQ, c.quarters) << c.value;
    }
}

TEST(BoardSide, FailedSensorsSendTheirErrorCodeUnchanged) {
    SensorSample s = distinctSample();
    // The reading keeps its value of 74.4, so the error code must take precedence over it. The
    // code must not be scaled either: the panel shows the same number in waterTemp and in
    // waterTempQ.
    s.readings[static_cast<int>(Sensor::Water)].errorCode = kSensorShorted;
    s.readings[static_cast<int>(Sensor::Room)].errorCode = kSensorOpen;
    s.readings[static_cast<int>(Sensor::Fluegas)].errorCode = 0x7FFF;
    for (std::uint16_t v : {kBoard1000, kBoard1100, kBoard2200}) {
        SCOPED_TRACE(v);
        const auto p = decode(encodeBoardFrame(v, s));
        EXPECT_EQ(p.waterTemp, kSensorShorted);
        EXPECT_EQ(p.waterTempQ, kSensorShorted);
        EXPECT_EQ(p.roomTemp, kSensorOpen);
        EXPECT_EQ(p.fluegasTemp, 0x7FFF);
        // A sensor without an error still reads normally beside the failed ones.
        EXPECT_EQ(p.dhwTemp, 53);
    }
}

TEST(BoardSide, ReadingsBeyondTheValidRangeSaturateShortOfTheErrorCodes) {
    SensorSample s;
    // This is above even 0x7FFF, so it has to be limited before it is stored, not wrapped around.
    // The checks ask only for a valid reading, not for a particular limit.
    s.readings[static_cast<int>(Sensor::Fluegas)].value = 99999.0;
    s.readings[static_cast<int>(Sensor::Water)].value = 5000.0; // 20000 quarters would read as an error
    const auto p = decode(encodeBoardFrame(kBoard1100, s));
    EXPECT_TRUE(runtime::isValidTemp(p.fluegasTemp));
    EXPECT_TRUE(runtime::isValidTemp(p.waterTempQ));
}

TEST(BoardSide, UnknownVariantIsSentAsTheWholeDegreeBoard) {
    const BoardFrame f = encodeBoardFrame(0x3300, distinctSample());
    EXPECT_EQ(runtime::boardFrameVariant(f.data()), kBoard1000);
}

// Whatever the panel's frame builder puts into a command frame, the board reads the same outputs back.
TEST(BoardSide, CommandFramesFromThePanelDecodeToTheSameOutputs) {
    struct Case {
        const char* name;
        runtime::BoardOutputs out;
    };
    // The initialisers are positional: four switches, two fan powers, then the valve bits.
    // Reordering the fields of BoardOutputs would change the cases without an error.
    const Case cases[] = {
        {"all off", {}},
        {"heating and auger", {1, 0, 0, 1, 55, 20, 0}},
        {"hot water, circulation, valve 1 opening", {0, 1, 1, 0, 100, 0, runtime::kValve1Open}},
        {"valve 1 closing, valve 2 opening",
         {1, 1, 1, 1, 7, 100, runtime::kValve1Close | runtime::kValve2Open}},
        {"valve 2 closing", {0, 0, 0, 0, 0, 0, runtime::kValve2Close}},
    };
    // Three different numbers, so that swapped fields would show in the worm checks at the end of
    // the loop.
    const runtime::AugerDrive drive{2, 45, 12};
    // Variant 0 is none of the three boards and gets the short frame of 7 bytes, like 0x1000 and
    // 0x1100.
    for (std::uint16_t variant : {std::uint16_t{0}, kBoard1000, kBoard1100, kBoard2200}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " variant " + std::to_string(variant));
            const auto frame = runtime::buildCommandFrame(variant, c.out, drive);
            const auto cmd = decodeCommandFrame(frame.data());
            ASSERT_TRUE(cmd);
            const bool longFrame = variant == kBoard2200;
            EXPECT_EQ(cmd->size, longFrame ? 8u : 7u);
            const BoardOutputs& o = cmd->outputs;
            EXPECT_EQ(o.heatingPump, c.out.heatingPumpOn != 0);
            EXPECT_EQ(o.dhwPump, c.out.dhwPumpOn != 0);
            EXPECT_EQ(o.circPump, c.out.circPumpOn != 0);
            EXPECT_EQ(o.auger, c.out.augerOn != 0);
            EXPECT_EQ(o.fanPower, c.out.fanPower);
            EXPECT_EQ(o.exhaustFanPower, c.out.exhaustFanPower);
            EXPECT_EQ(o.valve1Open, (c.out.valveOutputs & runtime::kValve1Open) != 0);
            EXPECT_EQ(o.valve1Close, (c.out.valveOutputs & runtime::kValve1Close) != 0);
            // The long frame has no second valve.
            EXPECT_EQ(o.valve2Open, !longFrame && (c.out.valveOutputs & runtime::kValve2Open) != 0);
            EXPECT_EQ(o.valve2Close, !longFrame && (c.out.valveOutputs & runtime::kValve2Close) != 0);
            // Only the long frame carries a pump speed, 100 when the pump is on and 0 when it is
            // off. For the short frame, -1 says that there was none, which keeps it apart from a
            // stopped pump.
            EXPECT_EQ(cmd->heatingPumpSpeed, longFrame ? (c.out.heatingPumpOn ? 100 : 0) : -1);
            EXPECT_EQ(cmd->wormSpeed, 2);
            EXPECT_EQ(cmd->wormOvcCurrent, 45);
            EXPECT_EQ(cmd->wormOvcTimeout, 12);
        }
    }
}

TEST(BoardSide, CommandFramesOfOtherLengthsAreRefused) {
    // Lengths 7 and 8 are the valid ones, so 6 and 9 test the nearest wrong length on each side,
    // and 0 tests the empty frame. The array is as long as the longest span taken from it.
    const std::uint8_t bytes[9] = {};
    for (std::size_t n : {0u, 1u, 6u, 9u})
        EXPECT_FALSE(decodeCommandFrame(std::span<const std::uint8_t>(bytes, n))) << n;
    // A fan byte beyond 100 % is read as full power, never more.
    const std::uint8_t wild[7] = {0, 0, 250, 200, 0, 0, 0};
    const auto c = decodeCommandFrame(wild);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->outputs.fanPower, 100);
    EXPECT_EQ(c->outputs.exhaustFanPower, 100);
}
