#include "platform/foundation/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace fnd::detail {
namespace {

// Until every thread of the pool waits for work (bounded, so that a fault fails the test
// instead of hanging it).
bool waitUntilIdle(WorkerPool& pool) {
    for (int i = 0; i < 20000 && !pool.isIdle(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return pool.isIdle();
}

// Runs one job on the pool and answers the thread it ran on once the pool is idle again.
std::thread::id runOne(WorkerPool& pool) {
    std::mutex mutex;
    std::condition_variable done;
    std::thread::id ranOn;
    bool finished = false;
    pool.submit(
        [&] {
            std::lock_guard lock(mutex);
            ranOn = std::this_thread::get_id();
            finished = true;
            done.notify_all();
        },
        2);
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return finished; });
    lock.unlock();
    EXPECT_TRUE(waitUntilIdle(pool));
    return ranOn;
}

// With several threads idle, each job goes to the thread that became idle last: one after the
// other, jobs keep running on the same thread, whose caches and allocator memory are warm.
TEST(WorkerPoolTest, AJobGoesToTheThreadThatBecameIdleLast) {
    auto& pool = WorkerPool::shared();
    ASSERT_TRUE(waitUntilIdle(pool));
    // Four jobs that wait for one another need four threads at once.
    constexpr int kBusy = 4;
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    for (int i = 0; i < kBusy; ++i) {
        pool.submit(
            [&] {
                std::unique_lock lock(mutex);
                ++waiting;
                arrived.notify_all();
                arrived.wait(lock, [&] { return waiting >= kBusy; });
            },
            2);
    }
    ASSERT_TRUE(waitUntilIdle(pool));
    ASSERT_GE(pool.idleThreadCount(), size_t{kBusy});

    const std::thread::id first = runOne(pool);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(runOne(pool), first) << "job " << i;
    }
    EXPECT_GE(pool.idleThreadCount(), size_t{kBusy});
}

}  // namespace
}  // namespace fnd::detail
