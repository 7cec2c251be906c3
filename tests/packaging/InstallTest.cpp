// The installed system: the tree `make install` stages, the service unit and the Debian package.
#include "support/ChildProcess.h"
#include "support/FakeNotifySocket.h"
#include "support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct CommandResult {
    int status = -1;
    std::string output; // standard output and standard error
};

// Runs a shell command line built by the test from its own paths.
CommandResult runCommand(const std::string& command) {
    CommandResult r;
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "re");
    if (!pipe)
        return r;
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        r.output.append(buf, n);
    const int status = ::pclose(pipe);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// One staged installation with prefix /usr for all tests of the suite: installing is the slow part. The manual
// pages are left out here (the package's are checked below).
class InstallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stage = new testsupport::TempDir;
        const CommandResult r = runCommand("TEVO_NO_MANUAL_PAGES=1 DESTDIR='" + (*stage / "root").string() +
                                           "' cmake --install '" + TEVO_BUILD_DIR + "' --prefix /usr");
        installLog = new std::string(r.output);
        installed = r.status == 0;
    }
    static void TearDownTestSuite() {
        delete stage;
        delete installLog;
    }
    void SetUp() override { ASSERT_TRUE(installed) << *installLog; }

    static fs::path root() { return *stage / "root"; }

    static inline testsupport::TempDir* stage = nullptr;
    static inline std::string* installLog = nullptr;
    static inline bool installed = false;
};

TEST_F(InstallTest, StagesProgramsDataUnitAndSettingsInTheirFolders) {
    for (const char* file :
         {"usr/bin/tevo", "usr/bin/tuner", "usr/bin/boiler-sim", "usr/bin/tevo-mqtt", "usr/bin/tevo-relay",
          "usr/share/tevo/fire.mbm", "usr/share/tevo/worm.mbm", "usr/share/tevo/fan.mbm",
          "usr/share/tevo/pumpon.mbm", "usr/lib/systemd/system/tevo.service",
          "usr/lib/systemd/system/tevo-tuner.service", "usr/lib/systemd/system/tevo-mqtt.service",
          "usr/lib/systemd/system/tevo-relay.service", "usr/lib/sysusers.d/tevo.conf",
          "usr/share/polkit-1/rules.d/49-tevo.rules", "etc/default/tevo", "etc/default/tevo-mqtt",
          "etc/default/tevo-relay", "usr/share/doc/tevo/README.md"})
        EXPECT_TRUE(fs::is_regular_file(root() / file)) << file;
    const auto perms = fs::status(root() / "usr/bin/tevo").permissions();
    EXPECT_NE(perms & fs::perms::others_exec, fs::perms::none);

    // The unit names the installed program and the folders the program itself uses by default.
    const std::string unit = readFile(root() / "usr/lib/systemd/system/tevo.service");
    for (const char* line : {"Type=notify\n", "ExecStart=/usr/bin/tevo --hand-over systemd $TEVO_OPTIONS\n",
                             "WatchdogSec=20\n", "Restart=on-failure\n", "RestartForceExitStatus=75\n",
                             "StateDirectory=tevo\n", "EnvironmentFile=-/etc/default/tevo\n", "User=tevo\n"})
        EXPECT_TRUE(contains(unit, line)) << line;
    EXPECT_TRUE(contains(readFile(root() / "usr/lib/sysusers.d/tevo.conf"), "m tevo dialout"));

    // The service tool's unit: never beside the panel, on the panel's options, and the panel back however it
    // ends.
    const std::string tool = readFile(root() / "usr/lib/systemd/system/tevo-tuner.service");
    for (const char* line : {"Conflicts=tevo.service\n", "After=tevo.service\n", "User=tevo\n",
                             "EnvironmentFile=-/etc/default/tevo\n",
                             "ExecStart=/usr/bin/tuner --hand-over systemd $TEVO_OPTIONS\n",
                             "ExecStopPost=+/bin/systemctl --no-block start tevo.service\n", "Restart=no\n",
                             "StateDirectory=tevo\n"})
        EXPECT_TRUE(contains(tool, line)) << line;
    EXPECT_FALSE(contains(tool, "[Install]")) << "only the panel starts it";

    // The bridge runs as the same user with its own options; bad options do not restart it in a loop.
    const std::string bridge = readFile(root() / "usr/lib/systemd/system/tevo-mqtt.service");
    for (const char* line :
         {"ExecStart=/usr/bin/tevo-mqtt $TEVO_MQTT_OPTIONS\n", "EnvironmentFile=-/etc/default/tevo-mqtt\n",
          "User=tevo\n", "Restart=on-failure\n", "RestartPreventExitStatus=2\n"})
        EXPECT_TRUE(contains(bridge, line)) << line;

    // The relay reads its keys from private copies that systemd makes of the root-only files in /etc.
    const std::string relay = readFile(root() / "usr/lib/systemd/system/tevo-relay.service");
    for (const char* line :
         {"exec /usr/bin/tevo-relay \"$$@\" --app-key \"$${CREDENTIALS_DIRECTORY}/app.key\" "
          "$${TEVO_RELAY_OPTIONS}'\n",
          "LoadCredential=panel.key:/etc/tevo-relay/panel.key\nSetCredential=panel.key:#none\n",
          "LoadCredential=panel-keys:/etc/tevo-relay/panel-keys\nSetCredential=panel-keys:#none\n",
          "LoadCredential=app.key:/etc/tevo-relay/app.key\n", "EnvironmentFile=-/etc/default/tevo-relay\n",
          "DynamicUser=yes\n", "Restart=on-failure\n"})
        EXPECT_TRUE(contains(relay, line)) << line;
}

