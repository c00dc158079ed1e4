#include "platform/ui/Animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

class AnimationTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(AnimationTest, ImmediateModeSetsFinalValuesAndCompletesOnTheNextTurn) {
    auto view = create<View>(fnd::Rect(0, 0, 10, 10));
    std::vector<bool> finished;
    View::animateWithDuration(
        0.3, 0.1, AnimationOption::CurveEaseOut | AnimationOption::BeginFromCurrentState,
        [&] {
            view->setAlpha(0.5);
            view->setFrame(fnd::Rect(5, 5, 20, 20));
        },
        [&](bool done) { finished.push_back(done); });
    EXPECT_EQ(view->alpha(), 0.5);
    EXPECT_EQ(view->frame(), fnd::Rect(5, 5, 20, 20));
    EXPECT_TRUE(finished.empty());
    testing::runUntilIdle();
    EXPECT_EQ(finished, std::vector<bool>{true});

    ASSERT_EQ(AnimationLog::shared().size(), 1u);
    const AnimationRecord& record = AnimationLog::shared().last();
    EXPECT_EQ(record.kind, "animate");
    EXPECT_EQ(record.duration, 0.3);
    EXPECT_EQ(record.delay, 0.1);
    EXPECT_EQ(record.curve, static_cast<int64_t>(AnimationCurve::EaseOut));
    EXPECT_TRUE(record.options & AnimationOption::BeginFromCurrentState);
    EXPECT_TRUE(record.animated);
}

TEST_F(AnimationTest, KeyboardCurveNumbersTravelInTheOptions) {
    View::animateWithDuration(
        0.25, 0, AnimationOptions(7) << 16, [] {}, nullptr);
    EXPECT_EQ(AnimationLog::shared().last().curve, 7);
}

TEST_F(AnimationTest, AnimationsSwitchedOffStillRunAndSayTheyDidNotAnimate) {
    auto view = create<View>();
    bool completed = false;
    View::performWithoutAnimation([&] {
        View::animateWithDuration(
            1, [&] { view->setAlpha(0); }, [&](bool) { completed = true; });
    });
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_FALSE(AnimationLog::shared().last().animated);
    EXPECT_TRUE(View::areAnimationsEnabled());
    testing::runUntilIdle();
    EXPECT_TRUE(completed);
}

TEST_F(AnimationTest, TimedModePresentsInBetweenValuesOnTheClock) {
    Animation::setMode(AnimationMode::Timed);
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    std::vector<bool> finished;
    View::animateWithDuration(
        1, 0, AnimationOption::CurveLinear,
        [&] {
            view->setAlpha(0);
            view->setCenter({150, 50});
        },
        [&](bool done) { finished.push_back(done); });
    // The model has its final values at once.
    EXPECT_EQ(view->alpha(), 0);

    testing::advance(0.25);
    LayerPresentation shown = view->layer()->presentation();
    EXPECT_DOUBLE_EQ(shown.opacity, 0.75);
    EXPECT_DOUBLE_EQ(shown.position.x, 75);
    EXPECT_TRUE(finished.empty());

    testing::advance(0.75);
    EXPECT_EQ(finished, std::vector<bool>{true});
    shown = view->layer()->presentation();
    EXPECT_EQ(shown.opacity, 0);
    EXPECT_EQ(shown.position.x, 150);
    EXPECT_FALSE(view->layer()->hasRunningAnimations(Animation::now()));
}

TEST_F(AnimationTest, TimedAnimationTakenOverFinishesUnfinished) {
    Animation::setMode(AnimationMode::Timed);
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    std::vector<bool> first;
    std::vector<bool> second;
    View::animateWithDuration(
        1, [&] { view->setAlpha(0); }, [&](bool done) { first.push_back(done); });
    testing::advance(0.5);
    // A second animation of the same property starts from where it shows now.
    View::animateWithDuration(
        1, [&] { view->setAlpha(1); }, [&](bool done) { second.push_back(done); });
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 0.01);
    testing::advance(1);
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{true});
}

TEST_F(AnimationTest, EasingCurvesStartSlowOrEndSlow) {
    EXPECT_DOUBLE_EQ(Animation::ease(static_cast<int64_t>(AnimationCurve::Linear), 0.3), 0.3);
    EXPECT_LT(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseIn), 0.3), 0.3);
    EXPECT_GT(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseOut), 0.3), 0.3);
    EXPECT_NEAR(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseInOut), 0.5), 0.5, 1e-6);
    EXPECT_EQ(Animation::ease(0, 1.5), 1);
}

}  // namespace
}  // namespace ui
