// Writing the backlight settings into the driver's key and telling the backlight.
#include "runtime/Backlight.h"

#include "support/TestContext.h"

#include <gtest/gtest.h>

namespace {

// Counts reload() calls, so a test can tell whether a changed setting was announced as well as
// written.
struct CountingBacklight final : platform::BacklightService {
    bool adjustable() const override { return true; }
    void reload() override { ++reloads; }
    void touched() override {}
    int reloads = 0;
};

TEST(BacklightLevel, OneDriverLevelPerTenPercent) {
    // A percentage between two tens takes the level of the lower ten: 45 gives 244 as 40 does, and
    // 99 still gives 824. Below 10 the level is 1, not 0; out-of-range input ends at the nearest
    // limit, so -5 gives 1 and 150 gives 999.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {0, 1},    {9, 1},    {10, 84},  {20, 125}, {30, 178}, {40, 244},  {45, 244},  {50, 325},
        {60, 422}, {70, 536}, {80, 670}, {90, 824}, {99, 824}, {100, 999}, {150, 999}, {-5, 1},
    };
    for (const auto& [percent, level] : cases)
        EXPECT_EQ(runtime::backlightDriverLevel(percent), level) << percent << " %";
}

class ApplyBacklightTest : public ::testing::Test {
protected:
    void SetUp() override { t.ctx.setBacklight(&backlight); }
    std::optional<std::uint32_t> value(const char* name) {
        return t.keyValues.readNumber(platform::kBacklightKey, name);
    }
    testsupport::TestContext t;
    CountingBacklight backlight;
};

TEST_F(ApplyBacklightTest, WritesTheValueAndTellsTheBacklight) {
    // The key has to exist before the calls, because applying a setting does not create it.
    t.keyValues.createKey(platform::kBacklightKey);
    runtime::applyBacklightLevel(t.ctx, 45);
    EXPECT_EQ(value(platform::kBacklightLevelValue), 244u);
    EXPECT_EQ(backlight.reloads, 1);
    runtime::applyBacklightIdle(t.ctx, true);
    EXPECT_EQ(value(platform::kBacklightTimeoutValue), 60u);
    runtime::applyBacklightIdle(t.ctx, false);
    EXPECT_EQ(value(platform::kBacklightTimeoutValue), 0u);
    // One reload came from the level and two from the idle calls, so switching the time-out off is
    // announced too.
    EXPECT_EQ(backlight.reloads, 3);
}

TEST_F(ApplyBacklightTest, WithoutTheDriversKeyNothingIsWrittenAndNobodyIsTold) {
    runtime::applyBacklightLevel(t.ctx, 100);
    runtime::applyBacklightIdle(t.ctx, true);
    EXPECT_FALSE(t.keyValues.hasKey(platform::kBacklightKey));
    EXPECT_EQ(backlight.reloads, 0);
}

} // namespace
