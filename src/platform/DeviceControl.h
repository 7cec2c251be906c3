#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// Whole-device operations: the restart that makes new network settings take effect.
class DeviceControl {
public:
    virtual ~DeviceControl() = default;
    // Does not return on success.
    virtual bool restartDevice() = 0;
};

// On Linux a device restart runs the command in DEVICE/restart-command when the installer put one there
// (on a panel: "systemctl reboot" or similar). Without it the panel program is executed anew with its
// original arguments, so that a development machine is never rebooted by accident.
class LinuxDeviceControl final : public DeviceControl {
public:
    LinuxDeviceControl(std::filesystem::path deviceDir, std::vector<std::string> originalArgs);
    bool restartDevice() override;

    // The configured restart command, empty when none.
    std::string restartCommand() const;

private:
    std::filesystem::path m_deviceDir;
    std::vector<std::string> m_args;
};

// For tests: counts restarts.
class RecordingDeviceControl final : public DeviceControl {
public:
    bool restartDevice() override {
        ++restarts;
        return true;
    }
    int restarts = 0;
};

} // namespace platform
