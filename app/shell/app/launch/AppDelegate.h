#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/kit/themes/ThemeManagerUIDelegate.h"
#include "app/shell/app/launch/CommonAppDelegate.h"
#include "platform/ui/Application.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/NavigationScreens.h"
#include "platform/notifications/UserNotificationCenter.h"
#include "platform/ui/BackgroundTasks.h"
#include "platform/foundation/NotificationCenter.h"

namespace cg {
class Image;
}
namespace ui {
class AuthenticationContext;
class ImagePickerController;
class ImageView;
class NavigationControllerDelegate;
class View;
}  // namespace ui

namespace orv {

class AppDelegateAuthBridge;
class ApplicationShortcutController;
class ApplicationShortcutNavigating;
class PromotionManager;
class BaseProvider;
class ExternalAppDataTransfer;
class GoalsWidgetActionViewCoordinating;
class ICloudIndicatorDelegate;
class LocalNotification;
class ShellUIKitEnvironment;

// The application's delegate: the launch, the wait for protected data, the
// privacy cover and the presentation of the password screen, the alerts of
// code without a screen. Made once by the program entry; main thread only.
class AppDelegate : public CommonAppDelegate,
                    public ThemeManagerUIDelegate,
                    public un::UserNotificationCenterDelegate,
                    public OBTransactionsDelegate,
                    public OpenedReminderHolder,
                    public AccountsTabHosting,
                    public GoalsWidgetNavigating {
public:
    static constexpr NotificationName kShowAuthViewNotification =
        notifications::kShowAuthViewNotification;

    static std::shared_ptr<AppDelegate> create();

    // ---- ui::ApplicationDelegate
    bool respondsToCallback(ui::ApplicationDelegateCallback callback) const override;
    bool applicationDidFinishLaunchingWithOptions(ui::Application& application,
                                                  const fnd::Value& launchOptions) override;
    void applicationProtectedDataDidBecomeAvailable(ui::Application& application) override;
    void applicationProtectedDataWillBecomeUnavailable(ui::Application& application) override;
    void applicationWillResignActive(ui::Application& application) override;
    void applicationDidEnterBackground(ui::Application& application) override;
    void applicationWillEnterForeground(ui::Application& application) override;
    void applicationDidBecomeActive(ui::Application& application) override;
    void applicationWillTerminate(ui::Application& application) override;

    // The second half of launching; runs once per process.
    void finishLaunchingApplicationWhenProtectedDataAvailable();
    bool needsFinishLaunching() const { return needsFinishLaunching_; }
    // How many times the second half of launching ran (0 or 1).
    int finishLaunchingCount() const { return finishLaunchingCount_; }

    void initialApplication() override;
    bool loadPinOrInterface() override;

    // ---- The password screen and the cover (AppDelegateLifeCycle.cpp).
    void showAuthView() override;
    bool isShownAuthView() const override;
    bool authIsClosing() const;
    void showBackImage(bool reload) override;
    void showBackImageWithoutScreen(std::shared_ptr<const cg::Image> image);
    void loadBackImage();
    void hideBackImage(bool animated) override;
    using CommonAppDelegate::hideBackImage;
    const std::shared_ptr<ui::ImageView>& backImageView() const { return backImageView_; }

    // The window's tint and the shared look follow the theme.
    void themeManagerDidChangeTheme(ThemeManager& manager) override;

    // The general and online-banking logs; configured once per process (the program entry may
    // have done it already to log its own start-up).
    static void configureLoggers();
    // Routes exceptions nothing caught to uncaughtExceptionHandler before the process ends.
    static void installUncaughtExceptionHandler();

    // ---- Services for code without a screen.
    // Any thread: moves itself to the main queue.
    void presentAlertModel(const std::shared_ptr<OVAlertModel>& model) override;
    // A new authentication context on every read.
    std::shared_ptr<ui::AuthenticationContext> laContext() const;
    std::shared_ptr<ui::ViewController> rootViewController() const;

    // The tab bar controller of the main interface (null before launching finished).
    std::shared_ptr<ui::ViewController> mainTabBarController() const;

    // ---- Life cycle, the return rule and the tablet's password container
    // (AppDelegateLifeCycle.cpp).
    static constexpr NotificationName kDidEnterBackgroundNotification =
        notifications::kDidEnterBackgroundNotification;
    static constexpr NotificationName kDidBecomeActiveNotification =
        notifications::kDidBecomeActiveNotification;
    // Object: a Boolean number YES.
    static constexpr NotificationName kCheckDateNotification =
        notifications::kCheckDateNotification;
    // Away for this long or longer, a protected profile is locked again on return.
    static constexpr double kLockDelay = 10.0;
    // How long the end of the program waits for running imports to stop.
    static constexpr double kImportsStopSeconds = 10.0;
    // The tablet's box around the password screen.
    static constexpr double kAuthBoxWidth = 540;
    static constexpr double kAuthBoxHeight = 620;

    void applicationWillChangeStatusBarOrientation(ui::Application& application,
                                                   cg::InterfaceOrientation orientation,
                                                   double duration) override;
    void applicationDidChangeStatusBarOrientation(ui::Application& application,
                                                  cg::InterfaceOrientation oldOrientation) override;
    uint64_t applicationSupportedInterfaceOrientationsForWindow(
        ui::Application& application, const std::shared_ptr<ui::Window>& window) override;
    void applicationPerformFetchWithCompletionHandler(
        ui::Application& application, ui::BackgroundFetchCompletion completion) override;

    // The return rule: the password screen again after kLockDelay seconds away, unless blocked.
    void checkNeedShowAuthView();
    // The lock screen has gone: forgets it and, on a tablet, its container and the cover's
    // carrier.
    void authNavigationControllerDidClose();

    bool calledDidEnterBackground() const { return calledDidEnterBackground_; }
    ui::BackgroundTaskIdentifier bgTask() const { return bgTask_; }
    const std::shared_ptr<ui::ViewController>& backAuthViewController() const {
        return backAuthViewController_;
    }
    const std::shared_ptr<ui::View>& shadowView() const { return shadowView_; }
    const std::shared_ptr<ui::ViewController>& backBackgroundViewController() const {
        return backBackgroundViewController_;
    }
    const std::shared_ptr<const cg::Image>& backImage() const { return backImage_; }
    // ---- Navigation services (AppDelegateNavigation.cpp): tab switches, the editor, pending
    // requests served once a profile is open and unlocked, appearance changes, shared objects.
    using ScreenBlock = std::function<void(const std::shared_ptr<ui::ViewController>&)>;
    // A tablet waits this long between tries for the planner or the accounts screen, and gives
    // up after this many tries (a placeholder root never becomes the screen).
    static constexpr double kMainScreenRetryDelay = 0.1;
    static constexpr int kMainScreenMaxTries = 50;
    static constexpr const char* kPasscodeClassName = "PasscodeViewController";
    static constexpr NotificationName kOBReplaceCustomerNotification =
        notifications::kOBREplaceCustomerNotification;
    static constexpr NotificationName kContentSizeCategoryDidChangeNotification =
        notifications::kUIContentSizeCategoryDidChangeNotification;
    static constexpr NotificationName kDeprecatedApiNotification =
        notifications::kOVCAPIClientDeprecatedApiNotification;
    static constexpr const char* kOnlineBankingBannerNotification = "OnlineBankingBanner";
    static constexpr const char* kSyncBannerNotification = "SyncBanner";
    static constexpr int64_t kPlannerTab = 0;
    static constexpr int64_t kAccountsTab = 1;
    static constexpr int64_t kMoreTab = 4;

    using CommonAppDelegate::goto_editTransaction;
    void goto_newTransaction() override;
    void goto_newTransaction(const std::optional<std::string>& categoryKey) override;
    void goto_editTransaction() override;
    void goto_allTransactions() override;
    void openTransactionFromSearch();
    void goto_openBalance(const fnd::ObjectPtr& account) override;
    void goto_mainBills(ScreenBlock block) override;
    void goto_mainBalance(ScreenBlock block);
    void dataProviderInitialized() override;
    void afterDidAuthentication() override;
    void openSyncView() override;
    void openOnlineBanking();
    void openSync();
    void openMFASettings() override;
    void showBackupListAndShareBackup();

    void showDeprecatedApiAlert();
    void replaceOBCustomer(const fnd::Notification& notification);
    void changeLanguage();
    void changeFontSize();
    void showWhatsNewAlertIfNeed() override;
    void showFirstRunAlert() override;
    void showUseiCloudIfNeed() override;
    void startImageProcessing() override;
    // Observes the notifications the services above answer (once).
    void observeNavigationNotifications();

    // Made on first read and kept: the calculator keyboard's view (null while its interface
    // file is not registered) and the kit's one image picker.
    std::shared_ptr<ui::View> keyboardForPopover() override;
    std::shared_ptr<ui::ImagePickerController> imagePickerController();

    // Pending requests and their arguments.
    bool needGoToNewTransaction() const { return needGoToNewTransaction_; }
    bool needGoToEditTransaction() const { return needGoToEditTransaction_; }
    bool needGoToAllTransactions() const { return needGoToAllTransactions_; }
    bool needOpenTransactionFromSearch() const { return needOpenTransactionFromSearch_; }
    bool needOpenSyncView() const { return needOpenSyncView_; }
    const std::optional<std::string>& selectedCategoryPK() const { return selectedCategoryPK_; }
    const std::optional<std::string>& transactionFromSearchPrimaryKey() const {
        return transactionFromSearchPrimaryKey_;
    }
    void setTransactionFromSearchPrimaryKey(std::optional<std::string> key) {
        transactionFromSearchPrimaryKey_ = std::move(key);
    }
    bool needShowOnlineBanking() const override { return needShowOnlineBanking_; }
    void setNeedShowOnlineBanking(bool need) override { needShowOnlineBanking_ = need; }
    bool needShowSync() const { return needShowSync_; }
    void setNeedShowSync(bool need) { needShowSync_ = need; }
    bool needShowUseiCloud() const { return needShowUseiCloud_; }
    std::shared_ptr<GoalsWidgetActionViewCoordinating> goalsWidgetActionViewCoordinator() const {
        return goalsWidgetActionViewCoordinator_;
    }
    void setGoalsWidgetActionViewCoordinator(
        std::shared_ptr<GoalsWidgetActionViewCoordinating> coordinator) {
        goalsWidgetActionViewCoordinator_ = std::move(coordinator);
    }

    // Controllers that screens register; the delegate only holds them.
    std::shared_ptr<ui::ViewController> mainBalanceController() const {
        return mainBalanceController_;
    }
    void setMainBalanceController(std::shared_ptr<ui::ViewController> controller) override {
        mainBalanceController_ = std::move(controller);
    }
    std::shared_ptr<ui::ViewController> moreViewController() const { return moreViewController_; }
    void setMoreViewController(std::shared_ptr<ui::ViewController> controller) {
        moreViewController_ = std::move(controller);
    }
    std::shared_ptr<ui::ViewController> backupViewController() const {
        return backupViewController_;
    }
    void setBackupViewController(std::shared_ptr<ui::ViewController> controller) {
        backupViewController_ = std::move(controller);
    }
    // The registered tab bar controller (weak), else the main interface's.
    std::shared_ptr<ui::ViewController> mainTabbarController() const;
    void setMainTabbarController(const std::shared_ptr<ui::ViewController>& controller) {
        mainTabbarController_ = controller;
    }
    std::shared_ptr<ui::NavigationControllerDelegate> navControllerDelegate() const {
        return navControllerDelegate_;
    }
    void setNavControllerDelegate(std::shared_ptr<ui::NavigationControllerDelegate> delegate) {
        navControllerDelegate_ = std::move(delegate);
    }

    // Running sync activities (main thread; see ActivityIndicators.h); never below 0.
    int64_t indicatorShowSyncRun() const { return indicatorShowSyncRun_; }
    void setIndicatorShowSyncRun(int64_t count) { indicatorShowSyncRun_ = count < 0 ? 0 : count; }
    std::shared_ptr<ICloudIndicatorDelegate> iCloudIndicatorDelegate() const {
        return iCloudIndicatorDelegate_.lock();
    }
    void setICloudIndicatorDelegate(const std::shared_ptr<ICloudIndicatorDelegate>& delegate) {
        iCloudIndicatorDelegate_ = delegate;
    }

    // ---- Remote notifications and the notification centre (AppDelegateNotifications.cpp).
    static constexpr const char* kOvcPayloadKey = "ovc";
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(
        ui::Application& application, const fnd::Data& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(
        ui::Application& application, const fnd::Error& error) override;
    // Completes with no data in every case, before the work it starts has finished.
    void applicationDidReceiveRemoteNotificationFetchCompletionHandler(
        ui::Application& application, const fnd::Value& userInfo,
        ui::BackgroundFetchCompletion completion) override;
    // A bank webhook (the payload's "ovc" dictionary): loads or disconnections on a
    // background queue.
    void handlingWebhooksPlaid(const fnd::Value& webhook);
    // Opening a reminder keeps it for the planner; an action button runs once a profile is
    // open and no lock screen is shown.
    void didReceiveNotificationResponse(un::UserNotificationCenter& center,
                                        const un::NotificationResponse& response,
                                        std::function<void()> completion) override;
    // Hands a waiting reminder to the planner (or waits for the next opened profile).
    void checkLocalNotification() override;
    const std::shared_ptr<LocalNotification>& localNotification() const {
        return localNotification_;
    }
    fnd::ObjectPtr openedReminder() const override;
    void setLocalNotification(std::shared_ptr<LocalNotification> notification) {
        localNotification_ = std::move(notification);
    }
    // Reminder actions waiting for the lock to go.
    size_t pendingReminderActionCount() const { return pendingReminderActions_.size(); }
    void registeredSettings() override;
    // OBTransactionsDelegate: the reconnect flows of a push-started load, for the request's
    // bank.
    void needsRefreshConnectionWithDataRedirectUrl(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                   const std::string& redirectUrl) override;
    void needsRefreshConnectionWithDataLinkToken(const std::shared_ptr<OBLoadTransactionsData>& data,
                                                 const std::string& linkToken) override;
    // At launch: the notification centre's delegate, the permission prompt flag, the
    // profile databases' permission check.
    void registerNotificationServices();

protected:
    // The open profile has a password (the last profile's).
    virtual bool openProfileIsProtected() const;

private:
    // Runs the reminder actions that waited for the lock to go (afterDidAuthentication, a
    // return without the lock).
    void runPendingReminderActions();
    void runReminderAction(std::function<void()> action);
    bool canRunReminderActions() const;
    // Queues a rebuild of the open profile's reminders (once the permission was granted).
    void rebuildRemindersAfterPermission();
    fnd::NotificationObserverToken didBecomeActiveObservation_;
    std::shared_ptr<LocalNotification> localNotification_;
    std::vector<std::function<void()>> pendingReminderActions_;
    std::optional<fnd::NotificationObserverToken> localNotificationObservation_;
    // ---- End of remote notifications.

public:
protected:
    // The open profile's database, null while none is open.
    virtual std::shared_ptr<BaseProvider> openProfileProvider() const;
    // A profile is open and the password screen is not shown.
    bool isReadyForNavigation() const;

private:
    // goto_mainBills / goto_mainBalance: bring tab `tab` forward and hand its root screen to
    // `block`; `tries` counts the tries made so far.
    void gotoMainScreen(int64_t tab, ScreenBlock block, int tries);
    void serveMainScreen(int64_t tab, ScreenBlock block, int tries);
    void retryMainScreen(int64_t tab, ScreenBlock block, int tries);
    void openTransactionInPlanner(const std::shared_ptr<ui::ViewController>& planner,
                                  const fnd::ObjectPtr& transaction);

    bool needGoToNewTransaction_ = false;
    bool needGoToEditTransaction_ = false;
    bool needGoToAllTransactions_ = false;
    bool needOpenTransactionFromSearch_ = false;
    bool needOpenSyncView_ = false;
    bool needShowOnlineBanking_ = false;
    bool needShowSync_ = false;
    bool needShowUseiCloud_ = false;
    std::optional<std::string> selectedCategoryPK_;
    std::optional<std::string> transactionFromSearchPrimaryKey_;
    std::shared_ptr<GoalsWidgetActionViewCoordinating> goalsWidgetActionViewCoordinator_;
    std::shared_ptr<ui::ViewController> mainBalanceController_;
    std::shared_ptr<ui::ViewController> moreViewController_;
    std::shared_ptr<ui::ViewController> backupViewController_;
    std::weak_ptr<ui::ViewController> mainTabbarController_;
    std::shared_ptr<ui::NavigationControllerDelegate> navControllerDelegate_;
    int64_t indicatorShowSyncRun_ = 0;
    std::weak_ptr<ICloudIndicatorDelegate> iCloudIndicatorDelegate_;
    std::shared_ptr<ui::View> keyboardForPopover_;
    std::vector<fnd::NotificationObserverToken> navigationObservations_;
    // ---- End of the navigation services.

public:
    // ---- Links, files, activities and quick actions (AppDelegateLinks.cpp).
    // Navigates for a Today widget link's resource specifier ("//tw_new_transaction",
    // "//tw_new_transaction_KEY", "//tw_edit_transaction", "//tw_all_transactions"); false for
    // any other text.
    bool openTodayWidgetResource(const std::string& resource);
    // The transfer-file extensions of the older and the free edition, and of the project's
    // own transfer files (compared exactly).
    static constexpr const char* kTransferFileExtensions[] = {"orvaneTransferV6",
                                                              "orvaneTransferFree", "orvtransfer"};
    // An opened statement file is shown this long after it was copied.
    static constexpr double kShowImportFileDelay = 0.5;
    // The More tab's backup list opens this long after the tab was selected.
    static constexpr double kOpenBackupListDelay = 1.0;
    static constexpr NotificationName kPlaidRedirectURLNotification =
        notifications::kPlaidRedirectURLNotification;
    static constexpr const char* kRedirectURLKey = "RedirectURL";
    static constexpr const char* kLaunchOptionsShortcutItemKey =
        "UIApplicationLaunchOptionsShortcutItemKey";

    bool applicationOpenURLOptions(ui::Application& application, const std::string& url,
                                   const fnd::Value& options) override;
    bool applicationContinueUserActivity(ui::Application& application,
                                         const ui::UserActivity& activity,
                                         ui::UserActivityRestorationHandler restoration) override;
    void applicationPerformActionForShortcutItem(ui::Application& application,
                                                 const ui::ApplicationShortcutItem& item,
                                                 ui::ShortcutItemCompletion completion) override;
    // The quick action that launched the application on systems before 13.0 (the planner
    // screens call it when they appear).
    void checkNeedHandleShortcutItem() override;
    // Starts the import of a statement file on the accounts screen.
    void showLoadedImportFile(const std::string& path) override;
    // Opens the More tab's backup list ready to restore the backup at `path`; without an open
    // profile it waits for the next one (a later request replaces a waiting one).
    void openRestoreBackupWithPath(const std::optional<std::string>& path);
    // Imports the profiles of an older edition's transfer file, after asking.
    void transferDataWithUrl(const std::string& url);
    void startTransferData(const std::shared_ptr<ExternalAppDataTransfer>& transfer);

    // Copies the file of a file URL into `folder` (the documents folder when not given) under
    // its last path component made safe (no separators, no leading dots) and unique there;
    // none, after a WARN line, when the copy failed. Nothing is left behind by a failure. With
    // `extension`, the copy's name takes it in place of its own.
    static std::optional<std::string> copyOpenedFile(
        const std::string& url, const std::optional<std::string>& folder = std::nullopt,
        const std::optional<std::string>& extension = std::nullopt);

    bool isRestoreWaitingForProfile() const {
        return static_cast<bool>(didLoadDataProviderNotificationObserver_);
    }
    const std::optional<ui::ApplicationShortcutItem>& launchedShortcutItem() const {
        return launchedShortcutItem_;
    }
    void setLaunchedShortcutItem(std::optional<ui::ApplicationShortcutItem> item) {
        launchedShortcutItem_ = std::move(item);
    }

protected:
    // Whether the last profile has a password.
    virtual bool lastProfileIsProtected() const { return lastAccountHasPassword(); }

private:
    bool respondsToLinkCallback(ui::ApplicationDelegateCallback callback) const;
    void openFileURL(const std::string& url);
    void openStatementFile(const std::string& url, bool csv,
                           const std::optional<std::string>& extension = std::nullopt);
    // Tells the user that an opened file is no statement the application imports.
    void showUnknownFileAlert(const std::string& name);
    void openBackupFile(const std::string& url);
    void presentTransferQuestion(const std::shared_ptr<ExternalAppDataTransfer>& transfer);
    void openTodayWidgetURL(const std::string& url);

    fnd::NotificationObserverToken didLoadDataProviderNotificationObserver_;
    std::optional<ui::ApplicationShortcutItem> launchedShortcutItem_;
    // ---- End of links and files.

protected:
    // The registered screens told of every activation, in order: the More tab, then the
    // accounts screen, each when registered and listening.
    virtual std::vector<std::shared_ptr<ApplicationDidBecomeActiveObserving>> activeScreens() const;
    // Forgets a reminder the user opened that still waits for a planner screen (the reminder
    // routing keeps it).
    void clearLocalNotification() override;

    AppDelegate() = default;

public:
    // ---- Start-up prompts and quick actions (AppDelegatePrompts.cpp).
    // Makes the process's start-up prompts over this delegate and registers them as the
    // launch's prompts hook (an earlier registration stays); once user actions are tracked.
    void makePromotionManager();
    // Makes the process's quick-action controller, registers it for the background fetch (an
    // earlier registration stays) and gives it this delegate's navigation services.
    void makeApplicationShortcutController();
    const std::shared_ptr<PromotionManager>& promotionManager() const { return promotionManager_; }
    const std::shared_ptr<ApplicationShortcutController>& applicationShortcutController() const {
        return applicationShortcutController_;
    }

private:
    std::shared_ptr<PromotionManager> promotionManager_;
    std::shared_ptr<ApplicationShortcutController> applicationShortcutController_;
    // The controller holds it weakly.
    std::shared_ptr<ApplicationShortcutNavigating> shortcutNavigator_;
    // ---- End of the start-up prompts and quick actions.

private:
    void makeWindow();
    void setShortcutItems(ui::Application& application);

    bool needsFinishLaunching_ = false;
    int finishLaunchingCount_ = 0;
    std::optional<fnd::Value> remoteNotification_;
    std::shared_ptr<ui::ImageView> backImageView_;
    std::shared_ptr<const cg::Image> backImage_;
    std::shared_ptr<ShellUIKitEnvironment> kitEnvironment_;
    std::shared_ptr<AppDelegateAuthBridge> authBridge_;

    // Life cycle and the tablet's password container.
    void showAuthViewInContainer(const std::shared_ptr<ui::NavigationController>& navigation);
    void showAuthViewOverTopController(const std::shared_ptr<ui::NavigationController>& navigation);
    void removeBackBackgroundView();
    bool calledDidEnterBackground_ = false;
    ui::BackgroundTaskIdentifier bgTask_ = ui::kBackgroundTaskInvalid;
    std::shared_ptr<ui::ViewController> backAuthViewController_;
    std::shared_ptr<ui::View> shadowView_;
};

}  // namespace orv
