#include "expansion/ExpansionLink.h"

#include "control/Controller.h"
#include "expansion/ExpansionFrames.h"
#include "platform/DeviceControl.h"
#include "platform/ExpansionPower.h"
#include "platform/KeyValueStore.h"
#include "platform/LinuxSerialPort.h"
#include "platform/LinuxTimerService.h"
#include "platform/SavedStateMemory.h"
#include "platform/SoundService.h"
#include "platform/SystemClock.h"
#include "runtime/Slip.h"
#include "support/PtyPair.h"
#include "support/TempDir.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <random>
#include <thread>
#include <vector>

namespace expansion {
namespace {

using namespace runtime;
using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using Steady = std::chrono::steady_clock;

struct CountingUi final : UiNotifier {
    std::atomic<int> refreshes{0};
    void postRefresh() override { ++refreshes; }
    void postQuit(int) override {}
};

Bytes wire(const Bytes& message) {
    Bytes out(slip::encodedCapacity(message.size()));
    out.resize(slip::encode(message, out));
    return out;
}

bool waitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) {
    const auto deadline = Steady::now() + timeout;
    while (!pred()) {
        if (Steady::now() >= deadline)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Plays the GSM module on a pseudo-terminal master: sends requests and collects the panel's answers.
class FakeModule {
public:
    explicit FakeModule(int masterFd) : m_fd(masterFd) {}

    bool sendRaw(const Bytes& bytes) {
        return ::write(m_fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    }
    bool send(const Bytes& message) { return sendRaw(wire(message)); }

    // The next answer's data bytes (checksum checked and removed), or nothing within the time-out.
    std::optional<Bytes> answer(std::chrono::milliseconds timeout) {
        const auto deadline = Steady::now() + timeout;
        while (Steady::now() < deadline) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 10) <= 0 || !(pfd.revents & POLLIN))
                continue;
            std::uint8_t b = 0;
            if (::read(m_fd, &b, 1) != 1)
                continue;
            if (auto frame = m_decoder.feed(b))
                return Bytes(frame->begin(), frame->end());
        }
        return std::nullopt;
    }

private:
    int m_fd;
    SlipDecoder m_decoder;
};

// A panel on the real clock whose expansion link runs on its own thread against the given path.
class LinkFixture {
public:
    LinkFixture(std::string path, ExpansionLink::Timing timing)
        : timers(clock), ctx({clock, timers, savedState, keyValues, sound, device}, AppPaths{}), port(clock),
          link(
              ctx, port, power, std::move(path),
              [this](control::StateRequest r) { return controller.request(r); }, timing) {
        ctx.configDir = dir.path();
        ctx.setUiNotifier(&ui);
        resetPlantReadings(ctx.plant);
    }
    ~LinkFixture() {
        stop();
        ctx.setUiNotifier(nullptr);
    }
    void start() {
        thread = std::thread([this] { link.run(); });
    }
    void stop() {
        ctx.stop.requestStop();
        if (thread.joinable())
            thread.join();
    }

