/*
 * Checks that a task finishes once and keeps its first outcome, from one thread and from eight
 * racing ones. Continuations are counted through captured variables, so a second run would show as
 * a wrong total.
 */
#include "platform/aws/Task.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace aws {
namespace {

TEST(Task, FinishesOnceAsCompletedCancelledOrFaulted) {
    const auto completed = Task<int>::completed(7);
    EXPECT_TRUE(completed.isCompleted());
    EXPECT_FALSE(completed.isCancelled() || completed.isFaulted());
    EXPECT_EQ(completed.result(), 7);
    EXPECT_TRUE(Task<int>::cancelled().isCancelled());
    const auto faulted = Task<int>::faulted(fnd::Error("Domain", 3));
    // isCompleted() means finished in whatever way, so it holds for a faulted task too.
    EXPECT_TRUE(faulted.isFaulted() && faulted.isCompleted());
    EXPECT_EQ(faulted.error()->code, 3);
    EXPECT_FALSE(faulted.result());

    TaskCompletionSource<std::string> source;
    EXPECT_FALSE(source.task().isCompleted());
    EXPECT_TRUE(source.trySetCancelled());
    EXPECT_FALSE(source.trySetResult("late"));
    EXPECT_FALSE(source.trySetError(fnd::Error("Domain", 1)));
    EXPECT_TRUE(source.task().isCancelled());
    EXPECT_FALSE(source.task().result());
}

TEST(Task, ContinuationsRunOnceWhetherAddedBeforeOrAfter) {
    TaskCompletionSource<int> source;
    int before = 0;
    int after = 0;
    source.task().continueWith([&](const Task<int>& t) { before += *t.result(); });
    EXPECT_EQ(before, 0);
    source.setResult(5);
    // The second set is refused: 6 must reach neither the continuation that already ran nor the
    // one added next, so both sums stay 5.
    source.setResult(6);
    source.task().continueWith([&](const Task<int>& t) { after += *t.result(); });
    EXPECT_EQ(before, 5);
    EXPECT_EQ(after, 5);
}

TEST(Task, OneOfManyRacingSettersWins) {
    for (int round = 0; round < 50; ++round) {
        TaskCompletionSource<int> source;
        std::atomic<int> wins{0};
        std::atomic<int> heard{0};
        source.task().continueWith([&](const Task<int>&) { ++heard; });
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            threads.emplace_back([&, i] {
                // With eight threads, i = 0, 3, 6 cancel, 1, 4, 7 set a result and 2, 5 set an
                // error, so all three kinds of finish compete.
                const bool won = i % 3 == 0   ? source.trySetCancelled()
                                 : i % 3 == 1 ? source.trySetResult(i)
                                              : source.trySetError(fnd::Error("D", i));
                if (won) ++wins;
            });
        }
        EXPECT_TRUE(source.task().waitUntilFinished(5));
        // The wait can end before the winner has run the continuation, so both counters are read
        // only after the joins.
        for (auto& t : threads) t.join();
        EXPECT_EQ(wins.load(), 1);
        EXPECT_EQ(heard.load(), 1);
    }
}

}  // namespace
}  // namespace aws
