/*
 * Runs the panel's control code and the plant model against each other in virtual time, one
 * simulated second per pass. A pass applies the world events that are due, feeds in the board's
 * frame, runs a control cycle, hands the outputs to the plant and updates the statistics; then it
 * fires the timers that fall within the second and steps the plant up to each. m_nowMs moves in
 * whole seconds, while the clock and m_plantMs move within the second and meet it again at its
 * end. The remaining functions make the settings a scenario runs with and turn rows and the
 * summary into text.
 */
#include "sim/TimeWarp.h"

#include "protocol/AlarmTexts.h"
#include "runtime/BoardFrames.h"
#include "runtime/BoardLink.h"
#include "settings/ConfigLine.h"
#include "settings/PowerModels.h"
#include "settings/SettingsCatalogue.h"
#include "sim/BoardSide.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

// The panel's receive thread gives the link up after this long without a byte.
constexpr std::int64_t kLinkTimeoutMs = runtime::BoardLink::kSilenceMs;

std::int32_t valveMode(CircuitKind k) {
    switch (k) {
    case CircuitKind::Floor:
        return 1;
    case CircuitKind::Radiator:
        return 2;
    case CircuitKind::None:
        break;
    }
    return 0;
}

// A line that does not split into key and values is dropped without a message. User keys are
// applied with the service settings at hand, so the service part has to be complete first.
void applyLine(settings::Settings& s, const std::string& line, bool service) {
    const auto parsed = settings::splitConfigLine(line);
    if (!parsed)
        return;
    if (service)
        settings::applyServiceKey(s.service, parsed->key, parsed->valueList());
    else
        settings::applyUserKey(s.user, s.service, parsed->key, parsed->valueList());
}

// Hours do not wrap at midnight: 90,000,000 ms gives 25:00:00. Parts of a second are cut off.
std::string clockText(std::int64_t ms) {
    const std::int64_t s = ms / 1000;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                  static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
    return buf;
}

// The panel's texts end with a line break; a summary line does not.
std::string_view trimmed(std::string_view text) {
    // Only the view is shortened, so the result is valid just as long as the text it was given.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    return text;
}

// Looks at bits 0 to 8, the ones that have a text. A value of 5 lists bit 0 and bit 2, parted by a
// semicolon.
std::string bitList(std::uint32_t bits, const std::array<std::string_view, 9>& texts) {
    if (bits == 0)
        return "none";
    std::string out;
    for (int b = 0; b < 9; ++b) {
        if (!(bits & (1u << b)))
            continue;
        out += (out.empty() ? "" : "; ") + std::string("bit ") + std::to_string(b) + " \"" +
               std::string(trimmed(texts[b])) + "\"";
    }
    return out;
}

} // namespace

// The limits start at plus and minus infinity, so the first value becomes both minimum and maximum
// without a special case.
void ValueStats::add(double v) {
    min = std::min(min, v);
    max = std::max(max, v);
    sum += v;
    ++count;
}

// The table is indexed by the burn state's number, so its order must follow the state constants.
std::string_view burnStateName(std::int32_t state) {
    static constexpr std::string_view kNames[] = {"stop",   "manual light-up", "ignition",    "burning",
                                                  "revive", "pause",           "fuel loading"};
    return state >= 0 && state < 7 ? kNames[state] : "unknown";
}

// Later steps override earlier ones: defaults, then the power model, then the scenario's service
// lines. The user half starts only after that, and the scenario's user lines come after the values
// taken from the plant, so a scenario can set a valve mode that differs from the plant's circuit.
settings::Settings scenarioSettings(const Scenario& sc) {
    settings::Settings s{};
    settings::setServiceDefaults(s.service);
    // A boiler size without a row in the table leaves the service defaults as they are.
    if (const settings::PowerModel* row = settings::findPowerModel(sc.plant.powerKw))
        settings::applyPowerModel(s.service, *row);
    for (const auto& line : sc.serviceLines)
        applyLine(s, line, true);
    // Must come before setUserDefaults, which takes the service settings as input and would
    // otherwise work from unrepaired values.
    settings::repairServiceSettings(s.service);
    settings::setUserDefaults(s.user, s.service, settings::NetworkAccess::Clear);
    s.user.FUEL = sc.plant.fuel;
    s.user.USE_HYDROSEP = sc.plant.hydroSeparator ? 1 : 0;
    s.user.VLV1_MODE = valveMode(sc.plant.valveCircuits[0]);
    s.user.VLV2_MODE = valveMode(sc.plant.valveCircuits[1]);
    for (const auto& line : sc.userLines)
        applyLine(s, line, false);
    settings::repairUserSettings(s.user, s.service);
    return s;
}

