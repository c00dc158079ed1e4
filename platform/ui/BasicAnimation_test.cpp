/*
 * Tests explicit animations by adding them to layers, moving the test clock with testing::advance
 * and reading what the layer presents. The ExplicitAnimationTest fixture sets timed mode and
 * builds linear animations that report to one recording delegate, so expected values follow from
 * elapsed time divided by duration. DialLayer and ActionAnswer stand in for a custom layer and a
 * layer delegate. The remaining tests cover path trimming, gradient colours and a repeating timer.
 */
#include "platform/ui/BasicAnimation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/foundation/Timer.h"
#include "platform/graphics/Context.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/Layer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace ui {
namespace {

// Writes what it hears as "start <key>" and "stop <key> <finished>".
class RecordingDelegate : public AnimationDelegate {
public:
    // Both callbacks write the animation's key path, not the key it was added under: one added as
    // "draw" is logged as "strokeEnd".
    void animationDidStart(BasicAnimation& animation) override {
        events.push_back("start " + animation.keyPath());
    }
    void animationDidStop(BasicAnimation& animation, bool finished) override {
        events.push_back("stop " + animation.keyPath() + (finished ? " 1" : " 0"));
    }
    std::vector<std::string> events;
};

// A layer with a number of its own that animates and asks to be redrawn.
class DialLayer : public Layer {
public:
    double angle() const { return angle_; }
    // The order matters: changeValueForKey is called while angle_ still holds the old value, and
    // the action it returns runs once the new one is stored. The returned action can be empty, so
    // it is tested before the call.
    void setAngle(double angle) {
        auto action = changeValueForKey("angle");
        angle_ = angle;
        if (action) {
            action();
        }
    }
    // Makes "angle" readable by key and leaves other keys to Layer. The tests compare this value
    // with the presented one after an animation has ended.
    std::optional<AnimationValue> valueForKey(const std::string& key) const override {
        if (key == "angle") {
            return angle_;
        }
        return Layer::valueForKey(key);
    }
    // Goes through setAngle, so a change made by key takes the same action step as a direct one. A
    // value that is not a number makes std::get throw.
    void setValueForKey(const std::string& key, const AnimationValue& value) override {
        if (key == "angle") {
            setAngle(std::get<double>(value));
            return;
        }
        Layer::setValueForKey(key, value);
    }
    // Names only "angle" and does not ask the base class, so a change of opacity asks for no
    // redraw on this layer.
    bool needsDisplayForKey(const std::string& key) const override { return key == "angle"; }

private:
    double angle_ = 0;
};

// Scales the 0 to 255 alpha of one pixel to 0 to 1, so that tests can compare it with a colour's
// alpha.
double alphaAt(const cg::Image& picture, int x, int y) {
    return picture.pixelAt(x, y).alpha / 255.0;
}

// An empty optional or a value of another kind throws, which fails the test instead of passing on
// a made-up number.
double number(const std::optional<AnimationValue>& value) {
    return std::get<double>(value.value());
}

cg::Path line(fnd::Point a, fnd::Point b) {
    cg::Path path;
    path.moveTo(a);
    path.lineTo(b);
    return path;
}

// Shared set-up for tests that step through an animation in time. Each test gets its own scope and
// its own delegate with an empty event list.
class ExplicitAnimationTest : public ::testing::Test {
protected:
    // Runs after the members are built, so the mode is set while scope_ is already in force. The
    // test for immediate mode overrides it in its body.
    void SetUp() override { Animation::setMode(AnimationMode::Timed); }
    // Builds an animation whose progress is simply elapsed time over duration, thanks to the
    // linear timing. A duration of 0 leaves the length to the transaction it is added in.
    std::shared_ptr<BasicAnimation> animation(const std::string& key, AnimationValue from,
                                              AnimationValue to, double duration = 1) {
        auto made = BasicAnimation::animationWithKeyPath(key);
        made->setFromValue(from);
        made->setToValue(to);
        made->setDuration(duration);
        made->setTimingFunction(TimingFunction::Linear);
        // The animation keeps only a weak reference, so the fixture's delegate_ is what keeps the
        // recorder alive through the test.
        made->setDelegate(delegate_);
        return made;
    }

