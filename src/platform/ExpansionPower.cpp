#include "platform/ExpansionPower.h"

#include "platform/ReadFile.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// Reaps the child when it has ended; true when it has (or cannot be waited for any more).
bool reaped(pid_t pid, int& status) {
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || r < 0;
}

} // namespace

LinuxExpansionPower::LinuxExpansionPower(std::filesystem::path deviceDir)
    : m_deviceDir(std::move(deviceDir)) {}

LinuxExpansionPower::~LinuxExpansionPower() {
    int status = 0;
    if (m_pending > 0)
        reaped(m_pending, status);
}

std::string LinuxExpansionPower::powerCommand() const {
    return readFirstLine(m_deviceDir / "expansion-power-command");
}

bool LinuxExpansionPower::powerUp() {
    ++m_requests;
    int status = 0;
    if (m_pending > 0) {
        if (!reaped(m_pending, status))
            return false; // the last power-up is still at work
        m_pending = -1;
    }
    const std::string command = powerCommand();
    if (command.empty())
        return true;
    // The command is the device owner's own configuration, written by the installer; it is run as given.
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    pid_t pid = -1;
    if (::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + kCommandWait;
    while (std::chrono::steady_clock::now() < deadline) {
        if (reaped(pid, status))
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_pending = pid;
    return false;
}

} // namespace platform
