#include "platform/foundation/DispatchGroup.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/RunLoop.h"

namespace fnd {
namespace {

// The block waits for every member, wherever they run, and runs on the queue it was given.
TEST(DispatchGroupTest, NotifyRunsOnItsQueueOnceEveryMemberLeft) {
    auto group = DispatchGroup::make();
    std::vector<std::string> order;
    std::atomic<bool> workerDone{false};
    std::atomic<bool> release{false};
    group->async(DispatchQueue::main(), [&] { order.push_back("main member"); });
    group->async(DispatchQueue::global(), [&] {
        while (!release.load()) {
            std::this_thread::yield();
        }
        workerDone = true;
    });
    bool notifiedOnMain = false;
    group->notify(DispatchQueue::main(), [&] {
        notifiedOnMain = isMainThread();
        order.push_back("notify");
    });
    RunLoop::main().runUntilIdle();
    // The worker still holds the group: only the main member has run.
    EXPECT_EQ(order, std::vector<std::string>{"main member"});
    EXPECT_EQ(group->pending(), 1);
    release = true;
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return order.size() == 2; }));
    EXPECT_TRUE(workerDone.load());
    EXPECT_TRUE(notifiedOnMain);
    EXPECT_EQ(order.back(), "notify");
    EXPECT_EQ(group->pending(), 0);
}

// An empty group queues the block at once (never runs it inside notify), and a group that
// emptied can gather members again: an old block does not fire a second time.
TEST(DispatchGroupTest, AnEmptyGroupNotifiesOnTheNextTurnAndCanBeUsedAgain) {
    auto group = DispatchGroup::make();
    int first = 0;
    group->notify(DispatchQueue::main(), [&] { ++first; });
    EXPECT_EQ(first, 0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(first, 1);

    int second = 0;
    group->enter();
    group->notify(DispatchQueue::main(), [&] { ++second; });
    group->enter();
    group->leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(second, 0);
    group->leave();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// Members keep the group: the caller may drop it as soon as the block is set.
TEST(DispatchGroupTest, MembersKeepTheGroupAfterTheCallerDroppedIt) {
    int notified = 0;
    {
        auto group = DispatchGroup::make();
        group->async(DispatchQueue::main(), [] {});
        group->notify(DispatchQueue::main(), [&] { ++notified; });
    }
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(notified, 1);
}

TEST(DispatchGroupDeathTest, LeavingWithoutEnteringStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(DispatchGroup::make()->leave(), "without a matching enter");
}

}  // namespace
}  // namespace fnd
