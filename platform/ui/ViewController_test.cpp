/*
 * Checks view controllers on a simulated device: view loading, the order of appearance calls,
 * containment, changes of traits and size, the status bar, previewing and titles. The tests of
 * call order let recording controllers write into one shared log, bring them on screen, clear the
 * log, make a change and compare the entire list, so an extra, missing or swapped call fails as
 * surely as a wrong one. Transitions that may end later are drained with runUntilIdle before their
 * results are read. Layouts, load hooks, the application and the animation log are reached through
 * static calls, so tests undo or clear what they put there.
 */
#include "platform/ui/ViewController.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PresentationController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/LifeCycleRecorder.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace ui {
namespace {

using testing::EventLog;
using testing::RecordingNavigationController;
using testing::RecordingViewController;
using Events = std::vector<std::string>;

// A new fixture is built for each test, so controllers, log and window never carry over from one
// test to the next.
class ViewControllerTest : public ::testing::Test {
protected:
    // Has to stay the first member: members are built in order of declaration and destroyed in
    // reverse, so the window below is created and released while this scope is in force.
    testing::EnvironmentScope scope_;
    // A shared handle: copies given to controllers and captured by lambdas append to the same list
    // that the test reads through log_.
    EventLog log_ = testing::makeEventLog();
    std::shared_ptr<Window> window_ = create<Window>();

