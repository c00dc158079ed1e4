#include "app/kit/services/PromotionManager.h"

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/kit/services/BadgeManager.h"
#include "app/core/services/OVUserActionsHandler.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

constexpr const char* kOldEdition = "orvane-classic://transfer";
constexpr double kSecondsPerDay = 86400;

// The application delegate's state as the prompts read it, with a window to present on.
class FakePromotionDelegate : public PromotionAppDelegate {
public:
    FakePromotionDelegate() {
        window = ui::create<ui::Window>();
        root = ui::create<ui::ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    bool showPermissionAlert() const override { return permissionAlert; }
    bool showFirstRunGuide() const override { return firstRunGuide; }
    bool showImageProcessing() const override { return imageProcessing; }
    bool isTransferRun() const override { return transferRun; }
    void setTransferRun(bool run) override { transferRun = run; }
    bool isTransferCompleted() const override { return transferCompleted; }
    void showWhatsNewAlertIfNeed() override { ++whatsNew; }
    std::shared_ptr<ui::ViewController> rootViewController() const override { return root; }

    bool permissionAlert = false;
    bool firstRunGuide = false;
    bool imageProcessing = false;
    bool transferRun = false;
    bool transferCompleted = false;
    int whatsNew = 0;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root;
};

// The first-run guide as its coordinator behaves: up until finish() completes it.
class GuideStandIn : public HelpGuideCoordinating {
public:
    explicit GuideStandIn(std::weak_ptr<HelpGuideCoordinatorDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void presentStartGuidline() override { ++presented; }
    void finish() {
        AppWideSettings::setFirstRunGuideNeedShow(false);
        if (auto delegate = delegate_.lock()) {
            delegate->helpGuideCoordinatorDidFinish();
        }
    }
    int presented = 0;

private:
    std::weak_ptr<HelpGuideCoordinatorDelegate> delegate_;
};

class EmailSessionStandIn : public VerifyEmailSessionHook {
public:
    bool isLoggedIn() const override { return loggedIn; }
    bool isEmailVerified() const override { return verified; }
    std::optional<fnd::Date> signInDate() const override { return signedIn; }
    void presentVerifyEmailAlert(ui::ViewController& presenter) override {
        presenters.push_back(&presenter);
    }
    bool loggedIn = true;
    bool verified = false;
    std::optional<fnd::Date> signedIn;
    std::vector<ui::ViewController*> presenters;
};

class PromotionManagerTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        scope_ = std::make_unique<ui::testing::EnvironmentScope>();
        PromotionHooks::reset();
        BadgeHooks::reset();
        auto& hooks = PromotionHooks::shared();
        hooks.makeHelpGuideCoordinator =
            [this](const std::weak_ptr<HelpGuideCoordinatorDelegate>& delegate) {
                guide_ = std::make_shared<GuideStandIn>(delegate);
                return guide_;
            };
        hooks.checkForUpdatesIfNeeded = [this] { ++versionChecks_; };
        hooks.accountSession = session_;
        badges_ = BadgeManager::create(std::make_shared<OVAppSessionSettings>());
        delegate_ = std::make_shared<FakePromotionDelegate>();
        makeManager();
    }
    void TearDown() override {
        manager_.reset();
        ui::testing::runUntilIdle();
        PromotionHooks::reset();
        BadgeHooks::reset();
        scope_.reset();
        SettingsTest::TearDown();
    }
    void makeManager() {
        PromotionManager::Dependencies dependencies;
        dependencies.appDelegate = delegate_;
        dependencies.userActionHandler = actions_;
        dependencies.badgeManager = badges_;
        dependencies.appVersion = [this] { return version_; };
        manager_ = PromotionManager::create(std::move(dependencies));
    }
    // Forgets what the prompts and their badges stored (the settings file outlives a reset of
    // the settings object, as it outlives a launch).
    static void forgetPromptSettings() {
        auto& defaults = OVUserDefaults::standardUserDefaults();
        for (const char* key :
             {AppWideSettings::kAskTransferFromOldOrvane.name,
              AppWideSettings::kLastWhatsNewAppVersion.name,
              AppWideSettings::kFirstRunGuideShowed.name, BadgeManager::kBankingNeedShowKey,
              BadgeManager::kGoalsNeedShowNewBadgeKey,
              PromotionManager::kVerifyEmailLastDateShownKey}) {
            defaults.removeObjectForKey(key);
        }
    }
    void installOldEdition() { env().openableURLs.push_back(kOldEdition); }
    // A user who finished the guide long ago.
    void guideDone() { AppWideSettings::setFirstRunGuideNeedShow(false); }
    // Runs one call and lets the version check's hops finish.
    void show() {
        manager_->showPromotionsIfNeeded();
        ASSERT_TRUE(fnd::testing::settleQueues());
        ui::testing::runUntilIdle();
    }
    std::shared_ptr<ui::AlertController> presentedAlert() const {
        return std::dynamic_pointer_cast<ui::AlertController>(
            delegate_->root->presentedViewController());
    }
    // What the last call showed: "guide", "transfer", "whatsnew", "check" or "nothing".
    std::string outcome(int guides, int whatsNew, int checks, bool alert) const {
        const int shownGuides = guide_ ? guide_->presented : 0;
        std::vector<std::string> seen;
        if (shownGuides > guides)
            seen.push_back("guide");
        if (alert)
            seen.push_back("transfer");
        if (delegate_->whatsNew > whatsNew)
            seen.push_back("whatsnew");
        if (versionChecks_ > checks)
            seen.push_back("check");
        if (seen.empty())
            return "nothing";
        std::string joined = seen.front();
        for (size_t i = 1; i < seen.size(); ++i)
            joined += "+" + seen[i];
        return joined;
    }
    std::string showAndSee() {
        const int guides = guide_ ? guide_->presented : 0;
        const int whatsNew = delegate_->whatsNew;
        const int checks = versionChecks_;
        const bool hadAlert = presentedAlert() != nullptr;
        show();
        return outcome(guides, whatsNew, checks, !hadAlert && presentedAlert() != nullptr);
    }

