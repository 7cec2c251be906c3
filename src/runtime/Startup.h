#pragma once

#include "runtime/AppContext.h"

namespace runtime {

// The start-up volume of the wave output: left (mono) channel 0xF332 of 0xFFFF, right channel 0.
inline constexpr std::uint32_t kStartupVolume = 0xF332;

// The panel's start-up, run on the UI thread, and its shutdown. run() calls the steps in their fixed order;
// each subsystem fills in its own step by overriding it. A step whose subsystem is not part of the program
// does nothing.
class StartupSequence {
public:
    // Throws std::invalid_argument for a context of one-thread locks: the panel's threads share it.
    explicit StartupSequence(AppContext& ctx);
    virtual ~StartupSequence() = default;

    // Runs start-up, the message loop and shutdown; returns the process result.
    int run();

protected:
    // 1. The plant and user-file locks exist with the context.
    virtual void initAugerGenerator() {}  // 2
    virtual void loadServiceSettings() {} // 3
    virtual void loadUserSettings() {}    // 4
    virtual void loadThermostat() {}      // 5
    virtual void applyBacklight() {}      // 6
    virtual void initRegulators() {}      // 7
    virtual void resetPlantReadings();    // 8
    virtual void setStartupVolume();      // 9
    // False when the window cannot be had: the program ends with status 1 before any worker starts, so
    // that nothing drives the boiler from a panel nobody can see.
    virtual bool createWindow() { return true; }         // 10
    virtual void createMainScreen() {}                   // 11
    virtual bool startLinkThread() { return true; }      // 12
    virtual bool startExpansionThread() { return true; } // 12
    virtual bool startControlThread() { return true; }   // 12
    virtual void startNetwork() {}                       // 13
    virtual int runMessageLoop() = 0;                    // 14
    // Shutdown: asks the worker threads to end and joins them.
    virtual void stopWorkers() {}
    // Shutdown: tears down the screens and the window.
    virtual void destroyUi() {}

    // Everything that can still reach the UI from another thread ends before the UI goes: the workers are
    // joined, the auger generator and the countdowns are stopped (a timer callback under way is waited for)
    // and the UI notifier is cleared. Also for a destructor when run() never ran; calling it twice is
    // harmless.
    void silenceWorkers();

    AppContext& m_ctx;

private:
    // silenceWorkers(), then destroyUi().
    void shutdown();
};

} // namespace runtime
