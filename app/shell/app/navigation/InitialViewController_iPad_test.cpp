/*
 * Builds the main interface as a phone and as a tablet see it, then checks its tabs, split-screen
 * flag, bars and colours. One fixture installs a delegate, fills the theme with colours and icons
 * and puts a root in a window; a second one derives from it and repeats its tests over six looks.
 * The device has to be set before the root is shown, because the kind of root and tab bar is
 * settled when the interface is built. Colours are checked both on the views' properties and on
 * rendered pixels.
 */
#include "app/shell/app/navigation/InitialViewController_iPad.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/core/settings/InterfaceLanguage.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "app/shell/app/launch/InitialViewController.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/shell/app/navigation/CustomTabBarController.h"
#include "app/shell/app/navigation/TabBarController.h"
#include "app/shell/app/navigation/TabPlaceholderViewController.h"
#include "app/shell/app/navigation/TabRoots.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/foundation/FileManager.h"
#include "platform/graphics/Context.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/NotificationRecorder.h"

namespace orv {
namespace {

// Adds nothing to the common delegate but a way to make one, so the split-screen flag and its
// notification are tested as the base class implements them.
class RootDelegate : public CommonAppDelegate {
public:
    static std::shared_ptr<RootDelegate> make() {
        return std::shared_ptr<RootDelegate>(new RootDelegate());
    }
};

// A plain screen a test registers as a tab's root.
class RegisteredRoot : public ui::ViewController {};

// Draws a filled circle as a stand-alone tab picture. The circle is 22 wide and starts at 4, which
// leaves an even margin of 4 on both sides of the 30 wide canvas (4 + 22 + 4).
cg::ImagePtr drawnIcon(const cg::Color& color) {
    auto context = cg::Context::createBitmap({30, 30}, 2);
    context->setFillColor(color);
    context->fillEllipseInRect(fnd::Rect(4, 4, 22, 22));
    return context->makeImage();
}

// Owns what a shown interface needs: the delegate, the window and a theme with tab pictures. Tests
// reach the root through window_, so showRoot has to run before resizeWindow or render.
class RootControllersTest : public testing::UIKitTest {
protected:
    RootControllersTest() : testing::UIKitTest(Measurer::Drawing) {}

    void SetUp() override {
        testing::UIKitTest::SetUp();
        // Taken by reference so that the edits below land in the theme the views read; a copy
        // would leave that theme unchanged.
        auto& current = theme().current();
        current.namedColors["tintColor"] = cg::Color(0.0, 0.48, 1.0, 1);
        current.colors["barShadowColor"] = cg::Color(0.55, 0.55, 0.58, 1);
        const char* names[] = {"Today", "Balance", "Budget", "Reports", "Tools"};
        for (const char* name : names) {
            // The keys come out as tabBarToday_inactive, tabBarToday_active and so on. The two
            // fills repeat the numbers of barShadowColor and tintColor above, so the pictures
            // agree with the titles beside them.
            current.images[std::string("tabBar") + name + "_inactive"] =
                drawnIcon(cg::Color(0.55, 0.55, 0.58, 1));
            current.images[std::string("tabBar") + name + "_active"] =
                drawnIcon(cg::Color(0.0, 0.48, 1.0, 1));
        }
        // Installed before a test body runs, so a root built there already finds this delegate on
        // the application.
        application_->setDelegate(delegate_);
    }
    void TearDown() override {
        // The application object is shared by the whole process, so the delegate is taken off it
        // before the fixture goes away.
        application_->setDelegate(nullptr);
        // The controller registry is shared between tests as well. Both the phone and the tablet
        // identifier of every tab are removed, so a root registered by one test cannot replace a
        // placeholder in the next.
        for (int64_t index = 0; index < TabRoots::kTabCount; ++index) {
            ControllerRegistry::remove(TabRoots::rootIdentifier(index, false));
            ControllerRegistry::remove(TabRoots::rootIdentifier(index, true));
        }
        testing::UIKitTest::TearDown();
    }

