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

// How the panel comes back when no restart command is configured.
enum class RestartBy {
    ExecAgain,      // the program executes itself anew with its original arguments
    ServiceManager, // the program ends with kServiceRestartStatus and its service manager starts it again
};

// The exit status that asks the service manager for a restart (EX_TEMPFAIL); the service unit lists it as a
// status that always restarts.
inline constexpr int kServiceRestartStatus = 75;

// On Linux a device restart runs the command in DEVICE/restart-command when the installer put one there
// (on a panel: "systemctl reboot" or similar). Without it only the panel program restarts, never the
// machine: as its service manager's restart when it runs as a service, else by executing itself anew, so
// that a development machine is never rebooted by accident.
class LinuxDeviceControl final : public DeviceControl {
public:
    LinuxDeviceControl(std::filesystem::path deviceDir, std::vector<std::string> originalArgs,
                       RestartBy restartBy = RestartBy::ExecAgain);
    bool restartDevice() override;

    // The configured restart command, empty when none.
    std::string restartCommand() const;

private:
    std::filesystem::path m_deviceDir;
    std::vector<std::string> m_args;
    RestartBy m_restartBy;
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