namespace {

PlantConfig plantConfigFor(const Scenario& sc, const settings::Settings& s) {
    PlantConfig cfg = sc.plant;
    // A valve motor is bought to match the stroke the installer sets, unless the scenario says otherwise.
    if (!sc.strokeGiven[0])
        cfg.valveStrokeSeconds[0] = s.user.VLV1_TOPEN;
    if (!sc.strokeGiven[1])
        cfg.valveStrokeSeconds[1] = s.user.VLV2_TOPEN;
    return cfg;
}

} // namespace

// The context is built from the clock and the memory stores, and the controller from the context.
// Members are initialised in the order the class declares them, whatever the order here, so that
// order must not be changed.
TimeWarp::TimeWarp(const Scenario& scenario)
    : m_scenario(scenario), m_clock(scenario.start, platform::LockMode::OneThread),
      // One thread runs the control core, its timers and the plant: the locks need not lock.
      m_ctx({m_clock, m_clock, m_savedState, m_keyValues, m_sound, m_device}, runtime::AppPaths{},
            platform::LockMode::OneThread),
      m_controller(m_ctx), m_plant(PlantConfig{}, InitialConditions{}) {
    m_ctx.settings = scenarioSettings(m_scenario);
    // Valve strokes may come from the settings, so the real plant can be built only now; the one
    // from the initialiser list merely fills the member until here.
    m_plant = PlantModel(plantConfigFor(m_scenario, m_ctx.settings), m_scenario.initial);
    // The saved state has to be in place before the controller starts.
    if (m_scenario.savedStateCode)
        m_savedState.bytes[0] = *m_scenario.savedStateCode;
    // The start-up steps the control core needs: readings not yet received, then the control thread's start.
    runtime::resetPlantReadings(m_ctx.plant);
    m_controller.start();
    m_lastFrameMs = 0;
}

// The recorder was built on the context, so it goes first; the countdowns are then stopped while
// all the other members still exist.
TimeWarp::~TimeWarp() {
    m_history.reset();
    m_ctx.countdowns.stop();
}

bool TimeWarp::recordHistory(const std::filesystem::path& dir, std::int64_t utcOffsetSeconds,
                             std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    // A directory that already exists is no error here.
    if (ec) {
        error = "cannot make '" + dir.string() + "': " + ec.message();
        return false;
    }
    // Set before the recorder starts, so that its first stamp already has the right offset.
    m_clock.setUtcOffset(utcOffsetSeconds);
    // Hours of blocks are written in moments; the run's end writes the started one.
    m_history = std::make_unique<records::HistoryRecorder>(m_ctx, dir / records::historyFileName,
                                                           records::Durability::Unsynced);
    std::string problem;
    // The log keeps the last problem reported while the recorder starts; any such problem makes
    // this call fail.
    m_history->setProblemLog([&problem](const std::string& line) { problem = line; });
    m_history->start();
    // The callback holds a reference to a local string, so it must be taken out before this
    // function returns.
    m_history->setProblemLog({});
    if (!problem.empty()) {
        error = problem;
        // Without a recorder the run can still go on; finish() checks for that.
        m_history.reset();
        return false;
    }
    return true;
}

const RunSummary& TimeWarp::run(const RowSink& onRow) {
    while (!m_finished)
        oneSecond(onRow);
    return m_summary;
}

// The end is noticed at the start of a pass, so finishing takes one pass more than the scenario
// has seconds: after runSeconds(60) on a 60-second scenario all the time has been simulated, but
// finished() is still false and the summary's totals are filled in by the next pass.
void TimeWarp::runSeconds(std::int64_t seconds, const RowSink& onRow) {
    for (std::int64_t i = 0; i < seconds && !m_finished; ++i)
        oneSecond(onRow);
}

