/*
 * Exercises the base class of the application's screens by putting screens into a window,
 * navigation stacks, tab bars, sheets and popovers, and comparing the result with what is
 * expected. One log is shared by the shell, the noting screens and the delegate, so the order of
 * its entries shows the order of disappearance, delegate call and user-action report. A test
 * builds its hierarchy, lets pending transitions finish with runUntilIdle where they matter, acts,
 * and then compares. The device is chosen with setEnvironment before the screens that depend on it
 * are created or loaded. Tables of cases run in one loop, and there the window's root is replaced
 * for each case that needs the window.
 */
#include "app/kit/uikit/controllers/ViewController.h"

#include <gtest/gtest.h>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/StatementImportKitScreen.h"
#include "app/kit/uikit/controllers/WaitView.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/testing/Driving.h"

namespace orv {
namespace {

using Log = std::shared_ptr<std::vector<std::string>>;
using Lines = std::vector<std::string>;

// A screen standing for a user action, noting its disappearance.
class ActionScreen : public ViewController {
public:
    // An action of 0 stands for no action: loading such a screen leaves the log empty, while
    // loading one with action 2 writes "start 2".
    ActionScreen(std::string name, Log log, int32_t action = 0)
        : name_(std::move(name)), log_(std::move(log)), action_(action) {}
    int32_t controllerUserActionType() const override { return action_; }
    // The base runs first, so anything it logs during the call comes before the "gone" entry. The
    // expected orders in the dismissal cases count on this.
    void viewDidDisappear(bool animated) override {
        ViewController::viewDidDisappear(animated);
        log_->push_back(name_ + " gone");
    }
    // The base version is empty, so it need not be called. One entry per call lets a test count
    // how often the hook ran.
    void configureForSplitScreen() override { log_->push_back(name_ + " split"); }

private:
    std::string name_;
    // Shared ownership keeps the vector alive for a screen that disappears late, for instance
    // while the window is being torn down.
    Log log_;
    int32_t action_;
};

// Its entry has no screen name, so a case gives this delegate to a single screen. Screens hold
// their delegate weakly, which means someone else must own it; here the fixture does.
class NotingDelegate : public ViewControllerDelegate {
public:
    explicit NotingDelegate(Log log) : log_(std::move(log)) {}
    void viewControllerDidDismiss(ViewController&) override { log_->push_back("delegate"); }

private:
    Log log_;
};

class ScreenBaseTest : public testing::UIKitTest {
protected:
    // Member initialisers have run by now, so the shell receives the same log that the screens and
    // the delegate write to. The activity manager is one shared instance and is reset at both ends
    // of a test, so that a wait view requested in one test does not show up in the next.
    ScreenBaseTest() {
        shell().shareUserActionLog(log_);
        window_->makeKeyAndVisible();
        shell().setWindow(window_);
        ActivityManager::resetSharedInstance();
    }
    ~ScreenBaseTest() override { ActivityManager::resetSharedInstance(); }

