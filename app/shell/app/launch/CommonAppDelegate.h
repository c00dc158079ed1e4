#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/services/AppSessionSettingsSource.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"
#include "platform/ui/ApplicationDelegate.h"

namespace ui {
class NavigationController;
class View;
class ViewController;
class Window;
}  // namespace ui

namespace orv {

class OVAlertModel;
class OVAPIClientDelegateImpl;
class OVAppSessionSettings;
class OVDatabaseProviderObserver;
class OVUserActionsHandler;

// The start-up wiring of the application delegate: opening the profile list
// and the last profile, the lock flags, and the helpers that wait for a
// profile database. The hooks below do nothing here; AppDelegate fills them
// (showMainWindow stays empty). Everything runs on the main thread unless a
// method says otherwise.
//
// The delegate is also the storage layer's user interface: profile databases
// present their alerts and the wait view through it.
class CommonAppDelegate : public ui::ApplicationDelegate,
                          public DatabaseUserInterface,
                          public AppSessionSettingsSource,
                          public std::enable_shared_from_this<CommonAppDelegate> {
public:
    static constexpr NotificationName kDidAuthNotification = notifications::kDidAuthNotification;

    ~CommonAppDelegate() override;

    // The delegate of the running application, or null (a CommonAppDelegate).
    static std::shared_ptr<CommonAppDelegate> shared();

    // ---- Hooks, empty here.
    // The calculator keypad the tablet's amount rows share; none until a delegate makes one.
    virtual std::shared_ptr<ui::View> keyboardForPopover() { return nullptr; }
    virtual void showAuthView() {}
    virtual void showMainWindow() {}
    virtual void showBackImage(bool /*reload*/) {}
    virtual void hideBackImage(bool /*animated*/) {}
    void hideBackImage() { hideBackImage(true); }
    virtual void dataProviderInitialized() {}
    virtual void checkLocalNotification() {}
    virtual void presentAlertModel(const std::shared_ptr<OVAlertModel>& /*model*/) {}
    virtual void startImageProcessing() {}
    virtual void showLoadedImportFile(const std::string& /*path*/) {}
    virtual void showWhatsNewAlertIfNeed() {}
    virtual void showFirstRunAlert() {}
    virtual void openMFASettings() {}
    virtual void openSyncView() {}
    virtual void checkNeedHandleShortcutItem() {}
    virtual void goto_newTransaction() {}
    virtual void goto_newTransaction(const std::optional<std::string>& /*categoryKey*/) {}
    virtual void goto_editTransaction() {}
    virtual void goto_allTransactions() {}
    virtual void goto_openBalance(const fnd::ObjectPtr& /*account*/) {}
    virtual bool isShownAuthView() const { return false; }
    // Called by the log-in screen and the password reset when they close.
    virtual void afterDidAuthentication() {}
    virtual void showUseiCloudIfNeed() {}

    // ---- Launch and profile operations.
    // Installs the interface client's delegate on the shared cloud service (this launch's
    // session settings, the account session when one is registered, the stack's credentials),
    // then wires the cloud account, sync engine and device manager through the cloud hook,
    // when registered.
    void initialSubscriptionsAndSync();
    // The delegate installed on the shared interface client; null before launch wires it.
    std::shared_ptr<OVAPIClientDelegateImpl> apiClientDelegate() const;
    // Opens the profile list and decides between the lock and opening the last profile.
    virtual void initialApplication();
    // The goal widgets' refresher (through its hook).
    void initWidgetEventHandler();
    virtual void registeredSettings();
    // Whether the last what's-new text is missing or belongs to another version.
    bool needShowWaitViewDuringUpdate() const;
    // Opens the last profile's database; true on success.
    virtual bool loadPinOrInterface();
    // The reaction to a profile database that cannot be opened.
    void showAuthWhenBadProfile();
    // After the password was accepted: opens the profile if it is not open yet.
    bool didAuthentication();
    // After the last profile may have changed.
    bool reloadAccount();
    // Reopens the last profile's database in place.
    bool restoreBackup();
    // Reopens the open provider's file and refreshes what depends on it; any thread.
    bool reopenDatabaseWhenRestore();
    // Runs `block` now when a profile database is open, else once on the main queue when the
    // next one is loaded. Any thread.
    void executeBlockWhenDataProviderIsLoaded(std::function<void()> block);
    void executeBlockInBackgroundTaskWhenDataProviderIsLoaded(std::function<void()> block);
    void executeBlockInBackgroundTaskWhenDataProviderIsLoaded(
        std::function<void()> block, std::function<void()> expirationHandler);

    // The process-wide handler of uncaught exceptions: logs `userInfo` at ERROR, synchronously.
    static void uncaughtExceptionHandler(const std::string& userInfo);

    // ---- State.
    std::shared_ptr<ui::Window> window() override { return window_; }
    void setWindow(std::shared_ptr<ui::Window> window) { window_ = std::move(window); }
    // Made on first read, once, also under concurrent first reads. The process services reach
    // it through AppSessionSettingsSource, which the delegate registers when it launches.
    std::shared_ptr<OVAppSessionSettings> appSessionSettings() override;
    const std::shared_ptr<OVUserActionsHandler>& userActionHandler() const {
        return userActionHandler_;
    }
    const std::shared_ptr<OVDatabaseProviderObserver>& databaseProviderObserver() const {
        return databaseProviderObserver_;
    }
    const std::shared_ptr<ui::NavigationController>& authNavigationController() const {
        return authNavigationController_;
    }
    void setAuthNavigationController(std::shared_ptr<ui::NavigationController> controller) {
        authNavigationController_ = std::move(controller);
    }
    double backTimeInterval() const { return backTimeInterval_; }
    bool isFirstLoad() const { return isFirstLoad_; }
    bool needShowAuthBadProfile() const { return needShowAuthBadProfile_; }
    bool blockShowAuth() const { return blockShowAuth_; }
    // Clearing it also clears blockShowAuthAuto.
    void setBlockShowAuth(bool block);
    bool blockShowAuthAuto() const { return blockShowAuthAuto_; }
    const std::optional<std::string>& importFilePath() const { return importFilePath_; }
    void setImportFilePath(std::optional<std::string> path) { importFilePath_ = std::move(path); }
    bool initialApplicationDone() const { return initialApplicationDone_; }
    // Whether the tablet application shares the screen with another one
    // (set by the tablet's root controller from the window's width).
    static constexpr NotificationName kChangeSplitScreenModeNotification =
        notifications::kChangeSplitScreenModeNotification;
    bool showOnSplitScreen() const { return showOnSplitScreen_; }
    // Posts kChangeSplitScreenModeNotification (object nil) when the value changes.
    void setShowOnSplitScreen(bool split);

    // ---- Navigation (AppDelegateNavigation.cpp).
    // Opens `transaction` in the editor (goto_editTransaction), now or once ready.
    void goto_editTransaction(const fnd::ObjectPtr& transaction);
    const fnd::ObjectPtr& transactionForEdit() const { return transactionForEdit_; }
    void setTransactionForEdit(fnd::ObjectPtr transaction) {
        transactionForEdit_ = std::move(transaction);
    }
    // Asks the image service whether pictures wait to be recompressed; when they do, sets
    // showImageProcessing and starts the recompression screen (on the main queue).
    void checkNeedForProcessing();
    bool showImageProcessing() const { return showImageProcessing_; }

    // ---- Start-up prompts: the flags they read (main thread; the permission flag may be set
    // from the notification centre's queue).
    // The notification-permission alert is on screen (set from any thread).
    bool showPermissionAlert() const { return showPermissionAlert_; }
    virtual void setShowPermissionAlert(bool shown) { showPermissionAlert_ = shown; }
    // The first-run guide is on screen (set by the guide).
    bool showFirstRunGuide() const { return showFirstRunGuide_; }
    void setShowFirstRunGuide(bool shown) { showFirstRunGuide_ = shown; }
    // A transfer from the older edition was started, and it finished or was refused.
    bool isTransferRun() const { return isTransferRun_; }
    void setTransferRun(bool run) { isTransferRun_ = run; }
    bool isTransferCompleted() const { return isTransferCompleted_; }
    void setTransferCompleted(bool completed) { isTransferCompleted_ = completed; }
    // Asks the start-up prompts (when registered) on a later turn of the main queue; after each
    // opening or reopening of a profile database.
    void showPromotionsOnMainQueue();
    // ---- End of the start-up prompts' flags.
    // ---- Remote notifications (AppDelegateNotifications.cpp).
    // Hands the token to the sync engine's device parameters (hexadecimal).
    void didRegisterForRemoteNotificationsWithDeviceToken(const fnd::Data& deviceToken);
    // Only logs: nothing is retried.
    void didFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error);

