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

void StartupSequence::shutdown() {
    silenceWorkers();
    destroyUi();
}

void StartupSequence::silenceWorkers() {
    stopWorkers();
    m_ctx.auger.close();
    m_ctx.countdowns.stop();
    m_ctx.setUiNotifier(nullptr);
}

void StartupSequence::resetPlantReadings() {
    PlantLockGuard lock(m_ctx);
    runtime::resetPlantReadings(m_ctx.plant);
}

void StartupSequence::setStartupVolume() {
    m_ctx.sound().setVolume(kStartupVolume);
}

} // namespace runtime