    Log log_ = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ui::Window> window_ = ui::create<ui::Window>();
    // Must stay declared after log_: members are initialised in declaration order, and this
    // initialiser copies log_. Placed earlier, it would read a pointer that is not yet
    // constructed.
    std::shared_ptr<NotingDelegate> delegate_ = std::make_shared<NotingDelegate>(log_);
};

// The start is reported by loading the view alone: neither screen is in a window or a navigation
// stack here.
TEST_F(ScreenBaseTest, LoadingAScreenThatStandsForAnActionReportsItsStart) {
    auto plain = ui::create<ActionScreen>("P", log_);
    plain->loadViewIfNeeded();
    EXPECT_TRUE(log_->empty());
    auto editor = ui::create<ActionScreen>("E", log_, 2);
    editor->loadViewIfNeeded();
    EXPECT_EQ(*log_, (Lines{"start 2"}));
    // Clear is the background of a loaded screen that is not being previewed, and it is the exact
    // value that switching previewing on replaces with the popover colour.
    EXPECT_EQ(editor->view()->backgroundColor(), std::optional<cg::Color>(cg::Color::clear()));
}

// How each way out of a screen tells the delegate and the user-action
// handler, in order. The screen stands for action 2.
TEST_F(ScreenBaseTest, DismissalPicksItsWayByHowTheScreenWasShown) {
    // How the screen got on screen, which decides the way out. With Alone the screen is the
    // window's root without a navigation controller, so there is nothing to pop or dismiss and the
    // log stays empty.
    enum class Shown { Pushed, PushedWithRoot, Presented, InPopover, Alone };
    enum class Call { Dismiss, DismissNotAnimated, SendAction5 };
    struct Case {
        const char* name;
        Shown shown;
        Call call;
        Lines before;  // right after the call
        Lines after;   // once the transitions ended
    };
    // "cancel 2" is the screen's own action reported as abandoned; "done 5" is the action given to
    // dismissWithSendUserAction, reported as carried out. A presented screen tells the delegate
    // twice: at the call itself, then again when the platform's dismissal ends, after "S gone" and
    // before the report. A popped screen does not tell the delegate at all.
    const Case cases[] = {
        // Nothing animates: the report comes as the transaction ends.
        {"pushed, not animated",
         Shown::Pushed,
         Call::DismissNotAnimated,
         {"S gone", "cancel 2"},
         {"S gone", "cancel 2"}},
        {"pushed, action", Shown::Pushed, Call::SendAction5, {}, {"S gone", "done 5"}},
        {"root set", Shown::PushedWithRoot, Call::Dismiss, {}, {"S gone", "cancel 2"}},
        {"presented",
         Shown::Presented,
         Call::Dismiss,
         {"delegate"},
         {"delegate", "S gone", "delegate", "cancel 2"}},
        {"presented, action",
         Shown::Presented,
         Call::SendAction5,
         {"delegate"},
         {"delegate", "S gone", "delegate", "done 5"}},
        {"popover",
         Shown::InPopover,
         Call::DismissNotAnimated,
         {"delegate"},
         {"delegate", "S gone", "delegate", "cancel 2"}},
        {"alone", Shown::Alone, Call::Dismiss, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Chosen before the screens are created, because a screen takes its preferred tablet size
        // at creation.
        setEnvironment(c.shown == Shown::InPopover ? ui::Environment::pad()
                                                   : ui::Environment::phone());
        auto screen = ui::create<ActionScreen>("S", log_, 2);
        screen->setDelegate(delegate_);
        auto first = ui::create<ActionScreen>("A", log_);
        std::shared_ptr<ui::NavigationController> navigation;
        switch (c.shown) {
            case Shown::Pushed:
            case Shown::PushedWithRoot:
                navigation = ui::create<ui::NavigationController>(first);
                window_->setRootViewController(navigation);
                ui::testing::runUntilIdle();
                if (c.shown == Shown::PushedWithRoot) {
                    // B stands between the root and the screen. A plain pop would leave A and B,
                    // two controllers, while a pop to rootViewController leaves A alone; the size
                    // check after the dismissal tells the two apart.
                    navigation->pushViewController(ui::create<ActionScreen>("B", log_), false);
                    screen->setRootViewController(first);
                }
                navigation->pushViewController(screen, false);
                break;
            case Shown::Presented:
            case Shown::InPopover: {
                window_->setRootViewController(first);
                ui::testing::runUntilIdle();
                // The navigation controller is what gets presented, not the screen, so the
                // dismissal has to find out through its navigation controller that it was
                // presented.
                navigation = ui::create<ui::NavigationController>(screen);
                if (c.shown == Shown::InPopover) {
                    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
                    navigation->popoverPresentationController()->setSourceView(first->view());
                }
                first->presentViewController(navigation, false, nullptr);
                // Notes the popover on the navigation controller, as the dismissal is expected to
                // clear it again; the check after the transitions would prove nothing if it had
                // not been set.
                if (c.shown == Shown::InPopover) {
                    UIViewControllerOrvane::setOvPopoverController(
                        *navigation, navigation->popoverPresentationController());
                }
                break;
            }
            case Shown::Alone:
                window_->setRootViewController(screen);
                break;
        }
        ui::testing::runUntilIdle();
        // Showing the screen has already logged entries such as "start 2". They are dropped so
        // that the comparison covers the dismissal only.
        log_->clear();

        switch (c.call) {
            case Call::Dismiss:
                screen->dismiss();
                break;
            case Call::DismissNotAnimated:
                screen->dismissAnimated(false);
                break;
            case Call::SendAction5:
                screen->dismissWithSendUserAction(5);
                break;
        }
        // No runUntilIdle comes between the call and this check, so it sees only what the call did
        // synchronously. For the presented rows that is the first "delegate" entry.
        EXPECT_EQ(*log_, c.before);
        ui::testing::runUntilIdle();
        EXPECT_EQ(*log_, c.after);
        if (c.shown == Shown::InPopover) {
            EXPECT_EQ(UIViewControllerOrvane::ovPopoverController(*navigation), nullptr);
        }
        if (c.shown == Shown::PushedWithRoot) {
            EXPECT_EQ(navigation->viewControllers().size(), 1u);
        }
        // Taking the hierarchy down can make more screens disappear and log. Finishing that and
        // clearing the log afterwards keeps those entries out of the next case.
        window_->setRootViewController(nullptr);
        ui::testing::runUntilIdle();
        log_->clear();
    }
}

// The request is checked without letting the platform run in between: type 3 is recorded and the
// screen is at 0.6 while the wait view itself is still hidden. Hiding it at that stage must bring
// the screen back to 1.0 and drop the pending activity.
TEST_F(ScreenBaseTest, TheWaitViewDimsTheScreenAtOnce) {
    auto screen = ui::create<ActionScreen>("S", log_);
    window_->setRootViewController(screen);
    ui::testing::runUntilIdle();
    screen->showWaitViewOfType(3);
    EXPECT_EQ(screen->view()->alpha(), 0.6);
    EXPECT_TRUE(ActivityManager::sharedInstance().waitView()->isHidden());
    EXPECT_EQ(ActivityManager::sharedInstance().waitViewType(), 3);
    screen->hideWaitView();
    EXPECT_EQ(screen->view()->alpha(), 1.0);
    EXPECT_FALSE(ActivityManager::sharedInstance().activityIsShown());
}

// A screen that supports previews on a device that may have force touch.
class PreviewingScreen : public ViewController {
public:
    bool isSupportPreviewing() const override { return supports; }
    // Read on each call, so a test can change it after creation. To keep the screen from
    // registering it has to be false before the view loads, since loading already registers.
    bool supports = true;
};

TEST_F(ScreenBaseTest, RegistersForPreviewsOnlyWhileForceTouchIsAvailable) {
    auto environment = ui::Environment::phone();
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    setEnvironment(environment);
    auto screen = ui::create<PreviewingScreen>();
    screen->loadViewIfNeeded();
    // The context exists after loading alone, with the screen in no window, and its source is the
    // screen's own view because sourceViewForPreviewing is not overridden.
    auto context = screen->previewingContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->sourceView(), screen->view());
    EXPECT_EQ(screen->previewingContexts().size(), 1u);
    // A repeated call must find the existing registration; adding another would make the list two
    // long.
    screen->updateRegisterationForPreviewing();
    EXPECT_EQ(screen->previewingContexts().size(), 1u) << "registers once";

    environment.forceTouchCapability = ui::ForceTouchCapability::Unavailable;
    setEnvironment(environment);
    // The screen is not in a window, so the test asks for the update itself. The change of traits
    // on a shown screen has its own test.
    screen->updateRegisterationForPreviewing();
    // The screen keeps the context weakly, so null alone could mean that the context was merely
    // released. The empty list shows that the registration is gone as well.
    EXPECT_EQ(screen->previewingContext(), nullptr);
    EXPECT_TRUE(screen->previewingContexts().empty());

    auto refusing = ui::create<PreviewingScreen>();
    refusing->supports = false;
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    setEnvironment(environment);
    refusing->loadViewIfNeeded();
    EXPECT_EQ(refusing->previewingContext(), nullptr);
}

TEST_F(ScreenBaseTest, AWrappedViewFillsItsContainerAndFollowsItsSize) {
    auto controller = ui::create<ui::ViewController>();
    auto old = controller->view();
    // An origin other than zero and a mask set by hand show what moves to the container: it takes
    // (10, 20, 300, 400) and the mask, while the old view keeps its size and moves to (0, 0)
    // inside it.
    old->setFrame(fnd::Rect(10, 20, 300, 400));
    old->setAutoresizingMask(ui::Autoresizing::FlexibleTopMargin);
    ViewController::replaceViewOnAppiarence(std::nullopt, *controller);
    auto container = std::dynamic_pointer_cast<AppearanceView>(controller->view());
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->frame(), fnd::Rect(10, 20, 300, 400));
    EXPECT_EQ(container->autoresizingMask(), ui::Autoresizing::FlexibleTopMargin);
    ASSERT_EQ(container->subviews().size(), 1u);
    EXPECT_EQ(container->subviews().front(), old);
    EXPECT_EQ(old->frame(), fnd::Rect(0, 0, 300, 400));
    // A flexible top margin alone does not stretch a view, so growing from 300 by 400 to 375 by
    // 562 shows that the wrapping makes the old view follow its container. The layout pass is
    // forced because the test does not wait for one.
    container->setFrame(fnd::Rect(0, 0, 375, 562));
    container->layoutIfNeeded();
    EXPECT_EQ(old->frame(), fnd::Rect(0, 0, 375, 562));

