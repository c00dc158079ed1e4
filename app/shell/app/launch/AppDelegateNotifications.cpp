// Remote notifications (the push token, sync pushes, bank webhooks) and the notification
// centre's responses (reminders opened or answered with an action button).

#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/files/HexadecimalString.h"
#include "app/domain/banking/core/OBBank.h"
#include "app/domain/banking/providers/OBLoadTransactionsData.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/shell/app/launch/AppDelegate.h"
#include "app/shell/app/launch/MainInterface.h"
#include "app/kit/services/NavigationScreens.h"
#include "app/shell/app/launch/ShellHooks.h"
#include "app/kit/services/LocalNotification.h"
#include "app/kit/services/LocalNotificationLogic.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/services/OVGlobalExecutionManager.h"
#include "app/core/services/OVReloadNotificationsGlobalOperation.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace orv {
namespace push {
namespace {

// Looked up inside the dictionary stored under kOvcPayloadKey, not at the top level of the push.
// The type and the code decide whether a push counts as a webhook; the bank and account ids then
// select the accounts it concerns.
constexpr const char* kWebhookTypeKey = "webhook_type";
constexpr const char* kWebhookCodeKey = "webhook_code";
constexpr const char* kWebhookBankKey = "ins_id";
constexpr const char* kWebhookAccountKey = "account_id";

// Gives an empty string for a value that is not a dictionary, a missing key and an entry of
// another type alike. A caller that must tell an absent entry from an empty one uses hasString.
std::string stringAt(const fnd::Value& dictionary, const char* key) {
    const fnd::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString() ? value->stringOr("") : std::string();
}

// Tests presence and type, not content: an empty string counts as present, while a number under
// the same key does not.
bool hasString(const fnd::Value& dictionary, const char* key) {
    const fnd::Value* value = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    return value && value->isString();
}

// The open profile's accounts bound to a bank account of `bankCode` (and, when given, of the
// bank account `identifier`).
std::vector<std::shared_ptr<Balance>> boundAccounts(const std::shared_ptr<BaseProvider>& provider,
                                                    const std::string& bankCode,
                                                    const std::optional<std::string>& identifier) {
    // An empty result covers no open profile, no balance logic and no matching account, so callers
    // pass it on without a check.
    std::vector<std::shared_ptr<Balance>> found;
    auto balances = provider ? provider->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return found;
    }
    for (const auto& account : balances->arrayAllAccountsWithOnlineBankingAccount()) {
        const OBAccount* online = account->onlineBankAccount();
        auto bank = online ? online->bank() : nullptr;
        // Banks are matched by code rather than by object. An account without an online account,
        // or whose online account names no bank, is skipped here.
        if (!bank || bank->bankCode() != bankCode) {
            continue;
        }
        // Compares two optionals, so an account that has no identifier differs from a requested
        // one and is left out. The bank has been checked first: with acc-2 at both HB77 and RB11,
        // a request for acc-2 at HB77 finds the HB77 account alone.
        if (identifier && online->identifier() != identifier) {
            continue;
        }
        found.push_back(account);
    }
    return found;
}

// The profile databases' calls into the shell: the permission check on opening, the reopening
// after a repair.
class AppDelegateProfileServices : public ProfileShellServices {
public:
    // The delegate is held weakly because this object stays installed in ProfileDatabaseHooks and
    // must not keep the delegate alive.
    explicit AppDelegateProfileServices(std::weak_ptr<AppDelegate> delegate)
        : delegate_(std::move(delegate)) {}
    void checkPermissions() override { NotificationPermissionHandler::checkPermissions(); }
    bool restoreBackup() override {
        // Locked for the length of the call, so the delegate cannot go away during the restore.
        // Once it is gone the answer is false, the same as for a restore that did not succeed.
        auto delegate = delegate_.lock();
        return delegate && delegate->restoreBackup();
    }

private:
    std::weak_ptr<AppDelegate> delegate_;
};

}  // namespace
}  // namespace push

// ---- Launch wiring.

