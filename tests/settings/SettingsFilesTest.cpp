/*
 * Checks the saving and loading of the two settings files on a real file system, including what
 * remains when a save fails. Each test has its own directory, user-file lock and in-memory driver
 * store. Service saves also write an Ethernet address derived from SERIAL to that store, while
 * user saves take the lock. Loading has to go from the service file to the user file, because user
 * defaults and ranges follow the service values.
 */
#include "settings/SettingsFiles.h"

#include "settings/NetworkIdentity.h"
#include "settings/SettingsCatalogue.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace settings;
namespace fs = std::filesystem;

class SettingsFilesTest : public ::testing::Test {
protected:
    // Settings that differ from the defaults in every kind of field.
    static Settings changed() {
        // The values have to pass the load's own range checks and repairs, or the round trip would
        // change them. For example, WORM100 73 is below the limit of 590 for period 60, FAN_MIN 8,
        // 10 and 13 lie in 8 to 13, and WORM_CORR reaches exactly the default maximum of 30.
        Settings s;
        s.service.POWER = 40;
        s.service.SERIAL = -77;
        s.service.WORM_PERIOD = {60, 60, 30};
        s.service.WORM100 = {73, 62, 44};
        s.service.FAN_MIN = 8;
        s.service.POWER_MIN = 12;
        s.service.WPID_KP = -5;
        s.user.POW_UST_MIN = 14;
        s.user.TWAT_UST = 82;
        s.user.WHETH_AIR = -45;
        s.user.VLV2_MODE = 2;
        s.user.VLV2_WATER = 70;
        s.user.FAN_MIN = {8, 10, 13};
        s.user.WORM_CORR = {-30, 0, 30};
        s.user.EN_SOUNDPRESS = 1;
        s.user.LAN_EN_LOC = 1;
        s.user.LAN_PWD = 654321;
        return s;
    }

    testsupport::TempDir dir;
    // Recursive, so the thread that holds it can take it again. A test that wants a save to wait
    // needs a second thread.
    platform::RecursiveLock userCfgLock;
    platform::MemoryKeyValueStore driverSettings;
};

TEST_F(SettingsFilesTest, SavedFilesLoadBackToTheSameValues) {
    // The second pass saves over the files of the first, so replacing existing files is covered
    // too.
    for (const Settings& original : {Settings{}, changed()}) {
        ASSERT_TRUE(saveServiceSettings(original.service, dir.path(), driverSettings));
        ASSERT_TRUE(saveUserSettings(original.user, dir.path(), userCfgLock));
        Settings loaded;
        loaded.service.GAS_MAX = 1; // whatever was in memory before goes
        loaded.user.LAN_PWD = 5;
        loadSettings(loaded, dir.path());
        EXPECT_EQ(loaded, original);
    }
}

TEST_F(SettingsFilesTest, MissingFilesGiveTheDefaultsAndClearNetworkAccess) {
    Settings s = changed();
    // EN_SOUNDPRESS is 1 before this call and 0 after it. loadSettings resets the whole record,
    // whereas loadUserSettings alone leaves that field as it was.
    loadSettings(s, dir / "no-such-dir");
    EXPECT_EQ(s, Settings{});

    // The user file alone missing: its defaults follow the service file that was read.
    testsupport::writeText(dir / "service.cfg", "POWER_MIN=20\nFAN100=80\n");
    UserSettings user = changed().user;
    ServiceSettings service;
    // Must come before the user load, which takes 20 and 80 from this record for its defaults.
    loadServiceSettings(service, dir.path());
    loadUserSettings(user, service, dir.path());
    EXPECT_EQ(user.POW_UST_MIN, 20);
    EXPECT_EQ(user.FAN_MAX, (PerFuel{80, 80, 80}));
    EXPECT_EQ(user.LAN_EN_LOC, 0);
    EXPECT_EQ(user.LAN_PWD, 0);
}

TEST_F(SettingsFilesTest, ADirectoryInPlaceOfAFileReadsAsMissing) {
    // On Linux a directory can be opened for reading and fails only at the read, so checking the
    // open alone would not catch this.
    fs::create_directory(dir / "user.cfg");
    UserSettings user = changed().user;
    loadUserSettings(user, ServiceSettings{}, dir.path());
    UserSettings expected;
    expected.EN_SOUNDPRESS = 1; // not the loader's to reset
    EXPECT_EQ(user, expected);
}

