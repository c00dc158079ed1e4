#include "app/features/settings/ThemeManagerViewController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/features/settings/ThemeManagerPackageSectionView.h"
#include "app/features/settings/ThemeManagerThemeCell.h"
#include "app/features/settings/testing/ThemeScreenTestFixture.h"
#include "app/kit/themes/ThemeManager.h"
#include "app/kit/services/BadgeManager.h"
#include "app/kit/services/BadgeView.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/cells/UITableViewCellExtensions.h"
#include "app/kit/uikit/cells/UITableViewOVReusableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/AppearanceView.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Sandbox.h"
#include "platform/graphics/Contrast.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/ScreenEdgePanGestureRecognizer.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Input.h"

namespace orv {
namespace {

// Told by the theme manager after a switch: records the call into the shared log, and whether
// the tapped row's indicator was turning at that moment.
class RecordingThemeDelegate : public ThemeManagerUIDelegate {
public:
    explicit RecordingThemeDelegate(std::shared_ptr<std::vector<std::string>> log)
        : log_(std::move(log)) {}
    void themeManagerDidChangeTheme(ThemeManager& manager) override {
        log_->push_back("delegate " + manager.currentTheme());
        if (watchedCell) {
            indicatorTurning = watchedCell->activityIndicator()->isAnimating();
        }
        if (then) {
            then();
        }
    }

    std::shared_ptr<ThemeManagerThemeCell> watchedCell;
    // What the application's delegate does on a switch, when set.
    std::function<void()> then;
    bool indicatorTurning = false;

private:
    std::shared_ptr<std::vector<std::string>> log_;
};

// Records every "ThemeManagerThemeChanged" into the shared log while it lives.
class ThemeChangeRecorder {
public:
    explicit ThemeChangeRecorder(std::shared_ptr<std::vector<std::string>> log)
        : log_(std::move(log)) {
        token_ = fnd::NotificationCenter::defaultCenter().addObserver(
            ThemeManager::kThemeChangedNotification, [log = log_](const fnd::Notification&) {
                log->push_back("notification " + ThemeManager::defaultManager().currentTheme());
            });
    }
    ~ThemeChangeRecorder() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }

private:
    std::shared_ptr<std::vector<std::string>> log_;
    fnd::NotificationObserverToken token_;
};

using ThemeScreenTest = testing::ThemeScreenFixture;

// The screen pushed on the phone: titled, with the back button, one section a package titled
// in upper case (the default package by its own name, not its empty key), one row a theme, the
// current theme checked.
TEST_F(ThemeScreenTest, ThePushedScreenListsThePackagesAndChecksTheCurrentTheme) {
    ASSERT_TRUE(ui::Layouts::contains(ThemeManagerViewController::kClassName));
    ASSERT_TRUE(ui::Layouts::contains(ThemeManagerPackageSectionView::kClassName));
    ASSERT_TRUE(ui::Layouts::contains(ThemeManagerThemeCell::kClassName));
    auto screen = pushScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->className(), "ThemeManagerViewController");
    EXPECT_EQ(screen->title(), "Themes");
    EXPECT_TRUE(screen->navigationItem()->leftBarButtonItem());

    auto table = screen->tableView();
    ASSERT_EQ(table->numberOfSections(), 4);
    const std::vector<std::vector<std::string>> names = {{"Classic"},
                                                         {"Mint", "Coral", "Lavender"},
                                                         {"Midnight", "Forest", "Graphite"},
                                                         {"Ocean", "Sunset", "Dusk"}};
    const std::vector<std::string> titles = {"STANDARD", "DAYLIGHT", "NIGHT", "HORIZONS"};
    for (int64_t section = 0; section < 4; ++section) {
        SCOPED_TRACE(section);
        auto view = header(section);
        ASSERT_TRUE(view);
        EXPECT_EQ(view->reuseIdentifier(), ThemeManagerViewController::kHeaderIdentifier);
        EXPECT_EQ(view->titleLabel()->text(), titles[size_t(section)]);
        EXPECT_EQ(table->rectForHeaderInSection(section).height(), 25);
        const auto& rows = names[size_t(section)];
        ASSERT_EQ(table->numberOfRowsInSection(section), static_cast<int64_t>(rows.size()));
        for (size_t index = 0; index < rows.size(); ++index) {
            auto cell = row(section, int64_t(index));
            ASSERT_TRUE(cell);
            EXPECT_EQ(cell->reuseIdentifier(), ThemeManagerViewController::kCellIdentifier);
            EXPECT_EQ(cell->titleLabel()->text(), rows[index]);
            EXPECT_EQ(table->rectForRowAtIndexPath(ui::IndexPath::forRow(int64_t(index), section))
                          .height(),
                      50);
            EXPECT_FALSE(cell->activityIndicator()->isAnimating());
            EXPECT_TRUE(cell->useCustomSelection());
            // The last row of a package draws no separator under it.
            EXPECT_EQ(UITableViewCellExtensions::bottomSeparator(*cell) == nullptr,
                      index + 1 == rows.size())
                << index;
        }
    }
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Classic"});
    EXPECT_EQ(row(0, 0)->checkmarkView()->image()->renderingMode(),
              cg::ImageRenderingMode::AlwaysTemplate);
}