    // Call it before showRoot: the environment decides which root and which bar get built. It
    // stays in force for the rest of the test, so a test that wants both devices has to take the
    // phone first.
    void usePad(double version) {
        auto environment = ui::Environment::pad();
        environment.systemVersion = version;
        setEnvironment(environment);
    }

    // The main interface's root in a window the delegate owns.
    std::shared_ptr<ui::ViewController> showRoot() {
        // The delegate receives the window last, after the first layout. Width checks made during
        // that layout therefore do not see this window through the delegate; a later resize or
        // trait change does.
        auto root = MainInterface::instantiateInitialViewController();
        window_ = ui::create<ui::Window>();
        window_->setRootViewController(root);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        delegate_->setWindow(window_);
        return root;
    }

    // Changes the width and keeps the height. The root view's frame is set by hand to the window's
    // new bounds, and the layout pass then carries the new size down to the background, whose
    // bounds are observed.
    void resizeWindow(double width) {
        window_->setFrame(fnd::Rect(0, 0, width, window_->bounds().height()));
        window_->rootViewController()->view()->setFrame(window_->bounds());
        window_->layoutIfNeeded();
    }

    // Saves a picture of the window for people to look at. Only a failed rendering counts as a
    // test failure; the result of writing the file is ignored. The assertion returns from this
    // helper alone, so the calling test goes on after it.
    void render(const std::string& name) {
        auto image = ui::Renderer::imageOfView(*window_, 1, true);
        ASSERT_TRUE(image);
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
    }

    std::shared_ptr<ui::Application> application_ = ui::Application::sharedApplication();
    std::shared_ptr<RootDelegate> delegate_ = RootDelegate::make();
    // Keeps the window, and through it the root controller, alive between the helpers' calls.
    std::shared_ptr<ui::Window> window_;
};

// Both roots embed a tab bar controller of the right class with the five
// tabs in order; a tab without a registered root shows the placeholder with
// the tab's title, pictures and a short note, and the tab bar controller
// decides the status bar's look.
TEST_F(RootControllersTest, BothRootsHoldTheFiveTabsWithPlaceholders) {
    // The phone comes first because usePad is not undone between the passes; in the other order
    // the phone pass would still run in the tablet's environment.
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        if (pad) {
            usePad(17);
        }
        auto root = showRoot();
        auto tabs = MainInterface::tabBarControllerOf(root);
        ASSERT_TRUE(tabs);
        // The tab bar controller has to be the root's first child, and the same object has to
        // answer for the status bar.
        EXPECT_EQ(root->childViewControllers().front(), tabs);
        EXPECT_EQ(root->childViewControllerForStatusBarStyle(), tabs);
        // The two casts are checked against opposite values of pad, so a controller of the wrong
        // class fails on both lines.
        EXPECT_EQ(std::dynamic_pointer_cast<CustomTabBarController>(tabs) != nullptr, pad);
        EXPECT_EQ(std::dynamic_pointer_cast<TabBarController>(tabs) != nullptr, !pad);
        ASSERT_EQ(tabs->viewControllers().size(), 5u);
        for (int64_t index = 0; index < 5; ++index) {
            SCOPED_TRACE(index);
            // Every tab is a navigation controller with the placeholder at the bottom of its
            // stack. The tab bar item checked below belongs to the navigation controller, not to
            // the placeholder.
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
            // Two null pictures would satisfy the comparisons above, so the picture itself is
            // required too.
            EXPECT_TRUE(item->image());
        }
        EXPECT_EQ(TabRoots::tabTitleKey(4), std::string("MoreControllerTitle"));
        // Taps through the accessibility identifier, as a person would use the bar. The note
        // looked up next carries the tab's index in its own identifier, which ties the visible
        // placeholder to tab 2.
        ui::testing::tap(TabRoots::tabIdentifier(2));
        EXPECT_EQ(tabs->selectedIndex(), 2);
        auto note =
            std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("tab.placeholder.2"));
        ASSERT_TRUE(note);
        EXPECT_EQ(note->text(), TabPlaceholderViewController::kNotBuiltText);
        render(pad ? "shell-root-pad-17" : "shell-root-phone");
        // Lets go of this pass's window before the next pass builds its own.
        window_.reset();
    }
}

