/*
 * Checks how Progress turns unit counts into a fraction, how children feed their parent, and when
 * observers and cancellation handlers are called. Each test makes its objects with
 * progressWithTotalUnitCount, drives them through the setters and reads the state back, so the
 * order of calls inside a test is part of what it checks. The last test repeats the parent and
 * child arithmetic from eight threads at once.
 */
#include "platform/foundation/Progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace fnd {
namespace {

TEST(Progress, FractionAndIndeterminateFollowTheUnitCounts) {
    struct Case {
        int64_t total;
        int64_t completed;
        double fraction;
        bool indeterminate;
        bool finished;
    };
    // A total of zero or less, or a completed count below zero, makes the progress indeterminate
    // with a fraction of 0. Counting past the end, as in 150 of 100, still gives 1.0 and finished.
    const Case cases[] = {
        {-1, 0, 0.0, true, false},   {-1, 40, 0.0, true, false}, {0, 0, 0.0, true, false},
        {100, 0, 0.0, false, false}, {100, 25, 0.25, false, false},
        {100, 100, 1.0, false, true}, {100, 150, 1.0, false, true}, {4, -1, 0.0, true, false},
    };
    for (const Case& c : cases) {
        auto progress = Progress::progressWithTotalUnitCount(c.total);
        progress->setCompletedUnitCount(c.completed);
        EXPECT_DOUBLE_EQ(progress->fractionCompleted(), c.fraction) << c.total << "/" << c.completed;
        EXPECT_EQ(progress->isIndeterminate(), c.indeterminate) << c.total << "/" << c.completed;
        EXPECT_EQ(progress->isFinished(), c.finished) << c.total << "/" << c.completed;
    }
}

TEST(Progress, ChildrenCountAsTheirPendingUnitsAndParentsHearThem) {
    auto parent = Progress::progressWithTotalUnitCount(10);
    std::vector<double> heard;
    parent->addObserver([&](const Progress& p) { heard.push_back(p.fractionCompleted()); });
    parent->setCompletedUnitCount(2);
    auto upload = Progress::progressWithTotalUnitCount(1000);
    auto download = Progress::progressWithTotalUnitCount(-1);
    parent->addChild(upload, 4);
    parent->addChild(download, 4);

    upload->setCompletedUnitCount(500);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.4);  // 2 own + half of 4
    // A child whose size is not known yet adds nothing until it is.
    download->setCompletedUnitCount(30);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.4);
    // Once the size is known, the 30 units already counted are worth 30/60 of the 4 pending units:
    // 2 own + 2 from upload + 2 from download is 6 of 10.
    download->setTotalUnitCount(60);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 0.6);

    // A finished child's pending units become the parent's own, and count once.
    upload->setCompletedUnitCount(1000);
    // Only the finished upload is added to the 2 own units. The half-done download shows in the
    // fraction but not in this count.
    EXPECT_EQ(parent->completedUnitCount(), 6);
    upload->setCompletedUnitCount(1000);
    upload->setTotalUnitCount(1000);
    EXPECT_EQ(parent->completedUnitCount(), 6);
    download->setCompletedUnitCount(60);
    EXPECT_EQ(parent->completedUnitCount(), 10);
    EXPECT_TRUE(parent->isFinished());
    ASSERT_FALSE(heard.empty());
    EXPECT_DOUBLE_EQ(heard.back(), 1.0);

    // An already finished child counts whole at once.
    auto late = Progress::progressWithTotalUnitCount(20);
    // The parent stood at 10 of 10. Two more units make room for the late child, so the expected
    // end is 10 + 2 = 12.
    parent->setTotalUnitCount(12);
    late->setCompletedUnitCount(20);
    parent->addChild(late, 2);
    EXPECT_EQ(parent->completedUnitCount(), 12);
}

TEST(Progress, RemovedObserversHearNothingMore) {
    auto progress = Progress::progressWithTotalUnitCount(3);
    int calls = 0;
    const auto token = progress->addObserver([&](const Progress&) { ++calls; });
    progress->setCompletedUnitCount(1);
    progress->setCompletedUnitCount(1);  // no change, no call
    progress->removeObserver(token);
    progress->setCompletedUnitCount(2);
    EXPECT_EQ(calls, 1);
}

TEST(Progress, CancellingRunsTheHandlerOnceAndReachesChildren) {
    auto parent = Progress::progressWithTotalUnitCount(2);
    auto child = Progress::progressWithTotalUnitCount(1);
    parent->addChild(child, 1);
    int parentHandler = 0;
    int childHandler = 0;
    parent->setCancellationHandler([&] { ++parentHandler; });
    child->setCancellationHandler([&] { ++childHandler; });
    parent->cancel();
    // The second cancel must change nothing: both handler counts below stay at 1.
    parent->cancel();
    EXPECT_TRUE(child->isCancelled());
    EXPECT_EQ(parentHandler, 1);
    EXPECT_EQ(childHandler, 1);
    int late = 0;
    // A handler set after the cancel has no later event to wait for, so it must run during this
    // call.
    parent->setCancellationHandler([&] { ++late; });
    EXPECT_EQ(late, 1);
    // A child added to a cancelled parent is cancelled too.
    auto another = Progress::progressWithTotalUnitCount(1);
    parent->addChild(another, 1);
    EXPECT_TRUE(another->isCancelled());
}

// Eight workers each count a child up while observers read the parent: nothing is lost and
// the parent ends whole.
TEST(Progress, ChildrenCountedFromManyThreadsAddUpExactly) {
    constexpr int kWorkers = 8;
    constexpr int64_t kSteps = 2000;
    auto parent = Progress::progressWithTotalUnitCount(kWorkers * 10);
    // Atomic because workers running at once may each call the observer.
    std::atomic<int> heard{0};
    std::atomic<bool> outOfRange{false};
    parent->addObserver([&](const Progress& p) {
        const double f = p.fractionCompleted();
        if (f < 0 || f > 1) outOfRange = true;
        ++heard;
    });
    std::vector<std::shared_ptr<Progress>> children;
    for (int i = 0; i < kWorkers; ++i) {
        children.push_back(Progress::progressWithTotalUnitCount(kSteps));
        parent->addChild(children.back(), 10);
    }
    std::vector<std::thread> workers;
    for (int i = 0; i < kWorkers; ++i) {
        // The shared_ptr is copied into the lambda, so each thread keeps its own child alive and
        // doesn't touch the vector.
        workers.emplace_back([child = children[i]] {
            for (int64_t step = 1; step <= kSteps; ++step) child->setCompletedUnitCount(step);
        });
    }
    // The observer refers to locals of this test, so all workers must end before the counts are
    // read.
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(parent->completedUnitCount(), kWorkers * 10);
    EXPECT_DOUBLE_EQ(parent->fractionCompleted(), 1.0);
    EXPECT_FALSE(outOfRange);
    // Each of the 8 * 2000 steps changes a child's count and must be heard at least once; further
    // calls are allowed.
    EXPECT_GE(heard.load(), kWorkers * kSteps);
}

}  // namespace
}  // namespace fnd
