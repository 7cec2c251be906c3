/*
 * Runs panel commands and checks the result code, the settings in memory, the files on disk and
 * the reply bytes. Most tests build an Exec, which owns a whole panel and calls its executor
 * directly; one test logs in and goes through a connection instead. Tables of cases drive the
 * setter, valve and schedule tests, with a fresh panel per row so that no row sees what an earlier
 * one stored. Rejected rows are compared with a copy taken before the command, and the presence of
 * a file in the panel's directory shows whether something was saved.
 */
#include "net/NetFixture.h"
#include "protocol/Bytes.h"
#include "protocol/Frame.h"
#include "protocol/History.h"
#include "protocol/ScheduleBlock.h"
#include "protocol/StatusReport.h"
#include "records/HistoryRecorder.h"
#include "schedule/ThermostatFile.h"
#include "settings/SettingsFiles.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace nettest;
using protocol::CommandCode;
using protocol::CommandResult;
using settings::UserSettings;

namespace {

// Turns a signed value into the byte that carries it in the arguments, in two's complement: -30
// becomes 0xE2 (226) and -50 becomes 0xCE. The step through int8_t shows that the byte is meant as
// signed, so v should stay within -128 to 127.
constexpr std::uint8_t neg(int v) {
    return static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
}

// One panel with a place for its reply. The members are built in the order they are declared, so
// buffer has to stay above reply, which is constructed from it.
struct Exec {
    Panel panel;
    std::array<std::uint8_t, protocol::maxReplyData> buffer{};
    net::ReplyBuffer reply{buffer};

    CommandResult run(CommandCode code, const Bytes& args = {}) {
        // The executor takes the plain 16-bit number, so the enumerator is cast here. Tests that
        // need a number without an enumerator, or no reply at all, call execute themselves.
        return panel.executor.execute(static_cast<std::uint16_t>(code), args, &reply);
    }
    Bytes data() const {
        // Copies only the reply.length bytes that the last command filled in, not the whole
        // buffer. Call it before the next run, which writes to the same buffer.
        return Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(reply.length));
    }
    std::filesystem::path userFile() const { return panel.dir / settings::userFileName; }
    UserSettings& user() { return panel.ctx.settings.user; }
};

// One row of the setter table: the arguments to send, the result to expect and, for an accepted
// row, one stored field with its value. The value is 32 bits wide so that signed corrections and
// unsigned set-points fit the same column.
struct SetterCase {
    const char* name;
    CommandCode code;
    Bytes args;
    CommandResult result;
    // Rejected rows leave this empty, and calling an empty std::function throws, so look at result
    // before using it.
    std::function<std::int32_t(const UserSettings&)> field; // checked for OK cases
    std::int32_t expected;
};

// Makes a reader for one settings field. The argument is pasted behind "u.", which is why an array
// element works too: F(FAN_MAX[0]) reads u.FAN_MAX[0].
#define F(expr) [](const UserSettings& u) { return std::int32_t(u.expr); }
const CommandResult OK = CommandResult::OK;
const CommandResult REJ = CommandResult::REJECTED;