    // Layout calls are recorded on request, so that the expected lists of other tests need not
    // name every layout pass.
    std::shared_ptr<RecordingViewController> screen(const std::string& name,
                                                    bool recordsLayout = false) {
        return create<RecordingViewController>(name, log_, recordsLayout);
    }
};

// The order of the appearance calls is the contract every screen builds
// on: the leaving controller's will-, the arriving one's will-, then the
// did- calls in the same order, after the arriving view was loaded.
struct AppearanceCase {
    // Goes into the trace of the loop below, which is how a failure tells the row it came from.
    const char* name;
    bool animated;
    // Brings the stack to the starting point (not recorded).
    std::function<void(RecordingNavigationController&,
                       std::vector<std::shared_ptr<ViewController>>&)>
        prepare;
    // The change whose calls are recorded; it may record its completion.
    std::function<void(RecordingNavigationController&,
                       std::vector<std::shared_ptr<ViewController>>&, EventLog)>
        change;
    // Compared as an entire list, in order, after the trait reports have been taken out.
    Events expected;
};

// Each row starts from a visible navigation controller with A as its root; B is there to be pushed
// and C to be presented. A null `prepare` keeps that starting point.
TEST_F(ViewControllerTest, AppearanceCallsComeInThePlatformsOrder) {
    // Also serves as the preparation of the pop row, which pushes B without animation and so
    // starts from the stack A, B. Both push rows expect the same list: animation may move the
    // calls in time but must not reorder them.
    auto push = [](RecordingNavigationController& navigation, auto& screens, bool animated) {
        navigation.pushViewController(screens[1], animated);
    };
    // The style is set before presenting because the presentation starts with the call below. The
    // completion holds its own copy of the log handle, since it can run after this lambda has
    // returned.
    auto present = [](RecordingNavigationController& navigation, auto& screens, EventLog log,
                      ModalPresentationStyle style) {
        screens[2]->setModalPresentationStyle(style);
        navigation.presentViewController(screens[2], true, [log] { log->push_back("completion"); });
    };
    // Read the pop row as an example: B and A get their will- calls, then B and A their did-
    // calls, and B's two parent calls with nil enclose them. The navigation delegate's willShow
    // and didShow come at the outer end of the showing, after the first parent call and after the
    // last one.
    const std::vector<AppearanceCase> cases = {
        {"push animated",
         true,
         nullptr,
         [&](auto& navigation, auto& screens, EventLog) { push(navigation, screens, true); },
         {"B.willMoveToParent", "B.viewDidLoad", "nav.willShow B", "A.viewWillDisappear",
          "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear", "B.didMoveToParent",
          "nav.didShow B"}},
        {"push without animation",
         false,
         nullptr,
         [&](auto& navigation, auto& screens, EventLog) { push(navigation, screens, false); },
         {"B.willMoveToParent", "B.viewDidLoad", "nav.willShow B", "A.viewWillDisappear",
          "B.viewWillAppear", "A.viewDidDisappear", "B.viewDidAppear", "B.didMoveToParent",
          "nav.didShow B"}},
        {"pop animated",
         true,
         [&](auto& navigation, auto& screens) { push(navigation, screens, false); },
         [](auto& navigation, auto&, EventLog) { navigation.popViewControllerAnimated(true); },
         {"B.willMoveToParent(nil)", "nav.willShow A", "B.viewWillDisappear", "A.viewWillAppear",
          "B.viewDidDisappear", "A.viewDidAppear", "B.didMoveToParent(nil)", "nav.didShow A"}},
        {"present full screen",
         true,
         nullptr,
         [&](auto& navigation, auto& screens, EventLog log) {
             // A full screen presentation takes the presenter off the screen, so the navigation
             // controller and its top controller A both disappear, the container before its child
             // in each phase.
             present(navigation, screens, log, ModalPresentationStyle::FullScreen);
         },
         {"C.viewDidLoad", "nav.viewWillDisappear", "A.viewWillDisappear", "C.viewWillAppear",
          "nav.viewDidDisappear", "A.viewDidDisappear", "C.viewDidAppear", "completion"}},
        {"present as a sheet leaves the presenter alone",
         true,
         nullptr,
         [&](auto& navigation, auto& screens, EventLog log) {
             // Automatic ends up as a sheet here. The presenter stays visible beneath it, so
             // neither the navigation controller nor A may appear in the list.
             present(navigation, screens, log, ModalPresentationStyle::Automatic);
         },
         {"C.viewDidLoad", "C.viewWillAppear", "C.viewDidAppear", "completion"}},
        {"dismiss full screen",
         true,
         [&](auto& navigation, auto& screens) {
             // Presents directly instead of through `present`, which needs a log that `prepare` is
             // not given.
             screens[2]->setModalPresentationStyle(ModalPresentationStyle::FullScreen);
             navigation.presentViewController(screens[2], false, nullptr);
         },
         [](auto& navigation, auto&, EventLog log) {
             // Asked of the presenter, while the sheet row below asks the presented controller;
             // either side can end the presentation.
             navigation.dismissViewControllerAnimated(true,
                                                      [log] { log->push_back("completion"); });
         },
         {"C.viewWillDisappear", "nav.viewWillAppear", "A.viewWillAppear", "C.viewDidDisappear",
          "nav.viewDidAppear", "A.viewDidAppear", "completion"}},
        {"dismiss a sheet",
         true,
         [&](auto& navigation, auto& screens) {
             // No style is set, so this relies on the default one giving a sheet; were it full
             // screen, the dismissal would also bring appearance calls of the presenter.
             navigation.presentViewController(screens[2], false, nullptr);
         },
         [](auto&, auto& screens, EventLog log) {
             // Asked of the presented controller itself.
             screens[2]->dismissViewControllerAnimated(true,
                                                       [log] { log->push_back("completion"); });
         },
         {"C.viewWillDisappear", "C.viewDidDisappear", "completion"}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Hides nothing of the fixture's but the name of its scope. Being the first local of the
        // iteration, it outlives the row's controllers and window, which are destroyed before it.
        testing::EnvironmentScope scope;
        auto log = testing::makeEventLog();
        std::vector<std::shared_ptr<ViewController>> screens = {
            create<RecordingViewController>("A", log), create<RecordingViewController>("B", log),
            create<RecordingViewController>("C", log)};
        auto navigation = create<RecordingNavigationController>("nav", log, screens[0]);
        auto window = create<Window>();
        window->setRootViewController(navigation);
        // The window must be visible before the change is made, because controllers in a hidden
        // window get no appearance calls.
        window->makeKeyAndVisible();
        if (testCase.prepare) {
            testCase.prepare(*navigation, screens);
        }
        // Lets the first appearance and the preparation finish before the log is cleared;
        // otherwise their late did- calls could land among the recorded ones.
        testing::runUntilIdle();
        log->clear();
        testCase.change(*navigation, screens, log);
        // An animated change sends its did- calls and its completion when the animation ends, so
        // the queue is drained before the comparison.
        testing::runUntilIdle();
        // The traits' first report is another test's concern.
        std::erase_if(*log, [](const std::string& event) {
            // Matches the report with and without "(nil)". In the push rows, for example, B's
            // first trait report would otherwise stand among its appearance calls.
            return event.find("traitCollection") != std::string::npos;
        });
        // EXPECT rather than ASSERT, so one failing row does not keep the later ones from running.
        EXPECT_EQ(*log, testCase.expected);
    }
}

TEST_F(ViewControllerTest, ViewLoadsOnceWithTheHooksBetweenLoadViewAndViewDidLoad) {
    auto controller = screen("A");
    // Hooks are registered for the class, not for one controller, and the token is what takes this
    // one out again.
    const int token = ViewController::addLoadViewHook([this](ViewController& loaded) {
        // viewIfLoaded does not start a load, so a "yes" means the view was already in place when
        // the hook ran.
        log_->push_back("hook sees a view: " + std::string(loaded.viewIfLoaded() ? "yes" : "no"));
    });
    EXPECT_FALSE(controller->isViewLoaded());
    // The first request for the view loads it. The second one below must return the same object,
    // and the single viewDidLoad in the log confirms that nothing was loaded again.
    auto view = controller->view();
    EXPECT_EQ(controller->view(), view);
    EXPECT_EQ(view->owningViewController(), controller);
    EXPECT_EQ(view->frame(), Environment::current().screenBounds());
    // The hook captures the fixture, so it must not stay registered past this test: a later load
    // would call it with a dangling pointer.
    ViewController::removeLoadViewHook(token);
    EXPECT_EQ(*log_, (Events{"hook sees a view: yes", "A.viewDidLoad"}));
    // The view's next responder is its controller.
    EXPECT_EQ(view->nextResponder(), controller);
}

// The controllers are given the layout's name when created and look it up when their view is first
// asked for. Three outcomes are covered: the builder sets the view, the builder only returns
// objects, and no layout has that name.
TEST_F(ViewControllerTest, LayoutNamedAfterTheClassMakesTheView) {
    Layouts::add("ProfileScreen", [](LayoutContext& context) -> Layouts::TopLevelObjects {
        auto root = context.make<View>(fnd::Rect(0, 0, 320, 480));
        root->setAccessibilityIdentifier("profile");
        // A builder that sets the owner's view, as the outlet would.
        if (auto owner = context.ownerAs<ViewController>()) {
            owner->setView(root);
        }
        return {root};
    });
    // The plain object comes first on purpose: the controller has to pass over it to find the
    // view. The 10 by 10 frame then shows which object was taken and that it was not resized to
    // the screen.
    Layouts::add("LooseLayout", [](LayoutContext& context) -> Layouts::TopLevelObjects {
        return {context.make<Object>(), context.make<View>(fnd::Rect(0, 0, 10, 10))};
    });
    auto fromLayout = create<ViewController>("ProfileScreen");
    EXPECT_EQ(fromLayout->view()->accessibilityIdentifier(), "profile");
    EXPECT_TRUE(fromLayout->view()->isFromLayout());
    // Without the outlet set, the layout's first view becomes the view.
    auto loose = create<ViewController>("LooseLayout");
    EXPECT_EQ(loose->view()->frame(), fnd::Rect(0, 0, 10, 10));
    // A missing layout leaves a plain view.
    auto missing = create<ViewController>("NoSuchLayout");
    EXPECT_EQ(missing->view()->frame(), Environment::current().screenBounds());
    // The registry outlives the test, so both names are taken out again.
    Layouts::remove("ProfileScreen");
    Layouts::remove("LooseLayout");
}

TEST_F(ViewControllerTest, WindowRootAppearsWithTheWindowAndIsLaidOutBeforeDidAppear) {
    auto root = screen("root", true);
    window_->setRootViewController(root);
    // Setting the root loads its view at once, but the appearance calls wait until the window is
    // shown.
    EXPECT_EQ(*log_, Events{"root.viewDidLoad"}) << "a hidden window shows nothing";
    window_->makeKeyAndVisible();
    // Traits come first, so viewWillAppear can already rely on them, and the layout pass falls
    // between the two appearance calls, so viewDidAppear sees final frames.
    EXPECT_EQ(*log_, (Events{"root.viewDidLoad", "root.traitCollectionDidChange(nil)",
                             "root.viewWillAppear", "root.viewWillLayoutSubviews",
                             "root.viewDidLayoutSubviews", "root.viewDidAppear"}));
    EXPECT_EQ(root->view()->frame(), window_->bounds());
    EXPECT_EQ(root->appearanceState(), AppearanceState::Appeared);

    log_->clear();
    auto other = screen("other");
    window_->setRootViewController(other);
    // Unlike in a push, the calls of the two controllers do not interleave: the old root has left
    // completely before the new one even loads its view.
    EXPECT_EQ(*log_, (Events{"root.viewWillDisappear", "root.viewDidDisappear", "other.viewDidLoad",
                             "other.traitCollectionDidChange(nil)", "other.viewWillAppear",
                             "other.viewDidAppear"}));
    log_->clear();
    // Hiding the window makes its root disappear although it remains the root.
    window_->setHidden(true);
    EXPECT_EQ(*log_, (Events{"other.viewWillDisappear", "other.viewDidDisappear"}));
}

TEST_F(ViewControllerTest, ChildrenAppearWithTheirParentOrAsTheirViewJoinsIt) {
    auto parent = screen("parent");
    auto early = screen("early");
    // addChildViewController sends willMoveToParent itself, whereas didMoveToParent is left to the
    // caller once the view is in place. Leaving goes the other way round, as the end of this test
    // shows.
    parent->addChildViewController(early);
    parent->view()->addSubview(early->view());
    early->didMoveToParentViewController(parent.get());
    window_->setRootViewController(parent);
    log_->clear();
    window_->makeKeyAndVisible();
    // Parent and child go through the phases together: both will- calls, then both did- calls,
    // with the parent first each time.
    EXPECT_EQ(*log_, (Events{"parent.traitCollectionDidChange(nil)", "parent.viewWillAppear",
                             "early.traitCollectionDidChange(nil)", "early.viewWillAppear",
                             "parent.viewDidAppear", "early.viewDidAppear"}));

    // A child added to a parent on screen appears as its view joins.
    log_->clear();
    auto late = screen("late");
    parent->addChildViewController(late);
    // Asking for the view loads it, and adding it to a visible parent makes the child appear
    // before this line returns, thus ahead of didMoveToParent.
    parent->view()->addSubview(late->view());
    late->didMoveToParentViewController(parent.get());
    EXPECT_EQ(*log_, (Events{"late.willMoveToParent", "late.viewDidLoad",
                             "late.traitCollectionDidChange(nil)", "late.viewWillAppear",
                             "late.viewDidAppear", "late.didMoveToParent"}));
    log_->clear();
    // The caller announces the removal, taking the view out causes the disappearance, and
    // removeFromParentViewController sends the closing didMoveToParent(nil).
    late->willMoveToParentViewController(nullptr);
    late->view()->removeFromSuperview();
    late->removeFromParentViewController();
    EXPECT_EQ(*log_, (Events{"late.willMoveToParent(nil)", "late.viewWillDisappear",
                             "late.viewDidDisappear", "late.didMoveToParent(nil)"}));
    EXPECT_EQ(parent->childViewControllers().size(), 1u);
    EXPECT_EQ(late->parentViewController(), nullptr);
}

TEST_F(ViewControllerTest, UpdateViewConstraintsRunsForTheView) {
    struct Constrained : ViewController {
        int updates = 0;
        void updateViewConstraints() override {
            ++updates;
            ViewController::updateViewConstraints();
        }
    };
    auto controller = create<Constrained>();
    window_->setRootViewController(controller);
    window_->makeKeyAndVisible();
    controller->view()->setNeedsUpdateConstraints();
    controller->view()->setNeedsLayout();
    controller->view()->layoutIfNeeded();
    // Counts from the creation of the controller, so showing the window must not have added an
    // update of its own.
    EXPECT_EQ(controller->updates, 1);
}

TEST_F(ViewControllerTest, EnvironmentChangeTellsSizesAndTraitsWithACoordinator) {
    struct Rotating : RecordingViewController {
        using RecordingViewController::RecordingViewController;
        fnd::Size size;
        void viewWillTransitionToSize(
            const fnd::Size& newSize,
            const std::shared_ptr<TransitionCoordinator>& coordinator) override {
            RecordingViewController::viewWillTransitionToSize(newSize, coordinator);
            size = newSize;
            // The first block runs within the size change's animation and the second when it ends.
            // The tag 7 therefore proves two things: the completion ran, and the coordinator did
            // not report a cancelled change.
            coordinator->animateAlongsideTransition(
                [this](const TransitionCoordinator&) { view()->setAlpha(0.5); },
                [this](const TransitionCoordinator& context) {
                    viewIfLoaded()->setTag(context.isCancelled() ? 0 : 7);
                });
        }
    };
    testing::EnvironmentScope pad(Environment::pad());
    auto root = create<Rotating>("root", log_);
    auto child = screen("child");
    root->addChildViewController(child);
    root->view()->addSubview(child->view());
    // Replaces the fixture's window, which was created before the pad environment came into force.
    window_ = create<Window>();
    window_->setRootViewController(root);
    window_->makeKeyAndVisible();
    log_->clear();
    // The log is shared, so it is emptied here to make its front entry the one of the size change.
    AnimationLog::shared().clear();

    // Narrows the pad to 320 points and makes its width compact, so that both the size and the
    // traits change in one step.
    Environment split = Environment::pad();
    split.screenSize = {320, 1024};
    split.horizontalSizeClass = UserInterfaceSizeClass::Compact;
    // The results are read without draining the queue: the alongside block and the completion have
    // both run when this call returns.
    Application::sharedApplication()->changeEnvironment(split, 0.3);

    EXPECT_EQ(root->size, (fnd::Size{320, 1024}));
    EXPECT_EQ(window_->frame(), fnd::Rect(0, 0, 320, 1024));
    EXPECT_EQ(root->view()->alpha(), 0.5);
    EXPECT_EQ(root->view()->tag(), 7);
    // The root hears of the new traits before its child, and without "(nil)", because both had
    // traits before.
    EXPECT_EQ(*log_, (Events{"root.traitCollectionDidChange", "child.traitCollectionDidChange"}));
    ASSERT_FALSE(AnimationLog::shared().empty());
    EXPECT_EQ(AnimationLog::shared().entries().front().kind, "alongside");
    EXPECT_EQ(AnimationLog::shared().entries().front().duration, 0.3);
    EXPECT_EQ(root->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Compact);

    // Nothing changes: nobody hears of it.
    log_->clear();
    // Passes the environment already in force; equal values must not lead to a report.
    Application::sharedApplication()->changeEnvironment(split);
    EXPECT_TRUE(log_->empty());
}

TEST_F(ViewControllerTest, OverriddenTraitsReachTheChild) {
    auto parent = screen("parent");
    auto child = screen("child");
    parent->addChildViewController(child);
    parent->view()->addSubview(child->view());
    window_->setRootViewController(parent);
    window_->makeKeyAndVisible();
    log_->clear();
    // Copies the current traits and alters a single field, so the override differs from the
    // parent's traits in the horizontal size class alone.
    TraitCollection regular = TraitCollection::current();
    regular.horizontalSizeClass = UserInterfaceSizeClass::Regular;
    parent->setOverrideTraitCollection(regular, *child);
    EXPECT_EQ(child->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Regular);
    EXPECT_EQ(parent->traitCollection().horizontalSizeClass, UserInterfaceSizeClass::Compact);
    // The parent sets the override but keeps its own traits, so only the child is told, and at
    // once.
    EXPECT_EQ(*log_, Events{"child.traitCollectionDidChange"});
}

TEST_F(ViewControllerTest, MemoryWarningReachesEveryControllerAndIsPosted) {
    auto navigation = create<RecordingNavigationController>("nav", log_, screen("A"));
    // B now covers A, and C is presented over both below; the warning has to reach the covered
    // controllers too.
    navigation->pushViewController(screen("B"), false);
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    auto presented = screen("C");
    navigation->presentViewController(presented, false, nullptr);
    testing::runUntilIdle();
    log_->clear();
    // Must exist before the warning to hear of it. One name is expected although three controllers
    // are told: the notification is posted once for the application.
    testing::NotificationRecorder notifications({kApplicationDidReceiveMemoryWarningNotification});
    Application::sharedApplication()->simulateMemoryWarning();
    EXPECT_EQ(*log_, (Events{"A.didReceiveMemoryWarning", "B.didReceiveMemoryWarning",
                             "C.didReceiveMemoryWarning"}));
    EXPECT_EQ(notifications.names().size(), 1u);
}

TEST_F(ViewControllerTest, StatusBarFollowsTheControllerThatCoversTheScreen) {
    // Changing these fields notifies nobody, so the application must be made to ask again before a
    // new answer shows.
    struct Styled : ViewController {
        StatusBarStyle style = StatusBarStyle::Default;
        bool hidden = false;
        StatusBarStyle preferredStatusBarStyle() const override { return style; }
        bool prefersStatusBarHidden() const override { return hidden; }
    };
    auto top = create<Styled>();
    top->style = StatusBarStyle::LightContent;
    // The root is a plain controller, so light content can only come from the pushed one.
    auto navigation = create<NavigationController>(create<ViewController>());
    navigation->pushViewController(top, false);
    window_->setRootViewController(navigation);
    window_->makeKeyAndVisible();
    auto& application = *Application::sharedApplication();
    application.updateStatusBarAppearance();
    // The navigation controller hands the question to its top controller.
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent);

    // Differs from the controller below it in both style and visibility, so whichever of the two
    // is asked can be told from the result.
    auto sheet = create<Styled>();
    sheet->style = StatusBarStyle::DarkContent;
    sheet->hidden = true;
    navigation->presentViewController(sheet, false, nullptr);
    testing::runUntilIdle();
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::LightContent)
        << "a sheet does not decide";
    sheet->setModalPresentationCapturesStatusBarAppearance(true);
    // The sheet is already on screen when it starts to capture the appearance, so it asks for a
    // new reading itself.
    sheet->setNeedsStatusBarAppearanceUpdate();
    EXPECT_EQ(application.statusBarStyle(), StatusBarStyle::DarkContent);
    EXPECT_TRUE(application.isStatusBarHidden());
}

