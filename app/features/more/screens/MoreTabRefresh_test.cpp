// The More menu's refresh steps that follow state kept elsewhere: the badges of the theme,
// profile and sync rows and of the tab, the support row's accessory, the footer block and, on a
// tablet, the rows' fading as the table's bounds change.

#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/features/more/screens/FeedbackSettingsViewController.h"
#include "app/features/more/screens/MoreFooterView.h"
#include "app/features/more/screens/MoreViewController.h"
#include "app/features/more/screens/testing/MoreScreensTestFixture.h"
#include "app/features/more/support/FeedbackSupportManager.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/cells/BaseTableCell.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/BadgeViewing.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UnicodeString.h"
#include "platform/graphics/testing/GoldenImage.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TableView.h"

namespace orv {
namespace more_refresh_test {

using Row = MoreViewController::Row;

constexpr double kDay = 86400;

std::string localized(const char* key) {
    return InterfaceLanguage::localizedString(key);
}

// The cloud account as the badges see it.
class BadgeSession : public BadgeAccountSessionHook {
public:
    bool isLoggedIn() const override { return loggedIn; }
    bool isEmailVerified() const override { return true; }
    bool needsReLogIn() const override { return relogin; }
    bool loggedIn = false;
    bool relogin = false;
};

class MoreRefreshTest : public testing::MoreScreensTest {
protected:
    explicit MoreRefreshTest(const ui::Environment& environment = ui::Environment::phone())
        : MoreScreensTest(environment) {
        BadgeHooks::reset();
        BadgeHooks::shared().accountSession = badgeSession;
        BadgeHooks::shared().cloudKitSyncEnabled = [this] { return cloudKitSync; };
        BadgeSyncService::setSource([this] { return syncService; });
        BadgeManager::Sources sources;
        sources.profileKeys = [] { return std::vector<std::string>{"P1", "P2"}; };
        sources.isMarkedAsNewProfile = [this](const std::string& key) {
            return newProfiles.count(key) != 0;
        };
        sources.packageCount = [this] { return packages; };
        sources.lastProfileKey = [] { return std::optional<std::string>("P1"); };
        badges = BadgeManager::create(OVAppSessionSettings::create(), sources);
        std::filesystem::create_directories(fnd::Sandbox::documents());
        firstRun = badges->dateFirstRunApplication();
    }
    ~MoreRefreshTest() override {
        more.reset();
        navigation.reset();
        BadgeHooks::reset();
        BadgeSyncService::setSource({});
    }

    void show() {
        more = std::dynamic_pointer_cast<MoreViewController>(
            ControllerRegistry::instantiate(MoreViewController::kClassName));
        ASSERT_TRUE(more);
        more->setBadgeManager(badges);
        navigation = ui::create<ui::NavigationController>(more);
        window->setRootViewController(navigation);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        ui::testing::runUntilIdle();
    }
    // Sets the clock that many days and an hour after the first run.
    void runForDays(int days) {
        auto clock = std::dynamic_pointer_cast<fnd::ManualClock>(fnd::Clock::installed());
        ASSERT_TRUE(clock);
        clock->setNow(fnd::Date(firstRun.timeIntervalSince1970() + days * kDay + 3600));
    }
    std::optional<std::string> badgeOf(Row row) {
        auto cell = more->cellFor(row);
        const auto& badge = cell->badgeView();
        if (!badge || !badge->superview()) {
            return std::nullopt;
        }
        return badge->text();
    }
    // The tab's badge once the background check has answered.
    std::optional<std::string> tabBadge() {
        auto item = navigation->tabBarItem();
        const bool answered = fnd::testing::runMainUntil(
            [&] { return item->badgeValue() != std::optional<std::string>("stale"); });
        EXPECT_TRUE(answered);
        return item->badgeValue();
    }

