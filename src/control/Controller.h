#pragma once

#include "control/ControlState.h"
#include "runtime/AppContext.h"

#include <cstdint>
#include <functional>

namespace control {

// The state requests: the one way for screens, remote commands and the expansion link to change burnState.
enum class StateRequest : std::int32_t {
    BurnModeChanged = 0,
    ManualLightUp = 1,
    StartIgnition = 2,
    HandOverToAutomatic = 3,
    Stop = 4,
    RemoteStart = 5,
    RemoteStop = 6,
    BeginFuelLoading = 7,
    EndFuelLoading = 8,
};

// Saved-state codes of the combustion state, kept in byte 0 of the saved-state memory.
std::uint8_t savedStateCode(std::int32_t burnState);
std::int32_t restoredBurnState(std::uint8_t code);

// The boiler logic: once a second it runs the whole cycle on the live plant state under plantLock. The same
// object runs on its own thread in the panel (run()) and stepped single-threaded under virtual time in tests
// and the simulator (start() once, then runCycle() and advance the clock by a second).
class Controller {
public:
    // ctx: not owned; must outlive the controller.
    explicit Controller(runtime::AppContext& ctx);

    // Thread start: state 0, the countdowns, and the combustion state restored from the saved-state memory.
    void start();
    // One cycle without the sleep. Returns false when the board link is down and nothing ran.
    bool runCycle();
    // The control thread's body: start, then a cycle a second until ctx.stop is requested. afterCycle runs
    // after every cycle, also one that found the link down (the loop itself is alive): the service watchdog
    // is fed from there, so a cycle that hangs stops the keep-alives.
    void run(const std::function<void()>& afterCycle = {});

    // Applies a state request under plantLock; answers whether it was accepted.
    bool request(StateRequest r);

    runtime::AppContext& ctx;
    // Guarded by plantLock.
    ControlState st;

    // Whether the saved-state memory could be opened at start.
    bool savedStateAvailable() const { return m_memoryOpen; }

private:
    void saveStateIfChanged();
    bool m_memoryOpen = false;
};

} // namespace control