// The plant gets the first try. What it does not take concerns the link, the run or the panel and
// is handled here; a help command does nothing.
void TimeWarp::applyEvent(const WorldCommand& c) {
    if (applyToPlant(c, m_plant))
        return;
    switch (c.kind) {
    case CommandKind::Silence:
        // Overlapping silences do not add up, and a short one cannot end a longer one: with
        // silence until 130 s, a new one of 10 s at 100 s changes nothing.
        m_silentUntilMs = std::max(m_silentUntilMs, m_nowMs + c.durationMs);
        break;
    case CommandKind::Quit:
        // Only sets the mark; oneSecond sees it after the due events and closes the run in the
        // same pass.
        m_finished = true;
        break;
    case CommandKind::Request:
        m_controller.request(static_cast<control::StateRequest>(c.request));
        break;
    case CommandKind::User: {
        const auto parsed = settings::splitConfigLine(c.setting);
        if (parsed) {
            runtime::PlantLockGuard lock(m_ctx);
            settings::applyUserKey(m_ctx.settings.user, m_ctx.settings.service, parsed->key,
                                   parsed->valueList());
        }
        break;
    }
    default:
        break;
    }
}

void TimeWarp::deliverBoardFrame() {
    // The end moment itself is no longer silent: 5 s of silence from second 10 leave out the
    // frames of seconds 10 to 14, and second 15 sends again.
    if (m_nowMs >= m_silentUntilMs) {
        m_plant.sample(m_sample);
        const BoardFrame frame = encodeBoardFrame(m_scenario.variant, m_sample);
        runtime::receiveBoardFrame(m_ctx, frame.data());
        m_lastFrameMs = m_nowMs;
        return;
    }
    // The receive thread's read time-out: the link is reported down, the readings keep their last values.
    if (m_nowMs - m_lastFrameMs >= kLinkTimeoutMs) {
        runtime::PlantLockGuard lock(m_ctx);
        // Testing the flag first reports the loss once instead of in every further second of
        // silence.
        if (m_ctx.plant.linkOk) {
            m_ctx.plant.linkOk = 0;
            m_ctx.noteBoardState();
            m_ctx.notifyUi();
        }
    }
}

// Time that has passed belongs to the outputs that held during it, so the plant is stepped before
// new outputs are taken. If one timer starts the auger at 200 ms and another stops it at 700 ms,
// the second call still sees it running and books 500 ms. A call with no time passed just takes
// over the outputs.
void TimeWarp::syncPlant() {
    const std::int64_t now = m_clock.monotonicMs();
    if (now > m_plantMs) {
        if (m_plant.outputs().auger)
            m_augerMs += now - m_plantMs;
        m_plant.step(static_cast<double>(now - m_plantMs) / 1000.0);
        m_plantMs = now;
    }
    // What the board would read from the panel's next command frame; the same frame as last time needs no
    // building and reading again.
    runtime::PlantState& p = m_ctx.plant;
    const CommandInputs in{p.boardVariant, runtime::loadBoardOutputs(p),
                           runtime::loadAugerDrive(m_ctx.settings.service)};
    // Skipping is right only as long as CommandInputs holds everything the frame is built from; a
    // new input to buildCommandFrame has to be added there too, or its changes would not reach the
    // plant.
    if (m_lastCommand && *m_lastCommand == in)
        return;
    m_lastCommand = in;
    const auto frame = runtime::buildCommandFrame(in.variant, in.outputs, in.drive);
    // A frame that does not decode leaves the plant with the outputs it had.
    if (const auto cmd = decodeCommandFrame(frame.data()))
        m_plant.setOutputs(cmd->outputs);
}

// Called once per simulated second, after the control cycle, so each sample stands for 1000 ms in
// the time sums.
void TimeWarp::collect() {
    runtime::PlantLockGuard lock(m_ctx);
    const runtime::PlantState& p = m_ctx.plant;
    const PlantPhysics phys = m_plant.physics();
    RunSummary& s = m_summary;
    if (p.burnState >= 0 && p.burnState < 7)
        s.msInState[p.burnState] += 1000;
    // Entries are counted by comparing with the last sample. m_lastState starts at -1, so a run
    // that is already igniting at its first sample counts that as an ignition.
    if (p.burnState != m_lastState) {
        if (p.burnState == runtime::kStateIgnition)
            ++s.ignitions;
        if (p.burnState == runtime::kStatePause)
            ++s.pauses;
        // Counts only a direct step from ignition to stop between two samples.
        if (m_lastState == runtime::kStateIgnition && p.burnState == runtime::kStateStop)
            ++s.ignitionsFailed;
        m_lastState = p.burnState;
    }
    // Counts the moment the hold begins, not the seconds it lasts.
    if (m_controller.st.burnerHeld && !m_lastHeld)
        ++s.burnerHolds;
    m_lastHeld = m_controller.st.burnerHeld;
    if (!p.linkOk)
        s.linkDownMs += 1000;
    // Bits are gathered and not cleared, so a fault that has since gone still shows in the
    // summary.
    s.faultsSeen |= p.faults;
    s.warningsSeen |= p.warnings;
    s.water.add(phys.waterTemp);
    s.room.add(phys.roomTemp);
    s.tank.add(phys.tankTemp);
}

