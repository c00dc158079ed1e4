/*
 * Drives the helpers for view controllers and navigation controllers against live screens in a key
 * window, and checks what they return, store and report. One log is shared by the shell, the
 * noting screens and the completions, so several tests come down to the order of its entries: the
 * screen goes, the user action is reported, then the completion runs. An animated pop reports
 * nothing until runUntilIdle is called, so a check placed before that call sees the state in
 * mid-transition. Tests about device differences replace the environment before they call a
 * helper, and the result follows the environment set last.
 */
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"

#include <gtest/gtest.h>

#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Log = std::shared_ptr<std::vector<std::string>>;

// A screen that notes when it has disappeared.
class NotingScreen : public ui::ViewController {
public:
    NotingScreen(std::string name, Log log) : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidDisappear(bool animated) override {
        ui::ViewController::viewDidDisappear(animated);
        log_->push_back(name_ + " gone");
    }

private:
    std::string name_;
    Log log_;
};

// Puts a key window on screen and joins the shell to the test's log. The shell writes entries such
// as "cancel 3" and the screens write "C gone" into the same vector, which lets a test compare
// their order directly.
class ControllerAdditionsTest : public testing::UIKitTest {
protected:
    // log_ and window_ have default initialisers, so both exist before this body runs and can be
    // handed to the shell here.
    ControllerAdditionsTest() {
        shell().shareUserActionLog(log_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
    }

    // A navigation controller on screen with screens A, B, C pushed.
    std::shared_ptr<ui::NavigationController> showStack() {
        // Screens are appended, not replaced. A test that calls showStack more than once has to
        // clear screens_ first, or indexes 0 to 2 would still mean the screens of the earlier
        // stack.
        for (const char* name : {"A", "B", "C"}) {
            screens_.push_back(ui::create<NotingScreen>(name, log_));
        }
        auto navigation = ui::create<ui::NavigationController>(screens_[0]);
        window_->setRootViewController(navigation);
        ui::testing::runUntilIdle();
        // A is already the root, so only B and C are pushed. The stack ends as A, B, C with C on
        // top, which is why the pop tests expect "C gone".
        navigation->pushViewController(screens_[1], false);
        navigation->pushViewController(screens_[2], false);
        ui::testing::runUntilIdle();
        // Building the stack can itself make screens disappear. Clearing last means a test sees
        // only the entries its own action causes.
        log_->clear();
        return navigation;
    }

    // Shared by pointer with the shell and the screens, so a test empties it with clear();
    // assigning a new vector to this member would leave the others writing to the old one.
    Log log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    // Keeps the pushed screens reachable by index, C being screens_[2], and alive after they have
    // been popped.
    std::vector<std::shared_ptr<ui::ViewController>> screens_;
};

// Swiping back is allowed unless refused. Only a refusal is kept, as an optional holding false;
// setting true empties the optional again instead of storing true.
TEST_F(ControllerAdditionsTest, CanPopBySwipeStoresOnlyARefusal) {
    auto controller = ui::create<ui::ViewController>();
    EXPECT_TRUE(UIViewControllerOrvane::canPopBySwipe(*controller));
    // This has to come before the first setter, since it shows that the getter answers true
    // without attaching a ControllerExtras record to the controller.
    EXPECT_EQ(controller->attachedIfPresent<ControllerExtras>(), nullptr)
        << "reading stores nothing";
    UIViewControllerOrvane::setCanPopBySwipe(*controller, false);
    EXPECT_FALSE(UIViewControllerOrvane::canPopBySwipe(*controller));
    EXPECT_EQ(UIViewControllerOrvane::extras(*controller).canPopBySwipeRefusal,
              std::optional<bool>(false));
    UIViewControllerOrvane::setCanPopBySwipe(*controller, true);
    EXPECT_TRUE(UIViewControllerOrvane::canPopBySwipe(*controller));
    EXPECT_FALSE(UIViewControllerOrvane::extras(*controller).canPopBySwipeRefusal.has_value());

    // The remaining properties were never set on this controller, so these are their defaults: an
    // empty rectangle, not on a popover, closable, and action 0.
    EXPECT_EQ(UIViewControllerOrvane::popoverRect(*controller), fnd::Rect());
    EXPECT_FALSE(UIViewControllerOrvane::showOnPopover(*controller));
    EXPECT_TRUE(UIViewControllerOrvane::canClose(*controller));
    EXPECT_EQ(UIViewControllerOrvane::controllerUserActionType(*controller), 0);
}

// The model is told from the device kind and the screen size together. Both orientations of a size
// count, and each phone row repeats a matching tablet size to show that size alone is not enough.
TEST_F(ControllerAdditionsTest, TellsTabletModelsFromTheMainScreen) {
    struct Case {
        bool pad;
        double width, height;
        bool pro10, pro, gen7;
    };
    // The rows sit on the edges of the rules. With a width of 834, heights 1112 and 1194 match
    // pro10 while 1111 and 1195 do not; squares such as 1024 x 1024 and 1080 x 1080 match nothing,
    // so one fitting side is not sufficient.
    const Case cases[] = {
        {true, 834, 1194, true, false, false},   {true, 834, 1112, true, false, false},
        {true, 1194, 834, true, false, false},   {true, 834, 1195, false, false, false},
        {true, 834, 1111, false, false, false},  {true, 1024, 1366, false, true, false},
        {true, 1366, 1024, false, true, false},  {true, 810, 1080, false, false, true},
        {true, 820, 1180, false, false, true},   {true, 1080, 1080, false, false, false},
        {true, 768, 1024, false, false, false},  {true, 1024, 1024, false, false, false},
        {false, 834, 1194, false, false, false}, {false, 1024, 1366, false, false, false},
        {false, 810, 1080, false, false, false},
    };
    for (const auto& c : cases) {
        // The helpers take no arguments and read the current environment, so it must be in place
        // before they are called for this row.
        auto environment = c.pad ? ui::Environment::pad() : ui::Environment::phone();
        environment.screenSize = fnd::Size(c.width, c.height);
        setEnvironment(environment);
        SCOPED_TRACE(::testing::Message()
                     << (c.pad ? "pad " : "phone ") << c.width << " x " << c.height);
        EXPECT_EQ(UIViewControllerOrvane::isiPadPro10(), c.pro10);
        EXPECT_EQ(UIViewControllerOrvane::isiPadPro(), c.pro);
        EXPECT_EQ(UIViewControllerOrvane::isiPadGen7(), c.gen7);
    }
}

// The result is worked out from the current status bar orientation and the transform. In the
// numbers used here 1 is portrait, 3 landscape right and 4 landscape left.
TEST_F(ControllerAdditionsTest, OrientationFromAQuarterTurnOnly) {
    using O = cg::InterfaceOrientation;
    struct Case {
        O current;
        cg::AffineTransform transform;
        int64_t expected;
    };
    const cg::AffineTransform left{0, 1, -1, 0, 0, 0};
    const cg::AffineTransform right{0, -1, 1, 0, 0, 0};
    // The same turn as left, but shifted by 5. It no longer counts as a quarter turn, so portrait
    // stays 1 where left alone gives 4.
    const cg::AffineTransform moved{0, 1, -1, 0, 5, 0};
    const cg::AffineTransform half{-1, 0, 0, -1, 0, 0};
    // A quarter turn moves to the neighbouring orientation: portrait turned by left gives 4, and
    // landscape left turned by left gives 1. The default transform, the shifted turn and the half
    // turn leave the current orientation as it was.
    const Case cases[] = {
        {O::Portrait, left, 4},      {O::PortraitUpsideDown, right, 4},
        {O::LandscapeLeft, left, 1}, {O::LandscapeRight, right, 1},
        {O::Portrait, {}, 1},        {O::LandscapeRight, {}, 3},
        {O::Portrait, moved, 1},     {O::LandscapeLeft, half, 4},
    };
    auto application = ui::Application::sharedApplication();
    for (const auto& c : cases) {
        // The helper takes only the transform; the orientation it starts from comes from the
        // shared application, so it is set anew for each row.
        application->setStatusBarOrientation(c.current);
        EXPECT_EQ(UIViewControllerOrvane::orientationFromTransform(c.transform), c.expected)
            << static_cast<int>(c.current);
    }
}

TEST_F(ControllerAdditionsTest, PopCompletionsRunOnceTheTransitionHasEnded) {
    auto navigation = showStack();
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated" : "not animated");
        log_->clear();
        // Read before the pop, because afterwards the top screen is B and the returned controller
        // could no longer be compared with it.
        const auto top = navigation->topViewController();
        auto popped = UINavigationControllerOrvane::popViewControllerAnimated(
            *navigation, animated, [this] { log_->push_back("completion"); });
        EXPECT_EQ(popped, top);
        ui::testing::runUntilIdle();
        // Exactly two entries, "C gone" and "completion". The assertion stops the test on any
        // other size, so back() is not called on an empty log and a completion that ran twice
        // would be noticed.
        ASSERT_EQ(log_->size(), 2u);
        EXPECT_EQ(log_->back(), "completion") << "after the popped screen has gone";
        // Puts C back so that the second round starts from the same stack. Whatever this push logs
        // is dropped by the clear at the top of the loop.
        navigation->pushViewController(popped, false);
        ui::testing::runUntilIdle();
    }
}