// A registered root replaces the placeholder only for its own device.
TEST_F(RootControllersTest, ARegisteredRootTakesItsTabOnItsDeviceOnly) {
    // The two registrations differ on purpose: this one makes a bare screen, the next a screen
    // already inside a navigation controller. Both must end as one navigation controller with the
    // screen at its bottom, so the bare one is wrapped and the other is not wrapped a second time.
    ControllerRegistry::add(TabRoots::rootIdentifier(1, true),
                            [] { return ui::create<RegisteredRoot>(); });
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
            // Of the ten combinations of device and tab, two are registered: tab 1 on the tablet
            // and tab 4 on the phone. The same tabs on the other device must still hold something
            // else.
            const bool registered = (pad && index == 1) || (!pad && index == 4);
            EXPECT_EQ(std::dynamic_pointer_cast<RegisteredRoot>(
                          navigation->viewControllers().front()) != nullptr,
                      registered)
                << index;
            // The identifier belongs to the tab and not to its content, so a registered root
            // leaves it as it is.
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
    // Without the observer a resize would go unheard, so its presence is required before any width
    // is tried.
    ASSERT_TRUE(root->observer());
    // Recording starts once the root is up, so the counts below cover the resizes alone.
    ui::testing::NotificationRecorder recorder(
        {CommonAppDelegate::kChangeSplitScreenModeNotification});
    struct Step {
        double width;
        bool split;
        size_t notifications;
    };
    // The steps walk around the limit of 700. A width of 699 sets the flag and announces it once,
    // and repeating 699 adds nothing. At 700 the window is no longer narrower than the limit, so
    // the flag clears with a second notification; 1024 keeps it clear, and 320 sets it again with
    // the third.
    for (const Step& step : {Step{699, true, 1}, Step{699, true, 1}, Step{700, false, 2},
                             Step{1024, false, 2}, Step{320, true, 3}}) {
        SCOPED_TRACE(step.width);
        resizeWindow(step.width);
        EXPECT_EQ(delegate_->showOnSplitScreen(), step.split);
        EXPECT_EQ(recorder.notifications().size(), step.notifications);
    }
    // A trait change checks again without a change of bounds.
    window_->setFrame(fnd::Rect(0, 0, 800, 1024));
    // Only the window's frame was set above, not the root view's as resizeWindow does. The flag is
    // still set from the 320 step; 800 is not below 700, so this call clears it and the count goes
    // from 3 to 4.
    root->traitCollectionDidChange(std::nullopt);
    EXPECT_FALSE(delegate_->showOnSplitScreen());
    EXPECT_EQ(recorder.notifications().size(), 4u);
}

TEST_F(RootControllersTest, APhoneNeverSetsTheSplitScreenFlag) {
    // The tablet's root is made directly, since the phone's interface would bring a different
    // class. The window is 320 wide, which would set the flag on a tablet, so the device alone
    // must keep it clear.
    auto root = ui::create<InitialViewController_iPad>();
    window_ = ui::create<ui::Window>(fnd::Rect(0, 0, 320, 568));
    // The check measures the delegate's window, so the delegate has to have one before the call.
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
    // The system bar and the tablet's own bar take turns: one is hidden while the other shows. The
    // tap further down must still select its tab although the system bar is hidden.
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
    // Starts from landscape so that the portrait found at the end can only come from the
    // notification. Nothing is drained or advanced after the post, so the turn has to happen while
    // the notification is being delivered.
    application_->setStatusBarOrientation(cg::InterfaceOrientation::LandscapeLeft);
    fnd::NotificationCenter::defaultCenter().post(
        InitialViewController::kUnityFrameworkDeactivatedNotification);
    EXPECT_EQ(application_->statusBarOrientation(), cg::InterfaceOrientation::Portrait);
}

