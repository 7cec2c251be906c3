// Cost of one control cycle with the automatic burner feeding, the pumps and both valves working.
#include "control/Controller.h"
#include "platform/DeviceControl.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/VirtualClock.h"

#include <benchmark/benchmark.h>

namespace {

// Members are constructed in the order they are declared. ctx is built from the services above it
// and controller from ctx, so neither may move up.
struct Rig {
    platform::VirtualClock clock;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::NullSoundService sound;
    platform::RecordingDeviceControl device;
    runtime::AppContext ctx{{clock, clock, savedState, keyValues, sound, device}, runtime::AppPaths{}};
    control::Controller controller{ctx};

    Rig() {
        auto& p = ctx.plant;
        runtime::resetPlantReadings(p);
        p.waterTemp = 62;
        // The Q fields carry the same temperature times four (62 gives 248, 21 gives 84), so
        // change both of a pair together.
        p.waterTempQ = 62 * 4;
        p.fluegasTemp = 160;
        p.returnTemp = 50;
        p.roomTemp = 21;
        p.roomTempQ = 21 * 4;
        p.outdoorTemp = -5;
        p.dhwTemp = 50;
        p.valve1WaterTemp = 35;
        p.valve2WaterTemp = 30;
        p.valveAirTemp = 20;
        p.boardVariant = runtime::kVariant1100;
        p.linkOk = 1;
        auto& u = ctx.settings.user;
        u.HEAT_MODE = 1;
        u.USE_WHETHER = 1;
        u.VLV1_MODE = 2;
        u.VLV2_MODE = 1;
        // Written before start(), so that the controller finds this byte already in place.
        savedState.bytes[0] = 2; // burning
        controller.start();
    }
};

void BM_ControlCycleBurning(benchmark::State& state) {
    Rig rig;
    for (auto _ : state) {
        rig.controller.runCycle();
        // The clock moves on after each cycle, so no two cycles run at the same virtual time.
        rig.clock.advance(1000);
    }
    // Tested once after the loop to keep the check out of the timing. It sees the final state
    // only.
    if (rig.ctx.plant.burnState != runtime::kStateBurning)
        state.SkipWithError("the boiler left the burning state");
}
BENCHMARK(BM_ControlCycleBurning);

} // namespace

BENCHMARK_MAIN();
