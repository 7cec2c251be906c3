/*
 * Tables of raw quarter-degree values and the whole degrees they must become, with and without a
 * correction.
 */
#include "runtime/TemperatureConversion.h"

#include <gtest/gtest.h>

namespace runtime {
namespace {

TEST(TemperatureConversion, QuarterDegreesRoundHalfAwayFromZero) {
    // Raw 6 is 1.5 and becomes 2, -6 becomes -2, 5 is 1.25 and becomes 1. The largest reading,
    // 0x3FFF, is 4095.75 and rounds up to 0x1000; from 0x4000 on the value is a code and passes
    // unchanged.
    struct Case {
        std::int16_t raw;
        std::int16_t whole;
    } cases[] = {
        {6, 2},     {5, 1},           {-6, -2},         {-5, -1},         {0, 0},           {1, 0},
        {2, 1},     {-2, -1},         {-1, 0},          {-3, -1},         {340, 85},        {342, 86},
        {-40, -10}, {0x3FFF, 0x1000}, {0x4000, 0x4000}, {0x4001, 0x4001}, {0x7FFF, 0x7FFF}, {-32768, -8192},
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarterToWhole(c.raw), c.whole) << "raw " << c.raw;
}

TEST(TemperatureConversion, CorrectionAppliesToReadingsOnlyAndTruncatesTo16Bits) {
    // The correction is in whole degrees and is added after the rounding: 88 / 4 = 22, minus 3
    // gives 19.
    struct Case {
        std::int16_t raw;
        std::int32_t correction;
        std::int16_t result;
    } cases[] = {
        {88, -3, 19},                                                 // 22 °C read 3 degrees high
        {-6, 2, 0},                                                   // -2 + 2
        {0x4001, -3, 0x4001},                                         // an error code is never corrected
        {0x4000, 5, 0x4000},                                          // nor is "not received"
        {0x3FFF, 0x8000, static_cast<std::int16_t>(0x1000 + 0x8000)}, // 16-bit wrap
    };
    for (const auto& c : cases)
        EXPECT_EQ(quarterToWholeCorrected(c.raw, c.correction), c.result) << c.raw << " + " << c.correction;
}

} // namespace
} // namespace runtime