// Runs the three kinds of pop through one table. The final argument chooses the report: true gives
// "cancel" and false gives "done", followed by the action number passed in.
TEST_F(ControllerAdditionsTest, PopsReportTheUserActionAfterTheTransition) {
    struct Case {
        const char* name;
        // The pops return either one controller or a list of them. Each lambda turns its result
        // into a count so that one check serves all rows.
        std::function<size_t(ui::NavigationController&,
                             std::vector<std::shared_ptr<ui::ViewController>>&)>
            pop;
        std::vector<std::string> expected;
        bool animated;
    };
    // Popping to A or to the root also removes B, yet only "C gone" is expected: B was already off
    // screen under C and does not disappear a second time.
    const Case cases[] = {
        {"pop cancel",
         [](auto& nav, auto&) {
             return UINavigationControllerOrvane::popViewControllerHandlingUserAction(nav, true, 3,
                                                                                      true)
                        ? 1u
                        : 0u;
         },
         {"C gone", "cancel 3"},
         true},
        {"pop done",
         [](auto& nav, auto&) {
             return UINavigationControllerOrvane::popViewControllerHandlingUserAction(nav, false, 2,
                                                                                      false)
                        ? 1u
                        : 0u;
         },
         {"C gone", "done 2"},
         false},
        {"pop to A cancel",
         [](auto& nav, auto& screens) {
             return UINavigationControllerOrvane::popToViewControllerHandlingUserAction(
                        nav, screens[0], true, 6, true)
                 .size();
         },
         {"C gone", "cancel 6"},
         true},
        {"pop to root done",
         [](auto& nav, auto&) {
             return UINavigationControllerOrvane::popToRootViewControllerHandlingUserAction(
                        nav, true, 1, false)
                 .size();
         },
         {"C gone", "done 1"},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // showStack appends to screens_, and the row that pops to screens[0] needs that index to
        // mean the A of the new stack.
        screens_.clear();
        auto navigation = showStack();
        const size_t popped = c.pop(*navigation, screens_);
        EXPECT_GE(popped, 1u);
        // An animated pop must have logged nothing yet, neither the disappearance nor the action.
        // Without animation both entries are there as soon as the call returns.
        if (c.animated) {
            EXPECT_TRUE(log_->empty()) << "nothing is reported before the transition ends";
        } else {
            EXPECT_EQ(*log_, c.expected) << "the transaction ended at once";
        }
        ui::testing::runUntilIdle();
        // Checked again for both kinds. For the pop without animation this shows that driving the
        // loop adds no second report.
        EXPECT_EQ(*log_, c.expected);
    }
}

TEST_F(ControllerAdditionsTest, PushCompletionRunsAfterTheNewScreenAppeared) {
    auto navigation = showStack();
    auto next = ui::create<NotingScreen>("D", log_);
    // Starts as false, so the test fails both when the completion runs too early and when it does
    // not run at all.
    bool appearedFirst = false;
    UINavigationControllerOrvane::pushViewController(*navigation, next, true, [&] {
        appearedFirst = next->appearanceState() == ui::AppearanceState::Appeared;
    });
    ui::testing::runUntilIdle();
    EXPECT_TRUE(appearedFirst);
}

// Both dismissal helpers must keep one order: the sheet goes, the action is reported, and the
// caller's completion comes last. The loop changes only the word in the report, "done 4" or
// "cancel 4".
TEST_F(ControllerAdditionsTest, DismissalReportsTheActionAfterTheScreenHasGone) {
    auto root = ui::create<ui::ViewController>();
    window_->setRootViewController(root);
    ui::testing::runUntilIdle();
    for (bool cancel : {false, true}) {
        log_->clear();
        auto sheet = ui::create<NotingScreen>("S", log_);
        root->presentViewController(sheet, true, nullptr);
        // The sheet has to be fully presented before it is dismissed, so that the dismissal is a
        // transition of its own.
        ui::testing::runUntilIdle();
        auto completion = [this] { log_->push_back("completion"); };
        if (cancel) {
            UIViewControllerOrvane::dismissHandlingCancelUserAction(*sheet, true, completion, 4);
        } else {
            UIViewControllerOrvane::dismissHandlingUserAction(*sheet, true, completion, 4);
        }
        ui::testing::runUntilIdle();
        EXPECT_EQ(*log_, (std::vector<std::string>{"S gone", cancel ? "cancel 4" : "done 4",
                                                   "completion"}));
    }
}

// The fade acts on the whole navigation view and on the shell's current tab bar, although the
// caller passes just one screen of the stack.
TEST_F(ControllerAdditionsTest, FadeAnimatesOnATabletAndNeverCompletesOnAPhone) {
    auto tabBar = ui::create<ui::TabBar>();
    shell().setCurrentTabBar(tabBar);
    auto navigation = showStack();
    int completions = 0;
    // In this environment the call changes no alpha and drops the completion, so callers must not
    // rely on it to continue their work.
    UIViewControllerOrvane::setFadeView(*screens_[2], true, [&] { ++completions; });
    ui::testing::runUntilIdle();
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(navigation->view()->alpha(), 1.0);
    EXPECT_EQ(tabBar->alpha(), 1.0);

    // The same screens are kept and only the environment changes, which shows that the device is
    // looked at on each call.
    setEnvironment(ui::Environment::pad());
    UIViewControllerOrvane::setFadeView(*screens_[2], true, [&] { ++completions; });
    ui::testing::runUntilIdle();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(navigation->view()->alpha(), 0.5);
    EXPECT_EQ(tabBar->alpha(), 0.5);
    // Fading back brings both views from 0.5 to 1.0, and the completion may be left out.
    UIViewControllerOrvane::setFadeView(*screens_[2], false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(navigation->view()->alpha(), 1.0);
    EXPECT_EQ(tabBar->alpha(), 1.0);
}

TEST_F(ControllerAdditionsTest, TheBackItemIs47WideWithItsInsetByDirection) {
    for (bool rightToLeft : {false, true}) {
        auto environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        auto screen = ui::create<ui::ViewController>();
        int taps = 0;
        auto item = UIViewControllerOrvane::customBackNavigationItem(*screen, [&] { ++taps; });
        EXPECT_EQ(item->width(), 47);
        EXPECT_EQ(item->style(), ui::BarButtonItemStyle::Plain);
        // The inset moves the image 16 points towards the leading edge, so its sign flips with the
        // direction: -16 from left to right, 16 from right to left.
        EXPECT_EQ(item->imageInsets().left, rightToLeft ? 16 : -16);
        EXPECT_EQ(item->imageInsets().top, 0);
        EXPECT_EQ(item->imageInsets().right, 0);
        item->sendAction();
        EXPECT_EQ(taps, 1);
    }
}

TEST_F(ControllerAdditionsTest, BarItemsAreEnabledAndDisabledTogether) {
    auto screen = ui::create<ui::ViewController>();
    auto left = ui::create<ui::BarButtonItem>();
    auto right = ui::create<ui::BarButtonItem>();
    auto extraLeft = ui::create<ui::BarButtonItem>();
    // One side is set as a list of two and the other through the single-item setter, so the helper
    // has to reach items stored either way, including those after the first.
    screen->navigationItem()->setLeftBarButtonItems({left, extraLeft});
    screen->navigationItem()->setRightBarButtonItem(right);
    UIViewControllerOrvane::setBarButtonItemsEnabled(*screen, false);
    EXPECT_FALSE(left->isEnabled());
    EXPECT_FALSE(extraLeft->isEnabled());
    EXPECT_FALSE(right->isEnabled());
    UIViewControllerOrvane::setBarButtonItemsEnabled(*screen, true);
    EXPECT_TRUE(left->isEnabled() && extraLeft->isEnabled() && right->isEnabled());
}

// Both handlers of a screen share one language observation. It lasts as long as at least one of
// them is set and is dropped with the second.
TEST_F(ControllerAdditionsTest, LocalisationHandlersFollowLanguageChangesWhileSet) {
    auto screen = ui::create<ui::ViewController>();
    std::vector<std::string> calls;
    UIViewControllerOrvane::setLocalizeHandler(*screen, [&] { calls.push_back("screen"); });
    EXPECT_EQ(calls, (std::vector<std::string>{"screen"})) << "runs at once";
    UIViewControllerOrvane::setTabbarLocalizeHandler(*screen, [&] { calls.push_back("tab"); });
    // Setting a handler may already call it, as the check above shows for the screen's own, so the
    // list is emptied before the notification is posted.
    calls.clear();
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    EXPECT_EQ(calls, (std::vector<std::string>{"screen", "tab"}));

    UIViewControllerOrvane::setLocalizeHandler(*screen, nullptr);
    calls.clear();
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    EXPECT_EQ(calls, (std::vector<std::string>{"tab"})) << "one handler keeps the observation";

    UIViewControllerOrvane::setTabbarLocalizeHandler(*screen, nullptr);
    calls.clear();
    fnd::NotificationCenter::defaultCenter().post("changeLanguage");
    EXPECT_TRUE(calls.empty());
    // With no handler left the stored observation is null as well, not just without effect.
    EXPECT_EQ(UIViewControllerOrvane::extras(*screen).languageObservation, nullptr);
}

// The record is made on root, which presents, and not on the shown controller, so a later caller
// can find the open popover from the presenter.
TEST_F(ControllerAdditionsTest, APopoverIsRecordedOnThePresenter) {
    setEnvironment(ui::Environment::pad());
    // Supplies the theme colour the popover is expected to take; the last check compares against
    // these same three components.
    theme().current().colors["popoverColor"] = cg::Color(0.1, 0.2, 0.3);
    auto root = ui::create<ui::ViewController>();
    window_->setRootViewController(root);
    ui::testing::runUntilIdle();
    auto anchor = ui::create<ui::View>(fnd::Rect(10, 10, 40, 40));
    root->view()->addSubview(anchor);
    auto shown = ui::create<ui::ViewController>();
    bool completed = false;
    UIViewControllerOrvane::presentPopover(*root, shown, anchor, fnd::Rect(0, 0, 40, 40),
                                           ui::PopoverArrowDirections::Up, {}, false,
                                           [&] { completed = true; });
    ui::testing::runUntilIdle();
    EXPECT_TRUE(completed);
    auto popover = UIViewControllerOrvane::ovPopoverController(*root);
    ASSERT_NE(popover, nullptr);
    // The record is the very object the shown controller owns as its presentation controller, not
    // a second popover beside it.
    EXPECT_EQ(popover, shown->popoverPresentationController());
    EXPECT_EQ(shown->modalPresentationStyle(), ui::ModalPresentationStyle::Popover);
    EXPECT_EQ(popover->sourceView(), anchor);
    EXPECT_EQ(popover->permittedArrowDirections(), ui::PopoverArrowDirections::Up);
    EXPECT_EQ(popover->backgroundColor(), std::optional<cg::Color>(cg::Color(0.1, 0.2, 0.3)));
}

// A screen made by a storyboard whose class has a layout of its own.
class StoryboardMadeScreen : public ui::ViewController {
public:
    // The layout is looked up under this string, so it has to equal the name given to Layouts::add
    // in the test below.
    std::string className() const override { return "StoryboardMadeScreen"; }
    std::shared_ptr<ui::View> outlet;
};

TEST_F(ControllerAdditionsTest, StoryboardScreensLoadTheLayoutNamedAfterTheirClass) {
    // The hook has to be registered before the views load, because the layout is brought in during
    // loading.
    UIViewControllerOrvane::registerLoadViewHook();
    int loads = 0;
    ui::Layouts::add("StoryboardMadeScreen", [&](ui::LayoutContext& context) {
        ++loads;
        // The owner is the screen being loaded. The layout fills its outlet and adds the view to
        // the owner's own, and loads staying at 1 shows that asking for that view here does not
        // start a second load.
        auto owner = context.ownerAs<StoryboardMadeScreen>();
        owner->outlet = ui::create<ui::View>();
        owner->view()->addSubview(owner->outlet);
        return ui::Layouts::TopLevelObjects{owner->outlet};
    });
    auto plain = ui::create<StoryboardMadeScreen>();
    plain->loadViewIfNeeded();
    EXPECT_EQ(loads, 0) << "only screens made by a storyboard";

    auto made = ui::create<StoryboardMadeScreen>();
    // Set by hand in place of a storyboard, and before the view loads, since the flag decides
    // during loading whether the layout is used.
    UIViewControllerOrvane::extras(*made).madeFromStoryboard = true;
    made->loadViewIfNeeded();
    EXPECT_EQ(loads, 1);
    ASSERT_NE(made->outlet, nullptr);
    EXPECT_EQ(made->outlet->superview(), made->view());
    // The registry outlives the test and the registered function refers to the local counter, so
    // it must be taken out before the counter goes.
    ui::Layouts::remove("StoryboardMadeScreen");
}

}  // namespace
}  // namespace orv
