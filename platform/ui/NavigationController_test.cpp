/*
 * Drives a navigation controller through pushes, pops, stack replacement, bar layout, the back
 * button, swipe-back and custom animators, and checks what its stack, bar, views and children hold
 * afterwards. The fixture supplies four recording screens, A to D, that write their life cycle
 * calls to one shared log; a test clears that log before the step it measures and then compares
 * entries in order. Transitions end in the run loop, so tests usually call testing::runUntilIdle()
 * between a change and its checks. Small subclasses stand in at the points where a pop, a swipe or
 * an animator can be decided from outside.
 */
#include "platform/ui/NavigationController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/InputDriver.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/LifeCycleRecorder.h"
#include "platform/ui/testing/TreeDump.h"

namespace ui {
namespace {

using testing::EventLog;
using testing::RecordingViewController;
using Events = std::vector<std::string>;
using Controllers = std::vector<std::shared_ptr<ViewController>>;

// Keeps the order of the items, so the result can be compared directly with the stack's titles
// from the root upwards. Each item is dereferenced, so none may be null.
std::vector<std::string> titlesOf(const std::vector<NavigationItemPtr>& items) {
    std::vector<std::string> titles;
    for (const auto& item : items) {
        titles.push_back(item->title());
    }
    return titles;
}

class NavigationControllerTest : public ::testing::Test {
protected:
    // Runs after the fixture's members are built, so the environment, the log and the window
    // already exist when the screens are made. The names fix the indexes: screen(0) is A and
    // screen(3) is D.
    void SetUp() override {
        for (const char* name : {"A", "B", "C", "D"}) {
            auto screen = create<RecordingViewController>(name, log_);
            screen->setTitle(name);
            screens_.push_back(screen);
        }
    }

    // A navigation controller with A at the root, on screen in the key window.
    std::shared_ptr<NavigationController> showNavigation() {
        auto navigation = create<NavigationController>(screens_[0]);
        window_->setRootViewController(navigation);
        window_->makeKeyAndVisible();
        testing::runUntilIdle();
        // Drops the entries from A's first loading and appearance, so that a test's log starts
        // with its own change.
        log_->clear();
        return navigation;
    }

    // Returns a reference into screens_, which stays valid because the vector no longer changes
    // after SetUp(). The index is not checked and must be 0 to 3.
    const std::shared_ptr<RecordingViewController>& screen(size_t index) { return screens_[index]; }