TimelineRow TimeWarp::currentRow() {
    runtime::PlantLockGuard lock(m_ctx);
    const runtime::PlantState& p = m_ctx.plant;
    TimelineRow r;
    r.ms = m_nowMs;
    r.burnState = p.burnState;
    r.faults = p.faults;
    r.warnings = p.warnings;
    r.linkOk = p.linkOk;
    r.burnerPower = p.burnerPower;
    r.waterTarget = p.waterTarget;
    const std::int64_t span = m_nowMs - m_lastRowMs;
    // 15 s of auger time in a 60 s interval gives 0.25. The first row, at time zero, has no
    // interval behind it and gets 0.
    r.augerShare = span > 0 ? static_cast<double>(m_augerMs) / static_cast<double>(span) : 0.0;
    r.outputs = m_plant.outputs();
    r.physics = m_plant.physics();
    r.fire = m_plant.fire();
    return r;
}

void TimeWarp::oneSecond(const RowSink& onRow) {
    if (m_finished)
        return;
    // The events must be sorted by time, because the loop stops at the first one that lies ahead.
    // Events due at the very end of the run are still applied.
    while (m_nextEvent < m_scenario.events.size() && m_scenario.events[m_nextEvent].atMs <= m_nowMs)
        applyEvent(m_scenario.events[m_nextEvent++].command);
    if (m_finished || m_nowMs >= m_scenario.durationMs) {
        finish(onRow);
        return;
    }
    // The frame comes first so that the cycle decides on this second's readings; syncPlant follows
    // the cycle so that its decisions reach the plant before time moves on.
    deliverBoardFrame();
    m_controller.runCycle();
    m_fuel.step();
    syncPlant();
    collect();
    if (m_nowMs >= m_nextRowMs) {
        if (onRow)
            onRow(currentRow());
        // Reset even when nobody takes the rows, so that a sink passed in later gets the share of
        // one interval and not of the whole run so far.
        m_augerMs = 0;
        m_lastRowMs = m_nowMs;
        m_nextRowMs += m_scenario.rowEveryMs;
    }

    // One second of virtual time: every timer that falls due fires at its own moment, and the plant runs up
    // to it with the outputs that held until then.
    const std::int64_t target = m_nowMs + 1000;
    // The time left is worked out anew for each timer, as the clock has moved by then.
    while (m_clock.fireNext(target - m_clock.monotonicMs()))
        syncPlant();
    // Mostly the countdowns' tick has brought the clock to the second's end, and the plant with it: nothing
    // is left due, so there is nothing to advance and nothing new for the plant.
    if (const std::int64_t rest = target - m_clock.monotonicMs(); rest > 0) {
        m_clock.advance(rest);
        syncPlant();
    }
    m_nowMs = target;
}

void TimeWarp::finish(const RowSink& onRow) {
    m_finished = true;
    if (m_history)
        m_history->stop();
    // Closes the timeline at the end moment with a shorter interval: with a row every 60 s and a
    // run of 150 s, the last row covers the final 30 s.
    if (onRow && m_lastRowMs != m_nowMs)
        onRow(currentRow());
    const PlantPhysics phys = m_plant.physics();
    m_summary.simulatedMs = m_nowMs;
    m_summary.fuelBurnedKg = phys.burnedKg;
    m_summary.fuelFedKg = phys.fedKg;
    m_summary.fuelSpilledKg = phys.spilledKg;
    const records::FuelReport fuel = m_fuel.report();
    m_summary.fuelCountedKg = fuel.totalKg[0] + fuel.totalKg[1] + fuel.totalKg[2];
    m_summary.heatReleasedJ = m_plant.ledger().releasedJ;
    runtime::PlantLockGuard lock(m_ctx);
    m_summary.finalState = m_ctx.plant.burnState;
}

