#include "control/BurnModeChange.h"

#include "ControlFixture.h"

namespace control {
namespace {

using namespace runtime;

TEST_F(ControlFixture, ANewBurnModeIsStoredWithItsStateRequestAndTheSameModeChangesNothing) {
    struct Case {
        std::int32_t from;
        std::int32_t fromState;
        std::int32_t to;
        bool changed;
        std::int32_t state;
    } cases[] = {
        {0, kStateBurning, 2, true, kStateBurning}, {2, kStateBurning, 0, true, kStateStop},
        {0, kStateBurning, 1, true, kStateStop},    {0, kStateBurning, 0, false, kStateBurning},
        {1, kStatePause, 1, false, kStatePause},
    };
    for (const Case& k : cases) {
        usr().BURN_MODE = k.from;
        plant().burnState = k.fromState;
        plant().warnings = std::uint32_t(kWarnFireOut);
        EXPECT_EQ(storeBurnMode(c, k.to), k.changed) << k.from << " -> " << k.to;
        EXPECT_EQ(usr().BURN_MODE, k.to);
        EXPECT_EQ(plant().burnState, k.state) << k.from << " -> " << k.to;
        // The request clears the fire-out warning; an unchanged mode makes no request at all.
        EXPECT_EQ(plant().warnings, k.changed ? 0u : std::uint32_t(kWarnFireOut)) << k.from << " -> " << k.to;
    }
}

} // namespace
} // namespace control