// The polkit rule run under a stand-in for polkit's JavaScript host: the service user may start the tool's
// unit and start or restart the panel's, and nothing else, nobody else.
TEST_F(InstallTest, PolkitRuleAllowsOnlyTheHandOver) {
    if (runCommand("command -v node").status != 0)
        GTEST_SKIP() << "node is not installed";
    testsupport::TempDir check;
    testsupport::writeText(check / "host.js", R"(
const fs = require("fs");
let rule = null;
const polkit = {Result: {YES: "yes", NO: "no", NOT_HANDLED: null}, addRule: (f) => { rule = f; }, log: () => {}};
new Function("polkit", fs.readFileSync(process.argv[2], "utf8"))(polkit);
for (const c of JSON.parse(fs.readFileSync(process.argv[3], "utf8"))) {
    const details = {unit: c[2], verb: c[3]};
    console.log(String(rule({id: c[0], lookup: (k) => details[k]}, {user: c[1]})));
}
)");
    struct Case {
        const char* action;
        const char* user;
        const char* unit; // empty: none given, as for a transient unit
        const char* verb;
        const char* result;
    };
    const char* units = "org.freedesktop.systemd1.manage-units";
    const Case cases[] = {
        {units, "tevo", "tevo-tuner.service", "start", "yes"},
        {units, "tevo", "tevo.service", "start", "yes"},
        {units, "tevo", "tevo.service", "restart", "yes"},
        {units, "tevo", "tevo.service", "stop", "null"},
        {units, "tevo", "tevo-tuner.service", "stop", "null"},
        {units, "tevo", "ssh.service", "start", "null"},
        {units, "tevo", "", "start", "null"},
        {units, "nobody", "tevo-tuner.service", "start", "null"},
        {"org.freedesktop.login1.reboot", "tevo", "", "", "null"},
    };
    std::string json = "[";
    std::string expected;
    for (const Case& c : cases) {
        json += std::string(json.size() > 1 ? "," : "") + "[\"" + c.action + "\",\"" + c.user + "\"," +
                (*c.unit ? "\"" + std::string(c.unit) + "\"" : "null") + ",\"" + c.verb + "\"]";
        expected += std::string(c.result) + "\n";
    }
    testsupport::writeText(check / "cases.json", json + "]");
    const CommandResult r = runCommand("node '" + (check / "host.js").string() + "' '" +
                                       (root() / "usr/share/polkit-1/rules.d/49-tevo.rules").string() +
                                       "' '" + (check / "cases.json").string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, expected);
}

