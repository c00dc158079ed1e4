/*
 * Checks how screens are pushed, popped and embedded: which animator a change of screens gets, how
 * a swipe from the edge closes a screen, how a top screen refuses an operation, and how two
 * containers hold their content. The fixture registers fake screens under class names and can
 * install animators that carry a label, so a test reads the choice by name. Swipes and taps run on
 * simulated time: a test sends the input, advances the clock, drains the main queue and then looks
 * at the stack. The animator hooks are shared state and are cleared with the fixture.
 */
#include "app/kit/navigation/NavigationControllerDelegate.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/kit/navigation/ContainerViewController.h"
#include "app/kit/navigation/ExtendedNavigationController.h"
#include "app/kit/navigation/NavigationTransitionScreens.h"
#include "app/shell/app/navigation/OVContainerViewController.h"
#include "app/kit/uikit/controllers/TransitionAnimators.h"
#include "app/shell/app/testing/ScreenRegistration.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/ClassRegistration.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Stand-ins for the screens of later libraries, known to the transitions by class name.
template <int N>
class FakeScreen : public ui::ViewController {};
using CategoryPicker = FakeScreen<1>;
using TypePicker = FakeScreen<2>;
using AddTransaction = FakeScreen<3>;
using CategoryGrid = FakeScreen<4>;
using SubCategoryGrid = FakeScreen<5>;
using TransactionEditor = FakeScreen<6>;
using Chart = FakeScreen<7>;

// Carries a label and no animation of its own, so a test can tell which hook supplied the animator
// it got back.
class NamedAnimator : public BaseTransitionAnimator {
public:
    // The parameter hides the member of the same name: the outer name is the member, the inner one
    // the parameter that is moved into it.
    explicit NamedAnimator(std::string name) : name(std::move(name)) {}
    std::string name;
};

// Turns an animator into a word the table of cases can compare. Labelled animators answer with
// their label, the standard one with its direction, a missing one with "none" and one of another
// class with "other", so an unexpected result still shows in the failure text.
std::string nameOf(const std::shared_ptr<ui::ViewControllerAnimatedTransitioning>& animator) {
    if (auto named = std::dynamic_pointer_cast<NamedAnimator>(animator)) {
        return named->name;
    }
    if (auto standard =
            std::dynamic_pointer_cast<DefaultNavigationControllerTransitionAnimator>(animator)) {
        // Whatever is not a push counts as a pop here.
        return standard->operation() == NavigationOperation::Push ? "default push" : "default pop";
    }
    return animator ? "other" : "none";
}

// Keeps the window and the navigation delegate as members, so both outlive makeStack. Calling
// makeStack again within a test replaces them with new ones.
class NavigationContainersTest : public testing::UIKitTest {
protected:
    // Ties each fake type to the class name the transitions look for. The names have to match
    // exactly; a screen under a different name would be treated as an ordinary one and slide.
    NavigationContainersTest() {
        testing::registerScreen<CategoryPicker>("CategoryPickerViewController");
        testing::registerScreen<TypePicker>("TransactionTypePickerViewController");
        testing::registerScreen<AddTransaction>("AddTransactionViewController");
        testing::registerScreen<CategoryGrid>("CategoryViewController");
        testing::registerScreen<SubCategoryGrid>("SubCategoryCollectionViewController");
        testing::registerScreen<TransactionEditor>("TransactionViewController");
        testing::registerScreen<Chart>("BarPieChartViewController");
    }
    // The hooks installed by registerAnimators capture this fixture, while the current set is
    // shared beyond it. Clearing the set here keeps a later transition from calling into a
    // destroyed fixture.
    ~NavigationContainersTest() override { NavigationTransitionScreens::setCurrent({}); }

