/*
 * Checks how the text of service.cfg and user.cfg becomes settings in memory and how settings
 * become text again. The table cases write both files to a temporary directory, load them into one
 * Settings and compare a single formatted line, so reading, range checks, repairs and formatting
 * are tested together. User defaults, several user ranges and one user repair depend on the
 * service record, so that record has to be filled first. Other tests call the default, apply,
 * range and format functions directly. The last test loads seeded random files and checks the
 * ranges and relations that must hold after loading.
 */
#include "settings/SettingsCatalogue.h"

#include "support/TempDir.h"
#include "settings/ConfigLine.h"
#include "settings/SettingsFiles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace settings;
using namespace std::string_literals;
using testsupport::lineOf;

enum class File { Service, User };

// Both files as given, loaded the way start-up loads them; expected is the line the loaded value is written
// as.
struct LoadCase {
    // Forms the last part of the test's name, so it must be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    std::string serviceText;
    std::string userText;
    // Chooses the record to format. FAN_MIN is a key of both files, so the key alone would not
    // tell which one is meant.
    File file;
    // The part before '=' is also the key that is looked up, so one case checks one line. A repair
    // that changes two keys needs two cases, as with the recirculation pair.
    std::string expected;
};

// Test lists show the case's name, not a dump of its bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadingApplies : public ::testing::TestWithParam<LoadCase> {
protected:
    // Each case gets its own directory, so files written by one case are not read by another.
    testsupport::TempDir dir;
};

TEST_P(LoadingApplies, TheRulesOfEachKey) {
    const LoadCase& c = GetParam();
    // Both files are written even when their text is empty. An empty string in the table therefore
    // means a file without lines, not a missing file.
    testsupport::writeText(dir / "service.cfg", c.serviceText);
    testsupport::writeText(dir / "user.cfg", c.userText);
    Settings s;
    // One call loads both files, so the user values are checked against the service values given
    // in the same case.
    loadSettings(s, dir.path());
    // The value is read back through the formatter, so a case can fail on a wrong load as well as
    // on a wrong format.
    const std::string text = c.file == File::Service ? formatServiceFile(s.service) : formatUserFile(s.user);
    // "FAN_MIN=7,7,7" gives the key "FAN_MIN"; the whole line, with all its elements, is then
    // compared.
    const std::string key = c.expected.substr(0, c.expected.find('='));
    EXPECT_EQ(lineOf(text, key), c.expected);
}

