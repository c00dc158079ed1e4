#include "platform/ui/GestureRecognizer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/TouchRouter.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"

namespace ui {
namespace {

using State = GestureRecognizerState;

// A view that writes down the touch phases it receives.
class TouchLog : public View {
public:
    using View::View;
    std::vector<std::string> phases;
    void touchesBegan(const TouchSet&) override { phases.push_back("began"); }
    void touchesMoved(const TouchSet&) override { phases.push_back("moved"); }
    void touchesEnded(const TouchSet&) override { phases.push_back("ended"); }
    void touchesCancelled(const TouchSet&) override { phases.push_back("cancelled"); }
};

// A delegate whose answers the test sets.
class Gates : public GestureRecognizerDelegate {
public:
    bool begin = true;
    bool receive = true;
    bool together = false;
    GestureRecognizer* mustWaitFor = nullptr;
    bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return begin; }
    bool gestureRecognizerShouldReceiveTouch(GestureRecognizer&, const Touch&) override {
        return receive;
    }
    bool gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
        GestureRecognizer&, GestureRecognizer&) override {
        return together;
    }
    bool gestureRecognizerShouldRequireFailureOfGestureRecognizer(
        GestureRecognizer&, GestureRecognizer& other) override {
        return &other == mustWaitFor;
    }
};

// The states a recogniser sent its actions in.
std::shared_ptr<std::vector<State>> recordStates(GestureRecognizer& recognizer) {
    auto states = std::make_shared<std::vector<State>>();
    recognizer.addAction([states](GestureRecognizer& r) { states->push_back(r.state()); });
    return states;
}

class GestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        window_ = create<Window>(fnd::Rect(0, 0, 320, 480));
        window_->makeKeyAndVisible();
        view_ = create<TouchLog>(fnd::Rect(20, 40, 200, 200));
        window_->addSubview(view_);
    }
    // A touch from `from` to `to` in `steps` moves, 0.02 seconds apart.
    void drag(fnd::Point from, fnd::Point to, int steps = 5) {
        testing::panAt(window_, from, to, {steps, 0.02 * steps, false});
    }

    testing::EnvironmentScope scope_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<TouchLog> view_;
};

TEST_F(GestureTest, TapRecognisesOnLiftWithinTenPointsAndTakesTheTouchFromTheView) {
    auto tap = create<TapGestureRecognizer>();
    auto states = recordStates(*tap);
    fnd::Point where;
    tap->addAction([&where](GestureRecognizer& r) { where = r.locationInView(r.view().get()); });
    view_->addGestureRecognizer(tap);
    EXPECT_EQ(tap->view(), view_);

    testing::tapAt(window_, {70, 90});
    EXPECT_EQ(*states, std::vector<State>{State::Ended});
    EXPECT_EQ(where, (fnd::Point{50, 50}));
    // Recognised on lift with cancelsTouchesInView: the view hears of a cancel, not an end.
    EXPECT_EQ(view_->phases, (std::vector<std::string>{"began", "cancelled"}));
    EXPECT_EQ(tap->state(), State::Possible);  // reset once the touch is over

    // A finger that wanders more than ten points did not tap.
    states->clear();
    view_->phases.clear();
    drag({70, 90}, {70, 105});
    EXPECT_TRUE(states->empty());
    EXPECT_EQ(view_->phases.back(), "ended");

    // Without cancelsTouchesInView the view sees the whole touch.
    tap->setCancelsTouchesInView(false);
    view_->phases.clear();
    testing::tapAt(window_, {70, 90});
    EXPECT_EQ(states->size(), 1u);
    EXPECT_EQ(view_->phases, (std::vector<std::string>{"began", "ended"}));
}

