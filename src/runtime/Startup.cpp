#include "runtime/Startup.h"

namespace runtime {

int StartupSequence::run() {
    initAugerGenerator();
    loadServiceSettings();
    loadUserSettings();
    loadThermostat();
    applyBacklight();
    initRegulators();
    resetPlantReadings();
    setStartupVolume();
    createWindow();
    createMainScreen();
    // A worker that cannot be started leaves the panel without its boiler logic: go straight to shutdown.
    int result = 0;
    if (startLinkThread() && startExpansionThread() && startControlThread()) {
        startNetwork();
        result = runMessageLoop();
    }
    shutdown();
    return result;
}

void StartupSequence::resetPlantReadings() {
    PlantLockGuard lock(m_ctx);
    runtime::resetPlantReadings(m_ctx.plant);
}

void StartupSequence::setStartupVolume() {
    m_ctx.sound().setVolume(kStartupVolume);
}

} // namespace runtime