// Which headers carry the "new" badge, by the count of packages seen and the application's age.
TEST_F(ThemeScreenTest, HeadersOfUnseenPackagesCarryTheNewBadge) {
    struct Case {
        int64_t seen;
        int days;
        std::vector<bool> badged;
    };
    const Case cases[] = {
        {0, 4, {false, true, true, true}},     // never seen: every package but the default one
        {2, 4, {false, false, false, true}},   // two seen: only the last
        {4, 4, {false, false, false, false}},  // all seen
        {0, 1, {false, false, false, false}},  // too young an application for badges
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seen) + " seen, " + std::to_string(c.days) + " days");
        usePackageBadges(c.seen, c.days);
        ASSERT_TRUE(pushScreen());
        EXPECT_EQ(badgedSections(), c.badged);
        if (auto badge = header(1)->badgeView()) {
            EXPECT_EQ(badge->textValue(), "New");
        }
        // Leaving records every package as seen; the next visit shows no badge.
        root_->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
        EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 4);
        ASSERT_TRUE(pushScreen());
        EXPECT_EQ(badgedSections(), (std::vector<bool>{false, false, false, false}));
        root_->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// The badge sits 14 points after the title's text, or, right to left, 14 points before the
// right-aligned text; vertically centred in the 25-point header.
TEST_F(ThemeScreenTest, TheBadgeFollowsTheTitleInEitherDirection) {
    for (const bool rightToLeft : {false, true}) {
        SCOPED_TRACE(rightToLeft ? "right to left" : "left to right");
        ui::Environment environment = ui::Environment::phone();
        if (rightToLeft) {
            environment.layoutDirection = ui::UserInterfaceLayoutDirection::RightToLeft;
        }
        setEnvironment(environment);
        window_.reset();
        usePackageBadges(0, 4);
        ASSERT_TRUE(pushScreen());
        auto view = header(2);
        ASSERT_TRUE(view && view->badgeView());
        view->layoutIfNeeded();
        const auto& title = *view->titleLabel();
        EXPECT_EQ(title.textAlignment(),
                  rightToLeft ? fnd::TextAlignment::Right : fnd::TextAlignment::Natural);
        const double textWidth = BaseTableCell::measuredTextWidth(title.text(), title.font());
        const fnd::Rect badge = view->badgeView()->frame();
        const double expectedX = rightToLeft ? (title.frame().origin.x + title.frame().width()) -
                                                   textWidth - 14 - badge.width()
                                             : title.frame().origin.x + textWidth + 14;
        EXPECT_DOUBLE_EQ(badge.origin.x, expectedX);
        EXPECT_DOUBLE_EQ(badge.origin.y, (25 - 18) / 2.0);
        EXPECT_EQ(badge.height(), 18);
        EXPECT_DOUBLE_EQ(badge.width(), view->badgeView()->width());
        if (rightToLeft) {
            EXPECT_LT((badge.origin.x + badge.width()),
                      (title.frame().origin.x + title.frame().width()) - textWidth);
        } else {
            EXPECT_GT(badge.origin.x, title.frame().origin.x + textWidth);
        }
        root_->popViewControllerAnimated(false);
        ui::testing::runUntilIdle();
    }
}

