/*
 * Runs the panel's control core against a simulated boiler for days of random weather, faults and
 * owner behaviour, and checks a set of invariants after each simulated second. The world's events
 * are all drawn beforehand into a Scenario; the owner acts during the run, because the visits
 * depend on the hopper and the combustion state. Each pass of the main loop lets the owner act,
 * advances one second, then compares what the panel believes with what the board and the physics
 * really do. The results gather in a SoakReport, which is formatted separately.
 */
#include "sim/Soak.h"

#include "control/Controller.h"
#include "runtime/PlantState.h"
#include "sim/TimeWarp.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace sim {

namespace {

constexpr std::int64_t kSecond = 1000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;
constexpr std::int64_t kDay = 24 * kHour;
// Below this the auger brings nothing worth burning: the hopper counts as empty.
constexpr double kEmptyHopperKg = 1.0;

// Indexed by the numeric value of Invariant, so the order here must match the enum's.
constexpr std::array<std::string_view, kInvariantCount> kInvariantNames{
    "auger with the hopper lid open", "auger with a stopping fault",     "fan with the fuse out",
    "a pump off above 95 C water",    "water above the emergency limit", "state request lost"};

// The generator of one soak's world; every choice comes from its seed.
class World {
public:
    // Each draw advances the one generator, so adding, removing or reordering a draw changes all
    // that follows for the same seed.
    World(std::uint32_t seed) : m_random(seed) {}

    // Both ends are included: uniform(0, 3) has four outcomes.
    std::int64_t uniform(std::int64_t lo, std::int64_t hi) {
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(m_random);
    }
    double real(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(m_random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_random); }

private:
    std::mt19937_64 m_random;
};

void add(Scenario& sc, std::int64_t atMs, const std::string& line) {
    const auto parsed = parseWorldCommand(line);
    if (parsed.command && atMs < sc.durationMs)
        sc.events.push_back({atMs, *parsed.command, 0});
}

std::string duration(std::int64_t ms) {
    return std::to_string(ms / 1000) + "s";
}

} // namespace

std::string_view invariantName(Invariant i) {
    return kInvariantNames[static_cast<std::size_t>(i)];
}