TEST_F(GestureTest, DoubleTapAndASingleTapThatWaitsForItToFail) {
    auto single = create<TapGestureRecognizer>();
    auto twice = create<TapGestureRecognizer>();
    twice->setNumberOfTapsRequired(2);
    single->requireGestureRecognizerToFail(twice);
    EXPECT_TRUE(single->isRequiredToWaitFor(*twice));
    EXPECT_FALSE(twice->isRequiredToWaitFor(*single));
    view_->addGestureRecognizer(single);
    view_->addGestureRecognizer(twice);
    auto singles = recordStates(*single);
    auto doubles = recordStates(*twice);

    // Two quick taps: the double tap wins and the single one fails.
    testing::tapAt(window_, {70, 90});
    EXPECT_TRUE(singles->empty());
    testing::tapAt(window_, {72, 91});
    EXPECT_EQ(*doubles, std::vector<State>{State::Ended});
    testing::advance(1);
    EXPECT_TRUE(singles->empty());

    // One tap: the single tap fires once the double tap gave up waiting.
    doubles->clear();
    testing::tapAt(window_, {70, 90});
    testing::advance(0.2);
    EXPECT_TRUE(singles->empty());
    testing::advance(0.2);
    EXPECT_EQ(*singles, std::vector<State>{State::Ended});
    EXPECT_TRUE(doubles->empty());

    // Taps too far apart in time are two single taps.
    singles->clear();
    testing::tapAt(window_, {70, 90});
    testing::advance(0.5);
    testing::tapAt(window_, {70, 90});
    testing::advance(0.5);
    EXPECT_EQ(singles->size(), 2u);
    EXPECT_TRUE(doubles->empty());
}

