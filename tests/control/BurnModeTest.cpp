/*
 * Checks on a bare test context that storeBurnMode() saves a new mode and posts one refresh per
 * change, while a repeat of the current mode posts none.
 */
#include "control/BurnMode.h"

#include "control/Controller.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>

namespace {

// Every state request that is applied posts one refresh: counting them counts the requests.
struct CountingNotifier final : runtime::UiNotifier {
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
    int refreshes = 0;
};

TEST(BurnModeTest, StoresAndRequestsOnlyAChange) {
    testsupport::TestContext t;
    control::Controller controller{t.ctx};
    CountingNotifier notifier;
    t.ctx.setUiNotifier(&notifier);
    t.ctx.plant.burnState = runtime::kStateBurning;

    EXPECT_FALSE(control::storeBurnMode(controller, 0));
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateBurning) << "the same mode leaves the fire alone";
    EXPECT_TRUE(control::storeBurnMode(controller, 2));
    EXPECT_EQ(t.ctx.settings.user.BURN_MODE, 2);
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateBurning) << "manual firing burns";
    EXPECT_TRUE(control::storeBurnMode(controller, 1));
    EXPECT_EQ(t.ctx.plant.burnState, runtime::kStateStop);
    // The two changes are 0 to 2 and 2 to 1.
    EXPECT_EQ(notifier.refreshes, 2);
    // The context outlives the notifier and must not keep a pointer to it.
    t.ctx.setUiNotifier(nullptr);
}

} // namespace
