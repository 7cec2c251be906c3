/*
 * Runs the fuel commands through a logged-in panel and compares the decoded reply with the fuel
 * records behind it. Both commands answer with the same fuel block. They need a login and an
 * executor that has fuel records attached.
 */
#include "net/NetFixture.h"
#include "protocol/FuelBlock.h"
#include "runtime/BoardLink.h"

#include <gtest/gtest.h>

using namespace nettest;

namespace {

// The fuel commands are handled here as 16-bit numbers, while Panel::run takes the enum.
protocol::CommandCode code(std::uint16_t c) {
    return static_cast<protocol::CommandCode>(c);
}

// The encoded request is five bytes: four for the grams and one for the full flag.
Bytes refill(std::uint32_t grams, bool full) {
    const auto r = protocol::encodeRefillRequest({grams, full});
    return Bytes(r.begin(), r.end());
}

// Stock is unknown until a first refill gives it a starting point. A refill marked full needs no
// amount: the stock becomes the hopper size, here 120,000 g, which the report shows as 120 kg.
TEST(FuelCommandsTest, ReadsTheCountersAndRecordsRefills) {
    Panel p;
    p.logIn();
    records::FuelSettings s = p.fuel.settings();
    s.hopperGrams = 120'000;
    ASSERT_TRUE(p.fuel.setSettings(s));

    auto reply = p.run(code(protocol::GET_FUEL));
    ASSERT_EQ(reply.result, 0);
    auto block = protocol::decodeFuelBlock(reply.data);
    ASSERT_TRUE(block);
    EXPECT_FALSE(block->stockKnown);
    EXPECT_EQ(block->hopperGrams, 120'000u);
    EXPECT_TRUE(block->calibrationNeeded);

    reply = p.run(code(protocol::RECORD_REFILL), refill(0, true));
    ASSERT_EQ(reply.result, 0);
    block = protocol::decodeFuelBlock(reply.data);
    ASSERT_TRUE(block);
    EXPECT_TRUE(block->stockKnown);
    EXPECT_EQ(block->stockGrams, 120'000u);
    EXPECT_FALSE(block->calibratedNow);
    EXPECT_NEAR(p.fuel.report().stockKg, 120.0, 1e-9);
}

// All cases share one login, so a rejected refill must also leave the connection usable for the
// next.
TEST(FuelCommandsTest, BadRefillsAreRejectedAndChangeNothing) {
    Panel p;
    p.logIn();
    const Bytes cases[] = {
        {},                 // no arguments
        {1, 0, 0, 0},       // short
        {1, 0, 0, 0, 2},    // an unknown flag
        refill(0, false),   // neither an amount nor full
        {1, 0, 0, 0, 0, 0}, // long
    };
    for (const Bytes& args : cases) {
        EXPECT_EQ(p.run(code(protocol::RECORD_REFILL), args).result,
                  static_cast<std::uint16_t>(protocol::CommandResult::REJECTED));
    }
    // Stock was unknown at the start, and a refill accepted by mistake could have made it known.
    EXPECT_FALSE(p.fuel.report().stockKnown);
}

// With no records attached, both commands answer as if they did not exist. The arguments form a
// valid refill, so RECORD_REFILL cannot be failing on its contents.
TEST(FuelCommandsTest, APanelWithoutFuelRecordsDoesNotKnowTheCommands) {
    Panel p;
    p.executor.setFuelRecords(nullptr);
    p.logIn();
    for (std::uint16_t c : {protocol::GET_FUEL, protocol::RECORD_REFILL})
        EXPECT_EQ(p.run(code(c), refill(0, true)).result,
                  static_cast<std::uint16_t>(protocol::CommandResult::NO_SUCH_COMMAND));
}

TEST(FuelCommandsTest, NeedALogin) {
    Panel p;
    const auto reply = p.run(code(protocol::GET_FUEL));
    EXPECT_NE(reply.result, 0);
}

} // namespace