// A row holds the service text, the user text, the file to look in and the line expected there.
// With FAN_MIN=7 in the service file the user range is 7 to 12, so "FAN_MIN=13,8" has its 13
// refused and its 8 taken, and the third element stays at the default: 7,8,7. The limit for
// WORM100 is WORM_PERIOD * 10 - 10: the default period 120 cuts 1500 to 1190, and the periods 5,
// 50 and 51 give the limits 40, 490 and 500.
const LoadCase loadCases[] = {
    // The two meanings of FAN_MIN: a single value in the service file, a per-fuel array in the user file.
    {"ServiceFanMinIsScalar", "FAN_MIN=7", "", File::Service, "FAN_MIN=7"},
    {"UserFanMinFollowsServiceFanMin", "FAN_MIN=7", "", File::User, "FAN_MIN=7,7,7"},
    {"UserFanMinWithinServicePlus5", "FAN_MIN=7", "FAN_MIN=7,9,12", File::User, "FAN_MIN=7,9,12"},
    {"UserFanMinBelowServiceKeepsElement", "FAN_MIN=7", "FAN_MIN=6", File::User, "FAN_MIN=7,7,7"},
    {"UserFanMinAboveServicePlus5", "FAN_MIN=7", "FAN_MIN=13,8", File::User, "FAN_MIN=7,8,7"},
    {"UserFanMinNeverChangesServiceFanMin", "FAN_MIN=7", "FAN_MIN=9,9,9", File::Service, "FAN_MIN=7"},
    {"ServiceFanMinLineWithThreeValuesTakesFirst", "FAN_MIN=8,9,10", "", File::Service, "FAN_MIN=8"},
    // Keys of the other file are unknown.
    {"UserKeyInServiceFileIgnored", "TWAT_UST=80", "", File::User, "TWAT_UST=75"},
    {"ServiceKeyInUserFileIgnored", "", "GAS_MAX=300", File::Service, "GAS_MAX=260"},
    // Dependent ranges read the service value in memory.
    {"PowUstMinBelowPowerMin", "", "POW_UST_MIN=12", File::User, "POW_UST_MIN=15"},
    {"PowUstMinWithLowerPowerMin", "POWER_MIN=10", "POW_UST_MIN=12", File::User, "POW_UST_MIN=12"},
    {"PowUstMinDefaultIsPowerMin", "POWER_MIN=20", "", File::User, "POW_UST_MIN=20"},
    {"PowUstMinUpperBound", "POWER_MIN=10", "POW_UST_MIN=31", File::User, "POW_UST_MIN=10"},
    {"WormCorrWithinMax", "WORM_CORR_MAX=10", "WORM_CORR=-10,11,10", File::User, "WORM_CORR=-10,0,10"},
    {"WormCorrNegativeMaxTakesNothing", "WORM_CORR_MAX=-5", "WORM_CORR=0,1,-1", File::User,
     "WORM_CORR=0,0,0"},
    {"FanMaxAroundFan100CappedAt100", "FAN100=95", "FAN_MAX=84,100,101", File::User, "FAN_MAX=95,100,95"},
    {"FanMaxLowEdge", "FAN100=50", "FAN_MAX=40,39,60", File::User, "FAN_MAX=40,50,60"},
    {"SensorCorrectionWithinMax", "MAX_TSENS_CORR=3", "TAIR_CORR=-3", File::User, "TAIR_CORR=-3"},
    {"SensorCorrectionBeyondMax", "MAX_TSENS_CORR=3", "TOAIR_CORR=4", File::User, "TOAIR_CORR=0"},
    {"ValveSensorCorrection", "MAX_TSENS_CORR=10", "TVAIR_CORR=-10", File::User, "TVAIR_CORR=-10"},
    // Per-fuel lines change only the elements they give, each checked on its own.
    {"ArrayWithOneValueChangesFuel0", "WORM_PERIOD=60", "", File::Service, "WORM_PERIOD=60,120,90"},
    {"ArrayBadElementKeepsItsValue", "WORM_PERIOD=4,3601,3600", "", File::Service,
     "WORM_PERIOD=120,120,3600"},
    {"ArrayFourthValueIgnored", "FAN100=90", "FAN_MAX=80,85,90,95", File::User, "FAN_MAX=80,85,90"},
    {"KeepWormCorrRange", "", "KEEP_WORM_CORR=-20,21,20", File::User, "KEEP_WORM_CORR=-20,0,20"},
    // Repeated keys: the last accepted value stays.
    {"RepeatedKeyLastWins", "", "TWAT_UST=80\nTWAT_UST=85", File::User, "TWAT_UST=85"},
    {"RepeatedKeyRejectedKeepsEarlier", "", "TWAT_UST=80\nTWAT_UST=95", File::User, "TWAT_UST=80"},
    // Keys match exactly.
    {"KeyWithTrailingBlankUnknown", "", "TWAT_UST =80", File::User, "TWAT_UST=75"},
    {"KeyIsCaseSensitive", "", "twat_ust=80", File::User, "TWAT_UST=75"},
    {"LineWithoutNumber", "", "TWAT_UST=abc", File::User, "TWAT_UST=75"},
    {"PlusSignAndFraction", "", "TWAT_UST=+70\nTAIR_UST=20.9", File::User, "TAIR_UST=20"},
    {"CrlfLines", "GAS_MAX=300\r\n", "TWAT_UST=80\r\nTAIR_UST=21\r\n", File::User, "TAIR_UST=21"},
    // Range edges and keys with only an upper bound.
    {"ScalarBelowRange", "", "TWAT_UST=59", File::User, "TWAT_UST=75"},
    {"ScalarAtLowEdge", "", "TWAT_UST=60", File::User, "TWAT_UST=60"},
    {"ScalarAboveRange", "", "TWAT_UST=91", File::User, "TWAT_UST=75"},
    {"NegativeRangeEdge", "", "WHETH_AIR=-50", File::User, "WHETH_AIR=-50"},
    {"GainNegativeTaken", "WPID_KP=-5", "", File::Service, "WPID_KP=-5"},
    {"GainAbove200Ignored", "WPID_KP=201", "", File::Service, "WPID_KP=30"},
    {"SerialNegative", "SERIAL=-5", "", File::Service, "SERIAL=-5"},
    {"SerialOverflowValueRefused", "SERIAL=2147483647", "", File::Service, "SERIAL=2"},
    {"ModeChoicesStopAt2", "WORM_SPEED=3", "", File::Service, "WORM_SPEED=0"},
    {"FuelStopsAt2", "", "FUEL=3", File::User, "FUEL=0"},
    {"HeatModeTakes3", "", "HEAT_MODE=3", File::User, "HEAT_MODE=3"},
    {"ValveWaterAnyValueWithModeOff", "", "VLV1_WATER=-400", File::User, "VLV1_WATER=-400"},
    {"PasswordSixDigits", "", "LAN_PWD=999999", File::User, "LAN_PWD=999999"},
    {"PasswordSevenDigitsRefused", "", "LAN_PWD=1000000", File::User, "LAN_PWD=0"},
    {"NetworkSwitch", "", "LAN_EN_REM=1", File::User, "LAN_EN_REM=1"},
    {"SoundPress", "", "EN_SOUNDPRESS=1", File::User, "EN_SOUNDPRESS=1"},
    // POWER takes only the rated powers of the model table.
    {"PowerNotAModel", "POWER=30", "", File::Service, "POWER=15"},
    {"PowerModel", "POWER=63", "", File::Service, "POWER=63"},
    {"PowerNotAModelKeepsEarlier", "POWER=40\nPOWER=30", "", File::Service, "POWER=40"},
    // The service repair: the auger on-time stays at least a second below its period.
    {"Worm100CutToPeriod", "WORM100=1500,44,47", "", File::Service, "WORM100=1190,44,47"},
    {"Worm100CutAfterShorterPeriod", "WORM100=500,500,500\nWORM_PERIOD=5,50,51", "", File::Service,
     "WORM100=40,490,500"},
    {"Worm100AtLimitKept", "WORM_PERIOD=10\nWORM100=90", "", File::Service, "WORM100=90,44,47"},
    // The user repair.
    {"RecircOnAboveOffReset", "", "TRECIRC_ON=70\nTRECIRC_OFF=60", File::User, "TRECIRC_ON=60"},
    {"RecircOffResetToo", "", "TRECIRC_ON=70\nTRECIRC_OFF=60", File::User, "TRECIRC_OFF=70"},
    {"RecircEqualKept", "", "TRECIRC_ON=65\nTRECIRC_OFF=65", File::User, "TRECIRC_ON=65"},
    {"SeparatorPairTooClose", "", "TRC_HSEP_ON=60\nTRC_HSEP_OFF=58", File::User, "TRC_HSEP_OFF=55"},
    {"SeparatorPairTooCloseOn", "", "TRC_HSEP_ON=40\nTRC_HSEP_OFF=36", File::User, "TRC_HSEP_ON=60"},
    {"SeparatorPairFiveApartKept", "", "TRC_HSEP_ON=40\nTRC_HSEP_OFF=35", File::User, "TRC_HSEP_ON=40"},
    {"FloorValveForcesFixedWater", "", "VLV1_MODE=1\nVLV1_USEWH=0\nVLV1_USEWATER=0\nVLV1_WATER=80",
     File::User, "VLV1_USEWATER=1"},
    {"FloorValveWaterTo40", "", "VLV1_MODE=1\nVLV1_USEWH=0\nVLV1_USEWATER=0\nVLV1_WATER=80", File::User,
     "VLV1_WATER=40"},
    {"FloorValveWithWeatherCurveKeepsFlag", "", "VLV2_MODE=1\nVLV2_USEWH=1\nVLV2_USEWATER=0", File::User,
     "VLV2_USEWATER=0"},
    {"FloorValveWaterInRangeKept", "", "VLV2_MODE=1\nVLV2_WATER=60", File::User, "VLV2_WATER=60"},
    {"RadiatorValveWaterTo55", "", "VLV2_MODE=2\nVLV2_WATER=95", File::User, "VLV2_WATER=55"},
    {"RadiatorValveWater90Kept", "", "VLV2_MODE=2\nVLV2_WATER=90", File::User, "VLV2_WATER=90"},
    {"RadiatorValveLeavesFlags", "", "VLV1_MODE=2\nVLV1_USEWATER=0", File::User, "VLV1_USEWATER=0"},
    {"RadiatorCurveFlatAirReset", "", "VLV2_AIRL_CH=-10\nVLV2_AIRH_CH=-10", File::User, "VLV2_AIRL_CH=20"},
    {"RadiatorCurveFlatAirResetAll", "", "VLV2_AIRL_CH=-10\nVLV2_AIRH_CH=-10\nVLV2_WATH_CH=70", File::User,
     "VLV2_WATH_CH=80"},
    {"RadiatorCurveGoodKept", "", "VLV1_AIRL_CH=10\nVLV1_AIRH_CH=-20\nVLV1_WATL_CH=30\nVLV1_WATH_CH=70",
     File::User, "VLV1_WATL_CH=30"},
    {"FloorCurveWaterNotRisingReset", "", "VLV1_WATL_FL=40\nVLV1_WATH_FL=40\nVLV1_AIRL_FL=10", File::User,
     "VLV1_AIRL_FL=20"},
    {"FloorCurveResetTo40", "", "VLV1_WATL_FL=50\nVLV1_WATH_FL=30", File::User, "VLV1_WATH_FL=40"},
    {"BoilerCurveNotRepaired", "", "WHETH_AIR_LOW=-40\nWHETH_AIR=20", File::User, "WHETH_AIR_LOW=-40"},
    {"SemiAutoFanRaisedToServiceFloor", "", "SA_FAN_BUP=20", File::User, "SA_FAN_BUP=40"},
    {"SemiAutoFanAboveFloorKept", "SA_FANBUP_MIN=10", "SA_FAN_BUP=20", File::User, "SA_FAN_BUP=20"},
    {"SemiAutoFanDefaultRaised", "SA_FANBUP_MIN=70", "", File::User, "SA_FAN_BUP=70"},
    // Garbage around good lines.
    {"GarbageLinesSkipped", "", "\x01\x02\xff=\n=\n=5\nTWAT_UST\n\0\0TWAT_UST=61\nTWAT_UST=62"s, File::User,
     "TWAT_UST=62"},
};

