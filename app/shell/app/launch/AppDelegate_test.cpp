#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/lock/ClosingLockScreen.h"
#include "app/kit/services/ApplicationShortcutController.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/InitialViewController.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/core/services/AppSessionSettingsSource.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/testing/StorageTestSupport.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/AuthenticationContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"
#include "platform/ui/testing/Input.h"
#include "platform/ui/testing/Presentations.h"

namespace orv {
namespace {

// The delegate with the opening of the profile list counted instead of done: the list is
// shared by the whole process, and these tests look at the launch around it.
class CountingAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<CountingAppDelegate> make() {
        return std::shared_ptr<CountingAppDelegate>(new CountingAppDelegate());
    }
    void initialApplication() override { ++initialApplicationCount; }
    void checkLocalNotification() override { ++localNotificationChecks; }
    int initialApplicationCount = 0;
    int localNotificationChecks = 0;
};

class FakeSignIn : public SignInHook {
public:
    void initialize() override { ++initializations; }
    int initializations = 0;
};

// A screen of the password screen that says whether it has started to close.
class FakeClosingScreen : public ui::ViewController, public ClosingLockScreen {
public:
    bool closing() const override { return closingNow; }
    bool closingNow = false;
};

class AppDelegateTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ShellHooks::reset();
        ShellHooks::shared().signIn = signIn_;
        ActivityManager::resetSharedInstance();
        // The password screen's stand-in.
        ControllerRegistry::add(MainInterface::kAuthControllerID,
                                [] { return ui::create<ui::ViewController>(); });
        app_->setDelegate(delegate_);
    }
    void TearDown() override {
        ControllerRegistry::remove(MainInterface::kAuthControllerID);
        ShellHooks::reset();
        app_->setDelegate(nullptr);
        SettingsTest::TearDown();
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<CountingAppDelegate> delegate_ = CountingAppDelegate::make();
    std::shared_ptr<FakeSignIn> signIn_ = std::make_shared<FakeSignIn>();
};

TEST_F(AppDelegateTest, AnUnlockedLaunchFinishesAtOnceAndOpensOnTheNextTurn) {
    app_->finishLaunching();
    EXPECT_FALSE(delegate_->needsFinishLaunching());
    EXPECT_EQ(delegate_->finishLaunchingCount(), 1);
    EXPECT_EQ(delegate_->initialApplicationCount, 0);
    // The cover is up from here until the profile is open or the lock shows.
    ASSERT_TRUE(delegate_->backImageView());
    EXPECT_EQ(delegate_->backImageView()->alpha(), 1);
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->initialApplicationCount, 1);
    // The first activation checks a waiting reminder once.
    EXPECT_FALSE(delegate_->isFirstLoad());
    EXPECT_EQ(delegate_->localNotificationChecks, 1);
    EXPECT_EQ(signIn_->initializations, 1);
}

// A locked device: the quick actions and the sign-in library are set up all the same; the
// second half waits for protected data and runs once however often the device unlocks.
TEST_F(AppDelegateTest, ALockedLaunchFinishesOnceOnUnlock) {
    app_->setProtectedDataAvailable(false);
    app_->finishLaunching();
    EXPECT_TRUE(delegate_->needsFinishLaunching());
    EXPECT_EQ(delegate_->finishLaunchingCount(), 0);
    EXPECT_EQ(signIn_->initializations, 1);
    ASSERT_EQ(app_->shortcutItems().size(), 2u);
    EXPECT_EQ(app_->shortcutItems()[0].type, ApplicationShortcutController::kAddTransactionType);
    EXPECT_EQ(app_->shortcutItems()[0].iconType, 3);
    EXPECT_EQ(app_->shortcutItems()[1].type,
              ApplicationShortcutController::kCreateAndShareBackupType);
    EXPECT_EQ(app_->shortcutItems()[1].iconType, 6);
    EXPECT_TRUE(app_->shortcutItems()[1].localizedSubtitle.has_value());
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->initialApplicationCount, 0);

    app_->setProtectedDataAvailable(true);
    EXPECT_FALSE(delegate_->needsFinishLaunching());
    ui::testing::runUntilIdle();
    app_->setProtectedDataAvailable(false);
    app_->setProtectedDataAvailable(true);
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->finishLaunchingCount(), 1);
    EXPECT_EQ(delegate_->initialApplicationCount, 1);
}

