// tevo-mqtt between a real broker (Debian's mosquitto on a loopback port) and tevo against boiler-sim: what
// Home Assistant would see and do, and how the bridge lives through the broker and the panel going away.
#include "support/ChildProcess.h"
#include "support/FreePort.h"
#include "support/SimulatorProcess.h"
#include "support/TempDir.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <link.h>
#include <map>
#include <mosquitto.h>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using testsupport::ChildProcess;
namespace fs = std::filesystem;

constexpr const char* mosquittoBinary = "/usr/sbin/mosquitto";

using testsupport::freePort;

bool accepts(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// boiler-sim from this build.
struct Simulator : testsupport::SimulatorProcess {
    explicit Simulator(const std::string& port, const std::string& output = "/dev/null")
        : SimulatorProcess(BOILER_SIM_BINARY, port, output) {}
};

// The test's own MQTT client: keeps the last payload of every topic it saw and counts results.
class Watcher {
public:
    // With a CA file the watcher speaks TLS; with a user it logs in as user (password secret).
    explicit Watcher(std::uint16_t port, const std::string& ca = "", const std::string& user = "",
                     const std::string& secret = "") {
        mosquitto_lib_init();
        m_mosq = mosquitto_new("tevo-mqtt-test", true, this);
        if (!ca.empty())
            mosquitto_tls_set(m_mosq, ca.c_str(), nullptr, nullptr, nullptr, nullptr);
        if (!user.empty())
            mosquitto_username_pw_set(m_mosq, user.c_str(), secret.c_str());
        mosquitto_reconnect_delay_set(m_mosq, 1, 1, false);
        mosquitto_connect_callback_set(m_mosq, [](mosquitto* m, void*, int rc) {
            if (rc == 0) {
                mosquitto_subscribe(m, nullptr, "tevo/#", 1);
                mosquitto_subscribe(m, nullptr, "boiler/#", 1);
                mosquitto_subscribe(m, nullptr, "homeassistant/#", 1);
            }
        });
        mosquitto_message_callback_set(m_mosq, [](mosquitto*, void* self, const mosquitto_message* msg) {
            auto* w = static_cast<Watcher*>(self);
            std::lock_guard lock(w->m_lock);
            const std::string payload(static_cast<const char*>(msg->payload),
                                      static_cast<std::size_t>(std::max(msg->payloadlen, 0)));
            w->m_last[msg->topic] = payload;
            if (std::string(msg->topic).ends_with("/result"))
                w->m_results.push_back(payload);
            w->m_changed.notify_all();
        });
        mosquitto_connect_async(m_mosq, "127.0.0.1", port, 10);
        mosquitto_loop_start(m_mosq);
    }
    ~Watcher() {
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        mosquitto_destroy(m_mosq);
        mosquitto_lib_cleanup();
    }
    void publish(const std::string& topic, const std::string& payload, bool retain = false) {
        mosquitto_publish(m_mosq, nullptr, topic.c_str(), static_cast<int>(payload.size()), payload.data(), 1,
                          retain);
    }
    // Waits until the topic's last payload satisfies good; that payload, or what was there at the deadline.
    std::string waitFor(const std::string& topic, const std::function<bool(const std::string&)>& good,
                        std::chrono::milliseconds limit = 20s) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, limit, [&] { return m_last.count(topic) && good(m_last[topic]); });
        return m_last.count(topic) ? m_last[topic] : "<nothing>";
    }
    std::string waitFor(const std::string& topic, const std::string& payload,
                        std::chrono::milliseconds limit = 20s) {
        return waitFor(
            topic, [&](const std::string& p) { return p == payload; }, limit);
    }
    // The next result message after the ones already seen.
    std::string nextResult(std::chrono::milliseconds limit = 15s) {
        std::unique_lock lock(m_lock);
        m_changed.wait_for(lock, limit, [&] { return m_results.size() > m_resultsTaken; });
        return m_results.size() > m_resultsTaken ? m_results[m_resultsTaken++] : "<no result>";
    }
    void forget() {
        std::lock_guard lock(m_lock);
        m_last.clear();
    }
    // The first topic seen that satisfies good, once there is one; empty at the deadline.
    std::string waitForTopic(const std::function<bool(const std::string&)>& good,
                             std::chrono::milliseconds limit) {
        std::unique_lock lock(m_lock);
        std::string found;
        m_changed.wait_for(lock, limit, [&] {
            for (const auto& [topic, payload] : m_last)
                if (good(topic)) {
                    found = topic;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    mosquitto* m_mosq = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::map<std::string, std::string> m_last;
    std::vector<std::string> m_results;
    std::size_t m_resultsTaken = 0;
};

bool isNumber(const std::string& s) {
    return !s.empty() && s.find_first_not_of("-0123456789") == std::string::npos;
}

// The simulator's latest water temperature from its per-second JSON.
double simulatedWater(const fs::path& output) {
    const std::string text = testsupport::readText(output);
    const auto at = text.rfind("\"water\":");
    return at == std::string::npos ? -100 : std::stod(text.substr(at + 8));
}

// mosquitto on a loopback port, anonymous unless settings (lines of mosquitto.conf) say otherwise.
struct Broker {
    Broker(const testsupport::TempDir& dir, std::uint16_t port,
           const std::string& settings = "allow_anonymous true\n") {
        const fs::path conf = dir / "mosquitto.conf";
        testsupport::writeText(conf, "listener " + std::to_string(port) + " 127.0.0.1\npersistence false\n" +
                                         settings);
        process =
            std::make_unique<ChildProcess>(mosquittoBinary, std::vector<std::string>{"-c", conf.string()},
                                           std::vector<std::string>{}, (dir / "mosquitto.log").string());
        for (int i = 0; i < 100 && !accepts(port); ++i)
            std::this_thread::sleep_for(50ms);
    }
    std::unique_ptr<ChildProcess> process;
};

TEST(TevoMqttEndToEnd, BoilerAppearsFollowsObeysAndSurvivesOutages) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "dev");
    testsupport::writeText(dir / "cfg" / "user.cfg", "LAN_EN_LOC=1\nLAN_PWD=123456\n");
    const std::uint16_t brokerPort = freePort();
    const std::uint16_t lanPort = freePort();

    auto broker = std::make_unique<Broker>(dir, brokerPort);
    ASSERT_TRUE(accepts(brokerPort)) << testsupport::readText(dir / "mosquitto.log");
    Watcher ha(brokerPort);

    const std::string board = (dir / "board").string();
    Simulator sim(board, (dir / "sim.out").string());
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 200 && !fs::exists(board); ++i)
        std::this_thread::sleep_for(10ms);
    auto startTevo = [&] {
        return std::make_unique<ChildProcess>(
            TEVO_BINARY,
            std::vector<std::string>{"--config-dir", (dir / "cfg").string(), "--device-dir",
                                     (dir / "dev").string(), "--board-port", board, "--expansion-port",
                                     (dir / "no-module").string(), "--display", "headless", "--net-interface",
                                     "lo", "--lan-port", std::to_string(lanPort), "--discovery-port",
                                     std::to_string(freePort())},
            std::vector<std::string>{"SDL_AUDIODRIVER=dummy"});
    };
    auto tevo = startTevo();
    ASSERT_TRUE(tevo->started());

    const fs::path bridgeLog = dir / "bridge.log";
    auto startBridge = [&] {
        return std::make_unique<ChildProcess>(
            TEVO_MQTT_BINARY,
            std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(lanPort), "--serial",
                                     "2", "--broker", "127.0.0.1", "--broker-port",
                                     std::to_string(brokerPort), "--interval", "1"},
            std::vector<std::string>{"TEVO_PASSWORD=123456"}, bridgeLog.string());
    };
    auto bridge = startBridge();
    ASSERT_TRUE(bridge->started());

    // Discovery: the device and its entities appear, retained.
    const std::string config = ha.waitFor(
        "homeassistant/sensor/tevo_2/water_temperature/config",
        [](const std::string& p) { return !p.empty(); }, 30s);
    ASSERT_NE(config.find("\"device_class\":\"temperature\""), std::string::npos)
        << config << "\n"
        << testsupport::readText(bridgeLog);
    EXPECT_NE(ha.waitFor("homeassistant/binary_sensor/tevo_2/fault_water_sensor/config",
                         [](const std::string& p) { return !p.empty(); }),
              "<nothing>");
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "online"), "online");

    // The water temperature follows the simulator (the board rounds to whole degrees; time passes between).
    const std::string water = ha.waitFor("tevo/2/water_temperature", [&](const std::string& p) {
        return isNumber(p) && std::abs(std::stoi(p) - simulatedWater(dir / "sim.out")) <= 3;
    });
    ASSERT_TRUE(isNumber(water)) << water;
    EXPECT_LE(std::abs(std::stoi(water) - simulatedWater(dir / "sim.out")), 3) << water;

    // A set-point through its command topic reaches user.cfg; one out of range is refused by the panel.
    ha.publish("tevo/2/water_setpoint/set", "72");
    EXPECT_NE(ha.nextResult().find("\"result\":\"OK\""), std::string::npos);
    EXPECT_EQ(testsupport::lineOf(testsupport::readText(dir / "cfg" / "user.cfg"), "TWAT_UST"),
              "TWAT_UST=72");
    EXPECT_EQ(ha.waitFor("tevo/2/water_setpoint", "72"), "72");

    // The fuel counters: totals Home Assistant's energy dashboard takes, the stock, and the refill button.
    const std::string heat = ha.waitFor("homeassistant/sensor/tevo_2/fuel_heat/config",
                                        [](const std::string& p) { return !p.empty(); });
    EXPECT_NE(heat.find("\"device_class\":\"energy\""), std::string::npos) << heat;
    EXPECT_NE(heat.find("\"state_class\":\"total_increasing\""), std::string::npos) << heat;
    EXPECT_NE(heat.find("\"unit_of_measurement\":\"kWh\""), std::string::npos) << heat;
    const std::string burned = ha.waitFor("homeassistant/sensor/tevo_2/fuel_burned/config",
                                          [](const std::string& p) { return !p.empty(); });
    EXPECT_NE(burned.find("\"state_class\":\"total_increasing\""), std::string::npos) << burned;
    EXPECT_NE(ha.waitFor("homeassistant/binary_sensor/tevo_2/fuel_low_stock/config",
                         [](const std::string& p) { return !p.empty(); }),
              "<nothing>");
    const std::string button = ha.waitFor("homeassistant/button/tevo_2/fuel_refill/config",
                                          [](const std::string& p) { return !p.empty(); });
    EXPECT_NE(button.find("\"command_topic\":\"tevo/2/fuel/refill/set\""), std::string::npos) << button;
    EXPECT_EQ(ha.waitFor("tevo/2/fuel/stock", "unavailable"), "unavailable");
    ha.publish("tevo/2/fuel/refill/set", "full");
    EXPECT_NE(ha.nextResult().find("\"result\":\"OK\""), std::string::npos);
    EXPECT_EQ(ha.waitFor("tevo/2/fuel/stock", "150.0"), "150.0"); // the 15 kW boiler's standard hopper
    EXPECT_NE(testsupport::readText(dir / "dev" / "fuel.cfg").find("STOCK=1,150000000"), std::string::npos);
    ha.publish("tevo/2/water_setpoint/set", "95");
    const std::string refused = ha.nextResult();
    EXPECT_NE(refused.find("\"value\":\"95\",\"result\":\"REJECTED\""), std::string::npos) << refused;
    EXPECT_EQ(testsupport::lineOf(testsupport::readText(dir / "cfg" / "user.cfg"), "TWAT_UST"),
              "TWAT_UST=72");

    // A fault in the simulator shows on its binary sensor at once, and the failed sensor is unavailable.
    sim.command("fail water open");
    EXPECT_EQ(ha.waitFor("tevo/2/fault/water_sensor", "ON", 10s), "ON");
    EXPECT_EQ(ha.waitFor("tevo/2/water_temperature", "unavailable"), "unavailable");
    EXPECT_EQ(ha.waitFor("tevo/2/water_temperature/availability", "offline"), "offline");

    // The broker restarts without memory: the bridge comes back and publishes everything again.
    EXPECT_EQ(broker->process->terminate(10s), 0);
    broker.reset();
    ha.forget();
    broker = std::make_unique<Broker>(dir, brokerPort);
    ASSERT_TRUE(accepts(brokerPort));
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "online", 40s), "online") << testsupport::readText(bridgeLog);
    EXPECT_EQ(ha.waitFor("tevo/2/fault/water_sensor", "ON"), "ON");
    EXPECT_NE(ha.waitFor("homeassistant/switch/tevo_2/running/config",
                         [](const std::string& p) { return !p.empty(); }),
              "<nothing>");
    ha.publish("tevo/2/water_setpoint/set", "71");
    EXPECT_NE(ha.nextResult().find("\"result\":\"OK\""), std::string::npos);

    // A command someone left retained is carried out when it is sent, not again when the bridge subscribes.
    ha.publish("tevo/2/water_setpoint/set", "73", true);
    EXPECT_NE(ha.nextResult().find("\"result\":\"OK\""), std::string::npos);

    // A bridge that dies leaves its last will.
    ::kill(bridge->pid(), SIGKILL);
    EXPECT_EQ(bridge->wait(5s), 128 + SIGKILL);
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "offline", 10s), "offline");
    bridge = startBridge();
    const std::string retained = ha.nextResult();
    EXPECT_NE(retained.find("\"result\":\"refused\",\"text\":\"a retained command"), std::string::npos)
        << retained;
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "online", 20s), "online");
    ha.publish("tevo/2/water_setpoint/set", "", true); // forgets the retained command
    EXPECT_NE(ha.nextResult().find("\"result\":\"refused\""), std::string::npos);

    // Without the panel the bridge says offline, and a command is refused and reported, not kept.
    EXPECT_EQ(tevo->terminate(10s), 0);
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "offline", 10s), "offline");
    ha.publish("tevo/2/running/set", "ON");
    const std::string unreachable = ha.nextResult();
    EXPECT_NE(unreachable.find("\"result\":\"refused\""), std::string::npos) << unreachable;

    // The bridge ends cleanly on SIGTERM; no password reached its log.
    EXPECT_EQ(bridge->terminate(10s), 0);
    EXPECT_EQ(testsupport::readText(bridgeLog).find("123456"), std::string::npos);
}

} // namespace