// How people see the main interface: a phone (drawn at 3 pixels a point) or a tablet (at 2)
// under system 17 or under 18 with its own bar, in a light or a dark theme.
struct ShellLook {
    // Serves as the suffix of the saved pictures and, without its hyphen, as the name of the test
    // instance, so it has to differ between looks.
    const char* name;
    bool pad;
    // Decides on a tablet which bar shows: the system's under 17, the tablet's own under 18.
    double systemVersion;
    testing::LookTheme theme;
};
// Found by the test framework through the type's namespace. Failures and listings then show the
// look's name in place of the struct's raw bytes.
void PrintTo(const ShellLook& look, std::ostream* out) {
    *out << look.name;
}

// Relative luminance and contrast ratio, as accessibility guidelines use them.
double shellLuminance(double r, double g, double b) {
    // Undoes the display curve of a channel between 0 and 1: a short straight part near black, a
    // power curve above it. A channel of 0.5 becomes about 0.214. The three weights in the return
    // add up to 1, so white has luminance 1 and black 0.
    const auto linear = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}
// Gives colours as text with three decimals, so comparing them ignores tiny rounding differences
// and a failure prints readable values. An ordinary colour takes 32 characters, well within the
// buffer, and snprintf cuts off anything longer.
std::string shellColorText(const cg::Color& color) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%.3f, %.3f, %.3f, %.3f)", color.red(), color.green(),
                  color.blue(), color.alpha());
    return text;
}
// The pixel's channels run from 0 to 255 and are brought to the colour's 0 to 1 first; alpha plays
// no part. Taking the larger luminance on top makes the order of the two colours irrelevant. White
// against black gives 1.05 / 0.05 = 21, and equal colours give 1.
double shellContrast(const cg::Color& color, const cg::Pixel& background) {
    const double a = shellLuminance(color.red(), color.green(), color.blue());
    const double b = shellLuminance(background.red / 255.0, background.green / 255.0,
                                    background.blue / 255.0);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Runs its tests once for every look listed at the end of the file. The look is applied in SetUp,
// before any window exists, so a test only has to show the root.
class ShellLookTest : public RootControllersTest, public ::testing::WithParamInterface<ShellLook> {
protected:
    void SetUp() override {
        // The base class goes first: it installs the delegate and writes its own colours into the
        // current theme, after which the look sets the device and the theme.
        RootControllersTest::SetUp();
        const ShellLook& look = GetParam();
        if (look.pad) {
            usePad(look.systemVersion);
        } else {
            auto phone = ui::Environment::phone();
            phone.systemVersion = look.systemVersion;
            setEnvironment(phone);
        }
        theme().setTheme("theme_0", testing::lookTheme(look.theme));
        // As the launch does: the shared look written before the interface shows.
        AppearanceView::applyApperance();
    }
    // Pixels drawn for each point. Rendering and the reading of single pixels both go through this
    // value, so a position in points lands on the matching pixel.
    double scale() const { return GetParam().pad ? 2 : 3; }
    // The main interface as the launch shows it, the window tinted with the theme.
    std::shared_ptr<ui::ViewController> showThemedRoot() {
        auto root = showRoot();
        // The tint needs an existing window, so it is set after the root is shown; the second
        // layout pass follows so that the views are settled before a test reads them.
        window_->setTintColor(UIColorOrvane::tintColor());
        window_->layoutIfNeeded();
        return root;
    }
    // Lays out the whole window even when a single bar is drawn, so pending changes such as a new
    // selection are in the picture. A failed rendering comes back as null, which the callers
    // assert on. The file is named after both parts, for example TabBar-phone-light.png.
    std::shared_ptr<cg::Image> renderLook(ui::View& view, const std::string& name) {
        window_->layoutIfNeeded();
        auto image = ui::Renderer::imageOfView(view, scale(), true);
        if (image) {
            const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) /
                             (name + "-" + GetParam().name + ".png");
            std::filesystem::create_directories(out.parent_path());
            (void)fnd::FileManager::defaultManager().createFile(out, image->pngData());
        }
        return image;
    }
    // The title label of a tab's button.
    static std::shared_ptr<ui::Label> titleOf(const ui::View& button, const std::string& title) {
        // Looks at the button's direct subviews only and matches by text, so another label in the
        // button is not mistaken for the title. Null means that no label shows that title.
        for (const auto& subview : button.subviews()) {
            auto label = std::dynamic_pointer_cast<ui::Label>(subview);
            if (label && label->text() == title) {
                return label;
            }
        }
        return nullptr;
    }
};

