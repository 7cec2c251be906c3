/*
 * Samples the plant's temperatures, burner state and auger time on a periodic timer and keeps them
 * as a numbered history, first in memory and then in a ring file. A timer callback or recordNow()
 * goes through recordWith(), which gathers the inputs, turns them into a sample and appends it to
 * the block being filled; a full block, a stop or a flush sends unsaved blocks to the ring.
 * Readers walk the ring and the blocks in memory as one sequence, so samples not yet written are
 * found too. The shared state sits in Core under one mutex, and a timer generation tells a
 * callback whether its recording is still the current one.
 */
#include "records/HistoryRecorder.h"

#include "platform/TimerService.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>

namespace records {
namespace {

using protocol::HistorySample;
using protocol::HistoryTemp;

// The upper limit is one below historyTempAbsent, so a real reading, however high, cannot be taken
// for the marker of an absent sensor.
std::int16_t recordedTemp(std::int32_t t) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(t, std::numeric_limits<std::int16_t>::min(),
                                                              protocol::historyTempAbsent - 1));
}

// Clamps instead of letting the cast wrap: 300 is stored as 255, not 44, and -5 as 0, not 251.
std::uint8_t byte(std::int32_t v) {
    return static_cast<std::uint8_t>(std::clamp<std::int32_t>(v, 0, 255));
}

// Sample numbers count from 1 and follow the block numbers, ten to a block.
std::uint32_t firstNumberOf(std::uint32_t block) {
    // Block 1 starts at sample 1 and block 3 at sample 21. Block 0 does not exist; the unsigned
    // subtraction would wrap for it.
    return (block - 1) * static_cast<std::uint32_t>(historySamplesPerBlock) + 1;
}

} // namespace

// Reads live plant, settings and schedule data without locking, so the caller holds the plant
// lock, as recordWith() does.
HistorySample takeHistorySample(const runtime::PlantState& plant, const settings::UserSettings& user,
                                const schedule::ScheduleState& schedule, platform::Clock::WallTime now,
                                std::uint8_t augerSeconds) {
    HistorySample s;
    // A clock before 1970 is stored as 0, since the field is unsigned. The offset below comes from
    // the unclamped times and stays right even then.
    s.utcSeconds = static_cast<std::uint32_t>(std::max<std::int64_t>(now.utcSeconds, 0));
    s.localOffset = static_cast<std::int32_t>(now.localSeconds - now.utcSeconds);
    const auto set = [&](HistoryTemp t, std::int32_t value) { s.temps[static_cast<std::size_t>(t)] = value; };
    // Without the board the plant keeps its last readings; they are not this minute's.
    const bool link = plant.linkOk != 0;
    const auto reading = [&](std::int32_t t) {
        return link ? recordedTemp(t) : protocol::historyTempNotReceived;
    };
    set(HistoryTemp::Water, reading(plant.waterTemp));
    set(HistoryTemp::Return, reading(plant.returnTemp));
    set(HistoryTemp::Fluegas, reading(plant.fluegasTemp));
    set(HistoryTemp::Room, reading(plant.roomTemp));
    set(HistoryTemp::Outdoor, reading(plant.outdoorTemp));
    set(HistoryTemp::Dhw, reading(plant.dhwTemp));
    set(HistoryTemp::Valve1Water,
        user.VLV1_USEWATER != 0 ? reading(plant.valve1WaterTemp) : protocol::historyTempAbsent);
    set(HistoryTemp::Valve2Water,
        user.VLV2_USEWATER != 0 ? reading(plant.valve2WaterTemp) : protocol::historyTempAbsent);
    // The plant carries only the weather curve's target; 255 there means the plain set-points rule.
    const bool curve = plant.waterTarget != 255;
    const bool period = schedule.scheduleActive && schedule.activePeriod.USE_TWATER;
    // The weather curve wins, then an active schedule period that sets its own water temperature,
    // then the user's set-point. With waterTarget 255 and an active period at 55 the sample holds
    // 55; with waterTarget 60 it holds 60 whatever the schedule says.
    s.waterTarget = byte(curve ? plant.waterTarget : period ? schedule.activePeriod.TWATER : user.TWAT_UST);
    s.burnerPower = byte(plant.burnerPower);
    s.burnState = byte(plant.burnState);
    s.fanPower = byte(plant.fanPower.load());
    s.augerSeconds = augerSeconds;
    s.faults = static_cast<std::uint16_t>(plant.faults);
    s.warnings = static_cast<std::uint16_t>(plant.warnings);
    // Burner, fan, target, faults and warnings are stored with the plant's last values even
    // without the board, so a reader needs this flag to tell whether they were current.
    s.flags = link ? protocol::historyFlagLinkOk : 0;
    return s;
}