    // A screen that names its container class gets one of that class around
    // its navigation controller's view.
    auto white = ui::create<ActionScreen>("W", log_);
    // Named before the screen is shown. Nothing here calls replaceViewOnAppiarence, so it is
    // showing the screen that wraps the view of its navigation controller.
    white->setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
    auto navigation = ui::create<ui::NavigationController>(white);
    window_->setRootViewController(navigation);
    ui::testing::runUntilIdle();
    EXPECT_NE(std::dynamic_pointer_cast<WhiteAppearanceView>(navigation->view()), nullptr);
}

// A screen naming its container class, pushed onto a stack already on screen
// (a tab's stack on a phone, a popover's stack on a tablet): the container
// takes the stack view's place in what showed it, so the stack, its bar and
// the pushed screen stay on screen. A second such screen wraps nothing more,
// and going back shows the first screen inside the same container.
TEST_F(ScreenBaseTest, AContainerScreenPushedOntoAShownStackKeepsTheStackOnScreen) {
    enum class Shown { TabOnPhone, PopoverOnPad };
    for (const Shown shown : {Shown::TabOnPhone, Shown::PopoverOnPad}) {
        SCOPED_TRACE(shown == Shown::TabOnPhone ? "tab on a phone" : "popover on a tablet");
        setEnvironment(shown == Shown::TabOnPhone ? ui::Environment::phone()
                                                  : ui::Environment::pad());
        auto first = ui::create<ActionScreen>("F", log_);
        auto navigation = ui::create<ui::NavigationController>(first);
        if (shown == Shown::TabOnPhone) {
            // The stack is the first tab and therefore the selected one, which puts its view on
            // screen before the push.
            auto tabs = ui::create<ui::TabBarController>();
            tabs->setViewControllers({navigation, ui::create<ViewController>()}, false);
            window_->setRootViewController(tabs);
        } else {
            auto root = ui::create<ViewController>();
            window_->setRootViewController(root);
            ui::testing::runUntilIdle();
            navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
            navigation->popoverPresentationController()->setSourceView(root->view());
            root->presentViewController(navigation, false, nullptr);
            UIViewControllerOrvane::setOvPopoverController(
                *navigation, navigation->popoverPresentationController());
        }
        ui::testing::runUntilIdle();
        // Holder and frame are taken before the push. Afterwards navigation->view() returns the
        // container, and comparing the container with values read from it would pass whatever
        // happened.
        const auto holder = navigation->view()->superview();
        ASSERT_NE(holder, nullptr);
        const auto frame = navigation->view()->frame();

        auto white = ui::create<ActionScreen>("W", log_);
        white->setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
        navigation->pushViewController(white, false);
        ui::testing::runUntilIdle();

        // The view controller's view being a container is not enough: the container must also sit
        // in the old holder with the old frame. Otherwise the stack would own a view that is in no
        // window, and the pushed screen with it.
        const auto container = std::dynamic_pointer_cast<WhiteAppearanceView>(navigation->view());
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->superview(), holder) << "the container left out of the screen";
        EXPECT_EQ(container->frame(), frame);
        EXPECT_EQ(container->window(), window_);
        EXPECT_EQ(white->view()->window(), window_) << "the pushed screen is not on screen";
        EXPECT_EQ(navigation->navigationBar()->window(), window_);

        auto second = ui::create<ActionScreen>("S", log_);
        second->setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
        navigation->pushViewController(second, false);
        ui::testing::runUntilIdle();
        // Compares identity, not class: a second wrapping would also give a WhiteAppearanceView,
        // but a different one.
        EXPECT_EQ(navigation->view(), container) << "a container wrapped in another";
        EXPECT_EQ(second->view()->window(), window_);

        // The first screen names no container class, yet the container stays: going back does not
        // unwrap the stack.
        navigation->popToViewController(first, false);
        ui::testing::runUntilIdle();
        EXPECT_EQ(navigation->view(), container);
        EXPECT_EQ(first->view()->window(), window_);
    }
}