// Boundary values on both sides of every range and cross-check, with the default service settings
// (POWER_MIN 15, FAN_MIN 5, FAN100 90, WORM_CORR_MAX 30, MAX_TSENS_CORR 5).
const std::vector<SetterCase>& setterCases() {
    // A rejected row usually breaks one rule and keeps its other bytes valid, so the failure
    // points at that rule. Some rules link two bytes: the recirculation separator must switch on
    // at least 5 above its off value, so 35 with 30 passes and 34 with 30 fails. In the weather
    // rows the water must rise from the low to the high point while the air must fall, and equal
    // values fail for both. The table is built on first use and shared by two tests.
    static const std::vector<SetterCase> cases{
        {"power min at POWER_MIN", CommandCode::SET_POWER, {15, 100}, OK, F(POW_UST_MIN), 15},
        {"power 30 and 50", CommandCode::SET_POWER, {30, 50}, OK, F(POW_UST), 50},
        {"power min below POWER_MIN", CommandCode::SET_POWER, {14, 60}, REJ, {}, 0},
        {"power min 31", CommandCode::SET_POWER, {31, 80}, REJ, {}, 0},
        {"power 49", CommandCode::SET_POWER, {20, 49}, REJ, {}, 0},
        {"power 101", CommandCode::SET_POWER, {20, 101}, REJ, {}, 0},
        {"power three bytes", CommandCode::SET_POWER, {20, 80, 0}, REJ, {}, 0},
        {"water 60", CommandCode::SET_WATER_TARGET, {60, 0}, OK, F(TWAT_UST), 60},
        {"water 90", CommandCode::SET_WATER_TARGET, {90, 0}, OK, F(TWAT_UST), 90},
        {"water 59", CommandCode::SET_WATER_TARGET, {59, 0}, REJ, {}, 0},
        {"water 91", CommandCode::SET_WATER_TARGET, {91, 0}, REJ, {}, 0},
        {"water high byte", CommandCode::SET_WATER_TARGET, {70, 1}, REJ, {}, 0},
        {"water one byte", CommandCode::SET_WATER_TARGET, {70}, REJ, {}, 0},
        {"air 5", CommandCode::SET_AIR_TARGET, {5, 0}, OK, F(TAIR_UST), 5},
        {"air 35", CommandCode::SET_AIR_TARGET, {35, 0}, OK, F(TAIR_UST), 35},
        {"air 4", CommandCode::SET_AIR_TARGET, {4, 0}, REJ, {}, 0},
        {"air 36", CommandCode::SET_AIR_TARGET, {36, 0}, REJ, {}, 0},
        {"fan limits low", CommandCode::SET_FAN_LIMITS, {0, 5, 80}, OK, F(FAN_MAX[0]), 80},
        {"fan limits high", CommandCode::SET_FAN_LIMITS, {2, 10, 100}, OK, F(FAN_MIN[2]), 10},
        {"fan min 4", CommandCode::SET_FAN_LIMITS, {1, 4, 90}, REJ, {}, 0},
        {"fan min 11", CommandCode::SET_FAN_LIMITS, {1, 11, 90}, REJ, {}, 0},
        {"fan max 79", CommandCode::SET_FAN_LIMITS, {1, 5, 79}, REJ, {}, 0},
        {"fan max 101", CommandCode::SET_FAN_LIMITS, {1, 5, 101}, REJ, {}, 0},
        {"fan fuel 3", CommandCode::SET_FAN_LIMITS, {3, 5, 90}, REJ, {}, 0},
        {"worm corr -30", CommandCode::SET_WORM_CORR, {1, neg(-30)}, OK, F(WORM_CORR[1]), -30},
        {"worm corr 30", CommandCode::SET_WORM_CORR, {2, 30}, OK, F(WORM_CORR[2]), 30},
        {"worm corr -31", CommandCode::SET_WORM_CORR, {1, neg(-31)}, REJ, {}, 0},
        {"worm corr 31", CommandCode::SET_WORM_CORR, {1, 31}, REJ, {}, 0},
        {"worm corr fuel 3", CommandCode::SET_WORM_CORR, {3, 0}, REJ, {}, 0},
        {"alerts", CommandCode::SET_ALERTS, {1, 0, 90}, OK, F(LOW_TWATW), 90},
        {"alerts gsm 2", CommandCode::SET_ALERTS, {2, 0, 0}, REJ, {}, 0},
        {"alerts use 2", CommandCode::SET_ALERTS, {0, 2, 0}, REJ, {}, 0},
        {"alerts low 91", CommandCode::SET_ALERTS, {0, 1, 91}, REJ, {}, 0},
        {"weather edges", CommandCode::SET_WEATHER, {1, 20, 25, 60, neg(-50)}, OK, F(WHETH_AIR), -50},
        {"weather high", CommandCode::SET_WEATHER, {0, 89, neg(-49), 90, neg(-50)}, OK, F(WHETH_WAT_LOW), 89},
        {"weather use 2", CommandCode::SET_WEATHER, {2, 20, 10, 80, neg(-30)}, REJ, {}, 0},
        {"weather water low 19", CommandCode::SET_WEATHER, {1, 19, 10, 80, neg(-30)}, REJ, {}, 0},
        {"weather air low 26", CommandCode::SET_WEATHER, {1, 20, 26, 80, neg(-30)}, REJ, {}, 0},
        {"weather water 59", CommandCode::SET_WEATHER, {1, 20, 10, 59, neg(-30)}, REJ, {}, 0},
        {"weather water 91", CommandCode::SET_WEATHER, {1, 20, 10, 91, neg(-30)}, REJ, {}, 0},
        {"weather air -51", CommandCode::SET_WEATHER, {1, 20, 10, 80, neg(-51)}, REJ, {}, 0},
        {"weather air equal", CommandCode::SET_WEATHER, {1, 20, 10, 80, 10}, REJ, {}, 0},
        {"weather water equal", CommandCode::SET_WEATHER, {1, 80, 10, 80, neg(-30)}, REJ, {}, 0},
        {"fuel mode", CommandCode::SET_FUEL_MODE, {2, 3, 1}, OK, F(HEAT_MODE), 3},
        {"fuel 3", CommandCode::SET_FUEL_MODE, {3, 0, 0}, REJ, {}, 0},
        {"heat mode 4", CommandCode::SET_FUEL_MODE, {0, 4, 0}, REJ, {}, 0},
        {"separator 2", CommandCode::SET_FUEL_MODE, {0, 0, 2}, REJ, {}, 0},
        {"chimney low", CommandCode::SET_CHIMNEY, {1, neg(-20), 60, 5}, OK, F(KEEP_WORM_CORR[1]), -20},
        {"chimney high", CommandCode::SET_CHIMNEY, {0, 20, 180, 20}, OK, F(CHIMN_TOFF), 180},
        {"chimney corr 21", CommandCode::SET_CHIMNEY, {0, 21, 120, 15}, REJ, {}, 0},
        {"chimney corr -21", CommandCode::SET_CHIMNEY, {0, neg(-21), 120, 15}, REJ, {}, 0},
        {"chimney off 59", CommandCode::SET_CHIMNEY, {0, 0, 59, 15}, REJ, {}, 0},
        {"chimney off 181", CommandCode::SET_CHIMNEY, {0, 0, 181, 15}, REJ, {}, 0},
        {"chimney on 4", CommandCode::SET_CHIMNEY, {0, 0, 120, 4}, REJ, {}, 0},
        {"chimney on 21", CommandCode::SET_CHIMNEY, {0, 0, 120, 21}, REJ, {}, 0},
        {"pumps low", CommandCode::SET_PUMPS, {2, 30, 30, 30}, OK, F(TDHW_UST), 30},
        {"pumps high", CommandCode::SET_PUMPS, {0, 55, 70, 80}, OK, F(TPUMPS_ON_HSEP), 70},
        {"pumps mode 3", CommandCode::SET_PUMPS, {3, 40, 40, 60}, REJ, {}, 0},
        {"pumps on 29", CommandCode::SET_PUMPS, {0, 29, 40, 60}, REJ, {}, 0},
        {"pumps on 56", CommandCode::SET_PUMPS, {0, 56, 40, 60}, REJ, {}, 0},
        {"pumps separator 71", CommandCode::SET_PUMPS, {0, 40, 71, 60}, REJ, {}, 0},
        {"pumps hot water 81", CommandCode::SET_PUMPS, {0, 40, 40, 81}, REJ, {}, 0},
        {"recirc", CommandCode::SET_RECIRC, {1, 40, 41, 70, 30}, OK, F(TRECIRC_OFF), 41},
        {"recirc separator +5", CommandCode::SET_RECIRC, {0, 60, 90, 35, 30}, OK, F(TRC_HSEP_ON), 35},
        {"recirc separator +4", CommandCode::SET_RECIRC, {0, 60, 90, 34, 30}, REJ, {}, 0},
        {"recirc on 39", CommandCode::SET_RECIRC, {0, 39, 70, 60, 55}, REJ, {}, 0},
        {"recirc off 91", CommandCode::SET_RECIRC, {0, 60, 91, 60, 55}, REJ, {}, 0},
        {"recirc off equal on", CommandCode::SET_RECIRC, {0, 60, 60, 60, 55}, REJ, {}, 0},
        {"recirc separator on 71", CommandCode::SET_RECIRC, {0, 60, 70, 71, 55}, REJ, {}, 0},
        {"recirc separator off 29", CommandCode::SET_RECIRC, {0, 60, 70, 60, 29}, REJ, {}, 0},
        {"exhaust fan low", CommandCode::SET_EXFAN, {2, 10}, OK, F(EXFAN_UST), 10},
        {"exhaust fan high", CommandCode::SET_EXFAN, {0, 100}, OK, F(EXFAN_UST), 100},
        {"exhaust fan mode 3", CommandCode::SET_EXFAN, {3, 50}, REJ, {}, 0},
        {"exhaust fan 9", CommandCode::SET_EXFAN, {0, 9}, REJ, {}, 0},
        {"exhaust fan 101", CommandCode::SET_EXFAN, {0, 101}, REJ, {}, 0},
        {"sensor corr at the limits", CommandCode::SET_SENSOR_CORR, {neg(-5), 5, 0}, OK, F(TAIR_CORR), -5},
        {"sensor corr -6", CommandCode::SET_SENSOR_CORR, {neg(-6), 0, 0}, REJ, {}, 0},
        {"sensor corr outdoor 6", CommandCode::SET_SENSOR_CORR, {0, 6, 0}, REJ, {}, 0},
        {"sensor corr valve air -6", CommandCode::SET_SENSOR_CORR, {0, 0, neg(-6)}, REJ, {}, 0},
        {"start/stop one byte", CommandCode::START_STOP, {1}, REJ, {}, 0},
        {"clock five bytes", CommandCode::SET_CLOCK, {0, 0, 0, 1, 1}, REJ, {}, 0},
        {"valve index 2",
         CommandCode::SET_VALVE,
         [] {
             // The bytes after the circuit index stay zero, which means mode 0, and that mode is
             // accepted for circuit 1 in the valve tests. The index 2 is therefore what gets this
             // row rejected.
             Bytes b(18, 0);
             b[0] = 2;
             return b;
         }(),
         REJ,
         {},
         0},
    };
    return cases;
}