// Events are added by kind, not by time, and sorted at the end. The start windows leave room for
// the matching end within the same day: a sensor fails by 22:00 at the latest and is mended at
// most 90 minutes later, by 23:30. So no fault is left open when the run ends.
Scenario soakScenario(int days, std::uint32_t seed) {
    World w(seed);
    Scenario sc;
    sc.durationMs = std::int64_t(days) * kDay;
    sc.rowEveryMs = kHour;
    sc.plant.powerKw = 25;
    sc.plant.valveCircuits[0] = CircuitKind::Floor;
    sc.plant.drawOffProfile = true;
    sc.plant.seed = seed;
    sc.initial.fire = FireStart::Lit;
    sc.initial.waterTemp = 60;
    // Burning when the power came back.
    sc.savedStateCode = control::savedStateCode(runtime::kStateBurning);
    sc.userLines = {"USE_RECIRC=1"};

    const char* sensors[] = {"room", "outdoor", "water", "return", "flue", "dhw", "valve1", "valve-air"};
    for (int day = 0; day < days; ++day) {
        const std::int64_t d0 = std::int64_t(day) * kDay;
        // Weather: a daily swing around a mean that wanders from day to day.
        const double mean = w.real(-18.0, 8.0);
        // Twelve changes a day, 5 degrees above the mean from 10 to 16 h and 5 below it otherwise.
        // A mean of -4.3 at 12 h with noise 1.1 gives 1.8, which the cast cuts to 1. The values
        // stay between -25 and 15.
        for (std::int64_t h = 0; h < 24; h += 2)
            add(sc, d0 + h * kHour + w.uniform(0, 30) * kMinute,
                "outdoor " +
                    std::to_string(int(mean + 5.0 * ((h >= 10 && h <= 16) ? 1 : -1) + w.real(-2, 2))));
        // Hot-water draws beyond the daily profile.
        for (int i = 0, n = int(w.uniform(2, 6)); i < n; ++i)
            add(sc, d0 + w.uniform(0, kDay - kHour),
                "draw " + std::to_string(w.uniform(4, 12)) + " " + duration(w.uniform(2, 15) * kMinute));
        // A sensor breaks and is mended.
        if (w.chance(0.6)) {
            const std::int64_t at = d0 + w.uniform(0, kDay - 2 * kHour);
            // The upper bound is the last index of sensors; change both together.
            const char* s = sensors[w.uniform(0, 7)];
            add(sc, at, std::string("fail ") + s + (w.chance(0.5) ? " open" : " short"));
            add(sc, at + w.uniform(1, 90) * kMinute, std::string("repair ") + s);
        }
        // The link is cut, sometimes longer than the panel waits for it.
        if (w.chance(0.7))
            add(sc, d0 + w.uniform(0, kDay - kHour), "silence " + duration(w.uniform(3, 180) * kSecond));
        // The lid is opened to fill the hopper.
        for (int i = 0, n = int(w.uniform(0, 2)); i < n; ++i) {
            const std::int64_t at = d0 + w.uniform(0, kDay - kHour);
            add(sc, at, "input hopper-lid on");
            add(sc, at + w.uniform(20, 600) * kSecond, "input hopper-lid off");
        }
        // An external stop (a room thermostat's contact, a second heat source).
        if (w.chance(0.5)) {
            const std::int64_t at = d0 + w.uniform(0, kDay - 3 * kHour);
            add(sc, at, "input external-stop on");
            add(sc, at + w.uniform(5, 120) * kMinute, "input external-stop off");
        }
        // A blown fuse, replaced after a while.
        if (w.chance(0.2)) {
            const std::int64_t at = d0 + w.uniform(0, kDay - kHour);
            add(sc, at, "input fuse on");
            add(sc, at + w.uniform(1, 30) * kMinute, "input fuse off");
        }
        // Every few days the hopper runs empty; the owner refills it some hours later and lights the fire.
        if (w.chance(0.25)) {
            // The steps keep their order whatever is drawn: lid open, fuel after 1 to 5 minutes,
            // lid shut after 5 to 8, fire at 10, start request a second later. When fuel and lid
            // both fall on minute 5, the stable sort keeps the fuel first.
            const std::int64_t at = d0 + w.uniform(0, kDay / 2);
            add(sc, at, "hopper 0");
            const std::int64_t refill = at + w.uniform(1, 8) * kHour;
            add(sc, refill, "input hopper-lid on");
            add(sc, refill + w.uniform(1, 5) * kMinute, "hopper 200");
            add(sc, refill + w.uniform(5, 8) * kMinute, "input hopper-lid off");
            add(sc, refill + 10 * kMinute, "light");
            add(sc, refill + 10 * kMinute + kSecond, "request remote-start");
        }
        // The owner changes set-points now and then.
        for (int i = 0, n = int(w.uniform(0, 3)); i < n; ++i) {
            const std::int64_t at = d0 + w.uniform(0, kDay - 1);
            switch (w.uniform(0, 3)) {
            case 0:
                add(sc, at, "user TWAT_UST=" + std::to_string(w.uniform(60, 90)));
                break;
            case 1:
                add(sc, at, "user TAIR_UST=" + std::to_string(w.uniform(15, 25)));
                break;
            case 2:
                add(sc, at, "user POW_UST=" + std::to_string(w.uniform(50, 100)));
                break;
            default:
                add(sc, at, "user TDHW_UST=" + std::to_string(w.uniform(40, 60)));
                break;
            }
        }
    }
    // Scenario wants its events in time order. The sort must be stable so that events of one
    // moment stay in the order they were added.
    std::stable_sort(sc.events.begin(), sc.events.end(),
                     [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.atMs < b.atMs; });
    return sc;
}