// On screen, a change of the device's traits registers or removes the
// registration without the screen asking.
TEST_F(ScreenBaseTest, PreviewRegistrationFollowsTheTraitsOfAShownScreen) {
    auto screen = ui::create<PreviewingScreen>();
    window_->setRootViewController(screen);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->previewingContext(), nullptr) << "no force touch on this device";

    auto environment = ui::Environment::phone();
    environment.forceTouchCapability = ui::ForceTouchCapability::Available;
    // The change goes through the application, as a change on a running device does, and the test
    // does not call updateRegisterationForPreviewing.
    ui::Application::sharedApplication()->changeEnvironment(environment, 0);
    ui::testing::runUntilIdle();
    ASSERT_NE(screen->previewingContext(), nullptr);
    // The screen is its own previewing delegate, so the context must point back to this very
    // object.
    EXPECT_EQ(screen->previewingContext()->delegate(), screen);

    environment.forceTouchCapability = ui::ForceTouchCapability::Unavailable;
    ui::Application::sharedApplication()->changeEnvironment(environment, 0);
    ui::testing::runUntilIdle();
    EXPECT_EQ(screen->previewingContext(), nullptr);
    EXPECT_TRUE(screen->previewingContexts().empty());
}

// What viewWillAppear copies from the appearance registry onto the bar: the
// look, for a stack presented on a phone whose view is no container; the
// title attributes on a tablet.
TEST_F(ScreenBaseTest, TheBarTakesTheRegisteredLookWhereTheContainerDoesNotGiveIt) {
    const cg::Color tint(0.2, 0.4, 0.6);
    // Put into the theme before applyApperance runs in the loop, so that the registered look can
    // carry this tint. The title checks below expect exactly this colour.
    theme().current().namedColors["tintColor"] = tint;
    struct Case {
        const char* name;
        bool pad;
        bool presented;
        bool containerView;
        bool takesLook;
        bool takesTitle;
    };
    // On a phone the look and the title go together, and both need a presented stack without a
    // container: wrapping the first row's stack turns both off. On a tablet the title is taken
    // whether or not the stack was presented, and the look is not.
    const Case cases[] = {
        {"phone, presented", false, true, false, true, true},
        {"phone, presented in a container", false, true, true, false, false},
        {"phone, root of the window", false, false, false, false, false},
        {"tablet, presented", true, true, false, false, true},
        {"tablet, root of the window", true, false, false, false, true},
    };
    // A red pixel and a red title belong to neither look. If they are still on the bar after the
    // screen appeared, nothing was copied over them.
    const auto marker = cg::Image::imageWithPixels(1, 1, {cg::Pixel{255, 0, 0, 255}});
    fnd::TextAttributes markerTitle;
    markerTitle.foregroundColor = cg::Color(1, 0, 0).rgba();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setEnvironment(c.pad ? ui::Environment::pad() : ui::Environment::phone());
        AppearanceView::applyApperance();
        auto root = ui::create<ViewController>();
        window_->setRootViewController(root);
        ui::testing::runUntilIdle();

        auto screen = ui::create<ActionScreen>("S", log_);
        auto navigation = ui::create<ui::NavigationController>(screen);
        // Wrapped before the stack is shown, because the screen looks at the kind of view its
        // navigation controller has when it is about to appear.
        if (c.containerView) {
            ViewController::replaceViewOnAppiarence(std::nullopt, *navigation);
        }
        const auto& bar = navigation->navigationBar();
        bar->setBackgroundImage(marker, ui::BarMetrics::Default);
        bar->setTitleTextAttributes(markerTitle);
        if (c.presented) {
            root->presentViewController(navigation, false, nullptr);
        } else {
            window_->setRootViewController(navigation);
        }
        ui::testing::runUntilIdle();

        EXPECT_EQ(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default),
                  c.takesLook ? UIImageOrvane::barHideImage() : marker);
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor,
                  c.takesTitle ? tint.rgba() : markerTitle.foregroundColor);
        // The theme's own step runs last.
        EXPECT_EQ(bar->tintColor(), tint);
        EXPECT_EQ(bar->shadowImage(), UIImageOrvane::barShadowImage());
    }
}