void AppDelegate::registerNotificationServices() {
    // shared_from_this requires that a shared_ptr already owns the delegate, so this cannot be
    // called from the constructor. The handlers installed below capture weakSelf instead of self,
    // as they outlive this call and would otherwise hold the delegate.
    auto self = std::static_pointer_cast<AppDelegate>(shared_from_this());
    un::UserNotificationCenter::currentNotificationCenter()->setDelegate(self);
    std::weak_ptr<AppDelegate> weakSelf = self;
    NotificationPermissionHandler::setShowPermissionAlertHandler([weakSelf](bool show) {
        auto delegate = weakSelf.lock();
        if (!delegate) {
            return;
        }
        delegate->setShowPermissionAlert(show);
        // The user has just answered: a rebuild made before the permission was granted built
        // no reminders, so the open profile's are built again.
        if (!show && NotificationPermissionHandler::isNotificationsAllow()) {
            // Queued rather than called directly, so the rebuild runs on the main queue whichever
            // thread reported the answer. The delegate is locked again inside, because it may be
            // gone by then.
            fnd::DispatchQueue::main().async([weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->rebuildRemindersAfterPermission();
                }
            });
        }
    });
    // A return without the lock (within the lock delay, or from the notification centre) lets
    // waiting reminder actions run; the return rule has decided by the time this is posted.
    if (!didBecomeActiveObservation_) {
        // The stored observation makes a second call of this method harmless here: a second
        // observer would call runPendingReminderActions twice for one activation.
        didBecomeActiveObservation_ = fnd::NotificationCenter::defaultCenter().addObserver(
            kDidBecomeActiveNotification, [weakSelf](const fnd::Notification&) {
                if (auto delegate = weakSelf.lock()) {
                    delegate->runPendingReminderActions();
                }
            });
    }
    // The current hooks are read, one member is replaced and the set is written back, so members
    // installed by others survive. The store hooks below are handled in the same way.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.shell = std::make_shared<push::AppDelegateProfileServices>(weakSelf);
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
    // The profile store's reload of the last profile after a sync service replaced or removed
    // the open one.
    ProfileStoreHooks store = ProfileStoreHooks::current();
    store.reloadAccount = [weakSelf] {
        if (auto delegate = weakSelf.lock()) {
            delegate->reloadAccount();
        }
    };
    ProfileStoreHooks::setCurrent(std::move(store));
}

// Queues the rebuild on the global execution manager instead of doing it here. Without an open
// profile, or without its reminder logic, there is nothing to rebuild and no operation is added.
void AppDelegate::rebuildRemindersAfterPermission() {
    auto provider = openProfileProvider();
    auto reminders = provider ? provider->getLogic<LocalNotificationLogic>() : nullptr;
    if (reminders) {
        OVGlobalExecutionManager::sharedInstance()->addOperation(
            std::make_shared<OVReloadNotificationsGlobalOperation>(reminders));
    }
}

void AppDelegate::registeredSettings() {
    CommonAppDelegate::registeredSettings();
    // Comes after the base class has handled the settings. The outcome reaches this delegate
    // through the handler set in registerNotificationServices.
    NotificationPermissionHandler::needShowPermissionAlert();
}

// ---- The push token.

void CommonAppDelegate::didRegisterForRemoteNotificationsWithDeviceToken(
    const fnd::Data& deviceToken) {
    // Two digits for each byte, high half first, so a 32-byte token becomes 64 characters; the
    // byte 0x0a gives "0a", with its leading zero kept.
    const std::string token = hexadecimalString(deviceToken);
    OV_LOG_INFO("didRegisterForRemoteNotificationsWithDeviceToken:, token: " + token);
    // The hook is optional. It is copied into a local shared pointer, which keeps it alive during
    // the call.
    if (auto pushes = ShellHooks::shared().remotePushes) {
        pushes->updatePushToken(token);
    }
}

void CommonAppDelegate::didFailToRegisterForRemoteNotificationsWithError(const fnd::Error& error) {
    OV_LOG_WARN("didFailToRegisterForRemoteNotificationsWithError:, error: " +
                error.localizedDescription());
}

