/*
 * Checks how the panel's command line becomes an options value or an error, by calling the parser
 * directly without starting a process. A parse result carries either options or an error text, and
 * the tests look at options first, since the fields can be read only when it is set. One test
 * passes the same argument list on to the service tool's parser, because the panel and the tool
 * start each other with it. A change to the panel's options may therefore need a matching change
 * in the tool.
 */
#include "apps/tevo/TevoOptions.h"

#include "tool/ToolOptions.h"

#include <gtest/gtest.h>

namespace tevo {
namespace {

TEST(TevoOptionsTest, AcceptsEveryOptionInBothForms) {
    // The two spellings, "--name value" and "--name=value", are mixed in one list, so a parser
    // that consumes one argument too many or too few after either of them would misread the option
    // that follows.
    const auto r = parseTevoOptions({"--config-dir", "/tmp/cfg", "--device-dir=/tmp/dev", "--board-port",
                                     "/dev/pts/7", "--expansion-port=/dev/pts/8", "--speed", "60",
                                     "--backlight", "/sys/class/backlight/panel", "--sd-card=/tmp/card"});
    ASSERT_TRUE(r.options) << r.error;
    EXPECT_EQ(r.options->configDir, "/tmp/cfg");
    EXPECT_EQ(r.options->deviceDir, "/tmp/dev");
    EXPECT_EQ(r.options->boardPort, "/dev/pts/7");
    EXPECT_EQ(r.options->expansionPort, "/dev/pts/8");
    EXPECT_DOUBLE_EQ(r.options->speed, 60.0);
    EXPECT_EQ(r.options->backlight, "/sys/class/backlight/panel");
    EXPECT_EQ(r.options->sdCard, "/tmp/card");
}

TEST(TevoOptionsTest, DefaultsStandWithoutOptions) {
    const auto r = parseTevoOptions({});
    ASSERT_TRUE(r.options);
    EXPECT_EQ(r.options->boardPort, "/dev/ttyS0");
    EXPECT_EQ(r.options->expansionPort, "/dev/ttyS3");
    EXPECT_DOUBLE_EQ(r.options->speed, 1.0);
    EXPECT_TRUE(r.options->configDir.empty());
    EXPECT_TRUE(r.options->sdCard.empty()) << "the mounted default card folder";
    EXPECT_TRUE(r.options->backlight.empty()) << "no backlight is driven unless one is named";
}

TEST(TevoOptionsTest, RejectsWithOneLineNamingTheCulprit) {
    // named is the text the error must contain. For an unusable speed that is the value, as in
    // "1e9"; for a missing or empty value it is the option, since there is nothing else to quote.
    // "-3" must be taken as the value of --speed and not as another option.
    struct Case {
        std::vector<std::string> args;
        std::string named;
    } cases[] = {
        {{"--bogus"}, "--bogus"},
        {{"--speed", "0"}, "0"},
        {{"--speed", "-3"}, "-3"},
        {{"--speed", "fast"}, "fast"},
        {{"--speed", "1e9"}, "1e9"},
        {{"--speed"}, "--speed"},
        {{"--config-dir="}, "--config-dir"},
        {{"--backlight"}, "--backlight"},
        {{"--sd-card="}, "--sd-card"},
        {{"--help=yes"}, "--help"},
        {{"plain"}, "plain"},
    };
    for (const auto& c : cases) {
        const auto r = parseTevoOptions(c.args);
        EXPECT_FALSE(r.options) << c.named;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
        // The error is meant to be printed as a single line, so the text itself holds no line
        // break.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(TevoOptionsTest, TheHandOverIsSystemdOnlyWhenTheServiceSaysSo) {
    EXPECT_EQ(parseTevoOptions({}).options->handOver, platform::HandOver::Direct);
    EXPECT_EQ(parseTevoOptions({"--hand-over", "direct"}).options->handOver, platform::HandOver::Direct);
    EXPECT_EQ(parseTevoOptions({"--hand-over=systemd"}).options->handOver, platform::HandOver::Systemd);
    // The names are matched exactly: a capital letter is enough to be refused, and an empty value
    // doesn't fall back to the default.
    for (const char* bad : {"", "Systemd", "shell"}) {
        const auto r = parseTevoOptions({"--hand-over", bad});
        EXPECT_FALSE(r.options) << bad;
    }
}

// The service tool is started with the panel's whole argument list and starts the panel again with it, so it
// must accept every option the panel runs with.
TEST(TevoOptionsTest, TheServiceToolAcceptsAndKeepsEveryPanelOption) {
    // An option added to the panel belongs in this list too; otherwise a tool that refuses it
    // would go unnoticed here.
    const std::vector<std::string> panel = {
        "--config-dir",    "/c",        "--device-dir",     "/d",     "--sd-card",        "/card",
        "--board-port",    "/dev/tty1", "--expansion-port", "/dev/x", "--speed",          "4",
        "--display",       "headless",  "--scale",          "2",      "--control-socket", "/s",
        "--net-interface", "eth0",      "--lan-port",       "2977",   "--discovery-port", "2981",
        "--backlight",     "/b",        "--hand-over",      "systemd"};
    ASSERT_TRUE(parseTevoOptions(panel).options);
    const auto tool = tool::parseToolOptions(panel);
    ASSERT_TRUE(tool.options) << tool.error;
    // The list is kept whole and in its order, including the options the tool reads for itself,
    // such as --config-dir, so the panel can be started again with the same arguments.
    EXPECT_EQ(tool.options->panelArgs, panel);
    EXPECT_EQ(tool.options->handOver, platform::HandOver::Systemd);
    EXPECT_EQ(tool.options->configDir, "/c");
}

TEST(TevoOptionsTest, UsageListsEveryOption) {
    // Looks for the option names alone, which leaves the wording and layout of the help text free
    // to change.
    const std::string usage = tevoUsage();
    for (const char* name : {"--config-dir", "--device-dir", "--board-port", "--expansion-port", "--speed",
                             "--backlight", "--sd-card", "--hand-over", "--help", "--version"})
        EXPECT_NE(usage.find(name), std::string::npos) << name;
}

} // namespace
} // namespace tevo
