#include "records/HistoryRecorder.h"

#include "support/TempDir.h"
#include "support/TestContext.h"

#include <fstream>
#include <gtest/gtest.h>
#include <limits>

namespace records {
namespace {

using protocol::HistoryFrom;
using protocol::HistorySample;
using protocol::HistoryTemp;

constexpr std::int64_t kMinute = 60'000;
constexpr std::int64_t kAll = std::numeric_limits<std::int64_t>::max();

class HistoryRecorderTest : public ::testing::Test {
protected:
    HistoryRecorderTest() {
        runtime::resetPlantReadings(t.ctx.plant);
        t.ctx.plant.linkOk = 1;
        t.ctx.plant.waterTemp = 60;
    }

    std::unique_ptr<HistoryRecorder> makeRecorder(Durability d = Durability::Unsynced) {
        auto r = std::make_unique<HistoryRecorder>(t.ctx, file, d);
        r->setProblemLog([this](const std::string& line) { problems.push_back(line); });
        return r;
    }
    // Advances n minutes; the water temperature of each minute is its running number, so that samples can
    // be told apart.
    void minutes(int n) {
        for (int i = 0; i < n; ++i) {
            t.ctx.plant.waterTemp = ++minute;
            t.clock.advance(kMinute);
        }
    }
    static std::vector<int> waters(const std::vector<HistorySample>& s) {
        std::vector<int> out;
        for (const auto& x : s)
            out.push_back(x.temp(HistoryTemp::Water));
        return out;
    }
    static std::vector<int> range(int from, int to) {
        std::vector<int> out;
        for (int i = from; i <= to; ++i)
            out.push_back(i);
        return out;
    }
    std::string bytes() { return testsupport::readText(file); }
    void overwrite(std::size_t at, std::string_view data) {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(at));
        f.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
    static std::size_t blockAt(std::uint32_t number) {
        return historyRingHeaderSize + ((number - 1) % historyBlockCount) * historyBlockSize;
    }