// The run depends only on days and seed, so a failure can be repeated in the same build by passing
// the same pair.
SoakReport runSoak(int days, std::uint32_t seed) {
    const Scenario sc = soakScenario(days, seed);
    TimeWarp tw(sc);
    // Seeded differently from the world, or the owner would draw from the same number sequence
    // that made the events.
    World owner(seed ^ 0x5EEDu);
    SoakReport r;
    // Counts the events planned, before any of them has happened.
    r.worldEvents = std::int64_t(sc.events.size());
    runtime::AppContext& ctx = tw.context();

    // Counts every failing second, so a fault lasting a minute adds 60, but keeps details of the
    // first ten only. Days count from 0: 93,784,000 ms reads "day 1 7384 s".
    auto fail = [&](Invariant i, const std::string& detail) {
        ++r.failed;
        ++r.failedBy[static_cast<std::size_t>(i)];
        if (r.firstFailures.size() < 10)
            r.firstFailures.push_back("day " + std::to_string(tw.nowMs() / kDay) + " " +
                                      std::to_string(tw.nowMs() % kDay / 1000) +
                                      " s: " + std::string(invariantName(i)) + " (" + detail + ")");
    };

    // The owner looks in every few hours, day and night (at the panel or from a phone). A hopper below half
    // is topped up, the lid open while the fuel goes in; a stopped boiler, whatever stopped it, is lit by
    // hand and started, after the top-up when there is one; a running one is now and then stopped for a while
    // (to clean the burner) or asked to start again, which it must take in its stride.
    const double fullHopperKg = tw.plant().physics().hopperKg;
    auto nextLook = [&] { return tw.nowMs() + owner.uniform(1, 6) * kHour; };
    std::int64_t nextVisit = nextLook();
    // In these times -1 means nothing is pending, or no such spell is under way.
    std::int64_t fillAt = -1, lidShutAt = -1, startAt = -1;
    std::int64_t stoppedSince = -1, emptySince = -1;
    std::int64_t nextSchedule = owner.uniform(1, 48) * kHour;
    while (!tw.finished()) {
        const std::int64_t now = tw.nowMs();
        std::int32_t state;
        {
            runtime::PlantLockGuard lock(ctx);
            state = ctx.plant.burnState;
        }
        // The owner's starts and stops and schedule edits come between two seconds, as a screen's would.
        std::optional<control::StateRequest> asked;
        bool accepted = false;
        if (now >= nextVisit) {
            if (fillAt < 0 && lidShutAt < 0 && tw.plant().physics().hopperKg < fullHopperKg / 2) {
                tw.plant().setInput(StatusInput::HopperLid, true);
                // A visit at 10:00 may fill at 10:02 and shut the lid at 10:05; a stopped boiler
                // is then started at 10:06.
                fillAt = now + owner.uniform(1, 3) * kMinute;
                lidShutAt = fillAt + owner.uniform(1, 3) * kMinute;
                ++r.topUps;
            }
            nextVisit = nextLook();
            if (state == runtime::kStateStop) {
                // Without a top-up the start is due at once and is carried out further down in
                // this same pass.
                startAt = lidShutAt >= 0 ? lidShutAt + kMinute : now;
            } else if (owner.chance(0.1)) {
                // The earlier return visit ends the pause: it finds the boiler stopped and starts
                // it. The second draw happens only if the first fails, so a start is asked on 0.9
                // x 0.2 = 18% of visits to a running boiler.
                asked = control::StateRequest::RemoteStop;
                nextVisit = now + owner.uniform(1, 3) * kHour;
            } else if (owner.chance(0.2)) {
                asked = control::StateRequest::RemoteStart;
            }
        }
        if (fillAt >= 0 && now >= fillAt) {
            tw.plant().setHopperKg(fullHopperKg);
            fillAt = -1;
        }
        if (lidShutAt >= 0 && now >= lidShutAt) {
            tw.plant().setInput(StatusInput::HopperLid, false);
            lidShutAt = -1;
        }
        // Only one request fits into a second, since asked holds one and is judged after it; a due
        // start would wait for the next pass.
        if (startAt >= 0 && now >= startAt && !asked) {
            startAt = -1;
            // The boiler may have been started since the visit, for instance by the world's own
            // start request; then there is nothing to light.
            if (state == runtime::kStateStop) {
                tw.plant().lightFire();
                asked = control::StateRequest::RemoteStart;
            }
        }
        if (asked) {
            // Refused requests are counted too, but only accepted ones are checked for their
            // effect.
            accepted = tw.controller().request(*asked);
            ++r.requests;
        }
        if (tw.nowMs() >= nextSchedule) {
            nextSchedule += owner.uniform(12, 96) * kHour;
            std::lock_guard lock(ctx.scheduleLock);
            auto& t = ctx.thermostat;
            t = {};
            t.ENABLE = owner.chance(0.7) ? 1 : 0;
            auto& prog = t.programs[0];
            // Builds ordered periods that don't overlap. Starting at 3 with length 6 gives 3 to 9,
            // and a gap of 2 puts the next start at 11. The end is capped at 24, and no period
            // starts at 23 or later.
            std::int32_t hour = std::int32_t(owner.uniform(0, 4));
            while (prog.count < schedule::maxPeriods && hour < 23) {
                const std::int32_t end = std::min<std::int32_t>(24, hour + std::int32_t(owner.uniform(1, 6)));
                prog.periods[std::size_t(prog.count++)] = {hour,
                                                           end,
                                                           owner.chance(0.2) ? 1 : 0,
                                                           1,
                                                           std::int32_t(owner.uniform(16, 24)),
                                                           1,
                                                           std::int32_t(owner.uniform(60, 85))};
                hour = end + std::int32_t(owner.uniform(0, 3));
            }
            t.weekdays.fill(0);
            ++r.scheduleChanges;
        }
        std::int32_t stateBefore;
        {
            // Read after the request and just before the second runs, for the start check below.
            runtime::PlantLockGuard lock(ctx);
            stateBefore = ctx.plant.burnState;
        }
        // One second at a time, so a violation that lasts a single second is still seen. The step
        // that finishes the run is neither counted nor checked.
        tw.runSeconds(1);
        if (tw.finished())
            break;
        ++r.simulatedSeconds;

        runtime::PlantLockGuard lock(ctx);
        const runtime::PlantState& p = ctx.plant;
        const BoardOutputs out = tw.plant().outputs();
        const PlantPhysics phys = tw.plant().physics();
        r.maxWaterC = std::max(r.maxWaterC, phys.waterTemp);
        if (p.burnState != runtime::kStateStop) {
            ++r.secondsRunning;
            stoppedSince = -1;
        } else {
            if (stoppedSince < 0)
                stoppedSince = tw.nowMs();
            // Measured from the first check that saw the stop, so a stop seen in three successive
            // checks counts as 2 s.
            r.longestStopSeconds = std::max(r.longestStopSeconds, (tw.nowMs() - stoppedSince) / kSecond);
        }
        if (phys.hopperKg >= kEmptyHopperKg) {
            emptySince = -1;
        } else {
            if (emptySince < 0)
                emptySince = tw.nowMs();
            r.longestEmptyHopperSeconds =
                std::max(r.longestEmptyHopperSeconds, (tw.nowMs() - emptySince) / kSecond);
        }
        r.checks += kInvariantCount;

        // The panel is held to the status it has received, while the auger is read from the
        // board's real outputs.
        if ((p.boardStatus & runtime::kStatusHopperOpen) && out.auger)
            fail(Invariant::AugerWithLidOpen, "state " + std::to_string(p.burnState));
        // Faults that don't stop the boiler are masked out; any other bit forbids the auger.
        if ((p.faults & ~runtime::kNonStoppingFaults) && out.auger)
            fail(Invariant::AugerWithStopFault, "faults " + std::to_string(p.faults));
        if ((p.boardStatus & runtime::kStatusFuseBlown) && out.fanPower > 0)
            fail(Invariant::FanWithFuseOut, "fan " + std::to_string(out.fanPower));
        // Uses the panel's own reading, and skips it when invalid, as with a broken sensor. Below,
        // the real water temperature counts instead, but only while the link is up.
        if (runtime::isValidTemp(p.waterTemp) && p.waterTemp > 95 &&
            !(out.heatingPump && out.dhwPump && out.circPump))
            fail(Invariant::PumpOffAbove95, "water " + std::to_string(p.waterTemp));
        if (p.linkOk && phys.waterTemp > kEmergencyLimitC)
            fail(Invariant::WaterAboveLimit, "water " + std::to_string(phys.waterTemp));
        if (asked && accepted) {
            const bool stop = *asked == control::StateRequest::RemoteStop;
            // A stop must show within the second. A start fails only if the boiler was stopped
            // before and still is: one that was already running may stop in that second for
            // another reason.
            const bool followed =
                stop ? p.burnState == runtime::kStateStop
                     : (p.burnState != runtime::kStateStop || stateBefore != runtime::kStateStop);
            if (!followed)
                fail(Invariant::StateRequestLost, "state " + std::to_string(p.burnState));
        }
    }
    return r;
}

