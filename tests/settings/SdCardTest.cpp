/*
 * Checks the way of the settings to a card and back. Export turns the user text and then the
 * service text into scrambled bytes with a checksum, using one running stream, so reading must
 * keep that order. Import has two steps: readCard fills a CardContents or reports why it cannot,
 * and installCard then changes the configuration folder, the settings in memory and the driver's
 * address. The fixture keeps a real folder for each side and an in-memory driver store, and its
 * refusal check compares files and settings before and after.
 */
#include "settings/SdCard.h"

#include "settings/NetworkIdentity.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"
#include "support/TempDir.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace settings;
namespace fs = std::filesystem;
using testsupport::readText;
using testsupport::writeText;

TEST(CardCodecTest, Crc16XmodemCheckValue) {
    EXPECT_EQ(crc16Xmodem("123456789"), 0x31C3);
    EXPECT_EQ(crc16Xmodem(""), 0);
    // The running value lets a file be checked in pieces.
    EXPECT_EQ(crc16Xmodem("6789", crc16Xmodem("12345")), 0x31C3);
}

// Cards written by any panel must stay readable by every other: these bytes pin the generator's constants.
TEST(CardCodecTest, ScrambledBytesAreFixedByTheFormat) {
    ScrambleStream stream;
    // Four characters become six bytes, since a two-byte checksum follows the text.
    EXPECT_EQ(encodeCardFile("A=1\n", stream), std::string("\x66\xB9\x82\x99\x6A\xD7", 6));
}

// Encoding and decoding both advance the stream they are given, so a reader must take the files in
// the order they were written.
TEST(CardCodecTest, OneStreamRunsAcrossFiles) {
    ScrambleStream writer;
    const std::string first = encodeCardFile("USER=1\n", writer);
    const std::string second = encodeCardFile("SERIAL=5\n", writer);
    ScrambleStream fresh;
    EXPECT_NE(encodeCardFile("SERIAL=5\n", fresh), second) << "the second file must continue the stream";

    ScrambleStream reader;
    EXPECT_EQ(decodeCardFile(first, reader), "USER=1\n");
    EXPECT_EQ(decodeCardFile(second, reader), "SERIAL=5\n");

    ScrambleStream restarted;
    EXPECT_FALSE(decodeCardFile(second, restarted)) << "out of order the checksum cannot match";
}

TEST(CardCodecTest, RefusesShortAndAlteredFiles) {
    ScrambleStream writer;
    const std::string good = encodeCardFile("POWER=25\n", writer);
    // Flips one bit at each position in turn, the two checksum bytes at the end included. Each try
    // takes a new stream, because the decode before may have moved the old one on.
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        bad[i] = static_cast<char>(bad[i] ^ 0x10);
        ScrambleStream reader;
        EXPECT_FALSE(decodeCardFile(bad, reader)) << "byte " << i;
    }
    for (const std::string& shortFile : {std::string(), std::string("\x01"), std::string("\x01\x02")}) {
        ScrambleStream reader;
        EXPECT_FALSE(decodeCardFile(shortFile, reader)) << shortFile.size() << " bytes";
    }
}

class SdCardTest : public ::testing::Test {
protected:
    // Starts from a configuration folder that already holds both files. The driver key is created
    // first because the address is written only where that key exists. The checks are EXPECT,
    // since ASSERT uses a return that a constructor does not allow.
    SdCardTest() {
        settings.service.POWER = 40;
        settings.service.SERIAL = 1234;
        settings.user.TWAT_UST = 71;
        settings.user.BURN_MODE = 2;
        settings.user.LAN_EN_LOC = 1;
        settings.user.LAN_EN_REM = 1;
        settings.user.LAN_PWD = 654321;
        driver.createKey(ethernetKey);
        EXPECT_TRUE(saveUserSettings(settings.user, config.path(), userCfgLock));
        EXPECT_TRUE(saveServiceSettings(settings.service, config.path(), driver));
    }

    // Runs both import steps. A card that cannot be read ends the import with readCard's own
    // outcome, before installCard can touch the folder; Applied from readCard means only that the
    // contents were read.
    CardOutcome importFromCard(Settings& into) {
        CardContents contents;
        const CardOutcome read = readCard(card, contents);
        if (read != CardOutcome::Applied)
            return read;
        return installCard(contents, config.path(), into, driver, userCfgLock);
    }

