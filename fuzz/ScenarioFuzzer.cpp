// The simulator's scenario language: any text parses to a scenario or to one error naming its line.
#include "FuzzSupport.h"
#include "sim/Scenario.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = sim::parseScenario(fuzz::text(data, size));
    fuzz::check(parsed.scenario.has_value() != !parsed.error.empty());
    if (!parsed.scenario) {
        fuzz::check(parsed.error.starts_with("line "));
        return 0;
    }
    const auto& sc = *parsed.scenario;
    fuzz::check(sc.durationMs > 0 && sc.rowEveryMs > 0);
    for (std::size_t i = 1; i < sc.events.size(); ++i)
        fuzz::check(sc.events[i - 1].atMs <= sc.events[i].atMs);
    return 0;
}