TEST_F(ViewControllerTest, PreviewingRegistrationsAreKeptUntilUnregistered) {
    struct Previews : PreviewingDelegate {
        std::shared_ptr<ViewController> previewingContextViewControllerForLocation(
            PreviewingContext&, const fnd::Point&) override {
            return nullptr;
        }
        void previewingContextCommitViewController(PreviewingContext&, ViewController&) override {}
    };
    auto controller = screen("A");
    auto delegate = std::make_shared<Previews>();
    auto context = controller->registerForPreviewingWithDelegate(delegate, controller->view());
    ASSERT_NE(context, nullptr);
    // Watches the registration without owning it; once the test drops its own reference, the
    // controller's is what keeps the object alive.
    std::weak_ptr<PreviewingContext> weak = context;
    context.reset();
    EXPECT_FALSE(weak.expired()) << "the controller keeps its registration";
    EXPECT_EQ(weak.lock()->sourceView(), controller->view());
    EXPECT_EQ(weak.lock()->delegate(), delegate);
    // The temporary from lock() lives until the end of this statement, so the check on the next
    // line sees the object gone if the controller let go of it.
    controller->unregisterForPreviewingWithContext(weak.lock());
    EXPECT_TRUE(weak.expired());
    // Without a source view there is nothing to register, and the answer is null.
    EXPECT_EQ(controller->registerForPreviewingWithDelegate(delegate, nullptr), nullptr);
}