// Tapping the theme in force switches nothing: the row is deselected and the packages are
// recorded as seen.
TEST_F(ThemeScreenTest, TappingTheCurrentThemeOnlyDeselectsAndRecordsThePackagesAsSeen) {
    usePackageBadges(0, 4);
    auto log = std::make_shared<std::vector<std::string>>();
    auto delegate = std::make_shared<RecordingThemeDelegate>(log);
    ThemeManager::defaultManager().setUiDelegate(delegate);
    ThemeChangeRecorder recorder(log);
    ASSERT_TRUE(pushScreen());

    ui::testing::tapRow(screen_->tableView(), ui::IndexPath::forRow(0, 0));
    EXPECT_FALSE(screen_->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 0);
    ui::testing::advance(0.15);

    EXPECT_TRUE(log->empty());
    EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_0");
    EXPECT_FALSE(SettingsStores::get(AppWideSettings::kCurrentTheme));
    EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 4);
    EXPECT_FALSE(row(0, 0)->activityIndicator()->isAnimating());
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Classic"});
    EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
}

// The tablet presents the screen in its navigation controller: no back button, and closing
// dismisses the whole navigation controller and records the packages as seen.
TEST_F(ThemeScreenTest, TheTabletsNavigationControllerHoldsTheScreenAndClosesWithIt) {
    setEnvironment(ui::Environment::pad());
    usePackageBadges(0, 4);
    makeWindow();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(ControllerRegistry::instantiate(
            ThemeManagerViewController::kNavigationControllerIdentifier));
    ASSERT_TRUE(navigation);
    screen_ =
        std::dynamic_pointer_cast<ThemeManagerViewController>(navigation->topViewController());
    ASSERT_TRUE(screen_);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    root_->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(screen_->navigationItem()->leftBarButtonItem());
    EXPECT_EQ(badgedSections(), (std::vector<bool>{false, true, true, true}));

    screen_->closeButtonClick();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(root_->presentedViewController());
    EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 4);
}

// A theme change reaches a tablet's popover: its background takes the new popover colour.
TEST_F(ThemeScreenTest, AThemeChangeRecoloursTheTabletsPopover) {
    setEnvironment(ui::Environment::pad());
    makeWindow();
    auto navigation =
        std::dynamic_pointer_cast<ui::NavigationController>(ControllerRegistry::instantiate(
            ThemeManagerViewController::kNavigationControllerIdentifier));
    ASSERT_TRUE(navigation);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
    auto popover = navigation->popoverPresentationController();
    ASSERT_TRUE(popover);
    popover->setSourceView(root_->view());
    root_->presentViewController(navigation, false, nullptr);
    ui::testing::runUntilIdle();

    const cg::Color newPopover(0.2, 0.3, 0.4, 1);
    auto next = theme().current();
    next.colors["popoverColor"] = newPopover;
    theme().setTheme("theme_7", next);
    theme().switchToTheme("theme_7");
    ui::testing::runUntilIdle();
    EXPECT_EQ(popover->backgroundColor(), newPopover);
}

// Rows scrolled under the table's transparent top edge fade, whichever way the scroll ends.
TEST_F(ThemeScreenTest, ScrollingFadesTheRowsUnderTheTransparentEdge) {
    ASSERT_TRUE(pushScreen());
    auto table = screen_->tableView();
    UITableViewOVReusableCell::setTopTransparentOffset(*table, 40);
    auto first = row(1, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->alpha(), 1);
    const double top = table->rectForRowAtIndexPath(ui::IndexPath::forRow(0, 1)).origin.y;
    table->setContentOffset({0, top + 10});
    EXPECT_LT(first->alpha(), 1);

    first->setAlpha(1);
    screen_->scrollViewDidEndDragging(*table, true);
    EXPECT_EQ(first->alpha(), 1);
    screen_->scrollViewDidEndDragging(*table, false);
    EXPECT_LT(first->alpha(), 1);
    first->setAlpha(1);
    screen_->scrollViewDidEndDecelerating(*table);
    EXPECT_LT(first->alpha(), 1);
}

// A second tap while the first row's deselection settles reaches nothing: one switch, to the
// first theme tapped, one change notice.
TEST_F(ThemeScreenTest, ASecondTapWhileTheFirstSettlesIsIgnored) {
    auto log = std::make_shared<std::vector<std::string>>();
    ThemeChangeRecorder recorder(log);
    ASSERT_TRUE(pushScreen());
    ui::testing::tapRow(screen_->tableView(), ui::IndexPath::forRow(1, 2));
    ui::testing::tapRow(screen_->tableView(), ui::IndexPath::forRow(0, 3));
    ui::testing::advance(0.15);
    ui::testing::advance(0.15);
    EXPECT_EQ(*log, std::vector<std::string>{"notification theme_5"});
    EXPECT_EQ(SettingsStores::get(AppWideSettings::kCurrentTheme), "theme_5");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Forest"});
}

