#include "platform/foundation/OperationQueue.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/RunLoop.h"

namespace fnd {
namespace {

// Records what happened to it; main() may block until released.
class ProbeOperation : public Operation {
public:
    std::atomic<int> mainRuns{0};
    std::atomic<bool> sawCancelled{false};
    std::atomic<bool> started{false};
    std::atomic<bool> release{true};

protected:
    void main() override {
        started = true;
        while (!release.load()) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        sawCancelled = isCancelled();
        ++mainRuns;
    }
};

TEST(OperationQueueTest, SerialQueueRunsOperationsInOrderAddedOneAtATime) {
    auto queue = OperationQueue::make("test.ops");
    queue->setMaxConcurrentOperationCount(1);
    EXPECT_EQ(queue->name(), "test.ops");
    EXPECT_EQ(queue->maxConcurrentOperationCount(), 1);
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 60; ++i) {
        queue->addOperationWithBlock([&, i] {
            overlapped = overlapped || active.fetch_add(1) != 0;
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            active.fetch_sub(1);
        });
    }
    queue->waitUntilAllOperationsAreFinished();
    ASSERT_EQ(order.size(), 60u);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, MaxConcurrentCountBoundsRunningOperations) {
    struct Case {
        int64_t max;
        int expectedPeakAtMost;
    };
    for (const Case c : {Case{2, 2}, Case{3, 3}, Case{-1, 12}}) {
        SCOPED_TRACE(c.max);
        auto queue = OperationQueue::make();
        queue->setMaxConcurrentOperationCount(c.max);
        std::atomic<int> active{0};
        std::atomic<int> peak{0};
        for (int i = 0; i < 12; ++i) {
            queue->addOperationWithBlock([&] {
                const int now = active.fetch_add(1) + 1;
                int seen = peak.load();
                while (now > seen && !peak.compare_exchange_weak(seen, now)) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                active.fetch_sub(1);
            });
        }
        queue->waitUntilAllOperationsAreFinished();
        EXPECT_LE(peak.load(), c.expectedPeakAtMost);
        EXPECT_GE(peak.load(), 1);
    }
}

TEST(OperationQueueTest, SuspendedQueueHoldsOperationsUntilResumed) {
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    EXPECT_TRUE(queue->isSuspended());
    std::vector<std::shared_ptr<Operation>> added;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) {
        added.push_back(queue->addOperationWithBlock([&] { ++ran; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(queue->operationCount(), 3u);
    EXPECT_EQ(queue->operations(), added);
    for (const auto& operation : added) {
        EXPECT_FALSE(operation->isExecuting());
        EXPECT_FALSE(operation->isFinished());
    }
    queue->setSuspended(false);
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(ran.load(), 3);
    for (const auto& operation : added) {
        EXPECT_TRUE(operation->isFinished());
    }
}

TEST(OperationQueueTest, CancelledBeforeStartSkipsMainButRunsCompletion) {
    auto queue = OperationQueue::make();
    queue->setSuspended(true);
    auto operation = std::make_shared<ProbeOperation>();
    std::atomic<int> completions{0};
    std::atomic<bool> finishedInCompletion{false};
    operation->setCompletionBlock([&] {
        ++completions;
        finishedInCompletion = operation->isFinished();
    });
    queue->addOperation(operation);
    operation->cancel();
    queue->setSuspended(false);
    operation->waitUntilFinished();
    EXPECT_EQ(operation->mainRuns.load(), 0);
    EXPECT_EQ(completions.load(), 1);
    EXPECT_TRUE(finishedInCompletion);
    EXPECT_TRUE(operation->isCancelled());
    EXPECT_TRUE(operation->isFinished());
    queue->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(queue->operationCount(), 0u);
}

TEST(OperationQueueTest, CancelAllMarksRunningAndSkipsWaitingOperations) {
    auto queue = OperationQueue::make();
    queue->setMaxConcurrentOperationCount(1);
    std::vector<std::shared_ptr<ProbeOperation>> operations;
    std::atomic<int> completions{0};
    for (int i = 0; i < 4; ++i) {
        auto operation = std::make_shared<ProbeOperation>();
        operation->setCompletionBlock([&] { ++completions; });
        operations.push_back(operation);
    }
    operations[0]->release = false;
    for (const auto& operation : operations) {
        queue->addOperation(operation);
    }
    while (!operations[0]->started.load()) {
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    EXPECT_TRUE(operations[0]->isExecuting());
    queue->cancelAllOperations();
    operations[0]->release = true;
    queue->waitUntilAllOperationsAreFinished();

    EXPECT_EQ(operations[0]->mainRuns.load(), 1);
    EXPECT_TRUE(operations[0]->sawCancelled);
    for (size_t i = 1; i < operations.size(); ++i) {
        EXPECT_EQ(operations[i]->mainRuns.load(), 0) << i;
        EXPECT_TRUE(operations[i]->isFinished()) << i;
    }
    EXPECT_EQ(completions.load(), 4);
    EXPECT_TRUE(queue->operations().empty());
}

TEST(OperationQueueTest, OperationRunsOnceAndContainsExceptions) {
    auto operation = std::make_shared<ProbeOperation>();
    std::atomic<int> completions{0};
    operation->setCompletionBlock([&] { ++completions; });
    operation->start();
    operation->start();
    EXPECT_EQ(operation->mainRuns.load(), 1);
    EXPECT_EQ(completions.load(), 1);

    auto queue = OperationQueue::make();
    bool completed = false;
    auto failing = BlockOperation::make([] { throw std::runtime_error("operation failed"); });
    failing->setCompletionBlock([&] { completed = true; });
    queue->addOperation(failing);
    failing->waitUntilFinished();
    EXPECT_TRUE(completed);
    EXPECT_TRUE(failing->isFinished());
}

TEST(OperationQueueTest, BlockOperationRunsEveryExecutionBlock) {
    std::vector<int> ran;
    auto operation = BlockOperation::make([&] { ran.push_back(1); });
    operation->addExecutionBlock([&] { ran.push_back(2); });
    auto queue = OperationQueue::make();
    queue->addOperation(operation);
    operation->waitUntilFinished();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

TEST(OperationQueueTest, MainQueueRunsOperationsOnTheMainThread) {
    auto& mainQueue = OperationQueue::mainQueue();
    EXPECT_EQ(mainQueue.maxConcurrentOperationCount(), 1);
    std::vector<int> order;
    bool allOnMain = true;
    for (int i = 0; i < 3; ++i) {
        mainQueue.addOperationWithBlock([&, i] {
            allOnMain = allOnMain && isMainThread();
            order.push_back(i);
        });
    }
    EXPECT_TRUE(order.empty());
    // Waiting from the main thread runs the loop instead of blocking it.
    mainQueue.waitUntilAllOperationsAreFinished();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMain);

    // Operations added from a worker also end up on the main thread.
    std::atomic<bool> ranOnMain{false};
    std::thread([&] {
        mainQueue.addOperationWithBlock([&] { ranOnMain = isMainThread(); });
    }).join();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ranOnMain.load(); }, 5.0));
}

}  // namespace
}  // namespace fnd