    // Has to be called by the test that wants the special animators; without it the delegate falls
    // back to the standard slides.
    void registerAnimators() {
        NavigationTransitionScreens screens;
        // Compares addresses, and reads the member when the hook is called and not when it is
        // made. A test may therefore create changingPicker after registering. While the member is
        // null, no screen matches.
        screens.openForChangeCategory = [this](const ui::ViewController& controller) {
            return &controller == changingPicker.get();
        };
        // Works like the hook above: the one screen stored in pickedSomething counts as having a
        // picked value.
        screens.hasPickedValue = [this](const ui::ViewController& controller) {
            return &controller == pickedSomething.get();
        };
        screens.categoryPickerOpenAnimator = [] { return std::make_shared<NamedAnimator>("open"); };
        screens.categoryPickerCloseAnimator = [] {
            return std::make_shared<NamedAnimator>("close");
        };
        screens.categoryToTransactionAnimator = [] {
            return std::make_shared<NamedAnimator>("to transaction");
        };
        // The one animator hook that receives the direction, so a single hook serves both ways
        // between charts.
        screens.barChartAnimator = [](NavigationOperation operation) {
            return std::make_shared<NamedAnimator>(
                operation == NavigationOperation::Push ? "chart push" : "chart pop");
        };
        // Installed as the last step, once the hooks above have been filled in.
        NavigationTransitionScreens::setCurrent(screens);
    }

    // A navigation controller in a 400 × 600 window holding `depth` plain screens, with a
    // navigation delegate installed as a screen installs it.
    std::shared_ptr<ui::NavigationController> makeStack(int depth) {
        window = ui::create<ui::Window>(fnd::Rect(0, 0, 400, 600));
        shell().setWindow(window);
        // The root counts towards depth, so the loop starts at 1: a depth of 2 pushes one more
        // screen, and a depth of 1 pushes none.
        auto navigation = ui::create<ui::NavigationController>(ui::create<ui::ViewController>());
        for (int i = 1; i < depth; ++i) {
            navigation->pushViewController(ui::create<ui::ViewController>(), false);
        }
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        // Created after the pushes, so the delegate plays no part in building the stack. It learns
        // its navigation controller first and is then installed as that controller's delegate.
        navigationDelegate = ui::create<NavigationControllerDelegate>();
        navigationDelegate->setNavigationController(navigation);
        navigation->setDelegate(navigationDelegate);
        window->layoutIfNeeded();
        // Runs work that showing the window and installing the delegate left on the main queue, so
        // a test starts from a settled stack.
        fnd::testing::drainMainQueue();
        return navigation;
    }

    std::shared_ptr<ui::ViewController> changingPicker;
    std::shared_ptr<ui::ViewController> pickedSomething;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<NavigationControllerDelegate> navigationDelegate;
};

TEST_F(NavigationContainersTest, AnimatorsFollowTheScreensOnBothSides) {
    // Comes before changingPicker and pickedSomething are created, which works because the hooks
    // look at those members only when they are asked.
    registerAnimators();
    auto picker = ui::create<CategoryPicker>();
    changingPicker = ui::create<CategoryPicker>();
    auto types = ui::create<TypePicker>();
    auto add = ui::create<AddTransaction>();
    auto grid = ui::create<CategoryGrid>();
    auto subGrid = ui::create<SubCategoryGrid>();
    auto editor = ui::create<TransactionEditor>();
    auto chart = ui::create<Chart>();
    auto otherChart = ui::create<Chart>();
    auto plain = ui::create<ui::ViewController>();
    pickedSomething = ui::create<SubCategoryGrid>();

    using Op = ui::NavigationControllerOperation;
    // Holds the screens by reference, so the pointers created above must stay alive until the loop
    // has finished.
    struct Case {
        const char* name;
        ui::ViewController& from;
        ui::ViewController& to;
        Op operation;
        std::string animator;
    };
    // The two rows between grids give "open" for a pop and "close" for a push, so the pair of
    // screens matters there and not the direction. Two other pairs of rows use the same classes
    // with different outcomes: a picker that is changing a category, and a sub grid with nothing
    // picked, both fall back to the slide.
    const Case cases[] = {
        {"picker to a grid opens", *picker, *grid, Op::Push, "open"},
        {"type picker to a sub grid opens", *types, *subGrid, Op::Push, "open"},
        {"new transaction to a grid opens", *add, *grid, Op::Push, "open"},
        {"a grid back to the picker closes", *grid, *picker, Op::Pop, "close"},
        {"a sub grid back to the new transaction closes", *subGrid, *add, Op::Pop, "close"},
        {"a picker changing a category does not open", *changingPicker, *grid, Op::Push,
         "default push"},
        {"a picked value goes to the editor", *pickedSomething, *editor, Op::Push,
         "to transaction"},
        {"nothing picked: the ordinary slide", *subGrid, *editor, Op::Push, "default push"},
        {"a sub grid to a grid opens", *subGrid, *grid, Op::Pop, "open"},
        {"a grid to a sub grid closes", *grid, *subGrid, Op::Push, "close"},
        {"chart to chart, push", *chart, *otherChart, Op::Push, "chart push"},
        {"chart to chart, pop", *otherChart, *chart, Op::Pop, "chart pop"},
        {"other screens slide", *plain, *chart, Op::Push, "default push"},
        {"other screens slide back", *chart, *plain, Op::Pop, "default pop"},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // The choice needs only the operation and the two screens, so no window or stack is built
        // for this test.
        EXPECT_EQ(nameOf(NavigationControllerDelegate::animatorForTransition(each.operation,
                                                                             each.from, each.to)),
                  each.animator);
    }

    // Until the screens' libraries register, every change slides.
    NavigationTransitionScreens::setCurrent({});
    // The same pair gave "open" in the first row. With the hooks emptied it has to slide, and the
    // call must cope with hooks that are not set.
    EXPECT_EQ(nameOf(NavigationControllerDelegate::animatorForTransition(Op::Push, *picker, *grid)),
              "default push");
}