TEST_F(InstallTest, InstalledTevoUsesTheStateFolderByDefault) {
    const CommandResult r = runCommand("'" + (root() / "usr/bin/tevo").string() + "' --help");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(
        contains(r.output, "installed program: configuration /var/lib/tevo/cfg, device /var/lib/tevo/device"))
        << r.output;
}

// The installed panel against the installed simulator, under a stand-in for the service manager: it reports
// ready, feeds the watchdog while its control loop runs, drives the board and ends cleanly on SIGTERM.
TEST_F(InstallTest, InstalledTevoRunsTheSimulatedBoilerUnderAServiceManager) {
    testsupport::TempDir run;
    testsupport::FakeNotifySocket manager("tevo-install-notify");
    ASSERT_TRUE(manager.bound());
    const fs::path board = run / "board";
    const fs::path simOutput = run / "sim.out";
    testsupport::ChildProcess sim((root() / "usr/bin/boiler-sim").string(),
                                  {"serve", "--port", board.string(), "--speed", "20"}, {},
                                  simOutput.string(), testsupport::ChildProcess::Stderr::Discard);
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 200 && !fs::is_symlink(board); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::is_symlink(board));

    testsupport::ChildProcess tevo((root() / "usr/bin/tevo").string(),
                                   {"--board-port", board.string(), "--config-dir", (run / "cfg").string(),
                                    "--device-dir", (run / "device").string(), "--expansion-port",
                                    (run / "no-module").string(), "--speed", "20", "--display", "headless"},
                                   {"NOTIFY_SOCKET=" + manager.path(), "WATCHDOG_USEC=2000000"});
    ASSERT_TRUE(tevo.started());

    std::vector<std::string> states;
    auto waitFor = [&](const std::string& state) {
        for (int i = 0; i < 50; ++i) {
            const auto d = manager.receive(100ms);
            if (d)
                states.push_back(*d);
            if (d == state)
                return true;
        }
        return false;
    };
    EXPECT_TRUE(waitFor("READY=1"));
    EXPECT_TRUE(waitFor("WATCHDOG=1"));

    // The simulator counts the command frames it obeyed.
    bool commanded = false;
    for (int i = 0; i < 100 && !commanded; ++i) {
        std::this_thread::sleep_for(50ms);
        const std::string out = readFile(simOutput);
        const auto at = out.rfind("\"commands\":");
        commanded = at != std::string::npos && out.compare(at, 13, "\"commands\":0,") != 0;
    }
    EXPECT_TRUE(commanded) << readFile(simOutput).substr(0, 400);
    EXPECT_TRUE(fs::is_directory(run / "cfg"));
    EXPECT_TRUE(fs::is_regular_file(run / "device/registry.txt"));

    EXPECT_EQ(tevo.terminate(10s), 0);
    EXPECT_TRUE(waitFor("STOPPING=1")) << ::testing::PrintToString(states);
    EXPECT_EQ(sim.terminate(10s), 0);
}

TEST_F(InstallTest, ServiceUnitsPassSystemdVerification) {
    if (runCommand("command -v systemd-analyze").status != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    // The units name programs in /usr/bin, which exist only in the staged tree: check copies pointing there.
    // Their manual pages are not installed on this machine (the package's are checked below).
    testsupport::TempDir check;
    std::string files;
    for (const char* name :
         {"tevo.service", "tevo-tuner.service", "tevo-mqtt.service", "tevo-relay.service"}) {
        std::string unit = readFile(root() / "usr/lib/systemd/system" / name);
        // The first program the command line names (the relay's runs under a shell that picks its key file).
        const auto exec = unit.find("ExecStart=");
        ASSERT_NE(exec, std::string::npos) << name;
        const std::string bin = "/usr/bin/";
        const auto at = unit.find(bin, exec);
        ASSERT_NE(at, std::string::npos) << name;
        unit.replace(at, bin.size(), (root() / "usr/bin").string() + "/");
        testsupport::writeText(check / name, unit);
        files += " '" + (check / name).string() + "'";
    }
    const CommandResult r = runCommand("systemd-analyze verify --man=no" + files);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output, "") << "every directive known and every dependency found";
}

