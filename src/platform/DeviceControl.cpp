#include "platform/DeviceControl.h"

#include "platform/ProgramPaths.h"
#include "platform/ReadFile.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

LinuxDeviceControl::LinuxDeviceControl(std::filesystem::path deviceDir, std::vector<std::string> originalArgs,
                                       RestartBy restartBy)
    : m_deviceDir(std::move(deviceDir)), m_args(std::move(originalArgs)), m_restartBy(restartBy) {}

std::string LinuxDeviceControl::restartCommand() const {
    return readFirstLine(m_deviceDir / "restart-command");
}

bool LinuxDeviceControl::restartDevice() {
    const std::string command = restartCommand();
    if (!command.empty()) {
        // The command is the device owner's own configuration, written by the installer.
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        return false;
    }
    if (m_restartBy == RestartBy::ServiceManager) {
        // Like the exec below, the process ends without an orderly shutdown: every file is already saved
        // whole, and the manager starts a fresh panel in a fresh service.
        std::_Exit(kServiceRestartStatus);
    }
    const std::filesystem::path self = programPath();
    if (self.empty() || m_args.empty())
        return false;
    std::vector<char*> argv;
    for (auto& a : m_args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(self.c_str(), argv.data());
    return false;
}

} // namespace platform