// A bar inside a container shows the look written for the container's class,
// as the platform's appearance values give it when the bar joins the window;
// what the bar's owner set itself stays.
TEST_F(ScreenBaseTest, ABarShowsTheLookOfItsContainerUnlessItsOwnerSetIt) {
    const cg::Color tint(0.2, 0.4, 0.6);
    theme().current().namedColors["tintColor"] = tint;
    // Both looks are registered at the same time. A bar can then only show the right one if the
    // choice is made by the class of the container around it.
    AppearanceView::applyApperance();
    WhiteAppearanceView::applyApperance();
    enum class Container { None, Themed, White };
    struct Case {
        const char* name;
        Container container;
        bool presented;
        bool ownBackground;
        cg::ImagePtr background;
        std::optional<cg::Color> barTint;
        std::optional<fnd::Color> title;
    };
    const auto marker = cg::Image::imageWithPixels(1, 1, {cg::Pixel{255, 0, 0, 255}});
    // Without a container an unpresented bar keeps its empty values. Presenting it gives the same
    // result as a themed container, since the screen copies the look itself. In the last two rows
    // the marker stays, but bar tint and title still come from the container: a value set by the
    // owner shields that one property and not the rest of the bar.
    const Case cases[] = {
        {"no container", Container::None, false, false, nullptr, std::nullopt, std::nullopt},
        {"themed container", Container::Themed, false, false, UIImageOrvane::barHideImage(),
         cg::Color::clear(), tint.rgba()},
        {"white container", Container::White, false, false, nullptr, cg::Color::white(),
         fnd::Color::black()},
        {"presented, no container", Container::None, true, false, UIImageOrvane::barHideImage(),
         cg::Color::clear(), tint.rgba()},
        {"presented, themed container", Container::Themed, true, false,
         UIImageOrvane::barHideImage(), cg::Color::clear(), tint.rgba()},
        {"own background, themed container", Container::Themed, false, true, marker,
         cg::Color::clear(), tint.rgba()},
        {"own background, white container", Container::White, false, true, marker,
         cg::Color::white(), fnd::Color::black()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = ui::create<ViewController>();
        window_->setRootViewController(root);
        ui::testing::runUntilIdle();

        auto navigation = ui::create<ui::NavigationController>(ui::create<ActionScreen>("S", log_));
        if (c.container == Container::Themed) {
            ViewController::replaceViewOnAppiarence(std::nullopt, *navigation);
        } else if (c.container == Container::White) {
            ViewController::replaceViewOnAppiarence(AppearanceView::receiver<WhiteAppearanceView>(),
                                                    *navigation);
        }
        const auto& bar = navigation->navigationBar();
        // Set before the bar joins the window, since that is when the appearance values are
        // applied and properties already set by the owner are passed over.
        if (c.ownBackground) {
            bar->setBackgroundImage(marker, ui::BarMetrics::Default);
        }
        if (c.presented) {
            root->presentViewController(navigation, false, nullptr);
        } else {
            window_->setRootViewController(navigation);
        }
        ui::testing::runUntilIdle();

        EXPECT_EQ(bar->backgroundImageForBarMetrics(ui::BarMetrics::Default), c.background);
        EXPECT_EQ(bar->barTintColor(), c.barTint);
        EXPECT_EQ(bar->titleTextAttributes().foregroundColor, c.title);
        // Checks the colour the label really uses as well as the stored attributes. Without a
        // title colour the label falls back to black.
        EXPECT_EQ(bar->titleLabel()->textColor(),
                  c.title ? cg::Color(*c.title) : cg::Color::black());
        // Takes the presented stack down before the next case gives the window a new root.
        if (c.presented) {
            root->dismissViewControllerAnimated(false, nullptr);
            ui::testing::runUntilIdle();
        }
    }
}

TEST_F(ScreenBaseTest, PreviewingSwapsOnlyExactlyClearAndPopoverBackgrounds) {
    const cg::Color popover(0.1, 0.2, 0.3);
    // The popover colour is looked up in the theme's colors, unlike the tint of the bar tests,
    // which is in namedColors.
    theme().current().colors["popoverColor"] = popover;
    struct Case {
        std::optional<cg::Color> before;
        bool previewing;
        std::optional<cg::Color> after;
    };
    // The match has to be exact: 0.31 in place of 0.3 for blue is enough to keep a background when
    // previewing ends, and a grey one survives when it starts. That way a screen with its own
    // background does not lose it.
    const Case cases[] = {
        {cg::Color::clear(), true, popover},
        {popover, false, cg::Color::clear()},
        {cg::Color(0.1, 0.2, 0.31), false, cg::Color(0.1, 0.2, 0.31)},
        {cg::Color(0.5, 0.5, 0.5), true, cg::Color(0.5, 0.5, 0.5)},
    };
    for (const auto& c : cases) {
        auto screen = ui::create<ViewController>();
        // Starts from the opposite value so that the later call is a real change. It comes before
        // loading, and the background under test is set after it, so this first call cannot affect
        // the result.
        screen->setIsPreviewing(!c.previewing);
        screen->loadViewIfNeeded();
        screen->view()->setBackgroundColor(c.before);
        screen->setIsPreviewing(c.previewing);
        EXPECT_EQ(screen->view()->backgroundColor(), c.after);
        // The same value again leaves the background alone.
        screen->view()->setBackgroundColor(c.before);
        // The first row shows why this matters: a clear background with previewing already true
        // would turn into the popover colour if the setter redrew on an unchanged value.
        screen->setIsPreviewing(c.previewing);
        EXPECT_EQ(screen->view()->backgroundColor(), c.before);
    }
}

TEST_F(ScreenBaseTest, ACompactSheetGetsACloseButtonThatGoesInRegularWidth) {
    auto environment = ui::Environment::pad();
    // A tablet in compact width: the close button is for a sheet or popover on a tablet that has
    // become this narrow.
    environment.horizontalSizeClass = ui::UserInterfaceSizeClass::Compact;
    setEnvironment(environment);
    auto root = ui::create<ViewController>();
    window_->setRootViewController(root);
    ui::testing::runUntilIdle();
    auto screen = ui::create<ActionScreen>("S", log_);
    auto navigation = ui::create<ui::NavigationController>(screen);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FormSheet);
    root->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();

    screen->createLeftBarButtonItemIfNeededForHorizontalSizeClass(
        ui::UserInterfaceSizeClass::Compact);
    auto close =
        std::dynamic_pointer_cast<ui::BarButtonItem>(screen->navigationItem()->leftBarButtonItem());
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->title(), localizedText("CloseButtonTitle"));
    // The check above uses the lookup on both sides and would pass even if it returned the key for
    // a missing text. This one fails in that case.
    EXPECT_NE(close->title(), std::optional<std::string>("CloseButtonTitle"));

    // The environment is still compact here, so the button goes because of the size class passed
    // in and not because of the device's current traits.
    screen->createLeftBarButtonItemIfNeededForHorizontalSizeClass(
        ui::UserInterfaceSizeClass::Regular);
    EXPECT_EQ(screen->navigationItem()->leftBarButtonItem(), nullptr);

    // A second screen of the stack never gets one.
    auto second = ui::create<ActionScreen>("T", log_);
    navigation->pushViewController(second, false);
    ui::testing::runUntilIdle();
    second->createLeftBarButtonItemIfNeededForHorizontalSizeClass(
        ui::UserInterfaceSizeClass::Compact);
    EXPECT_EQ(second->navigationItem()->leftBarButtonItem(), nullptr);
}