namespace {

// Runs a shell command line built by the test from its own paths; true when it succeeded.
bool shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A broker that speaks only TLS and lets in only a known user: the bridge checks the broker's certificate
// against --broker-ca and logs in with --broker-credentials; wrong credentials keep it out, and no password
// reaches the bridge's log.
TEST(TevoMqttEndToEnd, TlsBrokerWithLoginTakesTheBridgeOnlyWithItsCredentials) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    // A CA and a server certificate for 127.0.0.1, made with Debian's openssl.
    const std::string q = "'" + d.string() + "/";
    ASSERT_TRUE(
        shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj "
              "/CN=test-ca -keyout " +
              q + "ca.key' -out " + q + "ca.crt'"));
    ASSERT_TRUE(
        shell("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=127.0.0.1 "
              "-keyout " +
              q + "srv.key' -out " + q + "srv.csr'"));
    testsupport::writeText(d / "ext", "subjectAltName=IP:127.0.0.1\n");
    ASSERT_TRUE(shell("openssl x509 -req -days 2 -in " + q + "srv.csr' -CA " + q + "ca.crt' -CAkey " + q +
                      "ca.key' -CAcreateserial -extfile " + q + "ext' -out " + q + "srv.crt'"));
    testsupport::writeText(d / "users", "");
    ASSERT_TRUE(shell("mosquitto_passwd -b " + q + "users' boiler hunter2-secret"));
    fs::permissions(d / "srv.key", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(d / "users", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

    const std::uint16_t port = freePort();
    testsupport::writeText(d / "mosquitto.conf", "listener " + std::to_string(port) +
                                                     " 127.0.0.1\nallow_anonymous false\npersistence false\n"
                                                     "password_file " +
                                                     (d / "users").string() + "\ncafile " +
                                                     (d / "ca.crt").string() + "\ncertfile " +
                                                     (d / "srv.crt").string() + "\nkeyfile " +
                                                     (d / "srv.key").string() + "\n");
    ChildProcess broker(mosquittoBinary, {"-c", (d / "mosquitto.conf").string()}, {},
                        (d / "mosquitto.log").string());
    for (int i = 0; i < 100 && !accepts(port); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(accepts(port)) << testsupport::readText(d / "mosquitto.log");
    Watcher ha(port, (d / "ca.crt").string(), "boiler", "hunter2-secret");

    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    testsupport::writeText(d / "good", "boiler\nhunter2-secret\n");
    testsupport::writeText(d / "bad", "boiler\nwrong-secret\n");
    fs::permissions(d / "good", ownerOnly);
    fs::permissions(d / "bad", ownerOnly);
    // No panel listens on this port: the bridge still joins the broker and says the boiler is offline.
    auto bridge = [&](const std::string& credentials, const fs::path& log) {
        return std::make_unique<ChildProcess>(
            TEVO_MQTT_BINARY,
            std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(freePort()), "--serial",
                                     "9", "--broker", "127.0.0.1", "--broker-port", std::to_string(port),
                                     "--broker-ca", (d / "ca.crt").string(), "--broker-credentials",
                                     (d / credentials).string(), "--base", "boiler/cellar"},
            std::vector<std::string>{"TEVO_PASSWORD=4242"}, log.string());
    };

    auto refused = bridge("bad", d / "bad.log");
    std::string badLog;
    for (int i = 0; i < 100 && badLog.find("not authorised") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        badLog = testsupport::readText(d / "bad.log");
    }
    EXPECT_NE(badLog.find("the broker refused the connection"), std::string::npos) << badLog;
    EXPECT_EQ(refused->terminate(10s), 0);
    EXPECT_EQ(ha.waitFor("boiler/cellar/availability", "offline", 500ms), "<nothing>");

    auto admitted = bridge("good", d / "good.log");
    EXPECT_EQ(ha.waitFor("boiler/cellar/availability", "offline", 15s), "offline")
        << testsupport::readText(d / "good.log");
    ha.publish("boiler/cellar/water_setpoint/set", "70");
    EXPECT_NE(ha.nextResult().find("\"result\":\"refused\""), std::string::npos)
        << testsupport::readText(d / "good.log") << testsupport::readText(d / "mosquitto.log");
    EXPECT_EQ(admitted->terminate(10s), 0);
    for (const char* log : {"bad.log", "good.log"}) {
        const std::string text = testsupport::readText(d / log);
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("4242"), std::string::npos) << text;
    }
}

} // namespace

