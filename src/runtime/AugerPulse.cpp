/*
 * Runs a pause-and-feed pattern by arming a one-shot timer for each phase and switching the shared
 * augerOn word when it expires. startAuger stores the times and arms the first phase; expire then
 * flips the output, counts finished feed phases and arms the next one, until the count runs out or
 * stopAuger, reset or close ends the pattern. The current phase is not stored separately: augerOn
 * itself tells it. Callers and the timer callback change the pattern under augerLock.
 */
#include "runtime/AugerPulse.h"

#include "platform/Sync.h"

#include <atomic>
#include <mutex>

namespace runtime {

// Shared with the armed timer through a weak pointer, so a callback that races the destructor finds the
// generator closed instead of touching freed memory.
struct AugerPulse::Core {
    Core(platform::TimerService& t, platform::SharedWord<std::int32_t>& on, ChangeHandler change,
         platform::LockMode locks)
        : timers(t), augerOn(on), onChange(std::move(change)), augerLock(locks) {}

    platform::TimerService& timers;
    platform::SharedWord<std::int32_t>& augerOn;
    ChangeHandler onChange;
    std::weak_ptr<Core> self;

    mutable platform::RecursiveLock augerLock;
    bool closed = false;
    Pattern state;
    // An expiry acts only when it belongs to the timer armed last.
    platform::CurrentTimer timer;

    std::int32_t readAugerOn() const { return augerOn.load(); }
    void setAugerOn(std::int32_t v) { augerOn.store(v); }
    void changed() {
        if (onChange)
            onChange();
    }
    void disarm() { timer.cancel(timers); }
};

AugerPulse::AugerPulse(platform::TimerService& timers, platform::SharedWord<std::int32_t>& augerOn,
                       ChangeHandler onChange, platform::LockMode locks)
    : m_core(std::make_shared<Core>(timers, augerOn, std::move(onChange), locks)) {
    // Weak, so that Core does not keep itself alive; arm copies it into the timer callback.
    m_core->self = m_core;
}

AugerPulse::~AugerPulse() {
    std::lock_guard lock(m_core->augerLock);
    m_core->closed = true;
    m_core->disarm();
}

void AugerPulse::close() {
    Core& core = *m_core;
    std::lock_guard lock(core.augerLock);
    core.closed = true;
    core.disarm();
    if (core.state.running) {
        core.state.running = false;
        core.setAugerOn(0);
    }
}

void AugerPulse::reset() {
    std::lock_guard lock(m_core->augerLock);
    m_core->disarm();
    m_core->state = Pattern{};
}

// Called with augerLock held, so the new timer's expiry cannot proceed before its id is stored.
// The raised generation makes an earlier timer's callback that still waits for the lock return
// without acting.
void AugerPulse::arm(Core& core, std::int64_t delayMs) {
    const std::uint64_t generation = ++core.timer.generation;
    core.timer.id = core.timers.startTimer(delayMs, platform::TimerKind::OneShot,
                                           [weak = core.self, generation] { expire(weak, generation); });
}

void AugerPulse::startAuger(std::int32_t onTenths, std::int32_t offTenths, std::int32_t count) {
    if (onTenths <= 0 || count == 0)
        return;
    // A negative pause cannot be timed: it means no pause. Only -1 is documented as endless, but any other
    // negative count would never count down to 0 either.
    if (offTenths < 0)
        offTenths = 0;
    if (count < 0)
        count = kEndless;
    Core& core = *m_core;
    std::lock_guard lock(core.augerLock);
    if (core.closed)
        return;
    // Widened before multiplying: 30000000 tenths become 3000000000 ms, more than a signed 32-bit
    // value holds.
    core.state.onMs = std::int64_t{onTenths} * 100;
    core.state.offMs = std::int64_t{offTenths} * 100;
    core.state.repeatsLeft = count;
    if (core.state.running)
        return;
    core.state.running = true;
    // A pattern with a pause begins with it: startAuger(20, 50, 3) on an idle generator pauses
    // 5000 ms and feeds 2000 ms three times, ending after 21 s with the auger off.
    if (core.state.offMs != 0) {
        core.setAugerOn(0);
        arm(core, core.state.offMs);
    } else {
        core.setAugerOn(1);
        arm(core, core.state.onMs);
    }
    core.changed();
}

void AugerPulse::stopAuger() {
    Core& core = *m_core;
    std::lock_guard lock(core.augerLock);
    if (!core.state.running || core.closed)
        return;
    core.disarm();
    core.state.running = false;
    core.setAugerOn(0);
    core.changed();
}

void AugerPulse::expire(const std::weak_ptr<Core>& weak, std::uint64_t generation) {
    // Declared before the lock guard, so augerLock is released before this reference to Core is
    // dropped.
    const std::shared_ptr<Core> held = weak.lock();
    if (!held)
        return;
    Core& core = *held;
    std::lock_guard lock(core.augerLock);
    if (core.closed || !core.state.running || generation != core.timer.generation)
        return;
    core.timer.id = platform::kNoTimer;
    if (core.readAugerOn() == 1) {
        core.setAugerOn(0);
        // Counted when a feed phase ends, so a count set by a retune during feeding includes the
        // phase under way.
        if (core.state.repeatsLeft != kEndless) {
            --core.state.repeatsLeft;
            if (core.state.repeatsLeft == 0) {
                core.state.running = false;
                core.changed();
                return;
            }
        }
        arm(core, core.state.offMs);
    } else {
        core.setAugerOn(1);
        arm(core, core.state.onMs);
    }
    core.changed();
}

bool AugerPulse::running() const {
    std::lock_guard lock(m_core->augerLock);
    return m_core->state.running;
}

AugerPulse::Pattern AugerPulse::pattern() const {
    std::lock_guard lock(m_core->augerLock);
    return m_core->state;
}

} // namespace runtime
