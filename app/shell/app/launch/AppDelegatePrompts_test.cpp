#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>

#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/testing/SettingsTestFixture.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/ApplicationShortcutController.h"
#include "app/kit/services/PromotionManager.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "platform/foundation/testing/TestSandbox.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "platform/ui/testing/Driving.h"
#include "platform/ui/testing/EnvironmentScope.h"

namespace orv {
namespace {

// The delegate without a profile list (shared by the whole process) and without an open
// profile: requests for screens wait in its flags.
class PromptsAppDelegate : public AppDelegate {
public:
    static std::shared_ptr<PromptsAppDelegate> make() {
        return std::shared_ptr<PromptsAppDelegate>(new PromptsAppDelegate());
    }
    void initialApplication() override {}
    void checkLocalNotification() override {}
    std::shared_ptr<BaseProvider> openProfileProvider() const override { return nullptr; }
};

class LaunchMoreStandIn : public ui::ViewController, public MoreScreen {
public:
    void openSyncController() override {}
    void openMFASettings() override {}
    void openBackupListAndShareBackupViewController() override { ++backups; }
    int backups = 0;
};

class LaunchPromptsStandIn : public PromptsHook {
public:
    void showPromotionsIfNeeded() override { ++shows; }
    int shows = 0;
};

class LaunchGuideStandIn : public HelpGuideCoordinating {
public:
    void presentStartGuidline() override { ++presented; }
    int presented = 0;
};

class AppDelegatePromptsTest : public testing::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        ShellHooks::reset();
        PromotionHooks::reset();
        PromotionManager::resetSharedManager();
        ActivityManager::resetSharedInstance();
        ControllerRegistry::add(MainInterface::kAuthControllerID,
                                [] { return ui::create<ui::ViewController>(); });
        PromotionHooks::shared().makeHelpGuideCoordinator =
            [this](const std::weak_ptr<HelpGuideCoordinatorDelegate>&) { return guide_; };
        app_->setDelegate(delegate_);
    }
    void TearDown() override {
        ui::testing::runUntilIdle();
        ControllerRegistry::remove(MainInterface::kAuthControllerID);
        PromotionManager::resetSharedManager();
        PromotionHooks::reset();
        ShellHooks::reset();
        app_->setDelegate(nullptr);
        SettingsTest::TearDown();
    }
    void launch() {
        app_->finishLaunching();
        ui::testing::runUntilIdle();
    }

    ui::testing::EnvironmentScope scope_;
    std::shared_ptr<ui::Application> app_ = ui::Application::sharedApplication();
    std::shared_ptr<PromptsAppDelegate> delegate_ = PromptsAppDelegate::make();
    std::shared_ptr<LaunchGuideStandIn> guide_ = std::make_shared<LaunchGuideStandIn>();
};

// The launch makes the process's prompts and quick-action controller and registers them
// where the life cycle finds them.
TEST_F(AppDelegatePromptsTest, TheLaunchRegistersThePromptsAndTheQuickActions) {
    launch();
    ASSERT_TRUE(delegate_->promotionManager());
    EXPECT_EQ(delegate_->promotionManager(), PromotionManager::sharedManager());
    EXPECT_EQ(ShellHooks::shared().prompts, delegate_->promotionManager());
    ASSERT_TRUE(delegate_->applicationShortcutController());
    EXPECT_EQ(delegate_->applicationShortcutController(),
              ApplicationShortcutController::sharedInstance());
    EXPECT_EQ(ShellHooks::shared().applicationShortcutController,
              std::static_pointer_cast<ApplicationShortcutUpdating>(
                  ApplicationShortcutController::sharedInstance()));
}

// Registrations made before the launch stay.
TEST_F(AppDelegatePromptsTest, EarlierRegistrationsStay) {
    auto prompts = std::make_shared<LaunchPromptsStandIn>();
    ShellHooks::shared().prompts = prompts;
    launch();
    EXPECT_EQ(ShellHooks::shared().prompts, prompts);
    EXPECT_TRUE(delegate_->promotionManager());
}

// The prompts read the delegate's flags: nothing while the permission alert or the guide is
// up; the transfer offer over the delegate's root controller sets its transfer flag.
TEST_F(AppDelegatePromptsTest, ThePromptsReadAndSetTheDelegatesFlags) {
    launch();
    auto manager = delegate_->promotionManager();
    delegate_->setShowPermissionAlert(true);
    manager->showPromotionsIfNeeded();
    EXPECT_EQ(guide_->presented, 0);
    delegate_->setShowPermissionAlert(false);
    delegate_->setShowFirstRunGuide(true);
    manager->showPromotionsIfNeeded();
    EXPECT_EQ(guide_->presented, 0);
    delegate_->setShowFirstRunGuide(false);
    manager->showPromotionsIfNeeded();
    EXPECT_EQ(guide_->presented, 1);

    AppWideSettings::setFirstRunGuideNeedShow(false);
    env().openableURLs.push_back("orvane-classic://transfer");
    EXPECT_FALSE(delegate_->isTransferRun());
    manager->showPromotionsIfNeeded();
    ui::testing::runUntilIdle();
    EXPECT_TRUE(delegate_->isTransferRun());
    auto offer = manager->promotionCoordinator()->transferAlertController();
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->presentingViewController(), delegate_->window()->rootViewController());
}

// The quick actions reach the delegate's navigation services: without an open profile a new
// transaction waits in its flag; the backup item goes to the registered More tab.
TEST_F(AppDelegatePromptsTest, QuickActionsReachTheNavigationServices) {
    launch();
    auto controller = delegate_->applicationShortcutController();
    ASSERT_TRUE(controller);
    EXPECT_TRUE(controller->handleApplicationShortcutItem(
        ApplicationShortcutController::addTransactionItem()));
    EXPECT_TRUE(delegate_->needGoToNewTransaction());

    auto more = ui::create<LaunchMoreStandIn>();
    delegate_->setMoreViewController(more);
    ui::ApplicationShortcutItem backup;
    backup.type = ApplicationShortcutController::kCreateAndShareBackupType;
    EXPECT_TRUE(controller->handleApplicationShortcutItem(backup));
    EXPECT_EQ(more->backups, 1);
}

// A profile opened or reopened asks the prompts on a later turn of the main queue, also when
// the reopening runs on a sync engine's thread.
TEST_F(AppDelegatePromptsTest, OpeningsAskThePromptsOnTheMainQueue) {
    auto prompts = std::make_shared<LaunchPromptsStandIn>();
    ShellHooks::shared().prompts = prompts;
    delegate_->showPromotionsOnMainQueue();
    EXPECT_EQ(prompts->shows, 0);
    ui::testing::runUntilIdle();
    EXPECT_EQ(prompts->shows, 1);
    std::thread engine([this] { delegate_->showPromotionsOnMainQueue(); });
    engine.join();
    ASSERT_TRUE(fnd::testing::settleQueues());
    EXPECT_EQ(prompts->shows, 2);
}

}  // namespace
}  // namespace orv
