/*
 * Checks both directions of the board protocol on plain byte vectors, with no link or thread
 * involved. On the receiving side, a frame built byte by byte goes through storeBoardReadings
 * together with the user's settings, and the resulting PlantState is compared as one snapshot. The
 * settings are an output as well as an input there, since a frame can change the second valve's
 * mode. On the sending side, outputs and auger drive values go into buildCommandFrame, and the
 * bytes are compared for the short and the long frame shape.
 */
#include "runtime/BoardFrames.h"

#include <gtest/gtest.h>
#include <vector>

namespace runtime {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A board frame of a variant's size, filled field by field.
struct FrameBuilder {
    Bytes data;

    // Bytes that no test fills stay 0. The size must be at least 2, because the variant is written
    // at once into the first two bytes.
    FrameBuilder(std::uint16_t variant, std::size_t size) : data(size, 0) { put(0, variant); }
    // Writes the low byte first, and negative values in two's complement: -41 becomes D7 FF. The
    // offset is not checked, so offset + 1 must lie inside the frame. Returning the builder lets
    // calls be chained.
    FrameBuilder& put(std::size_t offset, std::int32_t value) {
        data[offset] = static_cast<std::uint8_t>(value & 0xFF);
        data[offset + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        return *this;
    }
    FrameBuilder& status(std::size_t offset, std::uint8_t value) {
        data[offset] = value;
        return *this;
    }
};

// One comparable copy of what a frame can change in the plant. The expected values are listed by
// position, so the order of the fields here, in readingsOf and in the test tables must stay the
// same. The two Q fields hold water and room temperature in quarter degrees.
struct Readings {
    std::int32_t roomTemp, outdoorTemp, waterTemp, returnTemp, fluegasTemp, heatingTemp, dhwTemp,
        valve1WaterTemp, valveAirTemp, valve2WaterTemp, coldJunctionTemp, extraTemp;
    std::int16_t waterTempQ, roomTempQ;
    std::uint8_t boardStatus;