    // Import must leave both internal files and the settings in memory as they were.
    void expectImportRefused(CardOutcome expected) {
        const std::string user = readText(config / userFileName);
        const std::string service = readText(config / serviceFileName);
        Settings into = settings;
        EXPECT_EQ(importFromCard(into), expected);
        EXPECT_EQ(into, settings);
        EXPECT_EQ(readText(config / userFileName), user);
        EXPECT_EQ(readText(config / serviceFileName), service);
    }

    testsupport::TempDir config;
    testsupport::TempDir cardDir;
    // Built from cardDir, so it must stay declared after it: members are initialised in
    // declaration order.
    SdCard card = SdCard::named(cardDir.path());
    Settings settings;
    platform::RecursiveLock userCfgLock;
    platform::MemoryKeyValueStore driver;
};

TEST_F(SdCardTest, ExportWritesIdenticalCardsTwoBytesLonger) {
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
    const std::string user = readText(cardDir / userFileName);
    const std::string service = readText(cardDir / serviceFileName);
    EXPECT_EQ(user.size(), readText(config / userFileName).size() + 2);
    EXPECT_EQ(service.size(), readText(config / serviceFileName).size() + 2);

    // The same settings must give the same bytes again, which holds only if each export starts its
    // own stream and does not carry on the last one.
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
    EXPECT_EQ(readText(cardDir / userFileName), user);
    EXPECT_EQ(readText(cardDir / serviceFileName), service);
    // Nothing is left under a temporary name.
    EXPECT_EQ(std::distance(fs::directory_iterator(cardDir.path()), fs::directory_iterator()), 2);
}

TEST_F(SdCardTest, ImportRestoresSettingsAndClearsNetworkAccess) {
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);

    // Another boiler with different settings and its own network access.
    testsupport::TempDir other;
    Settings into;
    into.user.LAN_EN_LOC = 1;
    into.user.LAN_PWD = 111111;
    into.user.TWAT_UST = 60;
    ASSERT_TRUE(saveUserSettings(into.user, other.path(), userCfgLock));
    // This is the address of serial 0, so the check below passes only if the import rewrites it:
    // serial 1234 is 0x04D2 and gives 00800F03d204.
    driver.writeString(ethernetKey, networkAddressName, "00800F030000");
    CardContents contents;
    ASSERT_EQ(readCard(card, contents), CardOutcome::Applied);
    ASSERT_EQ(installCard(contents, other.path(), into, driver, userCfgLock), CardOutcome::Applied);

    Settings expected = settings;
    // The card carries 1, 1 and 654321 in these three fields, but the import keeps neither them
    // nor the 1 and 111111 this boiler had: all end at 0.
    expected.user.LAN_EN_LOC = 0;
    expected.user.LAN_EN_REM = 0;
    expected.user.LAN_PWD = 0;
    EXPECT_EQ(into, expected);
    // What is on the disk says the same: a restart loads the imported settings without network access.
    Settings reloaded;
    loadSettings(reloaded, other.path());
    EXPECT_EQ(reloaded, expected);
    EXPECT_EQ(driver.readString(ethernetKey, networkAddressName), macAddressFor(1234));
    // Only the two files: the staging folder is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(other.path()), fs::directory_iterator()), 2);
}

TEST_F(SdCardTest, MissingServiceFileIsExportedFromMemory) {
    fs::remove(config / serviceFileName);
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
    Settings into;
    ASSERT_EQ(importFromCard(into), CardOutcome::Applied);
    EXPECT_EQ(into.service, settings.service);
    EXPECT_EQ(readText(config / serviceFileName), formatServiceFile(settings.service));
}

