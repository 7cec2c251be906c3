// The package's maintainer scripts as dpkg runs them, with Debian's own deb-systemd-helper and
// deb-systemd-invoke working on a root folder of their own (DPKG_ROOT) and a stand-in systemctl that keeps
// which units run and says what it started, stopped and restarted.
#include "support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string readFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

int runShell(const std::string& command, std::string* output = nullptr) {
    std::FILE* pipe = ::popen((command + " 2>&1").c_str(), "re");
    if (!pipe)
        return -1;
    std::string text;
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    const int status = ::pclose(pipe);
    if (output)
        *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// systemctl as far as the scripts and deb-systemd-invoke use it. A unit runs while STATE/active/UNIT exists;
// enabled means the link systemctl enable would make below the root. tevo.service and tevo-tuner.service
// conflict, and the tool's unit starts the panel whenever it stops, as the installed units do.
constexpr const char* fakeSystemctl = R"(#!/bin/sh
args=
for a; do
    case "$a" in --system | --quiet | --no-block | --no-ask-password | --) ;; *) args="$args $a" ;; esac
done
set -- $args
verb=$1
shift
active="$STATE/active"
event() { echo "$1 $2" >>"$STATE/events"; }
start() {
    [ -e "$active/$1" ] && return 0
    if [ "$1" = tevo.service ] && [ -e "$active/tevo-tuner.service" ]; then
        rm "$active/tevo-tuner.service"
        event stop tevo-tuner.service
    fi
    touch "$active/$1"
    event start "$1"
}
stop() {
    [ -e "$active/$1" ] || return 0
    rm "$active/$1"
    event stop "$1"
    [ "$1" = tevo-tuner.service ] && start tevo.service
    return 0
}
case "$verb" in
daemon-reload) ;;
is-enabled)
    if [ -L "$DPKG_ROOT/etc/systemd/system/multi-user.target.wants/$1" ]; then echo enabled; else echo disabled; exit 1; fi ;;
is-active) [ -e "$active/$1" ] ;;
start) for u; do start "$u"; done ;;
stop) for u; do stop "$u"; done ;;
restart) for u; do stop "$u" >/dev/null; start "$u"; done ;;
try-restart) for u; do [ -e "$active/$u" ] && event restart "$u"; done; true ;;
*) echo "systemctl: unexpected $verb" >&2; exit 1 ;;
esac
)";

// One machine: the package's units below a root folder, the state the stand-in systemctl keeps, and the
// scripts with their question "is systemd running this machine?" answered yes (they ask the real /run
// otherwise, and leave a DPKG_ROOT's services alone).
class Machine {
public:
    bool prepare(std::string& why) {
        const fs::path units = root() / "usr/lib/systemd/system";
        fs::create_directories(units);
        for (const char* unit :
             {"tevo.service", "tevo-tuner.service", "tevo-mqtt.service", "tevo-relay.service"})
            fs::copy_file(fs::path(TEVO_SOURCE_DIR) / "packaging" / (std::string(unit) + ".in"),
                          units / unit);
        fs::create_directories(m_dir / "state/active");
        fs::create_directories(m_dir / "bin");
        fs::create_directories(root() / "var/lib/tevo/cfg");
        testsupport::writeText(m_dir / "bin/systemctl", fakeSystemctl);
        testsupport::writeText(m_dir / "bin/systemd-sysusers",
                               "#!/bin/sh\necho \"$*\" >>\"$STATE/sysusers\"\n");
        for (const char* tool : {"systemctl", "systemd-sysusers"})
            fs::permissions(m_dir / "bin" / tool, fs::perms::owner_all);
        const std::string probe = "[ -z \"${DPKG_ROOT:-}\" ] && [ -d /run/systemd/system ]";
        for (const char* script : {"postinst", "prerm", "postrm"}) {
            std::string text = readFile(fs::path(TEVO_SOURCE_DIR) / "packaging/debian" / script);
            const auto at = text.find(probe);
            if (at == std::string::npos) {
                why = std::string(script) + " no longer asks whether systemd runs as this test expects";
                return false;
            }
            text.replace(at, probe.size(), "true");
            testsupport::writeText(m_dir / script, text);
        }
        return true;
    }

    // Runs a maintainer script as dpkg would, e.g. run("postinst configure 0.1.0"); returns its status.
    int run(const std::string& scriptAndArguments) {
        const auto space = scriptAndArguments.find(' ');
        const std::string script = scriptAndArguments.substr(0, space);
        const std::string arguments = space == std::string::npos ? "" : scriptAndArguments.substr(space);
        std::string output;
        const int status = runShell("cd / && PATH='" + (m_dir / "bin").string() +
                                        ":/usr/sbin:/usr/bin:/sbin:/bin' DPKG_ROOT='" + root().string() +
                                        "' STATE='" + (m_dir / "state").string() +
                                        "' DPKG_MAINTSCRIPT_PACKAGE=tevo DPKG_MAINTSCRIPT_NAME=" + script +
                                        " sh -e '" + (m_dir / script).string() + "'" + arguments,
                                    &output);
        m_output += output;
        return status;
    }