    std::unique_ptr<ui::testing::EnvironmentScope> scope_;
    std::shared_ptr<FakePromotionDelegate> delegate_;
    std::shared_ptr<OVUserActionsHandler> actions_ = std::make_shared<OVUserActionsHandler>();
    std::shared_ptr<BadgeManager> badges_;
    std::shared_ptr<GuideStandIn> guide_;
    std::shared_ptr<EmailSessionStandIn> session_ = std::make_shared<EmailSessionStandIn>();
    std::shared_ptr<PromotionManager> manager_;
    std::string version_ = "3.1";
    int versionChecks_ = 0;
};

// One call shows at most one thing, the first that applies in the fixed order, and stores the
// version it settles.
TEST_F(PromotionManagerTest, OneCallShowsTheFirstPromptThatApplies) {
    struct Case {
        const char* name;
        bool guideNeeded;
        bool oldEdition;
        bool asked;
        std::optional<std::string> lastVersion;
        bool permissionAlert, guideUp, imageProcessing, transferRun, transferCompleted;
        const char* expected;
        std::optional<std::string> storedAfter;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {"the permission alert is up", true, true, false, none, true, false, false, false, false,
         "nothing", none},
        {"the guide is up", false, true, false, "3.0", false, true, false, false, false, "nothing",
         "3.0"},
        {"pictures are being recompressed", false, false, false, "3.0", false, false, true, false,
         false, "nothing", "3.0"},
        {"a fresh installation", true, true, false, none, false, false, false, false, false,
         "guide", "3.1"},
        {"a fresh installation while a transfer runs", true, false, false, "2.0", false, false,
         false, true, false, "nothing", "3.1"},
        {"an older edition never asked about", false, true, false, "3.0", false, false, false,
         false, false, "transfer", "3.0"},
        {"an older edition already asked about", false, true, true, "3.0", false, false, false,
         false, false, "whatsnew", "3.1"},
        {"a transfer that runs", false, false, false, "3.0", false, false, false, true, false,
         "nothing", "3.0"},
        {"a finished transfer", false, false, false, "3.0", false, false, false, true, true,
         "whatsnew", "3.1"},
        {"the same version", false, false, false, "3.1", false, false, false, false, false, "check",
         "3.1"},
        {"no stored version", false, false, false, none, false, false, false, false, false, "check",
         "3.1"},
        {"an empty stored version", false, false, false, std::string(), false, false, false, false,
         false, "check", "3.1"},
        {"a new version", false, false, false, "3.0", false, false, false, false, false, "whatsnew",
         "3.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetPromptSettings();
        env().openableURLs.clear();
        if (c.oldEdition)
            installOldEdition();
        AppWideSettings::setFirstRunGuideNeedShow(c.guideNeeded);
        if (c.asked)
            AppWideSettings::askedTransferFromOldOrvane();
        AppWideSettings::setLastWhatsNewAppVersion(c.lastVersion);
        delegate_ = std::make_shared<FakePromotionDelegate>();
        delegate_->permissionAlert = c.permissionAlert;
        delegate_->firstRunGuide = c.guideUp;
        delegate_->imageProcessing = c.imageProcessing;
        delegate_->transferRun = c.transferRun;
        delegate_->transferCompleted = c.transferCompleted;
        guide_.reset();
        makeManager();

        EXPECT_EQ(showAndSee(), c.expected);
        EXPECT_EQ(AppWideSettings::lastWhatsNewAppVersion(), c.storedAfter);
        EXPECT_EQ(delegate_->transferRun, c.transferRun || std::string(c.expected) == "transfer");
    }
}

// The request for sales and promotions comes after what's new, in a call that shows nothing
// earlier, until it was shown once; then the version check runs again.
TEST_F(PromotionManagerTest, TheSalesRequestFollowsWhatsNewUntilItWasShown) {
    int requests = 0;
    PromotionHooks::shared().showSalesAndPromotions = [&requests] { ++requests; };
    forgetPromptSettings();
    AppWideSettings::setFirstRunGuideNeedShow(false);
    AppWideSettings::setLastWhatsNewAppVersion(std::string("3.0"));
    makeManager();
    EXPECT_EQ(showAndSee(), "whatsnew");
    EXPECT_EQ(requests, 0);
    EXPECT_EQ(showAndSee(), "nothing");
    EXPECT_EQ(requests, 1);
    // Shown (the page marks it when it appears): the next start checks the version.
    SettingsHandler::setSalesAndPromotionsShowed();
    EXPECT_EQ(showAndSee(), "check");
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(SettingsHandler::isSalesAndPromotionsEnabled());
}

// A fresh installation with the older edition: the guide, then the offer; its cancel records
// the answer, and nothing at all follows in this process, not even the version check.
TEST_F(PromotionManagerTest, TheOfferFollowsTheGuideAndItsCancelEndsThePromptsForTheProcess) {
    installOldEdition();
    EXPECT_EQ(showAndSee(), "guide");
    // Calls while the guide is up show nothing.
    delegate_->firstRunGuide = true;
    EXPECT_EQ(showAndSee(), "nothing");
    delegate_->firstRunGuide = false;

    guide_->finish();
    ui::testing::runUntilIdle();
    auto offer = presentedAlert();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->alertTitle(), std::optional<std::string>("FindOrvane6"));
    EXPECT_EQ(offer->message(), std::optional<std::string>("TransferMessage"));
    ASSERT_EQ(offer->actions().size(), 2u);
    EXPECT_EQ(manager_->promotionCoordinator()->transferAlertController(), offer);
    EXPECT_TRUE(delegate_->transferRun);
    EXPECT_EQ(delegate_->whatsNew, 0);
    EXPECT_EQ(offer->actions()[0]->title(), "CancelButtonTitle");
    EXPECT_EQ(offer->actions()[0]->style(), ui::AlertActionStyle::Cancel);
    EXPECT_EQ(offer->actions()[1]->title(), "TransferButtonTitle");
    EXPECT_EQ(offer->actions()[1]->style(), ui::AlertActionStyle::Default);
    // The answer is recorded only by a button.
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults()
                    .objectForKey(AppWideSettings::kAskTransferFromOldOrvane.name)
                    .isNull());

    ASSERT_TRUE(ui::testing::tapAlertButton("CancelButtonTitle"));
    ui::testing::runUntilIdle();
    EXPECT_FALSE(manager_->promotionCoordinator()->transferAlertController());
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults().boolForKey(
        AppWideSettings::kAskTransferFromOldOrvane.name));
    EXPECT_TRUE(ui::Application::sharedApplication()->openedURLs().empty());

    // A new version arrives later in the same process: still nothing.
    version_ = "3.2";
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(showAndSee(), "nothing");
    }
    EXPECT_EQ(AppWideSettings::lastWhatsNewAppVersion(), std::optional<std::string>("3.1"));

    // The next launch (a new delegate) shows what's new and never the offer again.
    delegate_ = std::make_shared<FakePromotionDelegate>();
    makeManager();
    EXPECT_EQ(showAndSee(), "whatsnew");
    EXPECT_EQ(showAndSee(), "check");
}

