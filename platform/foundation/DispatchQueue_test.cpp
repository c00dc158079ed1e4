#include "platform/foundation/DispatchQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimerScheduler.h"
#include "platform/foundation/WorkerPool.h"

namespace fnd {
namespace {

// Blocks callers until opened; waits are bounded so a fault fails the test
// instead of hanging it.
class Gate {
public:
    void open() {
        // Notified under the lock: a waiter may destroy the gate once it wakes.
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool wait(double seconds = 5.0) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Counts arrivals; wait() returns once `expected` have arrived.
class Rendezvous {
public:
    explicit Rendezvous(int expected) : expected_(expected) {}
    bool arriveAndWait(double seconds = 5.0) {
        std::unique_lock lock(mutex_);
        ++arrived_;
        changed_.notify_all();
        return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                                 [this] { return arrived_ >= expected_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrived_ = 0;
    const int expected_;
};

TEST(DispatchQueueTest, SerialQueueRunsTasksInOrderOneAtATime) {
    auto queue = DispatchQueue::makeSerial("test.serial");
    EXPECT_FALSE(queue->isConcurrent());
    EXPECT_EQ(queue->label(), "test.serial");
    std::vector<int> order;
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    auto track = [&](int i) {
        if (active.fetch_add(1) != 0) {
            overlapped = true;
        }
        order.push_back(i);
        active.fetch_sub(1);
    };
    for (int i = 0; i < 200; ++i) {
        if (i % 50 == 49) {
            queue->sync([&track, i] { track(i); });
        } else {
            queue->async([&track, i] { track(i); });
        }
    }
    queue->sync([] {});
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(order[i], i);
    }
    EXPECT_FALSE(overlapped);
}

TEST(DispatchQueueTest, SerialQueueKeepsEveryTaskSubmittedFromManyThreadsAtOnce) {
    auto queue = DispatchQueue::makeSerial("test.serial.submitters");
    constexpr int kThreads = 8;
    constexpr int kEach = 2000;
    // Written only by the queue's tasks: one at a time, never together.
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    Rendezvous start(kThreads);
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t) {
        submitters.emplace_back([&, t] {
            start.arriveAndWait();
            for (int i = 0; i < kEach; ++i) {
                queue->async([&, t, i] {
                    if (active.fetch_add(1) != 0) {
                        overlapped = true;
                    }
                    seen[t].push_back(i);
                    active.fetch_sub(1);
                });
            }
        });
    }
    for (auto& submitter : submitters) {
        submitter.join();
    }
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    for (int t = 0; t < kThreads; ++t) {
        // Each submitter's tasks ran, all of them and in its order.
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach)) << "submitter " << t;
        for (int i = 0; i < kEach; ++i) {
            ASSERT_EQ(seen[t][i], i) << "submitter " << t;
        }
    }
}

// Synchronous calls on an idle serial queue take it without waiting in line; mixed with
// asynchronous ones from many threads, every task still runs alone, a thread's synchronous call
// runs after every task that thread queued before it, and nothing is left behind when an owner
// gives the queue up just as another thread queues work.
TEST(DispatchQueueTest, SerialQueueSyncAndAsyncFromManyThreadsKeepOrderAndExclusion) {
    auto queue = DispatchQueue::makeSerial("test.serial.mixed");
    constexpr int kThreads = 8;
    constexpr int kEach = 4000;
    std::vector<std::vector<int>> seen(kThreads);
    std::atomic<int> active{0};
    std::atomic<bool> overlapped{false};
    std::atomic<int> outOfOrder{0};
    Rendezvous start(kThreads);
    std::vector<std::thread> callers;
    for (int t = 0; t < kThreads; ++t) {
        callers.emplace_back([&, t] {
            start.arriveAndWait();
            size_t queued = 0;
            for (int i = 0; i < kEach; ++i) {
                auto body = [&, t, i] {
                    if (active.fetch_add(1) != 0) overlapped = true;
                    seen[t].push_back(i);
                    active.fetch_sub(1);
                };
                // Runs of asynchronous calls broken by synchronous ones, in a pattern that
                // differs from thread to thread.
                if ((i * (t + 3)) % 7 < 3) {
                    queue->sync([&, t, queued, body] {
                        if (seen[t].size() != queued) outOfOrder.fetch_add(1);
                        body();
                    });
                } else {
                    queue->async(body);
                }
                ++queued;
            }
        });
    }
    for (auto& caller : callers) caller.join();
    queue->sync([] {});
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(outOfOrder.load(), 0);
    for (int t = 0; t < kThreads; ++t) {
        ASSERT_EQ(seen[t].size(), static_cast<size_t>(kEach)) << "caller " << t;
        for (int i = 0; i < kEach; ++i) ASSERT_EQ(seen[t][i], i) << "caller " << t;
    }
}

TEST(DispatchQueueTest, ConcurrentQueueRunsTasksSideBySide) {
    auto queue = DispatchQueue::makeConcurrent("test.concurrent");
    EXPECT_TRUE(queue->isConcurrent());
    // Every task waits for all the others: this only finishes when they all
    // run at once, so the worker pool must grow past its idle threads.
    constexpr int kTasks = 24;
    Rendezvous everyone(kTasks);
    std::atomic<int> met{0};
    for (int i = 0; i < kTasks; ++i) {
        queue->async([&] {
            if (everyone.arriveAndWait()) {
                ++met;
            }
        });
    }
    queue->syncBarrier([] {});
    EXPECT_EQ(met.load(), kTasks);
}

TEST(DispatchQueueTest, BarrierRunsAloneBetweenEarlierAndLaterTasks) {
    auto queue = DispatchQueue::makeConcurrent("test.barrier");
    std::mutex mutex;
    int active = 0;
    bool barrierActive = false;
    bool violated = false;
    int finished = 0;
    std::vector<int> finishedAtBarrier;

    auto task = [&] {
        {
            std::lock_guard lock(mutex);
            violated |= barrierActive;
            ++active;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(mutex);
        --active;
        ++finished;
    };
    auto barrier = [&] {
        {
            std::lock_guard lock(mutex);
            violated |= active != 0 || barrierActive;
            barrierActive = true;
            finishedAtBarrier.push_back(finished);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard lock(mutex);
        barrierActive = false;
        ++finished;
    };
    for (int round = 0; round < 5; ++round) {
        for (int i = 0; i < 8; ++i) {
            queue->async(task);
        }
        queue->asyncBarrier(barrier);
    }
    queue->syncBarrier([] {});
    EXPECT_FALSE(violated);
    EXPECT_EQ(finished, 45);
    // Each barrier started exactly after the tasks (and barriers) before it.
    EXPECT_EQ(finishedAtBarrier, (std::vector<int>{8, 17, 26, 35, 44}));
}

TEST(DispatchQueueTest, SyncRunsOnTheCallerEvenWhenEveryWorkerIsBlocked) {
    auto queue = DispatchQueue::makeConcurrent("test.busy");
    Gate gate;
    // More blocked tasks than the pool has threads.
    for (int i = 0; i < 70; ++i) {
        queue->async([&] { gate.wait(); });
    }
    std::thread::id ranOn;
    queue->sync([&] {
        ranOn = std::this_thread::get_id();
        EXPECT_TRUE(queue->isCurrent());
    });
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    gate.open();
    queue->syncBarrier([] {});
}

TEST(DispatchQueueTest, SyncWaitsForEarlierTasksAndPassesExceptionsToTheCaller) {
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> queue;
        bool barrier;
    };
    const Case cases[] = {
        {"serial", DispatchQueue::makeSerial("test.sync.serial"), false},
        {"concurrent barrier", DispatchQueue::makeConcurrent("test.sync.concurrent"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> earlier{0};
        for (int i = 0; i < 10; ++i) {
            c.queue->async([&] {
                std::this_thread::sleep_for(std::chrono::microseconds(100));
                ++earlier;
            });
        }
        int seen = -1;
        auto body = [&] { seen = earlier.load(); };
        c.barrier ? c.queue->syncBarrier(body) : c.queue->sync(body);
        EXPECT_EQ(seen, 10);

        auto failing = [] { throw std::runtime_error("sync failed"); };
        EXPECT_THROW(c.barrier ? c.queue->syncBarrier(failing) : c.queue->sync(failing),
                     std::runtime_error);
        // The queue goes on after the exception.
        bool after = false;
        c.queue->async([&] { after = true; });
        c.barrier ? c.queue->syncBarrier([] {}) : c.queue->sync([] {});
        EXPECT_TRUE(after);
    }
}

// As many pool threads as the pool runs wait in sync() for a queue that a thread of its own
// holds, behind work that needs a pool thread to run (an async barrier; for a serial queue the
// drain job that hands over its turns). Once the holder lets go, that work still gets a thread,
// and the queue's rules hold: the barrier runs before every later sync, a serial queue runs
// one task at a time, and an async task queued behind the waits runs after them.
TEST(DispatchQueueTest, SyncFromEveryPoolThreadAtOnceStillGetsItsTurn) {
    struct Case {
        const char* name;
        std::shared_ptr<DispatchQueue> queue;
        bool asyncBarrierAhead;
        bool syncBarrier;
    };
    const Case cases[] = {
        {"serial sync", DispatchQueue::makeSerial("test.starve.serial"), false, false},
        {"concurrent sync behind a barrier", DispatchQueue::makeConcurrent("test.starve.sync"),
         true, false},
        {"concurrent sync barrier behind a barrier",
         DispatchQueue::makeConcurrent("test.starve.barrier"), true, true},
    };
    constexpr int kWaiting = static_cast<int>(detail::WorkerPool::kMaxThreads);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Shared with the tasks, which outlive a failed assertion here.
        struct State {
            std::mutex mutex;
            std::condition_variable changed;
            bool holding = false;
            bool release = false;
            int arrived = 0;
            int done = 0;
            int inside = 0;
            int mostInside = 0;
            bool barrierRan = false;
            int beforeBarrier = 0;
            bool lastRan = false;
            int doneBeforeLast = 0;
        };
        auto state = std::make_shared<State>();
        auto queue = c.queue;
        const auto waitFor = [&](auto predicate) {
            std::unique_lock lock(state->mutex);
            return state->changed.wait_for(lock, std::chrono::seconds(20), predicate);
        };
        std::thread holder([state, queue] {
            queue->sync([&] {
                std::unique_lock lock(state->mutex);
                state->holding = true;
                state->changed.notify_all();
                state->changed.wait(lock, [&] { return state->release; });
            });
        });
        // Lets the holder go; also on the way out of a failed step, which must not leave the
        // thread running.
        const auto letGo = [&] {
            {
                std::lock_guard lock(state->mutex);
                state->release = true;
                state->changed.notify_all();
            }
            holder.join();
        };
        if (!waitFor([&] { return state->holding; })) {
            ADD_FAILURE() << "the holder did not take the queue";
            letGo();
            continue;
        }
        if (c.asyncBarrierAhead) {
            queue->asyncBarrier([state] {
                std::lock_guard lock(state->mutex);
                state->barrierRan = true;
            });
        }
        for (int i = 0; i < kWaiting; ++i) {
            DispatchQueue::global().async([state, queue, barrier = c.syncBarrier] {
                {
                    std::lock_guard lock(state->mutex);
                    ++state->arrived;
                    state->changed.notify_all();
                }
                const auto body = [&] {
                    {
                        std::lock_guard lock(state->mutex);
                        state->beforeBarrier += state->barrierRan ? 0 : 1;
                        state->mostInside = std::max(state->mostInside, ++state->inside);
                    }
                    std::this_thread::sleep_for(std::chrono::microseconds(50));
                    std::lock_guard lock(state->mutex);
                    --state->inside;
                    ++state->done;
                    state->changed.notify_all();
                };
                barrier ? queue->syncBarrier(body) : queue->sync(body);
            });
        }
        // Each arrival holds its pool thread until its turn, which only comes after the holder;
        // a thread counts as blocked once its turn is in the queue's line.
        EXPECT_TRUE(waitFor([&] { return state->arrived == kWaiting; }));
        auto& pool = detail::WorkerPool::shared();
        for (int i = 0; i < 20000 && pool.blockedThreadCount() < size_t{kWaiting}; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_GE(pool.blockedThreadCount(), size_t{kWaiting});
        queue->async([state] {
            std::lock_guard lock(state->mutex);
            state->lastRan = true;
            state->doneBeforeLast = state->done;
            state->changed.notify_all();
        });
        letGo();
        EXPECT_TRUE(waitFor([&] { return state->done == kWaiting && state->lastRan; }));
        std::lock_guard lock(state->mutex);
        if (c.asyncBarrierAhead) {
            EXPECT_TRUE(state->barrierRan);
            EXPECT_EQ(state->beforeBarrier, 0);
        }
        if (!queue->isConcurrent() || c.syncBarrier) {
            EXPECT_EQ(state->mostInside, 1);
        }
        if (!queue->isConcurrent()) {
            EXPECT_EQ(state->doneBeforeLast, kWaiting);
        }
    }
}

TEST(DispatchQueueTest, ExceptionInAnAsyncTaskIsContained) {
    auto queue = DispatchQueue::makeSerial("test.throwing");
    bool after = false;
    queue->async([] { throw std::logic_error("async failed"); });
    queue->async([&] { after = true; });
    queue->sync([] {});
    EXPECT_TRUE(after);
}

TEST(DispatchQueueTest, IsCurrentFollowsNestedSync) {
    auto outer = DispatchQueue::makeSerial("test.outer");
    auto inner = DispatchQueue::makeSerial("test.inner");
    EXPECT_FALSE(outer->isCurrent());
    bool outerInOuter = false, innerInOuter = true, bothInInner = false;
    outer->sync([&] {
        outerInOuter = outer->isCurrent();
        innerInOuter = inner->isCurrent();
        inner->sync([&] { bothInInner = inner->isCurrent() && outer->isCurrent(); });
    });
    EXPECT_TRUE(outerInOuter);
    EXPECT_FALSE(innerInOuter);
    EXPECT_TRUE(bothInInner);
    EXPECT_FALSE(outer->isCurrent());
    EXPECT_FALSE(inner->isCurrent());

    bool asyncCurrent = false;
    outer->async([&] { asyncCurrent = outer->isCurrent() && !inner->isCurrent(); });
    outer->sync([] {});
    EXPECT_TRUE(asyncCurrent);
}

TEST(DispatchQueueTest, MainQueueSyncRunsInlineOnMainAndWaitsElsewhere) {
    RunLoop::main().runUntilIdle();
    // From the main thread: at once, without the loop.
    bool inlineRan = false;
    DispatchQueue::main().sync([&] { inlineRan = true; });
    EXPECT_TRUE(inlineRan);
    EXPECT_EQ(RunLoop::main().pendingCount(), 0u);

    // From another thread: the caller waits until the main loop ran it.
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        DispatchQueue::main().sync([&] { ranOnMain = isMainThread(); });
        returned = true;
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return returned.load(); }, 5.0));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}

TEST(DispatchQueueTest, GlobalQueuesAreConcurrentAndIgnoreBarriers) {
    auto& global = DispatchQueue::global();
    EXPECT_EQ(&global, &DispatchQueue::global(DispatchQueue::Priority::Default));
    EXPECT_NE(&global, &DispatchQueue::global(DispatchQueue::Priority::High));
    EXPECT_TRUE(global.isConcurrent());

    Gate gate;
    std::atomic<bool> blockerDone{false};
    global.async([&] {
        gate.wait();
        blockerDone = true;
    });
    // A barrier would wait for the blocked task; on a global queue it does not.
    Gate barrierRan;
    global.asyncBarrier([&] { barrierRan.open(); });
    EXPECT_TRUE(barrierRan.wait());
    EXPECT_FALSE(blockerDone);
    gate.open();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return blockerDone.load(); }, 5.0));
}

class DispatchQueueTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>();
        Clock::install(clock_);
    }
    void TearDown() override {
        Clock::install(nullptr);
        RunLoop::main().runUntilIdle();
    }
    std::shared_ptr<ManualClock> clock_;
};

TEST_F(DispatchQueueTimerTest, ManualClockFiresDelayedTasksOnlyWhenAdvancedInDeadlineOrder) {
    std::vector<int> fired;
    DispatchQueue::main().asyncAfter(10.0, [&] { fired.push_back(10); });
    DispatchQueue::main().asyncAfter(2.0, [&] { fired.push_back(2); });
    DispatchQueue::main().asyncAfter(0.0, [&] { fired.push_back(0); });

    RunLoop::main().runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{0}));

    clock_->advance(1.9);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{0}));

    clock_->advance(0.1);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{0, 2}));

    clock_->advance(100.0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(fired, (std::vector<int>{0, 2, 10}));
}

TEST_F(DispatchQueueTimerTest, DelayedTaskRunsOnItsQueue) {
    auto queue = DispatchQueue::makeSerial("test.delayed");
    std::atomic<bool> onQueue{false};
    queue->asyncAfter(5.0, [&] { onQueue = queue->isCurrent(); });
    queue->sync([] {});
    EXPECT_FALSE(onQueue);
    clock_->advance(5.0);
    queue->sync([] {});
    EXPECT_TRUE(onQueue);
}

TEST_F(DispatchQueueTimerTest, TasksOfADestroyedClockAreDropped) {
    bool fired = false;
    DispatchQueue::main().asyncAfter(1.0, [&] { fired = true; });
    // A new clock replaces the old one; the old one's timers never fire.
    clock_ = std::make_shared<ManualClock>();
    Clock::install(clock_);
    DispatchQueue::main().asyncAfter(50.0, [] {});
    clock_->advance(10.0);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(fired);
    clock_->advance(50.0);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(detail::TimerScheduler::shared().pendingCount(), 0u);
}

TEST(DispatchQueueSystemTimerTest, SystemClockFiresAfterRealDelay) {
    const auto start = std::chrono::steady_clock::now();
    bool fired = false;
    DispatchQueue::main().asyncAfter(0.01, [&] { fired = true; });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return fired; }, 5.0));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10));
}

}  // namespace
}  // namespace fnd