    bool operator==(const Readings&) const = default;
};

// Lets a failed comparison print named values. The status is converted to int because a
// std::uint8_t would be printed as a character.
std::ostream& operator<<(std::ostream& os, const Readings& r) {
    return os << "room " << r.roomTemp << " out " << r.outdoorTemp << " water " << r.waterTemp << " return "
              << r.returnTemp << " gas " << r.fluegasTemp << " heating " << r.heatingTemp << " dhw "
              << r.dhwTemp << " v1 " << r.valve1WaterTemp << " vAir " << r.valveAirTemp << " v2 "
              << r.valve2WaterTemp << " cj " << r.coldJunctionTemp << " extra " << r.extraTemp << " waterQ "
              << r.waterTempQ << " roomQ " << r.roomTempQ << " status " << int(r.boardStatus);
}

Readings readingsOf(const PlantState& p) {
    return {p.roomTemp,         p.outdoorTemp, p.waterTemp,       p.returnTemp,   p.fluegasTemp,
            p.heatingTemp,      p.dhwTemp,     p.valve1WaterTemp, p.valveAirTemp, p.valve2WaterTemp,
            p.coldJunctionTemp, p.extraTemp,   p.waterTempQ,      p.roomTempQ,    p.boardStatus};
}

// The corrections are whole degrees, so a quarter-degree copy moves by four times the value.
settings::UserSettings corrections(std::int32_t air, std::int32_t outdoor, std::int32_t valveAir) {
    settings::UserSettings user;
    user.TAIR_CORR = air;
    user.TOAIR_CORR = outdoor;
    user.TVAIR_CORR = valveAir;
    return user;
}

// Fields at odd offsets: status 2, gas 3, water 5, room 7, outdoor 9, return 11, cold junction 13,
// heating 15, dhw 17, valve 1 19, valve air 21, valve 2 23.
FrameBuilder oddFrame(std::uint16_t variant, std::int32_t gas, std::int32_t water, std::int32_t room,
                      std::int32_t outdoor, std::int32_t ret, std::int32_t cj, std::int32_t heating,
                      std::int32_t dhw, std::int32_t v1, std::int32_t vAir, std::int32_t v2,
                      std::uint8_t status) {
    FrameBuilder f(variant, 25);
    f.status(2, status).put(3, gas).put(5, water).put(7, room).put(9, outdoor).put(11, ret).put(13, cj);
    f.put(15, heating).put(17, dhw).put(19, v1).put(21, vAir).put(23, v2);
    return f;
}

TEST(BoardFramesTest, StoresEachVariantByItsLayout) {
    struct Case {
        const char* name;
        Bytes frame;
        settings::UserSettings user;
        Readings expected;
    };
    // Even layout: room 2, return 4, dhw 6, outdoor 8, heating 10, valve air 12, valve 1 14, valve 2 16,
    // water 18, extra 20, cold junction 22, gas 24 (whole degrees), status 26.
    FrameBuilder even(kVariant2200, 27);
    // Several raw values end on a half degree to exercise the rounding: 202 is 50.5 and gives 51,
    // 162 is 40.5 and gives 41, 262 is 65.5 and gives 66.
    even.put(2, 86).put(4, 200).put(6, 202).put(8, -41).put(10, 241).put(12, 90).put(14, 160).put(16, 162);
    even.put(18, 262).put(20, 99).put(22, 101).put(24, 187).status(26, 0x81);

    // In the first case room 21 with correction -2 gives 19 and a quarter copy of 19 * 4 = 76,
    // while water 65 gives 260. In the second, room -6 quarters rounds to -2 and with +1 ends at
    // -1, and its quarter copy is -6 + 4 = -2. In the last, 86 - 3 * 4 = 74. The odd layouts have
    // no extra temperature, so that field stays 0.
    const Case cases[] = {
        {"0x1000 whole degrees with corrections",
         oddFrame(kVariant1000, 150, 65, 21, -10, 50, 24, 60, 48, 40, 22, 41, 0x15).data,
         corrections(-2, 3, 1),
         {19, -7, 65, 50, 150, 60, 48, 40, 23, 41, 24, 0, 260, 76, 0x15}},
        // Quarter degrees rounded half away from zero: 261 -> 65 (65.25), -6 -> -2, 86 -> 22 (21.5), -41 ->
        // -10.
        {"0x1100 quarter degrees, gas in whole degrees",
         oddFrame(kVariant1100, 150, 261, -6, -41, 200, 101, 241, 202, 160, 90, 162, 0x40).data,
         corrections(1, -1, 2),
         {-1, -11, 65, 50, 150, 60, 51, 40, 25, 41, 25, 0, 261, -2, 0x40}},
        {"0x2200 even layout with a twelfth temperature",
         even.data,
         corrections(0, 0, 0),
         {22, -10, 66, 50, 187, 60, 51, 40, 23, 41, 25, 25, 262, 86, 0x81}},
        {"0x2200 room quarter copy carries the correction",
         even.data,
         corrections(-3, 0, 0),
         {19, -10, 66, 50, 187, 60, 51, 40, 23, 41, 25, 25, 262, 74, 0x81}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantState plant;
        // A copy, because storing a frame may write to the settings and the table is const.
        settings::UserSettings user = c.user;
        ASSERT_TRUE(storeBoardReadings(c.frame, user, plant));
        EXPECT_EQ(readingsOf(plant), c.expected);
        EXPECT_EQ(plant.boardVariant, 0) << "stored by the receive thread itself";
        EXPECT_EQ(plant.linkOk, 0);
    }
}

// Values from 0x4000 up stand for errors and must arrive bit for bit. A correction of -3 would
// turn 0x4001 into 0x3FFE, and scaling by four would spoil the code in either direction: in the
// quarter copy of a whole-degree board, or in the whole-degree value of a quarter-degree board.
// The corrections are all non-zero so that a wrongly applied one shows.
TEST(BoardFramesTest, ErrorCodesAreNeverCorrectedOrScaled) {
    const settings::UserSettings user = corrections(-3, 4, 5);
    for (const std::uint16_t variant : {kVariant1000, kVariant1100}) {
        SCOPED_TRACE(variant);
        PlantState plant;
        settings::UserSettings u = user;
        ASSERT_TRUE(storeBoardReadings(
            oddFrame(variant, 0x4002, 0x4000, 0x4001, 0x7FFF, 0x4003, 0, 0, 0, 0, 0x4004, 0, 0).data, u,
            plant));
        EXPECT_EQ(plant.fluegasTemp, 0x4002);
        EXPECT_EQ(plant.waterTemp, 0x4000);
        EXPECT_EQ(plant.waterTempQ, 0x4000);
        EXPECT_EQ(plant.roomTemp, 0x4001);
        EXPECT_EQ(plant.roomTempQ, 0x4001);
        EXPECT_EQ(plant.outdoorTemp, 0x7FFF);
        EXPECT_EQ(plant.returnTemp, 0x4003);
        EXPECT_EQ(plant.valveAirTemp, 0x4004);
    }
    // The even layout is checked separately because its fields sit at other offsets; the fields
    // left at 0 must come out as 0.
    FrameBuilder even(kVariant2200, 27);
    even.put(2, 0x4001).put(8, 0x4000).put(12, 0x4005).put(18, 0x4006).put(24, 0x4007);
    PlantState plant;
    settings::UserSettings u = user;
    ASSERT_TRUE(storeBoardReadings(even.data, u, plant));
    EXPECT_EQ(readingsOf(plant),
              (Readings{0x4001, 0x4000, 0x4006, 0, 0x4007, 0, 0, 0, 0x4005, 0, 0, 0, 0x4006, 0x4001, 0}));
}

TEST(BoardFramesTest, OnlyTheSingleValveBoardSwitchesTheSecondValveOff) {
    struct Case {
        std::uint16_t variant;
        std::size_t size;
        std::int32_t modeAfter;
    };
    // An otherwise empty frame is enough, since the variant alone decides. Mode 2 is set
    // beforehand so that both keeping it and clearing it to 0 can be seen.
    for (const Case c : {Case{kVariant1000, 25, 2}, Case{kVariant1100, 25, 2}, Case{kVariant2200, 27, 0}}) {
        SCOPED_TRACE(c.variant);
        PlantState plant;
        settings::UserSettings user;
        user.VLV2_MODE = 2;
        ASSERT_TRUE(storeBoardReadings(FrameBuilder(c.variant, c.size).data, user, plant));
        EXPECT_EQ(user.VLV2_MODE, c.modeAfter);
    }
}

TEST(BoardFramesTest, ShortAndUnknownFramesChangeNothing) {
    struct Case {
        const char* name;
        Bytes frame;
        bool stored;
    };
    // The layout's size is a minimum: 30 bytes are accepted where 25 are needed.
    Bytes longer = FrameBuilder(kVariant1000, 30).data;
    const Case cases[] = {
        {"empty", {}, false},
        {"one byte", {0x00}, false},
        {"0x1000 one byte short", FrameBuilder(kVariant1000, 24).data, false},
        {"0x1100 one byte short", FrameBuilder(kVariant1100, 24).data, false},
        {"0x2200 one byte short", FrameBuilder(kVariant2200, 26).data, false},
        {"unknown variant", FrameBuilder(0x3300, 27).data, false},
        {"variant bytes swapped", FrameBuilder(0x0010, 25).data, false},
        {"longer than the layout", longer, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlantState plant;
        // Start from the reset readings and a non-zero status, so that a rejected frame that still
        // wrote its zeros would differ from the snapshot.
        resetPlantReadings(plant);
        plant.boardStatus = 0x08;
        settings::UserSettings user;
        user.VLV2_MODE = 1;
        const Readings before = readingsOf(plant);
        EXPECT_EQ(storeBoardReadings(c.frame, user, plant), c.stored);
        if (!c.stored) {
            EXPECT_EQ(readingsOf(plant), before);
            EXPECT_EQ(user.VLV2_MODE, 1);
        }
    }
    EXPECT_EQ(boardFrameVariant(Bytes{0x00, 0x22}), kVariant2200);
    // A single byte cannot hold the variant, so the result is empty. An unknown variant has size 0
    // instead.
    EXPECT_FALSE(boardFrameVariant(Bytes{0x22}));
    EXPECT_EQ(boardFrameSize(kVariant1000), 25u);
    EXPECT_EQ(boardFrameSize(kVariant1100), 25u);
    EXPECT_EQ(boardFrameSize(kVariant2200), 27u);
    EXPECT_EQ(boardFrameSize(0x3300), 0u);
}

TEST(BoardFramesTest, CommandFrameShapeFollowsTheBoardVariant) {
    const AugerDrive drive{2, 45, 12};
    BoardOutputs out;
    out.heatingPumpOn = 1;
    out.augerOn = 1;
    out.fanPower = 73;
    out.exhaustFanPower = 40;
    out.valveOutputs = kValve1Open | kValve2Close;
    struct Case {
        std::uint16_t variant;
        Bytes bytes;
    };
    // In the short shape the heating pump (bit 0), valve 1 open (bit 3), valve 2 close (bit 6) and
    // the auger (bit 7) add up to 0xC9. In the long shape the pump is bit 0, valve 1 open bit 4
    // and the auger bit 8, which gives 0x0111, sent low byte first as 11 01. Variant 0 and unknown
    // variants get the short shape.
    const Case cases[] = {
        {0, {0xC9, 0x00, 73, 40, 2, 45, 12}},
        {kVariant1000, {0xC9, 0x00, 73, 40, 2, 45, 12}},
        {kVariant1100, {0xC9, 0x00, 73, 40, 2, 45, 12}},
        {0x3300, {0xC9, 0x00, 73, 40, 2, 45, 12}},
        // No second valve on this board: valve 2 close is never sent. The heating pump runs at 100.
        {kVariant2200, {0x11, 0x01, 73, 100, 40, 2, 45, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant);
        const CommandFrame f = buildCommandFrame(c.variant, out, drive);
        EXPECT_EQ(Bytes(f.data().begin(), f.data().end()), c.bytes);
    }
}

TEST(BoardFramesTest, EachOutputSetsItsOwnBitInBothShapes) {
    struct Case {
        const char* name;
        BoardOutputs out;
        std::uint16_t shortWord;
        std::uint16_t longWord;
    };
    // Builds outputs with a single field set, so a bit that lands in the wrong place cannot be
    // hidden by another output.
    const auto with = [](auto set) {
        BoardOutputs o;
        set(o);
        return o;
    };
    // The hot-water pump, valve 1 and the auger have different bits in the two shapes. The stray
    // value 0xFF87 has every bit set except 3 to 6; copied unmasked into the short word, its bit 7
    // alone would switch the auger on.
    const Case cases[] = {
        {"nothing", {}, 0x0000, 0x0000},
        {"heating pump", with([](BoardOutputs& o) { o.heatingPumpOn = 1; }), 1u << 0, 1u << 0},
        {"hot-water pump", with([](BoardOutputs& o) { o.dhwPumpOn = 1; }), 1u << 1, 1u << 3},
        {"circulation pump", with([](BoardOutputs& o) { o.circPumpOn = 1; }), 1u << 2, 1u << 2},
        {"valve 1 open", with([](BoardOutputs& o) { o.valveOutputs = kValve1Open; }), 1u << 3, 1u << 4},
        {"valve 1 close", with([](BoardOutputs& o) { o.valveOutputs = kValve1Close; }), 1u << 4, 1u << 5},
        {"valve 2 open", with([](BoardOutputs& o) { o.valveOutputs = kValve2Open; }), 1u << 5, 0},
        {"valve 2 close", with([](BoardOutputs& o) { o.valveOutputs = kValve2Close; }), 1u << 6, 0},
        {"auger", with([](BoardOutputs& o) { o.augerOn = 1; }), 1u << 7, 1u << 8},
        {"stray valve bits", with([](BoardOutputs& o) { o.valveOutputs = 0xFF87; }), 0x0000, 0x0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandFrame s = buildCommandFrame(kVariant1000, c.out, {});
        const CommandFrame l = buildCommandFrame(kVariant2200, c.out, {});
        ASSERT_EQ(s.size, 7u);
        ASSERT_EQ(l.size, 8u);
        EXPECT_EQ(s.bytes[0] | (s.bytes[1] << 8), c.shortWord);
        EXPECT_EQ(l.bytes[0] | (l.bytes[1] << 8), c.longWord);
        // The long shape carries the heating pump twice, as bit 0 of the word and as a speed in
        // byte 3, and the two must agree.
        EXPECT_EQ(l.bytes[3], c.out.heatingPumpOn ? 100 : 0);
    }
}

// Powers are limited before they are narrowed to a byte; otherwise -4 would be sent as 252.
TEST(BoardFramesTest, FanPowersStayWithinAPercentage) {
    BoardOutputs out;
    out.fanPower = 130;
    out.exhaustFanPower = -4;
    const CommandFrame s = buildCommandFrame(0, out, {});
    EXPECT_EQ(s.bytes[2], 100);
    EXPECT_EQ(s.bytes[3], 0);
    const CommandFrame l = buildCommandFrame(kVariant2200, out, {});
    EXPECT_EQ(l.bytes[2], 100) << "bit 7 stays clear";
    // The exhaust fan is byte 4 here and byte 3 in the short shape, because the pump speed comes
    // before it.
    EXPECT_EQ(l.bytes[4], 0);
}

// Follows the path from the stored state to the bytes: the hot-water pump (bit 1) and valve 2 open
// (bit 5) make 0x22, the exhaust fan was left at 0, and the three WORM_ settings close the frame
// in the order speed, WORM_OVC_CUR, WORM_OVC_TOUT.
TEST(BoardFramesTest, FrameFieldsAreReadFromThePlantAndTheServiceSettings) {
    PlantState plant;
    plant.dhwPumpOn = 1;
    plant.fanPower = 55;
    plant.valveOutputs = kValve2Open;
    settings::ServiceSettings service;
    service.WORM_SPEED = 1;
    service.WORM_OVC_CUR = 77;
    service.WORM_OVC_TOUT = 25;
    const CommandFrame f = buildCommandFrame(0, loadBoardOutputs(plant), loadAugerDrive(service));
    EXPECT_EQ(Bytes(f.data().begin(), f.data().end()), (Bytes{0x22, 0x00, 55, 0, 1, 77, 25}));
}

} // namespace
} // namespace runtime