TEST_F(NavigationContainersTest, TheEdgeRecognizerSitsOnTheLeadingEdgeAndMovesWithTheLayout) {
    auto navigation = makeStack(2);
    auto recognizer = navigationDelegate->popRecognizer();
    // This pointer is held to the end of the test. The old recognizer therefore stays alive and
    // its address cannot be reused, which makes the later comparisons with the new one reliable.
    ASSERT_TRUE(recognizer);
    EXPECT_EQ(recognizer->edges(), ui::RectEdges::Left);
    // The recognizer was added last, so it stands at the end of the view's list.
    EXPECT_EQ(navigation->view()->gestureRecognizers().back(), recognizer);

    auto environment = ui::Environment::phone();
    environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
    setEnvironment(environment);
    // The new direction is in place before this call, which builds a new recognizer for the edge
    // that now leads. The old one is replaced and not altered.
    navigationDelegate->replaceGestureRecognizer();
    ASSERT_TRUE(navigationDelegate->popRecognizer());
    EXPECT_NE(navigationDelegate->popRecognizer(), recognizer);
    EXPECT_EQ(navigationDelegate->popRecognizer()->edges(), ui::RectEdges::Right);
    // Counts how often the new recognizer appears in the view. It has to be exactly once, and the
    // old one must be gone, or two recognizers would answer the same swipe.
    size_t installed = 0;
    for (const auto& each : navigation->view()->gestureRecognizers()) {
        installed += std::dynamic_pointer_cast<ui::ScreenEdgePanGestureRecognizer>(each) ==
                     navigationDelegate->popRecognizer();
        EXPECT_NE(each, recognizer);
    }
    EXPECT_EQ(installed, 1u);
}

