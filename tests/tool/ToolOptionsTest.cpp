// How the service tool brings the panel back as it ends.
#include "tool/ToolOptions.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace {

TEST(RestartPanelTest, UnderSystemdTheToolsUnitBringsThePanelBack) {
    testsupport::TempDir device;
    // No restart command: handed over by systemd the tool only ends, and never runs a panel in its own unit.
    EXPECT_TRUE(tool::restartPanel(device.path(), device / "no-such-tevo", {}, platform::HandOver::Systemd));
    // Handed over directly it executes the panel in its place; one that cannot run is reported.
    EXPECT_FALSE(tool::restartPanel(device.path(), device / "no-such-tevo", {}, platform::HandOver::Direct));
}

TEST(ToolOptionsTest, TheHandOverIsKeptForThePanel) {
    const auto r =
        tool::parseToolOptions({"--wait-pid", "12", "--hand-over", "systemd", "--lan-port", "2977"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->handOver, platform::HandOver::Systemd);
    EXPECT_EQ(r.options->panelArgs,
              (std::vector<std::string>{"--hand-over", "systemd", "--lan-port", "2977"}));
    for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
             {"--hand-over", "auto"}, {"--lan-port", "0"}, {"--discovery-port", "65536"}, {"--sd-card="}}) {
        const auto refused = tool::parseToolOptions(bad);
        EXPECT_FALSE(refused.options) << bad[0];
        EXPECT_NE(refused.error.find(bad[0].substr(0, bad[0].find('='))), std::string::npos) << refused.error;
    }
}

} // namespace