// The guide stores the version before it shows: the call after the guide does not take the
// installation for an update.
TEST_F(PromotionManagerTest, TheCallAfterTheGuideShowsNoWhatsNew) {
    AppWideSettings::setLastWhatsNewAppVersion(std::string("2.7"));
    EXPECT_EQ(showAndSee(), "guide");
    EXPECT_EQ(AppWideSettings::lastWhatsNewAppVersion(), std::optional<std::string>("3.1"));
    guide_->finish();
    ASSERT_TRUE(fnd::testing::settleQueues());
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->whatsNew, 0);
    EXPECT_EQ(versionChecks_, 1);
    EXPECT_EQ(guide_->presented, 1);
}

// What's new appears once per version and sets the open profile's count of loads to 1; "1.9"
// also turns on the banking badges; the new-goals badge starts on after an update.
TEST_F(PromotionManagerTest, WhatsNewOncePerVersionAndTheBadgesItStarts) {
    guideDone();
    auto settings = SettingsHandler::initWithSettingsFilePath(
        root() / "Profile" / BaseSettingsHandler::kSettingsFileName);
    ASSERT_TRUE(settings);
    env().settings = settings;
    struct Case {
        const char* from;
        const char* to;
        bool bankingBadges;
    };
    for (const Case& c :
         {Case{"1.8", "1.9", true}, Case{"1.9", "2.0", false}, Case{"1.8.1", "1.9.1", false}}) {
        SCOPED_TRACE(c.to);
        forgetPromptSettings();
        guideDone();
        badges_ = BadgeManager::create(std::make_shared<OVAppSessionSettings>());
        settings->setCountOfAppLoads(7);
        AppWideSettings::setLastWhatsNewAppVersion(std::string(c.from));
        version_ = c.to;
        makeManager();
        const int before = delegate_->whatsNew;

        EXPECT_EQ(showAndSee(), "whatsnew");
        EXPECT_EQ(delegate_->whatsNew, before + 1);
        EXPECT_EQ(settings->countOfAppLoads(), 1);
        EXPECT_EQ(badges_->needShowBankingBages(), c.bankingBadges);
        EXPECT_TRUE(badges_->showBadgeNewGoals());
        EXPECT_EQ(showAndSee(), "check");
        EXPECT_EQ(showAndSee(), "check");
        EXPECT_EQ(delegate_->whatsNew, before + 1);
    }
}

