/*
 * Exercises the animation calls of View in two modes. Without timed mode, a block's values are set
 * at once and the completion waits for a turn of the main loop. In timed mode the model also takes
 * its final values at once, while the layer's presentation moves between the old and new ones as
 * the test advances the clock. Checks read the view, the layer's presentation and the shared
 * animation log, whose last record describes the call just made. Timed tests switch the mode
 * before they start an animation.
 */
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
    // GoogleTest builds a new fixture for each test, so the scope opens before the body and closes
    // after it. The exact log sizes checked below hold only when a test starts with an empty log.
    testing::EnvironmentScope scope_;
};

TEST_F(AnimationTest, ImmediateModeSetsFinalValuesAndCompletesOnTheNextTurn) {
    auto view = create<View>(fnd::Rect(0, 0, 10, 10));
    // A list instead of a flag: comparing with {true} also fails when the completion runs twice.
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
    // The values are final already, but the completion must not run inside the call that started
    // the animation.
    EXPECT_TRUE(finished.empty());
    testing::runUntilIdle();
    EXPECT_EQ(finished, std::vector<bool>{true});

    ASSERT_EQ(AnimationLog::shared().size(), 1u);
    const AnimationRecord& record = AnimationLog::shared().last();
    EXPECT_EQ(record.kind, "animate");
    EXPECT_EQ(record.duration, 0.3);
    EXPECT_EQ(record.delay, 0.1);
    // The record keeps the curve as a plain number, so the enum value is cast before comparing.
    EXPECT_EQ(record.curve, static_cast<int64_t>(AnimationCurve::EaseOut));
    EXPECT_TRUE(record.options & AnimationOption::BeginFromCurrentState);
    EXPECT_TRUE(record.animated);
}

TEST_F(AnimationTest, KeyboardCurveNumbersTravelInTheOptions) {
    // The curve number sits in the options from bit 16 up: 7 << 16 is 458752, and the record must
    // give back 7. The cast comes before the shift so that the shift happens in the options type.
    View::animateWithDuration(
        0.25, 0, AnimationOptions(7) << 16, [] {}, nullptr);
    EXPECT_EQ(AnimationLog::shared().last().curve, 7);
}

TEST_F(AnimationTest, AnimationsSwitchedOffStillRunAndSayTheyDidNotAnimate) {
    auto view = create<View>();
    bool completed = false;
    // Animations are off only while this block runs; the check of areAnimationsEnabled below sees
    // them on again.
    View::performWithoutAnimation([&] {
        View::animateWithDuration(
            1, [&] { view->setAlpha(0); }, [&](bool) { completed = true; });
    });
    EXPECT_EQ(view->alpha(), 0);
    EXPECT_FALSE(AnimationLog::shared().last().animated);
    EXPECT_TRUE(View::areAnimationsEnabled());
    // The completion still waits for a turn of the loop, as it does with animations on.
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
            // The frame puts the centre at x 50, so x travels 100 points while alpha goes from 1
            // to 0.
            view->setCenter({150, 50});
        },
        [&](bool done) { finished.push_back(done); });
    // The model has its final values at once.
    EXPECT_EQ(view->alpha(), 0);

    testing::advance(0.25);
    // After a quarter of a linear second, opacity is 1 - 0.25 = 0.75 and x is 50 + 0.25 * 100 =
    // 75.
    LayerPresentation shown = view->layer()->presentation();
    EXPECT_DOUBLE_EQ(shown.opacity, 0.75);
    EXPECT_DOUBLE_EQ(shown.position.x, 75);
    EXPECT_TRUE(finished.empty());

    // The two steps add up to the full second. The completion comes during this advance, with no
    // extra turn of the loop.
    testing::advance(0.75);
    EXPECT_EQ(finished, std::vector<bool>{true});
    // Read again, because the earlier value shows the moment it was taken and does not follow the
    // clock.
    shown = view->layer()->presentation();
    EXPECT_EQ(shown.opacity, 0);
    EXPECT_EQ(shown.position.x, 150);
    EXPECT_FALSE(view->layer()->hasRunningAnimations(Animation::now()));
}

