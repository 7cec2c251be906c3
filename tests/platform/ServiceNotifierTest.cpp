/*
 * Tests three parts that carry a process's state to its service manager: a notifier that sends
 * states over Unix datagram sockets, a function that takes the manager's variables out of the
 * environment, and a watchdog that paces keep-alives. The notifier runs against real sockets, so
 * its path handling is tested down to the kernel. The watchdog runs on a virtual clock with a
 * notifier that records, which makes its timing exact and free of real waiting. There a test calls
 * cycleDone() and then advances the clock, so the first cycle falls at time 0.
 */
#include "platform/ServiceNotifier.h"

#include "platform/ServiceWatchdog.h"
#include "platform/VirtualClock.h"
#include "support/FakeNotifySocket.h"

#include <cstddef>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

TEST(ServiceNotifier, SendsEachStateAsOneDatagram) {
    testsupport::FakeNotifySocket manager("tevo-notify");
    ASSERT_TRUE(manager.bound());
    LinuxServiceNotifier notifier(manager.path());
    ASSERT_TRUE(notifier.active());
    EXPECT_TRUE(notifier.notify("READY=1"));
    EXPECT_TRUE(notifier.notify("WATCHDOG=1"));
    // Both states were sent before the first receive, so they waited in the socket's queue
    // together. Getting them back one at a time shows that they were not joined.
    EXPECT_EQ(manager.receive(std::chrono::seconds(1)), "READY=1");
    EXPECT_EQ(manager.receive(std::chrono::seconds(1)), "WATCHDOG=1");
}

TEST(ServiceNotifier, ReachesAnAbstractSocket) {
    const std::string name = "tevo-notify-abstract-" + std::to_string(::getpid());
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Byte 0 of sun_path stays 0 from the initialisation above, which is what makes the address
    // abstract. The name therefore starts at byte 1.
    name.copy(addr.sun_path + 1, sizeof addr.sun_path - 2);
    // In an abstract address all bytes within the length belong to the name, so the length must
    // end with the last character. With a 24-character name it is 2 + 1 + 24 = 27; sizeof addr
    // would bind another name, padded with zeros.
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);

    LinuxServiceNotifier notifier("@" + name);
    EXPECT_TRUE(notifier.notify("STOPPING=1"));
    char buf[64];
    // A local datagram is queued by the time the send returns, so there is nothing to wait for. If
    // none was sent, this gives -1 instead of hanging the test.
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    ::close(fd);
    // Must come before the cast below, which would turn -1 into a huge length.
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, static_cast<std::size_t>(n)), "STOPPING=1");
}

TEST(ServiceNotifier, WithoutAManagerNothingIsSent) {
    // 201 characters, more than the 108 bytes Linux has for sun_path.
    const std::string tooLong = "/" + std::string(200, 'x');
    for (const std::string& path : {std::string(), std::string("relative/socket"), tooLong,
                                    std::string("/nonexistent-folder/notify")}) {
        SCOPED_TRACE(path);
        LinuxServiceNotifier notifier(path);
        EXPECT_FALSE(notifier.notify("WATCHDOG=1"));
    }
}

TEST(ServiceEnvironmentTest, TakesTheManagersVariablesOutOfTheEnvironment) {
    struct Case {
        const char* name;
        const char* socket;
        const char* usec;
        // True puts this process's own pid, known only at run time, into WATCHDOG_PID. Otherwise
        // otherPid is used, and null there leaves the variable unset.
        bool ownPid;
        const char* otherPid;
        // 0 means that no watchdog is to be served.
        std::int64_t expectedUsec;
    };
    const Case cases[] = {
        {"watchdog for us", "/run/systemd/notify", "20000000", true, nullptr, 20'000'000},
        {"watchdog without a pid", "/run/systemd/notify", "5000", false, nullptr, 5000},
        {"watchdog for another process", "/run/systemd/notify", "5000", false, "1", 0},
        {"no watchdog", "@notify", nullptr, false, nullptr, 0},
        {"garbled time-out", "/run/systemd/notify", "12s", false, nullptr, 0},
        {"not under a manager", nullptr, nullptr, false, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A null value removes the variable, so nothing is left over from the environment the test
        // was started in.
        auto set = [](const char* name, const char* value) {
            if (value)
                ::setenv(name, value, 1);
            else
                ::unsetenv(name);
        };
        set("NOTIFY_SOCKET", c.socket);
        set("WATCHDOG_USEC", c.usec);
        const std::string pid = std::to_string(::getpid());
        set("WATCHDOG_PID", c.ownPid ? pid.c_str() : c.otherPid);

        const ServiceEnvironment env = takeServiceEnvironment();
        EXPECT_EQ(env.notifySocket, c.socket ? c.socket : "");
        EXPECT_EQ(env.watchdogUsec, c.expectedUsec);
        // Checked for the refused time-outs too: the variables go whether or not their values were
        // usable.
        EXPECT_EQ(std::getenv("NOTIFY_SOCKET"), nullptr);
        EXPECT_EQ(std::getenv("WATCHDOG_USEC"), nullptr);
        EXPECT_EQ(std::getenv("WATCHDOG_PID"), nullptr);
    }
}

// Records the states instead of sending them; a send can be made to fail.
struct RecordingNotifier final : ServiceNotifier {
    bool notify(std::string_view state) override {
        // Returns before recording, so states holds only what counted as sent.
        if (failing)
            return false;
        states.emplace_back(state);
        return true;
    }
    std::vector<std::string> states;
    bool failing = false;
};

TEST(ServiceWatchdogTest, KeepAlivesComeAtMostEveryQuarterOfTheTimeOut) {
    VirtualClock clock;
    RecordingNotifier notifier;
    ServiceWatchdog watchdog(clock, notifier, 20'000);
    // A cycle a second for a minute: the first at once, then one every 5 s.
    for (int s = 0; s < 60; ++s) {
        watchdog.cycleDone();
        clock.advance(1000);
    }
    // Sent at 0, 5, 10 and so on up to 55 s, which makes 12. The loop leaves the clock at 60 s.
    EXPECT_EQ(notifier.states.size(), 12u);
    EXPECT_EQ(notifier.states.front(), "WATCHDOG=1");

    // A keep-alive that could not go out is tried at the next cycle, not a quarter later.
    notifier.states.clear();
    // Now 65 s, with the last keep-alive at 55 s, so one is surely due when the send fails.
    clock.advance(5000);
    notifier.failing = true;
    watchdog.cycleDone();
    notifier.failing = false;
    clock.advance(1000);
    watchdog.cycleDone();
    // The retry at 66 s went out. Had the failed attempt counted as sent, the next would be due at
    // 70 s and the list would be empty.
    EXPECT_EQ(notifier.states.size(), 1u);
}

TEST(ServiceWatchdogTest, DisabledWithoutATimeOut) {
    VirtualClock clock;
    RecordingNotifier notifier;
    // A quarter of 0 is 0, so without a special case a keep-alive would be due at once in the
    // cycles below.
    ServiceWatchdog watchdog(clock, notifier, 0);
    EXPECT_FALSE(watchdog.enabled());
    for (int s = 0; s < 10; ++s) {
        watchdog.cycleDone();
        clock.advance(1000);
    }
    EXPECT_TRUE(notifier.states.empty());
}

} // namespace
} // namespace platform