// The units' sandboxing as an administrator's review measures it: every unit scores 2.0 or less ("OK") in
// systemd-analyze security.
TEST_F(InstallTest, ServiceUnitsAreSandboxed) {
    if (runCommand("systemd-analyze security --help | grep -q -- --offline").status != 0)
        GTEST_SKIP() << "systemd-analyze security --offline is not available";
    for (const char* name :
         {"tevo.service", "tevo-tuner.service", "tevo-mqtt.service", "tevo-relay.service"}) {
        const CommandResult r = runCommand("systemd-analyze security --offline=yes --threshold=20 '" +
                                           (root() / "usr/lib/systemd/system" / name).string() + "'");
        const auto at = r.output.rfind("Overall exposure level");
        EXPECT_EQ(r.status, 0) << name << ": " << (at == std::string::npos ? r.output : r.output.substr(at));
    }
}

// The sandboxing leaves the panel and the tool what they drive: the serial ports (built-in, USB adapters and
// USB modems), the screen, touch input, sound, the backlight in /sys and, for the panel, the SD card.
TEST_F(InstallTest, PanelUnitsKeepTheirDevices) {
    for (const char* name : {"tevo.service", "tevo-tuner.service"}) {
        const std::string unit = readFile(root() / "usr/lib/systemd/system" / name);
        for (const char* line :
             {"DevicePolicy=closed\n", "DeviceAllow=char-ttyS rw\n", "DeviceAllow=char-ttyUSB rw\n",
              "DeviceAllow=char-ttyACM rw\n", "DeviceAllow=char-drm rw\n", "DeviceAllow=char-input rw\n",
              "DeviceAllow=char-alsa rw\n", "ProtectSystem=strict\n", "StateDirectory=tevo\n"})
            EXPECT_TRUE(contains(unit, line)) << name << ": " << line;
        // The backlight is written in /sys; the device groups need the real user database; SDL's renderers
        // may need executable memory.
        for (const char* directive : {"ProtectKernelTunables=", "PrivateDevices=", "PrivateUsers=",
                                      "MemoryDenyWriteExecute=", "DynamicUser="})
            EXPECT_FALSE(contains(unit, std::string("\n") + directive)) << name << ": " << directive;
    }
    const std::string panel = readFile(root() / "usr/lib/systemd/system/tevo.service");
    EXPECT_TRUE(contains(panel, "ReadWritePaths=-/media/sdcard\n"))
        << "a panel without the folder still starts";
    EXPECT_TRUE(contains(panel, "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"));
}

// The service user as systemd-sysusers creates it at installation, here in a copy of this machine's user
// database: a user of its own, in the groups of the devices it drives.
TEST_F(InstallTest, ServiceUserGetsTheDeviceGroups) {
    if (runCommand("command -v systemd-sysusers").status != 0)
        GTEST_SKIP() << "systemd-sysusers is not installed";
    testsupport::TempDir sysroot;
    fs::create_directories(sysroot / "etc");
    for (const char* db : {"passwd", "group", "shadow", "gshadow"}) {
        std::error_code ec; // the shadow files are readable by root only; sysusers starts them afresh then
        fs::copy_file(fs::path("/etc") / db, sysroot / "etc" / db, ec);
    }
    const CommandResult r = runCommand("systemd-sysusers --root='" + sysroot.path().string() + "' '" +
                                       (root() / "usr/lib/sysusers.d/tevo.conf").string() + "'");
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream passwd(readFile(sysroot / "etc/passwd"));
    std::string line;
    bool user = false;
    while (std::getline(passwd, line))
        user = user || (line.rfind("tevo:", 0) == 0 && contains(line, ":/var/lib/tevo:"));
    EXPECT_TRUE(user) << readFile(sysroot / "etc/passwd");
    std::istringstream groups(readFile(sysroot / "etc/group"));
    std::vector<std::string> memberOf;
    while (std::getline(groups, line)) {
        const std::string members = line.substr(line.rfind(':') + 1);
        if (members == "tevo" || contains("," + members + ",", ",tevo,"))
            memberOf.push_back(line.substr(0, line.find(':')));
    }
    std::sort(memberOf.begin(), memberOf.end());
    EXPECT_EQ(memberOf, (std::vector<std::string>{"audio", "dialout", "input", "render", "video"}));
}

