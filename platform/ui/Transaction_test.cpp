/*
 * Checks when a transaction's completion block runs relative to the animations started inside it.
 * Each test logs completions by name into events_, through the animate() helper and the
 * transaction's own block, and compares the order of the log. Two tests switch to timed
 * animations, one of them stepping the clock with advance(); the other two let runUntilIdle()
 * deliver what is pending.
 */
#include "platform/ui/Transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class TransactionTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
    std::vector<std::string> events_;
    std::shared_ptr<View> view_ = create<View>(fnd::Rect(0, 0, 10, 10));

    // The completion copies the name because it runs after this call has returned. Each call sets
    // the same alpha, so a second animation in one test changes no value and is still expected to
    // hold its transactions open.
    void animate(double duration, const std::string& name) {
        View::animateWithDuration(
            duration, [&] { view_->setAlpha(0.5); },
            [this, name](bool) { events_.push_back(name); });
    }
};

TEST_F(TransactionTest, NothingAnimatingCompletesAtCommit) {
    Transaction::begin();
    Transaction::setCompletionBlock([&] { events_.push_back("done"); });
    // With animation suppressed the transaction has nothing to wait for, so commit() runs "done"
    // directly, while the view's own completion waits for runUntilIdle().
    View::performWithoutAnimation([&] { animate(0.3, "unanimated"); });
    EXPECT_TRUE(events_.empty());
    Transaction::commit();
    EXPECT_EQ(events_, std::vector<std::string>{"done"});
    testing::runUntilIdle();
    EXPECT_EQ(events_, (std::vector<std::string>{"done", "unanimated"}));
}

TEST_F(TransactionTest, CompletionWaitsForEveryNestedAnimation) {
    Animation::setMode(AnimationMode::Timed);
    Transaction::begin();
    Transaction::setCompletionBlock([&] { events_.push_back("outer"); });
    animate(0.3, "short");
    Transaction::begin();
    Transaction::setCompletionBlock([&] { events_.push_back("inner"); });
    animate(0.5, "long");
    Transaction::commit();
    Transaction::commit();
    // Nothing ends before its animations.
    EXPECT_TRUE(events_.empty());
    // At 0.3 seconds "short" has ended, but the outer transaction also holds "long", which ends at
    // 0.3 + 0.2 = 0.5.
    testing::advance(0.3);
    EXPECT_EQ(events_, std::vector<std::string>{"short"});
    testing::advance(0.2);
    // The animation's own completion first, then the inner, then the outer.
    EXPECT_EQ(events_, (std::vector<std::string>{"short", "long", "inner", "outer"}));
}

TEST_F(TransactionTest, ImmediateModeCompletesAfterTheAnimationsCompletions) {
    Transaction::begin();
    Transaction::setCompletionBlock([&] { events_.push_back("transaction"); });
    animate(0.25, "animation");
    Transaction::commit();
    EXPECT_TRUE(events_.empty());
    testing::runUntilIdle();
    EXPECT_EQ(events_, (std::vector<std::string>{"animation", "transaction"}));
}

TEST_F(TransactionTest, AnimationsStartedAfterCommitAreNotWaitedFor) {
    Animation::setMode(AnimationMode::Timed);
    Transaction::begin();
    Transaction::setCompletionBlock([&] { events_.push_back("transaction"); });
    Transaction::commit();
    animate(1, "later");
    EXPECT_EQ(events_, std::vector<std::string>{"transaction"});
}

}  // namespace
}  // namespace ui