TEST_F(ScreenBaseTest, TabletScreensPreferTheirSizeAndFollowSplitScreen) {
    auto phoneScreen = ui::create<ViewController>();
    // On a phone the size is left at zero. The phone screen is created before the environment
    // changes, and its size is checked before that too.
    EXPECT_EQ(phoneScreen->preferredContentSize(), fnd::Size(0, 0));
    setEnvironment(ui::Environment::pad());
    // Switched on before the view loads, as loading is what runs the split screen hook for the
    // first time.
    shell().setShowOnSplitScreen(true);
    auto screen = ui::create<ActionScreen>("S", log_);
    EXPECT_EQ(screen->preferredContentSize(), fnd::Size(375, 562));
    screen->loadViewIfNeeded();
    EXPECT_EQ(*log_, (Lines{"S split"}));
    // The second "split" entry is expected right after posting, without runUntilIdle, so the
    // observer runs inside post. The earlier phone screen cannot add entries, because the hook it
    // inherits is empty.
    fnd::NotificationCenter::defaultCenter().post("ChangeSplitScreenModeNotification");
    EXPECT_EQ(*log_, (Lines{"S split", "S split"}));
}

TEST_F(ScreenBaseTest, LoadsDataOnlyAsTheSelectedTabWithoutAStatementImportOnTop) {
    auto screen = ui::create<ActionScreen>("S", log_);
    EXPECT_FALSE(screen->canLoadData()) << "no tab bar controller";
    auto navigation = ui::create<ui::NavigationController>(screen);
    auto other = ui::create<ui::NavigationController>(ui::create<ViewController>());
    auto tabs = ui::create<ui::TabBarController>();
    // The screen's stack comes first and is therefore the selected tab until index 1 is chosen at
    // the end.
    tabs->setViewControllers({navigation, other}, false);
    window_->setRootViewController(tabs);
    ui::testing::runUntilIdle();
    EXPECT_TRUE(screen->canLoadData());
    EXPECT_TRUE(screen->canLoadDataStrong());

    auto pushed = ui::create<ActionScreen>("P", log_);
    navigation->pushViewController(pushed, false);
    ui::testing::runUntilIdle();
    // A screen covered by a push still belongs to the selected tab, so canLoadData holds. Only the
    // strong variant also asks for the top of the stack.
    EXPECT_TRUE(screen->canLoadData());
    EXPECT_FALSE(screen->canLoadDataStrong()) << "not on top";
    navigation->popViewControllerAnimated(false);
    ui::testing::runUntilIdle();

    // A statement import shown over the tab holds its loading back, whether it stands on the
    // kit or not; another presented screen does not.
    const std::vector<std::pair<std::string, std::shared_ptr<ui::ViewController>>> covers = {
        {"import", ui::create<StatementImportScreen>()},
        {"kit import", ui::create<StatementImportKitScreen>()},
        {"other kit screen", ui::create<BaseScreen>()},
    };
    for (const auto& [name, cover] : covers) {
        // The cover is presented inside a navigation controller of its own, so the search for a
        // statement import has to look into the presented stack; checking the presented controller
        // alone would miss it.
        navigation->presentViewController(ui::create<ui::NavigationController>(cover), false,
                                          nullptr);
        ui::testing::runUntilIdle();
        // The name doubles as the expectation: loading goes on only under "other kit screen".
        // After the dismissal it must be possible again for all three covers.
        EXPECT_EQ(screen->canLoadData(), name == "other kit screen") << name;
        navigation->dismissViewControllerAnimated(false, nullptr);
        ui::testing::runUntilIdle();
        EXPECT_TRUE(screen->canLoadData()) << name;
    }

    // Nothing covers the screen now and it is still on top of its stack; selecting the other tab
    // alone stops the loading.
    tabs->setSelectedIndex(1);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen->canLoadData());
}

