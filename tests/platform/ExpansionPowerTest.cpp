#include "platform/ExpansionPower.h"

#include "support/TempDir.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace platform {
namespace {

TEST(ExpansionPowerTest, RunsTheDevicesCommandOrOnlyCountsTheRequest) {
    struct Case {
        const char* name;
        const char* command; // before and after the marker file's path; nullptr: no command file
        const char* after;
        bool result;
        bool marked;
    };
    const Case cases[] = {
        {"no command on a PC", nullptr, "", true, false},
        {"a blank command", "  \t", "", true, false},
        {"the installer's command", "  touch ", "\n", true, true},
        {"a command that fails", "touch ", "; exit 3\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        const std::string marker = c.marked ? (dir / "marker").string() : "";
        if (c.command)
            testsupport::writeText(dir / "expansion-power-command", c.command + marker + c.after);
        LinuxExpansionPower power(dir.path());
        EXPECT_EQ(power.powerUp(), c.result);
        EXPECT_EQ(power.requests(), 1);
        EXPECT_EQ(std::filesystem::exists(dir / "marker"), c.marked);
    }
}

} // namespace
} // namespace platform
