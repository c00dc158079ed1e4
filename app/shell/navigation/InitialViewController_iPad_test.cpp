/*
 * Tests the root controllers for phone and tablet through the real main interface, tab roots and
 * application delegate. The fixture supplies theme colours and drawn tab pictures, and showRoot
 * puts a root into a visible window that the delegate also gets. The phone is the default device,
 * so a tablet test calls usePad before it makes its root. The cases cover the content of the tabs,
 * registered roots, the split-screen flag, the tablet's own bar and the return to portrait.
 */
#include "app/shell/navigation/InitialViewController_iPad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/settings/InterfaceLanguage.h"
#include "app/shell/launch/CommonAppDelegate.h"
#include "app/shell/launch/InitialViewController.h"
#include "app/shell/launch/MainInterface.h"
#include "app/shell/navigation/CustomTabBarController.h"
#include "app/shell/navigation/TabBarController.h"
#include "app/shell/navigation/TabPlaceholderViewController.h"
#include "app/shell/navigation/TabRoots.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace orv {
namespace {

// Adds only a way to make one, so the tests run CommonAppDelegate's own behaviour.
class RootDelegate : public CommonAppDelegate {
public:
    static std::shared_ptr<RootDelegate> make() {
        return std::shared_ptr<RootDelegate>(new RootDelegate());
    }
};

// A plain screen a test registers as a tab's root.
class RegisteredRoot : public ui::ViewController {};

// Draws a filled circle 22 across in a 30 by 30 bitmap, which leaves 4 on each side (4 + 22 + 4 =
// 30). The colour is all that tells the active picture from the inactive one.
cg::ImagePtr drawnIcon(const cg::Color& color) {
    auto context = cg::Context::createBitmap({30, 30}, 2);
    context->setFillColor(color);
    context->fillEllipseInRect(fnd::Rect(4, 4, 22, 22));
    return context->makeImage();
}

class RootControllersTest : public testing::UIKitTest {
protected:
    RootControllersTest() : testing::UIKitTest(Measurer::Drawing) {}

    // The base set-up runs first, before the theme is changed and the delegate attached.
    void SetUp() override {
        testing::UIKitTest::SetUp();
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.0, 0.48, 1.0, 1);
        current.colors["barShadowColor"] = cg::Color(0.55, 0.55, 0.58, 1);
        // Each name becomes two picture keys: "Today" gives "tabBarToday_inactive" and
        // "tabBarToday_active". The first test needs them, as it requires every tab item to have a
        // picture.
        const char* names[] = {"Today", "Balance", "Budget", "Reports", "Tools"};
        for (const char* name : names) {
            current.images[std::string("tabBar") + name + "_inactive"] =
                drawnIcon(cg::Color(0.55, 0.55, 0.58, 1));
            current.images[std::string("tabBar") + name + "_active"] =
                drawnIcon(cg::Color(0.0, 0.48, 1.0, 1));
        }
        application_->setDelegate(delegate_);
    }
    // The delegate is detached before the base class tears down. The controller registry outlives
    // a test, so the identifiers of all tabs are removed for both devices, whether or not the test
    // registered them; otherwise a root from one test would show up in the next.
    void TearDown() override {
        application_->setDelegate(nullptr);
        for (int64_t index = 0; index < TabRoots::kTabCount; ++index) {
            ControllerRegistry::remove(TabRoots::rootIdentifier(index, false));
            ControllerRegistry::remove(TabRoots::rootIdentifier(index, true));
        }
        testing::UIKitTest::TearDown();
    }

    // Call this before the root is made, because the kind of root and tab bar depends on the
    // environment at that moment.
    void usePad(double version) {
        auto environment = ui::Environment::pad();
        environment.systemVersion = version;
        setEnvironment(environment);
    }

    // The main interface's root in a window the delegate owns.
    std::shared_ptr<ui::ViewController> showRoot() {
        auto root = MainInterface::instantiateInitialViewController();
        window_ = ui::create<ui::Window>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        delegate_->setWindow(window_);
        return root;
    }

    // Keeps the height and changes the width. The root view's frame is set by hand along with the
    // window's, then layout is forced so that the new bounds have taken effect when the caller
    // checks the flag.
    void resizeWindow(double width) {
        window_->setFrame(fnd::Rect(0, 0, width, window_->bounds().height()));
        window_->rootViewController()->view()->setFrame(window_->bounds());
        window_->layoutIfNeeded();
    }