// The new-goals badge takes its first value from the first settled version and keeps it.
TEST_F(PromotionManagerTest, TheNewGoalsBadgeTakesOnlyItsFirstValue) {
    guideDone();
    struct Case {
        const char* name;
        std::optional<std::string> last;
        bool initial;
    };
    for (const Case& c : {Case{"absent", std::nullopt, false}, Case{"empty", std::string(), true},
                          Case{"same", std::string("3.1"), false}}) {
        SCOPED_TRACE(c.name);
        forgetPromptSettings();
        guideDone();
        badges_ = BadgeManager::create(std::make_shared<OVAppSessionSettings>());
        AppWideSettings::setLastWhatsNewAppVersion(c.last);
        makeManager();
        EXPECT_EQ(showAndSee(), "check");
        EXPECT_EQ(badges_->showBadgeNewGoals(), c.initial);
        // An update later does not change a stored value.
        version_ = "3.2";
        EXPECT_EQ(showAndSee(), "whatsnew");
        EXPECT_EQ(badges_->showBadgeNewGoals(), c.initial);
        version_ = "3.1";
    }
}

// A transfer started between the call and the version check's turn on the main queue stops
// the check.
TEST_F(PromotionManagerTest, AVersionCheckWaitingForItsTurnSkipsAStartedTransfer) {
    guideDone();
    AppWideSettings::setLastWhatsNewAppVersion(std::string("3.1"));
    manager_->showPromotionsIfNeeded();
    delegate_->transferRun = true;
    ASSERT_TRUE(fnd::testing::settleQueues());
    ui::testing::runUntilIdle();
    EXPECT_EQ(versionChecks_, 0);
}