    std::shared_ptr<BadgeSession> badgeSession = std::make_shared<BadgeSession>();
    std::shared_ptr<BadgeManager> badges;
    std::set<std::string> newProfiles;
    int64_t packages = 1;
    int64_t syncService = 0;
    bool cloudKitSync = false;
    fnd::Date firstRun;
    std::shared_ptr<MoreViewController> more;
    std::shared_ptr<ui::NavigationController> navigation;
};

// The theme, profile and sync rows show their own counts and the tab shows the sum, each as
// soon as the badge manager announces a change.
TEST_F(MoreRefreshTest, TheRowsAndTheTabShowTheBadgesDue) {
    struct Case {
        const char* name;
        bool themes;      // four theme packages, the badges' age reached
        bool newProfile;  // iCloud sync on and a profile marked as new
        bool relogin;     // the cloud service asks for a new sign-in
        std::optional<std::string> theme, profile, sync, tab;
    };
    const std::vector<Case> cases = {
        {"nothing due", false, false, false, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // Three packages besides the default one.
        {"themes", true, false, false, "3", std::nullopt, std::nullopt, "3"},
        {"new profile", false, true, false, std::nullopt, "1", std::nullopt, "1"},
        // The sync row counts the sign-in; the tab counts it for the row and for the account.
        {"sign in again", false, false, true, std::nullopt, std::nullopt, "1", "2"},
        {"all at once", true, true, true, "3", "1", "1", "6"},
        {"nothing due again", false, false, false, std::nullopt, std::nullopt, std::nullopt,
         std::nullopt},
    };
    show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        packages = c.themes ? 4 : 1;
        runForDays(c.themes ? 4 : 0);
        cloudKitSync = c.newProfile;
        newProfiles = c.newProfile ? std::set<std::string>{"P2"} : std::set<std::string>{};
        badgeSession->loggedIn = c.relogin;
        badgeSession->relogin = c.relogin;
        syncService = c.relogin ? BadgeManager::kCloudServiceType : 0;
        navigation->tabBarItem()->setBadgeValue(std::string("stale"));
        fnd::NotificationCenter::defaultCenter().post(BadgeManager::kBadgeManagerDidChangedNotification);
        ui::testing::runUntilIdle();
        EXPECT_EQ(badgeOf(Row::Theme), c.theme);
        EXPECT_EQ(badgeOf(Row::Profile), c.profile);
        EXPECT_EQ(badgeOf(Row::Sync), c.sync);
        EXPECT_EQ(tabBadge(), c.tab);
        // Rows without a badge of their own never get one.
        EXPECT_EQ(badgeOf(Row::Language), std::nullopt);
        EXPECT_EQ(badgeOf(Row::Account), std::nullopt);
    }
}

// The tab stands in the bar before the menu was ever opened (the first start shows the planner):
// its picture, title and badge are there while the menu's view is not loaded, and the badge
// follows the badge manager from then on.
TEST_F(MoreRefreshTest, TheTabShowsItsPictureTitleAndBadgeBeforeTheMenuIsOpened) {
    packages = 4;
    runForDays(4);
    more = std::dynamic_pointer_cast<MoreViewController>(
        ControllerRegistry::instantiate(MoreViewController::kClassName));
    ASSERT_TRUE(more);
    more->setBadgeManager(badges);
    // As the shell makes the tab: the screen inside its navigation controller.
    navigation = ui::create<ui::NavigationController>(more);
    navigation->tabBarItem()->setBadgeValue(std::string("stale"));
    ui::testing::runUntilIdle();
    auto item = navigation->tabBarItem();
    EXPECT_EQ(item->title(), localized("MoreControllerTitle"));
    EXPECT_TRUE(item->image());
    EXPECT_TRUE(item->selectedImage());
    EXPECT_EQ(tabBadge(), "3");

    packages = 1;
    navigation->tabBarItem()->setBadgeValue(std::string("stale"));
    fnd::NotificationCenter::defaultCenter().post(BadgeManager::kBadgeManagerDidChangedNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(tabBadge(), std::nullopt);
    EXPECT_FALSE(more->isViewLoaded());
}

// Returning to the menu (a popover closing on a tablet, the screen appearing again) refreshes
// the badges without a notice from the badge manager.
TEST_F(MoreRefreshTest, AppearingAgainRefreshesTheBadges) {
    show();
    EXPECT_EQ(badgeOf(Row::Profile), std::nullopt);
    cloudKitSync = true;
    newProfiles = {"P1"};
    navigation->tabBarItem()->setBadgeValue(std::string("stale"));
    more->viewWillAppear(false);
    ui::testing::runUntilIdle();
    EXPECT_EQ(badgeOf(Row::Profile), "1");
    EXPECT_EQ(tabBadge(), "1");
}

// The support row shows the info button only once both contact fields are stored; otherwise
// the disclosure arrow. Saving the fields shows the button the next time the menu appears.
TEST_F(MoreRefreshTest, TheSupportRowShowsItsInfoButtonOnlyWithContactDetails) {
    struct Case {
        std::optional<std::string> name, email;
        bool info;
    };
    const std::vector<Case> cases = {{std::nullopt, std::nullopt, false},
                                     {std::string("Ann"), std::nullopt, false},
                                     {std::nullopt, std::string("ann@example.test"), false},
                                     {std::string(""), std::string("ann@example.test"), false},
                                     {std::string("Ann"), std::string("ann@example.test"), true},
                                     {std::string("Ann"), std::string(""), false}};
    show();
    auto cell = more->cellFor(Row::Support);
    ASSERT_TRUE(cell);
    auto support = FeedbackSupportManager::sharedInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.value_or("<none>") + " / " + c.email.value_or("<none>"));
        auto& defaults = OVUserDefaults::standardUserDefaults();
        defaults.removeObjectForKey(FeedbackSupportManager::kUserNameKey);
        defaults.removeObjectForKey(FeedbackSupportManager::kUserEmailKey);
        defaults.synchronize();
        if (c.name) {
            support->saveUserName(*c.name);
        }
        if (c.email) {
            support->saveUserEmail(*c.email);
        }
        more->viewWillAppear(false);
        ui::testing::runUntilIdle();
        EXPECT_EQ(cell->showInfoAccessory(), c.info);
        if (c.info) {
            EXPECT_EQ(cell->accessoryView(), cell->accessoryInfoButton());
        } else {
            EXPECT_EQ(cell->accessoryType(), ui::TableViewCellAccessoryType::DisclosureIndicator);
            EXPECT_EQ(cell->accessoryView(), cell->accessoryDisclosureIndicatorView());
        }
        // The other rows keep their arrow whatever the support row shows.
        EXPECT_EQ(more->cellFor(Row::About)->accessoryView(),
                  more->cellFor(Row::About)->accessoryDisclosureIndicatorView());
    }
}

// The footer block is the table's footer, a clear header-footer view: the rights notice, the
// two links, the logo and its "more" button, which shares the desktop edition. It stays as
// high as the rule for the menu says once the screen has appeared.
TEST_F(MoreRefreshTest, TheFooterBlockIsTheTablesFooterWithItsMoreButton) {
    show();
    auto footer = more->footterView();
    ASSERT_TRUE(footer);
    EXPECT_EQ(more->tableView()->tableFooterView(), footer);
    EXPECT_EQ(footer->backgroundColor(), cg::Color::clear());
    auto button = footer->moreButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(button, more->macButton());
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->currentTitle(),
              fnd::UnicodeString::uppercase(localized("MoreControllerTitle")));
    // 18 rows in 5 sections fill more than the screen: 100 points of space under them.
    const double rows = 1 + 3 + 4 + 3 + 7;
    ASSERT_GT(rows * 50 + 5 * 30, more->view()->bounds().size.height);
    EXPECT_DOUBLE_EQ(footer->frame().size.height,
                     100 + more->termsButton()->frame().size.height + 7 + 21 + 10);
    // The button lies beside the logo, inside the footer, clear of the logo.
    std::shared_ptr<ui::ImageView> logo;
    for (const auto& view : footer->contentView()->subviews()) {
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view)) {
            logo = image;
        }
    }
    ASSERT_TRUE(logo);
    const fnd::Rect logoFrame = logo->frame();
    const fnd::Rect buttonFrame = button->frame();
    EXPECT_GE(buttonFrame.origin.x, logoFrame.origin.x + logoFrame.size.width);
    EXPECT_LE(buttonFrame.origin.x + buttonFrame.size.width, footer->bounds().size.width);
    EXPECT_NEAR(buttonFrame.origin.y + buttonFrame.size.height / 2,
                logoFrame.origin.y + logoFrame.size.height / 2, 0.5);

    button->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
    ui::testing::runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<ui::ActivityViewController>(more->presentedViewController());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(more->sendString(), MoreViewController::desktopShareText().first);
}

