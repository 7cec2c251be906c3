/*
 * Tests the thread primitives: an event that resets itself, a lock its owner may take again, and a
 * stop flag that cuts a sleep short. Where a second thread acts after 20 ms, the long limits only
 * bound a failure.
 */
#include "platform/Sync.h"

#include <gtest/gtest.h>
#include <thread>

namespace platform {
namespace {

using namespace std::chrono_literals;

TEST(AutoResetEventTest, CreatedSignalledReleasesOneWaitThenResets) {
    AutoResetEvent event(true);
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_FALSE(event.wait(10ms));
}

TEST(AutoResetEventTest, SetsCoalesceIntoOneWake) {
    AutoResetEvent event;
    event.set();
    event.set();
    EXPECT_TRUE(event.wait(0ms));
    EXPECT_FALSE(event.wait(0ms));
}

TEST(AutoResetEventTest, WakesAWaiterOnAnotherThread) {
    AutoResetEvent event;
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        event.set();
    });
    EXPECT_TRUE(event.wait(5s));
    t.join();
}

TEST(RecursiveLockTest, TheOwnerMayTakeItAgainOthersWait) {
    RecursiveLock lock;
    lock.lock();
    EXPECT_TRUE(lock.try_lock());
    // Starts true, so the check fails unless the other thread really tried and was refused.
    bool otherGotIt = true;
    std::thread t([&] { otherGotIt = lock.try_lock(); });
    t.join();
    EXPECT_FALSE(otherGotIt);
    // One unlock for each of the two successful takes.
    lock.unlock();
    lock.unlock();
}

TEST(StopFlagTest, SleepEndsEarlyOnStop) {
    StopFlag stop;
    // True means that the sleep ran its full time; a stop gives false.
    EXPECT_TRUE(stop.sleepFor(1ms));
    std::thread t([&] {
        std::this_thread::sleep_for(20ms);
        stop.requestStop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(stop.sleepFor(10s));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(stop.stopRequested());
    t.join();
}

} // namespace
} // namespace platform
