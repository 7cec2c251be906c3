/*
 * Drives a backlight through small files in its device folder and dims it after an idle time.
 * reload takes the level and the time-out from the store, and touched restores a dimmed screen;
 * both then restart a one-shot timer through rearm, whose callback does the dimming. What the
 * callback needs sits in a shared State behind a mutex, because it may run alongside these calls
 * or after the backlight is gone.
 */
#include "platform/Backlight.h"

#include "platform/FileDescriptor.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <unistd.h>

namespace platform {

namespace {

std::optional<std::string> readSmallFile(const std::filesystem::path& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return std::nullopt;
    char buf[256];
    const ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0)
        return std::nullopt;
    // Trailing line ends and blanks would make the number parse fail or become part of a path, so
    // they are cut off. Content beyond 256 bytes is not read.
    std::string text(buf, std::size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

bool writeNumberFile(const std::filesystem::path& path, std::uint32_t value) {
    FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    const std::string text = std::to_string(value) + "\n";
    return ::write(fd.get(), text.data(), text.size()) == ssize_t(text.size());
}

} // namespace

std::optional<std::uint32_t> readMaxBrightness(const std::filesystem::path& deviceDir) {
    const auto text = readSmallFile(deviceDir / "max_brightness");
    if (!text)
        return std::nullopt;
    std::uint32_t v = 0;
    const auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    // The whole text has to be one number: 255 passes, while 255x, an empty file, 0 or a value
    // beyond 32 bits gives none.
    if (r.ec != std::errc() || r.ptr != text->data() + text->size() || v == 0)
        return std::nullopt;
    return v;
}

std::optional<std::filesystem::path> findBacklightDevice(const std::filesystem::path& option,
                                                         const std::filesystem::path& deviceDir) {
    if (!option.empty())
        return option;
    // A missing file and one holding only blanks or line ends both mean that no device is named.
    if (const auto named = readSmallFile(deviceDir / "backlight"); named && !named->empty())
        return std::filesystem::path(*named);
    return std::nullopt;
}

struct SysfsBacklight::State {
    std::mutex mutex;
    std::filesystem::path dir;
    std::optional<std::uint32_t> maxBrightness;
    std::uint32_t level = kBacklightFullLevel;
    std::uint32_t timeoutS = 0;
    bool dimmed = false;
    CurrentTimer timer; // the idle timer

    // Callers hold the mutex. Without a known maximum there is nothing to scale to, and the call
    // does nothing.
    void write(std::uint32_t driverLevel) {
        if (maxBrightness)
            writeNumberFile(dir / "brightness", scaledBrightness(driverLevel, *maxBrightness));
    }
};

// Leaves the brightness alone and arms no timer; both start with the first reload.
SysfsBacklight::SysfsBacklight(std::filesystem::path deviceDir, KeyValueStore& store, TimerService& timers)
    : m_state(std::make_shared<State>()), m_store(store), m_timers(timers) {
    m_state->dir = std::move(deviceDir);
    m_state->maxBrightness = readMaxBrightness(m_state->dir);
}

SysfsBacklight::~SysfsBacklight() {
    // The lock keeps the cancel from overlapping the part of the callback that uses the state.
    std::lock_guard lock(m_state->mutex);
    m_state->timer.cancel(m_timers);
}

std::uint32_t SysfsBacklight::scaledBrightness(std::uint32_t level, std::uint32_t maxBrightness) {
    level = std::min(level, kBacklightFullLevel);
    // Adding half the divisor rounds to the nearest step, and 64 bits hold the product for any
    // maximum. With a maximum of 255, level 500 gives (127500 + 499) / 999 = 128; level 1 gives 0,
    // which is raised to 1.
    const std::uint64_t scaled =
        (std::uint64_t(level) * maxBrightness + kBacklightFullLevel / 2) / kBacklightFullLevel;
    return std::max<std::uint32_t>(1, std::uint32_t(scaled));
}

bool SysfsBacklight::adjustable() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->maxBrightness && ::access((m_state->dir / "brightness").c_str(), W_OK) == 0;
}

bool SysfsBacklight::dimmed() const {
    std::lock_guard lock(m_state->mutex);
    return m_state->dimmed;
}

void SysfsBacklight::reload() {
    // The store is read before the mutex is taken, so a slow store does not hold up the timer
    // callback.
    const auto level = m_store.readNumber(kBacklightKey, kBacklightLevelValue);
    const auto timeout = m_store.readNumber(kBacklightKey, kBacklightTimeoutValue);
    std::lock_guard lock(m_state->mutex);
    // A missing level means full brightness; a missing time-out means 0, so the screen never dims.
    m_state->level = level.value_or(kBacklightFullLevel);
    m_state->timeoutS = timeout.value_or(0);
    m_state->dimmed = false;
    m_state->write(m_state->level);
    rearm();
}

void SysfsBacklight::touched() {
    std::lock_guard lock(m_state->mutex);
    // Only a dimmed screen needs a write; other touches just restart the idle time.
    if (m_state->dimmed) {
        m_state->dimmed = false;
        m_state->write(m_state->level);
    }
    rearm();
}

void SysfsBacklight::rearm() {
    State& s = *m_state;
    s.timer.cancel(m_timers);
    // Read after the cancel and copied into the callback, which compares it to tell whether its
    // timer is still the current one.
    const std::uint64_t generation = s.timer.generation;
    if (s.timeoutS == 0)
        return;
    // A weak pointer lets a late callback see that the state is gone instead of keeping it alive.
    std::weak_ptr<State> weak = m_state;
    s.timer.id = m_timers.startTimer(std::int64_t(s.timeoutS) * 1000, TimerKind::OneShot, [weak, generation] {
        const auto state = weak.lock();
        if (!state)
            return;
        std::lock_guard lock(state->mutex);
        // A touch or a reload since this timer was armed has replaced it.
        if (state->timer.generation != generation || state->dimmed)
            return;
        state->dimmed = true;
        // Dimming must not brighten the screen: a level of 50 stays at 50 rather than rising to
        // 84.
        state->write(std::min(kBacklightDimLevel, state->level));
    });
}

} // namespace platform
