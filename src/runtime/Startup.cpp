#include "runtime/Startup.h"

#include <stdexcept>

namespace runtime {

StartupSequence::StartupSequence(AppContext& ctx) : m_ctx(ctx) {
    if (ctx.lockMode() != platform::LockMode::Threads)
        throw std::invalid_argument("the panel's threads need a context with real locks");
}

int StartupSequence::run() {
    initAugerGenerator();
    loadServiceSettings();
    loadUserSettings();
    loadThermostat();
    applyBacklight();
    initRegulators();
    resetPlantReadings();
    setStartupVolume();
    if (!createWindow()) {
        shutdown();
        return 1;
    }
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
    // The generator's close announces nothing: the motor is off from here on.
    m_ctx.augerMeter.setCommanded(false);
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