// One package for the suite, made from this build by scripts/make-deb: packaging is the slow part.
class DebianPackageTest : public ::testing::Test {
protected:
    static constexpr const char* maintainer = "Boiler Panel Team <panels@example.org>";

    static void SetUpTestSuite() {
        if (runCommand("command -v dpkg-deb && command -v dpkg-shlibdeps").status != 0)
            return;
        out = new testsupport::TempDir;
        // Compressed, as lintian requires, but quickly.
        const CommandResult made =
            runCommand(std::string("TEVO_DEB_COMPRESSION=gzip TEVO_DEB_COMPRESSION_LEVEL=1 ") +
                       "TEVO_MAINTAINER='" + maintainer + "' '" + TEVO_SOURCE_DIR + "/scripts/make-deb' '" +
                       TEVO_BUILD_DIR + "' '" + out->path().string() + "'");
        log = new std::string(made.output);
        std::string path = made.output;
        while (!path.empty() && path.back() == '\n')
            path.pop_back();
        if (made.status == 0)
            package = new std::string(path);
    }
    static void TearDownTestSuite() {
        delete out;
        delete log;
        delete package;
        out = nullptr;
        log = package = nullptr;
    }
    void SetUp() override {
        if (!out)
            GTEST_SKIP() << "dpkg-dev is not installed";
        ASSERT_TRUE(package) << *log;
        ASSERT_TRUE(fs::is_regular_file(*package)) << *package;
    }

    static inline testsupport::TempDir* out = nullptr;
    static inline std::string* log = nullptr;
    static inline std::string* package = nullptr;
};

