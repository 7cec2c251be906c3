/*
 * Checks the two steps that turn a settings file into values. A reader first hands out the lines
 * one at a time, without their line ends and without lines that are too long; the splitter then
 * cuts a line at its first "=" into a key and at most three whole numbers. The splitter is tested
 * with a table of single lines, the reader with small files written to a temporary directory. Both
 * report "nothing" through an empty optional, which is different from an empty line or an empty
 * key.
 */
#include "settings/ConfigLine.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using settings::splitConfigLine;

// When holdsSetting is false the test stops after checking that, so key and values are left empty
// in those rows and are not compared.
struct SplitCase {
    std::string line;
    bool holdsSetting;
    std::string key;
    std::vector<std::int32_t> values;
};

// Test lists show the start of the line, with bytes that would garble a terminal shown as '?'.
void PrintTo(const SplitCase& c, std::ostream* os) {
    // substr() copies, and accepts lines shorter than 40, so the replacement below does not touch
    // the line under test.
    std::string shown = c.line.substr(0, 40);
    for (char& ch : shown)
        if (static_cast<unsigned char>(ch) < 0x20 || static_cast<unsigned char>(ch) >= 0x7F)
            ch = '?';
    *os << '"' << shown << '"';
}

class SplitConfigLine : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitConfigLine, GivesKeyAndValues) {
    const SplitCase& c = GetParam();
    const auto got = splitConfigLine(c.line);
    // Has to be an ASSERT: if a line is accepted or refused against expectation, the test ends
    // here and an empty result is not dereferenced below.
    ASSERT_EQ(got.has_value(), c.holdsSetting);
    if (!got)
        return;
    EXPECT_EQ(std::string(got->key), c.key);
    const auto list = got->valueList();
    EXPECT_EQ(std::vector<std::int32_t>(list.begin(), list.end()), c.values);
}

// Two rows traced: in "A=B=3" the value text is "B=3", which starts with no number, so the line is
// refused, while "3=4" gives 3. In "K=1,2147483648,3" the second number saturates to 2147483647
// and ends the list at {1}. The rows with a zero byte pass a length, since std::string would
// otherwise stop at that byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, SplitConfigLine,
    ::testing::Values(
        SplitCase{"TWAT_UST=80", true, "TWAT_UST", {80}},
        SplitCase{"WORM_PERIOD=60; 70 , 80", true, "WORM_PERIOD", {60, 70, 80}},
        SplitCase{"WORM_PERIOD=120,120,90", true, "WORM_PERIOD", {120, 120, 90}},
        // The key is taken exactly, blanks included.
        SplitCase{"WORM_PERIOD = 60", true, "WORM_PERIOD ", {60}}, SplitCase{" A=1", true, " A", {1}},
        SplitCase{"=5", true, "", {5}},
        // Only the first "=" splits.
        SplitCase{"A=B=3", false, "", {}}, SplitCase{"A=3=4", true, "A", {3}},
        SplitCase{"TWAT_UST=", false, "", {}}, SplitCase{"TWAT_UST=abc", false, "", {}},
        SplitCase{"TWAT_UST", false, "", {}}, SplitCase{"", false, "", {}},
        SplitCase{"TWAT_UST=+70", true, "TWAT_UST", {70}}, SplitCase{"TWAT_UST=70.5", true, "TWAT_UST", {70}},
        SplitCase{"K=12abc 13", true, "K", {12}}, SplitCase{"K=+-5", false, "", {}},
        SplitCase{"K=-5,-6;+7", true, "K", {-5, -6, 7}}, SplitCase{"K=5 - 6", true, "K", {5}},
        SplitCase{"FAN_MAX=80,85,90,95", true, "FAN_MAX", {80, 85, 90}},
        SplitCase{"K=5 ;,; 6,,7", true, "K", {5, 6, 7}}, SplitCase{"K=5,,", true, "K", {5}},
        // White space before a number is skipped, tabs included; a tab is no separator after one.
        SplitCase{"K=\t \t5", true, "K", {5}}, SplitCase{"K=5 \t6", true, "K", {5, 6}},
        SplitCase{"K=5\t,6", true, "K", {5}}, SplitCase{"K=80\r", true, "K", {80}},
        SplitCase{"K=0000000000000000000000000000080", true, "K", {80}},
        // The two saturation results are refused and end the list; values just inside are taken.
        SplitCase{"SERIAL=2147483647", false, "", {}}, SplitCase{"SERIAL=-2147483648", false, "", {}},
        SplitCase{"SERIAL=99999999999999999999", false, "", {}},
        SplitCase{"SERIAL=-99999999999999999999", false, "", {}},
        SplitCase{"SERIAL=2147483646", true, "SERIAL", {2147483646}},
        SplitCase{"SERIAL=-2147483647", true, "SERIAL", {-2147483647}},
        SplitCase{"K=1,2147483648,3", true, "K", {1}}, SplitCase{std::string("K=7\0 8", 6), true, "K", {7}},
        SplitCase{std::string("K\0=7", 4), true, std::string("K\0", 2), {7}}));