// A window keeps redrawing until the last animation started has ended, a delayed one and one
// without a completion included; an animation with animations off does not keep it drawing.
TEST_F(AnimationTest, RunningUntilCoversTheLatestEndOfTimedAnimations) {
    Animation::setMode(AnimationMode::Timed);
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    const double start = Animation::now();
    // The delay counts towards the end: 0.5 + 1 gives start + 1.5.
    View::animateWithDuration(1, 0.5, AnimationOption::CurveLinear,
                              [&] { view->setAlpha(0.5); }, nullptr);
    EXPECT_DOUBLE_EQ(Animation::runningUntil(), start + 1.5);
    // This one ends at start + 0.2, and an earlier end must not pull the latest one back.
    View::animateWithDuration(0.2, [&] { view->setAlpha(0.2); });
    EXPECT_DOUBLE_EQ(Animation::runningUntil(), start + 1.5);
    // If it counted, this would move the end to start + 5.
    Animation::performWithoutAnimation(
        [&] { View::animateWithDuration(5, [&] { view->setAlpha(1); }); });
    EXPECT_DOUBLE_EQ(Animation::runningUntil(), start + 1.5);
    testing::advance(2);
    // The end may stay at its old value, here start + 1.5 against a clock at start + 2; it only
    // has to be no later than now.
    EXPECT_LE(Animation::runningUntil(), Animation::now());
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
    // No curve is named, so the check allows a small margin around the half-way value. A restart
    // from the model's alpha would show 0 here, and a jump to the new target would show 1.
    EXPECT_NEAR(view->layer()->presentation().opacity, 0.5, 0.01);
    testing::advance(1);
    // The first animation reports exactly once, with false, because the second took its property
    // over.
    EXPECT_EQ(first, std::vector<bool>{false});
    EXPECT_EQ(second, std::vector<bool>{true});
}

TEST_F(AnimationTest, EasingCurvesStartSlowOrEndSlow) {
    EXPECT_DOUBLE_EQ(Animation::ease(static_cast<int64_t>(AnimationCurve::Linear), 0.3), 0.3);
    EXPECT_LT(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseIn), 0.3), 0.3);
    EXPECT_GT(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseOut), 0.3), 0.3);
    EXPECT_NEAR(Animation::ease(static_cast<int64_t>(AnimationCurve::EaseInOut), 0.5), 0.5, 1e-6);
    // Progress past the end is held at 1, so a clock step beyond the duration does not overshoot.
    EXPECT_EQ(Animation::ease(0, 1.5), 1);
}

}  // namespace
}  // namespace ui

namespace ui {
namespace {

// Serves the tests of the other ways to animate: springs, keyframes, transitions, begin and commit
// pairs, and interactive holds.
class AnimationFormsTest : public ::testing::Test {
protected:
    testing::EnvironmentScope scope_;
};

TEST_F(AnimationFormsTest, SpringKeyframesAndTransitionsLogTheirKinds) {
    auto view = create<View>(fnd::Rect(0, 0, 10, 10));
    // The third and fourth numbers are the damping ratio and the initial velocity. Swapped doubles
    // would still compile, so the four values differ to let the record checks catch it.
    View::animateWithDuration(
        0.5, 0.1, 0.7, 0.3, AnimationOption::AllowUserInteraction, [&] { view->setAlpha(0.2); },
        nullptr);
    View::animateKeyframesWithDuration(
        0.5, 0, 0,
        [&] {
            View::addKeyframeWithRelativeStartTime(0, 0.5, [&] { view->setAlpha(0.4); });
            View::addKeyframeWithRelativeStartTime(0.5, 0.5, [&] { view->setAlpha(0.9); });
        },
        nullptr);
    // Both keyframes set the model at once and in order, so the last value, 0.9, stays.
    EXPECT_EQ(view->alpha(), 0.9);
    View::transitionWithView(
        view, 0.25, AnimationOption::TransitionCrossDissolve, [&] { view->setTag(4); }, nullptr);

    const auto& entries = AnimationLog::shared().entries();
    // Three calls give three records: the two keyframes add none of their own.
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].kind, "spring");
    EXPECT_EQ(entries[0].dampingRatio, 0.7);
    EXPECT_EQ(entries[0].initialVelocity, 0.3);
    EXPECT_TRUE(entries[0].options & AnimationOption::AllowUserInteraction);
    EXPECT_EQ(entries[1].kind, "keyframes");
    EXPECT_EQ(entries[2].kind, "transition");
    // The transition is a number in the three bits from 20 to 22, so the whole field is masked out
    // and compared, not tested as one flag.
    EXPECT_EQ(entries[2].options & (7ULL << 20), AnimationOption::TransitionCrossDissolve);
}

