#pragma once

#include "platform/Clock.h"
#include "platform/Sync.h"
#include "schedule/Thermostat.h"

namespace schedule {

// The period in force at the boiler's local time: the first period of the weekday's program whose whole hours
// hold the current hour. Returns false (leaving *out untouched) when the schedule is off, the weekday has no
// program, no period covers the hour, or out is null. Takes scheduleLock; callers may hold plantLock.
bool findActivePeriod(const ThermostatPrograms& programs, platform::RecursiveLock& scheduleLock,
                      platform::Clock& clock, ThermostatPeriod* out);

// The answer the control cycle keeps under plantLock. activePeriod is only meaningful while scheduleActive is
// 1; a lookup that finds nothing leaves it as it was.
struct ScheduleState {
    std::int32_t scheduleActive = 0;
    ThermostatPeriod activePeriod{};
};

// One lookup stored into state.
void evaluateSchedule(ScheduleState& state, const ThermostatPrograms& programs,
                      platform::RecursiveLock& scheduleLock, platform::Clock& clock);

// The weekday table's index (Monday 0 … Sunday 6) of a platform weekday (Sunday 0 … Saturday 6).
int weekdayIndex(int platformWeekday);

} // namespace schedule
