#pragma once

#include "platform/KeyValueStore.h"
#include "platform/TimerService.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

namespace platform {

// The backlight driver's settings in the key-value store: the brightness (1..999) and the seconds without a
// touch after which it dims (0: never).
inline constexpr const char* kBacklightKey = "ControlPanel\\Backlight";
inline constexpr const char* kBacklightLevelValue = "ACHighLevel";
inline constexpr const char* kBacklightTimeoutValue = "ACTimeout";
inline constexpr std::uint32_t kBacklightFullLevel = 999;
// Where a dimmed screen goes: about a tenth of full brightness.
inline constexpr std::uint32_t kBacklightDimLevel = 84;

// The screen's backlight: it follows the driver settings in the store when told they changed, dims when the
// panel is idle and comes back on a touch.
class BacklightService {
public:
    virtual ~BacklightService() = default;
    // Whether there is a backlight whose brightness the panel can set (the settings menu offers it then).
    virtual bool adjustable() const = 0;
    // The driver settings in the store changed: read them again and apply them.
    virtual void reload() = 0;
    // A touch-down: a dimmed screen comes back and the idle time starts again.
    virtual void touched() = 0;
};

// No backlight device: the settings are only stored.
class NullBacklight final : public BacklightService {
public:
    bool adjustable() const override { return false; }
    void reload() override {}
    void touched() override {}
};

// A Linux backlight device (a /sys/class/backlight/NAME folder with brightness and max_brightness). The
// level 1..999 is scaled to max_brightness. Write failures are ignored: the screen keeps what it shows.
class SysfsBacklight final : public BacklightService {
public:
    // store and timers: not owned; both outlive the backlight. The idle timer runs on timers.
    SysfsBacklight(std::filesystem::path deviceDir, KeyValueStore& store, TimerService& timers);
    ~SysfsBacklight() override;
    SysfsBacklight(const SysfsBacklight&) = delete;
    SysfsBacklight& operator=(const SysfsBacklight&) = delete;

    bool adjustable() const override;
    void reload() override;
    void touched() override;

    // The device brightness for a driver level (1..999), at least 1 so the screen never goes black.
    static std::uint32_t scaledBrightness(std::uint32_t level, std::uint32_t maxBrightness);

    bool dimmed() const;

private:
    struct State;
    // Restarts the idle time; called under the state's lock.
    void rearm();

    std::shared_ptr<State> m_state; // shared with the idle timer's callback, which may outlive us
    KeyValueStore& m_store;
    TimerService& m_timers;
};

// The backlight device to drive: the folder given on the command line, else the one named in the device
// folder's file "backlight", else none (a development machine's own screen is never touched).
std::optional<std::filesystem::path> findBacklightDevice(const std::filesystem::path& option,
                                                         const std::filesystem::path& deviceDir);

// The device's max_brightness, or none when the folder is not a backlight device.
std::optional<std::uint32_t> readMaxBrightness(const std::filesystem::path& deviceDir);

} // namespace platform
