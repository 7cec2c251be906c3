// "tmstat.cfg" from outside: the parser keeps only valid programs, and what the writer makes of them reads
// back the same.
#include "FuzzSupport.h"
#include "platform/Sync.h"
#include "schedule/ThermostatFile.h"

#include <cstddef>
#include <cstdint>

namespace {

// The slots after count are not part of a program.
schedule::ThermostatPrograms used(schedule::ThermostatPrograms p) {
    for (auto& prog : p.programs)
        for (int i = prog.count; i < schedule::maxPeriods; ++i)
            prog.periods[static_cast<std::size_t>(i)] = {};
    return p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    schedule::ThermostatPrograms programs;
    schedule::parseThermostat(programs, fuzz::text(data, size));
    fuzz::check(programs.ENABLE == 0 || programs.ENABLE == 1);
    for (const auto& prog : programs.programs) {
        fuzz::check(prog.count >= 0 && prog.count <= schedule::maxPeriods);
        fuzz::check(schedule::checkProgram(prog));
        for (int i = 0; i < prog.count; ++i) {
            const auto& period = prog.periods[static_cast<std::size_t>(i)];
            fuzz::check(period.TAIR >= 5 && period.TAIR <= 35 && period.TWATER >= 60 && period.TWATER <= 90);
        }
    }
    for (const std::int32_t day : programs.weekdays)
        fuzz::check(day >= 0 && day <= schedule::noProgram);

    schedule::ThermostatPrograms again;
    schedule::parseThermostat(again, schedule::formatThermostat(programs));
    fuzz::check(used(again) == used(programs));

    // The file loader reads the same text the same way.
    const auto& dir = fuzz::scratchDir();
    fuzz::writeScratch(dir / schedule::thermostatFileName, fuzz::text(data, size));
    platform::RecursiveLock lock;
    schedule::ThermostatPrograms fromFile;
    schedule::loadThermostat(fromFile, lock, dir);
    fuzz::check(used(fromFile) == used(programs));
    return 0;
}