// Sends each row to a new panel. An accepted row must show its value both in memory and in
// settings read back from disk; a rejected one must leave the settings equal to the copy and
// create no file.
TEST(Setters, BoundaryValuesAreStoredAndSavedOrRejectedWithNothingChanged) {
    for (const auto& c : setterCases()) {
        Exec e;
        // A full copy catches a setter that stores as it checks. With {20, 101} the first byte is
        // valid and the second is not, so storing 20 before looking at 101 would show up as a
        // difference.
        const settings::Settings before = e.panel.ctx.settings;
        EXPECT_EQ(e.run(c.code, c.args), c.result) << c.name;
        if (c.result == OK) {
            EXPECT_EQ(c.field(e.user()), c.expected) << c.name;
            // A separate object is loaded from the panel's directory, with the service settings
            // passed along, so the value compared below does not come from the panel's memory.
            settings::UserSettings reloaded;
            settings::loadUserSettings(reloaded, e.panel.ctx.settings.service, e.panel.dir.path());
            reloaded.LAN_PWD = e.user().LAN_PWD; // the test's password was never saved before
            EXPECT_EQ(c.field(reloaded), c.expected) << c.name << ": the saved file must keep it";
        } else {
            EXPECT_EQ(e.panel.ctx.settings, before) << c.name;
            EXPECT_FALSE(std::filesystem::exists(e.userFile())) << c.name;
        }
    }
}

// Shows that a setter saves only on a change. The first run may write the file, which is then
// deleted, so a file found after the second run must have been written by that run.
TEST(Setters, RepeatingACommandWithEqualValuesWritesNoFile) {
    for (const auto& c : setterCases()) {
        if (c.result != OK)
            continue;
        Exec e;
        // A failed ASSERT leaves the whole test, not just this row, so the rows after it would not
        // run. The second run means nothing unless the first was accepted.
        ASSERT_EQ(e.run(c.code, c.args), OK) << c.name;
        std::filesystem::remove(e.userFile());
        EXPECT_EQ(e.run(c.code, c.args), OK) << c.name;
        EXPECT_FALSE(std::filesystem::exists(e.userFile())) << c.name << " wrote its file again";
    }
    // The loop compares a command with an earlier equal command. Here no command came before, so
    // the comparison has to be with the settings the panel started with.
    Exec stored; // the values the panel already has
    const auto& u = stored.user();
    EXPECT_EQ(stored.run(CommandCode::SET_FUEL_MODE,
                         {std::uint8_t(u.FUEL), std::uint8_t(u.HEAT_MODE), std::uint8_t(u.USE_HYDROSEP)}),
              OK);
    EXPECT_FALSE(std::filesystem::exists(stored.userFile()));
}

