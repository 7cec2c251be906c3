/*
 * Exercises the text form of the thermostat programs in both directions: parsing with its rules
 * for bad input, formatting, and saving and loading through tmstat.cfg. Small builders, file()
 * around program() around period(), put the texts together, and summary() folds the parsed result
 * into one line, so a case is just a text and an expected line. Parsing starts from defaults
 * whatever the target held before, and unusable text leaves those defaults. The last tests feed
 * random programs and random text through and check that what comes out is valid and survives its
 * own round trip.
 */
#include "schedule/ThermostatFile.h"

#include "support/TempDir.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <random>
#include <string>

namespace {

using namespace schedule;
using namespace std::string_literals;

// A compact picture of the programs: "E1 D0144444 | 6-9/011/20/70 | | | ", each period as
// begin-end/PAUSE USE_TAIR USE_TWATER/TAIR/TWATER.
std::string summary(const ThermostatPrograms& p) {
    // Periods are listed up to each program's count, so leftovers in the unused slots do not show.
    // A program without periods leaves just its bar.
    std::string s = "E" + std::to_string(p.ENABLE) + " D";
    for (auto d : p.weekdays)
        s += std::to_string(d);
    for (const auto& prog : p.programs) {
        s += " |";
        for (int k = 0; k < prog.count; ++k) {
            const auto& q = prog.periods[static_cast<std::size_t>(k)];
            char buf[64];
            std::snprintf(buf, sizeof buf, " %d-%d/%d%d%d/%d/%d", q.TIME_BEGIN, q.TIME_END, q.PAUSE,
                          q.USE_TAIR, q.USE_TWATER, q.TAIR, q.TWATER);
            s += buf;
        }
    }
    return s;
}

// The defaults: disabled, 4 (no program) for all seven days, and four programs without periods.
const std::string emptyPrograms = "E0 D4444444 | | | |";

// The arguments are ordered by how often the cases vary them, not as in the file or the struct:
// both temperatures come before the flags, and pause is last. Nothing is checked here, so a case
// can write values the parser must refuse.
std::string period(int begin, int end, int air = 20, int water = 70, int useAir = 1, int useWater = 1,
                   int pause = 0) {
    char buf[256];
    std::snprintf(
        buf, sizeof buf,
        "\t\tPERIOD_BEGIN\n\t\t\tTIME_BEGIN=%d\n\t\t\tTIME_END=%d\n\t\t\tPAUSE=%d\n\t\t\tUSE_TAIR=%d\n"
        "\t\t\tUSE_TWATER=%d\n\t\t\tTAIR=%d\n\t\t\tTWATER=%d\n\t\tPERIOD_END\n",
        begin, end, pause, useAir, useWater, air, water);
    return buf;
}

// The number is written as given; the cases pass 4 and -1 to get sections outside the four
// programs.
std::string program(int n, const std::string& periods) {
    return "\tPROG_BEGIN=" + std::to_string(n) + "\n" + periods + "\tPROG_END\n";
}

std::string file(const std::string& body) {
    return "TMSTAT_BEGIN\n" + body + "TMSTAT_END\n";
}

// The name also becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
struct LoadCase {
    const char* name;
    std::string text;
    std::string expected;
};

// Test lists show the case's name, not a dump of its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class ThermostatLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(ThermostatLoad, FollowsTheReadingRules) {
    ThermostatPrograms p;
    parseThermostat(p, GetParam().text);
    EXPECT_EQ(summary(p), GetParam().expected);
}

// Has no TWATER line at all, unlike a period whose water temperature is out of range; both must be
// dropped.
const std::string periodNoWater = "\t\tPERIOD_BEGIN\n\t\t\tTIME_BEGIN=6\n\t\t\tTIME_END=9\n\t\t\tTAIR=20\n"
                                  "\t\tPERIOD_END\n";