    // Declared first so that it is built before the window and the screens and destroyed after
    // them; moving it down would let UI objects outlive their environment.
    testing::EnvironmentScope scope_;
    EventLog log_ = testing::makeEventLog();
    std::shared_ptr<Window> window_ = create<Window>();
    std::vector<std::shared_ptr<RecordingViewController>> screens_;
};

TEST_F(NavigationControllerTest, PopsAnswerWhatLeftTheStackAndTheChildLinksFollow) {
    auto navigation = showNavigation();
    // The tuple copies the shared pointers, so a to d are owners of their own and the expected
    // lists below can be built from them.
    auto [a, b, c, d] = std::tuple(screen(0), screen(1), screen(2), screen(3));
    for (const auto& next : {b, c, d}) {
        navigation->pushViewController(next, false);
    }
    testing::runUntilIdle();
    ASSERT_EQ(navigation->viewControllers(), (Controllers{a, b, c, d}));
    EXPECT_EQ(navigation->topViewController(), d);
    EXPECT_EQ(d->parentViewController(), navigation);
    EXPECT_EQ(d->navigationController(), navigation);
    EXPECT_EQ(titlesOf(navigation->navigationBar()->items()), (Events{"A", "B", "C", "D"}));

    EXPECT_EQ(navigation->popViewControllerAnimated(true), d);
    testing::runUntilIdle();
    EXPECT_EQ(d->parentViewController(), nullptr) << "a popped controller leaves as a child";
    EXPECT_EQ(d->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(c->appearanceState(), AppearanceState::Appeared);

    // The stack is A, B, C here. Popping to B answers only what sat above it, and B itself stays.
    EXPECT_EQ(navigation->popToViewController(b, true), (Controllers{c}));
    testing::runUntilIdle();
    EXPECT_EQ(navigation->popToViewController(b, true), Controllers{}) << "already the top";
    EXPECT_EQ(navigation->popToViewController(d, true), Controllers{}) << "not in the stack";

    navigation->pushViewController(c, false);
    navigation->pushViewController(d, false);
    testing::runUntilIdle();
    // From A, B, C, D the answer is B, C, D: stack order from the bottom up, not the order in
    // which single pops would return them.
    EXPECT_EQ(navigation->popToRootViewControllerAnimated(true), (Controllers{b, c, d}));
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers(), Controllers{a});
    EXPECT_EQ(navigation->childViewControllers(), Controllers{a});
    EXPECT_EQ(titlesOf(navigation->navigationBar()->items()), Events{"A"});
    // Two steps up, because one content view lies between the root's view and the navigation
    // controller's own view.
    EXPECT_EQ(a->view()->superview()->superview(), navigation->view());

    // Nothing is popped from a stack of one.
    EXPECT_EQ(navigation->popViewControllerAnimated(true), nullptr);
    // With nothing to remove, the list-returning pop answers an empty list where the single pop
    // answers null.
    EXPECT_EQ(navigation->popToRootViewControllerAnimated(true), Controllers{});
    EXPECT_EQ(navigation->viewControllers(), Controllers{a});
}

TEST_F(NavigationControllerTest, AControllerAlreadyInAStackIsNotPushedAgain) {
    auto navigation = showNavigation();
    navigation->pushViewController(screen(1), false);
    // Makes C the root of another navigation controller, so pushing it below is refused for having
    // a parent elsewhere rather than for being in this stack.
    auto elsewhere = create<NavigationController>(screen(2));
    testing::runUntilIdle();
    log_->clear();
    // The three pushes cover the three places a controller can already be: on top of this stack,
    // lower in this stack, and in another stack.
    navigation->pushViewController(screen(1), true);
    navigation->pushViewController(screen(0), true);
    navigation->pushViewController(screen(2), true);
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers(), (Controllers{screen(0), screen(1)}));
    EXPECT_EQ(screen(2)->parentViewController(), elsewhere);
    // An empty log shows that a refused push does not even send willMoveToParent.
    EXPECT_TRUE(log_->empty());
}

TEST_F(NavigationControllerTest, ChangesAskedDuringATransitionShowOnceItEnds) {
    auto navigation = showNavigation();
    // Both pushes are asked for before the first transition has ended.
    navigation->pushViewController(screen(1), true);
    // Arrives while B is still on its way in. The controller has to remember the request and, once
    // idle, settle with C on top, instead of dropping it or running two transitions over each
    // other.
    navigation->pushViewController(screen(2), true);
    EXPECT_TRUE(navigation->isTransitioning());
    testing::runUntilIdle();
    EXPECT_FALSE(navigation->isTransitioning());
    EXPECT_EQ(navigation->viewControllers(), (Controllers{screen(0), screen(1), screen(2)}));
    EXPECT_EQ(screen(2)->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(screen(1)->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(screen(0)->appearanceState(), AppearanceState::Disappeared);
    // Each arrived controller is told it moved in, once.
    EXPECT_EQ(std::count(log_->begin(), log_->end(), "B.didMoveToParent"), 1);
    EXPECT_EQ(std::count(log_->begin(), log_->end(), "C.didMoveToParent"), 1);
    // Only the top's view is in the content area.
    auto top = screen(2)->view();
    // Asserted rather than expected, since the next line dereferences the superview.
    ASSERT_NE(top->superview(), nullptr);
    // A count of one shows that the views of A and B were taken out, not just covered by C's.
    EXPECT_EQ(top->superview()->subviews().size(), 1u);
}

TEST_F(NavigationControllerTest, SettingTheStackReplacesItAndDropsTheControllersThatLeft) {
    auto navigation = showNavigation();
    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    log_->clear();
    // Duplicates are dropped; the top changes without a transition.
    navigation->setViewControllers({screen(2), screen(3), screen(3)}, false);
    testing::runUntilIdle();
    // D was passed twice and is kept once, so three arguments give a stack of two.
    EXPECT_EQ(navigation->viewControllers(), (Controllers{screen(2), screen(3)}));
    EXPECT_EQ(screen(0)->parentViewController(), nullptr);
    EXPECT_EQ(screen(1)->parentViewController(), nullptr);
    EXPECT_EQ(screen(2)->parentViewController(), navigation);
    // The order is the contract: leaving controllers are warned first, then arriving ones, then
    // the old top B and the new top D trade places, and the didMoveToParent calls close the
    // change. A and C have no appearance entries, because A was already covered and C arrives
    // covered.
    EXPECT_EQ(*log_,
              (Events{"A.willMoveToParent(nil)", "B.willMoveToParent(nil)", "C.willMoveToParent",
                      "D.willMoveToParent", "D.viewDidLoad", "B.viewWillDisappear",
                      "D.traitCollectionDidChange(nil)", "D.viewWillAppear", "B.viewDidDisappear",
                      "D.viewDidAppear", "A.didMoveToParent(nil)", "B.didMoveToParent(nil)",
                      "C.didMoveToParent", "D.didMoveToParent"}));
    EXPECT_EQ(screen(2)->isViewLoaded(), false) << "a controller below the top loads later";
}

TEST_F(NavigationControllerTest, TheTopViewFillsTheAreaBelowTheBarUnlessItExtendsUnderIt) {
    auto navigation = showNavigation();
    // Both rectangles are copies taken now, so the later checks still compare against the visible
    // bar after it has been hidden.
    const fnd::Rect bar = navigation->navigationBar()->frame();
    const fnd::Rect screenBounds = window_->bounds();
    EXPECT_EQ(bar.origin.y, window_->safeAreaInsets().top);
    EXPECT_EQ(bar.width(), screenBounds.width());
    // A translucent bar: the view extends under it, its safe area starts below.
    EXPECT_EQ(screen(0)->view()->frame(), screenBounds);
    // The inset reaches the bar's lower edge, measured from the top of the window. For example, a
    // top inset of 20 and a bar 44 high would give 64.
    EXPECT_EQ(screen(0)->barSafeAreaInsets().top, cg::maxY(bar));

    // Set before the push, so that the first layout of B already uses it.
    screen(1)->setEdgesForExtendedLayout(RectEdges::None);
    navigation->pushViewController(screen(1), true);
    testing::runUntilIdle();
    // The view now starts at the bar's lower edge and loses that much height: with an edge at 64
    // in a window 480 high, it would be 416 high.
    EXPECT_EQ(screen(1)->view()->frame(), fnd::Rect(0, cg::maxY(bar), screenBounds.width(),
                                                    screenBounds.height() - cg::maxY(bar)));
    // Nothing of the view lies under the bar any more, so the bar adds no inset.
    EXPECT_EQ(screen(1)->barSafeAreaInsets().top, 0);

    navigation->setNavigationBarHidden(true, false);
    // Applies the pending layout at once; the unanimated change needs no run of the loop before
    // the frame is read.
    window_->layoutIfNeeded();
    EXPECT_EQ(screen(1)->view()->frame(), screenBounds);
    EXPECT_NE(testing::dumpTree(*window_).find("barHidden=YES"), std::string::npos);
}

// The back button asks the bar's delegate; a subclass may keep the screen.
class GuardedNavigation : public NavigationController {
public:
    using NavigationController::NavigationController;
    bool allowsPop = true;
    // Counts every question, including refused ones, before deciding. When popping is allowed, the
    // base class's handling runs and its answer is passed on; a refusal never reaches the base.
    bool navigationBarShouldPopItem(NavigationBar& bar, NavigationItem& item) override {
        ++asked;
        return allowsPop ? NavigationController::navigationBarShouldPopItem(bar, item) : false;
    }
    int asked = 0;
};

TEST_F(NavigationControllerTest, TheBackButtonPopsThroughTheBarsDelegate) {
    auto navigation = create<GuardedNavigation>(screen(0));
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    EXPECT_TRUE(navigation->navigationBar()->showsBackButton());

    navigation->allowsPop = false;
    navigation->navigationBar()->tapBackButton();
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->asked, 1);

    navigation->allowsPop = true;
    navigation->navigationBar()->tapBackButton();
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers(), Controllers{screen(0)});
    EXPECT_FALSE(navigation->navigationBar()->showsBackButton());
    // A pop in code is told to the delegate as well (asked once more for it).
    EXPECT_EQ(navigation->asked, 3);
}

TEST_F(NavigationControllerTest, APersonsTapOnTheBackButtonPops) {
    auto navigation = create<GuardedNavigation>(screen(0));
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    navigation->allowsPop = false;
    // Goes through the input driver by view name instead of calling the bar. No runUntilIdle()
    // follows, so the tap must have taken full effect when input::tap() returns.
    ASSERT_TRUE(input::tap("BackButton"));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(navigation->asked, 1);

    navigation->allowsPop = true;
    ASSERT_TRUE(input::tap("BackButton"));
    EXPECT_EQ(navigation->viewControllers(), Controllers{screen(0)});
    // With only the root left there is no back button to be found, rather than one that does
    // nothing.
    EXPECT_FALSE(input::findView("BackButton"));
}

// Gives the swipe a fixed answer, so a table row can make the delegate the only thing in its way.
class PopGate : public InteractivePopGestureDelegate {
public:
    bool allows = true;
    bool interactivePopGestureShouldBegin(NavigationController&) override { return allows; }
};

TEST_F(NavigationControllerTest, SwipeBackBeginsOnlyWhenAllowed) {
    struct GateCase {
        const char* name;
        bool enabled;
        size_t depth;
        bool delegateAllows;
        bool begins;
    };
    // Each refusing row breaks a single condition and meets the others, so a failure points to the
    // check that went wrong. The last row is three deep to rule out depth as the reason.
    const std::vector<GateCase> cases = {
        {"enabled with two screens", true, 2, true, true},
        {"switched off", false, 2, true, false},
        {"only the root", true, 1, true, false},
        {"the delegate refuses", true, 3, false, false},
    };
    for (const auto& gateCase : cases) {
        SCOPED_TRACE(gateCase.name);
        // Every row builds its own scope, window and stack instead of using the fixture's, so that
        // no state carries over from the row before.
        testing::EnvironmentScope scope;
        auto window = create<Window>();
        auto navigation = create<NavigationController>(create<ViewController>());
        // Starts at 1 because the root already counts towards the depth: a depth of 3 needs two
        // pushes.
        for (size_t i = 1; i < gateCase.depth; ++i) {
            navigation->pushViewController(create<ViewController>(), false);
        }
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        testing::runUntilIdle();
        auto gate = std::make_shared<PopGate>();
        gate->allows = gateCase.delegateAllows;
        navigation->setInteractivePopGestureDelegate(gate);
        navigation->setInteractivePopEnabled(gateCase.enabled);
        EXPECT_EQ(navigation->beginInteractivePop(), gateCase.begins);
        // Called even when the swipe was refused, in which case it must leave the stack alone. No
        // progress is reported in between, so finishing the pop rests on the flag passed here.
        navigation->endInteractivePop(true);
        testing::runUntilIdle();
        // The first row goes from 2 to 1; the last one stays at 3.
        EXPECT_EQ(navigation->viewControllers().size(),
                  gateCase.begins ? gateCase.depth - 1 : gateCase.depth);
    }
}

TEST_F(NavigationControllerTest, ASwipeBackLetGoKeepsTheScreenAndOneCarriedThroughPopsIt) {
    auto navigation = showNavigation();
    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    log_->clear();

    ASSERT_TRUE(navigation->beginInteractivePop());
    EXPECT_FALSE(navigation->beginInteractivePop()) << "one swipe at a time";
    navigation->updateInteractivePop(0.3);
    navigation->endInteractivePop(false);
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers(), (Controllers{screen(0), screen(1)}));
    EXPECT_EQ(screen(1)->parentViewController(), navigation);
    EXPECT_EQ(screen(1)->appearanceState(), AppearanceState::Appeared);
    EXPECT_EQ(screen(0)->appearanceState(), AppearanceState::Disappeared);
    EXPECT_EQ(titlesOf(navigation->navigationBar()->items()), (Events{"A", "B"}));
    // Letting go plays the appearance calls back: A is told to disappear again and B to appear
    // again. B never gets viewDidDisappear or didMoveToParent(nil), because it did not leave.
    EXPECT_EQ(*log_, (Events{"B.willMoveToParent(nil)", "B.viewWillDisappear", "A.viewWillAppear",
                             "A.viewWillDisappear", "A.viewDidDisappear", "B.viewWillAppear",
                             "B.viewDidAppear"}));

