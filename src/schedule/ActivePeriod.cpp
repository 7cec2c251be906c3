/*
 * Looks up the thermostat period for the current local hour: the weekday selects a program, whose
 * periods are searched in order, and the first match wins. evaluateSchedule() records the outcome
 * in the caller's state.
 */
#include "schedule/ActivePeriod.h"

#include <mutex>

namespace schedule {

int weekdayIndex(int platformWeekday) {
    // Moves day 0 to the end of the week: 1 gives 0, 6 gives 5, and both 0 and 7 give 6.
    return ((platformWeekday % 7) + 6) % 7;
}

bool findActivePeriod(const ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                      platform::Clock& clock, ThermostatPeriod* out) {
    if (!out)
        return false;
    const platform::LocalDateTime now = clock.localTime();
    const int day = weekdayIndex(now.weekday);
    // ENABLE is read under the lock too: the editor and remote commands change it from other threads.
    std::lock_guard lock(scheduleLock);
    if (programs.ENABLE == 0)
        return false;
    const std::int32_t n = programs.weekdays[static_cast<std::size_t>(day)];
    if (n < 0 || n >= programCount)
        return false;
    const ThermostatProgram& prog = programs.programs[static_cast<std::size_t>(n)];
    for (std::int32_t k = 0; k < prog.count && k < maxPeriods; ++k) {
        const ThermostatPeriod& p = prog.periods[static_cast<std::size_t>(k)];
        // The end hour is exclusive: 6 to 8 matches 6:00 through 7:59.
        if (p.TIME_BEGIN <= now.hour && now.hour < p.TIME_END) {
            *out = p;
            return true;
        }
    }
    return false;
}

void evaluateSchedule(ScheduleState& state, const ThermostatPrograms& programs,
                      platform::RecursiveLock& scheduleLock, platform::Clock& clock) {
    // Without a match activePeriod keeps its earlier value, so it counts only while scheduleActive
    // is 1.
    state.scheduleActive = findActivePeriod(programs, scheduleLock, clock, &state.activePeriod) ? 1 : 0;
}

} // namespace schedule
