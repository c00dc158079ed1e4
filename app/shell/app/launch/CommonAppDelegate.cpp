/*
 * Takes the application from launch to an open profile database and reopens that database after a
 * restore. At launch, initialApplication prepares the settings, the profile list and the database
 * observer, then either queues loadPinOrInterface or shows the lock. loadPinOrInterface publishes
 * the opened provider through the shared AccountDataProvider and posts the loaded notification
 * that executeBlockWhenDataProviderIsLoaded waits for; didAuthentication takes the same path after
 * the lock. reloadAccount and restoreBackup instead work on the provider already held there and
 * reopen its file in place. Failures to open or reopen end in showAuthWhenBadProfile, which
 * records a flag during the first load and shows the lock later on.
 */
#include "app/shell/app/launch/CommonAppDelegate.h"

#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/log/OVLogService.h"
#include "app/core/foundation/dates/LocaleManager.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIClientDelegateImpl.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/transactions/OVDeleteFinishedPlanTransactionsManager.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Currency.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsLocaleService.h"
#include "app/core/services/OVAppSessionSettings.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/OVDatabaseProviderObserver.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace orv {

CommonAppDelegate::CommonAppDelegate() = default;
CommonAppDelegate::~CommonAppDelegate() = default;

std::shared_ptr<CommonAppDelegate> CommonAppDelegate::shared() {
    return std::dynamic_pointer_cast<CommonAppDelegate>(
        ui::Application::sharedApplication()->delegate());
}

void CommonAppDelegate::setShowOnSplitScreen(bool split) {
    if (split == showOnSplitScreen_) {
        return;
    }
    // The flag is stored before the post, so an observer that reads showOnSplitScreen() finds the
    // new mode.
    showOnSplitScreen_ = split;
    fnd::NotificationCenter::defaultCenter().post(kChangeSplitScreenModeNotification);
}

std::shared_ptr<OVAppSessionSettings> CommonAppDelegate::appSessionSettings() {
    // create() runs with the mutex held, and std::mutex is not recursive: nothing that create()
    // calls may come back to appSessionSettings() or apiClientDelegate() on this thread.
    std::lock_guard lock(sessionSettingsMutex_);
    if (!appSessionSettings_) {
        appSessionSettings_ = OVAppSessionSettings::create();
    }
    return appSessionSettings_;
}

void CommonAppDelegate::setBlockShowAuth(bool block) {
    blockShowAuth_ = block;
    if (!block) {
        blockShowAuthAuto_ = false;
    }
}

// A missing profile list, a missing last profile and a last profile that is not a UserAccount all
// count as having no password.
bool CommonAppDelegate::lastAccountHasPassword() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto last =
        accounts ? std::dynamic_pointer_cast<UserAccount>(accounts->lastAccount()) : nullptr;
    return last && last->hasPassword();
}

std::shared_ptr<OVAPIClientDelegateImpl> CommonAppDelegate::apiClientDelegate() const {
    std::lock_guard lock(sessionSettingsMutex_);
    return apiClientDelegate_;
}

void CommonAppDelegate::initialSubscriptionsAndSync() {
    auto& cloudService = OVOrvaneCloudService::sharedInstance();
    // Built before the lock below is taken, because appSessionSettings() locks the same
    // non-recursive mutex and would deadlock inside that scope.
    auto delegate = std::make_shared<OVAPIClientDelegateImpl>(
        appSessionSettings(), CloudAccountSession::shared(), cloudService.credentialsProvider());
    {
        std::lock_guard lock(sessionSettingsMutex_);
        apiClientDelegate_ = delegate;
    }
    if (auto client = cloudService.apiClient()) {
        client->setDelegate(delegate);
    }
    const auto configuration = cloudService.configuration();
    const std::string endpoint = configuration ? configuration->endpointURL() : std::string();
    OV_LOG_INFO("AppDelegate: The interface client's delegate is installed; endpoint " +
                (endpoint.empty() ? std::string("not configured") : endpoint));
    if (auto cloud = ShellHooks::shared().cloudSync) {
        cloud->initialSubscriptionsAndSync(appSessionSettings());
    }
}