namespace {

// LD_PRELOAD for library in a program of this build: a sanitiser's run-time, when this build has one, must
// come first.
std::string preloadWithSanitizer(const std::string& library) {
    std::string runtime;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* found) {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            const std::string base = name.substr(name.rfind('/') + 1);
            if (base.starts_with("libasan.so") || base.starts_with("libtsan.so")) {
                *static_cast<std::string*>(found) = name;
                return 1;
            }
            return 0;
        },
        &runtime);
    return runtime.empty() ? library : runtime + ":" + library;
}

// The bridge's log so far, once it holds text (or at the limit).
std::string waitForLog(const fs::path& log, const std::string& text, std::chrono::milliseconds limit = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string content = testsupport::readText(log);
    while (content.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        content = testsupport::readText(log);
    }
    return content;
}

// A house after a power cut: the panel and the bridge are up before the home-automation box with its
// broker. The bridge keeps trying and the boiler appears within seconds of the broker.
TEST(TevoMqttStartOrder, BridgeStartedBeforeItsBrokerPublishesOnceTheBrokerIsUp) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "cfg");
    fs::create_directories(dir / "dev");
    testsupport::writeText(dir / "cfg" / "user.cfg", "LAN_EN_LOC=1\nLAN_PWD=123456\n");
    const std::uint16_t brokerPort = freePort();
    const std::uint16_t lanPort = freePort();
    const std::string board = (dir / "board").string();
    Simulator sim(board);
    ASSERT_TRUE(sim.started());
    for (int i = 0; i < 200 && !fs::exists(board); ++i)
        std::this_thread::sleep_for(10ms);
    ChildProcess tevo(TEVO_BINARY,
                      {"--config-dir", (dir / "cfg").string(), "--device-dir", (dir / "dev").string(),
                       "--board-port", board, "--expansion-port", (dir / "no-module").string(), "--display",
                       "headless", "--net-interface", "lo", "--lan-port", std::to_string(lanPort),
                       "--discovery-port", std::to_string(freePort())},
                      {"SDL_AUDIODRIVER=dummy"});
    const fs::path log = dir / "bridge.log";
    ChildProcess bridge(TEVO_MQTT_BINARY,
                        {"--host", "127.0.0.1", "--port", std::to_string(lanPort), "--serial", "2",
                         "--broker", "127.0.0.1", "--broker-port", std::to_string(brokerPort)},
                        {"TEVO_PASSWORD=123456"}, log.string());
    ASSERT_TRUE(tevo.started() && bridge.started());

    std::this_thread::sleep_for(3s);
    EXPECT_NE(testsupport::readText(log).find("cannot reach the broker 127.0.0.1 port " +
                                              std::to_string(brokerPort) + ": Connection refused"),
              std::string::npos)
        << testsupport::readText(log);
    Broker broker(dir, brokerPort);
    ASSERT_TRUE(accepts(brokerPort)) << testsupport::readText(dir / "mosquitto.log");
    const auto up = std::chrono::steady_clock::now();
    Watcher ha(brokerPort);
    const std::string config = ha.waitFor(
        "homeassistant/sensor/tevo_2/water_temperature/config",
        [](const std::string& p) { return !p.empty(); }, 15s);
    EXPECT_NE(config.find("\"device_class\":\"temperature\""), std::string::npos)
        << testsupport::readText(log);
    // The retries are at most a few seconds apart this early.
    EXPECT_LT(std::chrono::steady_clock::now() - up, 10s) << testsupport::readText(log);
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "online"), "online");
    EXPECT_EQ(bridge.terminate(10s), 0);
}