TEST_F(SdCardTest, DamagedCardFilesAreRefusedUntouched) {
    struct Case {
        const char* what;
        const char* file;
        void (*damage)(std::string&);
    };
    // Damage to one file refuses the pair: with only the service file changed, the user file still
    // decodes but must not be installed.
    const Case cases[] = {
        {"one byte of the user file changed", userFileName, [](std::string& s) { s[3] ^= 1; }},
        {"one byte of the service file changed", serviceFileName,
         [](std::string& s) { s[s.size() / 2] ^= 0x40; }},
        {"a two-byte user file", userFileName, [](std::string& s) { s.resize(2); }},
        {"a service checksum byte changed", serviceFileName, [](std::string& s) { s.back() ^= 1; }},
        {"an oversized user file", userFileName, [](std::string& s) { s.resize(maxCardFileSize + 1, 'x'); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
        std::string bytes = readText(cardDir / c.file);
        c.damage(bytes);
        writeText(cardDir / c.file, bytes);
        // The import would change the files were it accepted: the settings differ from the card's.
        Settings changed = settings;
        changed.user.TWAT_UST = 55;
        changed.service.SERIAL = 99;
        ASSERT_TRUE(saveUserSettings(changed.user, config.path(), userCfgLock));
        ASSERT_TRUE(saveServiceSettings(changed.service, config.path(), driver));
        const Settings before = settings;
        // expectImportRefused takes its starting values from the fixture's settings, so the
        // changed ones stand there during the check and the originals return for the next case.
        settings = changed;
        expectImportRefused(CardOutcome::LoadError);
        settings = before;
    }
}

TEST_F(SdCardTest, MissingCardIsNotInserted) {
    struct Case {
        const char* what;
        SdCard card;
    };
    // This folder exists, so only the missing mount can make the card count as absent.
    testsupport::TempDir unmounted;
    const Case cases[] = {
        {"missing folder", SdCard::named(cardDir / "absent")},
        {"the default folder with nothing mounted on it", SdCard{unmounted.path(), true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.card.isInserted());
        EXPECT_EQ(exportSettings(c.card, config.path(), settings, userCfgLock), CardOutcome::NotInserted);
        CardContents contents;
        EXPECT_EQ(readCard(c.card, contents), CardOutcome::NotInserted);
    }
    EXPECT_TRUE(card.isInserted()) << "a folder given by name is taken as it is";
}

// The size alone refuses the file: this one is well formed and would otherwise be installed.
TEST_F(SdCardTest, OversizedCardFileIsRefusedEvenWhenWellFormed) {
    std::string user = formatUserFile(settings.user);
    // Blank lines pad the text to maxCardFileSize + 1 bytes, and the checksum brings the file to
    // maxCardFileSize + 3.
    while (user.size() <= maxCardFileSize)
        user += "\n";
    // Both files share one stream, user first; otherwise the service file would not decode and the
    // size would not be the only reason for refusal.
    ScrambleStream stream;
    writeText(cardDir / userFileName, encodeCardFile(user, stream));
    writeText(cardDir / serviceFileName, encodeCardFile(formatServiceFile(settings.service), stream));
    expectImportRefused(CardOutcome::LoadError);
}

// An internal file that cannot be read through leaves the card as it was, without a new user file beside
// the old service file.
TEST_F(SdCardTest, UnreadableInternalFileLeavesTheCardAsItWas) {
    writeText(cardDir / userFileName, "old user");
    writeText(cardDir / serviceFileName, "old service");
    fs::remove(config / serviceFileName);
    // A folder under the file's name exists but cannot be read as a file. Removing the file alone
    // would not do, since export then falls back on the settings in memory.
    fs::create_directory(config / serviceFileName);
    EXPECT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::SaveError);
    EXPECT_EQ(readText(cardDir / userFileName), "old user");
    EXPECT_EQ(readText(cardDir / serviceFileName), "old service");
    EXPECT_EQ(std::distance(fs::directory_iterator(cardDir.path()), fs::directory_iterator()), 2);
}

// Nothing writes into it: without care the import would wait for ever on the UI thread.
TEST_F(SdCardTest, FifoInPlaceOfACardFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
    fs::remove(cardDir / userFileName);
    ASSERT_EQ(::mkfifo((cardDir / userFileName).c_str(), 0600), 0);
    expectImportRefused(CardOutcome::LoadError);
}

TEST_F(SdCardTest, CardWithoutServiceFileIsNotInserted) {
    ASSERT_EQ(exportSettings(card, config.path(), settings, userCfgLock), CardOutcome::Saved);
    fs::remove(cardDir / serviceFileName);
    // A missing service file counts as no card, unlike a damaged one, which gives LoadError.
    expectImportRefused(CardOutcome::NotInserted);
}

// Runs body in a child process in which every change of a file's mode fails with EPERM, as on a FAT card
// mounted for another user (or on vfat for anyone); returns body's result, 100 when the failure could not be
// set up and 101 when chmod still worked.
int runWhereChmodFails(const fs::path& scratch, const std::function<int()>& body) {
    // A seccomp filter cannot be taken off again, so it is put on in a child and the test process
    // keeps its working chmod calls.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Loads the system call number and compares it: fchmod skips two instructions and fchmodat
        // one, both landing on the EPERM return, and other calls fall through to ALLOW. The
        // distances count instructions, so adding one here means adjusting them.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmod, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fchmodat, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        };
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        // Without extra privileges the kernel accepts a filter only after no_new_privs is set, so
        // the order of these two calls matters.
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
            ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(100);
        const int fd = ::open((scratch / "probe").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0644) == 0 || errno != EPERM)
            ::_exit(101);
        ::close(fd);
        ::_exit(body());
    }
    int status = 0;
    // A failed fork or wait, or a child that did not exit normally, gives -1, a value no exit
    // status can have.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    // The body's result travels as an exit status, which holds 0 to 255, so it must stay in that
    // range and differ from 100 and 101.
    return WEXITSTATUS(status);
}

