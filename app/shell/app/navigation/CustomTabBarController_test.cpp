#include "app/shell/app/navigation/CustomTabBarController.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "app/shell/app/navigation/TabBarController.h"
#include "app/kit/uikit/views/testing/UIKitTestFixture.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

const cg::Color kTint(0.1, 0.4, 0.9, 1);
const cg::Color kBarShadow(0.5, 0.5, 0.5, 1);

// Records whether animations were on when it appeared.
class AppearanceProbe : public ui::ViewController {
public:
    void viewWillAppear(bool animated) override {
        ui::ViewController::viewWillAppear(animated);
        animationsEnabledOnAppear.push_back(ui::View::areAnimationsEnabled());
    }
    std::vector<bool> animationsEnabledOnAppear;
};

class TabBarControllersTest : public testing::UIKitTest {
protected:
    void SetUp() override {
        testing::UIKitTest::SetUp();
        theme().current().colors["barShadowColor"] = kBarShadow;
        theme().current().namedColors["tintColor"] = kTint;
    }

    // A pad environment of the given system version whose window keeps
    // `bottomInset` points clear at the bottom.
    void usePad(double version, double bottomInset = 20) {
        auto environment = ui::Environment::pad();
        environment.systemVersion = version;
        environment.safeAreaInsets.bottom = bottomInset;
        setEnvironment(environment);
    }

    // Five tabs of probes, shown in a window.
    template <typename Controller>
    std::shared_ptr<Controller> showTabs() {
        auto tabs = ui::create<Controller>();
        std::vector<std::shared_ptr<ui::ViewController>> children;
        for (int i = 0; i < 5; ++i) {
            auto probe = ui::create<AppearanceProbe>();
            probes_.push_back(probe);
            children.push_back(ui::create<ui::NavigationController>(probe));
        }
        tabs->setViewControllers(children);
        window_ = ui::create<ui::Window>();
        window_->setRootViewController(tabs);
        window_->makeKeyAndVisible();
        window_->layoutIfNeeded();
        return tabs;
    }

    std::shared_ptr<ui::Window> window_;
    std::vector<std::shared_ptr<AppearanceProbe>> probes_;
};

// Which bar a tab bar controller shows, by device and system version.
TEST_F(TabBarControllersTest, TheAlternateBarOnlyOnATabletFromVersion18) {
    struct Case {
        bool pad;
        double version;
        bool alternate;
    };
    for (const Case& c : {Case{true, 17.9, false}, Case{true, 18, true}, Case{false, 18, false},
                          Case{true, 26, true}}) {
        SCOPED_TRACE(::testing::Message() << "pad " << c.pad << " version " << c.version);
        if (c.pad) {
            usePad(c.version);
        } else {
            auto environment = ui::Environment::phone();
            environment.systemVersion = c.version;
            setEnvironment(environment);
        }
        auto tabs = showTabs<CustomTabBarController>();
        EXPECT_EQ(tabs->alternateTabBarActive(), c.alternate);
        EXPECT_EQ(tabs->tabBar()->isHidden(), c.alternate);
        if (c.alternate) {
            EXPECT_EQ(tabs->getCurrentTabBar(), tabs->alternateTabBar());
            EXPECT_EQ(tabs->alternateTabBar()->superview(), tabs->view());
            ASSERT_TRUE(tabs->tabBarHeightConstraint());
        } else {
            EXPECT_EQ(tabs->getCurrentTabBar(), tabs->tabBar());
            EXPECT_FALSE(tabs->tabBarHeightConstraint());
            for (const auto& child : tabs->viewControllers()) {
                EXPECT_EQ(child->additionalSafeAreaInsets().bottom, 0);
            }
        }
        window_.reset();
        probes_.clear();
    }
}

