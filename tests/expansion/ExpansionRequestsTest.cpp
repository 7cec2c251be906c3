/*
 * Sends decoded request messages straight to the request handler and checks the answer bytes, the
 * activity mark and what changed in the panel. Reports read the plant readings and user settings,
 * while change requests write settings, switch the schedule or pass a start or stop to the
 * controller through a callback. Each answer to a change carries the flag bits of the fields that
 * were accepted. The saved files in the temporary folder show whether a change was really written.
 * The last test runs a request on a second thread to show that it waits for the plant lock.
 */
#include "expansion/ExpansionRequests.h"

#include "control/Controller.h"
#include "expansion/ExpansionFrames.h"
#include "support/TempDir.h"
#include "support/TestContext.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace expansion {
namespace {

using namespace runtime;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;

// A panel in virtual time whose files go to a private folder, with the real combustion state machine
// behind the module's start and stop.
class RequestFixture : public ::testing::Test {
protected:
    RequestFixture() {
        // Has to happen before the first request, so that user.cfg and tmstat.cfg land in the
        // temporary folder where the tests look for them.
        ctx.configDir = dir.path();
        resetPlantReadings(ctx.plant);
    }

    // Runs the handler on the calling thread. The callback hands a start or stop to the real
    // controller, so its refusals reach the answer.
    RequestOutcome ask(const Bytes& message) {
        return handleRequest(
            ctx, [this](control::StateRequest r) { return controller.request(r); }, message);
    }
    static Bytes answer(const RequestOutcome& o) {
        return Bytes(o.answerData().begin(), o.answerData().end());
    }
    bool fileExists(const char* name) const { return std::filesystem::exists(dir / name); }

