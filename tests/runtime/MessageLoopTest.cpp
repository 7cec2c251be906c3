/*
 * Posts refreshes and a quit to a loop and checks what run() delivers and returns, with the queue
 * filled beforehand, overfilled, and fed from a second thread.
 */
#include "runtime/MessageLoop.h"

#include <gtest/gtest.h>
#include <thread>

namespace runtime {
namespace {

TEST(MessageLoopTest, DeliversEveryRefreshPostedBeforeQuitThenReturnsTheCode) {
    MessageLoop loop;
    for (int i = 0; i < 10; ++i)
        loop.postRefresh();
    loop.postQuit(7);
    loop.postRefresh(); // queued before the loop ran: still delivered
    int refreshes = 0;
    EXPECT_EQ(loop.run([&](const Message& m) { refreshes += m.kind == MessageKind::Refresh; }), 7);
    EXPECT_EQ(refreshes, 11);
}

TEST(MessageLoopTest, FullQueueDropsRefreshesButNeverTheQuit) {
    MessageLoop loop;
    // The 100 posts beyond the capacity are dropped, but the quit posted to the full queue must
    // still end run().
    for (std::size_t i = 0; i < MessageLoop::kCapacity + 100; ++i)
        loop.postRefresh();
    loop.postQuit(0);
    std::size_t refreshes = 0;
    loop.run([&](const Message&) { ++refreshes; });
    EXPECT_EQ(refreshes, MessageLoop::kCapacity);
}

TEST(MessageLoopTest, QuitFromAnotherThreadEndsABlockedLoop) {
    MessageLoop loop;
    std::thread worker([&] {
        loop.postRefresh();
        loop.postQuit(3);
    });
    // With an empty handler, run() must cope with a refresh that nobody takes.
    EXPECT_EQ(loop.run({}), 3);
    worker.join();
}

} // namespace
} // namespace runtime
