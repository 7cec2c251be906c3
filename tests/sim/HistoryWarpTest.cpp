#include "records/HistoryRecorder.h"
#include "sim/Scenario.h"
#include "sim/TimeWarp.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

using protocol::HistoryTemp;

// The panel's recorder in the time warp: a lit boiler for three hours with a board-link cut of twenty
// minutes; the ring it leaves is what a panel started on the folder reads.
TEST(HistoryWarp, TheWarpLeavesTheRingAPanelReads) {
    auto parsed = parseScenario("duration 3h\n"
                                "start 2024-01-15 06:00\n"
                                "initial water 60\ninitial fire lit\ninitial state burning\n"
                                "at 1h silence 20m\n");
    ASSERT_TRUE(parsed.scenario) << parsed.error;
    testsupport::TempDir dir;
    std::string error;
    {
        TimeWarp warp(*parsed.scenario);
        ASSERT_TRUE(warp.recordHistory(dir / "device", 3600, error)) << error;
        warp.run();
    }
    testsupport::TempDir other;
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory saved;
    platform::MemoryKeyValueStore keys;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx({clock, clock, saved, keys, sound, device}, runtime::AppPaths{});
    records::HistoryRecorder panel(ctx, dir / "device" / records::historyFileName);
    panel.start();
    const auto all = panel.samples(0, std::numeric_limits<std::int64_t>::max());

    // Every minute of the run, the last block written at its end; stamped in the scenario's local time.
    ASSERT_EQ(all.size(), 180u);
    EXPECT_EQ(all.front().localOffset, 3600);
    EXPECT_EQ(all.front().localSeconds(), platform::secondsFromCivil({2024, 1, 15, 1, 6, 1, 0}));
    int burning = 0, notReceived = 0, augerMinutes = 0;
    for (const auto& s : all) {
        burning += s.burnState == runtime::kStateBurning ? 1 : 0;
        notReceived += s.temp(HistoryTemp::Water) == protocol::historyTempNotReceived ? 1 : 0;
        augerMinutes += s.augerSeconds > 0 && s.augerSeconds <= 60 ? 1 : 0;
    }
    EXPECT_GT(burning, 150);
    // The link is down from 15 s into the silence until its end: about twenty samples say so.
    EXPECT_GE(notReceived, 19);
    EXPECT_LE(notReceived, 21);
    // The auger turns in most burning minutes (not in the pauses of the fire's modulation).
    EXPECT_GT(augerMinutes, burning / 2) << "the auger meter's seconds reach the samples; burning " << burning;
}

TEST(HistoryWarp, AFolderThatCannotBeMadeIsOneLine) {
    testsupport::TempDir dir;
    testsupport::writeText(dir / "file", "x");
    auto parsed = parseScenario("duration 1h\n");
    TimeWarp warp(*parsed.scenario);
    std::string error;
    EXPECT_FALSE(warp.recordHistory(dir / "file" / "device", 0, error));
    EXPECT_NE(error.find("cannot make"), std::string::npos) << error;
}

} // namespace
} // namespace sim