    // Writes the window as a PNG for a person to look at; nothing is compared, and a failed write
    // is ignored. The assertion on the image returns from this helper only, so the test itself
    // goes on after a failure.
    void render(const std::string& name) {
        auto image = ui::Renderer::imageOfView(*window_, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    }

    std::shared_ptr<ui::Application> application_ = ui::Application::sharedApplication();
    std::shared_ptr<RootDelegate> delegate_ = RootDelegate::make();
    std::shared_ptr<ui::Window> window_;
};

// Both roots embed a tab bar controller of the right class with the five
// tabs in order; a tab without a registered root shows the placeholder with
// the tab's title, pictures and a short note, and the tab bar controller
// decides the status bar's look.
TEST_F(RootControllersTest, BothRootsHoldTheFiveTabsWithPlaceholders) {
    // The phone goes first because usePad changes the environment for the rest of the test and
    // nothing here switches it back.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        if (pad) {
            usePad(17);
        }
        auto root = showRoot();
        auto tabs = MainInterface::tabBarControllerOf(root);
        ASSERT_TRUE(tabs);
        EXPECT_EQ(root->childViewControllers().front(), tabs);
        EXPECT_EQ(root->childViewControllerForStatusBarStyle(), tabs);
        // Together the two checks demand exactly one class per device: the custom tab bar
        // controller on the tablet, the other on the phone.
        EXPECT_EQ(std::dynamic_pointer_cast<CustomTabBarController>(tabs) != nullptr, pad);
        EXPECT_EQ(std::dynamic_pointer_cast<TabBarController>(tabs) != nullptr, !pad);
        ASSERT_EQ(tabs->viewControllers().size(), 5u);
        for (int64_t index = 0; index < 5; ++index) {
            SCOPED_TRACE(index);
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
                tabs->viewControllers()[static_cast<size_t>(index)]);
            ASSERT_TRUE(navigation);
            auto placeholder = std::dynamic_pointer_cast<TabPlaceholderViewController>(
                navigation->viewControllers().front());
            ASSERT_TRUE(placeholder);
            const std::string title =
                InterfaceLanguage::localizedString(TabRoots::tabTitleKey(index));
            auto item = navigation->tabBarItem();
            EXPECT_EQ(item->title(), title);
            EXPECT_EQ(item->tag(), index);
            EXPECT_EQ(item->accessibilityIdentifier(), TabRoots::tabIdentifier(index));
            EXPECT_EQ(item->image(), TabRoots::tabImage(index));
            EXPECT_EQ(item->selectedImage(), TabRoots::tabActiveImage(index));
            // The comparison above would also pass if both pictures were null, so the item's
            // picture is required to exist as well.
            EXPECT_TRUE(item->image());
        }
        EXPECT_EQ(TabRoots::tabTitleKey(4), std::string("MoreControllerTitle"));
        // Tapping by identifier shows that the item's identifier reaches the bar and that the
        // third tab's screen is then in the window, where its note can be found.
        ui::testing::tap(TabRoots::tabIdentifier(2));
        EXPECT_EQ(tabs->selectedIndex(), 2);
        auto note =
            std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("tab.placeholder.2"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), TabPlaceholderViewController::kNotBuiltText);
        render(pad ? "shell-root-pad-17" : "shell-root-phone");
        // Lets go of this pass's window before the next pass makes its own.
        window_.reset();
    }
}

// A registered root replaces the placeholder only for its own device.
TEST_F(RootControllersTest, ARegisteredRootTakesItsTabOnItsDeviceOnly) {
    ControllerRegistry::add(TabRoots::rootIdentifier(1, true),
                            [] { return ui::create<RegisteredRoot>(); });
    // This root comes already wrapped in a navigation controller, while the one above is a plain
    // screen. The loop expects RegisteredRoot directly at the front of the tab's stack in both
    // cases, so a second wrapping would fail the test.
    ControllerRegistry::add(TabRoots::rootIdentifier(4, false), [] {
        return ui::create<ui::NavigationController>(ui::create<RegisteredRoot>());
    });
    EXPECT_EQ(TabRoots::rootIdentifier(1, true), "MainBalanceViewController_iPad");
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        auto tabs = TabRoots::makeTabs(pad);
        for (int64_t index = 0; index < 5; ++index) {
            auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
                tabs[static_cast<size_t>(index)]);
            ASSERT_TRUE(navigation);
            // Of the ten combinations of device and tab, only tab 1 on the tablet and tab 4 on the
            // phone may hold the registered class.
            const bool registered = (pad && index == 1) || (!pad && index == 4);
            EXPECT_EQ(std::dynamic_pointer_cast<RegisteredRoot>(
                          navigation->viewControllers().front()) != nullptr,
                      registered)
                << index;
            // Checked for registered roots too: the tab keeps its identifier whoever supplies the
            // screen.
            EXPECT_EQ(navigation->tabBarItem()->accessibilityIdentifier(),
                      TabRoots::tabIdentifier(index));
        }
    }
}