// A refused value is treated as if its line were absent, and the field keeps its default. In
// BadFlagIgnored, USE_TAIR=2 and PAUSE=3 both stay 0, which gives 001. Both temperatures must have
// been read for a period to be kept, even if its flag for one of them is 0. An overlap costs the
// whole program but not its neighbours, while a single bad period costs just itself. A missing
// begin or end marker discards everything, including an ENABLE already read.
const LoadCase loadCases[] = {
    {"Complete",
     file("\tENABLE=1\n\tMON=0\n\tSUN=3\n" + program(0, period(6, 9)) + program(3, period(0, 24))),
     "E1 D0444443 | 6-9/011/20/70 | | | 0-24/011/20/70"},
    {"Sorted", file(program(1, period(18, 22) + period(6, 9))),
     "E0 D4444444 | | 6-9/011/20/70 18-22/011/20/70 | |"},
    {"OverlapEmptiesTheProgram", file(program(0, period(6, 9) + period(8, 12)) + program(1, period(1, 2))),
     "E0 D4444444 | | 1-2/011/20/70 | |"},
    {"TouchingKept", file(program(0, period(6, 9) + period(9, 12))),
     "E0 D4444444 | 6-9/011/20/70 9-12/011/20/70 | | |"},
    {"GapKept", file(program(0, period(0, 1) + period(23, 24))),
     "E0 D4444444 | 0-1/011/20/70 23-24/011/20/70 | | |"},
    {"EmptyProgramWrittenAsMarkersOnly", file(program(0, "") + program(1, "")), emptyPrograms},
    {"PeriodWithoutWaterDropped", file(program(0, periodNoWater + period(10, 11))),
     "E0 D4444444 | 10-11/011/20/70 | | |"},
    {"WaterOutOfRangeDropped", file(program(0, period(6, 9, 20, 95))), emptyPrograms},
    {"AirOutOfRangeDropped", file(program(0, period(6, 9, 4, 70))), emptyPrograms},
    {"NoSetpointFlagForcesWater", file(program(2, period(6, 9, 20, 70, 0, 0, 1))),
     "E0 D4444444 | | | 6-9/101/20/70 |"},
    {"AirOnlyKept", file(program(2, period(6, 9, 35, 60, 1, 0))), "E0 D4444444 | | | 6-9/010/35/60 |"},
    {"BadFlagIgnored", file(program(0, period(6, 9, 20, 70, 2, 1, 3))), "E0 D4444444 | 6-9/001/20/70 | | |"},
    {"NinthPeriodDropped",
     file(program(0, period(0, 1) + period(1, 2) + period(2, 3) + period(3, 4) + period(4, 5) + period(5, 6) +
                         period(6, 7) + period(7, 8) + period(8, 9))),
     "E0 D4444444 | 0-1/011/20/70 1-2/011/20/70 2-3/011/20/70 3-4/011/20/70 4-5/011/20/70 5-6/011/20/70 "
     "6-7/011/20/70 7-8/011/20/70 | | |"},
    {"SecondSectionAppends", file(program(0, period(1, 2)) + program(0, period(3, 4))),
     "E0 D4444444 | 1-2/011/20/70 3-4/011/20/70 | | |"},
    {"ProgramNumberOutOfRangeDropped", file(program(4, period(1, 2)) + program(-1, period(1, 2))),
     emptyPrograms},
    {"NoEndMarkerGivesDefaults", "TMSTAT_BEGIN\n\tENABLE=1\n\tMON=0\n" + program(0, period(6, 9)),
     emptyPrograms},
    {"NoBeginMarkerGivesDefaults", "\tENABLE=1\n\tMON=0\n" + program(0, period(6, 9)) + "TMSTAT_END\n",
     emptyPrograms},
    {"EndMarkerWithTrailingBlankIsNoMarker", "TMSTAT_BEGIN\n\tENABLE=1\nTMSTAT_END \n", emptyPrograms},
    {"EndOfFileInsideAPeriod", "TMSTAT_BEGIN\n\tENABLE=1\n\tPROG_BEGIN=0\n\t\tPERIOD_BEGIN\n", emptyPrograms},
    {"EndMarkerInsideAProgramIsIgnored", "TMSTAT_BEGIN\n\tENABLE=1\n\tPROG_BEGIN=0\nTMSTAT_END\n",
     emptyPrograms},
    {"TextBeforeTheBeginIgnored", "junk\nENABLE=1\n" + file("\tTUE=1\n"), "E0 D4144444 | | | |"},
    {"WeekdayValues", file("\tMON=4\n\tTUE=7\n\tWED=-1\n\tTHU=3\n\tFRI=0\n\tSAT=2\n\tSUN=1\n"),
     "E0 D4443021 | | | |"},
    {"RepeatedWeekdayLastGoodWins", file("\tMON=1\n\tMON=2\n\tMON=9\n"), "E0 D2444444 | | | |"},
    {"EnableValues", file("\tENABLE=1\n\tENABLE=2\n"), "E1 D4444444 | | | |"},
    {"TimeEnd24Valid", file(program(0, period(23, 24))), "E0 D4444444 | 23-24/011/20/70 | | |"},
    // TIME_BEGIN 24 is not read, so the period begins at 0.
    {"TimeBegin24NotRead", file(program(0, period(24, 24))), "E0 D4444444 | 0-24/011/20/70 | | |"},
    {"BeginNotBeforeEndDropped", file(program(0, period(9, 6) + period(7, 7) + period(1, 2))),
     "E0 D4444444 | 1-2/011/20/70 | | |"},
    {"NegativeEndEmptiesTheProgram", file(program(0, period(5, -1)) + program(1, period(1, 2))),
     "E0 D4444444 | | 1-2/011/20/70 | |"},
    {"NegativeBeginDropped", file(program(0, period(-1, 5))), emptyPrograms},
    {"IndentationAndCrlf",
     "  TMSTAT_BEGIN\r\n \t ENABLE=1\r\nPROG_BEGIN=0\r\nPERIOD_BEGIN\r\nTIME_BEGIN=1\r\n   TIME_END=2\r\n"
     "TAIR=5\r\nTWATER=90\r\nPERIOD_END\r\nPROG_END\r\nTMSTAT_END",
     "E1 D4444444 | 1-2/001/5/90 | | |"},
    {"KeyWithBlankBeforeEqualsIgnored", file("\tENABLE =1\n"), emptyPrograms},
    {"ValueListTakesFirst", file("\tMON=1,2,3\n"), "E0 D1444444 | | | |"},
    {"EmptyText", "", emptyPrograms},
    {"Binary", "\x00\xff\xfe\x01TMSTAT_BEGIN\n\x7f\x80=\x81\n"s, emptyPrograms},
};

