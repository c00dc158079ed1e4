/*
 * Checks on which thread and at what time the dispatch helpers run their blocks. The test body
 * acts as the main thread, so blocks on the main queue run only while it drains that queue or
 * pumps it with runMainUntil(). Counters are atomic because global queue blocks run on other
 * threads.
 */
#include "app/core/foundation/objects/OVDispatch.h"

#include <atomic>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

using fnd::testing::drainMainQueue;
using fnd::testing::runMainUntil;

TEST(OVDispatchTest, SyncOnMainRunsInlineOnTheMainThread) {
    bool ran = false;
    dispatchSyncOnMainQueue([&] { ran = true; });
    EXPECT_TRUE(ran);  // before returning, with nothing queued
    EXPECT_EQ(drainMainQueue(), 0);
}

TEST(OVDispatchTest, SyncOnMainFromAnotherThreadWaitsForTheMainQueue) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        dispatchSyncOnMainQueue([&] { ranOnMain = fnd::isMainThread(); });
        returned = true;
    });
    // The worker is blocked inside the synchronous call, so the main queue must be pumped before
    // join(); joining first would deadlock.
    EXPECT_TRUE(runMainUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(OVDispatchTest, AsyncFormsRunOnTheirQueues) {
    std::atomic<int> mainRuns{0};
    std::atomic<int> globalRuns{0};
    // A block on the wrong thread adds 100 instead of 1, so the totals of 1 and 2 awaited below
    // can be reached only on the right threads.
    dispatchAsyncOnMainQueue([&] { mainRuns += fnd::isMainThread() ? 1 : 100; });
    dispatchAsyncOnBackgroundQueue([&] { globalRuns += fnd::isMainThread() ? 100 : 1; });
    dispatchAsyncOnUserInitiatedQueue([&] { globalRuns += fnd::isMainThread() ? 100 : 1; });
    EXPECT_EQ(mainRuns, 0);  // not before the main queue runs
    EXPECT_TRUE(runMainUntil([&] { return mainRuns == 1 && globalRuns == 2; }));
}

class OVDispatchDelayTest : public ::testing::Test {
protected:
    void SetUp() override { fnd::Clock::install(clock_); }
    void TearDown() override {
        fnd::Clock::install(nullptr);
        // Empties the main queue so that leftover blocks do not run in a later test.
        drainMainQueue();
    }
    std::shared_ptr<fnd::ManualClock> clock_ = std::make_shared<fnd::ManualClock>();
};

TEST_F(OVDispatchDelayTest, AfterFormsWaitForTheDelay) {
    std::atomic<int> mainRuns{0};
    std::atomic<int> globalRuns{0};
    dispatchAfterOnMainQueue(2.0, [&] { ++mainRuns; });
    dispatchAfterOnGlobalQueue(2.0, [&] { ++globalRuns; });
    dispatchAfterOnHighPriorityQueue(2.0, [&] { ++globalRuns; });

    clock_->advance(1.5);
    drainMainQueue();
    // Gives the global queues' threads a moment in which a block that ran too early would show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(mainRuns, 0);
    EXPECT_EQ(globalRuns, 0);

    // Brings the total to exactly the 2 s delay, which must be enough.
    clock_->advance(0.5);
    EXPECT_TRUE(runMainUntil([&] { return mainRuns == 1 && globalRuns == 2; }));
}

}  // namespace
}  // namespace orv
