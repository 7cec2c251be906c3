/*
 * Derives program time from the system's clocks. Durations are steady-clock time multiplied by the
 * speed factor; local time is the system's local time plus an offset in seconds. setLocalTime
 * computes that offset and stores it in the offset file, from which the constructor reads it back.
 * m_mutex guards the offset, the only value that changes after construction.
 */
#include "platform/SystemClock.h"

#include "platform/AtomicFile.h"
#include "platform/ReadFile.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>

namespace platform {
namespace {

// Encodes the local calendar fields as if they were UTC: in a zone two hours ahead, the result is
// now + 7200.
std::int64_t wallLocalSeconds(std::time_t now) {
    std::tm tm{};
    localtime_r(&now, &tm);
    LocalDateTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_wday,
                    tm.tm_hour,        tm.tm_min,     tm.tm_sec};
    return secondsFromCivil(t);
}

std::int64_t readOffset(const std::filesystem::path& file) {
    if (file.empty())
        return 0;
    std::istringstream in(readFileText(file, 64));
    std::string text;
    if (!std::getline(in, text))
        return 0;
    // stoll throws on text that does not start with a number or does not fit; both count as no
    // offset.
    try {
        std::size_t used = 0;
        const long long value = std::stoll(text, &used);
        // An offset of more than a century is not a clock setting but a damaged file.
        if (std::llabs(value) > 100LL * 366 * 86400)
            return 0;
        return value;
    } catch (...) {
        return 0;
    }
}

} // namespace

// Relies on the declaration order of the members: m_startWallLocal is computed from m_startTime,
// and the offset is read through m_offsetFile. A zero, negative or non-finite speed becomes 1.
SystemClock::SystemClock(double speed, std::filesystem::path offsetFile)
    : m_speed(speed > 0 && std::isfinite(speed) ? speed : 1.0), m_offsetFile(std::move(offsetFile)),
      m_startTime(std::time(nullptr)), m_startSteady(std::chrono::steady_clock::now()),
      m_startWallLocal(wallLocalSeconds(m_startTime)), m_startWallUtc(m_startTime),
      m_offsetSeconds(readOffset(m_offsetFile)) {}

std::int64_t SystemClock::monotonicMs() {
    const auto elapsed = std::chrono::steady_clock::now() - m_startSteady;
    const double ms = std::chrono::duration<double, std::milli>(elapsed).count() * m_speed;
    return static_cast<std::int64_t>(ms);
}

Clock::WallTime SystemClock::unshiftedWallTime() const {
    // At normal speed the system clock is read afresh, so its corrections and daylight saving
    // changes are followed.
    if (m_speed == 1.0) {
        const std::time_t now = std::time(nullptr);
        return {now, wallLocalSeconds(now)};
    }
    // Under a speed-up the clock starts at the real local time and then runs fast.
    const auto elapsed = std::chrono::steady_clock::now() - m_startSteady;
    // At speed 60, ten real seconds after the start add 600 to both times.
    const auto seconds = static_cast<std::int64_t>(std::chrono::duration<double>(elapsed).count() * m_speed);
    return {m_startWallUtc + seconds, m_startWallLocal + seconds};
}

Clock::WallTime SystemClock::wallTime() {
    std::lock_guard lock(m_mutex);
    WallTime t = unshiftedWallTime();
    t.localSeconds += m_offsetSeconds;
    return t;
}

LocalDateTime SystemClock::localTime() {
    std::lock_guard lock(m_mutex);
    return civilFromSeconds(unshiftedLocalSeconds() + m_offsetSeconds);
}

bool SystemClock::setLocalTime(const LocalDateTime& t) {
    if (!isValidDateTime(t))
        return false;
    std::lock_guard lock(m_mutex);
    // With the system at 10:00:00, setting 12:30:00 on the same day gives 9000.
    const std::int64_t offset = secondsFromCivil(t) - unshiftedLocalSeconds();
    // Written before the member changes, so a failed write leaves the old offset in force.
    if (!m_offsetFile.empty() && !writeFileAtomically(m_offsetFile, std::to_string(offset) + "\n"))
        return false;
    m_offsetSeconds = offset;
    return true;
}

std::int64_t SystemClock::offsetSeconds() const {
    std::lock_guard lock(m_mutex);
    return m_offsetSeconds;
}

void SystemClock::sleepMs(std::int64_t ms) {
    if (ms > 0)
        std::this_thread::sleep_for(realDuration(ms));
}

std::chrono::nanoseconds SystemClock::realDuration(std::int64_t ms) const {
    if (ms <= 0)
        return std::chrono::nanoseconds(0);
    // Capped at about 95 years: a slowed clock and the longest feed pauses would otherwise leave the 64-bit
    // range (undefined), and a deadline of now() plus the cap still fits.
    constexpr double kLongestNs = 3.0e18;
    // At speed 10, 1000 program milliseconds become 1e8 ns, a tenth of a real second.
    const double ns = static_cast<double>(ms) * 1e6 / m_speed;
    return std::chrono::nanoseconds(static_cast<std::int64_t>(std::min(ns, kLongestNs)));
}

} // namespace platform
