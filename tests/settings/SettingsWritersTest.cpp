// Every writer of a user setting against the same boundaries: the panel's dialogs, the remote commands, the
// expansion module's change request, the MQTT bridge's commands (planned, then run by the panel) and the
// loader. Where the writers' rules agree every column gives the same answer; the rows that differ on purpose
// say so.
#include "expansion/ExpansionFrames.h"
#include "expansion/ExpansionRequests.h"
#include "net/CommandExecutor.h"
#include "net/StatusSnapshot.h"
#include "screens/MenuFixture.h"
#include "screens/SettingsDialogs.h"
#include "screens/WeatherCurveDialog.h"
#include "settings/SettingsCatalogue.h"
#include "tevo-mqtt/MqttMapping.h"
#include "ui/widgets/RepeatButton.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace {

using protocol::CommandCode;
using settings::Settings;
using Bytes = std::vector<std::uint8_t>;

enum class Answer { Takes, Refuses, None }; // None: this writer does not write the key

const char* name(Answer a) {
    return a == Answer::Takes ? "takes" : a == Answer::Refuses ? "refuses" : "-";
}

// Keeps the low 8 bits. A 16-bit argument is built from two calls, low byte first: 90 becomes
// 0x5A, 0x00.
std::uint8_t byte(std::int32_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// How each writer reaches one key.
struct Writers {
    std::function<screens::TileDialog*(ui::AppWindow*, runtime::AppContext&)> open;
    // Otherwise the index of the tile to tap before plus or minus acts on this value.
    int tile; // -1: a big-value dialog with its own up and down buttons
    CommandCode code;
    // Builds the complete argument bytes of the command. Values sent along with the tested one
    // come from the current settings, so a refusal can be traced to the tested value.
    std::function<Bytes(const Settings&, std::int32_t)> args;
    std::uint8_t gsmBit; // 0: the module cannot set it
    const char* mqtt;    // nullptr: no MQTT command
};

// A key without a branch of its own ends up at the WHETH_WAT entry at the bottom, so a row with a
// new key needs a new branch here.
Writers writersOf(std::string_view key) {
    using namespace screens;
    // Captures nothing and is copied into the functions returned below, so they do not depend on
    // this local after the return.
    const auto& u = [](const Settings& s) -> const settings::UserSettings& { return s.user; };
    if (key == "TWAT_UST")
        return {openFlowTemperatureDialog,
                -1,
                CommandCode::SET_WATER_TARGET,
                [](const Settings&, std::int32_t v) { return Bytes{byte(v), byte(v >> 8)}; },
                expansion::kChangeWater,
                "water_setpoint"};
    if (key == "TAIR_UST")
        return {openRoomTemperatureDialog,
                -1,
                CommandCode::SET_AIR_TARGET,
                [](const Settings&, std::int32_t v) { return Bytes{byte(v), byte(v >> 8)}; },
                expansion::kChangeAir,
                "room_setpoint"};
    if (key == "POW_UST")
        return {openPowerDialog,
                0,
                CommandCode::SET_POWER,
                [u](const Settings& s, std::int32_t v) {
                    // One command sets both power limits, the minimum first. Here the minimum is
                    // sent back as it is.
                    return Bytes{byte(u(s).POW_UST_MIN), byte(v)};
                },
                expansion::kChangePower,
                "power_max"};
    if (key == "POW_UST_MIN")
        return {openPowerDialog,
                1,
                CommandCode::SET_POWER,
                [u](const Settings& s, std::int32_t v) {
                    // The same command with the roles swapped: the tested value comes first and
                    // the current maximum second.
                    return Bytes{byte(v), byte(u(s).POW_UST)};
                },
                0,
                "power_min"};
    if (key == "TDHW_UST")
        return {openPumpsDialog,
                1,
                CommandCode::SET_PUMPS,
                [u](const Settings& s, std::int32_t v) {
                    // The hot water target is the last of four bytes; the pump settings before it
                    // are repeated from the current record.
                    return Bytes{byte(u(s).PUMPS_IDLE_MODE), byte(u(s).TPUMPS_ON), byte(u(s).TPUMPS_ON_HSEP),
                                 byte(v)};
                },
                0,
                "dhw_setpoint"};
    if (key == "FAN_MAX")
        return {openCombustionDialog,
                0,
                CommandCode::SET_FAN_LIMITS,
                [u](const Settings& s, std::int32_t v) {
                    // Sends the current FAN_MIN element along, so only the top fan changes.
                    return Bytes{0, byte(u(s).FAN_MIN[0]), byte(v)};
                },
                0,
                nullptr};
    // Makes the argument builder for the recirculation command, whose five bytes are the switch,
    // on, off, separator on and separator off. The index picks the byte to replace: recirc(2) puts
    // the tested value in place of TRECIRC_OFF.
    auto recirc = [u](int at) {
        // The index is captured by value, because the returned function is called after recirc has
        // ended.
        return [u, at](const Settings& s, std::int32_t v) {
            Bytes b{byte(u(s).USE_RECIRC), byte(u(s).TRECIRC_ON), byte(u(s).TRECIRC_OFF),
                    byte(u(s).TRC_HSEP_ON), byte(u(s).TRC_HSEP_OFF)};
            b[std::size_t(at)] = byte(v);
            return b;
        };
    };
    if (key == "TRECIRC_ON")
        return {openRecirculationDialog, 0, CommandCode::SET_RECIRC, recirc(1), 0, nullptr};
    if (key == "TRECIRC_OFF")
        return {openRecirculationDialog, 1, CommandCode::SET_RECIRC, recirc(2), 0, nullptr};
    // Uses tile 0 like TRECIRC_ON. The rows for this key set USE_HYDROSEP, and the dialog then
    // edits the separator pair.
    if (key == "TRC_HSEP_ON")
        return {openRecirculationDialog, 0, CommandCode::SET_RECIRC, recirc(3), 0, nullptr};
    // WHETH_WAT
    return {[](ui::AppWindow* app, runtime::AppContext& ctx) -> TileDialog* {
                auto* d = app->push(std::make_unique<WeatherCurveDialog>(app, ctx, CurveKind::Boiler));
                return d;
            },
            WeatherCurveDialog::Water2,
            CommandCode::SET_WEATHER,
            [u](const Settings& s, std::int32_t v) {
                // The tested value is the fourth byte; the other points of the curve stay as they
                // are, so the order of the curve is judged against the row's own setup.
                return Bytes{byte(u(s).USE_WHETHER), byte(u(s).WHETH_WAT_LOW), byte(u(s).WHETH_AIR_LOW),
                             byte(v), byte(u(s).WHETH_AIR)};
            },
            0,
            nullptr};
}

struct Row {
    const char* name;
    const char* key;
    std::int32_t value;
    // For value 59 and dir -1 the start is 60, so one step down would reach 59. This takes a step
    // of 1 in the dialogs, and dir must not be 0.
    int dir; // every writer starts from value − dir, inside the range, and moves to value
    // Runs twice for each writer, so it should assign fixed values and not add to what is there.
    std::function<void(Settings&)> setup;
    // The order of the answers in each row: dialog, remote command, expansion module, MQTT,
    // loader.
    Answer editor, remote, gsm, mqtt, loader;
};

constexpr Answer T = Answer::Takes;
constexpr Answer R = Answer::Refuses;
constexpr Answer N = Answer::None;

void none(Settings&) {}

// The rows come in pairs around an edge: the last value that is taken and the first that is
// refused. TWAT_UST is taken at 60 and 90 and refused at 59 and 91. The table is built on the
// first call and shared after that.
const std::vector<Row>& rows() {
    static const std::vector<Row> r{
        {"water set-point lowest", "TWAT_UST", 60, -1, none, T, T, T, T, T},
        {"water set-point below", "TWAT_UST", 59, -1, none, R, R, R, R, R},
        {"water set-point highest", "TWAT_UST", 90, +1, none, T, T, T, T, T},
        {"water set-point above", "TWAT_UST", 91, +1, none, R, R, R, R, R},
        {"room set-point lowest", "TAIR_UST", 5, -1, none, T, T, T, T, T},
        {"room set-point below", "TAIR_UST", 4, -1, none, R, R, R, R, R},
        {"room set-point highest", "TAIR_UST", 35, +1, none, T, T, T, T, T},
        {"room set-point above", "TAIR_UST", 36, +1, none, R, R, R, R, R},
        {"power lowest", "POW_UST", 50, -1, none, T, T, T, T, T},
        {"power below", "POW_UST", 49, -1, none, R, R, R, R, R},
        {"power highest", "POW_UST", 100, +1, [](Settings& s) { s.user.POW_UST = 99; }, T, T, T, T, T},
        {"power above", "POW_UST", 101, +1, none, R, R, R, R, R},
        {"minimum power at POWER_MIN", "POW_UST_MIN", 12, -1, [](Settings& s) { s.service.POWER_MIN = 12; },
         T, T, N, T, T},
        {"minimum power below POWER_MIN", "POW_UST_MIN", 11, -1,
         [](Settings& s) { s.service.POWER_MIN = 12; }, R, R, N, R, R},
        {"minimum power highest", "POW_UST_MIN", 30, +1, none, T, T, N, T, T},
        {"minimum power above", "POW_UST_MIN", 31, +1, none, R, R, N, R, R},
        {"hot water lowest", "TDHW_UST", 30, -1, none, T, T, N, T, T},
        {"hot water below", "TDHW_UST", 29, -1, none, R, R, N, R, R},
        {"hot water highest", "TDHW_UST", 80, +1, none, T, T, N, T, T},
        {"hot water above", "TDHW_UST", 81, +1, none, R, R, N, R, R},
        {"top fan lowest", "FAN_MAX", 80, -1, none, T, T, N, N, T},
        {"top fan below", "FAN_MAX", 79, -1, none, R, R, N, N, R},
        {"top fan highest", "FAN_MAX", 100, +1, none, T, T, N, N, T},
        {"top fan above 100", "FAN_MAX", 101, +1, none, R, R, N, N, R},
        // With FAN100 below 10 the dialog never lowers the top fan; the others take what the range says.
        {"top fan lowered under a small FAN100", "FAN_MAX", 0, -1, [](Settings& s) { s.service.FAN100 = 5; },
         R, T, N, N, T},
        // The recirculation pair: the writers keep switch-on below switch-off, the loader repairs only a
        // switch-on above switch-off.
        {"recirculation on just below off", "TRECIRC_ON", 69, +1,
         [](Settings& s) { s.user.TRECIRC_OFF = 70; }, T, T, N, N, T},
        {"recirculation on equal to off", "TRECIRC_ON", 70, +1, [](Settings& s) { s.user.TRECIRC_OFF = 70; },
         R, R, N, N, T},
        {"recirculation on above off", "TRECIRC_ON", 71, +1, [](Settings& s) { s.user.TRECIRC_OFF = 70; }, R,
         R, N, N, R},
        {"recirculation off equal to on", "TRECIRC_OFF", 60, -1, [](Settings& s) { s.user.TRECIRC_ON = 60; },
         R, R, N, N, T},
        {"recirculation off highest", "TRECIRC_OFF", 90, +1, none, T, T, N, N, T},
        {"recirculation off above", "TRECIRC_OFF", 91, +1, none, R, R, N, N, R},
        // Behind a separator every writer and the loader keep 5 degrees between the pair.
        {"separator pump 5 above", "TRC_HSEP_ON", 60, -1,
         [](Settings& s) {
             // Selects the separator pair in the dialog. With switch-off at 55 the lowest
             // switch-on is 60, the value of this row.
             s.user.USE_HYDROSEP = 1;
             s.user.TRC_HSEP_OFF = 55;
         },
         T, T, N, N, T},
        {"separator pump 4 above", "TRC_HSEP_ON", 59, -1,
         [](Settings& s) {
             // The row starts at 60, and one step down would leave 4 degrees. The loader takes 59
             // at first, but its repair then resets the pair, so it counts as a refusal.
             s.user.USE_HYDROSEP = 1;
             s.user.TRC_HSEP_OFF = 55;
         },
         R, R, N, N, R},
        {"separator pump highest", "TRC_HSEP_ON", 70, +1, [](Settings& s) { s.user.USE_HYDROSEP = 1; }, T, T,
         N, N, T},
        {"separator pump above", "TRC_HSEP_ON", 71, +1, [](Settings& s) { s.user.USE_HYDROSEP = 1; }, R, R, N,
         N, R},
        // The boiler's curve: its keys' ranges for all; its order for the writers only.
        {"curve cold water lowest", "WHETH_WAT", 60, -1, none, T, T, N, N, T},
        {"curve cold water below", "WHETH_WAT", 59, -1, none, R, R, N, N, R},
        {"curve cold water above", "WHETH_WAT", 91, +1, none, R, R, N, N, R},
        {"curve cold water at the warm end's", "WHETH_WAT", 70, -1,
         [](Settings& s) { s.user.WHETH_WAT_LOW = 70; }, R, R, N, N, T},
    };
    return r;
}

class SettingsWritersTest : public screenstest::MenuFixture {
protected:
    // Puts the row's starting state in place; returns the value every writer starts from.
    std::int32_t start(const Row& row) {
        // Starts from a new record, so a value stored by the writer before does not affect this
        // one.
        t.ctx.settings = Settings{};
        row.setup(t.ctx.settings);
        settings::setUserDefaults(t.ctx.settings.user, t.ctx.settings.service, settings::NetworkAccess::Keep);
        row.setup(t.ctx.settings); // the defaults follow the service values; the row's user values again
        const std::int32_t from = row.value - row.dir;
        // Written directly, without a range check. The row's author must make sure that value -
        // dir is accepted under the row's setup.
        field(row) = from;
        return from;
    }
    // The pointer is used without a test, so the key of a row must be one that userField knows.
    std::int32_t& field(const Row& row) { return *settings::userField(t.ctx.settings.user, row.key); }

    // Each returns whether the writer stored the value.
    bool throughDialog(const Row& row, const Writers& w) {
        auto* d = w.open(&h.app, t.ctx);
        if (w.tile < 0) {
            // A tile of -1 may be used only with an opener that returns a BigValueDialog, since
            // the cast result is used at once.
            auto* big = dynamic_cast<screens::BigValueDialog*>(d);
            tap(row.dir > 0 ? *big->upButton() : *big->downButton());
        } else {
            // Plus and minus act on the selected tile, so this tap has to come before them.
            tap(*d->tile(std::size_t(w.tile)));
            tap(row.dir > 0 ? *d->plusButton() : *d->minusButton());
        }
        tap(*d->okButton());
        // OK must close the dialog even when the value did not move; otherwise the next row would
        // open its dialog on top of this one.
        EXPECT_EQ(h.app.topScreen(), root);
        return field(row) == row.value;
    }
    bool throughCommand(const Row& row, const Writers& w) {
        net::CommandExecutor executor(t.ctx, controller);
        const auto result =
            executor.execute(static_cast<std::uint16_t>(w.code), w.args(t.ctx.settings, row.value), nullptr);
        // The answer and the stored value must agree. This works because the starting value
        // differs from row.value, so an equal field means that the command wrote it.
        EXPECT_EQ(result == protocol::CommandResult::OK, field(row) == row.value);
        return result == protocol::CommandResult::OK;
    }
    bool throughModule(const Row& row, const Writers& w) {
        // The request is a code, a bit that names the setting and the value in one byte. The
        // callback refuses state requests, which a change of a setting does not need.
        const auto out = expansion::handleRequest(
            t.ctx, [](control::StateRequest) { return false; },
            Bytes{expansion::kRequestChange, w.gsmBit, byte(row.value)});
        EXPECT_TRUE(out.valid);
        // The answer is one byte in which the bit of each accepted setting is set.
        const bool taken = out.answerSize == 1 && (out.answer[0] & w.gsmBit);
        EXPECT_EQ(taken, field(row) == row.value);
        return taken;
    }
    bool throughMqtt(const Row& row, const Writers& w) {
        // Built after start, so the plan is made against the values of this row, such as a
        // POWER_MIN of 12.
        const auto report = net::buildStatusReport(t.ctx, controller.st);
        const auto plan = mqttbridge::planCommand(w.mqtt, std::to_string(row.value), report);
        // The bridge may refuse by itself, and then the plan holds no command for the panel. Both
        // that and a refusal by the executor count as refused.
        const auto* command = std::get_if<mqttbridge::PanelCommand>(&plan);
        if (!command)
            return false;
        net::CommandExecutor executor(t.ctx, controller);
        // Asks for both the OK result and the stored value, so a command planned for another
        // setting would not pass.
        return executor.execute(static_cast<std::uint16_t>(command->code), command->args, nullptr) ==
                   protocol::CommandResult::OK &&
               field(row) == row.value;
    }
    bool throughLoader(const Row& row) {
        // Works on a copy, so neither the line nor the repair touches the settings in the context.
        settings::UserSettings user = t.ctx.settings.user;
        const std::int32_t value = row.value;
        // Passes one value, as a line with one number would. For FAN_MAX that changes the first
        // element and leaves the other two.
        settings::applyUserKey(user, t.ctx.settings.service, row.key, {&value, 1});
        // Applied after the key, as in a load. TRECIRC_ON 71 with TRECIRC_OFF 70 is in range at
        // first, then the repair resets the pair and the row sees a refusal.
        settings::repairUserSettings(user, t.ctx.settings.service);
        return *settings::userField(user, row.key) == row.value;
    }
};

TEST_F(SettingsWritersTest, EveryWriterGivesItsAnswerAtEachBoundary) {
    for (const Row& row : rows()) {
        const Writers w = writersOf(row.key);
        SCOPED_TRACE(std::string(row.name) + ": " + row.key + " = " + std::to_string(row.value));
        const auto check = [&](const char* writer, Answer want, auto&& run) {
            // Has to come before the run: for such a writer the MQTT name can be null and the
            // module bit 0.
            if (want == Answer::None)
                return;
            // Every writer gets the starting state anew, so the order of the checks below does not
            // matter.
            const std::int32_t from = start(row);
            const bool took = run();
            EXPECT_EQ(took ? Answer::Takes : Answer::Refuses, want) << writer << " should be " << name(want);
            // A refusal must leave the old value, not move it to the nearest limit. The loader is
            // left out because it works on its own copy, where a repair may put a third value.
            if (!took && std::string_view(writer) != "loader") {
                EXPECT_EQ(field(row), from) << writer << " changed the value it refused";
            }
        };
        check("dialog", row.editor, [&] { return throughDialog(row, w); });
        check("remote command", row.remote, [&] { return throughCommand(row, w); });
        check("expansion module", row.gsm, [&] { return throughModule(row, w); });
        check("MQTT", row.mqtt, [&] { return throughMqtt(row, w); });
        check("loader", row.loader, [&] { return throughLoader(row); });
    }
}

} // namespace