// The end of the menu as a person sees it: the last rows, the rights notice, the links and the
// logo with its "more" button (phone, en_US, light theme).
TEST_F(MoreRefreshTest, TheFooterAsItLooks) {
    show();
    auto& table = *more->tableView();
    const double bottom = table.contentSize().height - table.bounds().size.height +
                          table.adjustedContentInset().bottom;
    table.setContentOffset(fnd::Point(0, bottom));
    window->layoutIfNeeded();
    ui::testing::runUntilIdle();
    auto image = ui::Renderer::imageOfView(*window, 3);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(cg::testing::matchesGolden(
        *image, cg::testing::sourcePath("app/features/more/screens/testing/goldens/MoreTabPhoneFooter.png")));
}

class MorePadRefreshTest : public MoreRefreshTest {
protected:
    MorePadRefreshTest() : MoreRefreshTest(ui::Environment::pad()) {}
};

// On a tablet the "more" button stands left of the logo.
TEST_F(MorePadRefreshTest, TheMoreButtonStandsLeftOfTheLogoOnATablet) {
    show();
    auto footer = more->footterView();
    std::shared_ptr<ui::ImageView> logo;
    for (const auto& view : footer->contentView()->subviews()) {
        if (auto image = std::dynamic_pointer_cast<ui::ImageView>(view)) {
            logo = image;
        }
    }
    ASSERT_TRUE(logo);
    const fnd::Rect buttonFrame = more->macButton()->frame();
    EXPECT_LE(buttonFrame.origin.x + buttonFrame.size.width, logo->frame().origin.x);
    EXPECT_GE(buttonFrame.origin.x, 0);
}