    log_->clear();
    ASSERT_TRUE(navigation->beginInteractivePop());
    navigation->updateInteractivePop(0.8);
    navigation->endInteractivePop(true);
    testing::runUntilIdle();
    EXPECT_EQ(navigation->viewControllers(), Controllers{screen(0)});
    EXPECT_EQ(screen(1)->parentViewController(), nullptr);
    // The same three opening entries as above, but now the disappearance and appearance complete,
    // and B's removal as a child is reported last.
    EXPECT_EQ(*log_, (Events{"B.willMoveToParent(nil)", "B.viewWillDisappear", "A.viewWillAppear",
                             "B.viewDidDisappear", "A.viewDidAppear", "B.didMoveToParent(nil)"}));
}

// Gives its own animator for pushes and records what the context held.
class PushAnimatorDelegate : public NavigationControllerDelegate,
                             public ViewControllerAnimatedTransitioning {
public:
    // Records every operation it is asked about, but offers an animator for pushes alone. Null
    // leaves the transition to the controller, which is why the pop in the test still completes.
    std::shared_ptr<ViewControllerAnimatedTransitioning>
    navigationControllerAnimationControllerForOperation(
        NavigationController&, NavigationControllerOperation operation,
        const std::shared_ptr<ViewController>&, const std::shared_ptr<ViewController>&) override {
        operations.push_back(operation);
        if (operation != NavigationControllerOperation::Push) {
            return nullptr;
        }
        // Shares ownership with the existing shared pointer while pointing at the animator side of
        // this object. A new shared pointer made from this alone would be a second owner and
        // delete the object twice.
        return std::shared_ptr<ViewControllerAnimatedTransitioning>(self.lock(), this);
    }
    double transitionDuration(const TransitionContext*) const override { return 0.5; }
    // Places the arriving view at its final frame and completes within the same call, with no real
    // animation. The completeTransition() call is what ends the transition, and it reports success
    // unless the transition was cancelled.
    void animateTransition(TransitionContext& context) override {
        from = context.viewControllerForKey(TransitionContextKey::From);
        to = context.viewControllerForKey(TransitionContextKey::To);
        finalFrame = context.finalFrameForViewController(to.get());
        context.containerView()->addSubview(context.viewForKey(TransitionContextKey::To));
        context.viewForKey(TransitionContextKey::To)->setFrame(finalFrame);
        context.completeTransition(!context.transitionWasCancelled());
    }

    // Weak, since a strong pointer to itself would keep the object alive for ever. Whoever makes
    // the delegate must set it before an animated push; otherwise the animator handed out would
    // own nothing.
    std::weak_ptr<PushAnimatorDelegate> self;
    std::vector<NavigationControllerOperation> operations;
    std::shared_ptr<ViewController> from, to;
    fnd::Rect finalFrame;
};

