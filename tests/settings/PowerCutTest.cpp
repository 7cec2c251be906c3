// Power cuts during saves: every writer of a file the panel keeps runs in a child process that saves two
// versions in turn, and is killed with SIGKILL at a random moment within its save. Whatever the moment, the
// file must then be the old or the new version, whole, and the loader the panel starts with must read that
// version back. A save that cannot write (a full disk: the file-size limit makes every write fail) must leave
// the old file as it was.
//
// make test runs a few cuts per writer; TEVO_POWER_CUTS=1000 (make power-cuts) runs the long version.
#include "platform/AtomicFile.h"
#include "platform/KeyValueStore.h"
#include "platform/SavedStateMemory.h"
#include "platform/Sync.h"
#include "schedule/ThermostatFile.h"
#include "settings/SdCard.h"
#include "settings/SettingsCatalogue.h"
#include "settings/SettingsFiles.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace settings {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

int cutsPerWriter() {
    const char* v = std::getenv("TEVO_POWER_CUTS");
    const int n = v ? std::atoi(v) : 0;
    return n > 0 ? n : 10;
}

// Two versions of every file, far enough apart that a mix of them is neither.
Settings settingsVersion(int v) {
    Settings s;
    setServiceDefaults(s.service);
    s.service.SERIAL = v == 0 ? 1001 : 2002;
    s.service.POWER = v == 0 ? 25 : 40;
    setUserDefaults(s.user, s.service, NetworkAccess::Clear);
    s.user.TWAT_UST = v == 0 ? 65 : 85;
    s.user.TAIR_UST = v == 0 ? 18 : 24;
    s.user.LAN_PWD = v == 0 ? 111111 : 222222;
    return s;
}

schedule::ThermostatPrograms thermostatVersion(int v) {
    schedule::ThermostatPrograms p;
    p.ENABLE = v;
    const int periods = v == 0 ? 2 : 8;
    for (int i = 0; i < periods; ++i)
        p.programs[0].periods[std::size_t(i)] = {2 * i, 2 * i + 1, 0, 1, 20 + v, 1, 70 + v};
    p.programs[0].count = periods;
    p.weekdays.fill(v == 0 ? schedule::noProgram : 0);
    return p;
}

// One writer: save(dir, v) writes version v (0 old, 1 new); found(dir) says which version the panel's loader
// reads from what is on the disk, or -1 for anything else.
struct Writer {
    const char* name;
    std::function<bool(const fs::path&, int)> save;
    std::function<int(const fs::path&)> found;
};

int userFound(const fs::path& dir) {
    const std::string text = testsupport::readText(dir / userFileName);
    Settings loaded;
    loadSettings(loaded, dir);
    for (int v : {0, 1})
        if (text == formatUserFile(settingsVersion(v).user) &&
            loaded.user.TWAT_UST == settingsVersion(v).user.TWAT_UST)
            return v;
    return -1;
}

int serviceFound(const fs::path& dir) {
    const std::string text = testsupport::readText(dir / serviceFileName);
    ServiceSettings loaded;
    loadServiceSettings(loaded, dir);
    for (int v : {0, 1})
        if (text == formatServiceFile(settingsVersion(v).service) && loaded == settingsVersion(v).service)
            return v;
    return -1;
}

int thermostatFound(const fs::path& dir) {
    const std::string text = testsupport::readText(dir / schedule::thermostatFileName);
    platform::RecursiveLock lock;
    schedule::ThermostatPrograms loaded;
    schedule::loadThermostat(loaded, lock, dir);
    for (int v : {0, 1})
        if (text == schedule::formatThermostat(thermostatVersion(v)) && loaded == thermostatVersion(v))
            return v;
    return -1;
}

const std::string kvKey = "Comm\\lan9220\\Parms";

bool kvSave(const fs::path& dir, int v) {
    platform::FileKeyValueStore store(dir / "registry.txt");
    store.createKey(kvKey);
    // Several values in one flush: all of them or none.
    for (int i = 0; i < 20; ++i)
        store.writeNumber(kvKey, "Value" + std::to_string(i), std::uint32_t(1000 * v + i));
    store.writeString(kvKey, "NetworkAddress", v == 0 ? "00800F03E903" : "00800F03D207");
    return store.flush(kvKey);
}

int kvFound(const fs::path& dir) {
    platform::FileKeyValueStore store(dir / "registry.txt");
    const auto address = store.readString(kvKey, "NetworkAddress");
    if (!address)
        return -1;
    const int v = *address == "00800F03E903" ? 0 : *address == "00800F03D207" ? 1 : -1;
    for (int i = 0; v >= 0 && i < 20; ++i)
        if (store.readNumber(kvKey, "Value" + std::to_string(i)) != std::uint32_t(1000 * v + i))
            return -1;
    return v;
}

// The saved-state memory: the combustion state byte. Every cut of an odd number starts without the image, so
// that its making is cut too; a missing image is then the old version.
bool savedStateSave(const fs::path& dir, int v) {
    platform::FileSavedStateMemory mem(dir / "eeprom-a0.bin");
    return mem.open() && mem.writeByte(0, std::uint8_t(v == 0 ? 2 : 3));
}

int savedStateFound(const fs::path& dir) {
    const auto file = dir / "eeprom-a0.bin";
    if (!fs::exists(file))
        return 0;
    if (fs::file_size(file) != platform::FileSavedStateMemory::kSize)
        return -1;
    const std::string bytes = testsupport::readText(file);
    for (std::size_t i = 1; i < bytes.size(); ++i)
        if (std::uint8_t(bytes[i]) != 0xFF)
            return -1;
    platform::FileSavedStateMemory mem(file);
    std::uint8_t b = 0;
    if (!mem.open() || !mem.readByte(0, b))
        return -1;
    return b == 0xFF || b == 2 ? 0 : b == 3 ? 1 : -1;
}

