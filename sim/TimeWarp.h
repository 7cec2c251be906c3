#pragma once

#include "control/Controller.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"
#include "records/FuelRecords.h"
#include "records/HistoryRecorder.h"
#include "runtime/AppContext.h"
#include "runtime/BoardFrames.h"
#include "settings/Settings.h"
#include "sim/PlantModel.h"
#include "sim/Scenario.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace sim {

// The settings a scenario runs with: factory values, the boiler size and the plant's circuits as the
// installer and the owner would set them, then the scenario's own service and user lines, then the loaders'
// repair passes.
settings::Settings scenarioSettings(const Scenario& scenario);

struct ValueStats {
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double sum = 0;
    std::int64_t count = 0;

    void add(double v);
    double mean() const { return count ? sum / static_cast<double>(count) : 0.0; }
};

// One row of the timeline: the panel's decisions and the plant's truth at one moment.
struct TimelineRow {
    std::int64_t ms = 0;
    std::int32_t burnState = 0;
    std::uint32_t faults = 0;
    std::uint32_t warnings = 0;
    std::int32_t linkOk = 0;
    std::int32_t burnerPower = 0;
    std::int32_t waterTarget = 0;
    double augerShare = 0; // part of the row's interval the auger turned
    BoardOutputs outputs;
    PlantPhysics physics;
    FireCondition fire = FireCondition::Out;
};

struct RunSummary {
    std::int64_t simulatedMs = 0;
    std::array<std::int64_t, 7> msInState{}; // by burnState
    double fuelBurnedKg = 0;
    double fuelFedKg = 0;
    double fuelSpilledKg = 0;
    double fuelCountedKg = 0; // what the panel's fuel records booked, every fuel together
    double heatReleasedJ = 0;
    ValueStats water;
    ValueStats room;
    ValueStats tank;
    std::uint32_t faultsSeen = 0;
    std::uint32_t warningsSeen = 0;
    int ignitions = 0;       // entries into the ignition state
    int ignitionsFailed = 0; // ignitions that ended stopped
    int pauses = 0;          // entries into the pause state
    int burnerHolds = 0;     // times burning held the burner back at its target
    std::int64_t linkDownMs = 0;
    std::int32_t finalState = 0;
};

// The control core of the panel and the plant model stepped together on one thread in virtual time, with no
// serial port: each simulated second the board's frame goes through the panel's own frame decoder, the
// controller runs one cycle, and the plant runs on with the outputs the panel's command frame would carry,
// stepped at every timer event so that each auger pulse feeds exactly its length.
class TimeWarp {
public:
    explicit TimeWarp(const Scenario& scenario);
    ~TimeWarp();

    TimeWarp(const TimeWarp&) = delete;
    TimeWarp& operator=(const TimeWarp&) = delete;

    using RowSink = std::function<void(const TimelineRow&)>;

    // Records the panel's history into dir's ring from now on, as the panel would, with UTC stamps
    // utcOffsetSeconds behind the local time; the started block is written when the run ends. False (error
    // set) when dir cannot be made.
    bool recordHistory(const std::filesystem::path& dir, std::int64_t utcOffsetSeconds, std::string& error);

    // Runs to the end of the scenario (or its quit event), handing every timeline row to onRow.
    const RunSummary& run(const RowSink& onRow = {});
    // Runs whole seconds (or up to the end); for tests that look between steps.
    void runSeconds(std::int64_t seconds, const RowSink& onRow = {});

    bool finished() const { return m_finished; }
    std::int64_t nowMs() const { return m_nowMs; }
    const RunSummary& summary() const { return m_summary; }
    TimelineRow currentRow();

    PlantModel& plant() { return m_plant; }
    runtime::AppContext& context() { return m_ctx; }
    control::Controller& controller() { return m_controller; }
    records::FuelRecords& fuel() { return m_fuel; }
    platform::RecordingSoundService& sound() { return m_sound; }

private:
    void oneSecond(const RowSink& onRow);
    void applyEvent(const WorldCommand& c);
    void deliverBoardFrame();
    // Steps the plant up to the clock with the outputs it had, then takes the panel's current outputs.
    void syncPlant();
    void collect();
    void finish(const RowSink& onRow);

    // What the last command frame was built from.
    struct CommandInputs {
        std::uint16_t variant = 0;
        runtime::BoardOutputs outputs;
        runtime::AugerDrive drive;

        bool operator==(const CommandInputs&) const = default;
    };

    Scenario m_scenario;
    platform::VirtualClock m_clock;
    platform::MemorySavedStateMemory m_savedState;
    platform::MemoryKeyValueStore m_keyValues;
    platform::RecordingSoundService m_sound;
    platform::RecordingDeviceControl m_device;
    runtime::AppContext m_ctx;
    control::Controller m_controller;
    // In memory only: a run leaves no file behind.
    records::FuelRecords m_fuel{m_ctx, {}};
    PlantModel m_plant;
    SensorSample m_sample; // the board's latest measurement, kept so that each one need not be cleared first
    std::unique_ptr<records::HistoryRecorder> m_history;

    std::int64_t m_nowMs = 0;   // whole seconds of the run
    std::int64_t m_plantMs = 0; // how far the plant has been stepped
    std::size_t m_nextEvent = 0;
    std::int64_t m_silentUntilMs = 0;
    std::int64_t m_lastFrameMs = 0;
    std::int64_t m_nextRowMs = 0;
    std::int64_t m_augerMs = 0; // auger time since the last row
    std::int64_t m_lastRowMs = 0;
    std::int32_t m_lastState = -1;
    std::int32_t m_lastHeld = 0;
    bool m_finished = false;
    std::optional<CommandInputs> m_lastCommand;
    RunSummary m_summary;
};

// The timeline as CSV: a header line and one line per row.
std::string timelineCsvHeader();
std::string timelineCsvRow(const TimelineRow& row);
// The summary as aligned text lines.
std::string formatSummary(const RunSummary& summary);
std::string_view burnStateName(std::int32_t state);

} // namespace sim