TEST_F(NavigationControllerTest, TheDelegateChoosesTheAnimatorOfAnimatedChanges) {
    auto navigation = showNavigation();
    auto delegate = std::make_shared<PushAnimatorDelegate>();
    delegate->self = delegate;
    navigation->setDelegate(delegate);

    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    EXPECT_TRUE(delegate->operations.empty()) << "an unanimated change asks nothing";

    navigation->pushViewController(screen(2), true);
    testing::runUntilIdle();
    navigation->popViewControllerAnimated(true);
    testing::runUntilIdle();
    EXPECT_EQ(delegate->operations,
              (std::vector<NavigationControllerOperation>{NavigationControllerOperation::Push,
                                                          NavigationControllerOperation::Pop}));
    // These still describe the push from B to C: the pop was given no animator from here, so
    // animateTransition() did not run again and overwrite them.
    EXPECT_EQ(delegate->from, screen(1));
    EXPECT_EQ(delegate->to, screen(2));
    EXPECT_EQ(delegate->finalFrame, navigation->contentFrameFor(*screen(2)));
    EXPECT_EQ(navigation->topViewController(), screen(1));
    EXPECT_EQ(screen(1)->appearanceState(), AppearanceState::Appeared);
}

TEST_F(NavigationControllerTest, TheTreeDumpShowsTheStack) {
    auto navigation = showNavigation();
    navigation->pushViewController(screen(1), false);
    testing::runUntilIdle();
    const std::string dump = testing::dumpTree(*window_);
    // The dump names classes, not titles, so two screens of the same class appear as the same name
    // twice.
    EXPECT_NE(dump.find("stack=[RecordingViewController, RecordingViewController]"),
              std::string::npos)
        << dump;
}

}  // namespace
}  // namespace ui
