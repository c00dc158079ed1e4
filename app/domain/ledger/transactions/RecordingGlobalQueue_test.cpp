#include "app/domain/ledger/transactions/testing/RecordingGlobalQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// Global operations are queued from any thread: a rebuild request reaches the queue from a
// worker of the global dispatch queue, two of them at once when one change asks twice. The
// recording queue keeps each operation exactly once and lets every one go when cleared.
TEST(RecordingGlobalQueueTest, OperationsQueuedFromManyThreadsAtOnceAreKeptOnceAndReleased) {
    auto queue = std::make_shared<testing::RecordingGlobalQueue>();
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    std::vector<std::weak_ptr<fnd::Operation>> made(kThreads * kEach);
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::shared_ptr<fnd::Operation>> operations;
            for (int i = 0; i < kEach; ++i) {
                operations.push_back(fnd::BlockOperation::make([] {}));
                made[t * kEach + i] = operations.back();
            }
            ++ready;
            while (!go.load()) {
                std::this_thread::yield();
            }
            for (auto& operation : operations) {
                queue->addOperation(std::move(operation));
            }
        });
    }
    while (ready.load() < kThreads) {
        std::this_thread::yield();
    }
    go = true;
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(queue->count(), size_t(kThreads * kEach));
    queue->clear();
    int kept = 0;
    for (const auto& operation : made) {
        kept += operation.expired() ? 0 : 1;
    }
    EXPECT_EQ(kept, 0);
}

}  // namespace
}  // namespace orv
