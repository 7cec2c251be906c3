#include "platform/DeviceControl.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {
namespace {

// Runs a restart in a child process (a successful restart does not return) and gives its exit status, or -1.
int restartInChild(const std::filesystem::path& deviceDir, RestartBy restartBy) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        LinuxDeviceControl device(deviceDir, {"tevo"}, restartBy);
        device.restartDevice();
        ::_exit(99); // the restart returned
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

TEST(DeviceControlTest, UnderAServiceManagerOnlyTheServiceRestartsUnlessACommandIsConfigured) {
    testsupport::TempDir dir;
    EXPECT_EQ(restartInChild(dir.path(), RestartBy::ServiceManager), kServiceRestartStatus);

    // The installer's command wins: here one that ends with a status of its own.
    testsupport::writeText(dir / "restart-command", "  exit 7 \n");
    EXPECT_EQ(restartInChild(dir.path(), RestartBy::ServiceManager), 7);
    EXPECT_EQ(restartInChild(dir.path(), RestartBy::ExecAgain), 7);
}

} // namespace
} // namespace platform