// Uses the row's name instead of its index, so a single row can be picked with a test filter and
// keeps its name when rows are added above it.
INSTANTIATE_TEST_SUITE_P(Catalogue, LoadingApplies, ::testing::ValuesIn(loadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The struct initialisers and the catalogue's defaults are two statements of the same defaults; the rest of
// the system relies on both.
TEST(SettingsDefaults, CatalogueDefaultsEqualTheRecordsDefaults) {
    ServiceSettings service;
    // Fills the record with a pattern first, so a compared field that setServiceDefaults forgets
    // keeps 0x5a bytes and shows up as a difference. The cast to void* avoids the compiler's
    // warning about memset on a class type.
    std::memset(static_cast<void*>(&service), 0x5a, sizeof service);
    setServiceDefaults(service);
    EXPECT_EQ(service, ServiceSettings{});

    UserSettings user;
    std::memset(static_cast<void*>(&user), 0x5a, sizeof user);
    // setUserDefaults leaves EN_SOUNDPRESS as it finds it. Without this line the fill pattern
    // would stay there and the comparison would fail.
    user.EN_SOUNDPRESS = 0;
    // Default service settings are needed here because POW_UST_MIN, FAN_MAX and FAN_MIN take their
    // defaults from them. Clear is needed so that the LAN fields lose the pattern too.
    setUserDefaults(user, ServiceSettings{}, NetworkAccess::Clear);
    EXPECT_EQ(user, UserSettings{});
}

// Three user defaults are copied from the service record, and a single service value fills all
// three elements of a per-fuel array. Every service value set here differs from its own default,
// so a constant in place of the copy would be noticed.
TEST(SettingsDefaults, UserDefaultsFollowServiceAndKeepOrClearNetworkAccess) {
    ServiceSettings service;
    service.POWER_MIN = 20;
    service.FAN100 = 80;
    service.FAN_MIN = 10;
    UserSettings user;
    // Set away from its default of 75, so that the check below proves an ordinary field is reset.
    user.TWAT_UST = 61;
    user.EN_SOUNDPRESS = 1;
    user.LAN_EN_LOC = 1;
    user.LAN_EN_REM = 1;
    user.LAN_PWD = 123456;

    // Keep preserves the three LAN fields; EN_SOUNDPRESS is preserved in both modes.
    setUserDefaults(user, service, NetworkAccess::Keep);
    EXPECT_EQ(user.POW_UST_MIN, 20);
    EXPECT_EQ(user.FAN_MAX, (PerFuel{80, 80, 80}));
    EXPECT_EQ(user.FAN_MIN, (PerFuel{10, 10, 10}));
    EXPECT_EQ(user.TWAT_UST, 75);
    EXPECT_EQ(user.EN_SOUNDPRESS, 1);
    EXPECT_EQ(user.LAN_EN_LOC, 1);
    EXPECT_EQ(user.LAN_EN_REM, 1);
    EXPECT_EQ(user.LAN_PWD, 123456);

    // Runs on the same record, where the LAN fields still hold 1, 1 and 123456 after the first
    // call. The zeros below can therefore come from Clear alone.
    setUserDefaults(user, service, NetworkAccess::Clear);
    EXPECT_EQ(user.EN_SOUNDPRESS, 1);
    EXPECT_EQ(user.LAN_EN_LOC, 0);
    EXPECT_EQ(user.LAN_EN_REM, 0);
    EXPECT_EQ(user.LAN_PWD, 0);
}

// The result says whether the file has such a key, not whether the value was accepted. A caller
// that needs to know if a value was taken has to look at the field.
TEST(SettingsApply, ReportsWhetherTheKeyBelongsToTheFile) {
    ServiceSettings service;
    UserSettings user;
    const std::int32_t v[] = {7};
    // FAN_MIN belongs to both files, so both apply functions know it; 7 lies in the user range
    // too, which runs from the default service value 5 up to 10.
    EXPECT_TRUE(applyServiceKey(service, "FAN_MIN", v));
    EXPECT_TRUE(applyUserKey(user, service, "FAN_MIN", v));
    EXPECT_FALSE(applyServiceKey(service, "TWAT_UST", v));
    EXPECT_FALSE(applyUserKey(user, service, "GAS_MAX", v));
    // dhwTargetOffset is a field of the service record but not a key of its file, so a line with
    // that name must not reach it.
    EXPECT_FALSE(applyServiceKey(service, "dhwTargetOffset", v));
    // A known key without values still returns true and leaves the field at its default.
    EXPECT_TRUE(applyUserKey(user, service, "TWAT_UST", {}));
    EXPECT_EQ(user.TWAT_UST, 75);
}

// The ranges are computed from the service record passed in, so an editor has to ask again after
// the service settings change.
TEST(SettingsApply, RangesForEditorsFollowTheServiceSettings) {
    ServiceSettings service;
    service.FAN100 = 95;
    service.WORM_CORR_MAX = 12;
    const auto fanMax = acceptedUserRange("FAN_MAX", service);
    ASSERT_TRUE(fanMax);
    // The range is FAN100 plus and minus 10, cut at 100: 95 gives 85 to 105, which becomes 85 to
    // 100.
    EXPECT_EQ(fanMax->lo, 85);
    EXPECT_EQ(fanMax->hi, 100);
    const auto corr = acceptedUserRange("WORM_CORR", service);
    ASSERT_TRUE(corr);
    // WORM_CORR_MAX works in both directions, so 12 gives -12 to 12.
    EXPECT_EQ(corr->lo, -12);
    EXPECT_EQ(corr->hi, 12);
    // GAS_MAX is a key of the service file, so there is no user range for it and the result is
    // empty.
    EXPECT_FALSE(acceptedUserRange("GAS_MAX", service));
}

// Fixes the order of the keys, the comma between per-fuel values and the line feed after the last
// line. A new key, a moved key or a changed default has to be entered here as well.
TEST(SettingsFormat, DefaultFilesHaveTheirExactText) {
    EXPECT_EQ(
        formatServiceFile(ServiceSettings{}),
        "POWER=15\nSERIAL=2\nGAS_BURNUP=45\nFAN_BURNUP=50\nWORM_BURNUP=30\nBURNUP_TRY=3\nBURNUP_TOUT=3\n"
        "GAS_KEEP=100\nPRECHIMN_WORM=10\nWORM_PERIOD=120,120,90\nWORM100=52,44,47\nWORM_CORR_MAX=30\n"
        "FAN_MIN=5\nFAN100=90\nAIR_HYST=2\nDHW_HYST=5\nBLOWUP_TIME=3\nGAS_MAX=260\nGAS_CLEAN=240\n"
        "PUMPS_TOUT=5\nDHWFALL_TOUT=30\nMAX_TSENS_CORR=5\nWORM_OVC_CUR=30\nWORM_OVC_TOUT=10\nWORM_SPEED=0\n"
        "SA_GAS_BURNUP=100\nSA_FANBUP_MIN=40\nSA_BUP_TIME=60\nSA_BLOW_TIME=20\nSA_FADE_TIME=30\n"
        "SA_GAS_LIM=240\nSA_FAN_MIN=1\nSA_WPID_KP=30\nSA_WPID_KI=30\nSA_WPID_KD=30\nWPID_KP=30\n"
        "WPID_KI=30\nWPID_KD=30\nGPID_KP=30\nGPID_KI=30\nGPID_KD=30\nAPID_KP=30\nAPID_KI=30\nAPID_KD=30\n"
        "POWER_MIN=15\n");
    std::string valve1 =
        "VLV1_USEWATER=1\nVLV1_USEAIR=0\nVLV1_USEWH=0\nVLV1_WATER=35\nVLV1_AIR=25\n"
        "VLV1_AIRL_CH=20\nVLV1_WATL_CH=20\nVLV1_AIRH_CH=-30\nVLV1_WATH_CH=80\nVLV1_AIRL_FL=20\n"
        "VLV1_WATL_FL=20\nVLV1_AIRH_FL=-30\nVLV1_WATH_FL=40\nVLV1_MODE=0\nVLV1_INT=60\n"
        "VLV1_STEP=7\nVLV1_TOPEN=180\n";
    std::string valve2 = valve1;
    // Both valves have the same keys and defaults, so the second block is the first with its digit
    // replaced. The digit is at offset 3 of "VLV1". Searching again from p ends the loop, because
    // the text at p now reads "VLV2".
    for (std::size_t p = valve2.find("VLV1"); p != std::string::npos; p = valve2.find("VLV1", p))
        valve2[p + 3] = '2';
    EXPECT_EQ(
        formatUserFile(UserSettings{}),
        "POW_UST=100\nPOW_UST_MIN=15\nTWAT_UST=75\nTAIR_UST=30\nTPUMPS_ON=40\nTPUMPS_ON_HSEP=40\n"
        "TDHW_UST=70\nPUMPS_IDLE_MODE=0\nUSE_RECIRC=1\nTRECIRC_ON=60\nTRECIRC_OFF=70\nTRC_HSEP_OFF=55\n"
        "TRC_HSEP_ON=60\nUSE_WHETHER=0\nWHETH_WAT_LOW=20\nWHETH_AIR_LOW=20\nWHETH_WAT=80\nWHETH_AIR=-30\n"
        "HEAT_MODE=0\nFUEL=0\n" +
            valve1 + valve2 +
            "USE_LTWATW=1\nLOW_TWATW=10\nUSE_HYDROSEP=0\nUSE_ASH=0\nASH_TIME_ON=10\nASH_TIME_OFF=15\n"
            "EXFAN_MODE=0\nEXFAN_UST=50\nTAIR_CORR=0\nTOAIR_CORR=0\nTVAIR_CORR=0\nSA_FAN_BUP=50\n"
            "WORM_CORR=0,0,0\nKEEP_WORM_CORR=0,0,0\nFAN_MAX=90,90,90\nFAN_MIN=5,5,5\nCHIMN_TON=15\n"
            "CHIMN_TOFF=120\nBURN_MODE=0\nEN_SOUNDPRESS=0\nBL_LEVEL=50\nEN_BL_OFF=1\nLAN_EN_LOC=0\n"
            "LAN_EN_REM=0\nLAN_PWD=0\n");
}

// Random lines of known keys, neighbouring texts and noise must never leave a field outside what it accepts,
// nor break the relations the repairs restore.
class RandomFiles : public ::testing::Test {
protected:
    // Takes the keys from formatted text, so the random test follows the catalogue without a list
    // of its own. Each line must contain '=' and end in a line feed.
    static std::vector<std::string> keysOf(const std::string& text) {
        std::vector<std::string> keys;
        for (std::size_t pos = 0; pos < text.size();) {
            // For "FAN_MIN=5\nFAN100=90\n" the first line feed is at 9 and the next key starts at
            // 10. With no line feed at the end, npos + 1 would be 0 and the loop would start from
            // the beginning again.
            const std::size_t lf = text.find('\n', pos);
            keys.push_back(text.substr(pos, text.find('=', pos) - pos));
            pos = lf + 1;
        }
        return keys;
    }

    // Mixes numbers that are likely to be accepted with ones that are far outside. Two of the six
    // outcomes reach the default branch, so the narrow range is drawn most often.
    std::string randomNumber() {
        switch (rng() % 6) {
        case 0:
            // The cast spreads the 32-bit output over the whole signed range, so about half of
            // these numbers are negative.
            return std::to_string(static_cast<std::int32_t>(rng()));
        case 1:
            return std::to_string(static_cast<int>(rng() % 4000) - 2000);
        case 2:
            // Does not fit in 32 bits, so the number reader meets an overflow.
            return "99999999999999";
        case 3:
            // The two ends of the 32-bit range, where adding to or negating a value would
            // overflow.
            return rng() % 2 ? "2147483647" : "-2147483648";
        default:
            // Gives -60 to 179, which covers the edges of many of the temperature and percentage
            // ranges.
            return std::to_string(static_cast<int>(rng() % 240) - 60);
        }
    }

    std::string randomLine(const std::vector<std::string>& keys) {
        std::string line;
        // One draw decides the shape of the line: 0 is noise, 1 is a key with a blank before '=',
        // and 2 to 9 are lines with an exact key.
        const unsigned kind = rng() % 10;
        if (kind == 0) {
            // Up to 39 bytes; zero is possible and gives an empty line.
            for (unsigned n = rng() % 40; n > 0; --n)
                line += static_cast<char>(rng() % 256 == 10 ? 'x' : rng() % 256);
            return line;
        }
        line = keys[rng() % keys.size()];
        // Keys match exactly, so this blank turns the line into one with an unknown key.
        if (kind == 1)
            line += " ";
        line += "=";
        // The comma is what the formatter writes; the others test how the reader treats blanks,
        // tabs and foreign characters between numbers.
        const char* seps[] = {",", ";", " ", ", ", "\t", "x"};
        // One to four values, so a per-fuel line can be too short, complete or one value too long,
        // and a scalar key can get more than it uses.
        for (unsigned n = 1 + rng() % 4; n > 0; --n) {
            line += randomNumber();
            if (n > 1)
                line += seps[rng() % 6];
        }
        // One line in eight ends as in a CRLF file.
        if (rng() % 8 == 0)
            line += "\r";
        return line;
    }

    // The fixed seed makes every run build the same files, so a failure can be repeated. The
    // numbers are cut down with '%' and not with a standard distribution, because the results of
    // those differ between libraries.
    std::mt19937 rng{20240601};
};

TEST_F(RandomFiles, NeverLeaveAnAcceptedRange) {
    testsupport::TempDir dir;
    const auto serviceKeys = keysOf(formatServiceFile(ServiceSettings{}));
    const auto userKeys = keysOf(formatUserFile(UserSettings{}));
    // The counts prove that the key lists are complete before the loops below rely on them. Adding
    // a key to either file means changing its number here.
    ASSERT_EQ(serviceKeys.size(), 45u);
    ASSERT_EQ(userKeys.size(), 79u);
    for (int round = 0; round < 100; ++round) {
        std::string service;
        std::string user;
        // Zero to 79 lines; an empty file is a valid case and leaves the defaults.
        for (unsigned n = rng() % 80; n > 0; --n)
            service += randomLine(serviceKeys) + "\n";
        for (unsigned n = rng() % 120; n > 0; --n)
            user += randomLine(userKeys) + "\n";
        testsupport::writeText(dir / "service.cfg", service);
        testsupport::writeText(dir / "user.cfg", user);
        // A new record each round, so nothing carries over from the files loaded before.
        Settings s;
        loadSettings(s, dir.path());
        const ServiceSettings& sv = s.service;
        const UserSettings& u = s.user;
        // Prints both files with a failure, which is all that is needed to turn it into a row of
        // the table above.
        SCOPED_TRACE(service + "----\n" + user);

        EXPECT_TRUE(sv.POWER == 15 || sv.POWER == 25 || sv.POWER == 40 || sv.POWER == 63 || sv.POWER == 100);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_TRUE(sv.WORM_PERIOD[i] >= 5 && sv.WORM_PERIOD[i] <= 3600);
            EXPECT_TRUE(sv.WORM100[i] >= 1 && sv.WORM100[i] <= 9999);
            // The same limit as in the repair. The shortest accepted period, 5, still leaves 40,
            // so this check and the lower bound of 1 can both hold.
            EXPECT_LE(sv.WORM100[i], sv.WORM_PERIOD[i] * 10 - 10);
        }
        EXPECT_TRUE(sv.POWER_MIN >= 10 && sv.POWER_MIN <= 30);
        EXPECT_TRUE(sv.WORM_SPEED >= 0 && sv.WORM_SPEED <= 2);
        // Only an upper bound is checked, because negative values are accepted for this key.
        EXPECT_LE(sv.WORM_CORR_MAX, 50);
        EXPECT_LE(sv.APID_KD, 200);
        EXPECT_TRUE(sv.MAX_TSENS_CORR >= 1 && sv.MAX_TSENS_CORR <= 10);
        // These two fields have no key in the file, so they must keep their initial values
        // whatever the lines say.
        EXPECT_EQ(sv.dhwTargetOffset, 5);
        EXPECT_EQ(sv.dhwTargetGain, 10);

        // Every user value lies in the range its key accepts against the loaded service settings, with two
        // exceptions the repairs make: SA_FAN_BUP raised to its floor, and a valve's fixed water set by its
        // mode.
        const std::string text = formatUserFile(u);
        for (const auto& key : userKeys) {
            // The range is taken against the loaded service values, not the defaults. The defaults
            // that follow the service record lie inside these ranges as well, so the check also
            // holds for keys that got no accepted line.
            const auto range = acceptedUserRange(key, sv);
            ASSERT_TRUE(range) << key;
            const std::string line = lineOf(text, key);
            const auto parsed = splitConfigLine(line);
            ASSERT_TRUE(parsed) << key;
            for (int i = 0; i < parsed->count; ++i) {
                const std::int32_t v = parsed->values[static_cast<std::size_t>(i)];
                // A negative WORM_CORR_MAX turns the range round: -5 gives 5 to -5, which contains
                // nothing.
                if (key == "WORM_CORR" && range->lo > range->hi) {
                    EXPECT_EQ(v, 0); // nothing accepted: the default stands
                    continue;
                }
                if (key == "SA_FAN_BUP") {
                    EXPECT_TRUE(v >= sv.SA_FANBUP_MIN && v <= 100) << v;
                    continue;
                }
                EXPECT_TRUE(range->contains(v)) << key << "=" << v;
            }
        }
        EXPECT_LE(u.TRECIRC_ON, u.TRECIRC_OFF);
        // Written with the 5 degrees on the right: a pair of 55 and 60 passes and one of 56 and 60
        // does not.
        EXPECT_LE(u.TRC_HSEP_OFF, u.TRC_HSEP_ON - 5);
        // On a usable curve the air temperature falls while the water temperature rises. With
        // equal ends the curve would have no slope, so both comparisons are strict.
        EXPECT_TRUE(u.VLV1_AIRL_CH > u.VLV1_AIRH_CH && u.VLV1_WATL_CH < u.VLV1_WATH_CH);
        EXPECT_TRUE(u.VLV2_AIRL_FL > u.VLV2_AIRH_FL && u.VLV2_WATL_FL < u.VLV2_WATH_FL);
        // The bounds depend on the mode. In mode 1 a fixed water value of 80 is repaired to 40, in
        // mode 2 one of 95 is repaired to 55, and in mode 0 any value stays, so nothing is checked
        // there.
        for (auto [mode, water, useWater, useWh] :
             {std::tuple{u.VLV1_MODE, u.VLV1_WATER, u.VLV1_USEWATER, u.VLV1_USEWH},
              std::tuple{u.VLV2_MODE, u.VLV2_WATER, u.VLV2_USEWATER, u.VLV2_USEWH}}) {
            if (mode == 1) {
                EXPECT_TRUE(water >= 20 && water <= 60);
                EXPECT_TRUE(useWater == 1 || useWh == 1);
            } else if (mode == 2) {
                EXPECT_TRUE(water >= 20 && water <= 90);
            }
        }
        // Stops after the first failing round, so the output shows one pair of files and not up to
        // a hundred.
        if (HasFailure())
            break;
    }
}

} // namespace