void CommonAppDelegate::initialApplication() {
    auto& hooks = ShellHooks::shared();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([] {
        OVFilesUtils::cleanTemporaryDirectoryOfAppFiles();
    });
    AppWideSettings::registerOuterSettings();
    AppWideSettings::registerInnerSettings();
    LocaleManager::shared().setLocaleService(std::make_shared<SettingsLocaleService>());
    if (hooks.analytics && hooks.deviceIdentity) {
        hooks.analytics->setDeviceId(hooks.deviceIdentity->deviceId());
    }
    // The list has to be set up before the branch further down, since lastAccountHasPassword()
    // looks the last profile up through the shared provider.
    auto accounts = AccountDataProvider::initSharedProvider();
    auto globalExecutionManager = OVGlobalExecutionManager::sharedInstance();
    databaseProviderObserver_ = OVDatabaseProviderObserver::create();
    // Schedules the clean-up of finished plans after each profile load or restore.
    databaseProviderObserver_->addNotifyTarget(
        std::make_shared<OVDeleteFinishedPlanTransactionsManager>(
            globalExecutionManager, accounts, ProfileDatabaseHooks::current().backups));
    if (hooks.onlineBanking) {
        hooks.onlineBanking->configure(accounts, databaseProviderObserver_);
    }
    // Marks the wiring as done, not a profile as open: without a password the database is opened
    // two main-queue turns later, and with one it usually waits for didAuthentication.
    initialApplicationDone_ = true;

    // With no last profile at all, lastAccountHasPassword() is false, so this branch is taken as
    // well; loadPinOrInterface then finds nothing to open and goes to showAuthWhenBadProfile.
    if (!lastAccountHasPassword() && !needShowAuthBadProfile_) {
        // Two turns of the main queue: the wait view shows before the database work begins.
        std::weak_ptr<CommonAppDelegate> weakSelf = shared_from_this();
        fnd::DispatchQueue::main().async([weakSelf] {
            if (!weakSelf.lock()) {
                return;
            }
            ActivityManager::sharedInstance().showWaitView();
            fnd::DispatchQueue::main().async([weakSelf] {
                auto self = weakSelf.lock();
                if (!self) {
                    return;
                }
                // The result of loadPinOrInterface can be dropped here because it reports a
                // failure itself through showAuthWhenBadProfile; the wait view is hidden in either
                // case.
                self->registeredSettings();
                self->loadPinOrInterface();
                ActivityManager::sharedInstance().hideWaitView();
            });
        });
    } else {
        // A launch in the background opens the database although the lock is shown too.
        // didAuthentication later finds the provider in place and does not open the file a second
        // time.
        const bool inBackground = ui::Application::sharedApplication()->applicationState() ==
                                  ui::ApplicationState::Background;
        if (accounts && !accounts->dataProvider() && inBackground) {
            loadPinOrInterface();
        }
        showAuthView();
    }
    if (hooks.cloudSync && hooks.cloudSync->serviceType() != 0) {
        hooks.cloudSync->registerForRemoteNotifications();
    }
}

// Has to follow initialApplication, which creates databaseProviderObserver_; before that the hook
// would be handed a null observer.
void CommonAppDelegate::initWidgetEventHandler() {
    if (auto widgets = ShellHooks::shared().goalWidgets) {
        widgets->initWidgetEventHandler(AccountDataProvider::sharedProvider(),
                                        databaseProviderObserver_);
    }
}

void CommonAppDelegate::registeredSettings() {
    AppWideSettings::registerOuterSettings();
    AppWideSettings::registerInnerSettings();
    AppWideSettings::sendUsingVersionToiCloud();
}

bool CommonAppDelegate::needShowWaitViewDuringUpdate() const {
    const auto stored = AppWideSettings::lastWhatsNewAppVersion();
    const std::string version = fnd::Bundle::mainBundle()
                                    .objectForInfoDictionaryKey("CFBundleShortVersionString")
                                    .stringOr("");
    // Compares for any difference, not for a newer version: stored "5.1" against bundle "5.2"
    // gives true, and so does "5.3" against "5.2"; only an equal stored version gives false.
    return !stored || *stored != version;
}