    void setRunning(const char* unit) { testsupport::writeText(m_dir / "state/active" / unit, ""); }
    // The same machine in another folder (the links below the root stay links).
    void copyFrom(const Machine& other) {
        fs::copy(other.m_dir.path(), m_dir.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks |
                     fs::copy_options::overwrite_existing);
    }
    void setStopped(const char* unit) { fs::remove(m_dir / "state/active" / unit); }
    // What systemctl enable and disable do to a unit's link.
    void setEnabled(const char* unit, bool enabled) {
        const fs::path link = root() / "etc/systemd/system/multi-user.target.wants" / unit;
        std::error_code ec;
        fs::remove(link, ec);
        if (enabled) {
            fs::create_directories(link.parent_path());
            fs::create_symlink(fs::path("/usr/lib/systemd/system") / unit, link);
        }
    }
    bool enabled(const char* unit) const {
        return fs::is_symlink(root() / "etc/systemd/system/multi-user.target.wants" / unit);
    }
    std::vector<std::string> running() const {
        std::vector<std::string> units;
        for (const auto& entry : fs::directory_iterator(m_dir / "state/active"))
            units.push_back(entry.path().filename().string());
        std::sort(units.begin(), units.end());
        return units;
    }
    // The starts, stops and restarts since the last call.
    std::string takeEvents() {
        const std::string events = readFile(m_dir / "state/events");
        testsupport::writeText(m_dir / "state/events", "");
        return events;
    }
    fs::path root() const { return m_dir / "root"; }
    const std::string& output() const { return m_output; }
    std::string sysusers() const { return readFile(m_dir / "state/sysusers"); }

private:
    testsupport::TempDir m_dir;
    std::string m_output;
};

bool debianHelpersInstalled() {
    return runShell("command -v deb-systemd-helper && command -v deb-systemd-invoke") == 0;
}

class MaintainerScriptsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!debianHelpersInstalled())
            GTEST_SKIP() << "init-system-helpers is not installed";
        std::string why;
        ASSERT_TRUE(machine.prepare(why)) << why;
    }
    // A first installation, its effects taken for granted by the upgrade cases.
    void install() {
        ASSERT_EQ(machine.run("postinst configure"), 0) << machine.output();
        machine.takeEvents();
    }
    Machine machine;
};

TEST_F(MaintainerScriptsTest, FirstInstallationEnablesAndStartsOnlyThePanel) {
    ASSERT_EQ(machine.run("postinst configure"), 0) << machine.output();
    EXPECT_EQ(machine.takeEvents(), "start tevo.service\n");
    EXPECT_TRUE(machine.enabled("tevo.service"));
    EXPECT_FALSE(machine.enabled("tevo-mqtt.service"));
    EXPECT_FALSE(machine.enabled("tevo-relay.service"));
    EXPECT_EQ(machine.sysusers(), "--root=" + machine.root().string() + " tevo.conf\n");
}

