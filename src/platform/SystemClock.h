#pragma once

#include "platform/Clock.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>

namespace platform {

// The Linux clock of the panel. The boiler's local time is the system's local time shifted by an offset
// that the program keeps itself (in offsetFile): setting the time never changes the machine's clock, which
// needs privileges and would disturb everything else on a development machine.
// With a speed factor above 1 every measured duration and the local clock run that many times faster.
class SystemClock final : public Clock {
public:
    // offsetFile may be empty: the offset then lives in memory only.
    explicit SystemClock(double speed = 1.0, std::filesystem::path offsetFile = {});

    std::int64_t monotonicMs() override;
    LocalDateTime localTime() override;
    WallTime wallTime() override;
    bool setLocalTime(const LocalDateTime& t) override;
    void sleepMs(std::int64_t ms) override;
    std::chrono::nanoseconds realDuration(std::int64_t ms) const override;

    double speed() const { return m_speed; }
    std::int64_t offsetSeconds() const;

private:
    // Local wall-clock seconds (as if UTC) before the program's offset is applied, and the UTC seconds of
    // the same instant.
    std::int64_t unshiftedLocalSeconds() const { return unshiftedWallTime().localSeconds; }
    WallTime unshiftedWallTime() const;

    const double m_speed;
    const std::filesystem::path m_offsetFile;
    const std::time_t m_startTime;
    const std::chrono::steady_clock::time_point m_startSteady;
    const std::int64_t m_startWallLocal; // local wall seconds at start
    const std::int64_t m_startWallUtc;   // UTC seconds at start
    mutable std::mutex m_mutex;
    std::int64_t m_offsetSeconds = 0;
};

} // namespace platform