// Without the guide's owner the guide never shows, and the calls stop there.
TEST_F(PromotionManagerTest, WithoutTheGuideNothingShows) {
    PromotionHooks::shared().makeHelpGuideCoordinator = nullptr;
    makeManager();
    installOldEdition();
    EXPECT_EQ(showAndSee(), "nothing");
    EXPECT_FALSE(manager_->helpGuideCoordinator());
    EXPECT_EQ(AppWideSettings::lastWhatsNewAppVersion(), std::optional<std::string>("3.1"));
}

// The offer's transfer button records the answer and opens the older edition's migration
// address; a transfer link closing the offer forgets it once the dismissal finished.
TEST_F(PromotionManagerTest, TheTransferButtonOpensTheOlderEdition) {
    guideDone();
    installOldEdition();
    EXPECT_EQ(showAndSee(), "transfer");
    ASSERT_TRUE(ui::testing::tapAlertButton("TransferButtonTitle"));
    ui::testing::runUntilIdle();
    const auto& opened = ui::Application::sharedApplication()->openedURLs();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].url, "orvane-classic://transfer/openToMigrate?test");
    ASSERT_TRUE(opened[0].options.isDictionary());
    EXPECT_EQ(opened[0].options.count(), 0u);
    EXPECT_FALSE(AppWideSettings::needAskTransferFromOldOrvane());
    EXPECT_FALSE(manager_->promotionCoordinator()->transferAlertController());

    // Shown again (another launch) and closed by the transfer link.
    forgetPromptSettings();
    guideDone();
    delegate_ = std::make_shared<FakePromotionDelegate>();
    makeManager();
    EXPECT_EQ(showAndSee(), "transfer");
    auto coordinator = manager_->promotionCoordinator();
    ASSERT_TRUE(coordinator->transferAlertController());
    // As an opened transfer file asks it, through the launch's prompts hook.
    static_cast<PromptsHook&>(*manager_).closeTransferAlertIfExists();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(coordinator->transferAlertController());
    EXPECT_FALSE(presentedAlert());
    // Closing again is harmless.
    coordinator->closeTransferAlertIfExists();

    // The More tab's transfer row with the older edition gone: the answer is recorded, nothing
    // opens.
    env().openableURLs.clear();
    manager_->openOldOrvaneForTransfer();
    ui::testing::runUntilIdle();
    EXPECT_EQ(ui::Application::sharedApplication()->openedURLs().size(), 1u);
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults().boolForKey(
        AppWideSettings::kAskTransferFromOldOrvane.name));
}