// The tabs not chosen show their titles in the theme's secondary colour, as their pictures
// are drawn, and the chosen one in the tint: on the phone's bar, the tablet's system bar and
// the tablet's own bar alike.
TEST_P(ShellLookTest, TabTitlesTakeTheThemesColours) {
    auto root = showThemedRoot();
    auto tabs = MainInterface::tabBarControllerOf(root);
    ASSERT_TRUE(tabs);
    // Moves the choice away from the tab selected at the start, so the tint has to follow the tap.
    ui::testing::tap(TabRoots::tabIdentifier(1));
    window_->layoutIfNeeded();
    auto custom = std::dynamic_pointer_cast<CustomTabBarController>(tabs);
    // On a tablet the controller itself says which of its two bars is in use; on a phone the cast
    // gives null and the system bar is taken.
    auto bar = custom ? custom->getCurrentTabBar() : tabs->tabBar();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isHidden());
    const cg::Color tint = *UIColorOrvane::tintColor();
    const cg::Color secondary = UIColorOrvane::barShadowColor();
    // Asserted before the loop, because items and their views are matched by index.
    ASSERT_EQ(bar->itemViews().size(), 5u);
    for (size_t index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        const auto& item = bar->items()[index];
        auto title = titleOf(*bar->itemViews()[index], item->title());
        ASSERT_TRUE(title);
        EXPECT_EQ(shellColorText(title->textColor()),
                  shellColorText(index == 1 ? tint : secondary));
    }
    auto image = renderLook(*bar, "TabBar");
    ASSERT_TRUE(image);
    // Of the six looks only pad17-light meets these conditions, and the stored picture belongs to
    // that one. The other looks are covered by the colour checks above.
    if (GetParam().pad && GetParam().systemVersion < 18 &&
        GetParam().theme == testing::LookTheme::Light) {
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image, cg::testing::sourcePath("app/shell/app/navigation/testing/goldens/PadTabBar.png")));
    }
}