// Upgrades from the administrator's every arrangement: what was enabled stays enabled, what was disabled
// stays disabled, what ran is restarted on the new programs and nothing else starts.
TEST_F(MaintainerScriptsTest, UpgradeKeepsTheAdministratorsChoicesAndRestartsWhatRuns) {
    struct Case {
        const char* what;
        std::function<void(Machine&)> arrange;
        const char* events;
        std::vector<const char*> enabled;
        std::vector<std::string> running;
    };
    const Case cases[] = {
        {"panel running",
         [](Machine& m) { m.setRunning("tevo.service"); },
         "restart tevo.service\n",
         {"tevo.service"},
         {"tevo.service"}},
        {"panel disabled and stopped by the administrator",
         [](Machine& m) { m.setEnabled("tevo.service", false); },
         "",
         {},
         {}},
        {"panel disabled but started by hand",
         [](Machine& m) {
             m.setEnabled("tevo.service", false);
             m.setRunning("tevo.service");
         },
         "restart tevo.service\n",
         {},
         {"tevo.service"}},
        {"panel enabled but stopped by the administrator", [](Machine&) {}, "", {"tevo.service"}, {}},
        {"relay and bridge enabled, the relay running",
         [](Machine& m) {
             m.setRunning("tevo.service");
             m.setEnabled("tevo-relay.service", true);
             m.setEnabled("tevo-mqtt.service", true);
             m.setRunning("tevo-relay.service");
         },
         "restart tevo.service\nrestart tevo-relay.service\n",
         {"tevo.service", "tevo-mqtt.service", "tevo-relay.service"},
         {"tevo-relay.service", "tevo.service"}},
        // The panel is stopped while the installer works in the service tool: starting it would end the
        // session.
        {"service tool running",
         [](Machine& m) { m.setRunning("tevo-tuner.service"); },
         "",
         {"tevo.service"},
         {"tevo-tuner.service"}},
    };
    // One first installation for all cases (the helpers are slow to start).
    ASSERT_EQ(machine.run("postinst configure"), 0) << machine.output();
    machine.takeEvents();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.copyFrom(machine);
        // The first installation leaves the panel running; each case starts from its own arrangement.
        m.setStopped("tevo.service");
        c.arrange(m);
        // The old package's prerm, then the new one's postinst.
        ASSERT_EQ(m.run("prerm upgrade 0.1.0"), 0) << m.output();
        EXPECT_EQ(m.takeEvents(), "") << "nothing is stopped for the unpacking";
        ASSERT_EQ(m.run("postinst configure 0.1.0"), 0) << m.output();
        EXPECT_EQ(m.takeEvents(), c.events);
        for (const char* unit : {"tevo.service", "tevo-mqtt.service", "tevo-relay.service"})
            EXPECT_EQ(m.enabled(unit),
                      std::find_if(c.enabled.begin(), c.enabled.end(),
                                   [&](const char* u) { return std::string(u) == unit; }) != c.enabled.end())
                << unit;
        EXPECT_EQ(m.running(), c.running);
    }
}

// The scripts of an earlier package enabled the panel with systemctl and kept no record of it: an upgrade
// from there keeps what the administrator has made of it since.
TEST_F(MaintainerScriptsTest, UpgradeFromAPackageWithoutRecordsKeepsADisabledPanelDisabled) {
    ASSERT_EQ(machine.run("postinst configure 0.0.9"), 0) << machine.output();
    EXPECT_FALSE(machine.enabled("tevo.service"));
    EXPECT_EQ(machine.takeEvents(), "");
    // And a panel that was enabled stays so, now recorded: disabling it later is kept too.
    Machine enabled;
    std::string why;
    ASSERT_TRUE(enabled.prepare(why)) << why;
    enabled.setEnabled("tevo.service", true);
    ASSERT_EQ(enabled.run("postinst configure 0.0.9"), 0) << enabled.output();
    EXPECT_TRUE(enabled.enabled("tevo.service"));
    enabled.setEnabled("tevo.service", false);
    ASSERT_EQ(enabled.run("postinst configure 0.1.0"), 0) << enabled.output();
    EXPECT_FALSE(enabled.enabled("tevo.service"));
}

TEST_F(MaintainerScriptsTest, RemovalStopsEverythingAndPurgeForgetsTheUnitsAndTheState) {
    install();
    machine.setEnabled("tevo-mqtt.service", true);
    ASSERT_EQ(machine.run("postinst configure 0.1.0"), 0) << machine.output();
    machine.setRunning("tevo-mqtt.service");
    // The installer is in the service tool: the panel is stopped.
    machine.setStopped("tevo.service");
    machine.setRunning("tevo-tuner.service");
    machine.takeEvents();

    ASSERT_EQ(machine.run("prerm remove"), 0) << machine.output();
    // The tool first (its unit brings the panel back as it ends), then everything else.
    EXPECT_EQ(machine.takeEvents(),
              "stop tevo-tuner.service\nstart tevo.service\nstop tevo-mqtt.service\nstop tevo.service\n");
    EXPECT_TRUE(machine.running().empty());
    ASSERT_EQ(machine.run("postrm remove"), 0) << machine.output();
    // Removal keeps the administrator's choices for a reinstallation, and the boiler's settings.
    EXPECT_TRUE(machine.enabled("tevo.service"));
    EXPECT_TRUE(machine.enabled("tevo-mqtt.service"));
    EXPECT_TRUE(fs::is_directory(machine.root() / "var/lib/tevo/cfg"));

    ASSERT_EQ(machine.run("postrm purge"), 0) << machine.output();
    EXPECT_FALSE(machine.enabled("tevo.service"));
    EXPECT_FALSE(machine.enabled("tevo-mqtt.service"));
    EXPECT_FALSE(fs::exists(machine.root() / "var/lib/tevo"));
    EXPECT_FALSE(
        fs::exists(machine.root() / "var/lib/systemd/deb-systemd-helper-enabled/tevo.service.dsh-also"));
}

} // namespace