TEST_F(AnimationFormsTest, TransitionFromViewSwapsOrTogglesTheViews) {
    auto container = create<View>(fnd::Rect(0, 0, 100, 100));
    auto before = create<View>();
    auto after = create<View>();
    auto last = create<View>();
    // The replaced view goes first and another follows, so the check of index 0 proves that the
    // new view takes the old one's place and is not appended.
    container->addSubview(before);
    container->addSubview(last);
    bool finished = false;
    View::transitionFromView(before, after, 0.25, AnimationOption::TransitionCrossDissolve,
                             [&](bool done) { finished = done; });
    ASSERT_EQ(container->subviews().size(), 2u);
    EXPECT_EQ(container->subviews()[0], after);
    EXPECT_EQ(before->superview(), nullptr);
    testing::runUntilIdle();
    EXPECT_TRUE(finished);

    // The first transition took this view out of the container. It returns hidden, so that the
    // next one has a view to show and one to hide.
    container->addSubview(before);
    before->setHidden(true);
    // With this option both views stay in the container and only their hidden flags change.
    View::transitionFromView(after, before, 0.25, AnimationOption::ShowHideTransitionViews,
                             nullptr);
    EXPECT_TRUE(after->isHidden());
    EXPECT_FALSE(before->isHidden());
    EXPECT_EQ(after->superview(), container);
}

TEST_F(AnimationFormsTest, BeginAndCommitFormOneNamedAnimation) {
    Animation::setMode(AnimationMode::Timed);
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    std::vector<std::string> stopped;
    View::beginAnimations("fade");
    View::setAnimationDuration(1);
    View::setAnimationCurve(AnimationCurve::Linear);
    View::setAnimationBeginsFromCurrentState(true);
    // Set between begin and commit, the handler later receives the name given to beginAnimations.
    Animation::setAnimationDidStopHandler([&](const std::string& name, bool finished) {
        stopped.push_back(name + (finished ? " finished" : " interrupted"));
    });
    // No block wraps this change: it belongs to the animation because it falls between begin and
    // commit.
    view->setAlpha(0);
    View::commitAnimations();

    const AnimationRecord& record = AnimationLog::shared().last();
    EXPECT_EQ(record.kind, "commit");
    EXPECT_EQ(record.name, "fade");
    EXPECT_EQ(record.duration, 1);
    EXPECT_EQ(record.curve, static_cast<int64_t>(AnimationCurve::Linear));
    EXPECT_TRUE(record.options & AnimationOption::BeginFromCurrentState);
    // After the commit no animation is open, so later changes do not join this one.
    EXPECT_EQ(Animation::current(), nullptr);

    testing::advance(0.5);
    EXPECT_DOUBLE_EQ(view->layer()->presentation().opacity, 0.5);
    EXPECT_TRUE(stopped.empty());
    testing::advance(0.5);
    EXPECT_EQ(stopped, std::vector<std::string>{"fade finished"});
}

TEST_F(AnimationFormsTest, InteractiveHoldCancelPutsValuesBackBeforeCompletions) {
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    auto hold = std::make_shared<InteractiveHold>();
    std::vector<std::string> events;
    {
        // Animations started while this scope lives belong to the hold, which then decides when
        // they end.
        InteractiveHold::Scope scope(hold);
        view->setFrame(fnd::Rect(-50, 0, 100, 100));  // placed before animating: kept
        View::animateWithDuration(
            0.4,
            [&] {
                view->setFrame(fnd::Rect(0, 0, 100, 100));
                view->setAlpha(0.3);
                // Alpha changes twice, so cancel has to return to the 1 from before the first
                // change and not to 0.3.
                view->setAlpha(0.1);
            },
            [&](bool finished) {
                // The text takes in the frame at the time of the call, which shows whether the
                // values were put back first.
                events.push_back(std::string("completed ") + (finished ? "YES" : "NO") + " at x " +
                                 std::to_string(static_cast<int>(view->frame().origin.x)));
            });
    }
    testing::runUntilIdle();
    EXPECT_TRUE(events.empty()) << "the completion waits for the user";
    hold->cancel();
    EXPECT_EQ(view->frame(), fnd::Rect(-50, 0, 100, 100));
    EXPECT_EQ(view->alpha(), 1);
    testing::runUntilIdle();
    // A cancelled hold still reports true to the completion; only the restored values tell the two
    // endings apart.
    EXPECT_EQ(events, std::vector<std::string>{"completed YES at x -50"});
}

TEST_F(AnimationFormsTest, InteractiveHoldFinishKeepsTheFinalValues) {
    auto view = create<View>(fnd::Rect(0, 0, 100, 100));
    auto hold = std::make_shared<InteractiveHold>();
    bool completed = false;
    {
        InteractiveHold::Scope scope(hold);
        View::animateWithDuration(
            0.4, [&] { view->setAlpha(0); }, [&](bool) { completed = true; });
    }
    // The first ending decides: after finish, cancel must not bring alpha back to 1.
    hold->finish();
    hold->cancel();  // too late: the transition already ended
    EXPECT_EQ(view->alpha(), 0);
    testing::runUntilIdle();
    EXPECT_TRUE(completed);
}

}  // namespace
}  // namespace ui
