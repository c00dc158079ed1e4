#include "platform/foundation/RunLoop.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/DispatchQueue.h"

namespace fnd {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

TEST(RunLoopTest, RunUntilIdleRunsTasksAddedMeanwhileAndCountsThem) {
    RunLoop::main().runUntilIdle();
    std::vector<int> order;
    auto& loop = RunLoop::main();
    loop.enqueue([&] {
        order.push_back(1);
        loop.enqueue([&] {
            order.push_back(3);
            loop.enqueue([&] { order.push_back(4); });
        });
    });
    loop.enqueue([&] { order.push_back(2); });
    EXPECT_EQ(loop.runUntilIdle(), 4);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(loop.runUntilIdle(), 0);
    EXPECT_EQ(loop.pendingCount(), 0u);
}

TEST(RunLoopTest, MainThreadIsTheBoundThreadOnly) {
    EXPECT_TRUE(isMainThread());
    EXPECT_TRUE(DispatchQueue::main().isCurrent());
    bool otherIsMain = true;
    bool otherQueueCurrent = true;
    std::thread([&] {
        otherIsMain = isMainThread();
        otherQueueCurrent = DispatchQueue::main().isCurrent();
    }).join();
    EXPECT_FALSE(otherIsMain);
    EXPECT_FALSE(otherQueueCurrent);
}

TEST(RunLoopTest, RunUntilTimesOutWhenTheConditionNeverHolds) {
    const auto start = std::chrono::steady_clock::now();
    int checks = 0;
    EXPECT_FALSE(RunLoop::main().runUntil(
        [&] {
            ++checks;
            return false;
        },
        0.05));
    const double elapsed = secondsSince(start);
    EXPECT_GE(elapsed, 0.05);
    EXPECT_LT(elapsed, 1.0);
    // Waiting, not spinning: a handful of checks per few milliseconds.
    EXPECT_LT(checks, 200);
}

TEST(RunLoopTest, RunUntilRunsPostedTasksAndSeesOtherThreadsState) {
    std::atomic<bool> ranOnMain{false};
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        DispatchQueue::main().async([&] { ranOnMain = isMainThread(); });
    });
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return ranOnMain.load(); }, 5.0));
    poster.join();

    // A condition changed by another thread without any main-queue task.
    std::atomic<bool> flag{false};
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        flag = true;
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return flag.load(); }, 5.0));
    EXPECT_LT(secondsSince(start), 1.0);
    setter.join();
}

TEST(RunLoopTest, RunTasksUntilChecksOnlyAfterTasks) {
    auto& loop = RunLoop::main();
    loop.runUntilIdle();

    // Queued tasks run one at a time until the condition holds after one; the rest wait.
    int ran = 0;
    int checks = 0;
    for (int i = 0; i < 3; ++i) {
        loop.enqueue([&] { ++ran; });
    }
    EXPECT_TRUE(loop.runTasksUntil([&] {
        ++checks;
        return ran >= 2;
    }));
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(loop.pendingCount(), 1u);
    loop.runUntilIdle();

    // A condition that already holds is not looked at without a task.
    checks = 0;
    EXPECT_FALSE(loop.runTasksUntil(
        [&] {
            ++checks;
            return true;
        },
        0.02));
    EXPECT_EQ(checks, 0);

    // A flag another thread sets is seen only once the task it posts afterwards has run.
    std::atomic<bool> flag{false};
    bool taskRan = false;
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        flag = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        DispatchQueue::main().async([&] { taskRan = true; });
    });
    EXPECT_TRUE(loop.runTasksUntil([&] { return flag.load(); }, 5.0));
    EXPECT_TRUE(taskRan);
    poster.join();
}

TEST(RunLoopTest, RunReturnsAfterStop) {
    std::vector<int> ran;
    std::thread poster([&] {
        for (int i = 0; i < 3; ++i) {
            DispatchQueue::main().async([&ran, i] { ran.push_back(i); });
        }
        DispatchQueue::main().async([] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    poster.join();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));

    // A stop made while the loop was not running ends the next run at once.
    RunLoop::main().stop();
    RunLoop::main().run();
    SUCCEED();
}

TEST(RunLoopTest, ExceptionInATaskDoesNotStopTheLoop) {
    bool later = false;
    DispatchQueue::main().async([] { throw std::runtime_error("task failed"); });
    DispatchQueue::main().async([&] { later = true; });
    EXPECT_EQ(RunLoop::main().runUntilIdle(), 2);
    EXPECT_TRUE(later);
}

}  // namespace
}  // namespace fnd

// A loop of another kind learns of every task posted, from whichever thread posts it, and only
// once the task is in the queue (so draining from the wake-up finds it).
TEST(RunLoopTest, TheWakeHandlerHearsOfEveryPostAfterTheTaskIsQueued) {
    auto& loop = fnd::RunLoop::main();
    loop.bindCurrentThread();
    loop.runUntilIdle();
    std::atomic<int> wakes{0};
    std::atomic<bool> queuedWhenWoken{true};
    loop.setWakeHandler([&] {
        queuedWhenWoken = queuedWhenWoken && loop.pendingCount() > 0;
        ++wakes;
    });
    int ran = 0;
    loop.enqueue([&] { ++ran; });
    std::thread worker([&] { fnd::DispatchQueue::main().async([&] { ++ran; }); });
    worker.join();
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_TRUE(queuedWhenWoken.load());
    loop.setWakeHandler(nullptr);
    loop.enqueue([&] { ++ran; });
    EXPECT_EQ(wakes.load(), 2);
    EXPECT_EQ(loop.runUntilIdle(), 3);
    EXPECT_EQ(ran, 3);
}
