/*
 * Tests the delayed and cancellable operations against replaceable clocks, so that no test sits
 * through a real delay. SteppingClock suits tests that check which waits were asked for, since its
 * sleeps return at once; fnd::ManualClock suits those that must act while an operation is still
 * waiting, since the test itself moves the time. A clock has to be installed before the operation
 * is created, because creation may already read the time.
 */
#include "app/core/foundation/objects/OVDelayedOperations.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/Clock.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {
namespace {

// A clock whose sleeps return at once and move its time forward, recording each wait.
class SteppingClock final : public fnd::Clock {
public:
    // Takes no lock itself: monotonicSeconds() locks the same non-recursive mutex, and locking it
    // twice on one thread would deadlock.
    fnd::Date now() const override { return fnd::Date(1'700'000'000.0 + monotonicSeconds()); }
    double monotonicSeconds() const override {
        std::lock_guard<std::mutex> guard(mutex_);
        return seconds_;
    }
    void sleepFor(double seconds) override {
        std::lock_guard<std::mutex> guard(mutex_);
        sleeps_.push_back(seconds);
        seconds_ += seconds;
    }
    void advance(double seconds) {
        std::lock_guard<std::mutex> guard(mutex_);
        seconds_ += seconds;
    }
    std::vector<double> sleeps() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return sleeps_;
    }

private:
    // Operations may sleep on a queue's worker while the test thread reads, so each access locks;
    // mutable lets the const readers do so.
    mutable std::mutex mutex_;
    double seconds_ = 100;
    std::vector<double> sleeps_;
};

// Gives the worker that started the operation a moment to reach its wait.
void waitUntilExecuting(const fnd::Operation& operation) {
    // Bounded to 1000 rounds of about 1 ms, so an operation that never starts cannot hang the
    // test.
    for (int i = 0; i < 1000 && !operation.isExecuting() && !operation.isFinished(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // An operation counts as executing before its block has got as far as the sleep, hence the
    // extra pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Moves the clock on until the operation is done, however late its wait began.
void advanceUntilFinished(fnd::ManualClock& clock, const fnd::Operation& operation) {
    // Advances in steps of 1 s, since one big jump made before the wait began would not count
    // towards it.
    for (int i = 0; i < 1000 && !operation.isFinished(); ++i) {
        clock.advance(1.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(operation.isFinished());
}

class OVDelayedOperationsTest : public ::testing::Test {
protected:
    // The code under test finds its clock through fnd::Clock::current(), so a clock left installed
    // would carry over into the next test.
    void TearDown() override { fnd::Clock::install(nullptr); }
    std::shared_ptr<fnd::OperationQueue> queue_ = fnd::OperationQueue::make("Test");
};

TEST_F(OVDelayedOperationsTest, DelayCountsWholeSecondsFromCreation) {
    struct Case {
        double delay;
        double startedAfter;
        std::vector<double> expectedSleeps;
    };
    const Case cases[] = {
        {0.5, 0, {}},   // under a second left: no wait
        {2.7, 0, {2}},  // the fraction is dropped
        {3, 5, {}},     // already overdue when started
        {3, 1.5, {1}},  // 1.5 s left
        {0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.delay << " after " << c.startedAfter);
        // A fresh clock for each case keeps the sleeps recorded by earlier cases out of the
        // comparison.
        auto clock = std::make_shared<SteppingClock>();
        fnd::Clock::install(clock);
        int calls = 0;
        std::shared_ptr<fnd::BlockOperation> received;
        auto operation = blockOperationWithDelay(c.delay, [&](const auto& op) {
            ++calls;
            received = op;
        });
        EXPECT_EQ(queue_->operationCount(), 0u);  // not added anywhere
        // Stands for the time between creation and start. In the 3 and 1.5 case the operation is
        // created at 100 and started at 101.5, so 1.5 s are left and the recorded sleep is 1.
        clock->advance(c.startedAfter);
        // Started directly, without a queue; the checks below rely on the block having run by the
        // time start() returns.
        operation->start();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(received, operation);
        EXPECT_EQ(clock->sleeps(), c.expectedSleeps);
    }
}

TEST_F(OVDelayedOperationsTest, DelayedOperationWaitsOnAManualClock) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    std::atomic<bool> ran{false};
    auto operation = addOperationWithDelay(*queue_, 2.7, [&](const auto&) { ran = true; });

    // The worker waits 2 s of clock time: not done until the clock gets there.
    waitUntilExecuting(*operation);
    // The delay of 2.7 was cut to a wait of 2 s, so 1.9 s is just short of it and the further 0.1
    // s completes it.
    clock->advance(1.9);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ran);
    clock->advance(0.1);
    // Also keeps the local flag alive until the block that refers to it is done.
    operation->waitUntilFinished();
    EXPECT_TRUE(ran);
}

TEST_F(OVDelayedOperationsTest, CancelledOperationsNeverCallTheirBlock) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    std::atomic<int> calls{0};

    // Cancelled before it starts.
    queue_->setSuspended(true);
    auto plain = addCancellableOperationWithBlock(*queue_, [&](const auto&) { ++calls; });
    auto delayed = addOperationWithDelay(*queue_, 5, [&](const auto&) { ++calls; });
    // The suspended queue holds both operations back, so the cancels are certain to come before
    // either starts.
    plain->cancel();
    delayed->cancel();
    queue_->setSuspended(false);
    queue_->waitUntilAllOperationsAreFinished();
    EXPECT_EQ(calls, 0);

    // Cancelled while it waits: the test after the wait stops it.
    auto waiting = addCancellableOperationWithBlock(
        *queue_, [&](const auto&) { ++calls; }, 3.0);
    // Lets the operation pass its first cancellation test, so that the one after the wait is what
    // stops it.
    waitUntilExecuting(*waiting);
    waiting->cancel();
    // The wait follows the clock, so time has to move on before the cancelled operation can
    // finish.
    advanceUntilFinished(*clock, *waiting);
    EXPECT_EQ(calls, 0);
}

TEST_F(OVDelayedOperationsTest, CancellableOperationsRunAndSeeTheirOperation) {
    auto clock = std::make_shared<SteppingClock>();
    fnd::Clock::install(clock);
    std::atomic<int> calls{0};
    std::shared_ptr<fnd::BlockOperation> seen;
    std::mutex mutex;
    auto plain = addCancellableOperationWithBlock(*queue_, [&](const auto& op) {
        std::lock_guard<std::mutex> guard(mutex);
        seen = op;
        ++calls;
    });
    // Finished before the next operation is queued, so the recorded sleeps can come only from the
    // delayed one.
    plain->waitUntilFinished();
    auto delayed = addCancellableOperationWithBlock(
        *queue_, [&](const auto&) { ++calls; }, 1.25);
    delayed->waitUntilFinished();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, plain);
    // blockOperationWithDelay() would have slept for 1 s here, the floor of 1.25.
    EXPECT_EQ(clock->sleeps(), (std::vector<double>{1.25}));  // fractions kept here
}

}  // namespace
}  // namespace orv