// Sends the two stored alert values back unchanged, so the phone permission in the first byte is
// the only thing that differs. It must reach gsmNumbersAllowed without causing a save.
TEST(Setters, AlertsKeepThePhonePermissionInMemoryOnly) {
    Exec e;
    EXPECT_EQ(e.run(CommandCode::SET_ALERTS,
                    {1, std::uint8_t(e.user().USE_LTWATW), std::uint8_t(e.user().LOW_TWATW)}),
              OK);
    EXPECT_TRUE(e.panel.ctx.gsmNumbersAllowed.load());
    EXPECT_FALSE(std::filesystem::exists(e.userFile()));
    // This command does change the stored alert values, and it must still carry the permission
    // back to false.
    EXPECT_EQ(e.run(CommandCode::SET_ALERTS, {0, 0, 10}), OK);
    EXPECT_FALSE(e.panel.ctx.gsmNumbersAllowed.load());
}

// Builds the SET_VALVE arguments: one byte for the circuit, then the encoded block. Circuit 0 ends
// up in the VLV1 settings and circuit 1 in the VLV2 settings.
Bytes valveArgs(std::uint8_t circuit, const protocol::ValveBlock& b) {
    Bytes a(1 + protocol::valveBlockSize);
    a[0] = circuit;
    protocol::encodeValveBlock(b, std::span(a).subspan(1));
    return a;
}

// A valid block that the cases change in one or two places. Both curves are valid as they stand,
// with water rising and air falling (25 to 50 and 15 to -20 for the floor, 30 to 85 and 10 to -25
// for the radiator), so a case can change mode or flags without repairing other fields.
protocol::ValveBlock floorBlock() {
    protocol::ValveBlock b;
    b.mode = 1;
    b.flags = protocol::valveUseWater;
    b.water = 40;
    b.air = 22;
    b.watlFl = 25;
    b.airlFl = 15;
    b.wathFl = 50;
    b.airhFl = -20;
    b.watlCh = 30;
    b.airlCh = 10;
    b.wathCh = 85;
    b.airhCh = -25;
    b.step = 5;
    b.interval = 300;
    b.topen = 240;
    return b;
}

// Checks that a field counts only when the mode and flags use it. Air 200 passes while the air
// flag is off, yet air 4 fails once it is on. The limits depend on the mode as well: water 61
// fails for the floor in mode 1, while the radiator in mode 2 takes up to 90.
TEST(SetValve, ChecksTheFieldsItsFlagsUseAndStoresOnlyThose) {
    struct Case {
        const char* name;
        std::function<void(protocol::ValveBlock&)> edit;
        CommandResult result;
    };
    const Case cases[] = {
        {"floor fixed water", [](auto&) {}, OK},
        {"mode 3", [](auto& b) { b.mode = 3; }, REJ},
        {"mode 1 without flags", [](auto& b) { b.flags = 0; }, REJ},
        {"mode 1 with air only", [](auto& b) { b.flags = protocol::valveUseAir; }, REJ},
        {"mode 2 with air only",
         [](auto& b) {
             // The same flags are rejected in mode 1, where air alone is not enough, so this pair
             // of cases fixes the difference between the modes.
             b.mode = 2;
             b.flags = protocol::valveUseAir;
         },
         OK},
        {"floor water 61", [](auto& b) { b.water = 61; }, REJ},
        {"radiator water 90",
         [](auto& b) {
             b.mode = 2;
             b.water = 90;
         },
         OK},
        {"radiator water 91",
         [](auto& b) {
             b.mode = 2;
             b.water = 91;
         },
         REJ},
        {"air 4 when used",
         [](auto& b) {
             // The flag is added to the water flag rather than replacing it, so the valid water
             // set-point stays in use and the air value alone decides.
             b.flags |= protocol::valveUseAir;
             b.air = 4;
         },
         REJ},
        {"air 200 when unused", [](auto& b) { b.air = 200; }, OK},
        {"step 2", [](auto& b) { b.step = 2; }, REJ},
        {"interval 601", [](auto& b) { b.interval = 601; }, REJ},
        {"stroke 29", [](auto& b) { b.topen = 29; }, REJ},
        {"floor curve", [](auto& b) { b.flags = protocol::valveUseCurve; }, OK},
        {"floor curve water high 61",
         [](auto& b) {
             b.flags = protocol::valveUseCurve;
             b.wathFl = 61;
         },
         REJ},
        {"floor curve waters equal",
         [](auto& b) {
             b.flags = protocol::valveUseCurve;
             // Equal to watlFl, which is 25 in the base block, so the curve has no rise in water
             // between its two points.
             b.wathFl = 25;
         },
         REJ},
        {"floor curve airs equal",
         [](auto& b) {
             b.flags = protocol::valveUseCurve;
             // Equal to airlFl, which is 15 in the base block. The air has to fall along the
             // curve, so equal temperatures are refused.
             b.airhFl = 15;
         },
         REJ},
        {"radiator curve",
         [](auto& b) {
             b.mode = 2;
             b.flags = protocol::valveUseCurve;
         },
         OK},
        {"radiator curve air -51",
         [](auto& b) {
             b.mode = 2;
             b.flags = protocol::valveUseCurve;
             b.airhCh = -51;
         },
         REJ},
        {"mode 0 with rubbish",
         [](auto& b) {
             // Clears the block to its defaults before setting the rubbish. With mode 0 the flags
             // and the step are not checked, although a step of 2 is refused in mode 1.
             b = {};
             b.flags = 0xFF;
             b.step = 0;
         },
         OK},
    };
    for (const auto& c : cases) {
        Exec e;
        protocol::ValveBlock b = floorBlock();
        c.edit(b);
        const settings::Settings before = e.panel.ctx.settings;
        EXPECT_EQ(e.run(CommandCode::SET_VALVE, valveArgs(1, b)), c.result) << c.name;
        if (c.result == REJ) {
            EXPECT_EQ(e.panel.ctx.settings, before) << c.name;
        }
    }
}