    testsupport::TempDir dir;
    platform::SystemClock clock{1.0};
    platform::LinuxTimerService timers;
    platform::MemorySavedStateMemory savedState;
    platform::MemoryKeyValueStore keyValues;
    platform::RecordingSoundService sound;
    platform::RecordingDeviceControl device;
    platform::RecordingExpansionPower power;
    AppContext ctx;
    control::Controller controller{ctx};
    CountingUi ui;
    platform::LinuxSerialPort port;
    ExpansionLink link;
    std::thread thread;
};

const platform::RecordingSoundService::Event kNotification{platform::RecordingSoundService::Kind::Play,
                                                           ExpansionLink::kNotificationSound,
                                                           platform::SoundMode::Once, 0};

TEST(ExpansionLinkTest, AnswersRequestsAndSetsPresenceActivityAndSound) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(pty.slavePath(), {});
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s)) << "the module is powered up on open";
    pty.closeSlave();
    FakeModule module(pty.master());

    // Permission off: answered 101, no sound, no blink, but the module is there.
    ASSERT_TRUE(module.send({kRequestNumbers}));
    EXPECT_EQ(module.answer(2s), Bytes{kNumbersRefused});
    ASSERT_TRUE(waitUntil([&] { return f.ctx.expansionPresent.load(); }, 2s));
    // The flag is set before the screens are told, so the refresh may follow a moment later.
    EXPECT_TRUE(waitUntil([&] { return f.ui.refreshes >= 1; }, 2s))
        << "the screens learn that the module is there";
    EXPECT_FALSE(f.ctx.gsmActivity);
    EXPECT_TRUE(f.sound.events().empty());

    {
        PlantLockGuard lock(f.ctx);
        f.ctx.plant.waterTemp = 70;
        f.ctx.plant.roomTemp = 0x4002;
        f.ctx.plant.outdoorTemp = 3;
        f.ctx.plant.fluegasTemp = 150;
    }
    ASSERT_TRUE(module.send({kRequestTemperatures}));
    EXPECT_EQ(module.answer(2s), (Bytes{70, 0, 0xBC, 0x7F, 3, 0, 150, 0}));
    ASSERT_TRUE(waitUntil([&] { return f.ctx.gsmActivity.load(); }, 2s));
    // The indicator is set just before the sound starts.
    ASSERT_TRUE(waitUntil([&] { return !f.sound.events().empty(); }, 2s));
    EXPECT_EQ(f.sound.events(), std::vector{kNotification});

    // A request that reports nothing new leaves the indicator alone.
    f.ctx.gsmActivity = false;
    f.sound.clear();
    ASSERT_TRUE(module.send({kRequestFaults}));
    EXPECT_EQ(module.answer(2s), (Bytes{2, 0}));
    ASSERT_TRUE(module.send({kRequestChange, kChangePower, 40}));
    EXPECT_EQ(module.answer(2s), Bytes{0}) << "valid, but nothing stored";
    ASSERT_TRUE(module.send({kRequestChange, kChangeWater, 85}));
    EXPECT_EQ(module.answer(2s), Bytes{kChangeWater});
    EXPECT_TRUE(waitUntil([&] { return f.sound.events().size() == 1; }, 2s)) << "only the stored change";
    EXPECT_TRUE(f.ctx.gsmActivity);
    EXPECT_EQ(testsupport::lineOf(testsupport::readText(f.dir / "user.cfg"), "TWAT_UST"), "TWAT_UST=85");
}

TEST(ExpansionLinkTest, ReadsARequestSplitAcrossReadsAsOneChunk) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(pty.slavePath(), {});
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s));
    pty.closeSlave();
    FakeModule module(pty.master());
    const Bytes request = wire({kRequestSetpoints});
    // Bytes 10 ms apart, well inside the 50 ms that end a request.
    for (std::uint8_t b : request) {
        ASSERT_TRUE(module.sendRaw({b}));
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(module.answer(2s), (Bytes{100, 75, 30}));
}

TEST(ExpansionLinkTest, OnlyTheFirstOfTwoFramesInOneChunkIsHandled) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(pty.slavePath(), {});
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s));
    pty.closeSlave();
    FakeModule module(pty.master());
    Bytes both = {0xC0, kRequestFaults,    kRequestFaults,    0xC0,
                  0xC0, kRequestSetpoints, kRequestSetpoints, 0xC0};
    ASSERT_TRUE(module.sendRaw(both));
    EXPECT_EQ(module.answer(2s), (Bytes{2, 0}));
    EXPECT_FALSE(module.answer(300ms)) << "the second frame is not answered";

    // Garbage, an over-long chunk and a bad checksum: no answer, and no presence.
    f.ctx.expansionPresent = false;
    ASSERT_TRUE(module.sendRaw({0xC0, kRequestFaults, 0x02, 0xC0}));
    std::this_thread::sleep_for(100ms);
    Bytes longChunk = wire({kRequestFaults});
    longChunk.resize(17, 0x00);
    ASSERT_TRUE(module.sendRaw(longChunk));
    EXPECT_FALSE(module.answer(300ms));
    EXPECT_FALSE(f.ctx.expansionPresent);
}