TEST_F(AppDelegateTest, TheMainInterfaceHasFiveTabsByIdentifier) {
    app_->finishLaunching();
    ui::testing::runUntilIdle();
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(delegate_->mainTabBarController());
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->viewControllers().size(), 5u);
    for (int64_t index = 0; index < 5; ++index) {
        EXPECT_TRUE(std::dynamic_pointer_cast<ui::NavigationController>(
            tabs->viewControllers()[static_cast<size_t>(index)]));
        EXPECT_TRUE(ui::testing::findView(InitialViewController::tabIdentifier(index))) << index;
    }
    ui::testing::tap("tab.3");
    EXPECT_EQ(tabs->selectedIndex(), 3);
    // The kit reads the window and the tab bar through its environment.
    EXPECT_EQ(UIKitEnvironment::shared()->window(), delegate_->window());
    EXPECT_EQ(UIKitEnvironment::shared()->currentTabBar(), tabs->tabBar());
}

TEST_F(AppDelegateTest, ThePasswordScreenIsPresentedOnceAndTakesTheCoverAway) {
    app_->finishLaunching();
    ui::testing::runUntilIdle();
    int shown = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        AppDelegate::kShowAuthViewNotification, [&](const fnd::Notification&) { ++shown; });
    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    ASSERT_TRUE(delegate_->authNavigationController());
    EXPECT_TRUE(delegate_->isShownAuthView());
    EXPECT_EQ(delegate_->window()->rootViewController()->presentedViewController(),
              delegate_->authNavigationController());
    EXPECT_TRUE(delegate_->authNavigationController()->isModalInPresentation());
    EXPECT_EQ(delegate_->backImageView()->alpha(), 0);
    EXPECT_EQ(shown, 1);

    // Shown already: nothing more.
    auto first = delegate_->authNavigationController();
    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    EXPECT_EQ(delegate_->authNavigationController(), first);
    EXPECT_EQ(shown, 1);

    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(AppDelegateTest, BlockedOrUnregisteredPasswordScreenShowsNothing) {
    app_->finishLaunching();
    ui::testing::runUntilIdle();
    delegate_->setBlockShowAuth(true);
    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->authNavigationController());
    delegate_->setBlockShowAuth(false);
    ControllerRegistry::remove(MainInterface::kAuthControllerID);
    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->authNavigationController());
    EXPECT_FALSE(delegate_->window()->rootViewController()->presentedViewController());
}

// On a phone an alert on screen holds the password screen back until it closes.
TEST_F(AppDelegateTest, AnAlertHoldsThePasswordScreenBackUntilItCloses) {
    app_->finishLaunching();
    ui::testing::runUntilIdle();
    auto model = OVAlertModel::alertWithTitle("Title", "Message", OVAlertModel::Alert);
    model->addAction(std::make_shared<OVAlertAction>("OK", 0, nullptr));
    delegate_->presentAlertModel(model);
    ui::testing::runUntilIdle();
    auto root = delegate_->window()->rootViewController();
    ASSERT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(root->presentedViewController()));

    delegate_->showAuthView();
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->authNavigationController());
    ui::testing::tapAlertButton("OK");
    ui::testing::runUntilIdle();
    EXPECT_TRUE(delegate_->authNavigationController());
    EXPECT_EQ(root->presentedViewController(), delegate_->authNavigationController());
}

// From another thread the alert still shows on the main thread, over the top-most presented
// controller but never over a presented controller above an alert.
TEST_F(AppDelegateTest, AlertModelsFromAnyThreadShowOverTheTopMostController) {
    app_->finishLaunching();
    ui::testing::runUntilIdle();
    auto root = delegate_->window()->rootViewController();
    auto sheet = ui::create<ui::ViewController>();
    root->presentViewController(sheet, false, nullptr);
    ui::testing::runUntilIdle();

    std::thread worker([&] {
        delegate_->presentAlertModel(OVAlertModel::infoAlertWithTitle("One", std::nullopt));
    });
    worker.join();
    EXPECT_FALSE(sheet->presentedViewController());
    ui::testing::runUntilIdle();
    auto alert = std::dynamic_pointer_cast<ui::AlertController>(sheet->presentedViewController());
    ASSERT_TRUE(alert);

    // With an alert on top the walk stops at it: the next alert comes from the alert itself,
    // never from a controller the alert presents.
    delegate_->presentAlertModel(OVAlertModel::infoAlertWithTitle("Two", std::nullopt));
    ui::testing::runUntilIdle();
    EXPECT_TRUE(std::dynamic_pointer_cast<ui::AlertController>(alert->presentedViewController()));
}

TEST_F(AppDelegateTest, SessionSettingsAreMadeOnceAndContextsAreNew) {
    std::vector<std::shared_ptr<OVAppSessionSettings>> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i) {
        threads.emplace_back([&, i] { seen[i] = delegate_->appSessionSettings(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& settings : seen) {
        EXPECT_EQ(settings, seen.front());
    }
    EXPECT_NE(delegate_->laContext(), delegate_->laContext());
}

// The launch registers the delegate as the process services' source of session settings (the
// badges read it there, without knowing the delegate); none before it launches.
TEST_F(AppDelegateTest, TheLaunchHandsTheSessionSettingsToTheServices) {
    AppSessionSettingsSource::setShared({});
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), nullptr);
    app_->finishLaunching();
    EXPECT_EQ(AppSessionSettingsSource::sharedSessionSettings(), delegate_->appSessionSettings());
    ui::testing::runUntilIdle();
    AppSessionSettingsSource::setShared({});
}

