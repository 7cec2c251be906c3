// A configuration folder that cannot be written: the panel says so once, not at every change of a setting,
// and again only after a save has worked in between.
#include "support/TempDir.h"
#include "support/TestContext.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace runtime {
namespace {

TEST(ConfigProblems, AFailingSaveIsToldOnceUntilASaveSucceeds) {
    testsupport::TempDir dir;
    testsupport::writeText(dir / "file", "x");
    const std::filesystem::path unusable = dir / "file" / "cfg"; // below a file: never a folder
    testsupport::TestContext t;
    std::vector<std::string> lines;
    t.ctx.setProblemLog([&](const std::string& line) { lines.push_back(line); });

    t.ctx.configDir = unusable;
    EXPECT_FALSE(t.ctx.saveUserSettings());
    EXPECT_FALSE(t.ctx.saveThermostat());
    EXPECT_FALSE(t.ctx.saveUserSettings());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "cannot save " + (unusable / "user.cfg").string() +
                            ": Not a directory; the panel runs on with the settings in memory");

    t.ctx.configDir = dir.path();
    EXPECT_TRUE(t.ctx.saveUserSettings());
    EXPECT_EQ(lines.size(), 1u);

    t.ctx.configDir = unusable;
    EXPECT_FALSE(t.ctx.saveThermostat());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "cannot save " + (unusable / "tmstat.cfg").string() +
                            ": Not a directory; the panel runs on with the settings in memory");
}

TEST(ConfigProblems, WhatStartUpToldIsNotToldAgainByTheFirstSave) {
    testsupport::TempDir dir;
    testsupport::writeText(dir / "file", "x");
    testsupport::TestContext t;
    std::vector<std::string> lines;
    t.ctx.setProblemLog([&](const std::string& line) { lines.push_back(line); });
    t.ctx.reportConfigProblem("cannot create the configuration folder");
    t.ctx.configDir = dir / "file" / "cfg";
    EXPECT_FALSE(t.ctx.saveUserSettings());
    EXPECT_EQ(lines, std::vector<std::string>{"cannot create the configuration folder"});
}

} // namespace
} // namespace runtime
