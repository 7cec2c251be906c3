/*
 * Pins which temperature values count as readings and what a reset leaves in the plant state.
 */
#include "runtime/PlantState.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(PlantStateTest, ValidityBoundaryIs0x4000) {
    // Negative values are valid, so the limit is an upper bound: 0x3FFF passes, 0x4000 is the
    // first to fail.
    EXPECT_TRUE(isValidTemp(-40));
    EXPECT_TRUE(isValidTemp(0x3FFF));
    EXPECT_FALSE(isValidTemp(0x4000));
    EXPECT_FALSE(isValidTemp(0x7FFF));
}

TEST(PlantStateTest, ResetMarksTheElevenReadingsNotReceivedAndClearsTheHopperBit) {
    PlantState p;
    p.roomTemp = p.outdoorTemp = p.waterTemp = p.returnTemp = p.fluegasTemp = p.heatingTemp = p.dhwTemp = 20;
    p.valve1WaterTemp = p.valveAirTemp = p.valve2WaterTemp = p.coldJunctionTemp = 20;
    // With all bits set beforehand, the last check also shows that the other status bits survive.
    p.boardStatus = 0xFF;
    resetPlantReadings(p);
    for (std::int32_t t :
         {p.roomTemp, p.outdoorTemp, p.waterTemp, p.returnTemp, p.fluegasTemp, p.heatingTemp, p.dhwTemp,
          p.valve1WaterTemp, p.valveAirTemp, p.valve2WaterTemp, p.coldJunctionTemp})
        EXPECT_EQ(t, kTempNotReceived);
    EXPECT_EQ(p.extraTemp, 0);
    EXPECT_EQ(p.boardStatus, 0xFF & ~kStatusHopperOpen);
}

} // namespace
} // namespace runtime
