#include "control/Controller.h"

#include "control/Alarms.h"
#include "control/Combustion.h"
#include "control/Pumps.h"
#include "control/Regulation.h"
#include "control/Valves.h"
#include "schedule/ActivePeriod.h"

namespace control {

using namespace runtime;

std::uint8_t savedStateCode(std::int32_t burnState) {
    switch (burnState) {
    case kStateIgnition:
        return 4;
    case kStateBurning:
    case kStateRevive:
        return 2;
    case kStatePause:
        return 3;
    default:
        return 1;
    }
}

std::int32_t restoredBurnState(std::uint8_t code) {
    switch (code) {
    case 4:
        return kStateIgnition;
    case 2:
        return kStateBurning;
    case 3:
        return kStatePause;
    default:
        return kStateStop;
    }
}

Controller::Controller(runtime::AppContext& context) : ctx(context) {}

void Controller::start() {
    {
        PlantLockGuard lock(ctx);
        ctx.plant.burnState = kStateStop;
    }
    ctx.countdowns.start();
    m_memoryOpen = ctx.savedState().open();
    std::int32_t state = kStateStop;
    std::uint8_t code = 0;
    if (m_memoryOpen && ctx.savedState().readByte(0, code))
        state = restoredBurnState(code);
    PlantLockGuard lock(ctx);
    ctx.plant.burnState = state;
    // A restored state is entered afresh: its handler starts its sequence from the beginning.
    ctx.plant.controlFlags |= kFlagStateEntered;
    st.lastSavedState = state;
}

void Controller::saveStateIfChanged() {
    std::int32_t state;
    {
        PlantLockGuard lock(ctx);
        state = ctx.plant.burnState;
        if (state == st.lastSavedState)
            return;
        // A failed write is not retried until the next change of state.
        st.lastSavedState = state;
    }
    // The memory write waits for the medium, so it runs outside plantLock.
    if (m_memoryOpen)
        ctx.savedState().writeByte(0, savedStateCode(state));
}

bool Controller::runCycle() {
    saveStateIfChanged();
    PlantLockGuard lock(ctx);
    auto& p = ctx.plant;
    if (!p.linkOk)
        return false;

    schedule::evaluateSchedule(ctx.schedule, ctx.thermostat, ctx.scheduleLock, ctx.clock());
    pumpStep(*this);
    valveStep(*this, 1);
    if (p.boardVariant != kVariant2200)
        valveStep(*this, 2);
    dhwIdleWatch(*this);
    updateWaterTrend(st.waterTrend, p.waterTempQ);
    warningStep(*this);
    faultStep(*this);
    alarmSoundStep(*this);

    if (p.faults & ~kNonStoppingFaults) {
        // The state is kept: the boiler returns to it, from the start of its sequence, when the fault clears.
        p.controlFlags |= kFlagStateEntered;
        ctx.auger.stopAuger();
        p.fanPower = 0;
        p.exhaustFanPower = 0;
        ctx.notifyUi();
        return true;
    }
    switch (ctx.settings.user.BURN_MODE) {
    case 1:
        semiAutomaticStep(*this);
        break;
    case 2:
        p.fanPower = 0;
        p.exhaustFanPower = 0;
        ctx.auger.stopAuger();
        break;
    default:
        automaticStep(*this);
        break;
    }
    // A hopper with its lid open is never fed, whatever the state asks: fuel pushed up to an open hopper, and
    // a hand in it, are what the lid contact is for. The state goes on; its pattern resumes once the lid is
    // shut.
    if (p.boardStatus & kStatusHopperOpen)
        ctx.auger.stopAuger();
    return true;
}

void Controller::run(const std::function<void()>& afterCycle) {
    start();
    do {
        runCycle();
        if (afterCycle)
            afterCycle();
    } while (ctx.stop.sleepFor(ctx.clock().realDuration(1000)));
    ctx.countdowns.stop();
}

bool Controller::request(StateRequest r) {
    PlantLockGuard lock(ctx);
    return applyStateRequest(*this, r);
}

} // namespace control