// A bad line: random bytes, requests with a flipped bit or cut short, and a flood at full speed for half a
// second. None of it is answered or changes anything, and a good request after each is answered as always.
TEST(ExpansionLinkTest, ABadLineIsNeverAnsweredAndTheNextGoodRequestIs) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    LinkFixture f(pty.slavePath(), {});
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s));
    pty.closeSlave();
    FakeModule module(pty.master());
    {
        PlantLockGuard lock(f.ctx);
        f.ctx.settings.user.TWAT_UST = 70;
    }
    std::mt19937 rng(23);
    const Bytes change = wire({kRequestChange, kChangeWater, 85});
    int answered = 0;
    for (int round = 0; round < 12; ++round) {
        Bytes bad;
        switch (round % 4) {
        case 0: // random bytes
            bad.resize(1 + rng() % 40);
            for (auto& b : bad)
                b = static_cast<std::uint8_t>(rng());
            break;
        case 1: // a bit flipped inside the request
            bad = change;
            bad[2 + rng() % (bad.size() - 4)] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 2: // cut short
            bad.assign(change.begin(), change.begin() + 2 + long(rng() % (change.size() - 4)));
            break;
        default: { // a flood of good and bad requests with no pause: one chunk far beyond a request's size
            const auto until = Steady::now() + 500ms;
            while (Steady::now() < until) {
                ASSERT_TRUE(module.sendRaw(change));
                Bytes noise(64);
                for (auto& b : noise)
                    b = static_cast<std::uint8_t>(rng());
                ASSERT_TRUE(module.sendRaw(noise));
            }
            break;
        }
        }
        ASSERT_TRUE(module.sendRaw(bad));
        // The pause that ends the module's chunk; whatever came is not answered.
        while (module.answer(150ms)) {
            // Only a flood's last read can end on a whole request; anything else is a fault.
            ASSERT_EQ(round % 4, 3) << "a bad chunk was answered";
            ++answered;
        }
        {
            PlantLockGuard lock(f.ctx);
            if (round % 4 != 3) {
                EXPECT_EQ(f.ctx.settings.user.TWAT_UST, 70) << "round " << round;
            }
        }
        ASSERT_TRUE(module.send({kRequestSetpoints}));
        const auto reply = module.answer(2s);
        ASSERT_TRUE(reply) << "round " << round << ": the good request after the bad line was not answered";
        EXPECT_EQ(reply->size(), 3u);
        PlantLockGuard lock(f.ctx);
        f.ctx.settings.user.TWAT_UST = 70;
    }
    EXPECT_TRUE(f.ctx.expansionPresent);
    std::printf("expansion line: 12 bad rounds, %d flood tails answered, every good request answered\n",
                answered);
}

TEST(ExpansionLinkTest, SilenceClearsPresenceAndTheNextRequestSetsItAgain) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    ExpansionLink::Timing timing;
    timing.silenceMs = 600;
    LinkFixture f(pty.slavePath(), timing);
    f.start();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s));
    pty.closeSlave();
    FakeModule module(pty.master());

    ASSERT_TRUE(module.send({kRequestFaults}));
    ASSERT_TRUE(module.answer(2s));
    ASSERT_TRUE(waitUntil([&] { return f.ctx.expansionPresent.load(); }, 2s));
    // The flag is set before the screens are told: wait for the refresh that announces it.
    ASSERT_TRUE(waitUntil([&] { return f.ui.refreshes >= 1; }, 2s));
    const int refreshesWhenFound = f.ui.refreshes;

    // Requests closer together than the silence keep the module present.
    for (int i = 0; i < 4; ++i) {
        std::this_thread::sleep_for(150ms);
        ASSERT_TRUE(module.send({kRequestFaults}));
        ASSERT_TRUE(module.answer(2s));
        EXPECT_TRUE(f.ctx.expansionPresent);
    }
    EXPECT_EQ(f.ui.refreshes, refreshesWhenFound) << "no refresh while nothing changes";

    ASSERT_TRUE(waitUntil([&] { return !f.ctx.expansionPresent.load(); }, 2s));
    EXPECT_TRUE(waitUntil([&] { return f.ui.refreshes == refreshesWhenFound + 1; }, 2s));

    ASSERT_TRUE(module.send({kRequestFaults}));
    ASSERT_TRUE(module.answer(2s));
    EXPECT_TRUE(waitUntil([&] { return f.ctx.expansionPresent.load(); }, 2s));
    EXPECT_TRUE(waitUntil([&] { return f.ui.refreshes == refreshesWhenFound + 2; }, 2s));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(f.ui.refreshes, refreshesWhenFound + 2) << "one refresh per change, no more";
}