    // Declared first, so the scope is built before the delegate and destroyed after it.
    testing::EnvironmentScope scope_;
    std::shared_ptr<RecordingDelegate> delegate_ = std::make_shared<RecordingDelegate>();
};

// Runs each key path a quarter of the way and then past its end, covering numbers, points, and
// paths that can and cannot be blended.
TEST_F(ExplicitAnimationTest, PresentedValuesMidwayFollowTheKeyPath) {
    cg::Path curved;
    curved.moveTo({0, 0});
    curved.curveTo({10, 10}, {0, 10}, {10, 0});
    cg::Path curvedTwice;
    curvedTwice.moveTo({20, 0});
    curvedTwice.curveTo({30, 30}, {20, 30}, {30, 20});
    struct Case {
        const char* key;
        AnimationValue from;
        AnimationValue to;
        // What shows after 0.25 of the 1-second animation.
        AnimationValue quarter;
    };
    // The expected values are from + (to - from) * 0.25. Position goes from (0, 0) towards (40,
    // -8) and shows (10, -2); strokeStart goes from 0.5 to 0 and shows 0.375; the curve's point
    // (10, 10) moves towards (30, 30) and shows (15, 15).
    const Case cases[] = {
        {"opacity", 1.0, 0.0, 0.75},
        {"position", fnd::Point{0, 0}, fnd::Point{40, -8}, fnd::Point{10, -2}},
        {"strokeEnd", 0.0, 1.0, 0.25},
        {"strokeStart", 0.5, 0.0, 0.375},
        // Same elements: each point moves.
        {"path", line({0, 0}, {0, 40}), line({40, 0}, {40, 80}), line({10, 0}, {10, 50})},
        {"path", curved, curvedTwice, [] {
             cg::Path p;
             p.moveTo({5, 0});
             p.curveTo({15, 15}, {5, 15}, {15, 5});
             return p;
         }()},
        // Different elements: the old path stays until the end.
        {"path", line({0, 0}, {0, 40}), curved, line({0, 0}, {0, 40})},
        {"angle", 0.0, 2.0, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        auto layer = create<DialLayer>();
        auto shape = create<ShapeLayer>();
        // Only DialLayer knows "angle"; the other keys are run on the shape layer. The string
        // conversion makes this a comparison of text, not of pointers.
        Layer& target = (std::string(c.key) == "angle") ? static_cast<Layer&>(*layer) : *shape;
        target.addAnimation(animation(c.key, c.from, c.to), c.key);
        testing::advance(0.25);
        const auto shown = target.presentationValueForKey(c.key);
        ASSERT_TRUE(shown.has_value());
        // The expected value decides how to compare. If the layer presents another kind, std::get
        // throws and the test fails.
        if (std::holds_alternative<double>(c.quarter)) {
            EXPECT_DOUBLE_EQ(std::get<double>(*shown), std::get<double>(c.quarter));
        } else if (std::holds_alternative<fnd::Point>(c.quarter)) {
            EXPECT_EQ(std::get<fnd::Point>(*shown), std::get<fnd::Point>(c.quarter));
        } else {
            // Compares the elements alone, since the drawing attributes of a path are not what
            // this case is about.
            EXPECT_EQ(std::get<cg::Path>(*shown).elements(),
                      std::get<cg::Path>(c.quarter).elements());
        }
        // Over: the layer's own value shows again.
        testing::advance(1);
        // By now 1.25 s have passed on a 1-second animation, so it must be gone from the layer as
        // well as from the presented value.
        EXPECT_EQ(target.presentationValueForKey(c.key), target.valueForKey(c.key));
        EXPECT_TRUE(target.animationKeys().empty());
    }
}

// Two animations under different keys run side by side on one layer. The keys "fade" and "move"
// only name them; the key path picks the property. Halfway through, opacity is 0.5 and x is 50.
TEST_F(ExplicitAnimationTest, OpacityAndPositionReachThePresentation) {
    auto layer = create<Layer>();
    layer->addAnimation(animation("opacity", 0.0, 1.0), "fade");
    layer->addAnimation(animation("position", fnd::Point{0, 0}, fnd::Point{100, 0}), "move");
    testing::advance(0.5);
    EXPECT_DOUBLE_EQ(layer->presentation().opacity, 0.5);
    EXPECT_EQ(layer->presentation().position, (fnd::Point{50, 0}));
}

TEST_F(ExplicitAnimationTest, DelegateHearsStartThenStopAndReplacementStopsUnfinished) {
    auto layer = create<ShapeLayer>();
    layer->addAnimation(animation("strokeEnd", 0.0, 1.0), "draw");
    // Adding an animation does not call the delegate at once; the start is heard when the clock
    // moves.
    EXPECT_TRUE(delegate_->events.empty());
    testing::advance(0.5);
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start strokeEnd"}));
    // A second one under the same key takes over from where the first shows.
    auto second = animation("strokeEnd", 0.0, 1.0);
    // Without a start value, the animation takes what the layer presents as it is added: 0.5,
    // halfway through the first one. The check below finds that number filled in on the running
    // animation.
    second->setFromValue(std::nullopt);
    layer->addAnimation(second, "draw");
    EXPECT_DOUBLE_EQ(number(layer->animationForKey("draw")->fromValue()), 0.5);
    testing::advance(0.25);
    // The replaced animation reports its unfinished stop before the new one reports its start.
    EXPECT_EQ(delegate_->events, (std::vector<std::string>{"start strokeEnd", "stop strokeEnd 0",
                                                           "start strokeEnd"}));
    // Together with the 0.25 s before, this passes the second animation's full second. Four events
    // in total show that the first one did not stop a second time.
    testing::advance(1);
    EXPECT_EQ(delegate_->events.back(), "stop strokeEnd 1");
    EXPECT_EQ(delegate_->events.size(), 4u);
}

// Removing an animation by key ends it early: the presented value changes at once, while the
// delegate hears of the stop when the loop runs.
TEST_F(ExplicitAnimationTest, RemovedAnimationStopsUnfinishedAndShowsTheLayersValue) {
    auto layer = create<ShapeLayer>();
    layer->addAnimation(animation("strokeEnd", 0.0, 1.0), "draw");
    testing::advance(0.25);
    layer->removeAnimationForKey("draw");
    // The test sets no strokeEnd of its own, so 1 is the layer's untouched value, not the 0.25 the
    // animation had reached.
    EXPECT_DOUBLE_EQ(number(layer->presentationValueForKey("strokeEnd")), 1);
    testing::runUntilIdle();
    EXPECT_EQ(delegate_->events,
              (std::vector<std::string>{"start strokeEnd", "stop strokeEnd 0"}));
    // Goes beyond the time at which the removed animation would have ended, to show that no late
    // finished stop arrives.
    testing::advance(1);
    EXPECT_EQ(delegate_->events.size(), 2u);
}

// Uses three different numbers so they cannot be confused: 0 is the start, 0.9 the animation's end
// and 0.2 the layer's own value. The end shows as soon as the animation is added, and the layer's
// own value returns once the loop has run.
TEST_F(ExplicitAnimationTest, ImmediateModeShowsTheEndAtOnceAndStopsOnTheNextTurn) {
    Animation::setMode(AnimationMode::Immediate);
    auto layer = create<ShapeLayer>();
    layer->setStrokeEnd(0.2);
    layer->addAnimation(animation("strokeEnd", 0.0, 0.9), "draw");
    EXPECT_DOUBLE_EQ(number(layer->presentationValueForKey("strokeEnd")), 0.9);
    EXPECT_TRUE(delegate_->events.empty());
    testing::runUntilIdle();
    EXPECT_EQ(delegate_->events,
              (std::vector<std::string>{"start strokeEnd", "stop strokeEnd 1"}));
    EXPECT_DOUBLE_EQ(number(layer->presentationValueForKey("strokeEnd")), 0.2);
}

TEST_F(ExplicitAnimationTest, AnimationWithoutDurationTakesTheTransactions) {
    auto layer = create<ShapeLayer>();
    Transaction::begin();
    Transaction::setAnimationDuration(0.5);
    // The explicit 0 makes the animation take the transaction's 0.5 s, which the check after the
    // commit reads back from the layer.
    auto made = animation("strokeEnd", 0.0, 1.0, 0);
    layer->addAnimation(made, "draw");
    bool completed = false;
    // Set after the animation was added but before the commit, and still expected to wait for that
    // animation. At 0.4 s it has not run; at 0.6 s, past the 0.5 s duration, it has.
    Transaction::setCompletionBlock([&] { completed = true; });
    Transaction::commit();
    EXPECT_DOUBLE_EQ(layer->animationForKey("draw")->duration(), 0.5);
    testing::advance(0.4);
    EXPECT_FALSE(completed);
    testing::advance(0.2);
    EXPECT_TRUE(completed);
}

// Checks the animation a plain property change starts on a layer without a view, and the two ways
// of suppressing it: disabling actions in the transaction and a null entry in the layer's actions.
TEST_F(ExplicitAnimationTest, ImplicitActionsOfLayersWithoutAView) {
    struct Case {
        const char* name;
        bool disable;
        bool nullAction;
        double duration;
        // strokeEnd shown 0.1 s after the change from 0 to 1.
        double shownAfterATenth;
    };
    // The last column is linear progress, not the shown value: 0.1 s of 0.25 s is 0.4, and 0.1 s
    // of 1 s is 0.1. A 1 marks the cases without an animation, where the new value shows at once.
    const Case cases[] = {
        {"default action over 0.25 s", false, false, 0, 0.4},
        {"transaction's duration", false, false, 1, 0.1},
        {"actions disabled", true, false, 0, 1},
        {"null entry in actions", false, true, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto layer = create<ShapeLayer>();
        Transaction::begin();
        // Puts strokeEnd at 0 without starting an animation; otherwise one from this set-up step
        // could still be running when the change under test is made.
        Transaction::setDisableActions(true);
        layer->setStrokeEnd(0);
        Transaction::commit();
        EXPECT_TRUE(layer->animationKeys().empty());
        if (c.nullAction) {
            // The key is present with a null animation, which means no action. Leaving the key out
            // would bring the default action back.
            layer->setActions({{"strokeEnd", nullptr}});
        }
        Transaction::begin();
        Transaction::setDisableActions(c.disable);
        // A 0 in the table leaves the duration unset, so the transaction's default applies.
        if (c.duration > 0) {
            Transaction::setAnimationDuration(c.duration);
        }
        // The default action is linear here only in the sense of its key
        // frames: read the value through the default timing curve.
        layer->setStrokeEnd(1);
        Transaction::commit();
        testing::advance(0.1);
        const double shown = number(layer->presentationValueForKey("strokeEnd"));
        // An exact comparison is enough where nothing animates; the other cases pass their
        // progress through the default curve before comparing.
        if (c.shownAfterATenth == 1) {
            EXPECT_DOUBLE_EQ(shown, 1);
        } else {
            EXPECT_NEAR(shown, applyTiming(TimingFunction::Default, c.shownAfterATenth), 1e-9);
        }
        testing::advance(1);
    }
}

// A layer delegate that answers the action query as told.
class ActionAnswer : public LayerDelegate {
public:
    // Has three states: an empty optional gives no answer and leaves the choice to the layer, a
    // held null pointer forbids an action, and a held animation is the action to run.
    std::optional<std::shared_ptr<BasicAnimation>> answer;
    int asked = 0;
    void drawLayer(Layer&, cg::Context&) override {}
    void layerBoundsDidChange(Layer&, const fnd::Rect&) override {}
    // Gives the same answer for whichever layer and key it is asked about, and counts the
    // questions so a test can check how often it was consulted.
    std::optional<std::shared_ptr<BasicAnimation>> actionForLayer(Layer&,
                                                                  const std::string&) override {
        ++asked;
        return answer;
    }
};

// The two candidates differ in duration, 0.7 and 0.3, so the duration of the running animation
// tells which one was picked.
TEST_F(ExplicitAnimationTest, TheDelegateIsAskedForAnActionBeforeTheLayersOwn) {
    auto own = BasicAnimation::animationWithKeyPath("strokeEnd");
    own->setDuration(0.7);
    auto chosen = BasicAnimation::animationWithKeyPath("strokeEnd");
    chosen->setDuration(0.3);
    struct Case {
        const char* name;
        std::optional<std::shared_ptr<BasicAnimation>> answer;
        double duration;  // 0: no animation
    };
    // In the second case the empty shared_ptr still fills the optional. Writing std::nullopt there
    // would turn it into the first case.
    const std::vector<Case> cases = {
        {"no answer: the layer's own action", std::nullopt, 0.7},
        {"no action, even with an own one", std::shared_ptr<BasicAnimation>(), 0},
        {"the delegate's action", chosen, 0.3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto delegate = std::make_shared<ActionAnswer>();
        delegate->answer = c.answer;
        auto layer = create<ShapeLayer>();
        layer->setActions({{"strokeEnd", own}});
        layer->setDelegate(delegate);
        layer->setStrokeEnd(0.5);
        // Setting the actions and the delegate asks nothing; the single question comes from the
        // change of strokeEnd.
        EXPECT_EQ(delegate->asked, 1);
        auto running = layer->animationForKey("strokeEnd");
        if (c.duration == 0) {
            EXPECT_EQ(running, nullptr);
        } else {
            ASSERT_NE(running, nullptr);
            EXPECT_DOUBLE_EQ(running->duration(), c.duration);
        }
    }
}

TEST_F(ExplicitAnimationTest, ChangingADeclaredKeyAsksForDisplay) {
    auto layer = create<DialLayer>();
    // Clears a pending request for display first, so that the checks below see only what the two
    // setters cause.
    layer->displayIfNeeded();
    layer->setOpacity(0.5);
    EXPECT_FALSE(layer->needsDisplay());
    layer->setAngle(1);
    EXPECT_TRUE(layer->needsDisplay());
}

// The path is 10 + 30 = 40 long. The fraction 0.5 is length 20, the first leg plus 10 up the
// second, so (10, 10). The fraction 0.25 falls exactly on the corner and must leave no empty piece
// of the first leg. Equal fractions give an empty path.
TEST(TrimmedPath, KeepsThePartBetweenTheFractionsOfItsLength) {
    cg::Path path;
    path.moveTo({0, 0});
    path.lineTo({10, 0});
    path.lineTo({10, 30});
    struct Case {
        double start;
        double end;
        std::vector<fnd::Point> points;
    };
    const Case cases[] = {
        {0, 0.5, {{0, 0}, {10, 0}, {10, 10}}},
        {0.25, 1, {{10, 0}, {10, 30}}},
        {0.5, 0.75, {{10, 10}, {10, 20}}},
        {0.6, 0.6, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        const cg::Path part = trimmedPath(path, c.start, c.end);
        std::vector<fnd::Point> points;
        for (const auto& element : part.elements()) {
            // The first point is the place an element leads to only for moves and lines, which is
            // what this path is made of. A curve would need its last point.
            points.push_back(element.points[0]);
        }
        ASSERT_EQ(points.size(), c.points.size());
        for (size_t i = 0; i < points.size(); ++i) {
            EXPECT_NEAR(points[i].x, c.points[i].x, 1e-9);
            EXPECT_NEAR(points[i].y, c.points[i].y, 1e-9);
        }
    }
}

// At half time the stroke covers 20 of its 40 points, so x = 10 is painted and x = 30 is not. The
// fill is turned off so that only the stroke can colour the pixels.
TEST_F(ExplicitAnimationTest, PartialStrokeDrawsOnlyItsLength) {
    auto layer = create<ShapeLayer>();
    layer->setBounds(fnd::Rect(0, 0, 40, 10));
    layer->setFillColor(std::nullopt);
    layer->setStrokeColor(cg::Color::black());
    layer->setLineWidth(4);
    layer->setPath(line({0, 5}, {40, 5}));
    layer->addAnimation(animation("strokeEnd", 0.0, 1.0), "draw");
    testing::advance(0.5);
    auto context = cg::Context::createBitmap({40, 10}, 1);
    layer->renderInContext(*context);
    auto picture = context->makeImage();
    EXPECT_GT(alphaAt(*picture, 10, 5), 0.9);
    EXPECT_LT(alphaAt(*picture, 30, 5), 0.1);
}

TEST(GradientLayer, ColoursAlongTheAxisWithAHardStep) {
    testing::EnvironmentScope scope;
    auto gradient = create<GradientLayer>();
    const cg::Color half = cg::Color::white().colorWithAlphaComponent(0.5);
    gradient->setColors({cg::Color::white(), cg::Color::white(), half, half});
    // Two colours share the location 0.25, which makes a step instead of a blend: full white
    // before x = 25 and half transparent white after it. The samples at 20 and 30 lie on either
    // side.
    gradient->setLocations({0, 0.25, 0.25, 1});
    gradient->setStartPoint({0, 0.5});
    gradient->setEndPoint({1, 0.5});
    gradient->setBounds(fnd::Rect(0, 0, 100, 10));
    auto context = cg::Context::createBitmap({100, 10}, 1);
    gradient->renderInContext(*context);
    auto picture = context->makeImage();
    EXPECT_NEAR(alphaAt(*picture, 20, 5), 1, 0.02);
    EXPECT_NEAR(alphaAt(*picture, 30, 5), 0.5, 0.02);
    // The axis runs horizontally, so the row does not matter; this sample is taken in the last
    // corner to show it.
    EXPECT_NEAR(alphaAt(*picture, 99, 9), 0.5, 0.02);
    // Without locations the colours spread evenly.
    gradient->setLocations({});
    gradient->setColors({cg::Color::black(), cg::Color::white()});
    EXPECT_NEAR(gradient->colorAt(0.5).red(), 0.5, 1e-9);
}

// Also checks ownership: the block below drops the test's only strong reference, and the timer has
// to go on firing without it.
TEST(Timer, RepeatsOnTheVirtualClockUntilInvalidated) {
    testing::EnvironmentScope scope;
    int fired = 0;
    std::weak_ptr<fnd::Timer> weak;
    {
        auto timer = fnd::Timer::scheduledTimer(0.016666668, true, [&](fnd::Timer& t) {
            // The third call stops the timer from inside its own callback. The ten steps that
            // follow leave time for more calls, so a count of 3 shows that the stop took effect.
            if (++fired == 3) {
                t.invalidate();
            }
        });
        weak = timer;
    }
    // The run loop keeps the timer while it is scheduled.
    ASSERT_FALSE(weak.expired());
    for (int i = 0; i < 10; ++i) {
        testing::advance(0.016666668);
    }
    EXPECT_EQ(fired, 3);
    // Once invalidated, the timer is released by the run loop too, so nothing keeps it alive.
    EXPECT_TRUE(weak.expired());
}

}  // namespace
}  // namespace ui