// The recorder's state, shared with timer callbacks that may outlive the recorder. The functions
// here do not lock; their callers hold the lock, which is not recursive.
struct HistoryRecorder::Core {
    Core(runtime::AppContext& c, std::filesystem::path file, Durability durability)
        : ctx(c), ring(std::move(file), durability) {}

    struct Block {
        std::uint32_t number = 0;
        std::vector<HistorySample> samples;
        // True while the ring holds the block exactly as it stands here; append() clears it, as
        // the copy on the disk then lacks the new sample.
        bool saved = false;
    };

    runtime::AppContext& ctx;
    // Lets the timer callback hold Core weakly: a callback that comes after the recorder is gone
    // finds nothing to lock and returns.
    std::weak_ptr<Core> self;

    mutable std::mutex lock;
    // Mutable so that the const readers can fetch blocks through it.
    mutable HistoryRing ring;
    // Blocks not yet on the disk, in number order; the last one may be the block being filled (then also
    // when it was written at a stop and is continued).
    std::deque<Block> unsaved;
    std::uint32_t nextBlock = 1;
    // The numbers follow the ring's; until the ring was read they are provisional.
    bool numberedFromRing = false;
    bool running = false;
    // The sample timer; a stop or a new start makes the samples of a callback under way stale.
    platform::CurrentTimer timer;
    AugerRunningTime auger;
    // The auger total at the last sample, from which the next one is measured; empty when the
    // source gave none.
    std::optional<std::int64_t> lastAugerMs;
    std::function<void(const std::string&)> problemLog;
    // Keeps a lasting disk problem from being reported at every attempt; a successful write clears
    // it.
    bool problemTold = false;
    Figures figures;

    void tell(const std::string& line) {
        if (problemTold)
            return;
        problemTold = true;
        if (problemLog)
            problemLog(line);
    }

    // Leaves the ring closed on failure and the numbers provisional, so a later attempt can still
    // renumber the waiting blocks.
    void openRing() {
        switch (ring.open()) {
        case HistoryRing::Opened::Replaced:
            if (problemLog)
                problemLog(
                    "'" + ring.path().string() +
                    "' was not a history ring of this version; it was kept as .old and a new one begun");
            break;
        case HistoryRing::Opened::Failed:
            tell("cannot keep the history in '" + ring.path().string() + "': " + std::strerror(ring.error()) +
                 "; the last hours stay in memory");
            return;
        default:
            break;
        }
        if (!numberedFromRing) {
            // Blocks made while the file could not be read come after what it holds.
            std::uint32_t n = ring.newestBlock() + 1;
            for (Block& b : unsaved)
                b.number = n++;
            // With 40 as the ring's newest block, waiting blocks 1 and 2 become 41 and 42, and the
            // next new block is 43.
            nextBlock = std::max(nextBlock, n);
            numberedFromRing = true;
        }
    }

    // Writes the waiting blocks in number order and stops at the first failure, so a later block
    // does not reach the ring ahead of an earlier one. A closed ring is tried again at each call
    // that has something to write.
    void writeUnsaved() {
        if (std::none_of(unsaved.begin(), unsaved.end(), [](const Block& b) { return !b.saved; }))
            return;
        if (!ring.isOpen())
            openRing();
        for (Block& b : unsaved) {
            if (b.saved)
                continue;
            if (!ring.isOpen() || !ring.writeBlock(b.number, b.samples)) {
                if (ring.error() != 0)
                    tell("cannot write the history to '" + ring.path().string() +
                         "': " + std::strerror(ring.error()) + "; the last hours stay in memory");
                break;
            }
            b.saved = true;
            ++figures.blocksWritten;
            problemTold = false;
        }
        // A last block that is saved but not full stays here to be continued. Written with 4
        // samples at a stop, it is written again under the same number once it has ten, and only
        // then dropped.
        while (!unsaved.empty() && unsaved.front().saved &&
               (unsaved.size() > 1 || unsaved.front().samples.size() == historySamplesPerBlock))
            unsaved.pop_front();
    }