class FruitList : public BaseListViewController {
public:
    std::vector<std::string> configured;

protected:
    // Notes the identifier together with the row, so one comparison shows which kind of cell was
    // dequeued, for which rows and in what order.
    void configureCell(ui::TableViewCell& cell, const ui::IndexPath& indexPath) override {
        configured.push_back(cell.reuseIdentifier() + " " + std::to_string(indexPath.row));
    }
};

TEST_F(ScreenBaseTest, AListShowsOneRowPerElementFromCellsNamedCell) {
    auto list = ui::create<FruitList>();
    auto table = ui::create<ui::TableView>(fnd::Rect(0, 0, 320, 400));
    // Registered before the first layout, because the list dequeues by identifier. The literal is
    // used in place of kCellIdentifier so that a change of the constant makes this test fail.
    table->registerCellClass<ui::TableViewCell>("Cell");
    list->setTableView(table);
    list->setDataArray(
        {ui::create<ui::Object>(), ui::create<ui::Object>(), ui::create<ui::Object>()});
    table->setDataSource(list);
    // Reloading only marks the content as outdated; cells are asked for during layout. The 400
    // points of height leave room for all three rows, so each one is configured, and exactly once.
    table->reloadData();
    table->layoutIfNeeded();
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    EXPECT_EQ(list->configured, (Lines{"Cell 0", "Cell 1", "Cell 2"}));
}