INSTANTIATE_TEST_SUITE_P(Rules, ThermostatLoad, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ThermostatFormat, WritesTheExactText) {
    ThermostatPrograms p;
    // Each weekday value and each field of the period lands on a line of its own, and the three
    // programs without periods are still written as a pair of markers. The parser accepts such
    // pairs, so the text can be read back.
    p.ENABLE = 1;
    p.weekdays = {0, 0, 0, 0, 0, 1, 4};
    p.programs[0].periods[0] = {6, 9, 0, 1, 21, 1, 70};
    p.programs[0].count = 1;
    EXPECT_EQ(formatThermostat(p),
              "TMSTAT_BEGIN\n\tENABLE=1\n\tMON=0\n\tTUE=0\n\tWED=0\n\tTHU=0\n\tFRI=0\n\tSAT=1\n"
              "\tSUN=4\n\tPROG_BEGIN=0\n\t\tPERIOD_BEGIN\n\t\t\tTIME_BEGIN=6\n\t\t\tTIME_END=9\n"
              "\t\t\tPAUSE=0\n\t\t\tUSE_TAIR=1\n\t\t\tUSE_TWATER=1\n\t\t\tTAIR=21\n"
              "\t\t\tTWATER=70\n\t\tPERIOD_END\n\tPROG_END\n\tPROG_BEGIN=1\n\tPROG_END\n"
              "\tPROG_BEGIN=2\n\tPROG_END\n\tPROG_BEGIN=3\n\tPROG_END\nTMSTAT_END\n");
}

TEST(ThermostatProgramRules, SortKeepsEqualBeginningsInOrderAndCheckFindsEveryFault) {
    ThermostatProgram prog;
    // The air temperatures 1, 2 and 3 serve as labels. The beginnings 5, 5, 3 must come out as
    // labels 3, 1, 2: the two equal ones keep their order.
    prog.periods[0] = {5, 6, 0, 0, 1, 1, 61};
    prog.periods[1] = {5, 7, 0, 0, 2, 1, 62};
    prog.periods[2] = {3, 4, 0, 0, 3, 1, 63};
    prog.count = 3;
    sortProgram(prog);
    EXPECT_EQ(prog.periods[0].TAIR, 3);
    EXPECT_EQ(prog.periods[1].TAIR, 1);
    EXPECT_EQ(prog.periods[2].TAIR, 2);

    // Touching periods such as 6..9 and 9..12 are fine, while 8 lies inside 6..9 and is an
    // overlap. A beginning may be 0 to 23 and an end at most 24, and each period must last at
    // least an hour.
    const struct {
        std::vector<std::pair<int, int>> hours;
        bool valid;
    } cases[] = {
        {{}, true},         {{{0, 24}}, true},   {{{6, 9}, {9, 12}}, true}, {{{6, 9}, {8, 12}}, false},
        {{{23, 24}}, true}, {{{24, 25}}, false}, {{{22, 25}}, false},       {{{-1, 5}}, false},
        {{{5, -1}}, false}, {{{5, 5}}, false},   {{{7, 6}}, false},         {{{0, 1}, {0, 2}}, false},
    };
    for (const auto& c : cases) {
        ThermostatProgram p;
        for (auto [b, e] : c.hours)
            p.periods[static_cast<std::size_t>(p.count++)] = {b, e, 0, 0, 20, 1, 70};
        EXPECT_EQ(checkProgram(p), c.valid) << ::testing::PrintToString(c.hours);
    }
}

class ThermostatFileTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    platform::RecursiveLock lock;
};

TEST_F(ThermostatFileTest, SaveThenLoadGivesTheSamePrograms) {
    // The fixed seed makes each run use the same programs, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int round = 0; round < 50; ++round) {
        ThermostatPrograms p;
        p.ENABLE = static_cast<std::int32_t>(rng() % 2);
        // 0 to 3 name a program and 4 means none, so every draw is a value the parser accepts.
        for (auto& d : p.weekdays)
            d = static_cast<std::int32_t>(rng() % 5);
        for (auto& prog : p.programs) {
            int hour = 0;
            // The programs must be valid as they are made, because the loader would drop or change
            // anything else and the comparison would fail. Each period therefore begins at or
            // after the end of the previous one, which keeps them sorted and free of overlaps.
            while (prog.count < maxPeriods && hour < 24 && rng() % 3 != 0) {
                const int begin = hour + static_cast<int>(rng() % 3);
                if (begin >= 24)
                    break;
                // The end is at least one hour after the beginning and at most 24: for a beginning
                // of 22 it is 23 or 24.
                const int end = begin + 1 + static_cast<int>(rng() % static_cast<unsigned>(24 - begin));
                const std::int32_t useAir = static_cast<std::int32_t>(rng() % 2);
                // With USE_TAIR 0, USE_TWATER has to be 1, since the parser forces it to 1 when
                // both are 0 and the result would then differ. The temperatures span the whole
                // accepted ranges, 5 to 35 for air and 60 to 90 for water.
                prog.periods[static_cast<std::size_t>(prog.count++)] = {
                    begin,
                    end,
                    static_cast<std::int32_t>(rng() % 2),
                    useAir,
                    5 + static_cast<std::int32_t>(rng() % 31),
                    useAir ? static_cast<std::int32_t>(rng() % 2) : 1,
                    60 + static_cast<std::int32_t>(rng() % 31)};
                hour = end;
            }
        }
        ThermostatPrograms loaded;
        // The target starts out dirty, so a load that merely added to what it found would be
        // noticed.
        loaded.ENABLE = 1;
        loaded.programs[2].count = 1;
        if (round < 3) { // through the file (each save syncs the disk)
            ASSERT_TRUE(saveThermostat(p, lock, dir.path()));
            loadThermostat(loaded, lock, dir.path());
        } else {
            parseThermostat(loaded, formatThermostat(p));
        }
        // The summary comes first since its failure message is readable; the structs are compared
        // after it.
        ASSERT_EQ(summary(loaded), summary(p));
        EXPECT_EQ(loaded, p);
    }
}

TEST_F(ThermostatFileTest, AMissingOrBadFileResetsWhateverWasThere) {
    ThermostatPrograms p;
    parseThermostat(p, file("\tENABLE=1\n\tMON=0\n" + program(0, period(6, 9))));
    // Makes sure there is something to reset, or the checks below would prove nothing.
    ASSERT_NE(summary(p), emptyPrograms);
    // The folder is still empty here, so this is the missing file; the second half writes one
    // without its end marker.
    loadThermostat(p, lock, dir.path());
    EXPECT_EQ(summary(p), emptyPrograms);

    parseThermostat(p, file("\tENABLE=1\n\tMON=0\n" + program(0, period(6, 9))));
    testsupport::writeText(dir / "tmstat.cfg", "TMSTAT_BEGIN\n\tENABLE=1\n");
    loadThermostat(p, lock, dir.path());
    EXPECT_EQ(summary(p), emptyPrograms);
}

TEST_F(ThermostatFileTest, AFailedSaveLeavesTheOldFile) {
    ThermostatPrograms p;
    p.ENABLE = 1;
    ASSERT_TRUE(saveThermostat(p, lock, dir.path()));
    const std::string before = testsupport::readText(dir / "tmstat.cfg");
    // The folder "missing" is not created anywhere, so this save has nowhere to write and must
    // report it.
    EXPECT_FALSE(saveThermostat(ThermostatPrograms{}, lock, dir / "missing"));
    EXPECT_EQ(testsupport::readText(dir / "tmstat.cfg"), before);
}