TEST_F(GestureTest, DelegateAndViewGates) {
    struct Case {
        const char* name;
        bool begin;
        bool receive;
        bool viewAllows;
        bool fires;
        bool viewSeesEnd;
    };
    // A view whose own say the test sets.
    class Gatekeeper : public View {
    public:
        using View::View;
        bool allows = true;
        bool gestureRecognizerShouldBegin(GestureRecognizer&) override { return allows; }
    };
    const Case cases[] = {
        {"all yes", true, true, true, true, false},
        {"delegate refuses to begin", false, true, true, false, true},
        {"delegate keeps the touch away", true, false, true, false, true},
        {"view refuses", true, true, false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto host = create<Gatekeeper>(fnd::Rect(0, 300, 100, 100));
        auto log = create<TouchLog>(fnd::Rect(0, 0, 100, 100));
        host->addSubview(log);
        window_->addSubview(host);
        host->allows = c.viewAllows;
        auto gates = std::make_shared<Gates>();
        gates->begin = c.begin;
        gates->receive = c.receive;
        auto tap = create<TapGestureRecognizer>();
        tap->setDelegate(gates);
        host->addGestureRecognizer(tap);
        auto states = recordStates(*tap);

        testing::tapAt(window_, {50, 350});
        EXPECT_EQ(!states->empty(), c.fires);
        EXPECT_EQ(log->phases.back() == "ended", c.viewSeesEnd);
        EXPECT_EQ(tap->state(), State::Possible);
        host->removeFromSuperview();
    }
}

TEST_F(GestureTest, FirstToRecogniseWinsUnlessTheyMayRecogniseTogether) {
    auto inner = create<TapGestureRecognizer>();
    auto outer = create<TapGestureRecognizer>();
    view_->addGestureRecognizer(inner);
    window_->addGestureRecognizer(outer);
    auto innerStates = recordStates(*inner);
    auto outerStates = recordStates(*outer);

    testing::tapAt(window_, {70, 90});
    EXPECT_EQ(innerStates->size(), 1u);  // the hit view's recogniser goes first
    EXPECT_TRUE(outerStates->empty());

    auto gates = std::make_shared<Gates>();
    gates->together = true;
    outer->setDelegate(gates);
    testing::tapAt(window_, {200, 300});  // away from the last tap
    testing::tapAt(window_, {70, 90});
    EXPECT_EQ(innerStates->size(), 2u);
    EXPECT_EQ(outerStates->size(), 2u);

    // The delegate can make one wait for the other to fail.
    auto waits = std::make_shared<Gates>();
    waits->mustWaitFor = inner.get();
    outer->setDelegate(waits);
    innerStates->clear();
    outerStates->clear();
    testing::tapAt(window_, {200, 300});  // only the window's recogniser sees this one
    testing::tapAt(window_, {70, 90});
    EXPECT_EQ(innerStates->size(), 1u);
    EXPECT_EQ(outerStates->size(), 1u);  // the first tap, outside the view
}

TEST_F(GestureTest, ASingleTapOverAControlLetsTheControlAct) {
    auto button = Button::buttonWithType(ButtonType::System);
    button->setFrame(fnd::Rect(10, 10, 80, 40));
    view_->addSubview(button);
    int pressed = 0;
    button->addAction(ControlEvent::TouchUpInside, [&pressed] { ++pressed; });
    auto tap = create<TapGestureRecognizer>();
    auto states = recordStates(*tap);
    view_->addGestureRecognizer(tap);

    testing::tap(button);
    EXPECT_EQ(pressed, 1);
    EXPECT_TRUE(states->empty());

    button->setEnabled(false);  // a disabled control passes the tap on
    testing::tapAt(window_, {200, 300});
    testing::tap(button);
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(states->size(), 1u);
}

TEST_F(GestureTest, LongPressBeginsAfterTheDurationOnTheClock) {
    auto press = create<LongPressGestureRecognizer>();
    auto states = recordStates(*press);
    view_->addGestureRecognizer(press);
    auto& router = TouchRouter::shared();

    // Held long enough, moved, lifted.
    auto touch = router.beginTouch(window_, {70, 90});
    testing::advance(0.4);
    EXPECT_TRUE(states->empty());
    testing::advance(0.2);
    EXPECT_EQ(*states, std::vector<State>{State::Began});
    router.moveTouch(touch, {90, 90});
    router.endTouch(touch);
    EXPECT_EQ(*states, (std::vector<State>{State::Began, State::Changed, State::Ended}));

    // Lifted early, or moved too far before the time: nothing.
    states->clear();
    testing::longPress(view_, 0.3);
    touch = router.beginTouch(window_, {70, 90});
    router.moveTouch(touch, {70, 110});
    testing::advance(1);
    router.endTouch(touch);
    EXPECT_TRUE(states->empty());
}

TEST_F(GestureTest, PanTranslationVelocityAndEnd) {
    auto pan = create<PanGestureRecognizer>();
    std::vector<std::pair<State, fnd::Point>> seen;
    pan->addAction([&seen](GestureRecognizer& r) {
        auto& p = static_cast<PanGestureRecognizer&>(r);
        seen.emplace_back(p.state(), p.translationInView(p.view().get()));
    });
    view_->addGestureRecognizer(pan);

    // 100 points right in 5 moves of 20 points, 0.02 seconds apart: the
    // first move is past the hysteresis already.
    drag({50, 100}, {150, 100});
    ASSERT_EQ(seen.size(), 6u);
    EXPECT_EQ(seen.front(), std::make_pair(State::Began, fnd::Point{20, 0}));
    EXPECT_EQ(seen[1], std::make_pair(State::Changed, fnd::Point{40, 0}));
    EXPECT_EQ(seen.back(), std::make_pair(State::Ended, fnd::Point{100, 0}));
    EXPECT_EQ(view_->phases, (std::vector<std::string>{"began", "cancelled"}));

    // Moves within the hysteresis do not begin it.
    seen.clear();
    drag({50, 100}, {58, 100}, 4);
    EXPECT_TRUE(seen.empty());

    // The velocity is that of the last move, gone once the finger rested.
    auto& router = TouchRouter::shared();
    auto touch = router.beginTouch(window_, {50, 100});
    testing::advance(0.1);
    router.moveTouch(touch, {50, 150});
    EXPECT_NEAR(pan->velocityInView(nullptr).y, 500, 1e-6);
    EXPECT_EQ(pan->velocityInView(nullptr).x, 0);
    pan->setTranslation({0, 0}, nullptr);
    router.moveTouch(touch, {50, 160});
    EXPECT_EQ(pan->translationInView(nullptr), (fnd::Point{0, 10}));
    testing::advance(0.2);
    EXPECT_EQ(pan->velocityInView(nullptr), (fnd::Point{0, 0}));
    router.endTouch(touch);

    // A touch that never moves far enough fails the pan.
    seen.clear();
    testing::tapAt(window_, {70, 90});
    EXPECT_TRUE(seen.empty());
}

TEST_F(GestureTest, EdgePanStartsOnlyAtItsEdge) {
    auto edge = create<ScreenEdgePanGestureRecognizer>();
    edge->setEdges(RectEdges::Left);
    auto states = recordStates(*edge);
    window_->addGestureRecognizer(edge);

    drag({5, 300}, {120, 300});
    EXPECT_EQ(states->front(), State::Began);
    EXPECT_EQ(states->back(), State::Ended);

    states->clear();
    drag({100, 300}, {220, 300});
    drag({310, 300}, {200, 300});  // the right edge is not one of its edges
    EXPECT_TRUE(states->empty());
}

TEST_F(GestureTest, DisablingCancelsAndAGoneTargetIsSkipped) {
    auto pan = create<PanGestureRecognizer>();
    auto states = recordStates(*pan);
    view_->addGestureRecognizer(pan);
    auto& router = TouchRouter::shared();
    auto touch = router.beginTouch(window_, {50, 100});
    router.moveTouch(touch, {50, 140});
    pan->setEnabled(false);
    router.moveTouch(touch, {50, 180});
    router.endTouch(touch);
    EXPECT_EQ(*states, (std::vector<State>{State::Began, State::Cancelled}));

    // The target form holds its target weakly.
    struct Target {
        int calls = 0;
        void fired() { ++calls; }
    };
    pan->setEnabled(true);
    auto target = std::make_shared<Target>();
    pan->addTarget(target, &Target::fired);
    drag({50, 100}, {150, 100});
    EXPECT_GT(target->calls, 0);
    std::weak_ptr<Target> gone = target;
    target.reset();
    EXPECT_TRUE(gone.expired());
    drag({50, 100}, {150, 100});  // no call, no crash

    // A recogniser moved to another view follows it.
    auto other = create<View>(fnd::Rect(0, 300, 50, 50));
    window_->addSubview(other);
    other->addGestureRecognizer(pan);
    EXPECT_TRUE(view_->gestureRecognizers().empty());
    EXPECT_EQ(pan->view(), other);
}

TEST_F(GestureTest, TheRouterHitTestsAndCountsTaps) {
    auto hidden = create<TouchLog>(fnd::Rect(0, 0, 200, 200));
    hidden->setHidden(true);
    view_->addSubview(hidden);
    auto deaf = create<TouchLog>(fnd::Rect(0, 0, 200, 200));
    deaf->setUserInteractionEnabled(false);
    view_->addSubview(deaf);

    auto& router = TouchRouter::shared();
    auto first = router.beginTouch(window_, {70, 90});
    EXPECT_EQ(first->view(), view_);  // neither the hidden nor the deaf view
    EXPECT_EQ(first->locationInView(view_.get()), (fnd::Point{50, 50}));
    EXPECT_EQ(router.activeTouches().size(), 1u);
    router.endTouch(first);
    EXPECT_TRUE(router.activeTouches().empty());
    auto second = router.beginTouch(window_, {75, 95});
    EXPECT_EQ(second->tapCount(), 2);
    router.endTouch(second);
    testing::advance(0.5);
    auto later = router.beginTouch(window_, {75, 95});
    EXPECT_EQ(later->tapCount(), 1);
    router.cancelTouch(later);
    EXPECT_EQ(view_->phases.back(), "cancelled");
    EXPECT_TRUE(hidden->phases.empty());
    EXPECT_TRUE(deaf->phases.empty());

    // Touches that no view handles travel up the responder chain.
    auto plain = create<View>(fnd::Rect(0, 0, 50, 50));
    view_->addSubview(plain);
    view_->phases.clear();
    testing::tapAt(window_, {30, 50});
    EXPECT_EQ(view_->phases, (std::vector<std::string>{"began", "ended"}));
}

}  // namespace
}  // namespace ui