// A card that takes no modes: the export still succeeds and the copies are whole; the configuration folder,
// whose user file holds the network password, is never written without its modes.
TEST_F(SdCardTest, CardThatRefusesModesStillTakesTheExport) {
    testsupport::TempDir scratch;
    // The child works on a copy of memory, so only its exit status and the files it writes come
    // back.
    const int exported = runWhereChmodFails(scratch.path(), [&] {
        return static_cast<int>(exportSettings(card, config.path(), settings, userCfgLock));
    });
    ASSERT_NE(exported, 100) << "seccomp is not available here";
    ASSERT_EQ(exported, static_cast<int>(CardOutcome::Saved));
    EXPECT_EQ(std::distance(fs::directory_iterator(cardDir.path()), fs::directory_iterator()), 2);
    CardContents contents;
    ASSERT_EQ(readCard(card, contents), CardOutcome::Applied);
    EXPECT_EQ(contents.user, readText(config / userFileName));
    EXPECT_EQ(contents.service, readText(config / serviceFileName));

    const std::string user = readText(config / userFileName);
    const std::string service = readText(config / serviceFileName);
    Settings into = settings;
    const int imported = runWhereChmodFails(scratch.path(), [&] {
        return static_cast<int>(installCard(contents, config.path(), into, driver, userCfgLock));
    });
    // The import must give up when the modes are refused, and the files below must keep their old
    // text. The value of into says nothing here, as the child could change only its own copy.
    EXPECT_EQ(imported, static_cast<int>(CardOutcome::LoadError));
    EXPECT_EQ(readText(config / userFileName), user);
    EXPECT_EQ(readText(config / serviceFileName), service);
}

TEST(CardMessageTest, EveryOutcomeHasItsMessage) {
    const std::pair<CardOutcome, CardMessage> cases[] = {
        {CardOutcome::Saved, {"СООБЩЕНИЕ!", "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО СОХРАНЕНЫ!"}},
        {CardOutcome::Applied, {"СООБЩЕНИЕ!", "СЕРВИСНЫЕ И ПОЛЬЗОВАТЕЛЬСКИЕ НАСТРОЙКИ УСПЕШНО ПРИМЕНЕНЫ!"}},
        {CardOutcome::NotInserted, {"ОШИБКА!", "SD КАРТА НЕ ВСТАВЛЕНА ИЛИ НЕИСПРАВНА!"}},
        {CardOutcome::SaveError, {"ОШИБКА!", "ОШИБКА СОХРАНЕНИЯ НАСТРОЕК!"}},
        {CardOutcome::LoadError, {"ОШИБКА!", "ОШИБКА ЗАГРУЗКИ НАСТРОЕК!"}},
    };
    for (const auto& [outcome, message] : cases) {
        // STREQ compares the characters; comparing the pointers would say nothing about the text.
        EXPECT_STREQ(cardMessage(outcome).title, message.title);
        EXPECT_STREQ(cardMessage(outcome).text, message.text);
    }
}

} // namespace