TEST_F(ViewControllerTest, PreviewActionsNoneByDefaultAndAnActionActsOnThePreviewed) {
    auto controller = screen("A");
    EXPECT_TRUE(controller->previewActionItems().empty());
    ViewController* acted = nullptr;
    auto action = PreviewAction::actionWithTitle(
        "Add", PreviewActionStyle::Default,
        [&](PreviewAction& self, ViewController& previewed) {
            EXPECT_EQ(self.title(), "Add");
            acted = &previewed;
        });
    // The handler receives the action itself and the controller passed here; the comparison below
    // is by address, so it must be the same object and not a copy.
    action->perform(*controller);
    EXPECT_EQ(acted, controller.get());
    // Without a handler performing does nothing.
    PreviewAction::actionWithTitle("None", PreviewActionStyle::Destructive, nullptr)
        ->perform(*controller);
}

// A group carries its actions in order and does nothing itself; its actions still act.
TEST_F(ViewControllerTest, PreviewActionGroupHoldsItsActionsAndDoesNothingItself) {
    auto controller = screen("A");
    int performed = 0;
    // Both actions count into the same variable, so a group that forwarded to its two members
    // would show 2 rather than 0.
    auto count = [&](PreviewAction&, ViewController&) { ++performed; };
    auto first = PreviewAction::actionWithTitle("One", PreviewActionStyle::Destructive, count);
    auto second = PreviewAction::actionWithTitle("Two", PreviewActionStyle::Destructive, count);
    auto group = PreviewAction::actionGroupWithTitle("Delete", PreviewActionStyle::Destructive,
                                                     {first, second});
    EXPECT_TRUE(group->isGroup());
    EXPECT_FALSE(first->isGroup());
    EXPECT_EQ(group->title(), "Delete");
    EXPECT_EQ(group->style(), PreviewActionStyle::Destructive);
    ASSERT_EQ(group->actions().size(), 2u);
    EXPECT_EQ(group->actions()[1]->title(), "Two");
    EXPECT_TRUE(first->actions().empty());
    group->perform(*controller);
    EXPECT_EQ(performed, 0);
    group->actions()[0]->perform(*controller);
    EXPECT_EQ(performed, 1);
}

// The navigation item is first asked for after one title was set and then sees the second one
// change, so it must both start with the title and follow it. The tab bar item is checked after
// the last change only.
TEST_F(ViewControllerTest, NavigationItemFollowsTheTitle) {
    auto controller = screen("A");
    controller->setTitle("Accounts");
    EXPECT_EQ(controller->navigationItem()->title(), "Accounts");
    controller->setTitle("Budgets");
    EXPECT_EQ(controller->navigationItem()->title(), "Budgets");
    EXPECT_EQ(controller->tabBarItem()->title(), "Budgets");
}

}  // namespace
}  // namespace ui
