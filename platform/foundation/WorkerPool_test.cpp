#include "platform/foundation/WorkerPool.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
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

// Runs `count` jobs at once, so that at least that many threads exist, and waits until every one
// is idle again.
void occupyThreads(WorkerPool& pool, int count) {
    std::mutex mutex;
    std::condition_variable arrived;
    int waiting = 0;
    for (int i = 0; i < count; ++i) {
        pool.submit(
            [&] {
                std::unique_lock lock(mutex);
                ++waiting;
                arrived.notify_all();
                arrived.wait(lock, [&] { return waiting >= count; });
            },
            2);
    }
    ASSERT_TRUE(waitUntilIdle(pool));
}

// Runs one job of the affinity and answers the thread it ran on once the pool is idle again.
std::thread::id runAffine(WorkerPool& pool, const std::shared_ptr<WorkerPool::Affinity>& affinity) {
    std::promise<std::thread::id> ranOn;
    auto answer = ranOn.get_future();
    pool.submit([&] { ranOn.set_value(std::this_thread::get_id()); }, 2, affinity);
    const std::thread::id thread = answer.get();
    EXPECT_TRUE(waitUntilIdle(pool));
    return thread;
}

// A job of an affinity goes to the thread that ran the affinity's last job while it is idle,
// even when another thread became idle after it (where a job without one goes).
TEST(WorkerPoolTest, AnAffineJobGoesToTheThreadOfItsLastJob) {
    auto& pool = WorkerPool::shared();
    ASSERT_TRUE(waitUntilIdle(pool));
    occupyThreads(pool, 4);
    auto affinity = std::make_shared<WorkerPool::Affinity>();
    const std::thread::id affine = runAffine(pool, affinity);

    // Two jobs at once; the one on the affinity's thread ends first, so the other thread is the
    // one idle last.
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool firstMayEnd = false;
    bool secondMayEnd = false;
    std::thread::id first;
    std::thread::id second;
    const auto job = [&](std::thread::id& ranOn, bool& mayEnd) {
        return [&] {
            std::unique_lock lock(mutex);
            ranOn = std::this_thread::get_id();
            ++started;
            changed.notify_all();
            changed.wait(lock, [&] { return mayEnd; });
        };
    };
    pool.submit(job(first, firstMayEnd), 2);
    pool.submit(job(second, secondMayEnd), 2);
    size_t idleBefore = 0;
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return started == 2; });
        // Counted while both jobs run: the first one's thread joins the idle ones after this.
        idleBefore = pool.idleThreadCount();
        firstMayEnd = true;
        changed.notify_all();
    }
    ASSERT_EQ(first, affine);
    for (int i = 0; i < 20000 && pool.idleThreadCount() <= idleBefore; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(mutex);
        secondMayEnd = true;
        changed.notify_all();
    }
    ASSERT_TRUE(waitUntilIdle(pool));
    ASSERT_NE(second, affine);

    EXPECT_EQ(runAffine(pool, affinity), affine);
    EXPECT_EQ(runOne(pool), affine);
}

