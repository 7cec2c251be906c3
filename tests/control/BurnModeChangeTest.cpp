/*
 * Checks that storing a new burn mode also requests the burner state that goes with it, and that
 * storing the current mode does nothing. The return value of storeBurnMode() tells the two apart;
 * a change to mode 2 leads to burning, a change to 0 or 1 to stop. The first test reads the
 * outcome from settings, state and warnings, the second counts UI refreshes.
 */
#include "control/BurnModeChange.h"

#include "ControlFixture.h"
#include "control/Controller.h"
#include "support/TestContext.h"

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
    // The warning is set before each case because the state alone can't prove a request: from 0 to
    // 2 the burner was burning already and stays so.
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

// Every state request that is applied posts one refresh: counting them counts the requests.
struct CountingNotifier final : runtime::UiNotifier {
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
    int refreshes = 0;
};

TEST(BurnModeChangeTest, EachChangeMakesExactlyOneRequest) {
    testsupport::TestContext t;
    Controller controller{t.ctx};
    CountingNotifier notifier;
    t.ctx.setUiNotifier(&notifier);
    t.ctx.plant.burnState = runtime::kStateBurning;

    EXPECT_FALSE(storeBurnMode(controller, 0));
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateBurning) << "the same mode leaves the fire alone";
    EXPECT_TRUE(storeBurnMode(controller, 2));
    EXPECT_EQ(t.ctx.settings.user.BURN_MODE, 2);
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateBurning) << "manual firing burns";
    EXPECT_TRUE(storeBurnMode(controller, 1));
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateStop);
    // The changes 0 to 2 and 2 to 1 give one refresh each; the repeated 0 gives none.
    EXPECT_EQ(notifier.refreshes, 2);
    // The notifier is destroyed before the context, so its pointer is taken back first.
    t.ctx.setUiNotifier(nullptr);
}

} // namespace
} // namespace control