    // The disk is written when a block fills, not for each sample, so up to nine samples exist in
    // memory only until a stop or flush.
    void append(const HistorySample& s) {
        if (unsaved.empty() || unsaved.back().samples.size() == historySamplesPerBlock)
            unsaved.push_back(Block{nextBlock++, {}, false});
        Block& b = unsaved.back();
        b.samples.push_back(s);
        b.saved = false;
        ++figures.samplesRecorded;
        if (b.samples.size() == historySamplesPerBlock)
            writeUnsaved();
        // Bounds the memory while the disk cannot be written: the oldest block goes first, and
        // counts as lost only if it never reached the ring in its present form.
        while (unsaved.size() > historyUnsavedBlocksMax) {
            if (!unsaved.front().saved)
                ++figures.blocksLost;
            unsaved.pop_front();
        }
    }

    // Rounds to the nearest second and caps at 60: 12,499 ms gives 12 and 12,500 ms gives 13. A
    // missing total, or one lower than the last because the counter began anew, gives the unknown
    // marker. The baseline moves in every case, so after one missing total the following sample is
    // unknown as well.
    std::uint8_t augerSecondsSince(std::optional<std::int64_t> totalMs) {
        std::uint8_t seconds = protocol::historyAugerUnknown;
        if (totalMs && lastAugerMs && *totalMs >= *lastAugerMs)
            seconds =
                static_cast<std::uint8_t>(std::min<std::int64_t>((*totalMs - *lastAugerMs + 500) / 1000, 60));
        lastAugerMs = totalMs;
        return seconds;
    }

    // Visits every block kept, oldest first, with its samples read on demand. visit(number, info, read)
    // returns false to stop.
    template <typename Visit>
    void forEachBlock(Visit&& visit) const {
        // Blocks held in memory are visited from there, since that copy may have more samples than
        // the one on the disk. Ending the ring's walk before the first of them keeps a block from
        // being visited twice.
        const std::uint32_t firstUnsaved =
            unsaved.empty() ? std::numeric_limits<std::uint32_t>::max() : unsaved.front().number;
        const std::uint32_t newest = ring.newestBlock();
        if (ring.isOpen() && newest > 0) {
            // The ring keeps the last historyBlockCount numbers: when the newest is five above
            // that count, the oldest is 6.
            const std::uint32_t oldest =
                newest >= historyBlockCount ? newest - static_cast<std::uint32_t>(historyBlockCount) + 1 : 1;
            for (std::uint32_t n = oldest; n <= newest && n < firstUnsaved; ++n) {
                const HistoryRing::BlockInfo* info = ring.info(n);
                if (!info)
                    continue;
                // Passing a reader instead of the samples lets a visitor judge a block by its info
                // and skip the file access.
                if (!visit(n, *info, [this, n] { return ring.readBlock(n); }))
                    return;
            }
        }
        for (const Block& b : unsaved) {
            if (b.samples.empty())
                continue;
            HistoryRing::BlockInfo info;
            info.number = b.number;
            info.count = static_cast<std::uint8_t>(b.samples.size());
            // Starting from the opposite extremes lets the first sample set both ends. The whole
            // block is searched because a clock that was set back leaves the times out of order.
            info.minUtc = info.minLocal = std::numeric_limits<std::int64_t>::max();
            info.maxUtc = info.maxLocal = std::numeric_limits<std::int64_t>::min();
            for (const auto& s : b.samples) {
                info.minUtc = std::min<std::int64_t>(info.minUtc, s.utcSeconds);
                info.maxUtc = std::max<std::int64_t>(info.maxUtc, s.utcSeconds);
                info.minLocal = std::min(info.minLocal, s.localSeconds());
                info.maxLocal = std::max(info.maxLocal, s.localSeconds());
            }
            if (!visit(b.number, info, [&b] { return b.samples; }))
                return;
        }
    }
};

HistoryRecorder::HistoryRecorder(runtime::AppContext& ctx, std::filesystem::path file, Durability durability)
    : m_core(std::make_shared<Core>(ctx, std::move(file), durability)) {
    // Set here because the shared pointer does not exist yet while Core's own constructor runs.
    m_core->self = m_core;
    // The default source refers to the context, which therefore has to outlive the recorder.
    m_core->auger = [&ctx]() -> std::optional<std::int64_t> { return ctx.augerMeter.totalMs(); };
}

HistoryRecorder::~HistoryRecorder() {
    stop();
}

