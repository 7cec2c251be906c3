#pragma once

#include "platform/Sync.h"
#include "protocol/FuelBlock.h"
#include "records/FuelFile.h"
#include "runtime/AppContext.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace records {

// What the screens, the remote command and the tools show.
struct FuelReport {
    int fuel = 0;
    std::int32_t wormSpeed = 0;
    std::int64_t gramsPerHour = 0; // the capacity in force
    bool calibrationNeeded = true;
    std::array<double, kFuelCount> totalKg{};
    std::array<double, kFuelCount> todayKg{};
    std::array<double, kFuelCount> yesterdayKg{};
    std::array<double, kFuelCount> weekKg{}; // today and the six days before
    double heatTotalKWh = 0;
    double heatTodayKWh = 0;
    bool stockKnown = false;
    double stockKg = 0;
    double hopperKg = 0;
    std::optional<double> rateKgPerHour;
    std::optional<double> hoursLeft;
    bool lowStock = false;
    double lowKg = 0;
    std::int32_t lowHours = 0;
};

// The report in the whole units of the remote command.
protocol::FuelBlock fuelBlockOf(const FuelReport& r);

enum class CalibrationPhase {
    Idle,
    Running, // the auger feeds into the owner's bucket
    Weigh,   // done: the weight collected is asked for
    Stopped, // ended early; reason says why
};

enum class CalibrationRefusal {
    None,
    NotStopped,  // the boiler is not in the stop state
    FluegasHot,  // the burner is not cold
    Fault,       // a fault that stops the burner, or an input that holds the auger
    LidOpen,     // the hopper lid is open
    LinkDown,    // no board
    BadDuration, // outside 1..10 minutes
    AlreadyRunning,
};

struct CalibrationView {
    CalibrationPhase phase = CalibrationPhase::Idle;
    CalibrationRefusal reason = CalibrationRefusal::None; // why a run stopped early
    std::int64_t requestedMs = 0;
    std::int64_t remainingMs = 0;
    std::int64_t measuredMs = 0; // how long the auger really turned
};

// A calibration run is refused above this flue-gas temperature: a warm burner may still hold embers that the
// fresh fuel would reach.
inline constexpr std::int32_t kCalibrationMaxFluegas = 50;
inline constexpr int kCalibrationMinMinutes = 1, kCalibrationMaxMinutes = 10;
// The panel writes its counts at most this often, and at every stop and shutdown.
inline constexpr std::int64_t kSavePeriodMs = 10 * 60 * 1000;
// How often the low-stock notice is judged anew while only burning changes the stock: a notice about hours
// of fuel needs no second-by-second care, and the full report is the costliest part of a step.
inline constexpr std::int64_t kLowStockPeriodMs = 60 * 1000;

struct RefillResult {
    bool accepted = false;
    bool calibrated = false;       // the two refills measured a new capacity
    std::int64_t gramsPerHour = 0; // the capacity now in force
};

// The fuel and heat counters, the hopper stock and the auger calibration of one panel. The control thread
// steps it after every cycle (step()); screens and the network read it and record refills. Its state has its
// own lock, taken after plantLock when both are held.
class FuelRecords {
public:
    // file: where the records live; empty for records in memory only (the time warp, tests).
    FuelRecords(runtime::AppContext& ctx, std::filesystem::path file);

    // Reads the file once at start; false when there was none (the defaults and zero counts stand).
    bool load();
    // Books the auger time the meter counted since the last step, runs the calibration's checks, and saves
    // when due: every ten minutes with news, at once when the boiler has just stopped.
    void step();
    // Writes now (shutdown, an owner's action); false when the file could not be written.
    bool save();

    FuelReport report() const;
    FuelSettings settings() const;
    // The context the records count for (its plant lock, its settings).
    runtime::AppContext& context() const { return m_ctx; }
    // Stores settings within their limits and saves them; false when a value is out of range.
    bool setSettings(const FuelSettings& s);

    // A refill: kg added (nothing: unknown), and whether the hopper is full now. Without both it is
    // refused. A refill to full that follows another refill to full, with the amount added given, measures
    // the capacity from what was burned between them.
    RefillResult refill(std::optional<double> kgAdded, bool full);

    // The bucket calibration. start takes plantLock itself.
    CalibrationRefusal startCalibration(int minutes);
    void cancelCalibration();
    // The weight collected after a run; false when no run waits for one or the figure is not plausible.
    bool finishCalibration(double kg);
    CalibrationView calibration() const;

    // A copy of the counters as they stand.
    FuelCounters counters() const;

    // How many times the file was written, for the storage budget's check.
    int saves() const;

private:
    struct Input {
        std::int32_t fuel, power, wormSpeed, burnState;
        std::int64_t day, monoMs, meterMs;
    };
    Input readInput();
    void calibrationChecks(const runtime::PlantState& p, std::int64_t monoMs, std::int64_t meterMs);
    void book(const Input& in);
    FuelReport reportLocked(std::int32_t power, int fuel, std::int32_t speed, std::int64_t day) const;
    bool saveLocked();
    void stopCalibrationLocked(CalibrationRefusal why);
    std::int64_t hopperGramsLocked(std::int32_t power) const;

    runtime::AppContext& m_ctx;
    std::filesystem::path m_file;

    mutable platform::RecursiveLock m_lock;
    FuelFileData m_data;
    std::optional<std::int64_t> m_lastMeterMs;
    std::optional<std::int64_t> m_lastMonoMs;
    std::int64_t m_lastSaveMs = 0;
    bool m_dirty = false;
    // Every owner's change (refill, settings, calibration) and every load passes through a save or a load,
    // which mark the notice stale so that it follows them at the next step.
    bool m_lowStale = true;
    std::int64_t m_lowJudgedMs = 0;
    std::int32_t m_lastBurnState = 0;
    int m_saves = 0;
    bool m_saveFailedTold = false;
    // The last inputs seen, for reports between steps.
    std::int32_t m_power = 15, m_fuel = 0, m_speed = 0;
    std::int64_t m_day = 0;

    struct Calibration {
        CalibrationPhase phase = CalibrationPhase::Idle;
        CalibrationRefusal reason = CalibrationRefusal::None;
        std::int64_t requestedMs = 0;
        std::int64_t startMonoMs = 0;
        std::int64_t startMeterMs = 0;
        std::int64_t measuredMs = 0;
        int fuel = 0;
        std::int32_t speed = 0, power = 0;
    } m_cal;
};

} // namespace records