// From version 18 the tablet's own bar sits along the bottom with the
// system bar's items and selection, and every tab's content keeps clear of
// it: the bar's height less the inset the content already has.
TEST_F(TabBarControllersTest, TheAlternateBarSitsAtTheBottomAndTheTabsKeepClearOfIt) {
    usePad(18, 20);
    auto tabs = showTabs<CustomTabBarController>();
    tabs->setSelectedIndex(3);
    window_->layoutIfNeeded();
    const auto& bar = tabs->alternateTabBar();
    EXPECT_EQ(bar->items(), tabs->tabBar()->items());
    EXPECT_EQ(bar->selectedItem(), tabs->viewControllers()[3]->tabBarItem());

    const double height = ui::TabBar::kPadHeight + 20;
    EXPECT_EQ(tabs->tabBarHeightConstraint()->constant(), height);
    EXPECT_EQ(tabs->getCurrentTabBarHeight(), height);
    const fnd::Rect bounds = tabs->view()->bounds();
    EXPECT_EQ(bar->frame(), fnd::Rect(0, bounds.height() - height, bounds.width(), height));

    // Laid out again and again, the addition stays the same.
    for (int pass = 0; pass < 3; ++pass) {
        tabs->view()->setNeedsLayout();
        window_->layoutIfNeeded();
        tabs->viewDidLayoutSubviews();
        for (const auto& child : tabs->viewControllers()) {
            EXPECT_EQ(child->additionalSafeAreaInsets(), (cg::EdgeInsets{0, 0, height - 20, 0}))
                << pass;
        }
    }

    // A tab picked on the bar that shows selects it.
    ASSERT_EQ(bar->itemViews().size(), 5u);
    ui::testing::tap(bar->itemViews()[1]);
    EXPECT_EQ(tabs->selectedIndex(), 1);
    EXPECT_EQ(bar->selectedItem(), tabs->viewControllers()[1]->tabBarItem());
}

TEST_F(TabBarControllersTest, SwitchingTabsInCodeFromVersion18DoesNotAnimate) {
    for (double version : {17.0, 18.0}) {
        SCOPED_TRACE(version);
        usePad(version);
        auto tabs = showTabs<CustomTabBarController>();
        tabs->setSelectedIndex(2);
        tabs->setSelectedViewController(tabs->viewControllers()[4]);
        const bool animated = version < 18;
        EXPECT_EQ(probes_[2]->animationsEnabledOnAppear, std::vector<bool>{animated});
        EXPECT_EQ(probes_[4]->animationsEnabledOnAppear, std::vector<bool>{animated});
        window_.reset();
        probes_.clear();
    }
}

// A title's attributes take the colour; the font grows by 0.1 point only
// where asked, and attributes without a font keep none.
TEST_F(TabBarControllersTest, ItemStatesTakeTheColourAndEnlargeOnlyAFontTheyHave) {
    struct Case {
        std::optional<fnd::Font> font;
        bool enlarge;
        std::optional<double> expectedSize;
    };
    const cg::Color red(1, 0, 0, 1);
    for (const Case& c :
         {Case{std::nullopt, true, std::nullopt}, Case{fnd::Font::systemFontOfSize(10), true, 10.1},
          Case{fnd::Font::systemFontOfSize(10), false, 10.0}}) {
        TabBarAppearance::ItemStateAppearance state;
        state.titleTextAttributes.font = c.font;
        state.titleTextAttributes.underlineStyle = 1;
        configureTabBarItemState(state, red, c.enlarge);
        EXPECT_EQ(state.titleTextAttributes.foregroundColor, red.rgba());
        EXPECT_EQ(state.iconColor, red);
        EXPECT_EQ(state.titleTextAttributes.underlineStyle, 1);
        if (c.expectedSize) {
            ASSERT_TRUE(state.titleTextAttributes.font);
            EXPECT_DOUBLE_EQ(state.titleTextAttributes.font->pointSize(), *c.expectedSize);
        } else {
            EXPECT_FALSE(state.titleTextAttributes.font);
        }
    }
}

// Both controllers draw a clear bar in the theme's colours and follow a
// theme switch; only the phone's bar carries the background strip.
TEST_F(TabBarControllersTest, TheBarsFollowTheTheme) {
    auto phone = showTabs<TabBarController>();
    ASSERT_TRUE(phone->standardAppearance());
    EXPECT_EQ(phone->standardAppearance()->background, TabBarAppearance::Background::Transparent);
    // The scroll-edge look only from version 15 (the phone here runs 14).
    EXPECT_FALSE(phone->scrollEdgeAppearance());
    EXPECT_EQ(phone->tabBar()->tintColor(), kTint);
    EXPECT_EQ(phone->tabBar()->unselectedItemTintColor(), kBarShadow);

    usePad(18);
    auto pad = showTabs<CustomTabBarController>();
    pad->applyTheme();
    ASSERT_TRUE(pad->standardAppearance());
    EXPECT_EQ(pad->standardAppearance()->shadowColor, cg::Color::clear());
    EXPECT_EQ(pad->alternateTabBar()->tintColor(), kTint);

    const cg::Color green(0, 0.7, 0.2, 1);
    auto next = theme().current();
    next.namedColors["tintColor"] = green;
    theme().setTheme("theme_1", next);
    theme().switchToTheme("theme_1");
    EXPECT_EQ(phone->tabBar()->tintColor(), green);
    EXPECT_EQ(pad->alternateTabBar()->tintColor(), green);
    EXPECT_EQ(pad->view()->backgroundColor(), cg::Color::clear());
}

}  // namespace
}  // namespace orv