// A job of an affinity submitted while the affinity's last job is still returning (as a serial
// queue starts its next operation from the end of the last) runs on that thread after it, even
// with other threads idle.
TEST(WorkerPoolTest, AnAffineJobSubmittedFromTheEndOfTheLastRunsNextOnItsThread) {
    auto& pool = WorkerPool::shared();
    ASSERT_TRUE(waitUntilIdle(pool));
    occupyThreads(pool, 4);
    auto affinity = std::make_shared<WorkerPool::Affinity>();
    constexpr int kChain = 6;
    std::mutex mutex;
    std::condition_variable done;
    std::vector<std::thread::id> ranOn;
    std::vector<bool> lastHadReturned;
    std::atomic<bool> returned{false};
    std::function<void(int)> link = [&](int index) {
        pool.submit(
            [&, index] {
                {
                    std::lock_guard lock(mutex);
                    ranOn.push_back(std::this_thread::get_id());
                    lastHadReturned.push_back(returned.exchange(false));
                }
                if (index + 1 < kChain) {
                    link(index + 1);
                } else {
                    done.notify_all();
                }
                returned = true;
            },
            2, affinity);
    };
    returned = true;
    link(0);
    {
        std::unique_lock lock(mutex);
        done.wait(lock, [&] { return ranOn.size() == size_t{kChain}; });
    }
    ASSERT_TRUE(waitUntilIdle(pool));
    for (int i = 0; i < kChain; ++i) {
        EXPECT_EQ(ranOn[i], ranOn[0]) << "job " << i;
        EXPECT_TRUE(lastHadReturned[i]) << "job " << i;
    }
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

// Every thread the pool may run is taken by a job that then waits, inside a BlockedScope, for a
// job that found no free thread: that job still runs, whether it was queued before the waits
// began or after, and once the waits are over the pool is back to at most kMaxThreads.
TEST(WorkerPoolTest, AJobEveryThreadWaitsForStillGetsAThread) {
    struct Case {
        const char* name;
        bool queuedBeforeTheWaits;
    };
    for (const Case& c : {Case{"queued before the waits", true}, Case{"queued after", false}}) {
        SCOPED_TRACE(c.name);
        auto& pool = WorkerPool::shared();
        ASSERT_TRUE(waitUntilIdle(pool));
        constexpr int kWaiting = static_cast<int>(WorkerPool::kMaxThreads);
        // Shared with the jobs, which outlive a failed assertion here.
        struct State {
            std::mutex mutex;
            std::condition_variable changed;
            int arrived = 0;
            bool mayWait = false;
            bool ran = false;
            int sawItRun = 0;
        };
        auto state = std::make_shared<State>();
        for (int i = 0; i < kWaiting; ++i) {
            pool.submit(
                [state] {
                    std::unique_lock lock(state->mutex);
                    ++state->arrived;
                    state->changed.notify_all();
                    state->changed.wait(lock, [&] { return state->mayWait; });
                    lock.unlock();
                    WorkerPool::BlockedScope blocked;
                    lock.lock();
                    if (state->changed.wait_for(lock, std::chrono::seconds(20),
                                                [&] { return state->ran; })) {
                        ++state->sawItRun;
                    }
                },
                2);
        }
        {
            std::unique_lock lock(state->mutex);
            ASSERT_TRUE(state->changed.wait_for(lock, std::chrono::seconds(20),
                                                [&] { return state->arrived == kWaiting; }));
        }
        ASSERT_EQ(pool.threadCount(), WorkerPool::kMaxThreads);
        const auto job = [state] {
            std::lock_guard lock(state->mutex);
            state->ran = true;
            state->changed.notify_all();
        };
        const auto letThemWait = [&] {
            std::lock_guard lock(state->mutex);
            state->mayWait = true;
            state->changed.notify_all();
        };
        if (c.queuedBeforeTheWaits) {
            // No thread is free and none may start: the job waits in the queue.
            pool.submit(job, 2);
            letThemWait();
        } else {
            letThemWait();
            for (int i = 0; i < 20000 && pool.blockedThreadCount() < size_t{kWaiting}; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ASSERT_EQ(pool.blockedThreadCount(), size_t{kWaiting});
            pool.submit(job, 2);
        }
        ASSERT_TRUE(waitUntilIdle(pool));
        std::lock_guard lock(state->mutex);
        EXPECT_TRUE(state->ran);
        EXPECT_EQ(state->sawItRun, kWaiting);
        EXPECT_EQ(pool.blockedThreadCount(), 0u);
        EXPECT_LE(pool.threadCount(), WorkerPool::kMaxThreads);
    }
}

// A BlockedScope on a thread of its own is not the pool's business: nothing is counted and no
// thread starts for it.
TEST(WorkerPoolTest, ABlockedScopeOutsideThePoolChangesNothing) {
    auto& pool = WorkerPool::shared();
    ASSERT_TRUE(waitUntilIdle(pool));
    const size_t threads = pool.threadCount();
    {
        WorkerPool::BlockedScope blocked;
        EXPECT_EQ(pool.blockedThreadCount(), 0u);
    }
    EXPECT_EQ(pool.threadCount(), threads);
}

}  // namespace
}  // namespace fnd::detail