// The 28 columns must stay in the order in which timelineCsvRow prints its values; change both
// together.
std::string timelineCsvHeader() {
    return "time_s,time,state,faults,warnings,link,water,return,room,outdoor,flue,dhw,heating,valve1,valve2,"
           "valve1_pos,valve2_pos,power,water_target,fan,auger_pct,heating_pump,dhw_pump,circ_pump,fire,bed_"
           "kg,"
           "hopper_kg,burned_kg\n";
}

std::string timelineCsvRow(const TimelineRow& r) {
    const PlantPhysics& p = r.physics;
    char buf[512];
    // The fire's name is a string_view, which need not end in a zero byte, so it is copied to a
    // string for %s. The temporary strings live until the call returns.
    std::snprintf(
        buf, sizeof buf,
        "%lld,%s,%d,0x%04x,0x%04x,%d,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.1f,%.0f,%.0f,%d,%d,%d,"
        "%.0f,%d,%d,%d,%s,%.3f,%.1f,%.2f\n",
        static_cast<long long>(r.ms / 1000), clockText(r.ms).c_str(), r.burnState, r.faults, r.warnings,
        r.linkOk, p.waterTemp, p.returnTemp, p.roomTemp, p.outdoorTemp, p.fluegasTemp, p.tankTemp,
        p.heatingTemp, p.valveWaterTemp[0], p.valveWaterTemp[1], p.valvePosition[0] * 100,
        p.valvePosition[1] * 100, r.burnerPower, r.waterTarget, r.outputs.fanPower, r.augerShare * 100,
        r.outputs.heatingPump, r.outputs.dhwPump, r.outputs.circPump,
        std::string(fireConditionName(r.fire)).c_str(), p.bedKg, p.hopperKg, p.burnedKg);
    return buf;
}

std::string formatSummary(const RunSummary& s) {
    std::string out;
    char buf[256];
    // Callers may pass buf itself as the value: it is copied into a string before this function
    // writes to buf.
    auto line = [&](const char* label, const std::string& value) {
        std::snprintf(buf, sizeof buf, "%-21s %s\n", label, value.c_str());
        out += buf;
    };
    auto stats = [&](const ValueStats& v) {
        char b[96];
        std::snprintf(b, sizeof b, "min %.1f  max %.1f  mean %.1f", v.min, v.max, v.mean());
        return std::string(b);
    };
    line("simulated", clockText(s.simulatedMs));
    for (int st = 0; st < 7; ++st) {
        // States that the run was not seen in are left out.
        if (s.msInState[st] == 0)
            continue;
        line(("state " + std::string(burnStateName(st))).c_str(), clockText(s.msInState[st]));
    }
    std::snprintf(buf, sizeof buf, "%.2f kg (fed %.2f kg, spilled %.2f kg)", s.fuelBurnedKg, s.fuelFedKg,
                  s.fuelSpilledKg);
    line("fuel burned", buf);
    // The panel's estimate beside the plant's truth: what it counted against what the auger really fed.
    if (s.fuelFedKg > 0)
        std::snprintf(buf, sizeof buf, "%.2f kg (%+.1f %% of fed)", s.fuelCountedKg,
                      (s.fuelCountedKg / s.fuelFedKg - 1.0) * 100.0);
    else
        std::snprintf(buf, sizeof buf, "%.2f kg", s.fuelCountedKg);
    // 9.5 kg counted against 10 kg fed reads "9.50 kg (-5.0 % of fed)". With nothing fed the
    // percentage is left out, as it would divide by zero.
    line("fuel counted", buf);
    std::snprintf(buf, sizeof buf, "%.1f MJ", s.heatReleasedJ / 1e6);
    line("heat released", buf);
    // Without samples the limits are still infinite. Testing the water is enough, because
    // collect() adds to all three together.
    if (s.water.count) {
        line("water C", stats(s.water));
        line("room C", stats(s.room));
        line("hot-water tank C", stats(s.tank));
    }
    line("ignitions", std::to_string(s.ignitions) + " (failed " + std::to_string(s.ignitionsFailed) + ")");
    line("pauses", std::to_string(s.pauses));
    line("burner holds", std::to_string(s.burnerHolds));
    line("link down", clockText(s.linkDownMs));
    line("faults seen", bitList(s.faultsSeen, protocol::kFaultTexts));
    line("warnings seen", bitList(s.warningsSeen, protocol::kWarningTexts));
    line("final state", std::string(burnStateName(s.finalState)));
    return out;
}

} // namespace sim
