#include "app/domain/sync/icloud/FSFetchOperation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/testing/Gate.h"

namespace orv {
namespace {

// A block that counts its runs and notes whether the operation was cancelled when it ran.
struct CountedWork {
    std::atomic<int> runs{0};
    std::atomic<int> runsSeeingCancellation{0};

    std::function<void()> blockFor(const std::shared_ptr<FSFetchOperation>& operation) {
        std::weak_ptr<FSFetchOperation> weak = operation;
        return [this, weak] {
            ++runs;
            auto strong = weak.lock();
            if (strong && strong->isStoped()) {
                ++runsSeeingCancellation;
                return;
            }
            if (strong) {
                strong->finishOperation();
            }
        };
    }
};

// Every way of cancelling a request that is still queued runs its block once, telling it of
// the cancellation, and the operation leaves its queue without running the work again.
TEST(FSFetchOperationTest, CancelledWhileQueuedRunsItsBlockOnceAndFinishes) {
    struct Case {
        const char* name;
        std::function<void(fnd::OperationQueue&, FSFetchOperation&)> cancel;
    };
    const Case cases[] = {
        {"cancel", [](fnd::OperationQueue&, FSFetchOperation& op) { op.cancel(); }},
        {"customCancel", [](fnd::OperationQueue&, FSFetchOperation& op) { op.customCancel(); }},
        {"the queue's cancelAllOperations",
         [](fnd::OperationQueue& queue, FSFetchOperation&) { queue.cancelAllOperations(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = fnd::OperationQueue::make("fs.fetch.test");
        queue->setSuspended(true);
        auto operation = std::make_shared<FSFetchOperation>();
        CountedWork work;
        operation->setCustomOperationBlock(work.blockFor(operation));
        queue->addOperation(operation);

        c.cancel(*queue, *operation);
        EXPECT_EQ(work.runs.load(), 1);
        EXPECT_EQ(work.runsSeeingCancellation.load(), 1);
        EXPECT_TRUE(operation->isCancelledCustom());
        EXPECT_FALSE(operation->isStartedCustom());

        queue->setSuspended(false);
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_TRUE(operation->isFinished());
        EXPECT_TRUE(operation->isStoped());
        EXPECT_EQ(work.runs.load(), 1) << "the queue ran the work again";
    }
}

// Cancelled while its work runs (elsewhere, after the block returned, as the channel's work
// does), the operation leaves the queue at once (the next request starts) and the work is not
// run again; the work's own finishOperation later changes nothing.
TEST(FSFetchOperationTest, CancelledWhileRunningFinishesWithoutRunningTheBlockAgain) {
    auto queue = fnd::OperationQueue::make("fs.fetch.running");
    queue->setMaxConcurrentOperationCount(1);
    fnd::testing::Gate started;
    fnd::testing::Gate release;
    std::atomic<int> runs{0};
    std::thread work;
    auto operation = std::make_shared<FSFetchOperation>();
    std::weak_ptr<FSFetchOperation> weak = operation;
    operation->setCustomOperationBlock([&, weak] {
        ++runs;
        work = std::thread([&, weak] {
            EXPECT_TRUE(release.wait());
            if (auto strong = weak.lock()) {
                strong->finishOperation();
            }
        });
        started.open();
    });
    std::atomic<bool> nextRan{false};
    auto next = fnd::BlockOperation::make([&] { nextRan = true; });
    queue->addOperation(operation);
    queue->addOperation(next);
    ASSERT_TRUE(started.wait());
    EXPECT_FALSE(next->isFinished());

    operation->cancel();
    EXPECT_TRUE(operation->isFinished());
    next->waitUntilFinished();
    EXPECT_TRUE(nextRan.load());
    EXPECT_FALSE(operation->isCancelledCustom());

    release.open();
    work.join();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(runs.load(), 1);
    EXPECT_TRUE(operation->isCustomFinished());
}

// customCancel on work that has started only logs: the operation goes on until its work ends
// it.
TEST(FSFetchOperationTest, CustomCancelOfRunningWorkLeavesItRunning) {
    auto queue = fnd::OperationQueue::make("fs.fetch.custom");
    fnd::testing::Gate started;
    fnd::testing::Gate release;
    std::atomic<int> runs{0};
    auto operation = std::make_shared<FSFetchOperation>();
    std::weak_ptr<FSFetchOperation> weak = operation;
    operation->setCustomOperationBlock([&, weak] {
        ++runs;
        started.open();
        ASSERT_TRUE(release.wait());
        if (auto strong = weak.lock()) {
            strong->finishOperation();
        }
    });
    queue->addOperation(operation);
    ASSERT_TRUE(started.wait());

    operation->customCancel();
    EXPECT_TRUE(operation->isExecuting());
    EXPECT_FALSE(operation->isCancelled());
    EXPECT_FALSE(operation->isCancelledCustom());
    EXPECT_FALSE(operation->isStoped());

    release.open();
    operation->waitUntilFinished();
    EXPECT_TRUE(operation->isCustomFinished());
    EXPECT_EQ(runs.load(), 1);
}

// A request is one at a time on a serial queue: the next starts only once the work of the
// first has ended it, from another thread, after its block returned.
TEST(FSFetchOperationTest, WorkEndsTheOperationWithFinishOperation) {
    auto queue = fnd::OperationQueue::make("fs.fetch.serial");
    queue->setMaxConcurrentOperationCount(1);
    fnd::testing::Gate firstReturned;
    auto first = std::make_shared<FSFetchOperation>([&] { firstReturned.open(); });
    std::atomic<bool> secondRan{false};
    auto second = std::make_shared<FSFetchOperation>();
    std::weak_ptr<FSFetchOperation> weakSecond = second;
    second->setCustomOperationBlock([&, weakSecond] {
        secondRan = true;
        weakSecond.lock()->finishOperation();
    });
    queue->addOperation(first);
    queue->addOperation(second);
    ASSERT_TRUE(firstReturned.wait());
    EXPECT_TRUE(first->isExecuting()) << "an asynchronous operation outlives its block";
    EXPECT_FALSE(secondRan.load());

    first->finishOperation();
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(secondRan.load());
    EXPECT_TRUE(first->isFinished());
    EXPECT_TRUE(first->isCustomFinished());
    EXPECT_EQ(first->backgroundTask(), ui::kBackgroundTaskInvalid);
}

// Without a block, a custom cancel before the start leaves nothing to end the operation: it
// must still leave its queue instead of holding the queue for good.
TEST(FSFetchOperationTest, CustomCancelWithoutBlockStillLeavesTheQueue) {
    auto queue = fnd::OperationQueue::make("fs.fetch.noblock");
    queue->setMaxConcurrentOperationCount(1);
    queue->setSuspended(true);
    auto operation = std::make_shared<FSFetchOperation>();
    std::atomic<bool> nextRan{false};
    queue->addOperation(operation);
    queue->addOperationWithBlock([&] { nextRan = true; });
    operation->customCancel();
    EXPECT_TRUE(operation->isCancelledCustom());
    EXPECT_TRUE(operation->isStoped());
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_TRUE(operation->isFinished());
    EXPECT_TRUE(nextRan.load());
}

}  // namespace
}  // namespace orv