// Best set before start(): the next sample subtracts the last total seen, and totals from two
// different sources have no meaningful difference.
void HistoryRecorder::setAugerRunningTime(AugerRunningTime source) {
    std::lock_guard lock(m_core->lock);
    m_core->auger = std::move(source);
}

// The log is called with the recorder's lock held, so it must not call back into the recorder;
// that would deadlock.
void HistoryRecorder::setProblemLog(std::function<void(const std::string&)> log) {
    std::lock_guard lock(m_core->lock);
    m_core->problemLog = std::move(log);
}

// Works in two locked sections, with the auger source called between them so that foreign code
// does not run under the recorder's lock. Setting running in the first section makes a second
// start() return at once.
void HistoryRecorder::start() {
    Core& core = *m_core;
    AugerRunningTime auger;
    {
        std::lock_guard lock(core.lock);
        if (core.running)
            return;
        if (!core.ring.isOpen())
            core.openRing();
        // A block started before the last stop is filled up rather than leaving its slot half empty.
        const std::uint32_t newest = core.ring.newestBlock();
        const HistoryRing::BlockInfo* info = core.ring.info(newest);
        // If the ring's newest block is 57 with 4 samples, it is loaded as already saved and the
        // next sample becomes its fifth, number 565. When no samples come back, recording goes on
        // in block 58 instead.
        if (core.unsaved.empty() && info && info->count < historySamplesPerBlock) {
            auto samples = core.ring.readBlock(newest);
            if (!samples.empty())
                core.unsaved.push_back(Core::Block{newest, std::move(samples), true});
        }
        core.nextBlock = std::max(core.nextBlock, newest + 1);
        core.running = true;
        auger = core.auger;
    }
    // The first minute's auger time is measured from here.
    const auto total = auger ? auger() : std::nullopt;
    std::lock_guard lock(core.lock);
    if (!core.running || core.timer.id != platform::kNoTimer)
        return; // stopped, or started by another thread, meanwhile
    core.lastAugerMs = total;
    // The callback carries this number, so one left over from an earlier start no longer matches
    // and records nothing.
    const std::uint64_t generation = ++core.timer.generation;
    core.timer.id = core.ctx.timers().startTimer(
        historySamplePeriodMs, platform::TimerKind::Periodic, [weak = core.self, generation] {
            const auto c = weak.lock();
            if (!c)
                return;
            bool current = false;
            {
                // The lock is released again before recordWith(), which takes it itself.
                std::lock_guard lock(c->lock);
                current = c->running && c->timer.generation == generation;
            }
            if (current)
                HistoryRecorder::recordWith(*c, generation);
        });
}

void HistoryRecorder::stop() {
    Core& core = *m_core;
    std::lock_guard lock(core.lock);
    if (core.running) {
        core.running = false;
        core.timer.cancel(core.ctx.timers());
    }
    // Also runs when no timer was started, because recordNow() can leave samples waiting without
    // one.
    core.writeUnsaved();
}

// Records an extra sample, with or without a running timer. It moves the auger baseline too, so
// the next periodic sample covers only the time since this one.
void HistoryRecorder::recordNow() {
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_core->lock);
        generation = m_core->timer.generation;
    }
    recordWith(*m_core, generation);
}

// The auger source and the plant are read before the recorder's lock is taken for the append, so
// the plant lock and the recorder's lock are not held together here. The generation is checked
// again at the end because a stop can come in between.
void HistoryRecorder::recordWith(Core& core, std::uint64_t generation) {
    AugerRunningTime auger;
    {
        std::lock_guard lock(core.lock);
        auger = core.auger;
    }
    const auto total = auger ? auger() : std::nullopt;
    HistorySample sample;
    {
        runtime::PlantLockGuard plant(core.ctx);
        sample = takeHistorySample(core.ctx.plant, core.ctx.settings.user, core.ctx.schedule,
                                   core.ctx.clock().wallTime(), protocol::historyAugerUnknown);
    }
    std::lock_guard lock(core.lock);
    // A stop between the timer's check and here ends the recording; its last sample is not taken.
    if (core.timer.generation != generation)
        return;
    // Filled in only after the generation check, so a discarded sample does not move the auger
    // baseline.
    sample.augerSeconds = core.augerSecondsSince(total);
    core.append(sample);
}

// Writes a partly filled block too; it stays in memory and is written again as it grows.
void HistoryRecorder::flush() {
    std::lock_guard lock(m_core->lock);
    m_core->writeUnsaved();
}