// Covers what an accepted block leaves alone. Defaults in expected serve as the reference, so a
// field that was sent but must not be stored has to keep its default.
TEST(SetValve, ModeZeroStoresOnlyTheModeAndACurveClearsTheFixedWater) {
    Exec e;
    // Written straight into memory so that the mode 0 command has something to change; the final
    // comparison then sees the mode return to its default.
    e.user().VLV2_MODE = 1;
    protocol::ValveBlock off{};
    off.step = 99;
    ASSERT_EQ(e.run(CommandCode::SET_VALVE, valveArgs(1, off)), OK);
    UserSettings expected;
    // The panel's password is taken over so that it cannot make the full comparison below fail; it
    // has nothing to do with the valve.
    expected.LAN_PWD = e.user().LAN_PWD;
    EXPECT_EQ(e.user(), expected) << "only VLV2_MODE may change";

    protocol::ValveBlock curve = floorBlock();
    // With both flags set the curve wins: USEWATER is stored as 0 and USEWH as 1.
    curve.flags = protocol::valveUseWater | protocol::valveUseCurve;
    curve.water = 0; // unused with the curve: neither checked nor stored
    ASSERT_EQ(e.run(CommandCode::SET_VALVE, valveArgs(0, curve)), OK);
    EXPECT_EQ(e.user().VLV1_MODE, 1);
    EXPECT_EQ(e.user().VLV1_USEWATER, 0);
    EXPECT_EQ(e.user().VLV1_USEWH, 1);
    EXPECT_EQ(e.user().VLV1_WATER, expected.VLV1_WATER);
    EXPECT_EQ(e.user().VLV1_AIR, expected.VLV1_AIR);
    EXPECT_EQ(e.user().VLV1_WATL_FL, 25);
    EXPECT_EQ(e.user().VLV1_AIRH_FL, -20);
    EXPECT_EQ(e.user().VLV1_WATL_CH, expected.VLV1_WATL_CH) << "the radiator curve is not the one in use";
    EXPECT_EQ(e.user().VLV1_TOPEN, 240);
}

// A schedule block: enable, then each program's periods {begin, end, flags, air, water}, then the weekdays.
Bytes scheduleArgs(std::uint8_t enable, const std::array<std::vector<protocol::SchedulePeriod>, 4>& programs,
                   std::array<std::uint8_t, 7> days = {0, 0, 0, 0, 0, 1, 1}) {
    protocol::ScheduleBlock b;
    b.enable = enable;
    b.programs = programs;
    b.weekdays = days;
    return protocol::encodeScheduleBlock(b);
}

constexpr std::uint8_t W = protocol::periodUseWater;
constexpr std::uint8_t A = protocol::periodUseAir;

// Checks the order of periods, their limits and the length of the block. An end hour is not part
// of its period, so 6 to 9 and 9 to 12 may touch. A period past midnight counts as two, so 22 to 7
// also covers 0 to 7 and collides with 6 to 9. For the same reason eight periods with a wrap at
// the end become nine and are refused, one more than a program can hold.
TEST(SetSchedule, ChecksEveryPeriodAndTheBlockShape) {
    using P = protocol::SchedulePeriod;
    struct Case {
        const char* name;
        Bytes args;
        CommandResult result;
    };
    const Case cases[] = {
        {"one day", scheduleArgs(1, {{{P{6, 9, W, 20, 70}, P{18, 22, A, 21, 70}}, {}, {}, {}}}), OK},
        {"22..2 after 6..9", scheduleArgs(1, {{{P{6, 9, W, 20, 70}, P{22, 2, W, 20, 70}}, {}, {}, {}}}), OK},
        {"22..2 then another", scheduleArgs(1, {{{P{22, 2, W, 20, 70}, P{3, 5, W, 20, 70}}, {}, {}, {}}}), REJ},
        {"22..7 after 6..9", scheduleArgs(1, {{{P{6, 9, W, 20, 70}, P{22, 7, W, 20, 70}}, {}, {}, {}}}), REJ},
        {"overlap", scheduleArgs(1, {{{P{6, 9, W, 20, 70}, P{8, 12, W, 20, 70}}, {}, {}, {}}}), REJ},
        {"touching", scheduleArgs(1, {{{P{6, 9, W, 20, 70}, P{9, 12, W, 20, 70}}, {}, {}, {}}}), OK},
        {"begin 24", scheduleArgs(1, {{{P{24, 24, W, 20, 70}}, {}, {}, {}}}), REJ},
        {"end 25", scheduleArgs(1, {{{P{6, 25, W, 20, 70}}, {}, {}, {}}}), REJ},
        {"air 36 used", scheduleArgs(1, {{{P{6, 9, A, 36, 70}}, {}, {}, {}}}), REJ},
        {"water 59 used", scheduleArgs(1, {{{P{6, 9, W, 20, 59}}, {}, {}, {}}}), REJ},
        {"air 36 unused", scheduleArgs(1, {{{P{6, 9, W, 36, 70}}, {}, {}, {}}}), OK},
        {"weekday 5", scheduleArgs(1, {{{}, {}, {}, {}}}, {0, 0, 0, 0, 0, 0, 5}), REJ},
        {"off alone", Bytes{1, 0}, OK},
        {"marker 2", Bytes{2, 0}, REJ},
        {"one byte", Bytes{1}, REJ},
        {"on without programs", Bytes{1, 1}, REJ},
        {"nine periods", scheduleArgs(1, {{std::vector<P>(9, P{6, 9, W, 20, 70}), {}, {}, {}}}), REJ},
        {"short weekdays", [] { Bytes b = scheduleArgs(1, {{{}, {}, {}, {}}}); b.pop_back(); return b; }(), REJ},
        {"bytes after the weekdays", [] { Bytes b = scheduleArgs(1, {{{}, {}, {}, {}}}); b.push_back(9); return b; }(), OK},
        {"eight periods and a wrap", scheduleArgs(1, {{{P{1, 2, W, 20, 70}, P{3, 4, W, 20, 70}, P{5, 6, W, 20, 70},
                                                        P{7, 8, W, 20, 70}, P{9, 10, W, 20, 70}, P{11, 12, W, 20, 70},
                                                        P{13, 14, W, 20, 70}, P{23, 1, W, 20, 70}},
                                                       {}, {}, {}}}), REJ},
    };
    for (const auto& c : cases) {
        Exec e;
        // The last program gets a period before the command, so a rejected block that had already
        // cleared or replaced the programs would differ from the copy.
        e.panel.ctx.thermostat.programs[3].count = 1;
        e.panel.ctx.thermostat.programs[3].periods[0] = {1, 2, 0, 0, 20, 1, 70};
        const auto before = e.panel.ctx.thermostat;
        EXPECT_EQ(e.run(CommandCode::SET_SCHEDULE, c.args), c.result) << c.name;
        const bool saved = std::filesystem::exists(e.panel.dir / schedule::thermostatFileName);
        // Ties the file to the result in both directions: an accepted block must save, even the
        // short one that just switches the schedule off, and a refused block must not.
        EXPECT_EQ(saved, c.result == OK) << c.name;
        if (c.result == REJ) {
            EXPECT_EQ(e.panel.ctx.thermostat, before) << c.name;
        }
    }
}

