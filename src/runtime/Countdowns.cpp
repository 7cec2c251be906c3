#include "runtime/Countdowns.h"

#include "platform/Sync.h"

#include <array>
#include <atomic>
#include <functional>
#include <mutex>

namespace runtime {

// Shared with the periodic timer through a weak pointer, so a tick that races the destructor finds the
// block closed instead of touching freed memory.
struct Countdowns::Core {
    Core(platform::TimerService& t, platform::LockMode locks) : timers(t), countdownLock(locks) {}

    platform::TimerService& timers;
    std::weak_ptr<Core> self;

    mutable platform::RecursiveLock countdownLock;
    bool closed = false;
    // A tick of a stopped or restarted timer must not count.
    platform::CurrentTimer timer;
    // Atomic so that testing a slot needs no lock.
    std::array<std::atomic<std::int32_t>, kCountdownSlotCount> slots{};

    void disarm() { timer.cancel(timers); }
};

Countdowns::Countdowns(platform::TimerService& timers, platform::LockMode locks)
    : m_core(std::make_shared<Core>(timers, locks)) {
    m_core->self = m_core;
}

Countdowns::~Countdowns() {
    std::lock_guard lock(m_core->countdownLock);
    m_core->closed = true;
    m_core->disarm();
}

void Countdowns::start() {
    Core& core = *m_core;
    std::lock_guard lock(core.countdownLock);
    if (core.closed)
        return;
    core.disarm();
    for (auto& slot : core.slots)
        slot.store(0, std::memory_order_relaxed);
    const std::uint64_t generation = core.timer.generation;
    std::function<void()> onTick;
    if (core.countdownLock.mode() == platform::LockMode::OneThread) {
        // One thread fires the ticks and destroys the block, whose destructor cancels the timer: no tick can
        // outlive it, so the tick holds it directly, without the weak pointer's atomic reference counts (a
        // time warp ticks once a simulated second).
        onTick = [&core, generation] { tickHeld(core, generation); };
    } else {
        onTick = [weak = core.self, generation] { tick(weak, generation); };
    }
    core.timer.id = core.timers.startTimer(kTickMs, platform::TimerKind::Periodic, std::move(onTick));
}

void Countdowns::stop() {
    std::lock_guard lock(m_core->countdownLock);
    m_core->disarm();
}

void Countdowns::arm(CountdownSlot slot, std::int32_t seconds) {
    if (slot >= kCountdownSlotCount)
        return;
    std::lock_guard lock(m_core->countdownLock);
    m_core->slots[slot].store(seconds > 0 ? seconds : 0, std::memory_order_relaxed);
}

std::int32_t Countdowns::remaining(CountdownSlot slot) const {
    if (slot >= kCountdownSlotCount)
        return 0;
    return m_core->slots[slot].load(std::memory_order_relaxed);
}

void Countdowns::tick(const std::weak_ptr<Core>& weak, std::uint64_t generation) {
    if (const std::shared_ptr<Core> held = weak.lock())
        tickHeld(*held, generation);
}

void Countdowns::tickHeld(Core& core, std::uint64_t generation) {
    std::lock_guard lock(core.countdownLock);
    if (core.closed || generation != core.timer.generation)
        return;
    for (auto& slot : core.slots) {
        const std::int32_t left = slot.load(std::memory_order_relaxed);
        if (left != 0)
            slot.store(left - 1, std::memory_order_relaxed);
    }
}

} // namespace runtime