TEST(ExpansionLinkTest, WaitsForAMissingPortAndReopensOneThatVanished) {
    testsupport::TempDir links;
    const auto path = links / "gsm";
    ExpansionLink::Timing timing;
    timing.reopenDelayMs = 50;
    LinkFixture f(path.string(), timing);
    f.start();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(f.power.requests, 0) << "no port, no power-up";

    auto pty = std::make_unique<testsupport::PtyPair>();
    ASSERT_TRUE(pty->ok());
    std::filesystem::create_symlink(pty->slavePath(), path);
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s)) << "a module plugged in later is found";
    pty->closeSlave();
    {
        FakeModule module(pty->master());
        ASSERT_TRUE(module.send({kRequestFaults}));
        ASSERT_TRUE(module.answer(2s));
        ASSERT_TRUE(waitUntil([&] { return f.ctx.expansionPresent.load(); }, 2s));
    }

    // The device goes away: the module is absent at once, and found again on its new line.
    std::filesystem::remove(path);
    pty->closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !f.ctx.expansionPresent.load(); }, 2s));
    pty = std::make_unique<testsupport::PtyPair>();
    ASSERT_TRUE(pty->ok());
    std::filesystem::create_symlink(pty->slavePath(), path);
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 2; }, 2s));
    pty->closeSlave();
    FakeModule module(pty->master());
    ASSERT_TRUE(module.send({kRequestSetpoints}));
    EXPECT_TRUE(module.answer(2s));
    std::filesystem::remove(path);
}

// The module is optional, so its missing port is no news; a port another program holds is said once, the
// module is not powered up into it, and the port is taken once released.
TEST(ExpansionLinkTest, AHeldPortIsSaidOnceAndTakenWhenReleased) {
    testsupport::TempDir links;
    const auto path = links / "gsm";
    ExpansionLink::Timing timing;
    timing.reopenDelayMs = 50;
    std::mutex m; // before the link, which outlives neither
    std::vector<std::string> said;
    LinkFixture f(path.string(), timing);
    f.link.setOpenLog([&](const std::string& line) {
        std::lock_guard lock(m);
        said.push_back(line);
    });
    const auto lines = [&] {
        std::lock_guard lock(m);
        return said;
    };
    f.start();
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(lines().empty()) << "a missing module port is not said";

    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    platform::LinuxSerialPort holder(f.clock);
    ASSERT_TRUE(holder.open(pty.slavePath(), ExpansionLink::kBaud));
    std::filesystem::create_symlink(pty.slavePath(), path);
    ASSERT_TRUE(waitUntil([&] { return !lines().empty(); }, 2s));
    std::this_thread::sleep_for(200ms); // several more attempts
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_NE(lines()[0].find("expansion port " + path.string() + " is in use by process " +
                              std::to_string(::getpid())),
              std::string::npos)
        << lines()[0];
    EXPECT_EQ(f.power.requests, 0) << "no power-up for a port another program holds";

    holder.close();
    ASSERT_TRUE(waitUntil([&] { return f.power.requests == 1; }, 2s));
    EXPECT_EQ(lines().back(), "expansion port " + path.string() + " opened");
}

TEST(ExpansionLinkTest, StopsPromptlyWhateverItWaitsFor) {
    testsupport::PtyPair pty;
    ASSERT_TRUE(pty.ok());
    struct Case {
        const char* name;
        std::string path;
    };
    const Case cases[] = {{"reading a silent module", pty.slavePath()},
                          {"waiting for a port", "/nonexistent/gsm"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LinkFixture f(c.path, {}); // the full 20 s silence and 1 s reopen pause
        f.start();
        std::this_thread::sleep_for(100ms);
        const auto before = Steady::now();
        f.stop();
        EXPECT_LT(Steady::now() - before, 600ms);
    }
}

} // namespace
} // namespace expansion