// A broker named by a name that the resolver learns only later (a local name published once the
// home-automation box is up): the bridge says that the name does not resolve, keeps trying, and joins the
// broker once it does. The name comes from a file this test controls (tests/support/HostsOverride.cpp).
TEST(TevoMqttStartOrder, BrokerWhoseNameResolvesOnlyLaterIsJoined) {
    testsupport::TempDir dir;
    const std::uint16_t brokerPort = freePort();
    Broker broker(dir, brokerPort);
    ASSERT_TRUE(accepts(brokerPort)) << testsupport::readText(dir / "mosquitto.log");
    Watcher ha(brokerPort);
    const fs::path hosts = dir / "hosts";
    testsupport::writeText(hosts, "");
    const fs::path log = dir / "bridge.log";
    // No panel answers: once on the broker the bridge says the boiler is offline.
    ChildProcess bridge(TEVO_MQTT_BINARY,
                        {"--host", "127.0.0.1", "--port", std::to_string(freePort()), "--serial", "7",
                         "--broker", "broker.tevo.test", "--broker-port", std::to_string(brokerPort)},
                        {"TEVO_PASSWORD=4242", "LD_PRELOAD=" + preloadWithSanitizer(HOSTS_OVERRIDE_LIBRARY),
                         "TEVO_TEST_HOSTS=" + hosts.string()},
                        log.string());
    ASSERT_TRUE(bridge.started());
    const std::string failed = waitForLog(log, "its name does not resolve");
    EXPECT_NE(failed.find("cannot reach the broker broker.tevo.test port " + std::to_string(brokerPort) +
                          ": its name does not resolve; trying again in"),
              std::string::npos)
        << failed;
    EXPECT_EQ(ha.waitFor("tevo/7/availability", "offline", 300ms), "<nothing>");

    testsupport::writeText(hosts, "broker.tevo.test 127.0.0.1\n");
    EXPECT_EQ(ha.waitFor("tevo/7/availability", "offline", 10s), "offline") << testsupport::readText(log);
    EXPECT_NE(testsupport::readText(log).find("connected to the broker"), std::string::npos);
    EXPECT_EQ(bridge.terminate(10s), 0);
}

} // namespace

