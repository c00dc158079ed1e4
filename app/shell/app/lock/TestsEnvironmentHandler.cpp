/*
 * Applies the flags of a test run's environment to stored settings and, on request, makes a fresh
 * profile once a profile database has loaded. handleAppArgs stops early unless TESTING reads true;
 * otherwise it writes the settings and may leave an observer waiting for the load notification.
 * When that arrives, didLoadDataProvider takes the observer away and calls createNewAccount, which
 * moves the open provider to the new profile. The waiting observer is the state these steps share,
 * and a mutex guards it.
 */
#include "app/shell/app/lock/TestsEnvironmentHandler.h"

#include <memory>
#include <mutex>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/kit/services/NotificationPermissionHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {
namespace {

bool environmentFlag(const fnd::Value::Dictionary& environment, const std::string& key) {
    auto found = environment.find(key);
    return found != environment.end() && found->second.boolValue();
}

std::string describeArguments(const std::vector<std::string>& arguments) {
    fnd::Value::Array values(arguments.begin(), arguments.end());
    return fnd::Value(values).description();
}

struct PendingTestAccount {
    std::mutex mutex;
    fnd::NotificationObserverToken observer;
};

PendingTestAccount& pendingTestAccount() {
    static PendingTestAccount pending;
    return pending;
}

// One observation at a time: a second request while one waits replaces it.
void observeNextDataProviderLoad() {
    auto& pending = pendingTestAccount();
    std::lock_guard lock(pending.mutex);
    if (pending.observer) {
        fnd::NotificationCenter::defaultCenter().removeObserver(pending.observer);
    }
    pending.observer = fnd::NotificationCenter::defaultCenter().addObserver(
        DatabaseProvider::kDidLoadDataProviderNotification,
        [](const fnd::Notification&) { TestsEnvironmentHandler::didLoadDataProvider(); });
}

}  // namespace

void TestsEnvironmentHandler::handleAppArgs(const std::vector<std::string>& arguments,
                                            const fnd::Value::Dictionary& environment) {
    OV_LOG_DEBUG("Arguments: " + describeArguments(arguments));
    OV_LOG_DEBUG("Environment:" + fnd::Value(environment).description());
    if (!environmentFlag(environment, "TESTING")) {
        OV_LOG_DEBUG("TestsEnvironmentHandler: Not a testing environment");
        return;
    }
    if (environmentFlag(environment, "createTestAccount")) {
        observeNextDataProviderLoad();
    }
    // This flag and useiCloud are written on every testing run, so leaving their key out stores
    // false. autoUpdateCurrency keeps its stored value unless its key is present.
    BaseSettingsHandler::setFirstRunGuideNeedShow(
        environmentFlag(environment, "firstRunGuideShow"));
    BaseSettingsHandler::setUseiCloud(environmentFlag(environment, "useiCloud"));
    if (environment.count("autoUpdateCurrency")) {
        BaseSettingsHandler::setAutoUpdateCurrency(
            environmentFlag(environment, "autoUpdateCurrency"));
    }
    NotificationPermissionHandler::disableRequestPermissions(
        environmentFlag(environment, "requestLocalNotificationsDisabled"));
}

void TestsEnvironmentHandler::didLoadDataProvider() {
    {
        auto& pending = pendingTestAccount();
        std::lock_guard lock(pending.mutex);
        // An empty token means no profile is wanted, or that another call has already taken the
        // request.
        if (!pending.observer) {
            return;
        }
        fnd::NotificationCenter::defaultCenter().removeObserver(pending.observer);
        pending.observer.reset();
    }
    // Runs after the block has released the mutex, which is not recursive. Should opening the new
    // database post the load notification again, the nested call can lock it, finds no observer
    // and returns.
    createNewAccount();
}

void TestsEnvironmentHandler::createNewAccount() {
    auto accounts = AccountDataProvider::sharedProvider();
    UserAccountStore* store = accounts ? accounts->accountStore() : nullptr;
    // Adding is a separate interface that a store may lack, so it is looked up on the same object.
    // A null store also ends in the error below.
    auto* adding = dynamic_cast<UserAccountAdding*>(store);
    if (!adding) {
        OV_LOG_ERROR("TestsEnvironmentHandler: No profile store to add a profile to");
        return;
    }
    auto account = UserAccount::create();
    account->setName(account->primaryKey());
    adding->addAccount(account, false);

    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider());
    if (provider) {
        // The provider moves to the new profile: the old profile's database is closed first, so
        // that nothing prepared on it outlives the switch.
        provider->closeDatabase();
        provider->setAccountPrimaryKey(account->primaryKey());
    }
    // saveLastAccount takes no argument, so the list must know the new last profile before the
    // store saves it.
    accounts->setLastAccount(account);
    store->saveLastAccount();
    // A failure here is only logged: the profile is already in the list and marked last by then.
    if (provider && !provider->createDatabaseIfNeedAndUpdate()) {
        OV_LOG_ERROR("TestsEnvironmentHandler: Can't create the database of profile " +
                     account->primaryKey());
    }
}

}  // namespace orv