// A tab's root screen shows on the theme's background under a bar that draws none of its own,
// light or dark: the bar's title in the tint, the placeholder's title in the tint and its note
// in the secondary colour, each standing out from the background.
TEST_P(ShellLookTest, TabRootsShowTheirBarsAndTitlesInTheTheme) {
    auto root = showThemedRoot();
    auto tabs = MainInterface::tabBarControllerOf(root);
    ASSERT_TRUE(tabs);
    window_->layoutIfNeeded();
    // No tab is tapped here, so the first one is showing and its placeholder is what the picture
    // contains.
    auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(tabs->viewControllers()[0]);
    ASSERT_TRUE(navigation);
    auto placeholder =
        std::dynamic_pointer_cast<TabPlaceholderViewController>(navigation->topViewController());
    ASSERT_TRUE(placeholder);
    const cg::Color tint = *UIColorOrvane::tintColor();
    const cg::Color secondary = UIColorOrvane::barShadowColor();
    const auto& bar = navigation->navigationBar();
    EXPECT_EQ(bar->titleTextAttributes().foregroundColor, tint.rgba());

    auto image = renderLook(*window_, "TabRoot");
    ASSERT_TRUE(image);
    // The bar shows what lies under it: a point of the bar beside its title is the colour of
    // the screen's background just under the bar.
    const fnd::Rect frame = bar->convertRectToView(bar->bounds(), window_.get());
    // Turns a point of the window into a pixel of the picture: at scale 3, the point (100, 50)
    // reads pixel (300, 150). The picture covers the window, so positions must be in window
    // coordinates, which is why frames are converted before use.
    const auto pixel = [&](double x, double y) {
        return image->pixelAt(int(x * scale()), int(y * scale()));
    };
    // At 85 hundredths of the bar's width the sample lies right of a title in the middle, for
    // example at 272 on a bar 320 wide.
    const double x = frame.origin.x + frame.width() * 0.85;
    const cg::Pixel onBar = pixel(x, cg::midY(frame));
    const cg::Pixel under = pixel(x, cg::maxY(frame) + 10);
    // Each channel may differ by up to 6 of its 255 steps, so a slight shading of the background
    // passes while a bar with a fill of its own colour would stand out.
    EXPECT_LE(std::abs(onBar.red - under.red), 6);
    EXPECT_LE(std::abs(onBar.green - under.green), 6);
    EXPECT_LE(std::abs(onBar.blue - under.blue), 6);

    auto note = std::dynamic_pointer_cast<ui::Label>(ui::testing::findView("tab.placeholder.0"));
    ASSERT_TRUE(note);
    EXPECT_EQ(shellColorText(note->textColor()), shellColorText(secondary));
    std::shared_ptr<ui::Label> title;
    std::shared_ptr<ui::ImageView> art;
    // The title and the picture carry no identifier here, so they are found as the note's
    // siblings: the label that is not the note, and the image view.
    for (const auto& subview : note->superview()->subviews()) {
        auto label = std::dynamic_pointer_cast<ui::Label>(subview);
        if (label && label != note) {
            title = label;
        }
        if (auto picture = std::dynamic_pointer_cast<ui::ImageView>(subview)) {
            art = picture;
        }
    }
    // The tab's picture shows at its own size, never enlarged past its pixels.
    ASSERT_TRUE(art && art->image());
    EXPECT_EQ(art->image(), TabRoots::tabActiveImage(0));
    EXPECT_EQ(art->frame().size, art->image()->size());
    // A whole number of points is also a whole number of pixels at scale 2 and at 3, so the
    // picture's columns are not smeared across neighbouring pixels.
    EXPECT_EQ(art->frame().origin.x, std::round(art->frame().origin.x));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), placeholder->title());
    EXPECT_EQ(shellColorText(title->textColor()), shellColorText(tint));
    const fnd::Rect noteFrame = note->convertRectToView(note->bounds(), window_.get());
    // Sampled 4 points above the note's frame and 2 in from its left edge, outside the note, so
    // its letters cannot be read as the background.
    const cg::Pixel background = pixel(cg::minX(noteFrame) + 2, cg::minY(noteFrame) - 4);
    // The note is small text and has to reach the stricter ratio; the two titles checked next are
    // large and may do with 3.
    EXPECT_GE(shellContrast(secondary, background), 4.5);
    EXPECT_GE(shellContrast(tint, background), 3.0);  // large bold text
    EXPECT_GE(shellContrast(tint, onBar), 3.0);        // the bar's title
    // Holds for phone-dark alone among the six looks, the one this stored picture shows.
    if (!GetParam().pad && GetParam().theme == testing::LookTheme::Dark) {
        EXPECT_TRUE(cg::testing::matchesGolden(
            *image,
            cg::testing::sourcePath("app/shell/app/navigation/testing/goldens/PhoneTabRootDark.png")));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Looks, ShellLookTest,
    ::testing::Values(ShellLook{"phone-light", false, 14, testing::LookTheme::Light},
                      ShellLook{"phone-dark", false, 14, testing::LookTheme::Dark},
                      ShellLook{"pad17-light", true, 17, testing::LookTheme::Light},
                      ShellLook{"pad17-dark", true, 17, testing::LookTheme::Dark},
                      ShellLook{"pad18-light", true, 18, testing::LookTheme::Light},
                      ShellLook{"pad18-dark", true, 18, testing::LookTheme::Dark}),
    [](const ::testing::TestParamInfo<ShellLook>& info) {
        // Test names may not contain a hyphen, so pad17-light becomes pad17light. The results must
        // stay different from one another, or the framework rejects the suite.
        std::string name = info.param.name;
        std::erase(name, '-');
        return name;
    });

}  // namespace
}  // namespace orv