TEST_F(SettingsFilesTest, UserFileIsWholeAndReadableByItsOwnerOnly) {
    // Starts from an existing file that others may read, so the check below shows that a save does
    // not keep the old file's permissions.
    testsupport::writeText(dir / "user.cfg", "TWAT_UST=80\n");
    ::chmod((dir / "user.cfg").c_str(), 0644);
    ASSERT_TRUE(saveUserSettings(changed().user, dir.path(), userCfgLock));
    struct stat st {};
    ASSERT_EQ(::stat((dir / "user.cfg").c_str(), &st), 0);
    // The mask drops the file type bits, which stat returns in the same field.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testsupport::readText(dir / "user.cfg"), formatUserFile(changed().user));
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Every writer of service.cfg leaves the driver's Ethernet address matching the SERIAL in the file; a failed
// write changes neither.
TEST_F(SettingsFilesTest, ServiceSaveWritesTheEthernetAddressOfItsSerial) {
    driverSettings.createKey(ethernetKey);
    ServiceSettings service;
    service.SERIAL = 0x1234;
    ASSERT_TRUE(saveServiceSettings(service, dir.path(), driverSettings));
    // The last two bytes are the SERIAL, low byte first: 0x1234 ends in 3412.
    EXPECT_EQ(driverSettings.readString(ethernetKey, networkAddressName), "00800F033412");

    // This SERIAL would end the address in 0701, so an address written before the failed file
    // write would be noticed.
    service.SERIAL = 0x0107;
    EXPECT_FALSE(saveServiceSettings(service, dir / "missing", driverSettings));
    EXPECT_EQ(driverSettings.readString(ethernetKey, networkAddressName), "00800F033412");
    ServiceSettings loaded;
    loadServiceSettings(loaded, dir.path());
    EXPECT_EQ(loaded.SERIAL, 0x1234);
}

TEST_F(SettingsFilesTest, AFailedSaveReportsItAndLeavesNoFile) {
    testsupport::writeText(dir / "plain-file", "x");
    // The path given as the directory is a regular file, so no file can be created below it.
    EXPECT_FALSE(saveUserSettings(UserSettings{}, dir / "plain-file", userCfgLock));
    EXPECT_FALSE(saveServiceSettings(ServiceSettings{}, dir / "missing", driverSettings));
    // A save does not create a missing directory; that is the task of prepareConfigDir.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// A save cut off while the new text is being written (here by the file-size limit, as a full disk or a power
// loss would) must leave the previous file complete.
TEST_F(SettingsFilesTest, ASaveCutOffWhileWritingLeavesThePreviousFileComplete) {
    ASSERT_TRUE(saveUserSettings(UserSettings{}, dir.path(), userCfgLock));
    const std::string before = testsupport::readText(dir / "user.cfg");

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write returns
    // an error that the save can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Far less than the text of the user file, so the write breaks off in the middle. Only the
    // soft limit is lowered, because an unprivileged process could not raise the hard limit again.
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = saveUserSettings(changed().user, dir.path(), userCfgLock);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    // Checked after the limit and the handler are restored: both apply to the whole process, so a
    // failure report written to a file could otherwise be cut off too.
    EXPECT_FALSE(saved);
    EXPECT_EQ(testsupport::readText(dir / "user.cfg"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    // The next save writes the values in memory.
    ASSERT_TRUE(saveUserSettings(changed().user, dir.path(), userCfgLock));
    UserSettings loaded;
    loadUserSettings(loaded, changed().service, dir.path());
    EXPECT_EQ(loaded.LAN_PWD, 654321);
}

TEST_F(SettingsFilesTest, FactoryResetKeepsNetworkAccessAndSoundAndSaves) {
    Settings s = changed();
    // These service values differ from their defaults, so the reset user values show which record
    // they were taken from.
    s.service.POWER_MIN = 20;
    s.service.FAN100 = 80;
    s.service.FAN_MIN = 10;
    const Settings before = s;
    ASSERT_TRUE(factoryResetUserSettings(s.user, s.service, dir.path(), userCfgLock));
    EXPECT_EQ(s.service, before.service);
    EXPECT_EQ(s.user.POW_UST_MIN, 20);
    EXPECT_EQ(s.user.FAN_MAX, (PerFuel{80, 80, 80}));
    EXPECT_EQ(s.user.FAN_MIN, (PerFuel{10, 10, 10}));
    EXPECT_EQ(s.user.TWAT_UST, 75);
    EXPECT_EQ(s.user.VLV2_MODE, 0);
    EXPECT_EQ(s.user.EN_SOUNDPRESS, 1);
    EXPECT_EQ(s.user.LAN_EN_LOC, 1);
    EXPECT_EQ(s.user.LAN_PWD, 654321);
    // The file must match the record in memory, so the reset values are also there after the next
    // start.
    EXPECT_EQ(testsupport::readText(dir / "user.cfg"), formatUserFile(s.user));
}

TEST_F(SettingsFilesTest, SaveWaitsForTheUserFileLock) {
    userCfgLock.lock();
    std::atomic<bool> done{false};
    // A separate thread is needed, because the lock would let its owner straight through.
    std::thread saver([&] {
        saveUserSettings(UserSettings{}, dir.path(), userCfgLock);
        done = true;
    });
    // Gives the saver time to reach the lock. If the thread starts late the two checks still pass,
    // so a slow machine causes no false failure.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(done.load());
    EXPECT_FALSE(fs::exists(dir / "user.cfg"));
    userCfgLock.unlock();
    saver.join();
    EXPECT_TRUE(fs::exists(dir / "user.cfg"));
}

TEST_F(SettingsFilesTest, ConfigDirIsCreatedOrGivenUpAsEmpty) {
    // Missing parent directories are created as well, and the path is returned unchanged when the
    // directory can be used.
    EXPECT_EQ(prepareConfigDir(dir / "a" / "CFG"), dir / "a" / "CFG");
    EXPECT_TRUE(fs::is_directory(dir / "a" / "CFG"));
    EXPECT_EQ(prepareConfigDir(dir.path()), dir.path());
    testsupport::writeText(dir / "file", "x");
    // A regular file is in the way, first as the parent and then as the path itself. Both give an
    // empty path, which the caller has to test for.
    EXPECT_EQ(prepareConfigDir(dir / "file" / "CFG"), fs::path());
    EXPECT_EQ(prepareConfigDir(dir / "file"), fs::path());
}

} // namespace
