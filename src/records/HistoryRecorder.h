#pragma once

#include "platform/Clock.h"
#include "protocol/History.h"
#include "records/HistoryRing.h"
#include "runtime/AppContext.h"
#include "schedule/ActivePeriod.h"
#include "settings/Settings.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace records {

inline constexpr std::int64_t historySamplePeriodMs = 60'000;
// Blocks that could not be written (a full or read-only disk) are kept in memory up to six hours, the
// oldest dropped first, and written when the disk takes them again.
inline constexpr std::size_t historyUnsavedBlocksMax = 36;

// The running time of the auger as one counter since the panel started, in milliseconds (the context's auger
// meter); the history takes the difference over each minute. Empty while the counter cannot say.
using AugerRunningTime = std::function<std::optional<std::int64_t>()>;

// One minute's sample of the plant as it stands. Caller holds plantLock. augerSeconds: the auger's running
// time in the minute, or protocol::historyAugerUnknown. The water set-point is the one in force: the weather
// curve's, else the thermostat period's, else the owner's.
protocol::HistorySample takeHistorySample(const runtime::PlantState& plant, const settings::UserSettings& user,
                                          const schedule::ScheduleState& schedule, platform::Clock::WallTime now,
                                          std::uint8_t augerSeconds);

// Records a sample of the plant once a minute into the history ring in the device folder, ten samples to a
// block: a full block is written at once, a started one at stop(). A power cut therefore loses at most the
// block being filled. Takes time only from the context's clock and timer service, so it runs in the panel
// (on the timer thread) and in the simulator's time warp alike.
//
// Threads: the timer callback and stop() write; the UI and network threads read (samples(), page()) at
// any time. Everything is under the recorder's own lock, which is taken after plantLock and never before
// it.
class HistoryRecorder {
public:
    struct Figures {
        std::uint64_t samplesRecorded = 0;
        std::uint64_t blocksWritten = 0;
        std::uint64_t bytesWritten = 0; // to the ring file, its creation included
        std::uint64_t blocksLost = 0;   // unsaved blocks dropped while the disk refused them
    };

    // ctx: not owned, outlives the recorder. file: the ring (normally deviceDir / historyFileName).
    HistoryRecorder(runtime::AppContext& ctx, std::filesystem::path file,
                    Durability durability = Durability::Synced);
    // Stops (writing the started block) when still running.
    ~HistoryRecorder();
    HistoryRecorder(const HistoryRecorder&) = delete;
    HistoryRecorder& operator=(const HistoryRecorder&) = delete;

    // The auger counter to take the minute's running time from: the context's auger meter unless replaced;
    // an empty one makes the field "unknown".
    void setAugerRunningTime(AugerRunningTime source);
    // Where problems with the ring file are told, one line each; once until the file works again.
    void setProblemLog(std::function<void(const std::string&)> log);

    // Opens (or makes) the ring and arms the minute timer. The first sample is taken a minute later.
    void start();
    // Disarms the timer and writes the started block. A timer callback under way is waited for.
    void stop();
    // Takes one sample now, as the timer does; writes the block when it is full.
    void recordNow();
    // Writes every unsaved block now.
    void flush();

    // Every sample kept whose UTC stamp lies in [fromUtc, toUtc], in the order they were recorded.
    std::vector<protocol::HistorySample> samples(std::int64_t fromUtc, std::int64_t toUtc) const;
    // One page of the remote read: at most min(maxSamples, protocol::historyPageMaxSamples) samples.
    protocol::HistoryPage page(const protocol::HistoryRequest& request) const;

    Figures figures() const;

private:
    struct Core;
    static void recordWith(Core& core, std::uint64_t generation);
    std::shared_ptr<Core> m_core;
};

} // namespace records