// On a tablet a change of the table's bounds (a rotation, a split screen) fades the rows cut by
// the new bottom edge at once, before any layout pass; a phone has no such observer.
TEST_F(MoreRefreshTest, OnlyATabletFollowsTheTablesBounds) {
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        show();
        // A profile opening runs the first load, which starts the observation.
        fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kDidLoadDataProviderNotification);
        ui::testing::runUntilIdle();
        window->layoutIfNeeded();
        auto& table = *more->tableView();
        auto settings = more->cellFor(Row::Settings);
        ASSERT_TRUE(table.indexPathForCell(*settings));
        const double settingsBottom = settings->frame().origin.y + settings->frame().size.height;
        const double alphaBefore = settings->alpha();
        // The table ends in the middle of the settings row.
        fnd::Rect frame = table.frame();
        frame.size.height = settingsBottom - 25 - table.contentOffset().y;
        table.setFrame(frame);
        if (pad) {
            EXPECT_LT(settings->alpha(), 0.75);
            EXPECT_GT(settings->alpha(), 0.25);
        } else {
            EXPECT_EQ(settings->alpha(), alphaBefore);
        }
        // Rows above the edge stay whole.
        EXPECT_EQ(more->cellFor(Row::Language)->alpha(), 1.0);
        ui::testing::runUntilIdle();
    }
}

// The support row's info button opens the contact screen: pushed on a phone, as a popover at
// the support row on a tablet, never as a sync issue.
TEST_F(MoreRefreshTest, TheSupportInfoButtonOpensTheContactScreen) {
    auto support = FeedbackSupportManager::sharedInstance();
    support->saveUserName("Ann");
    support->saveUserEmail("ann@example.test");
    for (bool pad : {false, true}) {
        SCOPED_TRACE(pad ? "pad" : "phone");
        setEnvironment(pad ? ui::Environment::pad() : ui::Environment::phone());
        show();
        auto cell = more->cellFor(Row::Support);
        ASSERT_TRUE(cell->showInfoAccessory());
        cell->accessoryInfoButton()->sendActionsForControlEvents(ui::ControlEvent::TouchUpInside);
        ui::testing::runUntilIdle();
        std::shared_ptr<FeedbackSettingsViewController> feedback;
        if (pad) {
            auto presented = more->presentedViewController();
            ASSERT_TRUE(presented);
            EXPECT_EQ(navigation->viewControllers().size(), 1u);
            auto popover = presented->popoverPresentationController();
            ASSERT_TRUE(popover);
            EXPECT_EQ(popover->sourceView(), cell);
            EXPECT_EQ(popover->sourceRect(),
                      fnd::Rect(300, cell->bounds().size.height / 2 - 5, 10, 10));
            auto top = presented;
            if (auto nested = std::dynamic_pointer_cast<ui::NavigationController>(presented)) {
                top = nested->topViewController();
            }
            feedback = std::dynamic_pointer_cast<FeedbackSettingsViewController>(top);
        } else {
            EXPECT_EQ(more->presentedViewController(), nullptr);
            feedback = std::dynamic_pointer_cast<FeedbackSettingsViewController>(
                navigation->topViewController());
        }
        ASSERT_TRUE(feedback);
        EXPECT_FALSE(feedback->isSyncIssue());
        if (auto presented = more->presentedViewController()) {
            presented->dismissViewControllerAnimated(false, nullptr);
        }
        ui::testing::runUntilIdle();
    }
}

}  // namespace more_refresh_test
}  // namespace orv
