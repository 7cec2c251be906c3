/*
 * Checks that fuel figures and refill requests come back unchanged from their byte form, and that
 * input of the wrong length or content is refused.
 */
#include "protocol/FuelBlock.h"

#include <gtest/gtest.h>

namespace protocol {
namespace {

TEST(FuelBlockTest, RoundTripsEveryFieldAndRefusesOtherShapes) {
    FuelBlock b;
    b.fuel = 2;
    b.wormSpeed = 1;
    b.calibrationNeeded = false;
    b.stockKnown = true;
    b.lowStock = true;
    b.calibratedNow = true;
    b.gramsPerHour = 69'813;
    // Above 32 bits on purpose: cut to 32 bits, 0x1'0000'0002 would come back as 2. The differing
    // numbers in the fields around it would show a swap.
    b.totalGrams = {1, 0x1'0000'0002ull, 3};
    b.todayGrams = {4, 5, 6};
    b.yesterdayGrams = {7, 8, 9};
    b.weekGrams = {10, 11, 12};
    b.heatTotalWh = 0x2'0000'0013ull;
    b.heatTodayWh = 14;
    b.stockGrams = 15;
    b.hopperGrams = 150'000;
    b.rateGramsPerHour = 17;
    b.minutesLeft = fuelUnknown;
    b.lowGrams = 19;
    b.lowHours = 20;
    const auto bytes = encodeFuelBlock(b);
    ASSERT_EQ(bytes.size(), fuelBlockSize);
    EXPECT_EQ(decodeFuelBlock(bytes), b);

    auto wrongLayout = bytes;
    // Byte 0 tells the layout, and a block with 2 there is refused although its length is right.
    wrongLayout[0] = 2;
    EXPECT_FALSE(decodeFuelBlock(wrongLayout));
    EXPECT_FALSE(decodeFuelBlock(std::span(bytes).first(fuelBlockSize - 1)));
    auto longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(decodeFuelBlock(longer));
}

TEST(FuelBlockTest, RefillRequests) {
    for (const RefillRequest r :
         {RefillRequest{0, true}, RefillRequest{31'500, false}, RefillRequest{1, true}}) {
        const auto bytes = encodeRefillRequest(r);
        EXPECT_EQ(decodeRefillRequest(bytes), r);
    }
    // Five bytes is the right length, but the last one is a flag and 2 is neither 0 nor 1.
    EXPECT_FALSE(decodeRefillRequest(std::vector<std::uint8_t>{1, 0, 0, 0, 2}));
    EXPECT_FALSE(decodeRefillRequest(std::vector<std::uint8_t>{1, 0, 0, 0}));
    // Codes of our own, away from the protocol's set.
    EXPECT_EQ(GET_FUEL, 200);
    EXPECT_EQ(RECORD_REFILL, 201);
}

} // namespace
} // namespace protocol