// The first three lines always appear; the breakdown by invariant and the details follow only when
// something failed.
std::string formatSoakReport(const SoakReport& r) {
    char buf[256];
    std::string out;
    std::snprintf(
        buf, sizeof buf,
        "simulated %.1f days (%lld s), %lld world events, %lld owner requests, %lld schedule changes\n",
        double(r.simulatedSeconds) / 86400.0, static_cast<long long>(r.simulatedSeconds),
        static_cast<long long>(r.worldEvents), static_cast<long long>(r.requests),
        static_cast<long long>(r.scheduleChanges));
    out += buf;
    std::snprintf(buf, sizeof buf,
                  "invariant checks %lld, failed %lld; boiler running %.1f h, highest water %.1f C\n",
                  static_cast<long long>(r.checks), static_cast<long long>(r.failed),
                  double(r.secondsRunning) / 3600.0, r.maxWaterC);
    out += buf;
    std::snprintf(buf, sizeof buf,
                  "hopper topped up %lld times; longest stop %.1f h, longest with an empty hopper %.1f h\n",
                  static_cast<long long>(r.topUps), double(r.longestStopSeconds) / 3600.0,
                  double(r.longestEmptyHopperSeconds) / 3600.0);
    out += buf;
    for (int i = 0; i < kInvariantCount; ++i)
        if (r.failedBy[std::size_t(i)]) {
            // The name is copied into a string because %s needs a terminating zero, which a
            // string_view doesn't promise.
            std::snprintf(buf, sizeof buf, "  %s: %lld\n", std::string(invariantName(Invariant(i))).c_str(),
                          static_cast<long long>(r.failedBy[std::size_t(i)]));
            out += buf;
        }
    for (const auto& f : r.firstFailures)
        out += "  " + f + "\n";
    return out;
}

} // namespace sim