// The tablet shares the screen below 700 points of window width; the
// delegate hears of it from the background's bounds and from trait changes,
// and only a change of the flag is announced.
TEST_F(RootControllersTest, TheSplitScreenFlagFollowsTheWindowWidth) {
    usePad(17);
    showRoot();
    auto root =
        std::dynamic_pointer_cast<InitialViewController_iPad>(window_->rootViewController());
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->observer());
    // Made after showRoot, so anything announced while the window was being set up is not counted.
    ui::testing::NotificationRecorder recorder(
        {CommonAppDelegate::kChangeSplitScreenModeNotification});
    struct Step {
        double width;
        bool split;
        size_t notifications;
    };
    // The counts are running totals. 699 sets the flag (1) and a repeat adds nothing (1); 700 is
    // no longer below the limit and clears it (2); 1024 leaves it clear (2); 320 sets it again
    // (3).
    for (const Step& step : {Step{699, true, 1}, Step{699, true, 1}, Step{700, false, 2},
                             Step{1024, false, 2}, Step{320, true, 3}}) {
        SCOPED_TRACE(step.width);
        resizeWindow(step.width);
        EXPECT_EQ(delegate_->showOnSplitScreen(), step.split);
        EXPECT_EQ(recorder.notifications().size(), step.notifications);
    }
    // A trait change checks again without a change of bounds.
    window_->setFrame(fnd::Rect(0, 0, 800, 1024));
    // The flag is still set from the 320 step. Only the window was widened to 800, without
    // resizing the root view by hand, so this call has to read the new width, clear the flag and
    // send the fourth notification.
    root->traitCollectionDidChange(std::nullopt);
    EXPECT_FALSE(delegate_->showOnSplitScreen());
    EXPECT_EQ(recorder.notifications().size(), 4u);
}

// Uses the tablet's root class in the default phone environment with a 320-wide window, well below
// the limit. The flag must stay off, which shows that the device is considered and not just the
// width. The check is called directly, as this root is never put in the window.
TEST_F(RootControllersTest, APhoneNeverSetsTheSplitScreenFlag) {
    auto root = ui::create<InitialViewController_iPad>();
    window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 568));
    delegate_->setWindow(window_);
    root->checkSplitScreen();
    EXPECT_FALSE(delegate_->showOnSplitScreen());
}

// From version 18 the tablet's own bar shows along the bottom.
TEST_F(RootControllersTest, ThePadRootUnderVersion18ShowsItsOwnBar) {
    usePad(18);
    auto root = showRoot();
    auto tabs =
        std::dynamic_pointer_cast<CustomTabBarController>(MainInterface::tabBarControllerOf(root));
    ASSERT_TRUE(tabs);
    // The inherited bar must be hidden while the alternate one shows. The tap that follows then
    // proves that an identifier still selects its tab with the bars exchanged.
    EXPECT_TRUE(tabs->alternateTabBarActive());
    EXPECT_TRUE(tabs->tabBar()->isHidden());
    EXPECT_FALSE(tabs->alternateTabBar()->isHidden());
    ui::testing::tap(TabRoots::tabIdentifier(3));
    EXPECT_EQ(tabs->selectedIndex(), 3);
    render("shell-root-pad-18");
}

// Leaving the augmented-reality window turns the phone back to portrait.
TEST_F(RootControllersTest, ThePhoneRootReturnsToPortraitAfterTheARWindow) {
    showRoot();
    // Starts from landscape so that portrait at the end can only be the result of the
    // notification. The orientation is read straight after the post, so the root must react during
    // it.
    application_->setStatusBarOrientation(cg::InterfaceOrientation::LandscapeLeft);
    fnd::NotificationCenter::defaultCenter().post(
        InitialViewController::kUnityFrameworkDeactivatedNotification);
    EXPECT_EQ(application_->statusBarOrientation(), cg::InterfaceOrientation::Portrait);
}

}  // namespace
}  // namespace orv