    // ---- DatabaseUserInterface: the storage layer's alerts and wait view.
    void presentInfoAlert(const std::string& title,
                          const std::optional<std::string>& message) override;
    void showWaitViewWithType(int64_t type) override;
    void hideWaitView() override;
    void disableHideWaitView() override;
    void enableHideWaitView() override;

protected:
    CommonAppDelegate();

    // Whether the last profile has a password (false without a last profile).
    static bool lastAccountHasPassword();

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<OVUserActionsHandler> userActionHandler_;
    std::shared_ptr<OVDatabaseProviderObserver> databaseProviderObserver_;
    std::shared_ptr<ui::NavigationController> authNavigationController_;
    std::shared_ptr<ui::ViewController> backBackgroundViewController_;
    std::optional<std::string> importFilePath_;
    double backTimeInterval_ = -1.0;
    bool isFirstLoad_ = true;
    bool needShowAuthBadProfile_ = false;
    bool blockShowAuth_ = false;
    bool blockShowAuthAuto_ = false;
    bool initialApplicationDone_ = false;
    bool showOnSplitScreen_ = false;
    fnd::ObjectPtr transactionForEdit_;
    std::atomic<bool> showImageProcessing_{false};

    // The start-up prompts' flags.
    std::atomic<bool> showPermissionAlert_{false};
    bool showFirstRunGuide_ = false;
    bool isTransferRun_ = false;
    bool isTransferCompleted_ = false;

private:
    mutable std::mutex sessionSettingsMutex_;
    std::shared_ptr<OVAppSessionSettings> appSessionSettings_;
    // The interface client holds its delegate weakly: the application keeps it.
    std::shared_ptr<OVAPIClientDelegateImpl> apiClientDelegate_;
};

}  // namespace orv