bool CommonAppDelegate::loadPinOrInterface() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto last = accounts ? accounts->lastAccount() : nullptr;
    std::shared_ptr<DatabaseProvider> provider;
    if (last) {
        provider = DatabaseProvider::initWithAccountPrimaryKey(
            last->primaryKey(), std::weak_ptr<DatabaseUserInterface>(shared_from_this()));
    }
    // Covers two cases at once: there is no last profile, or its database could not be opened.
    if (!provider) {
        OV_LOG_ERROR("AppDelegate: Can't open the last profile");
        showAuthWhenBadProfile();
        return false;
    }
    provider->setGlobalExecutionManager(OVGlobalExecutionManager::sharedInstance());
    // `accounts` needs no test here, since a provider exists only if a last profile was found in
    // it. The provider is published before the post, so that observers of the notification find it
    // through the shared AccountDataProvider.
    accounts->setDataProvider(provider);
    fnd::NotificationCenter::defaultCenter().post(
        DatabaseProvider::kDidLoadDataProviderNotification);
    provider->updateDataAfterBackgroundOrStartApplication();
    showPromotionsOnMainQueue();
    dataProviderInitialized();
    showMainWindow();
    // The opening ran only the quick test of the file; the full one waits for the first screen.
    std::weak_ptr<DatabaseProvider> shown = provider;
    // The weak pointer lets a provider that is released before this turn go unchecked instead of
    // being kept alive for the test.
    fnd::DispatchQueue::main().async([shown] {
        if (auto open = shown.lock()) {
            open->checkDatabaseIntegrity();
        }
    });
    return true;
}

// While isFirstLoad_ holds, only the flag is set and no view appears; initialApplication reads the
// flag when it chooses between opening and the lock. Later on, the back image is put up first
// unless the lock is already shown, and showAuthView() is called either way, so an override has to
// accept a call while its view is on screen.
void CommonAppDelegate::showAuthWhenBadProfile() {
    if (isFirstLoad_) {
        needShowAuthBadProfile_ = true;
        return;
    }
    if (!isShownAuthView()) {
        showBackImage(false);
    }
    showAuthView();
}

namespace {

// Copies the path into the delayed block and then empties the caller's optional, so one path is
// scheduled once even if authentication succeeds again before the delay ends.
void scheduleImportFile(const std::weak_ptr<CommonAppDelegate>& weakDelegate,
                        std::optional<std::string>& importFilePath) {
    if (!importFilePath) {
        return;
    }
    fnd::DispatchQueue::main().asyncAfter(0.5, [weakDelegate, path = *importFilePath] {
        if (auto delegate = weakDelegate.lock()) {
            delegate->showLoadedImportFile(path);
        }
    });
    importFilePath.reset();
}

}  // namespace

// With a provider already open, nothing is reopened and kDidAuthNotification is not posted. When
// opening fails, the import path stays stored and waits for a later successful attempt.
bool CommonAppDelegate::didAuthentication() {
    auto accounts = AccountDataProvider::sharedProvider();
    if (accounts && accounts->dataProvider()) {
        scheduleImportFile(weak_from_this(), importFilePath_);
        return true;
    }
    if (!loadPinOrInterface()) {
        return false;
    }
    fnd::NotificationCenter::defaultCenter().post(kDidAuthNotification);
    scheduleImportFile(weak_from_this(), importFilePath_);
    return true;
}

bool CommonAppDelegate::reloadAccount() {
    OV_LOG_INFO("Common app delegate: reload account start");
    auto accounts = AccountDataProvider::sharedProvider();
    if (!accounts) {
        return false;
    }
    const auto before = accounts->lastAccount();
    accounts->reloadLastAccount();
    const auto after = accounts->lastAccount();
    // A profile missing on either side counts as a change. For example, "A" before and "B" after
    // is a change and may need the lock; "A" and "A" goes straight to restoreBackup().
    const bool changed = !before || !after || before->primaryKey() != after->primaryKey();
    if (changed && lastAccountHasPassword() && !isShownAuthView()) {
        OV_LOG_INFO("Common app delegate: show auth view");
        showAuthView();
        // True here means that the lock was shown, not that a database was reopened.
        return true;
    }
    const bool restored = restoreBackup();
    OV_LOG_INFO("Common app delegate: reload account end");
    return restored;
}