// Every check of the one package in one test: ctest runs each test in a process of its own, and packaging is
// slow.
TEST_F(DebianPackageTest, HoldsTheInstalledTreeWithItsMetadataAndPassesLintian) {
    auto firstLine = [](const std::string& command) {
        const std::string out = runCommand(command).output;
        return out.substr(0, out.find('\n'));
    };
    auto field = [&](const std::string& name) { return firstLine("dpkg-deb -f '" + *package + "' " + name); };
    EXPECT_EQ(field("Package"), "tevo");
    EXPECT_EQ(field("Version"), TEVO_VERSION);
    EXPECT_EQ(field("Architecture"), firstLine("dpkg --print-architecture"));
    EXPECT_EQ(field("Maintainer"), maintainer);
    const std::string depends = field("Depends");
    for (const char* dependency :
         {"libc6", "libsdl2-2.0-0", "libfreetype6", "libpng16-16", "libstdc++6", "libmosquitto1",
          "libmbedtls14", "fonts-liberation2", "systemd", "polkitd"})
        EXPECT_TRUE(contains(depends, dependency)) << dependency << " in " << depends;

    const std::string contents = runCommand("dpkg-deb -c '" + *package + "'").output;
    for (const char* file :
         {"./usr/bin/tevo", "./usr/bin/tuner", "./usr/bin/boiler-sim", "./usr/bin/tevo-mqtt",
          "./usr/bin/tevo-relay", "./usr/share/tevo/fire.mbm", "./usr/lib/systemd/system/tevo.service",
          "./usr/lib/systemd/system/tevo-tuner.service", "./usr/lib/systemd/system/tevo-mqtt.service",
          "./usr/lib/systemd/system/tevo-relay.service", "./usr/lib/sysusers.d/tevo.conf",
          "./usr/share/polkit-1/rules.d/49-tevo.rules", "./etc/default/tevo", "./etc/default/tevo-mqtt",
          "./usr/share/doc/tevo/copyright", "./usr/share/doc/tevo/changelog.gz"})
        EXPECT_TRUE(contains(contents, std::string(file) + "\n")) << file;
    // A manual page for every program.
    for (const char* program : {"tevo", "tuner", "boiler-sim", "tevoctl", "tevo-relay", "tevo-mqtt"})
        EXPECT_TRUE(contains(contents, std::string("./usr/share/man/man1/") + program + ".1.gz\n"))
            << program;
    EXPECT_FALSE(contains(contents, "DESTDIR")) << contents;
    EXPECT_TRUE(contains(contents, "root/root")) << "files belong to root, not to whoever built the package";
    EXPECT_FALSE(contains(contents, "lintian")) << "no overrides are shipped";

    testsupport::TempDir control;
    ASSERT_EQ(runCommand("dpkg-deb -e '" + *package + "' '" + (control / "DEBIAN").string() + "'").status, 0);
    EXPECT_EQ(readFile(control / "DEBIAN/conffiles"),
              "/etc/default/tevo\n/etc/default/tevo-mqtt\n/etc/default/tevo-relay\n");
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        const auto perms = fs::status(control / "DEBIAN" / script).permissions();
        EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none) << script;
    }
    EXPECT_TRUE(contains(readFile(control / "DEBIAN/postinst"), "systemd-sysusers"));
    // Shell syntax of the maintainer scripts.
    for (const char* script : {"postinst", "prerm", "postrm"})
        EXPECT_EQ(runCommand("sh -n '" + (control / "DEBIAN" / script).string() + "'").status, 0) << script;

    // The manual page is the program's own help, with the installed folders.
    testsupport::TempDir tree;
    ASSERT_EQ(runCommand("dpkg-deb -x '" + *package + "' '" + tree.path().string() + "'").status, 0);
    const std::string page =
        runCommand("zcat '" + (tree / "usr/share/man/man1/tevo.1.gz").string() + "'").output;
    EXPECT_TRUE(contains(page, "boiler panel program")) << page.substr(0, 400);
    EXPECT_TRUE(contains(page, "/var/lib/tevo/cfg")) << page.substr(0, 400);
    EXPECT_EQ(firstLine("dpkg-parsechangelog -l '" + (tree / "usr/share/doc/tevo/changelog.gz").string() +
                        "' -S Version"),
              TEVO_VERSION);

    // lintian finds no error and no warning. This build has the sanitizers and never Debian's hardening, so
    // only the hardening tags are let through here; make deb checks those on the release build.
    if (runCommand("command -v lintian").status != 0) {
        std::cout << "lintian is not installed: the package is not linted\n";
        return;
    }
    const CommandResult lint = runCommand(
        "lintian --fail-on error,warning --suppress-tags "
        "hardening-no-bindnow,hardening-no-fortify-functions,hardening-no-pie,hardening-no-relro '" +
        *package + "'");
    EXPECT_EQ(lint.status, 0) << lint.output;
}

// The package names a maintainer that mail can reach: no address, no package.
TEST(DebianPackageMaintainerTest, AMaintainerWithoutAnAddressIsRefused) {
    if (runCommand("command -v dpkg-parsechangelog").status != 0)
        GTEST_SKIP() << "dpkg-dev is not installed";
    testsupport::TempDir out;
    for (const char* maintainer :
         {"tevo", "tevo <>", "<tevo@example.org>", "tevo <tevo@example.org>\nX: y"}) {
        const CommandResult r =
            runCommand(std::string("TEVO_MAINTAINER='") + maintainer + "' '" + TEVO_SOURCE_DIR +
                       "/scripts/make-deb' '" + TEVO_BUILD_DIR + "' '" + out.path().string() + "'");
        EXPECT_EQ(r.status, 2) << maintainer << ": " << r.output;
        EXPECT_TRUE(contains(r.output, "TEVO_MAINTAINER")) << r.output;
    }
}

} // namespace
