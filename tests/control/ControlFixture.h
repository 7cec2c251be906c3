#pragma once

#include "control/Controller.h"
#include "support/TestContext.h"

#include <functional>
#include <gtest/gtest.h>

namespace control {

// A controller on virtual time with a scripted plant: before every cycle `plant` may change the readings
// (as functions of time or of the outputs), then one cycle runs and a second passes.
class ControlFixture : public ::testing::Test {
protected:
    ControlFixture() {
        auto& p = t.ctx.plant;
        runtime::resetPlantReadings(p);
        setWater(50);
        p.fluegasTemp = 20;
        p.returnTemp = 40;
        p.boardVariant = runtime::kVariant1100;
        p.linkOk = 1;
    }

    void start() { c.start(); }

    void setWater(std::int32_t celsius) {
        t.ctx.plant.waterTemp = celsius;
        t.ctx.plant.waterTempQ = static_cast<std::int16_t>(celsius * 4);
    }
    void setRoom(std::int32_t celsius) {
        t.ctx.plant.roomTemp = celsius;
        t.ctx.plant.roomTempQ = static_cast<std::int16_t>(celsius * 4);
    }

    // Runs n cycles, one a second.
    void run(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            if (script)
                script();
            c.runCycle();
            t.clock.advance(1000);
        }
    }
    // Runs until pred holds (checked after each cycle) or the time is up; returns whether it held.
    bool runUntil(const std::function<bool()>& pred, int maxSeconds) {
        for (int i = 0; i < maxSeconds; ++i) {
            run(1);
            if (pred())
                return true;
        }
        return false;
    }
    std::int64_t nowSeconds() { return t.clock.monotonicMs() / 1000; }

    runtime::PlantState& plant() { return t.ctx.plant; }
    settings::ServiceSettings& svc() { return t.ctx.settings.service; }
    settings::UserSettings& usr() { return t.ctx.settings.user; }
    std::int32_t state() { return t.ctx.plant.burnState; }

    testsupport::TestContext t;
    Controller c{t.ctx};
    std::function<void()> script;
};

} // namespace control
