#include "platform/InstallLayout.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(InstallLayoutTest, InstalledProgramsKeepTheirFilesInTheStateFolder) {
    testsupport::TempDir root;
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directories(root / "usr/share/tevo");
    std::filesystem::create_directories(root / "build/src/apps/tevo");
    std::filesystem::create_directories(root / "opt/bin"); // a bin folder without our data
    std::filesystem::create_directories(root / "opt/share");

    struct Case {
        const char* name;
        std::filesystem::path programDir;
        bool installed;
        std::filesystem::path dataDir, configDir, deviceDir;
    };
    const std::filesystem::path state = "/var/lib/tevo";
    const Case cases[] = {
        {"installed", root / "usr/bin", true, root / "usr/share/tevo", state / "cfg", state / "device"},
        {"build tree", root / "build/src/apps/tevo", false, root / "build/src/apps/tevo",
         root / "build/src/apps/tevo/CFG", root / "build/src/apps/tevo/DEVICE"},
        {"bin without data", root / "opt/bin", false, root / "opt/bin", root / "opt/bin/CFG",
         root / "opt/bin/DEVICE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProgramLayout layout = programLayout(c.programDir, state);
        EXPECT_EQ(layout.installed, c.installed);
        EXPECT_EQ(layout.dataDir, c.dataDir);
        EXPECT_EQ(layout.configDir, c.configDir);
        EXPECT_EQ(layout.deviceDir, c.deviceDir);
    }
}

} // namespace
} // namespace platform