bool CommonAppDelegate::restoreBackup() {
    OV_LOG_INFO("Common app delegate: restore backup");
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    auto last = accounts ? accounts->lastAccount() : nullptr;
    const std::string key = last ? last->primaryKey() : std::string();
    bool ok = false;
    if (provider) {
        // The existing provider object is pointed at the last profile instead of being replaced,
        // so a pointer to it held elsewhere remains valid. Without a key the reopening is skipped
        // and the failure path below is taken.
        provider->setAccountPrimaryKey(key);
        ok = !key.empty() && reopenDatabaseWhenRestore();
    }
    if (ok) {
        OV_LOG_INFO("Common app delegate: restore backup success");
        return true;
    }
    // Lifts the block on the failure path only; on success this function leaves blockShowAuth_ and
    // blockShowAuthAuto_ as the caller set them.
    setBlockShowAuth(false);
    showAuthWhenBadProfile();
    OV_LOG_WARN("Common app delegate: restore backup failure");
    return false;
}

bool CommonAppDelegate::reopenDatabaseWhenRestore() {
    auto accounts = AccountDataProvider::sharedProvider();
    auto provider =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    if (!provider || !provider->reopenDatabase()) {
        return false;
    }
    // The replaced file may name another default currency and class.
    if (auto currencies = provider->getLogic<CurrencyLogic>()) {
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    if (auto classes = provider->getLogic<ClassTypeLogic>()) {
        classes->getDefaultClassType();
    }
    auto transactions = provider->getLogic<TransactionLogic>();
    auto post = [transactions] {
        fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
        if (transactions) {
            transactions->updateIconBundgeNumber();
        }
    };
    // Observers of the restore notification are called on the main thread either way, but the
    // order differs: on the main thread the post comes before the data update below, while from
    // another thread it is queued and may come after it.
    if (fnd::isMainThread()) {
        post();
    } else {
        fnd::DispatchQueue::main().async(post);
    }
    if (transactions) {
        // Warms the overdue list of the restored file.
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([transactions] {
            (void)transactions->arrayAllOverdue();
        });
    }
    provider->updateDataAfterBackgroundOrStartApplication();
    // Runs the integrity check at once, unlike loadPinOrInterface, which leaves it to a later turn
    // of the main queue.
    provider->checkDatabaseIntegrity();
    showPromotionsOnMainQueue();
    return true;
}

void CommonAppDelegate::executeBlockWhenDataProviderIsLoaded(std::function<void()> block) {
    auto accounts = AccountDataProvider::sharedProvider();
    if (accounts && accounts->dataProvider()) {
        block();
        return;
    }
    // The observation removes itself before it calls the block: one loading serves it once.
    auto token = std::make_shared<fnd::NotificationObserverToken>();
    // Token and block live in shared holders because the observer needs a token that exists only
    // once addObserver returns, and because it moves the block out when it fires. If no database
    // is ever loaded, the block stays held by the observation.
    auto run = std::make_shared<std::function<void()>>(std::move(block));
    auto observe = [token, run] {
        *token = fnd::NotificationCenter::defaultCenter().addObserver(
            DatabaseProvider::kDidLoadDataProviderNotification,
            [token, run](const fnd::Notification&) {
                // An empty token means the observation has already fired; a repeated delivery
                // stops here and does not run the moved-out block.
                if (!*token) {
                    return;
                }
                fnd::NotificationCenter::defaultCenter().removeObserver(*token);
                *token = {};
                auto block = std::move(*run);
                // loadPinOrInterface posts the notification midway. The extra turn lets it finish
                // on the main thread, main window included, before the block runs.
                fnd::DispatchQueue::main().async([block] { block(); });
            });
    };
    if (fnd::isMainThread()) {
        observe();
    } else {
        // Waits until the observation is registered, so a loading that starts after this call
        // returns is not missed. The caller must not hold a lock that the main thread may be
        // waiting for, or both stop.
        fnd::DispatchQueue::main().sync(observe);
    }
}

void CommonAppDelegate::executeBlockInBackgroundTaskWhenDataProviderIsLoaded(
    std::function<void()> block) {
    executeBlockInBackgroundTaskWhenDataProviderIsLoaded(std::move(block), nullptr);
}

// Asks the system for background time only if the application is already in the background;
// otherwise the identifier stays invalid and there is nothing to end. The identifier is shared by
// the expiration handler and the wrapped block, and whichever ends the task marks it invalid.
// Expiration does not cancel the wait: the block still runs if a database is loaded later, and
// then skips ending the task.
void CommonAppDelegate::executeBlockInBackgroundTaskWhenDataProviderIsLoaded(
    std::function<void()> block, std::function<void()> expirationHandler) {
    auto application = ui::Application::sharedApplication();
    auto task = std::make_shared<ui::BackgroundTaskIdentifier>(ui::kBackgroundTaskInvalid);
    if (application->applicationState() == ui::ApplicationState::Background) {
        *task = application->beginBackgroundTask("executeBlockWhenDataProviderIsLoaded",
                                                 [task, expirationHandler, application] {
                                                     if (expirationHandler) {
                                                         expirationHandler();
                                                     }
                                                     application->endBackgroundTask(*task);
                                                     *task = ui::kBackgroundTaskInvalid;
                                                 });
    }
    executeBlockWhenDataProviderIsLoaded([block = std::move(block), task, application] {
        block();
        if (*task != ui::kBackgroundTaskInvalid) {
            application->endBackgroundTask(*task);
            *task = ui::kBackgroundTaskInvalid;
        }
    });
}

void CommonAppDelegate::uncaughtExceptionHandler(const std::string& userInfo) {
    // ERROR lines are written synchronously: the line is in the file before the process ends.
    OVLogService::sharedInstance().log(
        "Uncaught Exception: " + userInfo,
        OVLogService::methodString("void uncaughtExceptionHandler(NSException *__strong)", 0),
        kLogFlagError, kOVLogContextGeneral);
}

// Shows nothing by itself, because presentAlertModel is empty in this class and an override has to
// present the model. Unlike the wait view methods below, it does not switch to the main thread.
void CommonAppDelegate::presentInfoAlert(const std::string& title,
                                         const std::optional<std::string>& message) {
    presentAlertModel(OVAlertModel::infoAlertWithTitle(title, message));
}

// On the main thread the view is requested before the call returns; from another thread it is
// queued, so it may not be visible yet on return. The type is narrowed to 32 bits, so a larger
// value does not arrive intact.
void CommonAppDelegate::showWaitViewWithType(int64_t type) {
    auto show = [type] {
        ActivityManager::sharedInstance().showWaitViewWithType(static_cast<int32_t>(type));
    };
    fnd::isMainThread() ? show() : fnd::DispatchQueue::main().async(show);
}

void CommonAppDelegate::hideWaitView() {
    auto hide = [] { ActivityManager::sharedInstance().hideWaitView(); };
    fnd::isMainThread() ? hide() : fnd::DispatchQueue::main().async(hide);
}

// Takes the same route as hideWaitView, so a disable followed by a hide from one background thread
// reaches the manager in that order.
void CommonAppDelegate::disableHideWaitView() {
    auto disable = [] { ActivityManager::sharedInstance().disableHideWaitView(); };
    fnd::isMainThread() ? disable() : fnd::DispatchQueue::main().async(disable);
}

void CommonAppDelegate::enableHideWaitView() {
    auto enable = [] { ActivityManager::sharedInstance().enableHideWaitView(); };
    fnd::isMainThread() ? enable() : fnd::DispatchQueue::main().async(enable);
}

// ---- Start-up prompts.

void CommonAppDelegate::showPromotionsOnMainQueue() {
    // Queued even from the main thread, so prompts come after the caller's remaining steps, such
    // as showMainWindow. The hook is looked up when the turn runs, so prompts registered in the
    // meantime are still asked.
    fnd::DispatchQueue::main().async([] {
        if (auto prompts = ShellHooks::shared().prompts) {
            prompts->showPromotionsIfNeeded();
        }
    });
}

}  // namespace orv
