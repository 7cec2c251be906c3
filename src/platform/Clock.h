#pragma once

#include <chrono>
#include <cstdint>

namespace platform {

// A local calendar time as the boiler's clock shows it. weekday: 0 = Sunday … 6 = Saturday.
struct LocalDateTime {
    int year = 2000;
    int month = 1; // 1..12
    int day = 1;   // 1..31
    int weekday = 6;
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool operator==(const LocalDateTime&) const = default;
};

// Days since 1970-01-01 of a proleptic Gregorian date, and back. Used to do calendar arithmetic without
// touching the C library's time zone state.
std::int64_t daysFromCivil(int year, int month, int day);
LocalDateTime civilFromSeconds(std::int64_t secondsSinceEpoch);
std::int64_t secondsFromCivil(const LocalDateTime& t);
bool isValidDateTime(const LocalDateTime& t);

// The program's only source of time. Durations are in program milliseconds: under a speed-up every
// duration the program measures runs that many times faster, so callers never scale anything themselves.
class Clock {
public:
    virtual ~Clock() = default;

    // Monotonic program time in ms since an arbitrary start.
    virtual std::int64_t monotonicMs() = 0;
    // The local date and time of the boiler, including the program's own clock offset.
    virtual LocalDateTime localTime() = 0;
    // Seconds since 1970 in UTC and the boiler's local time as seconds since 1970 (as if it were UTC), read
    // at one instant. Setting the local time moves only the second, so records stamped with the first stay
    // in order across clock changes. The base version knows no zone and gives the local time twice.
    struct WallTime {
        std::int64_t utcSeconds = 0;
        std::int64_t localSeconds = 0;
    };
    virtual WallTime wallTime() {
        const std::int64_t local = secondsFromCivil(localTime());
        return {local, local};
    }
    // Sets the boiler's local time. Returns false when the time is invalid or cannot be kept.
    virtual bool setLocalTime(const LocalDateTime& t) = 0;
    // Blocks the calling thread for ms of program time.
    virtual void sleepMs(std::int64_t ms) = 0;
    // The real duration that ms of program time lasts; for waits done outside the clock (events, polls).
    virtual std::chrono::nanoseconds realDuration(std::int64_t ms) const = 0;
};

} // namespace platform