// Compares swipes that differ in speed, direction and in whether the screen may close, each on a
// fresh stack of two screens in a window 400 wide.
TEST_F(NavigationContainersTest, ASwipeFinishesOrCancelsByItsVelocity) {
    struct Case {
        const char* name;
        bool rightToLeft;
        // Swipes start 5 points from the leading edge: at 5 when reading left to right, at 395
        // when reading right to left.
        double startX;
        double moveX;
        // Rests the finger before lifting it, so the swipe covers the same distance but has no
        // speed left at release.
        bool holdAtEnd;
        bool canClose;
        bool popped;
    };
    // Ten moves in 0.25 s: the release velocity is four times the whole move a second.
    const Case cases[] = {
        {"left to right, moving on", false, 5, 100, false, true, true},
        {"left to right, resting at the end", false, 5, 100, true, true, false},
        {"right to left, 250 a second", true, 395, -62.5, false, true, true},
        {"right to left, 150 a second", true, 395, -37.5, false, true, false},
        {"a screen that cannot close stays", false, 5, 100, false, false, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto environment = ui::Environment::phone();
        // Set before makeStack, because the recognizer takes its edge from the direction in force
        // when it is installed.
        environment.layoutDirection = each.rightToLeft
                                          ? ui::UserInterfaceLayoutDirection::RightToLeft
                                          : ui::UserInterfaceLayoutDirection::LeftToRight;
        setEnvironment(environment);
        auto navigation = makeStack(2);
        auto top = navigation->topViewController();
        // Answers that it cannot close. Unlike a screen barred from swiping, which a later test
        // covers, it is asked through the ControllerAnswering interface.
        struct Refusing : ui::ViewController, ControllerAnswering {
            bool canClose() const override { return false; }
        };
        // Swaps the plain top screen for the refusing one without animation. The stack is two deep
        // again, so the expected counts below hold for this row too.
        if (!each.canClose) {
            navigation->popViewControllerAnimated(false);
            top = ui::create<Refusing>();
            navigation->pushViewController(top, false);
            fnd::testing::drainMainQueue();
        }
        // Moves level at half the window's height, in ten steps over a quarter of a second.
        ui::testing::panAt(window, {each.startX, 300}, {each.startX + each.moveX, 300},
                           {10, 0.25, each.holdAtEnd});
        // Gives the finishing or cancelling animation two seconds to run out; the drain then runs
        // whatever its end has queued.
        ui::testing::advance(2);
        fnd::testing::drainMainQueue();
        EXPECT_EQ(navigation->viewControllers().size(), each.popped ? 1u : 2u);
        // Counting screens alone would not show which one is left, so the screen on top is
        // compared with the one from before the swipe.
        EXPECT_EQ(navigation->topViewController() == top, !each.popped);
        // A finished and a cancelled swipe must both leave the delegate without an interaction or
        // a remembered screen, so that the next change starts afresh.
        EXPECT_FALSE(navigationDelegate->interactionController());
        EXPECT_FALSE(navigationDelegate->topController());
    }
}

TEST_F(NavigationContainersTest, AScreenThatRefusesTheSwipeKeepsTheGestureFromBeginning) {
    auto navigation = makeStack(2);
    // Marks the screen itself, so the refusal takes effect at the start of the gesture. The swipe
    // below covers 195 points and would otherwise be a plain attempt to go back.
    UIViewControllerOrvane::setCanPopBySwipe(*navigation->topViewController(), false);
    ui::testing::panAt(window, {5, 300}, {200, 300});
    ui::testing::advance(2);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_FALSE(navigationDelegate->interactionController());
}

// The first argument is the recognizer being asked about. The answer is yes for the delegate's own
// recognizer and no when the same two are passed the other way round.
TEST_F(NavigationContainersTest, OnlyTheEdgeRecognizerRecognizesWithOthers) {
    makeStack(2);
    auto other = ui::create<ui::PanGestureRecognizer>();
    EXPECT_TRUE(
        navigationDelegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
            *navigationDelegate->popRecognizer(), *other));
    EXPECT_FALSE(
        navigationDelegate->gestureRecognizerShouldRecognizeSimultaneouslyWithGestureRecognizer(
            *other, *navigationDelegate->popRecognizer()));
    // The conditions on beginning concern the edge recognizer; a foreign one is let through.
    EXPECT_TRUE(navigationDelegate->gestureRecognizerShouldBegin(*other));
}

// Writes down the callbacks of a navigation delegate and of a container in one list, so their
// order can be compared. Entries hold the screen's title, so screens under test need titles that
// tell them apart; the prefix "container" marks the second source.
class ShowRecorder : public ui::NavigationControllerDelegate,
                     public ContainerViewControllerDelegate,
                     public ViewControllerDelegate {
public:
    void navigationControllerWillShowViewController(ui::NavigationController& /*navigation*/,
                                                    ui::ViewController& controller,
                                                    bool /*animated*/) override {
        calls.push_back("will " + controller.title());
    }
    void navigationControllerDidShowViewController(ui::NavigationController& /*navigation*/,
                                                   ui::ViewController& controller,
                                                   bool /*animated*/) override {
        calls.push_back("did " + controller.title());
    }
    void containerViewControllerWillShowViewController(ContainerViewController& /*container*/,
                                                       ui::ViewController& controller,
                                                       bool /*animated*/) override {
        calls.push_back("container will " + controller.title());
    }
    void containerViewControllerDidShowViewController(ContainerViewController& /*container*/,
                                                      ui::ViewController& controller,
                                                      bool /*animated*/) override {
        calls.push_back("container did " + controller.title());
    }
    // Dismissal is not part of what these tests compare, so it leaves no entry.
    void viewControllerDidDismiss(ViewController& /*controller*/) override {}
    std::vector<std::string> calls;
};