// Each theme's row is reached by its id ("themes.row.S.R"), as the headless program taps it.
TEST_F(ThemeScreenTest, ARowTappedByItsIdSwitchesToItsTheme) {
    ASSERT_TRUE(pushScreen());
    ASSERT_TRUE(ui::testing::tap("themes.row.2.1"));
    ui::testing::advance(0.15);
    ui::testing::advance(0.15);
    EXPECT_EQ(SettingsStores::get(AppWideSettings::kCurrentTheme), "theme_5");
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Forest"});
}

// A bundle without the chosen theme's package: the switch fails halfway (nothing to unpack).
// The choice is stored and announced all the same, so the screen is not left turning its
// indicator: the check mark moves and the table takes taps again.
TEST_F(ThemeScreenTest, ASwitchWhosePackageIsMissingLeavesNoRowTurning) {
    class BundleWithoutThemes : public SettingsEnvironment {
    public:
        std::shared_ptr<const fnd::Bundle> applicationBundle() override { return bundle; }
        std::shared_ptr<const fnd::Bundle> bundle;
    };
    ASSERT_TRUE(pushScreen());
    auto environment = std::make_shared<BundleWithoutThemes>();
    const auto empty = fnd::Sandbox::documents() / "EmptyBundle";
    std::filesystem::create_directories(empty);
    environment->bundle = std::make_shared<fnd::Bundle>(empty);
    SettingsEnvironment::setShared(environment);
    testing::LogCapture log;

    tapTheme(2, 1);
    SettingsEnvironment::setShared(nullptr);
    EXPECT_TRUE(log.contains("Can't unpack current theme"));
    EXPECT_EQ(SettingsStores::get(AppWideSettings::kCurrentTheme), "theme_5");
    EXPECT_FALSE(row(2, 1)->activityIndicator()->isAnimating());
    EXPECT_FALSE(row(2, 1)->checkmarkView()->isHidden());
    EXPECT_TRUE(row(0, 0)->checkmarkView()->isHidden());
    EXPECT_TRUE(screen_->tableView()->isUserInteractionEnabled());
}

// The back button pops the screen, which records the packages as seen.
TEST_F(ThemeScreenTest, TheBackButtonPopsTheScreen) {
    usePackageBadges(1, 4);
    ASSERT_TRUE(pushScreen());
    auto back = std::dynamic_pointer_cast<ui::BarButtonItem>(
        screen_->navigationItem()->leftBarButtonItem());
    ASSERT_TRUE(back);
    ui::testing::tap(back);
    ui::testing::runUntilIdle();
    EXPECT_EQ(root_->viewControllers().size(), 1u);
    EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 4);
}

// With the shipped packages and the real theme manager: the screen on theme_2, the user taps
// theme_5. The indicator turns while the switch runs, the UI delegate is told before the one
// change notice, the choice is stored and the check mark moves; the screen is rendered under
// both themes.
class ShippedThemeScreenTest : public ThemeScreenTest {
protected:
    ShippedThemeScreenTest() : ThemeScreenTest(Measurer::Drawing) {}

    void SetUp() override {
        ThemeScreenTest::SetUp();
        // The application's own bundle, which holds the shipped packages, and the theme
        // manager as the source of every colour.
        SettingsEnvironment::setShared(nullptr);
        InterfaceLanguage::resetLocalizedBundles();
        ThemeSource::setShared(nullptr);
    }

    // What the shell adds to the look, as the application's delegate takes it at launch and on
    // every switch: the bars' appearance, the window's tint and the background behind the
    // screens.
    void applyShellLook() {
        AppearanceView::applyApperance();
        window_->setTintColor(UIColorOrvane::tintColor());
        window_->setBackgroundColor(UIColorOrvane::viewControllerBackgroundColor());
    }