TEST_F(ThermostatFileTest, AVeryLongLineIsSkipped) {
    // The MON line carries about a million digits. It must be skipped as a whole, leaving Monday
    // at 4, and reading has to pick up again at the next line, so that Tuesday becomes 2.
    const std::string text =
        "TMSTAT_BEGIN\n\tENABLE=1\n\tMON=" + std::string(1 << 20, '1') + "\n\tTUE=2\nTMSTAT_END\n";
    testsupport::writeText(dir / "tmstat.cfg", text);
    ThermostatPrograms p;
    loadThermostat(p, lock, dir.path());
    EXPECT_EQ(summary(p), "E1 D4244444 | | | |");
}

// Whatever the file holds, what is loaded is a valid set of programs.
TEST(ThermostatRandom, NoLoadLeavesAnInvalidProgram) {
    std::mt19937 rng(99);
    // The draws below use the sizes of these tables as plain numbers, 17 keys, 6 markers and 21
    // values, so a changed table needs its number changed too. The entries with a trailing blank
    // look like real ones but must not be recognised.
    const char* keys[] = {"ENABLE",   "MON",  "TUE",        "WED",        "THU",      "FRI",
                          "SAT",      "SUN",  "PROG_BEGIN", "TIME_BEGIN", "TIME_END", "PAUSE",
                          "USE_TAIR", "TAIR", "USE_TWATER", "TWATER",     "TIME_END "};
    const char* markers[] = {"TMSTAT_BEGIN", "TMSTAT_END", "PROG_END",
                             "PERIOD_BEGIN", "PERIOD_END", "PROG_END "};
    // Most of these sit on either side of a limit: 4 and 5, 35 and 36 for the air, 59 and 60, 90
    // and 91 for the water, and 23 to 25 for the hours.
    const int values[] = {-1, 0, 1, 2, 3, 4, 5, 7, 8, 9, 12, 23, 24, 25, 35, 36, 59, 60, 75, 90, 91};
    for (int round = 0; round < 2000; ++round) {
        // A quarter of the texts lack the begin marker here and about half get no final end
        // marker, so the path back to the defaults is taken often as well.
        std::string text = rng() % 4 ? "TMSTAT_BEGIN\n" : "";
        for (unsigned n = rng() % 120; n > 0; --n) {
            text += std::string(rng() % 4, '\t');
            // Of eight draws, two give a marker, one a run of up to 11 random bytes, and five a
            // key with a value. Markers are not paired, so sections open and close in the wrong
            // places.
            switch (rng() % 8) {
            case 0:
            case 1:
                text += markers[rng() % 6];
                break;
            case 2:
                // The bytes may include line breaks and zeros, which split a line or sit in the
                // middle of it.
                for (unsigned k = rng() % 12; k > 0; --k)
                    text += static_cast<char>(rng() % 256);
                break;
            default:
                text += std::string(keys[rng() % 17]) + "=" + std::to_string(values[rng() % 21]);
            }
            text += "\n";
        }
        if (rng() % 2)
            text += "TMSTAT_END\n";
        ThermostatPrograms p;
        parseThermostat(p, text);
        // Prints the generated text when one of the checks below fails.
        SCOPED_TRACE(text);
        ASSERT_TRUE(p.ENABLE == 0 || p.ENABLE == 1);
        for (auto d : p.weekdays)
            ASSERT_TRUE(d >= 0 && d <= 4);
        for (const auto& prog : p.programs) {
            // The count is checked first because the loop below uses it as an index limit.
            ASSERT_TRUE(prog.count >= 0 && prog.count <= maxPeriods);
            ASSERT_TRUE(checkProgram(prog));
            for (int k = 0; k < prog.count; ++k) {
                const auto& q = prog.periods[static_cast<std::size_t>(k)];
                ASSERT_TRUE(q.PAUSE == 0 || q.PAUSE == 1);
                // A period that sets neither temperature would control nothing; the parser
                // switches the water flag on in that case.
                ASSERT_TRUE(q.USE_TAIR == 1 || q.USE_TWATER == 1);
                ASSERT_TRUE((q.USE_TAIR == 0 || q.USE_TAIR == 1) && (q.USE_TWATER == 0 || q.USE_TWATER == 1));
                ASSERT_TRUE(q.TAIR >= 5 && q.TAIR <= 35);
                ASSERT_TRUE(q.TWATER >= 60 && q.TWATER <= 90);
            }
        }
        // What was loaded survives its own save and load unchanged.
        ThermostatPrograms again;
        parseThermostat(again, formatThermostat(p));
        ASSERT_EQ(again, p);
    }
}

} // namespace