TEST_F(NavigationContainersTest, ShowCallbacksReachTheScreensDelegate) {
    // makeStack drains the queue before it returns, so callbacks for the root are over before the
    // recorder is attached.
    auto navigation = makeStack(1);
    auto recorder = std::make_shared<ShowRecorder>();
    navigationDelegate->setDelegate(recorder);
    auto next = ui::create<ui::ViewController>();
    next->setTitle("Next");
    navigation->pushViewController(next, false);
    fnd::testing::drainMainQueue();
    // Both callbacks are passed on once each, first "will" and then "did", even for a push without
    // animation.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"will Next", "did Next"}));
}

// Makes a plain screen that can be recognised by its title in the stack and in recorded calls.
std::shared_ptr<ui::ViewController> titled(const std::string& title) {
    auto controller = ui::create<ui::ViewController>();
    controller->setTitle(title);
    return controller;
}

TEST_F(NavigationContainersTest, TheBackItemReturnsToTheRootAndCodePopsOneScreen) {
    auto navigation = ui::create<ExtendedNavigationController>(titled("Root"));
    window = ui::create<ui::Window>(fnd::Rect(0, 0, 400, 600));
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    navigation->pushViewController(titled("Two"), false);
    navigation->pushViewController(titled("Three"), false);
    // Checked before the queue is drained: pushes without animation must have cleared the flag by
    // the time they return.
    EXPECT_FALSE(navigation->perfromingOperation());
    fnd::testing::drainMainQueue();

    // The stack is Root, Two, Three. One tap has to leave Root alone and skip Two, while the pop
    // from code further down takes off only Three.
    navigation->navigationBar()->tapBackButton();
    // The return from the tap is animated, so the clock has to move before the stack is read.
    ui::testing::advance(1);
    fnd::testing::drainMainQueue();
    ASSERT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(navigation->topViewController()->title(), "Root");
    EXPECT_FALSE(navigation->perfromingOperation());

    navigation->pushViewController(titled("Two"), false);
    navigation->pushViewController(titled("Three"), false);
    // Returns the screen that was taken off, not the one that now shows.
    auto popped = navigation->popViewControllerAnimated(false);
    ASSERT_TRUE(popped);
    EXPECT_EQ(popped->title(), "Three");
    EXPECT_EQ(navigation->topViewController()->title(), "Two");
    EXPECT_FALSE(navigation->perfromingOperation());
}

// Refuses one kind of operation at a time and notes what it was asked. The navigation controller
// consults it while it is the top screen.
class RefusingScreen : public ui::ViewController, public ExtendedNavigationOperationVeto {
public:
    bool extendedNavigationController(ExtendedNavigationController& /*navigation*/,
                                      int64_t operation) override {
        // Noted before the answer is given, so refused requests are in the list as well.
        asked.push_back(operation);
        return operation != refused;
    }
    // Tests set this to the code of the operation to turn down; changing it lets the earlier kind
    // through again.
    int64_t refused = 0;
    std::vector<int64_t> asked;
};