// The card export: each card file whole, from this export or the last.
bool cardSave(const fs::path& dir, int v) {
    fs::create_directories(dir / "card");
    fs::create_directories(dir / "cfg");
    platform::RecursiveLock lock;
    return exportSettings(SdCard::named(dir / "card"), dir / "cfg", settingsVersion(v), lock) ==
           CardOutcome::Saved;
}

int cardFound(const fs::path& dir) {
    CardContents contents;
    if (readCard(SdCard::named(dir / "card"), contents) != CardOutcome::Applied)
        return -1;
    int user = -1, service = -1;
    for (int v : {0, 1}) {
        if (contents.user == formatUserFile(settingsVersion(v).user))
            user = v;
        if (contents.service == formatServiceFile(settingsVersion(v).service))
            service = v;
    }
    if (user < 0 || service < 0)
        return -1;
    // The two card files are renamed one after the other: a cut between the renames leaves the new user file
    // beside the old service file, each of them whole. (The scrambling stream runs through both, so such a
    // pair only reads back when the two user files are equally long, as they are here.)
    return user == service ? user : 2;
}

std::vector<Writer> writers() {
    return {
        {"user.cfg",
         [](const fs::path& d, int v) {
             platform::RecursiveLock lock;
             return saveUserSettings(settingsVersion(v).user, d, lock);
         },
         userFound},
        {"service.cfg",
         [](const fs::path& d, int v) {
             platform::MemoryKeyValueStore driver;
             return saveServiceSettings(settingsVersion(v).service, d, driver);
         },
         serviceFound},
        {"tmstat.cfg",
         [](const fs::path& d, int v) {
             platform::RecursiveLock lock;
             return schedule::saveThermostat(thermostatVersion(v), lock, d);
         },
         thermostatFound},
        {"registry.txt", kvSave, kvFound},
        {"eeprom-a0.bin", savedStateSave, savedStateFound},
        {"card export", cardSave, cardFound},
    };
}

class PowerCutTest : public ::testing::TestWithParam<int> {};

// Saves the two versions in turn for ever; only SIGKILL ends it.
[[noreturn]] void saveForEver(const Writer& w, const fs::path& dir) {
    for (int v = 1;; v ^= 1)
        w.save(dir, v);
}

TEST_P(PowerCutTest, EveryCutLeavesTheOldOrTheNewFileWhole) {
    const Writer w = writers()[std::size_t(GetParam())];
    SCOPED_TRACE(w.name);
    const int cuts = cutsPerWriter();

    // How long a child takes to start and make one save here: the cuts fall anywhere within about three of
    // those, so that both the first save and the ones after it are cut.
    TempDir probe;
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            ::_exit(w.save(probe.path(), i & 1) ? 0 : 1);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const auto saveTime = (std::chrono::steady_clock::now() - t0) / 3;
    const auto window = std::chrono::duration_cast<std::chrono::microseconds>(3 * saveTime).count() + 50;

    std::mt19937 random(20231216u + unsigned(GetParam()));
    std::uniform_int_distribution<long> delay(0, window);
    int seen[3] = {0, 0, 0};
    TempDir dir;
    for (int cut = 0; cut < cuts; ++cut) {
        if (std::string_view(w.name) == "eeprom-a0.bin" && (cut & 1))
            fs::remove(dir / "eeprom-a0.bin");
        else
            ASSERT_TRUE(w.save(dir.path(), 0));
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            saveForEver(w, dir.path());
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status));
        const int v = w.found(dir.path());
        ASSERT_NE(v, -1) << "cut " << cut << " left a file that is neither version";
        ++seen[v];
    }
    // Both outcomes occur over many cuts, so the cuts did fall inside the saves.
    if (cuts >= 200) {
        EXPECT_GT(seen[0], 0);
        EXPECT_GT(seen[1], 0);
    }
    std::printf(
        "%s: %d cuts, old version %d, new version %d, old and new card files side by side %d, none broken "
        "(child and save %lld us)\n",
        w.name, cuts, seen[0], seen[1], seen[2],
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(saveTime).count()));
}

// A full disk: every write fails (the file-size limit stands in for it), the save reports failure, and the
// old version stays whole with no temporary file beside it.
TEST_P(PowerCutTest, ASaveIntoAFullDiskLeavesTheOldFileWhole) {
    const Writer w = writers()[std::size_t(GetParam())];
    SCOPED_TRACE(w.name);
    if (std::string_view(w.name) == "eeprom-a0.bin")
        GTEST_SKIP() << "the saved state is rewritten in place and needs no new space";
    TempDir dir;
    ASSERT_TRUE(w.save(dir.path(), 0));
    std::vector<fs::path> before;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        before.push_back(e.path());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16, 16};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(w.save(dir.path(), 1) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the save reported success";
    EXPECT_EQ(w.found(dir.path()), 0);
    std::vector<fs::path> after;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
        after.push_back(e.path());
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "a temporary file was left behind";
}

std::string writerName(const ::testing::TestParamInfo<int>& info) {
    static const char* names[] = {"UserCfg",       "ServiceCfg", "TmstatCfg",
                                  "KeyValueStore", "SavedState", "CardExport"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Writers, PowerCutTest, ::testing::Range(0, 6), writerName);

} // namespace
} // namespace settings