class ConfigFileReaderTest : public ::testing::Test {
protected:
    std::vector<std::string> readAll(std::string_view text) {
        testsupport::writeText(dir / "f.cfg", text);
        settings::ConfigFileReader reader(dir / "f.cfg");
        // An ASSERT cannot be used in a function that returns a value, so a failed open is noted
        // and the loop below runs regardless.
        EXPECT_TRUE(reader.isOpen());
        std::vector<std::string> lines;
        // The loop ends at an empty optional, not at an empty line, which is a valid result and is
        // collected.
        while (const auto l = reader.next())
            lines.emplace_back(*l);
        return lines;
    }
    testsupport::TempDir dir;
};

TEST_F(ConfigFileReaderTest, SplitsAtLfDropsOneCrAndReadsALastLineWithoutLf) {
    EXPECT_EQ(readAll("A=1\nB=2\r\n\nC=3\r\r\nD=4"),
              (std::vector<std::string>{"A=1", "B=2", "", "C=3\r", "D=4"}));
    EXPECT_EQ(readAll(""), std::vector<std::string>{});
    // A final LF ends its line and does not start another, so one LF gives one empty line and not
    // two.
    EXPECT_EQ(readAll("\n"), std::vector<std::string>{""});
}

TEST_F(ConfigFileReaderTest, SkipsAnOverlongLineWholeAndGoesOn) {
    const std::string huge(1 << 20, 'x');
    // A line of exactly the maximum length is still delivered. One more character, as in the last
    // line of the text below, drops it whole, with or without an LF after it.
    const std::string edge(settings::maxConfigLineLength, 'y');
    EXPECT_EQ(readAll("A=1\nTWAT_UST=80" + huge + "\nB=2\n" + edge + "\n" + edge + "z"),
              (std::vector<std::string>{"A=1", "B=2", edge}));
    // Lines that straddle the read buffer's boundary come out whole.
    std::string many;
    std::vector<std::string> expected;
    // The lines grow from "KEY0=0" with 6 characters to "KEY1999=13993" with 13, so they do not
    // line up with a buffer of fixed size.
    for (int i = 0; i < 2000; ++i) {
        expected.push_back("KEY" + std::to_string(i) + "=" + std::to_string(i * 7));
        many += expected.back() + "\n";
    }
    EXPECT_EQ(readAll(many), expected);
}

TEST_F(ConfigFileReaderTest, AMissingFileIsNotOpen) {
    settings::ConfigFileReader reader(dir / "missing.cfg");
    EXPECT_FALSE(reader.isOpen());
    // Reading from a file that did not open gives no line, so a loop like the one in readAll()
    // simply ends.
    EXPECT_FALSE(reader.next().has_value());
}

} // namespace
