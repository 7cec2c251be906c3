// The time warp's reason to exist: a day of automatic operation, control core and plant together, in a
// fraction of a second.
#include "sim/PlantModel.h"
#include "sim/Scenario.h"
#include "sim/TimeWarp.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// A winter day that exercises everything that costs time: light-up, regulation, auger pulses, pumps, a
// mixing valve, hot water and a pause.
constexpr const char* kWinterDay = R"(
duration 24h
start 2024-01-15 06:00
plant power 25
plant valve1 floor
plant draw-off-profile on
initial water 15
initial room 16
initial outdoor -10
initial tank 20
initial fire lit
initial state burning
user HEAT_MODE=2
user TAIR_UST=21
at 8h input external-stop on
at 9h input external-stop off
at 12h outdoor -15
)";

void BM_TimeWarpDay(benchmark::State& state) {
    const auto parsed = sim::parseScenario(kWinterDay);
    if (!parsed.scenario) {
        state.SkipWithError(parsed.error.c_str());
        return;
    }
    double burned = 0;
    for (auto _ : state) {
        sim::TimeWarp warp(*parsed.scenario);
        const auto& summary = warp.run();
        // Read back through the counter below, so the run cannot be optimised away.
        burned = summary.fuelBurnedKg;
    }
    state.counters["simulated_s_per_s"] =
        benchmark::Counter(86400.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["fuel_kg"] = burned;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kb"] = static_cast<double>(usage.ru_maxrss);
}
BENCHMARK(BM_TimeWarpDay)->Unit(benchmark::kMillisecond);

// The plant alone, one simulated hour in the 100 ms slices of an auger pattern.
void BM_PlantHour(benchmark::State& state) {
    sim::InitialConditions ic;
    ic.fire = sim::FireStart::Lit;
    for (auto _ : state) {
        sim::PlantModel plant(sim::PlantConfig{}, ic);
        sim::BoardOutputs o;
        o.fanPower = 60;
        o.heatingPump = true;
        for (int i = 0; i < 36000; ++i) {
            o.auger = i % 1200 >= 1148;
            plant.setOutputs(o);
            plant.step(0.1);
        }
        benchmark::DoNotOptimize(plant.physics().waterTemp);
    }
}
BENCHMARK(BM_PlantHour)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