namespace {

// make run MQTT=1 (scripts/run-demo) on this build, its state in dir.
std::unique_ptr<ChildProcess> startDemo(const testsupport::TempDir& dir, std::uint16_t mqttPort) {
    return std::make_unique<ChildProcess>(
        "/bin/bash", std::vector<std::string>{RUN_DEMO_SCRIPT},
        std::vector<std::string>{
            "MQTT=1", "MQTT_PORT=" + std::to_string(mqttPort), "LAN_PORT=" + std::to_string(freePort()),
            "DISCOVERY_PORT=" + std::to_string(freePort()), "DEMO_BIN_DIR=" DEMO_BIN_DIR,
            "DEMO_DIR=" + (dir / "demo").string(), "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"},
        (dir / "terminal").string(), ChildProcess::Stderr::IntoErrorFile, (dir / "errors").string());
}

// Debian's mosquitto service, or anything else, may hold the demo's MQTT port. Something that does not
// answer MQTT there ends the demo at once with the reason on the terminal.
TEST(TevoMqttDemo, APortTakenByWhatIsNotABrokerEndsTheDemoWithTheReason) {
    testsupport::TempDir dir;
    // A listener that never answers: connections wait in its backlog.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    const std::uint16_t port = ntohs(a.sin_port);

    auto demo = startDemo(dir, port);
    EXPECT_EQ(demo->wait(30s), 1);
    ::close(listener);
    EXPECT_EQ(
        testsupport::readText(dir / "errors"),
        "run-demo: port " + std::to_string(port) +
            " on 127.0.0.1 is taken by something that is not an MQTT broker (no MQTT answer within 3 s); "
            "free it or give another port (MQTT_PORT=N)\n");
    EXPECT_FALSE(fs::exists(dir / "demo" / "board")) << "the simulator was started";
}

// A broker already there (Debian's own, typically) is used, and the demo says so.
TEST(TevoMqttDemo, ABrokerAlreadyOnItsPortIsUsed) {
    testsupport::TempDir dir;
    const std::uint16_t port = freePort();
    Broker broker(dir, port);
    ASSERT_TRUE(accepts(port)) << testsupport::readText(dir / "mosquitto.log");
    Watcher ha(port);
    auto demo = startDemo(dir, port);
    const std::string discovery = ha.waitForTopic(
        [](const std::string& t) {
            return t.starts_with("homeassistant/") && t.ends_with("/water_temperature/config");
        },
        40s);
    EXPECT_FALSE(discovery.empty()) << testsupport::readText(dir / "terminal")
                                    << testsupport::readText(dir / "errors")
                                    << testsupport::readText(dir / "demo" / "tevo-mqtt.log");
    EXPECT_NE(testsupport::readText(dir / "terminal")
                  .find("MQTT: a broker already answers on 127.0.0.1:" + std::to_string(port) +
                        " (Debian's mosquitto service?); using it"),
              std::string::npos)
        << testsupport::readText(dir / "terminal");
    EXPECT_FALSE(fs::exists(dir / "demo" / "mosquitto.conf")) << "a second broker was started";
    EXPECT_EQ(demo->terminate(20s), 130);
}

} // namespace