    testsupport::TestContext t;
    testsupport::TempDir dir;
    std::filesystem::path file = dir / historyFileName;
    std::vector<std::string> problems;
    int minute = 0;
};

TEST(HistorySampleTest, TakesEveryFieldOfAKnownPlant) {
    runtime::PlantState p;
    p.linkOk = 1;
    p.waterTemp = 71;
    p.returnTemp = 55;
    p.fluegasTemp = 143;
    p.roomTemp = 21;
    p.outdoorTemp = -12;
    p.dhwTemp = 0x4001; // an open sensor keeps its code
    p.valve1WaterTemp = 38;
    p.valve2WaterTemp = 44;
    p.waterTarget = 75;
    p.burnerPower = 60;
    p.burnState = runtime::kStateBurning;
    p.fanPower = 45;
    p.faults = runtime::kFaultRoomSensorSeparator;
    p.warnings = runtime::kWarnOutdoorSensor | runtime::kWarnMainsPhase;
    settings::UserSettings u;
    u.VLV1_USEWATER = 1;
    u.VLV2_USEWATER = 0; // no second circuit

    schedule::ScheduleState period;
    const HistorySample s = takeHistorySample(p, u, period, {1'700'000'000, 1'700'003'600}, 17);
    EXPECT_EQ(s.utcSeconds, 1'700'000'000u);
    EXPECT_EQ(s.localOffset, 3600);
    EXPECT_EQ(s.temp(HistoryTemp::Water), 71);
    EXPECT_EQ(s.temp(HistoryTemp::Return), 55);
    EXPECT_EQ(s.temp(HistoryTemp::Fluegas), 143);
    EXPECT_EQ(s.temp(HistoryTemp::Room), 21);
    EXPECT_EQ(s.temp(HistoryTemp::Outdoor), -12);
    EXPECT_EQ(s.temp(HistoryTemp::Dhw), 0x4001);
    EXPECT_EQ(s.temp(HistoryTemp::Valve1Water), 38);
    EXPECT_EQ(s.temp(HistoryTemp::Valve2Water), protocol::historyTempAbsent);
    EXPECT_EQ(s.waterTarget, 75);
    EXPECT_EQ(s.burnerPower, 60);
    EXPECT_EQ(s.burnState, runtime::kStateBurning);
    EXPECT_EQ(s.fanPower, 45);
    EXPECT_EQ(s.augerSeconds, 17);
    EXPECT_EQ(s.faults, runtime::kFaultRoomSensorSeparator);
    EXPECT_EQ(s.warnings, runtime::kWarnOutdoorSensor | runtime::kWarnMainsPhase);
    EXPECT_EQ(s.flags, protocol::historyFlagLinkOk);

    // Without the board the last readings are not this minute's: not received, the rest as it stands.
    p.linkOk = 0;
    const HistorySample down = takeHistorySample(p, u, period, {1'700'000'060, 1'700'003'660}, 0);
    for (std::size_t i = 0; i < protocol::historyTempCount; ++i) {
        if (i != static_cast<std::size_t>(HistoryTemp::Valve2Water)) {
            EXPECT_EQ(down.temps[i], protocol::historyTempNotReceived) << i;
        }
    }
    EXPECT_EQ(down.burnState, runtime::kStateBurning);
    EXPECT_EQ(down.flags, 0);

    // Without the weather curve (255) the set-point in force is the period's, else the owner's.
    p.waterTarget = 255;
    u.TWAT_UST = 68;
    EXPECT_EQ(takeHistorySample(p, u, period, {}, 0).waterTarget, 68);
    period.scheduleActive = 1;
    period.activePeriod.USE_TWATER = 1;
    period.activePeriod.TWATER = 62;
    EXPECT_EQ(takeHistorySample(p, u, period, {}, 0).waterTarget, 62);

    // The wire and file layout gives every field back.
    std::array<std::uint8_t, protocol::historySampleSize> b{};
    protocol::encodeHistorySample(s, b);
    EXPECT_EQ(protocol::decodeHistorySample(b), s);
}

TEST_F(HistoryRecorderTest, SamplesOnceAMinuteAndWritesABlockEveryTenMinutes) {
    auto r = makeRecorder();
    r->start();
    minutes(9);
    EXPECT_EQ(r->samples(0, kAll).size(), 9u);
    EXPECT_EQ(r->figures().blocksWritten, 0u) << "a started block stays in memory";
    minutes(1);
    EXPECT_EQ(r->figures().blocksWritten, 1u);
    minutes(24 * 60 - 10);
    // A day: 144 blocks of 352 bytes after the file was made once.
    const auto f = r->figures();
    EXPECT_EQ(f.samplesRecorded, 1440u);
    EXPECT_EQ(f.blocksWritten, 144u);
    EXPECT_EQ(f.bytesWritten, historyRingFileSize + 144 * historyBlockSize);
    EXPECT_EQ(std::filesystem::file_size(file), historyRingFileSize);
    const auto all = r->samples(0, kAll);
    ASSERT_EQ(all.size(), 1440u);
    EXPECT_EQ(all.front().utcSeconds + 1439 * 60, all.back().utcSeconds);
}

TEST_F(HistoryRecorderTest, KeepsFourteenDaysAndWrapsAround) {
    auto r = makeRecorder();
    r->start();
    const int total = 14 * 24 * 60 + 75;
    minutes(total);
    const auto all = r->samples(0, kAll);
    // Whole blocks go: the 20,160 newest are kept, and the block being filled on top.
    ASSERT_EQ(all.size(), 20160u + 5);
    EXPECT_EQ(all.back().temp(HistoryTemp::Water), static_cast<std::int16_t>(total));
    EXPECT_EQ(all.front().temp(HistoryTemp::Water), total - 20165 + 1);
    EXPECT_EQ(std::filesystem::file_size(file), historyRingFileSize) << "the file never grows";

    // After a restart the ring holds exactly the newest 14 days.
    r->stop();
    r.reset();
    auto again = makeRecorder();
    again->start();
    EXPECT_EQ(again->samples(0, kAll).size(), 20160u + 5 - 10 + 0) << "the oldest block was replaced";
}

TEST_F(HistoryRecorderTest, ARestartContinuesTheStartedBlock) {
    auto r = makeRecorder();
    r->start();
    minutes(15);
    r->stop(); // writes the five samples of the second block
    r.reset();

    auto again = makeRecorder();
    again->start();
    EXPECT_EQ(waters(again->samples(0, kAll)), range(1, 15));
    minutes(5); // fills the second block, which goes to its old slot
    again->stop();
    again.reset();

    auto third = makeRecorder();
    third->start();
    EXPECT_EQ(waters(third->samples(0, kAll)), range(1, 20));
    const auto page = third->page({HistoryFrom::Number, 11, 100});
    EXPECT_EQ(page.firstNumber, 11u) << "the numbers run on without a gap";
    EXPECT_EQ(page.oldestNumber, 1u);
}

TEST_F(HistoryRecorderTest, APowerCutLosesAtMostTheBlockBeingFilled) {
    auto r = makeRecorder(Durability::Synced);
    r->start();
    minutes(27);
    // The power goes: what is on the disk now is all there is.
    const std::string onDisk = bytes();
    r.reset();
    testsupport::writeText(file, onDisk);
    auto after = makeRecorder();
    after->start();
    EXPECT_EQ(waters(after->samples(0, kAll)), range(1, 20));

    // The cut may also tear the block being written: that block goes, the rest stays.
    after.reset();
    testsupport::writeText(file, onDisk);
    overwrite(blockAt(2) + 100, std::string(120, '\0'));
    auto torn = makeRecorder();
    torn->start();
    EXPECT_EQ(waters(torn->samples(0, kAll)), range(1, 10));
}

TEST_F(HistoryRecorderTest, ADamagedBlockIsSkippedAndTheRestRead) {
    auto r = makeRecorder();
    r->start();
    minutes(30);
    r->stop();
    r.reset();
    overwrite(blockAt(2) + 40, "\x55");

    auto again = makeRecorder();
    again->start();
    std::vector<int> expected = range(1, 10);
    for (int i = 21; i <= 30; ++i)
        expected.push_back(i);
    EXPECT_EQ(waters(again->samples(0, kAll)), expected);
    // The remote read steps over the gap in the numbers.
    const auto page = again->page({HistoryFrom::Number, 9, 6});
    EXPECT_EQ(waters(page.samples), (std::vector<int>{9, 10, 21, 22, 23, 24}));
    EXPECT_EQ(page.nextNumber, 25u);
    // New blocks go on after the newest.
    minutes(10);
    EXPECT_EQ(again->samples(0, kAll).size(), 30u);
}

TEST_F(HistoryRecorderTest, AFileOfAnotherVersionIsKeptAsideAndANewRingBegun) {
    auto r = makeRecorder();
    r->start();
    minutes(10);
    r->stop();
    r.reset();
    overwrite(8, std::string("\x02\x00", 2)); // a later version
    const std::string theirs = bytes();

    auto again = makeRecorder();
    again->start();
    EXPECT_TRUE(again->samples(0, kAll).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].find("kept as .old"), std::string::npos) << problems[0];
    EXPECT_EQ(testsupport::readText(dir / "history.ring.old"), theirs);
    minutes(10);
    EXPECT_EQ(again->samples(0, kAll).size(), 10u);
}

TEST_F(HistoryRecorderTest, ClockChangesNeverReorderTheRing) {
    auto r = makeRecorder();
    r->start();
    minutes(5);
    auto shift = [&](int hours) {
        auto now = t.clock.localTime();
        t.clock.setLocalTime(platform::civilFromSeconds(platform::secondsFromCivil(now) + hours * 3600));
    };
    shift(+3);
    minutes(5);
    shift(-5);
    minutes(5);
    const auto all = r->samples(0, kAll);
    ASSERT_EQ(waters(all), range(1, 15));
    for (std::size_t i = 1; i < all.size(); ++i)
        EXPECT_EQ(all[i].utcSeconds, all[i - 1].utcSeconds + 60) << i;
    EXPECT_EQ(all[4].localOffset, 0);
    EXPECT_EQ(all[5].localOffset, 3 * 3600);
    EXPECT_EQ(all[10].localOffset, -2 * 3600);

    // "From a local time" starts at the oldest sample at or after it and goes on in recorded order, the
    // samples stamped earlier after the clock went back included.
    const auto page =
        r->page({HistoryFrom::LocalTime, static_cast<std::uint32_t>(all[7].localSeconds()), 100});
    EXPECT_EQ(waters(page.samples), (std::vector<int>{8, 9, 10, 11, 12, 13}));
    const auto last = r->page({HistoryFrom::LastSeconds, 120, 100});
    EXPECT_EQ(waters(last.samples), (std::vector<int>{13, 14, 15}));
}

TEST_F(HistoryRecorderTest, PagesFitAFrameAndWalkTheWholeRing) {
    auto r = makeRecorder();
    r->start();
    minutes(25);
    std::vector<int> walked;
    std::uint32_t next = 0;
    for (int guard = 0; guard < 20; ++guard) {
        const auto page = r->page({HistoryFrom::Number, next, 1000});
        ASSERT_LE(protocol::encodeHistoryPage(page).size(), protocol::maxReplyData);
        if (page.samples.empty()) {
            EXPECT_EQ(page.nextNumber, 26u) << "where the next sample will be";
            break;
        }
        EXPECT_EQ(page.samples.size(),
                  std::min<std::size_t>(protocol::historyPageMaxSamples, 26 - page.firstNumber));
        for (const auto& s : page.samples)
            walked.push_back(s.temp(HistoryTemp::Water));
        next = page.nextNumber;
    }
    EXPECT_EQ(walked, range(1, 25));
    EXPECT_EQ(r->page({HistoryFrom::Number, 0, 2}).samples.size(), 2u) << "the count asked for";
}

// A panel asked before its first minute has passed (a fresh device, or just after start) has no sample yet:
// every kind of request gets an empty page pointing at the first number to come, whatever it asks for.
TEST_F(HistoryRecorderTest, AnEmptyRingAnswersEveryRequestWithAnEmptyPage) {
    auto r = makeRecorder();
    r->start();
    const protocol::HistoryRequest requests[] = {
        {HistoryFrom::Number, 0, 6},
        {HistoryFrom::LocalTime, 0, 6},
        {HistoryFrom::LastSeconds, 3600, 6},
        {HistoryFrom::LastSeconds, std::numeric_limits<std::uint32_t>::max(), 6},
    };
    for (const auto& request : requests) {
        const auto page = r->page(request);
        EXPECT_TRUE(page.samples.empty()) << static_cast<int>(request.from) << " " << request.value;
        EXPECT_EQ(page.nextNumber, 1u) << static_cast<int>(request.from) << " " << request.value;
    }
}

TEST_F(HistoryRecorderTest, AugerSecondsAreTheMetersMinuteDifferences) {
    auto& meter = t.ctx.augerMeter;
    meter.setBoardState(true, 0);
    auto r = makeRecorder();
    r->start();
    // 12.4 s of turning in the first minute, none in the second, 30 s in the third while the lid is open
    // for half of it, the whole fourth minute.
    t.clock.advance(10'000);
    meter.setCommanded(true);
    t.clock.advance(12'400);
    meter.setCommanded(false);
    t.clock.advance(kMinute - 22'400 + kMinute);
    meter.setCommanded(true);
    t.clock.advance(15'000);
    meter.setBoardState(true, runtime::kStatusHopperOpen);
    t.clock.advance(15'000);
    meter.setBoardState(true, 0);
    t.clock.advance(15'000);
    meter.setCommanded(false);
    t.clock.advance(15'000);
    meter.setCommanded(true);
    t.clock.advance(kMinute);
    std::vector<int> got;
    for (const auto& s : r->samples(0, kAll))
        got.push_back(s.augerSeconds);
    EXPECT_EQ(got, (std::vector<int>{12, 0, 30, 60}));

    // Without a counter the field says so rather than a number.
    r->setAugerRunningTime({});
    t.clock.advance(kMinute);
    EXPECT_EQ(r->samples(0, kAll).back().augerSeconds, protocol::historyAugerUnknown);
}

TEST_F(HistoryRecorderTest, AFolderThatCannotBeWrittenKeepsTheLastHoursInMemory) {
    // A file where the folder should be: nothing can be made in it, whoever runs the test.
    testsupport::writeText(dir / "device", "not a folder");
    file = dir / "device" / historyFileName;
    auto r = makeRecorder();
    r->start();
    minutes(25);
    EXPECT_EQ(waters(r->samples(0, kAll)), range(1, 25));
    ASSERT_EQ(problems.size(), 1u) << "told once, not every block";
    EXPECT_NE(problems[0].find("cannot keep the history"), std::string::npos);

    minutes(6 * 60);
    const auto kept = r->samples(0, kAll);
    EXPECT_EQ(kept.size(), historyUnsavedBlocksMax * historySamplesPerBlock - 5);
    EXPECT_EQ(kept.back().temp(HistoryTemp::Water), 25 + 360);
    EXPECT_GT(r->figures().blocksLost, 0u);

    // The disk comes back: what memory held goes to the ring at the next block.
    std::filesystem::remove(dir / "device");
    std::filesystem::create_directory(dir / "device");
    minutes(5);
    EXPECT_EQ(r->figures().blocksWritten, historyUnsavedBlocksMax);
    r->stop();
    r.reset();
    auto again = makeRecorder();
    again->start();
    EXPECT_EQ(again->samples(0, kAll).size(), kept.size() + 5);
}

TEST_F(HistoryRecorderTest, StopEndsTheTimer) {
    auto r = makeRecorder();
    r->start();
    minutes(3);
    r->stop();
    minutes(3);
    EXPECT_EQ(r->samples(0, kAll).size(), 3u);
    r->start();
    minutes(1);
    EXPECT_EQ(waters(r->samples(0, kAll)), (std::vector<int>{1, 2, 3, 7}));
}

} // namespace
} // namespace records