// Follows one block from its wire form to memory and to the file. Two periods become three: 22 to
// 2 is split into 0 to 2 and 22 to 24, and the early half moves ahead of 6 to 9. Any enable value
// but zero should come out as 1, which is why 7 is sent.
TEST(SetSchedule, StoresWhatTheLookupAndTheFileUnderstand) {
    using P = protocol::SchedulePeriod;
    Exec e;
    // Set before the command because the unused air value 99 is to be replaced by the setting in
    // force when the block is stored.
    e.user().TAIR_UST = 23;
    const Bytes args = scheduleArgs(
        7,
        {{{P{6, 9, 0, 99, 75}, P{22, 2, A | protocol::periodPause, 21, 10}}, {}, {}, {P{0, 24, W, 20, 60}}}},
        {0, 0, 0, 0, 0, 3, 4});
    ASSERT_EQ(e.run(CommandCode::SET_SCHEDULE, args), OK);
    // A reference, not a copy, so the checks after the switch-off command at the end see the
    // programs as they are then.
    schedule::ThermostatPrograms& t = e.panel.ctx.thermostat;
    EXPECT_EQ(t.ENABLE, 1);
    // Stops the test on a wrong count, as the next checks look at three particular periods.
    ASSERT_EQ(t.programs[0].count, 3);
    // The period past midnight is split and the program kept in order.
    EXPECT_EQ(t.programs[0].periods[0], (schedule::ThermostatPeriod{0, 2, 1, 1, 21, 0, 75}));
    EXPECT_EQ(t.programs[0].periods[1], (schedule::ThermostatPeriod{6, 9, 0, 0, 23, 1, 75}))
        << "no use flag gets USE_TWATER; an unused air 99 becomes the current TAIR_UST";
    EXPECT_EQ(t.programs[0].periods[2], (schedule::ThermostatPeriod{22, 24, 1, 1, 21, 0, 75}));
    EXPECT_EQ(t.weekdays[5], 3);

    schedule::ThermostatPrograms reloaded;
    platform::RecursiveLock lock;
    schedule::loadThermostat(reloaded, lock, e.panel.dir.path());
    EXPECT_EQ(reloaded, t) << "the file must keep every stored period";

    // Switching off alone keeps the programs.
    ASSERT_EQ(e.run(CommandCode::SET_SCHEDULE, {1, 0}), OK);
    EXPECT_EQ(t.ENABLE, 0);
    EXPECT_EQ(t.programs[0].count, 3);
}

// Thirteen bytes are the two leading bytes, one zero count for each of the four programs and seven
// weekdays. Weekday value 4 lies past the program numbers 0 to 3 and is still valid, while the
// setter refuses 5.
TEST(GetSchedule, EmptyProgramsGiveThirteenBytesAndStoredOnesComeBack) {
    Exec e;
    ASSERT_EQ(e.run(CommandCode::GET_SCHEDULE), OK);
    EXPECT_EQ(e.data(), (Bytes{1, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4}));

    using P = protocol::SchedulePeriod;
    // The period uses both air and water and does not cross midnight, so storing has no reason to
    // replace a value or split it, and the reply can be compared byte for byte with what was sent.
    const Bytes args = scheduleArgs(1, {{{}, {P{6, 9, A | W, 21, 70}}, {}, {}}}, {1, 1, 1, 1, 1, 4, 4});
    ASSERT_EQ(e.run(CommandCode::SET_SCHEDULE, args), OK);
    // The two argument bytes are ignored: reading the schedule needs none and does not refuse
    // extra ones.
    ASSERT_EQ(e.run(CommandCode::GET_SCHEDULE, {9, 9}), OK);
    EXPECT_EQ(e.data(), args);
}

// The arguments run from second to year, with the year counted from 2000, so {5, 4, 3, 29, 2, 24}
// is 03:04:05 on 29 February 2024.
TEST(SetClock, SetsThePanelTimeAndRejectsImpossibleDates) {
    Exec e;
    EXPECT_EQ(e.run(CommandCode::SET_CLOCK, {5, 4, 3, 29, 2, 24}), OK); // 2024 is a leap year
    const platform::LocalDateTime t = e.panel.tc.clock.localTime();
    EXPECT_EQ(t, (platform::LocalDateTime{2024, 2, 29, 4, 3, 4, 5})); // a Thursday
    // In order: 31 February, 29 February in 2025, which is no leap year, second 60, hour 24, day 0
    // and month 13.
    for (const Bytes& bad : {Bytes{0, 0, 0, 31, 2, 26}, Bytes{0, 0, 0, 29, 2, 25}, Bytes{60, 0, 0, 1, 1, 26},
                             Bytes{0, 0, 24, 1, 1, 26}, Bytes{0, 0, 0, 0, 1, 26}, Bytes{0, 0, 0, 1, 13, 26}})
        EXPECT_EQ(e.run(CommandCode::SET_CLOCK, bad), REJ) << int(bad[3]) << "." << int(bad[4]);
    // The refused dates lie in 2025 and 2026, so the year alone shows that none of them reached
    // the clock.
    EXPECT_EQ(e.panel.tc.clock.localTime().year, 2024);
}