TEST_F(NavigationContainersTest, TheTopScreenMayRefusePushesAndPops) {
    auto navigation = ui::create<ExtendedNavigationController>(titled("Root"));
    auto top = ui::create<RefusingScreen>();
    // The root does not implement the veto, so this push goes through without being asked about.
    navigation->pushViewController(top, false);

    // Going back is tried in four ways: one screen, to the root, to a given screen, and through
    // the bar's back item. Each must ask the top screen and report the refusal in its own form:
    // null, an empty list or false.
    top->refused = ExtendedNavigationController::kOperationPop;
    EXPECT_EQ(navigation->popViewControllerAnimated(false), nullptr);
    EXPECT_TRUE(navigation->popToRootViewControllerAnimated(false).empty());
    EXPECT_TRUE(
        navigation->popToViewController(navigation->viewControllers().front(), false).empty());
    EXPECT_FALSE(navigation->navigationBarShouldPopItem(*navigation->navigationBar(),
                                                        *top->navigationItem()));
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    top->refused = ExtendedNavigationController::kOperationPush;
    navigation->pushViewController(titled("Refused"), false);
    EXPECT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_EQ(top->asked.back(), ExtendedNavigationController::kOperationPush);
    // A refused push must not leave the controller marked as busy with an operation.
    EXPECT_FALSE(navigation->perfromingOperation());

    // Only pushes are refused by now, so the same screen lets itself be popped.
    EXPECT_TRUE(navigation->popViewControllerAnimated(false));
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(NavigationContainersTest, AContainerRunsItsOwnHiddenBarStack) {
    auto container = ui::create<ContainerViewController>();
    auto recorder = std::make_shared<ShowRecorder>();
    container->setDelegate(recorder);
    window = ui::create<ui::Window>(fnd::Rect(0, 0, 400, 600));
    window->setRootViewController(container);
    window->makeKeyAndVisible();
    // Read after the window has become visible, when the container's view and the stack inside it
    // exist.
    auto navigation = container->internalNavigationController();
    ASSERT_TRUE(navigation);
    EXPECT_TRUE(navigation->isNavigationBarHidden());
    EXPECT_FALSE(navigation->navigationBar()->isTranslucent());
    EXPECT_EQ(navigation->view()->superview(), container->view());
    EXPECT_EQ(navigation->view()->frame(), container->view()->bounds());
    // The inner stack's view sits inside the container's view, yet the controller has no parent:
    // it is not one of the container's child controllers.
    EXPECT_EQ(navigation->parentViewController(), nullptr);

    navigation->pushViewController(titled("First"), false);
    navigation->pushViewController(titled("Second"), false);
    fnd::testing::drainMainQueue();
    // The items follow the order of the stack, with the bottom screen first.
    const auto items = container->navigationItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], container->viewControllers()[0]->navigationItem());
    EXPECT_EQ(items[1], container->viewControllers()[1]->navigationItem());

    // Calls the delegate method directly, with null for both screens, so the operation alone has
    // to decide: a push zooms forwards and a pop runs the same animator in reverse.
    auto zoomIn = std::dynamic_pointer_cast<ZoomAnimatedTransitioning>(
        container->navigationControllerAnimationControllerForOperation(
            *navigation, ui::NavigationControllerOperation::Push, nullptr, nullptr));
    auto zoomOut = std::dynamic_pointer_cast<ZoomAnimatedTransitioning>(
        container->navigationControllerAnimationControllerForOperation(
            *navigation, ui::NavigationControllerOperation::Pop, nullptr, nullptr));
    ASSERT_TRUE(zoomIn && zoomOut);
    EXPECT_FALSE(zoomIn->isReverse());
    EXPECT_TRUE(zoomOut->isReverse());

    // The drain above has let the callbacks of both pushes arrive, so clearing here leaves only
    // those of the pop.
    recorder->calls.clear();
    container->popViewControllerAnimated(false);
    fnd::testing::drainMainQueue();
    EXPECT_EQ(container->viewControllers().size(), 1u);
    // The callbacks name the screen that comes back into view, not the one that was popped.
    EXPECT_EQ(recorder->calls,
              (std::vector<std::string>{"container will First", "container did First"}));
}

TEST_F(NavigationContainersTest, APlainContainerEmbedsItsContentFillingIt) {
    auto content = titled("Content");
    auto container = ui::create<OVContainerViewController>(content);
    // Embedding happens while the view loads, so parent and superview can be checked without a
    // window.
    container->loadViewIfNeeded();
    EXPECT_EQ(content->parentViewController(), container);
    EXPECT_EQ(content->view()->superview(), container->view());
    // The content is placed by constraints, so its frame follows the container only after a layout
    // pass, which is why layoutIfNeeded comes before the frame is compared.
    EXPECT_FALSE(content->view()->translatesAutoresizingMaskIntoConstraints());
    container->view()->setFrame(fnd::Rect(0, 0, 320, 480));
    container->view()->layoutIfNeeded();
    EXPECT_EQ(content->view()->frame(), fnd::Rect(0, 0, 320, 480));

    // A container without content has to load its view all the same and simply has no child.
    auto empty = ui::create<OVContainerViewController>();
    empty->loadViewIfNeeded();
    EXPECT_TRUE(empty->childViewControllers().empty());
}

}  // namespace
}  // namespace orv