namespace {

// A panel on the simulator, for the tests that need a bridge with a real device behind it.
struct Plant {
    explicit Plant(const testsupport::TempDir& dir) : lanPort(freePort()), sim((dir / "board").string()) {
        fs::create_directories(dir / "cfg");
        fs::create_directories(dir / "dev");
        testsupport::writeText(dir / "cfg" / "user.cfg", "LAN_EN_LOC=1\nLAN_PWD=123456\n");
        for (int i = 0; i < 200 && !fs::exists(dir / "board"); ++i)
            std::this_thread::sleep_for(10ms);
        tevo = std::make_unique<ChildProcess>(
            TEVO_BINARY,
            std::vector<std::string>{"--config-dir", (dir / "cfg").string(), "--device-dir",
                                     (dir / "dev").string(), "--board-port", (dir / "board").string(),
                                     "--expansion-port", (dir / "no-module").string(), "--display",
                                     "headless", "--net-interface", "lo", "--lan-port",
                                     std::to_string(lanPort), "--discovery-port", std::to_string(freePort())},
            std::vector<std::string>{"SDL_AUDIODRIVER=dummy"});
    }
    std::uint16_t lanPort;
    Simulator sim;
    std::unique_ptr<ChildProcess> tevo;
};

bool nonEmpty(const std::string& p) {
    return !p.empty();
}

// Home Assistant that restarts without its retained configs says "online" on its birth topic: the bridge
// publishes every config again, though nothing about the boiler changed.
TEST(TevoMqttHomeAssistant, TheBirthMessageBringsEveryConfigBack) {
    testsupport::TempDir dir;
    const std::uint16_t brokerPort = freePort();
    Broker broker(dir, brokerPort);
    ASSERT_TRUE(accepts(brokerPort)) << testsupport::readText(dir / "mosquitto.log");
    Plant plant(dir);
    Watcher ha(brokerPort);
    const fs::path log = dir / "bridge.log";
    ChildProcess bridge(TEVO_MQTT_BINARY,
                        {"--host", "127.0.0.1", "--port", std::to_string(plant.lanPort), "--serial", "2",
                         "--broker", "127.0.0.1", "--broker-port", std::to_string(brokerPort),
                         "--birth-topic", "ha/status", "--language", "en"},
                        {"TEVO_PASSWORD=123456"}, log.string());
    const std::string topic = "homeassistant/sensor/tevo_2/water_temperature/config";
    // The device names the board's variant once the panel has heard the board, even if the bridge logged in
    // before (the simulator plays 0x1100).
    const std::string config = ha.waitFor(
        topic, [](const std::string& p) { return p.find("\"hw_version\":\"1.1.0\"") != std::string::npos; },
        30s);
    ASSERT_NE(config.find("\"name\":\"Water temperature\""), std::string::npos)
        << config << testsupport::readText(log);
    ASSERT_NE(config.find("\"hw_version\":\"1.1.0\""), std::string::npos) << config;

    // The configs vanish from the broker, as after a restart of both without persistence.
    ha.publish(topic, "", true);
    EXPECT_EQ(ha.waitFor(topic, ""), "");
    std::this_thread::sleep_for(1500ms); // several polls: the bridge does not send an unchanged config
    EXPECT_EQ(ha.waitFor(topic, "", 10ms), "");
    ha.publish("homeassistant/status", "online"); // not the birth topic of this bridge
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ha.waitFor(topic, "", 10ms), "");
    ha.publish("ha/status", "offline");
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ha.waitFor(topic, "", 10ms), "");
    ha.publish("ha/status", "online");
    EXPECT_EQ(ha.waitFor(topic, nonEmpty, 10s), config) << testsupport::readText(log);
    EXPECT_EQ(bridge.terminate(10s), 0);
}