TEST_F(ScreenBaseTest, RemovesTheLowestMatchingScreenFromTheStack) {
    auto a = ui::create<ActionScreen>("A", log_);
    auto b = ui::create<PreviewingScreen>();
    auto c = ui::create<PreviewingScreen>();
    auto top = ui::create<ActionScreen>("T", log_);
    auto navigation = ui::create<ui::NavigationController>(a);
    window_->setRootViewController(navigation);
    for (const auto& next : std::vector<std::shared_ptr<ui::ViewController>>{b, c, top}) {
        navigation->pushViewController(next, false);
    }
    ui::testing::runUntilIdle();
    // Matches both b and c, which sets removing the lowest match apart from removing all of them
    // or the nearest one below the top.
    const auto isPreviewing = [](const ui::ViewController& vc) {
        return dynamic_cast<const PreviewingScreen*>(&vc) != nullptr;
    };
    // Called on the top screen, which finds the stack through its own navigation controller. From
    // a, b, c, top only b goes; the order of the others stays.
    top->removePreviousViewControllerWhere(isPreviewing);
    EXPECT_EQ(navigation->viewControllers(),
              (std::vector<std::shared_ptr<ui::ViewController>>{a, c, top}));
    // Without a match the stack is left as it is, with its three remaining screens.
    top->removePreviousViewControllerWhere([](const ui::ViewController&) { return false; });
    EXPECT_EQ(navigation->viewControllers().size(), 3u);
}

}  // namespace
}  // namespace orv