// The platform's callback for this delegate: the work shared through CommonAppDelegate comes
// first, then this class adds its own log line. The failure callback is built the same way, so a
// failure leaves both a warning and an error in the log.
void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(
    ui::Application& /*application*/, const fnd::Data& deviceToken) {
    didRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
    OV_LOG_INFO("AppDelegate didRegisterForRemoteNotificationsWithDeviceToken");
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(
    ui::Application& /*application*/, const fnd::Error& error) {
    didFailToRegisterForRemoteNotificationsWithError(error);
    OV_LOG_ERROR("AppDelegate didFailToRegisterForRemoteNotificationsWithError " +
                 error.localizedDescription());
}

// ---- Pushes.

void AppDelegate::applicationDidReceiveRemoteNotificationFetchCompletionHandler(
    ui::Application& application, const fnd::Value& userInfo,
    ui::BackgroundFetchCompletion completion) {
    // The push is logged without its payload: a payload may carry the user's data (an
    // alert's text, a record's name), and a busy sync hears thousands of pushes.
    OV_LOG_INFO("AppDelegate didReceiveRemoteNotification");
    // Holds the completion by reference, so it may be called only before this method returns; it
    // must not be handed to queued work. Both ways out of the method call it exactly once.
    auto finish = [&completion] {
        if (completion) {
            completion(ui::BackgroundFetchResult::NoData);
        }
    };
    // Null when the payload is no dictionary or lacks the key. The push then skips the webhook
    // branch and is treated as a sync push.
    const fnd::Value* ovc = userInfo.isDictionary() ? userInfo.find(kOvcPayloadKey) : nullptr;
    // A bank webhook is handled even while protected data is unavailable.
    if (ovc && push::hasString(*ovc, push::kWebhookTypeKey) &&
        push::hasString(*ovc, push::kWebhookCodeKey)) {
        // This only queues the bank work, so the completion below is reported before any load or
        // disconnection has finished.
        handlingWebhooksPlaid(*ovc);
        finish();
        return;
    }
    // Without a sync hook the push is neither classified nor handled, yet it still completes.
    auto pushes = ShellHooks::shared().remotePushes;
    const bool cloudKit = pushes && pushes->isCloudKitNotification(userInfo);
    OV_LOG_DEBUG(std::string("AppDelegate didReceiveRemoteNotification CloudKit notification = ") +
                 (cloudKit ? "yes" : "no"));
    // While protected data is unavailable a sync push is dropped, not kept for later. The kind was
    // worked out before this test so that the log line above shows it in either case.
    if (pushes && application.isProtectedDataAvailable()) {
        if (cloudKit) {
            pushes->handleCloudKitNotification(userInfo);
        } else {
            pushes->setNeedsSynchronize();
        }
    }
    finish();
}

void AppDelegate::handlingWebhooksPlaid(const fnd::Value& webhook) {
    const std::string type = push::stringAt(webhook, push::kWebhookTypeKey);
    const std::string code = push::stringAt(webhook, push::kWebhookCodeKey);
    const std::string bankCode = push::stringAt(webhook, push::kWebhookBankKey);
    const std::string accountId = push::stringAt(webhook, push::kWebhookAccountKey);
    // Copied here and captured by the queued work, which keeps the hook alive until that work has
    // run.
    auto banking = ShellHooks::shared().onlineBankingPushes;
    enum class Work { Load, DisconnectAccount, DisconnectBank };
    Work work;
    // Type and code must match as a pair: USER_PERMISSION_REVOKED under TRANSACTIONS matches no
    // branch and ends in the return below, before the profile is looked up or anything is queued.
    if (type == "TRANSACTIONS" && code == "SYNC_UPDATES_AVAILABLE") {
        work = Work::Load;
    } else if (type == "ITEM" && code == "USER_ACCOUNT_REVOKED") {
        work = Work::DisconnectAccount;
    } else if (type == "ITEM" && code == "USER_PERMISSION_REVOKED") {
        work = Work::DisconnectBank;
    } else {
        return;
    }
    if (!banking) {
        return;
    }
    auto accounts = AccountDataProvider::sharedProvider();
    // The profile record and its provider are taken now, not inside the queued block, so the work
    // applies to the profile that was open when the push came, even if another is opened before
    // the block runs.
    std::shared_ptr<UserAccountRecord> profile = accounts ? accounts->lastAccount() : nullptr;
    auto provider = openProfileProvider();
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([work, banking, profile, provider, bankCode, accountId, weakSelf] {
            switch (work) {
                case Work::Load: {
                    // Locked when the work runs and held during the call. If the application
                    // delegate has gone by then, the load starts with a null delegate. The load is
                    // requested even when no account matches, with an empty list.
                    std::shared_ptr<OBTransactionsDelegate> delegate = weakSelf.lock();
                    banking->loadTransactionsForBalances(
                        push::boundAccounts(provider, bankCode, std::nullopt), profile, false, true,
                        delegate);
                    break;
                }
                case Work::DisconnectAccount:
                case Work::DisconnectBank: {
                    // With an identifier boundAccounts narrows the result to that account; with
                    // nullopt it returns every account bound to the bank. Each match gets its own
                    // disconnect call, so no match means no call.
                    const auto identifier = work == Work::DisconnectAccount
                                                ? std::optional<std::string>(accountId)
                                                : std::nullopt;
                    for (const auto& account :
                         push::boundAccounts(provider, bankCode, identifier)) {
                        banking->disconnectAccountFromBalance(account, profile, true);
                    }
                    break;
                }
            }
        });
}

// Called for a load that needs its connection renewed. It starts the reconnect only when the hook,
// the load data and its bank are all present, and otherwise does nothing. The variant below does
// the same with a link token in place of the redirect address.
void AppDelegate::needsRefreshConnectionWithDataRedirectUrl(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& redirectUrl) {
    auto banking = ShellHooks::shared().onlineBankingPushes;
    if (banking && data && data->bank()) {
        banking->refreshConnectionWithBank(data->bank(), redirectUrl);
    }
}

void AppDelegate::needsRefreshConnectionWithDataLinkToken(
    const std::shared_ptr<OBLoadTransactionsData>& data, const std::string& linkToken) {
    auto banking = ShellHooks::shared().onlineBankingPushes;
    if (banking && data && data->bank()) {
        banking->refreshConnectionWithBankLinkToken(data->bank(), linkToken);
    }
}

// ---- Reminder responses.

void AppDelegate::didReceiveNotificationResponse(un::UserNotificationCenter& /*center*/,
                                                 const un::NotificationResponse& response,
                                                 std::function<void()> completion) {
    OV_LOG_INFO("AppDelegate didReceiveNotificationResponse. Action identifier: " +
                response.actionIdentifier);
    const fnd::Value& userInfo = response.notification.request.content.userInfo;
    if (response.actionIdentifier == un::kDefaultActionIdentifier) {
        // Kept rather than shown at once: checkLocalNotification passes it to the planner when a
        // profile is open and the planner's tab is selected.
        localNotification_ = LocalNotification::decodeUserInfo(userInfo);
        if (auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(mainTabBarController());
            tabs && tabs->selectedIndex() != kPlannerTab) {
            tabs->setSelectedIndex(kPlannerTab);
        }
        if (completion) {
            completion();
        }
        return;
    }
    const std::string identifier = response.actionIdentifier;
    std::weak_ptr<AppDelegate> weakSelf = std::static_pointer_cast<AppDelegate>(shared_from_this());
    // The identifier, the user info and the completion are copied or moved into the closure
    // because the action may wait long after the response object is gone. The profile is looked up
    // when the action runs, so it applies to the one open at that time. The completion follows
    // even when no reminder logic is found.
    runReminderAction([weakSelf, identifier, userInfo, completion = std::move(completion)] {
        auto self = weakSelf.lock();
        auto provider = self ? self->openProfileProvider() : nullptr;
        auto reminders = provider ? provider->getLogic<LocalNotificationLogic>() : nullptr;
        if (reminders) {
            reminders->handleActionWithIdentifier(identifier, userInfo);
        }
        if (completion) {
            completion();
        }
    });
}

// A reminder action changes the profile: it runs once the profile's database is open and no
// lock screen is shown. While no profile is open it waits for the next opening; while the lock
// is up (also over an open database) it waits for the next afterDidAuthentication. A protected
// profile takes actions only while the application is active: one answered from the lock
// screen or the notification centre waits for the return (and the code, when the lock comes
// back).
void AppDelegate::runReminderAction(std::function<void()> action) {
    if (!openProfileProvider()) {
        // The handler must remove its own observer, but the token exists only after addObserver
        // has returned. Sharing it through a pointer lets the handler see the value assigned
        // afterwards.
        auto token = std::make_shared<fnd::NotificationObserverToken>();
        // Held through a pointer because the handler's captures are const: the action can still be
        // moved out of it when it finally runs.
        auto waiting = std::make_shared<std::function<void()>>(std::move(action));
        std::weak_ptr<AppDelegate> weakSelf =
            std::static_pointer_cast<AppDelegate>(shared_from_this());
        *token = fnd::NotificationCenter::defaultCenter().addObserver(
            DatabaseProvider::kDidLoadDataProviderNotification,
            [token, waiting, weakSelf](const fnd::Notification&) {
                // An empty token means an earlier notification has already taken the action, so it
                // cannot be queued twice.
                if (!*token) {
                    return;
                }
                fnd::NotificationCenter::defaultCenter().removeObserver(*token);
                *token = {};
                // After the opening has finished (the lock decision included).
                fnd::DispatchQueue::main().async([waiting, weakSelf] {
                    if (auto self = weakSelf.lock()) {
                        // Goes through all the checks again. If the lock screen is up after the
                        // opening, the action moves on to pendingReminderActions_; if the profile
                        // has closed meanwhile, it waits for another opening.
                        self->runReminderAction(std::move(*waiting));
                    }
                });
            });
        return;
    }
    if (!canRunReminderActions()) {
        // Emptied by runPendingReminderActions in the order of arrival.
        pendingReminderActions_.push_back(std::move(action));
        return;
    }
    action();
}

bool AppDelegate::openProfileIsProtected() const {
    return lastAccountHasPassword();
}

// An unprotected profile needs only to be ready for navigation, so its actions also run in the
// background. A protected one must be in the Active state as well; Inactive, as under the
// notification centre, is not enough.
bool AppDelegate::canRunReminderActions() const {
    if (!isReadyForNavigation()) {
        return false;
    }
    return !openProfileIsProtected() ||
           ui::Application::sharedApplication()->applicationState() == ui::ApplicationState::Active;
}

// Can be called at any time: with nothing waiting, or while the conditions do not hold, it leaves
// the list untouched for the next call.
void AppDelegate::runPendingReminderActions() {
    if (pendingReminderActions_.empty() || !canRunReminderActions()) {
        return;
    }
    // The list is taken over before the first action runs, since an action that leads to a new
    // wait would otherwise grow the vector being walked. The clear puts the moved-from member into
    // a known empty state.
    auto actions = std::move(pendingReminderActions_);
    pendingReminderActions_.clear();
    for (auto& action : actions) {
        action();
    }
}

void AppDelegate::checkLocalNotification() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    if (!openProfileProvider()) {
        // One observation is enough for repeated calls. Its handler comes back to this method,
        // which removes it below once a provider is found, or keeps it if there is still none.
        if (!localNotificationObservation_) {
            std::weak_ptr<AppDelegate> weakSelf =
                std::static_pointer_cast<AppDelegate>(shared_from_this());
            localNotificationObservation_ =
                center.addObserver(DatabaseProvider::kDidLoadDataProviderNotification,
                                   [weakSelf](const fnd::Notification&) {
                                       if (auto self = weakSelf.lock()) {
                                           self->checkLocalNotification();
                                       }
                                   });
        }
        return;
    }
    // Done before the reminder and the tab are looked at, so the observation ends with the first
    // check that finds a profile, even if there is nothing to show.
    if (localNotificationObservation_) {
        center.removeObserver(*localNotificationObservation_);
        localNotificationObservation_.reset();
    }
    if (!localNotification_) {
        return;
    }
    auto tabs = std::dynamic_pointer_cast<ui::TabBarController>(mainTabBarController());
    // On another tab the reminder stays in localNotification_, so a later call can still deliver
    // it.
    if (!tabs || tabs->selectedIndex() != kPlannerTab) {
        return;
    }
    auto top = tabs->selectedViewController();
    if (auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(top)) {
        // Screens pushed above the planner are removed first, without animation, so that the top
        // controller read next is the planner itself.
        navigation->popToRootViewControllerAnimated(false);
        top = navigation->topViewController();
    }
    // The screen is found by its interface rather than its class; a root that does not implement
    // it, or a null one, is passed over. The reminder is not cleared here, that is left to
    // clearLocalNotification.
    if (auto* planner = dynamic_cast<MainBillsScreen*>(top.get())) {
        planner->checkLocalNotification();
    }
}

fnd::ObjectPtr AppDelegate::openedReminder() const {
    return localNotification_;
}

void AppDelegate::clearLocalNotification() {
    localNotification_.reset();
}

}  // namespace orv
