/*
 * Checks that a power model is found only by its exact power, and that applying one overwrites the
 * model's fields while other service settings survive.
 */
#include "settings/PowerModels.h"

#include <gtest/gtest.h>

namespace {

using namespace settings;

TEST(PowerModels, OnlyTheFiveRatedPowersAreModels) {
    for (const auto& m : powerModels) {
        const PowerModel* found = findPowerModel(m.POWER);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->POWER, m.POWER);
    }
    for (std::int32_t p : {0, 14, 16, 30, 99, 101, -15})
        EXPECT_EQ(findPowerModel(p), nullptr) << p;
}

TEST(PowerModels, ChoosingAModelCopiesItsRowAndNothingElse) {
    ServiceSettings s;
    s.FAN100 = 77;
    s.SERIAL = 1234;
    s.POWER_MIN = 22;
    applyPowerModel(s, *findPowerModel(100));
    EXPECT_EQ(s.POWER, 100);
    EXPECT_EQ(s.WORM_PERIOD, (PerFuel{15, 30, 15}));
    EXPECT_EQ(s.WORM100, (PerFuel{45, 77, 54}));
    EXPECT_EQ(s.FAN_MIN, 5);
    ServiceSettings expected;
    expected.FAN100 = 77;
    expected.SERIAL = 1234;
    expected.POWER_MIN = 22;
    expected.POWER = 100;
    expected.WORM_PERIOD = {15, 30, 15};
    expected.WORM100 = {45, 77, 54};
    // Comparing whole structs also covers fields not named here: expected never sets FAN_MIN, so
    // the 5 above must also be its default.
    EXPECT_EQ(s, expected);
}

} // namespace