    // The order of these members matters: ctx refers into t, the controller is built on ctx, and
    // the folder, declared first, is removed last.
    testsupport::TempDir dir;
    testsupport::TestContext t;
    AppContext& ctx = t.ctx;
    control::Controller controller{ctx};
};

TEST_F(RequestFixture, ReportsFaultsTemperaturesSetpointsAndState) {
    ctx.plant.faults = kFaultFuse;
    ctx.plant.warnings = kWarnFireOut | kWarnMainsPhase;
    ctx.plant.waterTemp = 72;
    ctx.plant.roomTemp = 0x4001; // the room sensor is broken
    ctx.plant.outdoorTemp = -12;
    ctx.plant.fluegasTemp = 0x0123;
    ctx.plant.burnState = kStateBurning;
    ctx.settings.user.POW_UST = 80;
    ctx.settings.user.TWAT_UST = 65;
    ctx.settings.user.TAIR_UST = 22;

    struct Case {
        const char* name;
        Bytes request;
        Bytes answer;
        bool activity;
    };
    // Temperatures go out as 16-bit words, low byte first: -12 is 0xFFF4 and becomes F4 FF, and
    // the broken room sensor becomes BC 7F. The mains warning is set as well but adds nothing to
    // the 2 in the faults answer.
    const Case cases[] = {
        {"faults", {kRequestFaults}, {108, 2}, false},
        {"temperatures", {kRequestTemperatures}, {72, 0, 0xBC, 0x7F, 0xF4, 0xFF, 0x23, 0x01}, true},
        {"set-points", {kRequestSetpoints}, {80, 65, 22}, true},
        {"state", {kRequestState}, {108, 0xFF}, true},
        {"numbers refused", {kRequestNumbers}, {101}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RequestOutcome o = ask(c.request);
        EXPECT_TRUE(o.valid);
        EXPECT_EQ(answer(o), c.answer);
        EXPECT_EQ(o.activity, c.activity);
    }

    // The same request now gives 100 instead of 101 and counts as activity.
    ctx.gsmNumbersAllowed = true;
    const RequestOutcome allowed = ask({kRequestNumbers});
    EXPECT_EQ(answer(allowed), Bytes{100});
    EXPECT_TRUE(allowed.activity);

    // With the fuse fault gone the warning still set from above decides, even though the plant is
    // burning.
    ctx.plant.faults = 0;
    EXPECT_EQ(answer(ask({kRequestState})), (Bytes{103, 0xFF})) << "the fire-out warning";
}

// An unknown type yields no answer at all, unlike a known request whose values are refused, which
// is valid and answered with 0.
TEST_F(RequestFixture, UnknownTypesAreNotValid) {
    for (const std::uint8_t type : {0, 2, 8, 0xFF}) {
        const RequestOutcome o = ask({type});
        EXPECT_FALSE(o.valid) << int(type);
        EXPECT_EQ(o.answerSize, 0u);
    }
}

TEST_F(RequestFixture, ChangeRequestStoresOnlyWhatIsInRange) {
    struct Case {
        const char* name;
        Bytes request;
        std::uint8_t result;
        std::int32_t power, water, air;
    };
    // Before each case: POW_UST 100, TWAT_UST 75, TAIR_UST 30.
    const Case cases[] = {
        {"power 40 is refused", {kRequestChange, 0x02, 40}, 0, 100, 75, 30},
        {"power 70 stored, water 95 refused", {kRequestChange, 0x06, 70, 95}, 0x02, 70, 75, 30},
        {"all three at their limits", {kRequestChange, 0x0E, 50, 90, 5}, 0x0E, 50, 90, 5},
        {"the other limits", {kRequestChange, 0x0E, 100, 60, 35}, 0x0E, 100, 60, 35},
        {"just outside", {kRequestChange, 0x0E, 101, 59, 36}, 0, 100, 75, 30},
        {"air alone", {kRequestChange, 0x08, 4}, 0, 100, 75, 30},
        {"unknown flag bits take no byte", {kRequestChange, 0xE8, 21}, 0x08, 100, 75, 21},
        {"a byte more than needed", {kRequestChange, 0x04, 80, 99}, 0x04, 100, 80, 30},
        {"no flags", {kRequestChange, 0x00}, 0, 100, 75, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set afresh for every case, since an earlier case may have stored other values and a
        // refused one must be seen to leave these alone.
        ctx.settings.user.POW_UST = 100;
        ctx.settings.user.TWAT_UST = 75;
        ctx.settings.user.TAIR_UST = 30;
        const RequestOutcome o = ask(c.request);
        EXPECT_TRUE(o.valid);
        EXPECT_EQ(answer(o), Bytes{c.result});
        EXPECT_EQ(o.activity, c.result != 0);
        EXPECT_EQ(ctx.settings.user.POW_UST, c.power);
        EXPECT_EQ(ctx.settings.user.TWAT_UST, c.water);
        EXPECT_EQ(ctx.settings.user.TAIR_UST, c.air);
    }
}

TEST_F(RequestFixture, ChangeRequestMissingADataByteIsNotAnswered) {
    // The length is checked against the flags before anything is applied. The third request
    // carries a good power of 70 but lacks the water byte, so not even the power is stored. The
    // last has four of the five bytes its flags call for.
    const Bytes requests[] = {
        {kRequestChange},
        {kRequestChange, 0x02},
        {kRequestChange, 0x06, 70},
        {kRequestChange, 0x1F, 101, 70, 80, 21},
    };
    for (const Bytes& r : requests) {
        const RequestOutcome o = ask(r);
        EXPECT_FALSE(o.valid) << r.size();
        EXPECT_EQ(o.answerSize, 0u);
    }
    EXPECT_EQ(ctx.settings.user.POW_UST, 100) << "nothing of a short request is stored";
    EXPECT_EQ(ctx.plant.burnState, kStateStop);
    EXPECT_FALSE(fileExists("user.cfg"));
}

TEST_F(RequestFixture, ChangedSetpointsAreSavedToUserCfg) {
    // Relies on 75 being the set-point at start. The answer bit means the value was accepted, not
    // that it differed from the old one.
    EXPECT_EQ(answer(ask({kRequestChange, 0x04, 75})), Bytes{0x04}) << "the value it already has";
    EXPECT_FALSE(fileExists("user.cfg")) << "nothing changed, nothing written";
    EXPECT_EQ(answer(ask({kRequestChange, 0x04, 82})), Bytes{0x04});
    EXPECT_EQ(testsupport::lineOf(testsupport::readText(dir / "user.cfg"), "TWAT_UST"), "TWAT_UST=82");
}

TEST_F(RequestFixture, StartAndStopGoThroughTheStateMachine) {
    struct Case {
        const char* name;
        std::int32_t burnMode;
        std::int32_t stateBefore;
        std::uint8_t command;
        std::uint8_t result;
        std::int32_t stateAfter;
    };
    // Accepted does not mean that the state changes: a start during a pause answers 0x01 and the
    // pause stays. A refusal is still a valid request, answered with 0x00.
    const Case cases[] = {
        {"start from stopped", 0, kStateStop, kCommandStart, 0x01, kStateBurning},
        {"start while burning is accepted", 0, kStatePause, kCommandStart, 0x01, kStatePause},
        {"stop", 0, kStateBurning, kCommandStop, 0x01, kStateStop},
        {"stop while stopped is accepted", 0, kStateStop, kCommandStop, 0x01, kStateStop},
        {"refused in semi-automatic mode", 1, kStateStop, kCommandStart, 0x00, kStateStop},
        {"refused during fuel loading", 0, kStateFuelLoading, kCommandStop, 0x00, kStateFuelLoading},
        {"other command bytes are ignored", 0, kStateStop, 102, 0x00, kStateStop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ctx.settings.user.BURN_MODE = c.burnMode;
        // Written directly, past the state machine, so that each case starts from exactly this
        // state.
        ctx.plant.burnState = c.stateBefore;
        const RequestOutcome o = ask({kRequestChange, kChangeCommand, c.command});
        EXPECT_TRUE(o.valid);
        EXPECT_EQ(answer(o), Bytes{c.result});
        EXPECT_EQ(ctx.plant.burnState, c.stateAfter);
    }
}

TEST_F(RequestFixture, ThermostatByteSwitchesTheScheduleAndSavesIt) {
    struct Case {
        const char* name;
        std::uint8_t value;
        std::uint8_t result;
        std::int32_t enable;
        bool written;
    };
    // In order, on one panel: the schedule starts off.
    const Case cases[] = {
        {"off while off", kThermostatOff, 0x10, 0, false},
        {"another value", 7, 0x00, 0, false},
        {"on", kThermostatOn, 0x10, 1, true},
        {"on while on", kThermostatOn, 0x10, 1, false},
        {"off", kThermostatOff, 0x10, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed before each case, so a file found afterwards was written by this request and not
        // by an earlier one.
        std::filesystem::remove(dir / "tmstat.cfg");
        EXPECT_EQ(answer(ask({kRequestChange, kChangeThermostat, c.value})), Bytes{c.result});
        EXPECT_EQ(ctx.thermostat.ENABLE, c.enable);
        ASSERT_EQ(fileExists("tmstat.cfg"), c.written);
        if (c.written) {
            EXPECT_NE(testsupport::readText(dir / "tmstat.cfg").find("\tENABLE=" + std::to_string(c.enable)),
                      std::string::npos);
        }
    }
    EXPECT_FALSE(fileExists("user.cfg")) << "the schedule switch is no user setting";
}

TEST_F(RequestFixture, EveryFieldInOneRequest) {
    // 0x1F sets all five flags, 1 + 2 + 4 + 8 + 16, and the data bytes follow from the lowest bit
    // up: command, power, water, air, thermostat.
    const RequestOutcome o = ask({kRequestChange, 0x1F, kCommandStart, 60, 70, 20, kThermostatOn});
    EXPECT_EQ(answer(o), Bytes{0x1F});
    EXPECT_EQ(ctx.plant.burnState, kStateBurning);
    EXPECT_EQ(ctx.settings.user.POW_UST, 60);
    EXPECT_EQ(ctx.settings.user.TWAT_UST, 70);
    EXPECT_EQ(ctx.settings.user.TAIR_UST, 20);
    EXPECT_EQ(ctx.thermostat.ENABLE, 1);
    EXPECT_TRUE(fileExists("user.cfg"));
    EXPECT_TRUE(fileExists("tmstat.cfg"));
}

// The control thread holds plantLock for a whole cycle and writes the temperatures in it: an answer must
// wait for the cycle and carry its values, never a mix.
TEST_F(RequestFixture, AnswersWaitForTheControlThreadsLock) {
    std::promise<void> locked;
    std::promise<void> release;
    std::thread writer([&] {
        std::lock_guard lock(ctx.plantLock);
        // A value that must never reach the answer. Reading without the lock during the wait would
        // return 10 instead of 66.
        ctx.plant.waterTemp = 10;
        locked.set_value();
        release.get_future().wait();
        ctx.plant.waterTemp = 66;
    });
    // Makes sure the writer owns the lock before the request starts, otherwise the request could
    // get in first.
    locked.get_future().wait();
    // The launch policy forces a thread of its own. A deferred call would not run until get, and
    // wait_for would not report a timeout.
    auto reply = std::async(std::launch::async, [&] { return answer(ask({kRequestTemperatures})); });
    EXPECT_EQ(reply.wait_for(50ms), std::future_status::timeout) << "read without the lock";
    // Must come before the join, because the writer waits for it while holding the lock that the
    // request needs.
    release.set_value();
    writer.join();
    const Bytes got = reply.get();
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[0], 66);
}

} // namespace
} // namespace expansion