// The e-mail reminder: signed in for more than a day with an unverified address, once a day,
// a second after the decision.
TEST_F(PromotionManagerTest, TheEmailReminderNeedsADayOldUnverifiedSignInAndShowsOnceADay) {
    struct Case {
        const char* name;
        bool loggedIn;
        bool verified;
        std::optional<double> signedInAgo;
        std::optional<double> shownAgo;
        bool shows;
    };
    const Case cases[] = {
        {"signed out", false, false, 2 * kSecondsPerDay, std::nullopt, false},
        {"verified", true, true, 2 * kSecondsPerDay, std::nullopt, false},
        {"signed in a second short of a day ago", true, false, kSecondsPerDay - 1, std::nullopt, false},
        {"signed in exactly a day ago", true, false, kSecondsPerDay, std::nullopt, true},
        {"sign-in time never set", true, false, std::nullopt, std::nullopt, true},
        {"signed in over a day ago", true, false, kSecondsPerDay + 1, std::nullopt, true},
        {"already shown today", true, false, 3 * kSecondsPerDay, 0, false},
        {"shown yesterday", true, false, 3 * kSecondsPerDay, kSecondsPerDay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        forgetPromptSettings();
        const fnd::Date now = fnd::Date::now();
        session_->loggedIn = c.loggedIn;
        session_->verified = c.verified;
        session_->signedIn =
            c.signedInAgo ? std::optional(fnd::Date(now.timeIntervalSince1970() - *c.signedInAgo))
                          : std::nullopt;
        if (c.shownAgo) {
            OVUserDefaults::standardUserDefaults().setObject(
                fnd::Value(fnd::Date(now.timeIntervalSince1970() - *c.shownAgo)),
                PromotionManager::kVerifyEmailLastDateShownKey);
        }
        session_->presenters.clear();
        EXPECT_EQ(manager_->showVerifyEmailIfNeeds(), c.shows);
        ui::testing::runUntilIdle();
        EXPECT_TRUE(session_->presenters.empty()) << "the alert waits a second";
        ui::testing::advance(PromotionManager::kVerifyEmailAlertDelay);
        EXPECT_EQ(session_->presenters.size(), c.shows ? 1u : 0u);
        if (c.shows) {
            EXPECT_EQ(session_->presenters.front(), delegate_->root.get());
            // A second ask the same day does nothing.
            EXPECT_FALSE(manager_->showVerifyEmailIfNeeds());
        }
    }
}

// A saved transaction, a visit to the More tab and the reserved type bring the reminder; other
// completed tasks do not; a released manager leaves the registry.
TEST_F(PromotionManagerTest, TheReminderFollowsTheObservedUserActionsOnly) {
    session_->signedIn = fnd::Date(fnd::Date::now().timeIntervalSince1970() - 2 * kSecondsPerDay);
    for (int32_t type : {2, 3, 4, 6}) {
        actions_->handleAction(type);
    }
    ui::testing::advance(PromotionManager::kVerifyEmailAlertDelay);
    EXPECT_TRUE(session_->presenters.empty());
    for (int32_t type : {1, 5, 7}) {
        SCOPED_TRACE(type);
        forgetPromptSettings();
        session_->presenters.clear();
        actions_->handleAction(type);
        ui::testing::advance(PromotionManager::kVerifyEmailAlertDelay);
        EXPECT_EQ(session_->presenters.size(), 1u);
    }
    ASSERT_FALSE(actions_->observers().empty());
    manager_.reset();
    EXPECT_TRUE(actions_->observers().empty());
}

// The process's manager is made once, also when asked from several threads.
TEST_F(PromotionManagerTest, TheSharedManagerIsMadeOnce) {
    PromotionManager::resetSharedManager();
    EXPECT_FALSE(PromotionManager::sharedManager());
    std::vector<std::shared_ptr<PromotionManager>> made(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < made.size(); ++i) {
        threads.emplace_back([&made, i, this] {
            PromotionManager::Dependencies dependencies;
            dependencies.appDelegate = delegate_;
            made[i] = PromotionManager::makeSharedManager(std::move(dependencies));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& manager : made) {
        EXPECT_EQ(manager, PromotionManager::sharedManager());
    }
    PromotionManager::resetSharedManager();
}

}  // namespace
}  // namespace orv