// A fleet on one broker: each panel's bridge logs in with its own user, and the broker's ACL (the README's
// example) lets it write only its own topics. A bridge logged in as another panel publishes nothing that
// Home Assistant sees; with its own login its device appears.
TEST(TevoMqttHomeAssistant, TheFleetAclKeepsEachBridgeToItsOwnPanel) {
    testsupport::TempDir dir;
    const fs::path d = dir.path();
    testsupport::writeText(d / "users", "");
    for (const char* user : {"tevo-2", "tevo-3", "homeassistant"})
        ASSERT_EQ(std::system(("mosquitto_passwd -b '" + (d / "users").string() + "' " + user + " pw-" +
                               user + " >/dev/null 2>&1")
                                  .c_str()),
                  0);
    // As in the README, for the panels 2 and 3.
    testsupport::writeText(d / "acl",
                           "user homeassistant\ntopic readwrite #\n\n"
                           "user tevo-2\ntopic readwrite tevo/2/#\ntopic readwrite homeassistant/+/tevo_2/#\n"
                           "topic read homeassistant/status\n\n"
                           "user tevo-3\ntopic readwrite tevo/3/#\ntopic readwrite homeassistant/+/tevo_3/#\n"
                           "topic read homeassistant/status\n");
    for (const char* file : {"users", "acl"})
        fs::permissions(d / file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::uint16_t port = freePort();
    Broker broker(dir, port,
                  "allow_anonymous false\nlog_type all\npassword_file " + (d / "users").string() +
                      "\nacl_file " + (d / "acl").string() + "\n");
    ASSERT_TRUE(accepts(port)) << testsupport::readText(d / "mosquitto.log");
    Plant plant(dir);
    Watcher ha(port, "", "homeassistant", "pw-homeassistant");

    const auto ownerOnly = fs::perms::owner_read | fs::perms::owner_write;
    auto bridge = [&](const std::string& user) {
        testsupport::writeText(d / user, user + "\npw-" + user + "\n");
        fs::permissions(d / user, ownerOnly);
        return std::make_unique<ChildProcess>(
            TEVO_MQTT_BINARY,
            std::vector<std::string>{"--host", "127.0.0.1", "--port", std::to_string(plant.lanPort),
                                     "--serial", "2", "--broker", "127.0.0.1", "--broker-port",
                                     std::to_string(port), "--broker-credentials", (d / user).string(),
                                     "--client-id", "bridge-" + user},
            std::vector<std::string>{"TEVO_PASSWORD=123456"}, (d / (user + ".log")).string());
    };

    // Logged in as panel 3, a bridge for panel 2 reaches its panel but the broker drops all it publishes.
    auto wrong = bridge("tevo-3");
    std::string log;
    for (int i = 0; i < 300 && log.find("Denied PUBLISH from bridge-tevo-3") == std::string::npos; ++i) {
        std::this_thread::sleep_for(50ms);
        log = testsupport::readText(d / "mosquitto.log");
    }
    EXPECT_NE(log.find("Denied PUBLISH from bridge-tevo-3"), std::string::npos) << log;
    EXPECT_EQ(ha.waitForTopic(
                  [](const std::string& t) {
                      return t.find("tevo_2") != std::string::npos || t.rfind("tevo/2/", 0) == 0;
                  },
                  2s),
              "")
        << testsupport::readText(d / "tevo-3.log");
    EXPECT_EQ(wrong->terminate(10s), 0);

    // With its own login its discovery and values arrive.
    auto own = bridge("tevo-2");
    EXPECT_NE(ha.waitFor("homeassistant/sensor/tevo_2/water_temperature/config", nonEmpty, 30s), "<nothing>")
        << testsupport::readText(d / "tevo-2.log");
    EXPECT_EQ(ha.waitFor("tevo/2/availability", "online"), "online");
    EXPECT_EQ(own->terminate(10s), 0);
}

} // namespace