    // Renders the window to `name`.png and answers a point of the bar beside its title. The
    // bar inside the container draws no background of its own: that point shows what lies under
    // the bar, as the point just above the bar does.
    cg::Pixel render(const std::string& name) {
        SCOPED_TRACE(name);
        window_->layoutIfNeeded();
        const auto out = std::filesystem::path(ORVANE_TEST_OUTPUT_DIR) / (name + ".png");
        std::filesystem::create_directories(out.parent_path());
        EXPECT_TRUE(ui::Renderer::writePNG(*window_, out, 2));

        const auto image = ui::Renderer::imageOfView(*window_, 1, true);
        if (!image) {
            ADD_FAILURE() << "no picture of the window";
            return {};
        }
        const auto& bar = root_->navigationBar();
        const fnd::Rect frame = bar->convertRectToView(bar->bounds(), window_.get());
        EXPECT_GT(frame.origin.y, 4);
        const int x = int(frame.origin.x + frame.width() * 0.8);
        const cg::Pixel onBar = image->pixelAt(x, int(frame.origin.y + 4));
        const cg::Pixel above = image->pixelAt(x, int(frame.origin.y - 4));
        EXPECT_LE(std::abs(onBar.red - above.red), 6);
        EXPECT_LE(std::abs(onBar.green - above.green), 6);
        EXPECT_LE(std::abs(onBar.blue - above.blue), 6);
        return onBar;
    }
};

TEST_F(ShippedThemeScreenTest, TappingAnotherThemeSwitchesToItOnce) {
    AppWideSettings::kCurrentTheme.set(fnd::Value(std::string("theme_2")));
    ThemeManager::resetDefaultManager();
    ASSERT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_2");
    usePackageBadges(2, 4);
    // The look is written before the first container joins the window, as the container's
    // class does when first used.
    AppearanceView::applyApperance();
    makeWindow(true);
    applyShellLook();
    ASSERT_TRUE(pushScreen());
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Coral"});
    const auto coralTint = UIColorOrvane::tintColor();
    ASSERT_TRUE(coralTint);
    EXPECT_EQ(row(1, 1)->titleLabel()->textColor(), *coralTint);
    render("ThemeManager_theme_2");

    auto log = std::make_shared<std::vector<std::string>>();
    auto delegate = std::make_shared<RecordingThemeDelegate>(log);
    delegate->watchedCell = row(2, 1);
    delegate->then = [this] { applyShellLook(); };
    ThemeManager::defaultManager().setUiDelegate(delegate);
    ThemeChangeRecorder recorder(log);
    tapTheme(2, 1);

    EXPECT_EQ(*log, (std::vector<std::string>{"delegate theme_5", "notification theme_5"}));
    EXPECT_TRUE(delegate->indicatorTurning);
    EXPECT_EQ(SettingsStores::get(AppWideSettings::kCurrentTheme), "theme_5");
    EXPECT_EQ(ThemeManager::defaultManager().currentTheme(), "theme_5");
    EXPECT_EQ(defaults().integerForKey(kSeenThemePackagesKey), 4);
    screen_->tableView()->layoutIfNeeded();
    EXPECT_EQ(checkedRows(), std::vector<std::string>{"Forest"});
    EXPECT_FALSE(row(2, 1)->activityIndicator()->isAnimating());
    // The rows and headers follow the new theme.
    const auto forestTint = UIColorOrvane::tintColor();
    ASSERT_TRUE(forestTint);
    EXPECT_NE(*forestTint, *coralTint);
    EXPECT_EQ(row(1, 1)->titleLabel()->textColor(), *forestTint);
    // The headers' titles are black or white on an opaque band, and read on it (the tint on a
    // see-through band of itself read at 2.5:1 here).
    const auto band = header(3)->backgroundColorView()->backgroundColor();
    ASSERT_TRUE(band);
    EXPECT_EQ(*band, UIColorOrvane::dateRangeBandColor());
    EXPECT_EQ(band->alpha(), 1);
    EXPECT_EQ(header(3)->titleLabel()->textColor(), UIColorOrvane::dateRangeTextColor());
    EXPECT_GE(cg::contrastRatio(header(3)->titleLabel()->textColor(), *band), 4.5);
    // Under the dark theme the bar is as dark as the screen behind it.
    const cg::Pixel onBar = render("ThemeManager_theme_5");
    EXPECT_LT(std::max({onBar.red, onBar.green, onBar.blue}), 100);
}

}  // namespace
}  // namespace orv