// Two callers waiting before a profile opens are served by the same loading, once each.
TEST_F(AppDelegateTest, BlocksWaitingForAProfileRunOnceOnOneLoading) {
    // The profile list lives for the process; another test of this program may have opened a
    // profile in it, and then a block runs at once.
    if (auto accounts = AccountDataProvider::sharedProvider();
        accounts && accounts->dataProvider()) {
        int now = 0;
        delegate_->executeBlockWhenDataProviderIsLoaded([&] { ++now; });
        EXPECT_EQ(now, 1);
        GTEST_SKIP() << "a profile is open in this process";
    }
    int first = 0;
    int second = 0;
    delegate_->executeBlockWhenDataProviderIsLoaded([&] { ++first; });
    delegate_->executeBlockWhenDataProviderIsLoaded([&] { ++second; });
    ui::testing::runUntilIdle();
    EXPECT_EQ(first + second, 0);
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    ui::testing::runUntilIdle();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
}

// Restoring a profile's file from a sync engine. The profile list lives for the process and
// another test of this program owns it, so this runs in a process of its own.
int reopenRestoredProfileScenario(CommonAppDelegate& delegate) {
    testing::ScopedStorageHooks storage;
    auto accounts = AccountDataProvider::initSharedProvider();
    if (!accounts || !accounts->lastAccount()) {
        return 2;
    }
    auto provider =
        DatabaseProvider::initWithAccountPrimaryKey(accounts->lastAccount()->primaryKey());
    if (!provider) {
        return 3;
    }
    accounts->setDataProvider(provider);
    // The profile's default currency, as its catalogue would have stored it.
    provider->executeSQL(
        "INSERT OR REPLACE INTO `currency` (`key`, `name`, `symbol`, `rate`, "
        "`isDefault`) VALUES ('EUR', 'Euro', '€', 1, 1)");
    auto currencies = provider->getLogic<CurrencyLogic>();
    if (!currencies || !currencies->getDefaultCurrency()) {
        return 4;
    }
    // As if the replaced file had been read before its default was known.
    provider->setDefaultCurrency(nullptr);
    int notices = 0;
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        DatabaseProvider::kRestoreBackupNotification, [&](const fnd::Notification&) { ++notices; });
    if (!delegate.reopenDatabaseWhenRestore()) {
        return 5;
    }
    // On the main thread the notice goes out at once.
    if (notices != 1) {
        return 6;
    }
    auto restored = provider->defaultCurrency();
    if (!restored ||
        restored.get() != static_cast<CurrencyRecord*>(currencies->getDefaultCurrency().get())) {
        return 7;
    }
    // From a sync engine's thread it goes through the main queue.
    bool reopened = false;
    std::thread engine([&] { reopened = delegate.reopenDatabaseWhenRestore(); });
    engine.join();
    if (!reopened || notices != 1) {
        return 8;
    }
    ui::testing::runUntilIdle();
    if (notices != 2) {
        return 9;
    }
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
    provider->closeDatabase();
    accounts->setDataProvider(nullptr);
    return 0;
}

TEST_F(AppDelegateTest, AReopenedProfileFileRefreshesItsDefaultAndTellsTheScreensOnTheMainThread) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(reopenRestoredProfileScenario(*delegate_)), ::testing::ExitedWithCode(0),
                "");
}

// The password screen counts as shown while its top screen (the log-in screen or the reset
// form pushed over it) has not started to close; a screen that cannot say counts as shown.
TEST_F(AppDelegateTest, ThePasswordScreenIsShownUntilItsTopScreenStartsClosing) {
    EXPECT_FALSE(delegate_->isShownAuthView());
    auto login = ui::create<FakeClosingScreen>();
    auto navigation = ui::create<ui::NavigationController>(login);
    delegate_->setAuthNavigationController(navigation);
    EXPECT_TRUE(delegate_->isShownAuthView());

    auto form = ui::create<FakeClosingScreen>();
    navigation->pushViewController(form, false);
    ui::testing::runUntilIdle();
    form->closingNow = true;
    EXPECT_TRUE(delegate_->authIsClosing());
    EXPECT_FALSE(delegate_->isShownAuthView());

    navigation->pushViewController(ui::create<ui::ViewController>(), false);
    ui::testing::runUntilIdle();
    EXPECT_FALSE(delegate_->authIsClosing());
    EXPECT_TRUE(delegate_->isShownAuthView());
}

}  // namespace
}  // namespace orv