// Both limits are included. Samples come in the order recorded, which is not the order of time if
// the clock was set back. The lock is held during the file reads, so a new sample waits for them.
std::vector<HistorySample> HistoryRecorder::samples(std::int64_t fromUtc, std::int64_t toUtc) const {
    std::vector<HistorySample> out;
    std::lock_guard lock(m_core->lock);
    m_core->forEachBlock([&](std::uint32_t, const HistoryRing::BlockInfo& info, const auto& read) {
        // Ruling a block out by its time range saves reading it; a block that only overlaps the
        // range still has its samples checked one by one.
        if (info.maxUtc < fromUtc || info.minUtc > toUtc)
            return true;
        for (const HistorySample& s : read())
            if (s.utcSeconds >= fromUtc && s.utcSeconds <= toUtc)
                out.push_back(s);
        return true;
    });
    return out;
}

// Goes over the blocks twice: first by their infos alone to find the oldest and newest numbers,
// then to collect samples from the requested start until the page is full.
protocol::HistoryPage HistoryRecorder::page(const protocol::HistoryRequest& request) const {
    using protocol::HistoryFrom;
    protocol::HistoryPage page;
    const std::size_t limit = std::min<std::size_t>(request.maxSamples, protocol::historyPageMaxSamples);
    std::lock_guard lock(m_core->lock);
    const Core& core = *m_core;

    std::int64_t newestUtc = std::numeric_limits<std::int64_t>::min();
    std::uint32_t newestNumber = 0;
    bool haveOldest = false;
    core.forEachBlock([&](std::uint32_t n, const HistoryRing::BlockInfo& info, const auto&) {
        if (!haveOldest) {
            page.oldestNumber = firstNumberOf(n);
            haveOldest = true;
        }
        // Overwritten at each block, so the last one visited, the newest, decides. With 4 samples
        // in block 57 the newest number is 564.
        newestUtc = info.maxUtc;
        newestNumber = firstNumberOf(n) + info.count - 1;
        return true;
    });
    if (!haveOldest) {
        // Nothing recorded yet: the next sample will be the first. (Without a newest sample "seconds back
        // from it" has no meaning, and subtracting from the marker would overflow.)
        page.firstNumber = page.nextNumber = 1;
        return page;
    }
    const std::int64_t cutoff = newestUtc - request.value;

    bool started = false;
    core.forEachBlock([&](std::uint32_t n, const HistoryRing::BlockInfo& info, const auto& read) {
        if (!started) {
            // Skips blocks that end before the start without reading them. For number 25, blocks 1
            // and 2 end at 10 and 20 and are passed over; block 3 is read and its samples 21 to 24
            // are dropped below. A number older than what is kept starts at the oldest sample.
            const bool before = request.from == HistoryFrom::Number
                                    ? firstNumberOf(n) + info.count - 1 < request.value
                                : request.from == HistoryFrom::LocalTime ? info.maxLocal < request.value
                                                                         : info.maxUtc < cutoff;
            if (before)
                return true;
        }
        const auto samples = read();
        for (std::size_t i = 0; i < samples.size() && page.samples.size() < limit; ++i) {
            const std::uint32_t number = firstNumberOf(n) + static_cast<std::uint32_t>(i);
            if (!started) {
                const HistorySample& s = samples[i];
                // Only the first sample is tested. Everything after it is taken in number order,
                // even if a clock set back gives it an earlier time.
                started = request.from == HistoryFrom::Number      ? number >= request.value
                          : request.from == HistoryFrom::LocalTime ? s.localSeconds() >= request.value
                                                                   : s.utcSeconds >= cutoff;
                if (!started)
                    continue;
                page.firstNumber = number;
            }
            page.samples.push_back(samples[i]);
            // The number to ask for to get the following page.
            page.nextNumber = number + 1;
        }
        return page.samples.size() < limit;
    });
    if (page.samples.empty()) {
        // Nothing matched, so the page points just past the newest sample, and a request from that
        // number finds the next one recorded.
        page.nextNumber = newestNumber + 1;
        page.firstNumber = page.nextNumber;
    }
    return page;
}

HistoryRecorder::Figures HistoryRecorder::figures() const {
    std::lock_guard lock(m_core->lock);
    Figures f = m_core->figures;
    // The ring counts its own bytes; the other figures are kept in Core.
    f.bytesWritten = m_core->ring.bytesWritten();
    return f;
}

} // namespace records