// OK says that the request was understood, not that the burner changed. In the last step the state
// stays at stop and the answer is still OK.
TEST(StartStop, PassesTheRequestAndAnswersOkEitherWay) {
    Exec e;
    e.panel.controller.start();
    EXPECT_EQ(e.run(CommandCode::START_STOP, {1, 0}), OK);
    EXPECT_EQ(e.panel.ctx.plant.burnState, runtime::kStateBurning);
    EXPECT_EQ(e.run(CommandCode::START_STOP, {0, 0}), OK);
    EXPECT_EQ(e.panel.ctx.plant.burnState, runtime::kStateStop);
    e.user().BURN_MODE = 2; // manual firing ignores remote requests
    EXPECT_EQ(e.run(CommandCode::START_STOP, {0, 1}), OK);
    EXPECT_EQ(e.panel.ctx.plant.burnState, runtime::kStateStop);
}

TEST(Commands, UnknownCodesInfoAndProtocolVersion) {
    Exec e;
    // These numbers go to the executor directly, past run, because it takes a CommandCode.
    for (std::uint16_t code : {20, 127, 129, 0xFFFF})
        EXPECT_EQ(e.panel.executor.execute(code, {}, &e.reply), CommandResult::NO_SUCH_COMMAND) << code;
    EXPECT_EQ(e.run(CommandCode::GET_PROTOCOL, {1, 2, 3}), OK);
    EXPECT_EQ(e.data(), (Bytes{2, 0}));
    // Set before GET_INFO so that the second reply byte, 25, must come from this setting.
    e.panel.ctx.settings.service.POWER = 25;
    e.panel.ctx.plant.boardVariant = runtime::kVariant2200;
    EXPECT_EQ(e.run(CommandCode::GET_INFO), OK);
    EXPECT_EQ(e.data(), (Bytes{0, 25, 0, 5, 3, 0x20, 0x02}));
    EXPECT_EQ(e.panel.executor.execute(1, {}, nullptr), OK)
        << "a reading command without a reply does nothing";
}

// Fills the panel with values that can be told apart, asks for one report and checks bytes at
// fixed offsets. Negative values appear in two's complement, at 16 bits for temperatures (-12 is
// 0xFFF4) and at 8 bits for settings (-30 is 0xE2). Moving a field in the report breaks the
// offsets here.
TEST(GetStatus, ReportBytesSitAtTheirOffsets) {
    Exec e;
    auto& ctx = e.panel.ctx;
    auto& p = ctx.plant;
    p.fluegasTemp = 180;
    p.waterTemp = 72;
    p.outdoorTemp = -12;
    // Sensor codes must pass into the report unchanged, so that the receiver can tell them from a
    // temperature.
    p.dhwTemp = 0x4001; // a broken sensor's code
    p.valve2WaterTemp = 0x4000;
    p.faults = runtime::kFaultEmergencyThermostat | runtime::kFaultWaterSensor |
               runtime::kFaultHeatingSensorSeparator;
    p.warnings = runtime::kWarnWaterCold | runtime::kWarnOutdoorSensor | runtime::kWarnMainsPhase;
    p.burnerPower = 64;
    p.burnState = runtime::kStatePause;
    p.waterTarget = 255;
    p.heatingPumpOn = 1;
    p.circPumpOn = 1;
    p.valveOutputs = runtime::kValve1Close | runtime::kValve2Open;
    p.augerOn = 1;
    p.fanPower = 40;
    p.controlFlags = runtime::kFlagWeatherCurve;
    ctx.expansionPresent = true;
    e.panel.controller.st.burnerHeld = 1;
    e.panel.controller.st.valves[1].curveTarget = 33;
    auto& u = ctx.settings.user;
    u.TWAT_UST = 77;
    u.WORM_CORR = {-3, 0, 7};
    u.WHETH_AIR = -30;
    // Three different values show the spacing: the first fuel is read at offset 39 and the third
    // at 43, so the entries lie two bytes apart.
    u.FAN_MAX = {91, 92, 93};
    u.VLV2_MODE = 2;
    u.VLV2_USEAIR = 1;
    u.VLV2_INT = 300;
    u.VLV2_AIRH_CH = -25;
    u.TVAIR_CORR = -4;
    ctx.thermostat.ENABLE = 1;
    ctx.schedule.scheduleActive = 1;
    // This period uses its water value 65 but not its air value 20, so the report must give 65 for
    // water and 255, meaning none, for air.
    ctx.schedule.activePeriod = {6, 9, 1, 0, 20, 1, 65};

    ASSERT_EQ(e.run(CommandCode::GET_STATUS), OK);
    const Bytes r = e.data();
    // Has to be an ASSERT, since the checks below index up to byte 122 and would read past the end
    // of a shorter reply.
    ASSERT_EQ(r.size(), 123u);
    auto u16 = [&](std::size_t at) { return protocol::getU16(r, at); };
    EXPECT_EQ(r[0], 1);
    EXPECT_EQ(u16(1), 180);
    EXPECT_EQ(u16(3), 72);
    EXPECT_EQ(u16(7), 0xFFF4);
    EXPECT_EQ(u16(15), 0x4001);
    EXPECT_EQ(u16(21), 0x4000);
    // Faults 6, 2 and 8 go to wire bits 0, 7 and 9; warnings 2, 7 and 8 to bits 0 and 7 (8 has no place).
    EXPECT_EQ(u16(23), 0x0281);
    EXPECT_EQ(u16(25), 0x0081);
    EXPECT_EQ(r[27], 64);
    EXPECT_EQ(r[28], runtime::kStatePause);
    EXPECT_EQ(r[35], 77);
    EXPECT_EQ(r[37], 255);
    EXPECT_EQ(r[39], 91);
    EXPECT_EQ(r[43], 93);
    EXPECT_EQ(r[44], 0xFD);
    EXPECT_EQ(r[46], 7);
    EXPECT_EQ(r[47], 5);
    EXPECT_EQ(r[51], 90);
    EXPECT_EQ(r[67], 0xE2);
    EXPECT_EQ(r[85], 2);
    EXPECT_EQ(r[86], 0x03);
    EXPECT_EQ(r[85 + 11], 0xE7);
    EXPECT_EQ(u16(85 + 13), 300);
    EXPECT_EQ(r[112], 0xFC);
    // The whole word is compared, 0x04B5, so a bit that is set by mistake fails just like one that
    // is missing.
    EXPECT_EQ(u16(113), 0x0001 | 0x0004 | 0x0010 | 0x0020 | 0x0080 | 0x0400);
    EXPECT_EQ(u16(115), 0x000E);
    EXPECT_EQ(r[117], 1);
    EXPECT_EQ(r[118], 0x01 | 0x04 | 0x08);
    EXPECT_EQ(r[119], 255) << "the period does not use its air set-point";
    EXPECT_EQ(r[120], 65);
    EXPECT_EQ(r[121], 255);
    EXPECT_EQ(r[122], 33);
}

