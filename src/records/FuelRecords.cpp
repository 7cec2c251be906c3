/*
 * Books the fuel the auger feeds, tracks the hopper stock and runs the calibration that measures
 * the auger's capacity. Each step() reads the clock and the auger meter, checks a calibration
 * under way, books what was fed since the step before, refreshes the low-stock flag and saves when
 * due. Refills, changed settings and finished calibrations alter the same data and save at once.
 * m_lock guards that data; where the plant lock is held as well, it is taken first, and new code
 * must keep that order. Reports use the fuel, speed, power and day that the last booking left
 * behind.
 */
#include "records/FuelRecords.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

namespace records {

namespace {

double kg(std::int64_t milligrams) {
    return static_cast<double>(milligrams) / 1e6;
}

std::int64_t milligramsOf(double kilograms) {
    return std::llround(kilograms * 1e6);
}

// The lid bits are kept apart from the other holding inputs so that an open lid gets its own
// refusal, LidOpen, and not Fault.
constexpr std::uint8_t kLid = runtime::kStatusHopperOpen | runtime::kStatusHopperContact1;

// A fault that stops the burner, or an input other than the lid that keeps the motor still.
bool stoppingFault(const runtime::PlantState& p) {
    return (p.faults & ~runtime::kNonStoppingFaults) != 0 ||
           (p.boardStatus & runtime::kAugerHoldingInputs & ~kLid) != 0;
}

// Scales, rounds and saturates: 2.5 kg with scale 1000 gives 2500 g, and zero or less gives 0. The
// limit is tested before the cast because converting a double that doesn't fit the integer type is
// undefined. Too large a value ends at max - 1, so the type's highest value is never produced.
template <typename T>
T whole(double v, double scale) {
    const double x = std::llround(v * scale);
    return x <= 0                                                    ? T{0}
           : x >= static_cast<double>(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() - 1
                                                                     : static_cast<T>(x);
}

} // namespace

protocol::FuelBlock fuelBlockOf(const FuelReport& r) {
    protocol::FuelBlock b;
    b.fuel = static_cast<std::uint8_t>(r.fuel);
    b.wormSpeed = static_cast<std::uint8_t>(r.wormSpeed);
    b.calibrationNeeded = r.calibrationNeeded;
    b.stockKnown = r.stockKnown;
    b.lowStock = r.lowStock;
    b.gramsPerHour = whole<std::uint32_t>(static_cast<double>(r.gramsPerHour), 1);
    for (int f = 0; f < kFuelCount; ++f) {
        b.totalGrams[f] = whole<std::uint64_t>(r.totalKg[f], 1000);
        b.todayGrams[f] = whole<std::uint32_t>(r.todayKg[f], 1000);
        b.yesterdayGrams[f] = whole<std::uint32_t>(r.yesterdayKg[f], 1000);
        b.weekGrams[f] = whole<std::uint32_t>(r.weekKg[f], 1000);
    }
    b.heatTotalWh = whole<std::uint64_t>(r.heatTotalKWh, 1000);
    b.heatTodayWh = whole<std::uint32_t>(r.heatTodayKWh, 1000);
    b.stockGrams = whole<std::uint32_t>(r.stockKg, 1000);
    b.hopperGrams = whole<std::uint32_t>(r.hopperKg, 1000);
    if (r.rateKgPerHour)
        b.rateGramsPerHour = whole<std::uint32_t>(*r.rateKgPerHour, 1000);
    if (r.hoursLeft)
        b.minutesLeft = whole<std::uint32_t>(*r.hoursLeft, 60);
    b.lowGrams = whole<std::uint32_t>(r.lowKg, 1000);
    b.lowHours = static_cast<std::uint16_t>(std::clamp<std::int32_t>(r.lowHours, 0, 0xFFFF));
    return b;
}

FuelRecords::FuelRecords(runtime::AppContext& ctx, std::filesystem::path file)
    : m_ctx(ctx), m_file(std::move(file)), m_lock(ctx.lockMode()) {}

bool FuelRecords::load() {
    std::lock_guard lock(m_lock);
    // Makes the next step judge the low-stock flag from the loaded counters without waiting for
    // the period.
    m_lowStale = true;
    if (m_file.empty())
        return false;
    return loadFuelFile(m_file, m_data);
}

FuelRecords::Input FuelRecords::readInput() {
    Input in{};
    // The local day straight from the local seconds: no calendar date is needed to book a day.
    const std::int64_t local = m_ctx.clock().wallTime().localSeconds;
    // Division truncates towards zero, so a negative remainder takes one more day off: -1 second
    // belongs to day -1, and 90000 seconds to day 1.
    in.day = local / 86400 - (local % 86400 < 0 ? 1 : 0);
    in.monoMs = m_ctx.clock().monotonicMs();
    // Clock and meter are read for the same instant, so the running time and the auger time of a
    // step cover the same interval.
    in.meterMs = m_ctx.augerMeter.totalMsAt(in.monoMs);
    return in;
}

void FuelRecords::step() {
    Input in = readInput();
    bool due = false;
    {
        // One hold of both locks a step: the step runs every second of the warp as well.
        runtime::PlantLockGuard plant(m_ctx);
        const auto& s = m_ctx.settings;
        in.fuel = std::clamp(s.user.FUEL, 0, kFuelCount - 1);
        in.power = s.service.POWER;
        in.wormSpeed = std::clamp<std::int32_t>(s.service.WORM_SPEED, 0, kSpeedCount - 1);
        in.burnState = m_ctx.plant.burnState;
        std::lock_guard lock(m_lock);
        // Has to come before book(). When the run ends in this step, the phase is no longer
        // Running by the time book() looks, and the meter mark moved here keeps the bucket's fuel
        // from being booked as burned.
        calibrationChecks(m_ctx.plant, in.monoMs, in.meterMs);
        book(in);
        // True just in the step that enters the stop state, so a boiler that stays stopped doesn't
        // save again each time.
        const bool stopped = in.burnState == runtime::kStateStop && m_lastBurnState != runtime::kStateStop;
        m_lastBurnState = in.burnState;
        due = m_dirty && (stopped || in.monoMs - m_lastSaveMs >= kSavePeriodMs);
        if (m_lowStale || in.monoMs - m_lowJudgedMs >= kLowStockPeriodMs) {
            m_ctx.lowFuel = reportLocked(m_power, m_fuel, m_speed, m_day).lowStock;
            m_lowStale = false;
            m_lowJudgedMs = in.monoMs;
        }
    }
    // Saving waits until both locks are released, so the plant lock isn't held during the file
    // write; save() takes m_lock again.
    if (due)
        save();
}

void FuelRecords::calibrationChecks(const runtime::PlantState& p, std::int64_t monoMs, std::int64_t meterMs) {
    if (m_cal.phase != CalibrationPhase::Running)
        return;
    // A start request has taken the auger over: leave it alone, only the run is over.
    // Whatever the auger did up to here went into the bucket.
    m_lastMeterMs = meterMs;
    // The auger isn't stopped here, unlike in the cases below, because it now works for the
    // burner.
    if (p.burnState != runtime::kStateStop) {
        m_ctx.augerCalibration = false;
        m_cal.phase = CalibrationPhase::Stopped;
        m_cal.reason = CalibrationRefusal::NotStopped;
        return;
    }
    if (!p.linkOk)
        return stopCalibrationLocked(CalibrationRefusal::LinkDown);
    if (stoppingFault(p))
        return stopCalibrationLocked(CalibrationRefusal::Fault);
    if (p.boardStatus & kLid)
        return stopCalibrationLocked(CalibrationRefusal::LidOpen);
    // The auger has finished its run by itself. The time it really turned is taken from the meter,
    // and finishCalibration() divides the weight by that, not by the requested time.
    if (!m_ctx.auger.running()) {
        m_ctx.augerCalibration = false;
        m_cal.measuredMs = meterMs - m_cal.startMeterMs;
        m_cal.phase = CalibrationPhase::Weigh;
    }
    (void)monoMs;
}

// The caller holds both locks. The Stopped phase makes finishCalibration() refuse a weight, so an
// interrupted run can't set a capacity.
void FuelRecords::stopCalibrationLocked(CalibrationRefusal why) {
    m_ctx.auger.stopAuger();
    m_ctx.augerCalibration = false;
    m_cal.phase = CalibrationPhase::Stopped;
    m_cal.reason = why;
}

void FuelRecords::book(const Input& in) {
    m_power = in.power;
    m_fuel = in.fuel;
    m_speed = in.wormSpeed;
    m_day = in.day;
    // The first call has no earlier reading and books nothing, it just sets the marks. A reading
    // that went backwards counts as zero.
    const std::int64_t augerMs = m_lastMeterMs ? std::max<std::int64_t>(in.meterMs - *m_lastMeterMs, 0) : 0;
    const std::int64_t runMs = m_lastMonoMs ? std::max<std::int64_t>(in.monoMs - *m_lastMonoMs, 0) : 0;
    m_lastMeterMs = in.meterMs;
    m_lastMonoMs = in.monoMs;
    // What a calibration run feeds lands in the owner's bucket, not on the burner.
    const bool intoBucket = m_cal.phase == CalibrationPhase::Running;
    std::int64_t mg = 0;
    if (augerMs > 0 && !intoBucket) {
        const Capacity cap = capacityFor(m_data.settings, in.power, in.fuel, in.wormSpeed);
        // For example, 18000 g/h over 1000 ms gives 5000 mg.
        mg = cap.gramsPerHour * augerMs / 3600; // g/h × ms / 3600 = mg
        // 5000 mg at 21000 kJ/kg give 29166 mWh of fuel heat, and 85 % of that is 24791 mWh of
        // useful heat.
        const std::int64_t heat = mg * m_data.settings.calorificKjPerKg[in.fuel] / 3600 *
                                  m_data.settings.efficiencyPct / 100; // mg × kJ/kg = mJ; / 3600 = mWh
        FuelCounters& c = m_data.counters;
        c.totalMilligrams[in.fuel] += mg;
        c.heatMilliWh += heat;
        bookToDay(c.days, in.day, in.fuel, mg, heat);
        if (c.stockKnown)
            c.stockMilligrams = std::max<std::int64_t>(c.stockMilligrams - mg, 0);
        if (c.fullMark) {
            c.countedSinceFullMg += mg;
            // Packs fuel and speed into one number, so fuel 2 at speed 1 is 7; refill() takes it
            // apart again with / and %.
            const std::int32_t entry = in.fuel * kSpeedCount + in.wormSpeed;
            // Goes from -1 to the first entry used and to -2 once a second one appears. From there
            // it stays at -2 until a full refill, since no real entry is negative.
            if (c.entrySinceFull == -1)
                c.entrySinceFull = entry;
            else if (c.entrySinceFull != entry)
                c.entrySinceFull = -2;
        }
        m_dirty = true;
    }
    // Time counts here even when the auger stood still, so the rate is an average over burning
    // with its pauses. Fuel fed in the stop state is left out of the window.
    if (in.burnState != runtime::kStateStop && runMs > 0) {
        // Mostly a second added to the hour under way, which needs none of the window's upkeep.
        auto& rate = m_data.counters.rate;
        if (!rate.empty() && rate.back().runningMs < kRateSliceMs) {
            rate.back().runningMs += runMs;
            rate.back().milligrams += mg;
        } else {
            addToRate(rate, runMs, mg);
        }
        m_dirty = true;
    }
}

bool FuelRecords::save() {
    std::lock_guard lock(m_lock);
    return saveLocked();
}

// The caller holds m_lock.
bool FuelRecords::saveLocked() {
    m_lowStale = true;
    // Set even if the write then fails, so the next periodic attempt comes a whole period later
    // and not at the next step.
    if (m_lastMonoMs)
        m_lastSaveMs = *m_lastMonoMs;
    // Without a path the records live in memory, and that counts as saved.
    if (m_file.empty()) {
        m_dirty = false;
        return true;
    }
    // Counts attempts, including those that fail.
    ++m_saves;
    const bool ok = saveFuelFile(m_file, m_data);
    // Copied at once, because later calls may overwrite errno before the message is built.
    const int error = errno;
    if (ok) {
        m_dirty = false;
        m_saveFailedTold = false;
        return true;
    }
    // A full or read-only folder: the counts go on in memory and the next period tries again; the owner's
    // log hears of it once.
    if (!m_saveFailedTold) {
        // A successful save clears the flag, so a new failure after it is reported again.
        m_saveFailedTold = true;
        m_ctx.reportConfigProblem("cannot save " + m_file.string() + ": " + std::strerror(error) +
                                  "; the fuel counts go on in memory");
    }
    return false;
}

FuelCounters FuelRecords::counters() const {
    std::lock_guard lock(m_lock);
    return m_data.counters;
}

int FuelRecords::saves() const {
    std::lock_guard lock(m_lock);
    return m_saves;
}

std::int64_t FuelRecords::hopperGramsLocked(std::int32_t power) const {
    return m_data.settings.hopperGrams > 0 ? m_data.settings.hopperGrams : standardHopperGrams(power);
}

FuelReport FuelRecords::report() const {
    std::lock_guard lock(m_lock);
    // These values come from the last booking, which spares the caller the plant lock.
    return reportLocked(m_power, m_fuel, m_speed, m_day);
}

// Called with m_lock held, both for report() and for the low-stock check in step().
FuelReport FuelRecords::reportLocked(std::int32_t power, int fuel, std::int32_t speed,
                                     std::int64_t day) const {
    const FuelSettings& s = m_data.settings;
    const FuelCounters& c = m_data.counters;
    FuelReport r;
    r.fuel = fuel;
    r.wormSpeed = speed;
    const Capacity cap = capacityFor(s, power, fuel, speed);
    r.gramsPerHour = cap.gramsPerHour;
    r.calibrationNeeded = !cap.measured;
    for (int f = 0; f < kFuelCount; ++f)
        r.totalKg[f] = kg(c.totalMilligrams[f]);
    r.heatTotalKWh = static_cast<double>(c.heatMilliWh) / 1e6;
    for (const DayBucket& b : c.days) {
        for (int f = 0; f < kFuelCount; ++f) {
            if (b.day == day)
                r.todayKg[f] += kg(b.milligrams[f]);
            if (b.day == day - 1)
                r.yesterdayKg[f] += kg(b.milligrams[f]);
            // Seven dates with today included: for day 100 these are 94 to 100. Buckets dated
            // ahead of today are left out.
            if (b.day <= day && b.day > day - 7)
                r.weekKg[f] += kg(b.milligrams[f]);
        }
        if (b.day == day)
            r.heatTodayKWh = static_cast<double>(b.heatMilliWh) / 1e6;
    }
    r.hopperKg = kg(hopperGramsLocked(power) * 1000);
    r.stockKnown = c.stockKnown;
    r.stockKg = kg(c.stockMilligrams);
    r.rateKgPerHour = burnRateKgPerHour(c.rate);
    // A zero rate would divide by zero, so the time left stays unset. 60 kg at 2.5 kg/h last 24
    // hours.
    if (c.stockKnown && r.rateKgPerHour && *r.rateKgPerHour > 0)
        r.hoursLeft = r.stockKg / *r.rateKgPerHour;
    r.lowKg = kg(s.lowGrams * 1000);
    r.lowHours = s.lowHours;
    // Either limit is enough. The limit in hours can't apply until the rate window holds ten
    // minutes of running.
    r.lowStock = c.stockKnown && ((s.lowGrams > 0 && c.stockMilligrams <= s.lowGrams * 1000) ||
                                  (s.lowHours > 0 && r.hoursLeft && *r.hoursLeft <= s.lowHours));
    return r;
}

FuelSettings FuelRecords::settings() const {
    std::lock_guard lock(m_lock);
    return m_data.settings;
}

// Everything is checked before anything is stored, so refused settings leave the present ones as
// they were. A measured capacity of 0 passes, as it means not measured.
bool FuelRecords::setSettings(const FuelSettings& s) {
    for (int f = 0; f < kFuelCount; ++f) {
        if (s.calorificKjPerKg[f] < kMinCalorific || s.calorificKjPerKg[f] > kMaxCalorific)
            return false;
        for (int sp = 0; sp < kSpeedCount; ++sp)
            if (s.measuredGramsPerHour[f][sp] != 0 && (s.measuredGramsPerHour[f][sp] < kMinGramsPerHour ||
                                                       s.measuredGramsPerHour[f][sp] > kMaxGramsPerHour))
                return false;
    }
    if (s.efficiencyPct < kMinEfficiency || s.efficiencyPct > kMaxEfficiency || s.hopperGrams < 0 ||
        s.hopperGrams > kMaxHopperGrams || s.lowGrams < 0 || s.lowGrams > kMaxHopperGrams || s.lowHours < 0 ||
        s.lowHours > kMaxLowHours)
        return false;
    std::lock_guard lock(m_lock);
    // Unchanged settings cause no file write.
    if (m_data.settings == s)
        return true;
    m_data.settings = s;
    saveLocked();
    return true;
}

RefillResult FuelRecords::refill(std::optional<double> kgAdded, bool full) {
    RefillResult r;
    // The finite test refuses NaN and infinity, which would otherwise reach the rounding to
    // milligrams.
    if (kgAdded && (!std::isfinite(*kgAdded) || *kgAdded <= 0 || *kgAdded > kg(kMaxHopperGrams * 1000)))
        return r;
    if (!kgAdded && !full)
        return r;
    std::int32_t power, speed;
    int fuel;
    {
        // The plant lock is released again before m_lock is taken; the copies are enough for the
        // rest.
        runtime::PlantLockGuard plant(m_ctx);
        power = m_ctx.settings.service.POWER;
        fuel = std::clamp(m_ctx.settings.user.FUEL, 0, kFuelCount - 1);
        speed = std::clamp<std::int32_t>(m_ctx.settings.service.WORM_SPEED, 0, kSpeedCount - 1);
    }
    std::lock_guard lock(m_lock);
    FuelCounters& c = m_data.counters;
    const std::int64_t hopperMg = hopperGramsLocked(power) * 1000;
    const std::int64_t addedMg = kgAdded ? milligramsOf(*kgAdded) : 0;
    if (full) {
        // Full to full again, with what it took: that is what burned, against what the panel counted with
        // one capacity entry. A short span says too little, a wild ratio says the owner's figure was not
        // the top-up.
        const std::int64_t burnedMg = c.addedSinceFullMg + addedMg;
        // The span needs at least 10 kg counted, or a fifth of the hopper if that is more: 40 kg
        // for a 200 kg hopper.
        if (kgAdded && c.fullMark && c.entrySinceFull >= 0 &&
            c.countedSinceFullMg >= std::max<std::int64_t>(10'000'000, hopperMg / 5)) {
            const double ratio = static_cast<double>(burnedMg) / static_cast<double>(c.countedSinceFullMg);
            const int f = c.entrySinceFull / kSpeedCount;
            const int sp = c.entrySinceFull % kSpeedCount;
            if (ratio > 0.5 && ratio < 2.0) {
                const Capacity used = capacityFor(m_data.settings, power, f, sp);
                // If 110 kg went in where 100 kg were counted, the ratio is 1.1 and a capacity of
                // 18000 g/h becomes 19800.
                m_data.settings.measuredGramsPerHour[f][sp] = std::llround(used.gramsPerHour * ratio);
                m_data.settings.measuredAtPower[f][sp] = power;
                r.calibrated = true;
            }
        }
        c.stockMilligrams = hopperMg;
        // A full hopper starts a new span, whether or not this one gave a calibration.
        c.fullMark = true;
        c.countedSinceFullMg = 0;
        c.addedSinceFullMg = 0;
        c.entrySinceFull = -1;
    } else {
        // An unknown stock starts from zero, and the sum can't exceed the hopper.
        c.stockMilligrams = std::min((c.stockKnown ? c.stockMilligrams : 0) + addedMg, hopperMg);
        c.addedSinceFullMg += addedMg;
    }
    c.stockKnown = true;
    r.accepted = true;
    // Worked out for the fuel and speed set now, which may differ from the entry corrected above.
    r.gramsPerHour = capacityFor(m_data.settings, power, fuel, speed).gramsPerHour;
    saveLocked();
    return r;
}

CalibrationRefusal FuelRecords::startCalibration(int minutes) {
    if (minutes < kCalibrationMinMinutes || minutes > kCalibrationMaxMinutes)
        return CalibrationRefusal::BadDuration;
    // Both locks are held from the first check to the start of the auger, so the plant state that
    // was checked still applies when it turns.
    runtime::PlantLockGuard plant(m_ctx);
    const runtime::PlantState& p = m_ctx.plant;
    std::lock_guard lock(m_lock);
    if (m_cal.phase == CalibrationPhase::Running)
        return CalibrationRefusal::AlreadyRunning;
    if (!p.linkOk)
        return CalibrationRefusal::LinkDown;
    if (p.burnState != runtime::kStateStop)
        return CalibrationRefusal::NotStopped;
    if (stoppingFault(p))
        return CalibrationRefusal::Fault;
    if (p.boardStatus & kLid)
        return CalibrationRefusal::LidOpen;
    // A flue gas reading that isn't valid is refused like a hot one, because it can't show that
    // the boiler is cold.
    if (!runtime::isValidTemp(p.fluegasTemp) || p.fluegasTemp > kCalibrationMaxFluegas)
        return CalibrationRefusal::FluegasHot;
    const auto& s = m_ctx.settings;
    m_cal = Calibration{};
    m_cal.phase = CalibrationPhase::Running;
    m_cal.requestedMs = std::int64_t{minutes} * 60'000;
    m_cal.startMonoMs = m_ctx.clock().monotonicMs();
    m_cal.startMeterMs = m_ctx.augerMeter.totalMs();
    // Fuel, speed and power are fixed at the start, so the result goes to the entry that was
    // measured even if the settings change before the weighing.
    m_cal.fuel = std::clamp(s.user.FUEL, 0, kFuelCount - 1);
    m_cal.speed = std::clamp<std::int32_t>(s.service.WORM_SPEED, 0, kSpeedCount - 1);
    m_cal.power = s.service.POWER;
    m_ctx.augerCalibration = true;
    m_ctx.auger.stopAuger();
    // At 600 units a minute the on-time is in tenths of a second: 5 minutes give 3000, against
    // 300000 ms in requestedMs.
    m_ctx.auger.startAuger(minutes * 600, 0, 1);
    return CalibrationRefusal::None;
}

void FuelRecords::cancelCalibration() {
    runtime::PlantLockGuard plant(m_ctx);
    std::lock_guard lock(m_lock);
    // After the run has ended the auger may be working for the burner, so it is stopped just while
    // the calibration still owns it.
    if (m_cal.phase == CalibrationPhase::Running)
        m_ctx.auger.stopAuger();
    m_ctx.augerCalibration = false;
    m_cal = Calibration{};
}

bool FuelRecords::finishCalibration(double kilograms) {
    std::lock_guard lock(m_lock);
    // Under half a minute of turning weighs too little to tell a capacity.
    if (m_cal.phase != CalibrationPhase::Weigh || m_cal.measuredMs < 30'000 || !std::isfinite(kilograms) ||
        kilograms <= 0)
        return false;
    // 1.5 kg in 300000 ms of turning gives 18000 g/h.
    const double gramsPerHour = kilograms * 1000.0 / (static_cast<double>(m_cal.measuredMs) / 3.6e6);
    // A refusal keeps the Weigh phase and the measured time, so another weight can be entered
    // without a new run.
    if (gramsPerHour < kMinGramsPerHour || gramsPerHour > kMaxGramsPerHour)
        return false;
    m_data.settings.measuredGramsPerHour[m_cal.fuel][m_cal.speed] = std::llround(gramsPerHour);
    m_data.settings.measuredAtPower[m_cal.fuel][m_cal.speed] = m_cal.power;
    m_cal = Calibration{};
    saveLocked();
    return true;
}

CalibrationView FuelRecords::calibration() const {
    std::lock_guard lock(m_lock);
    CalibrationView v;
    v.phase = m_cal.phase;
    v.reason = m_cal.reason;
    v.requestedMs = m_cal.requestedMs;
    v.measuredMs = m_cal.measuredMs;
    if (m_cal.phase == CalibrationPhase::Running) {
        // Counts the time the auger has turned, not the clock, and is held at zero once the
        // requested time is reached.
        const std::int64_t done = m_ctx.augerMeter.totalMs() - m_cal.startMeterMs;
        v.remainingMs = std::max<std::int64_t>(m_cal.requestedMs - done, 0);
    }
    return v;
}

} // namespace records