// Sends commands as a logged-in client would, which also covers the numbers on the wire: the reply
// repeats code 3, and result 0 means OK and 1 rejected. The status read at the end must still show
// 82, not the refused 91.
TEST(Commands, EverySetterWorksThroughAConnection) {
    Panel panel;
    panel.logIn();
    const auto reply = panel.run(CommandCode::SET_WATER_TARGET, {82, 0});
    EXPECT_EQ(reply.code, 3);
    EXPECT_EQ(reply.result, 0);
    EXPECT_TRUE(reply.data.empty());
    EXPECT_EQ(panel.ctx.settings.user.TWAT_UST, 82);
    const auto rejected = panel.run(CommandCode::SET_WATER_TARGET, {91, 0});
    EXPECT_EQ(rejected.result, 1);
    const auto status = panel.run(CommandCode::GET_STATUS);
    ASSERT_EQ(status.data.size(), 123u);
    EXPECT_EQ(status.data[35], 82);
}

} // namespace

namespace {

// The history extension: its arguments are checked, its pages fit a frame, a panel without a recorder does
// not know it, and a request that wants no reply reads nothing.
TEST(HistoryCommand, ChecksItsArgumentsAndAnswersPagesThatFitAFrame) {
    Exec e;
    const auto code = static_cast<CommandCode>(protocol::historyReadCode);
    const Bytes fromStart = protocol::encodeHistoryRequest({protocol::HistoryFrom::Number, 0, 100});
    // The same request is accepted further down, so the missing recorder is the only reason for
    // this answer.
    EXPECT_EQ(e.run(code, fromStart), CommandResult::NO_SUCH_COMMAND) << "no recorder, no such command";

    // Declared after e and so destroyed before it, which keeps the panel's context and directory
    // alive for as long as the recorder exists.
    records::HistoryRecorder recorder(e.panel.ctx, e.panel.dir / records::historyFileName,
                                      records::Durability::Unsynced);
    e.panel.executor.setHistory(&recorder);
    recorder.start();
    // Comes after start so that the recorder has time to take samples. There must be enough of
    // them to fill a page, because the request asks for 100 and the test expects the page limit to
    // cut it off.
    e.panel.tc.clock.advance(25 * records::historySamplePeriodMs);

    const std::vector<std::pair<const char*, Bytes>> bad{
        {"nothing", {}},
        {"one byte short", Bytes(fromStart.begin(), fromStart.end() - 1)},
        {"one byte over",
         [&] {
             Bytes b = fromStart;
             b.push_back(0);
             return b;
         }()},
        {"an unknown mode", protocol::encodeHistoryRequest({static_cast<protocol::HistoryFrom>(3), 0, 5})},
        {"no samples wanted", protocol::encodeHistoryRequest({protocol::HistoryFrom::Number, 0, 0})},
    };
    for (const auto& [name, args] : bad)
        EXPECT_EQ(e.run(code, args), CommandResult::REJECTED) << name;

    ASSERT_EQ(e.run(code, fromStart), CommandResult::OK);
    const Bytes data = e.data();
    // The 4 stands for the bytes a reply carries beside its data; both together must fit the
    // largest payload.
    EXPECT_LE(data.size() + 4, protocol::maxPayload);
    const auto page = protocol::decodeHistoryPage(data);
    // Decoding gives an empty result for a malformed page, so the test stops here rather than
    // reading through it.
    ASSERT_TRUE(page);
    EXPECT_EQ(page->samples.size(), protocol::historyPageMaxSamples);
    EXPECT_EQ(page->firstNumber, 1u);
    // Samples are numbered from 1 even though the request started at 0. The next number is the one
    // right after this page, where a client goes on reading.
    EXPECT_EQ(page->nextNumber, 1u + protocol::historyPageMaxSamples);
    EXPECT_EQ(page->oldestNumber, 1u);

    EXPECT_EQ(e.panel.executor.execute(protocol::historyReadCode, fromStart, nullptr), CommandResult::OK);
}

} // namespace
