#pragma once

// Test support: an iCloud sync manager over the in-process private database of one account
// ("dana" on "phone"), with a real profile list in the sandbox whose store holds the profile
// LedgerTest opened from resources/database.sql; that profile is the open and the last one.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "app/core/journal/SyncLogic.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/DataStateObject.h"
#include "app/domain/sync/icloud/testing/PrivateDatabaseServer.h"
#include "app/domain/sync/icloud/testing/ProfilePassTesting.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv::testing {

// The settings' view of the test's profile list (the shared provider is never made in tests).
class ProfileListSettingsEnvironment : public SettingsEnvironment {
public:
    explicit ProfileListSettingsEnvironment(std::shared_ptr<AccountDataProvider> list)
        : list_(std::move(list)) {}
    bool systemUseiCloud() override {
        auto info = list_ ? list_->systemInfo() : nullptr;
        return info && info->useiCloud();
    }
    void setSystemUseiCloud(bool value) override {
        if (auto info = list_ ? list_->systemInfo() : nullptr) {
            info->setUseiCloud(value);
        }
    }
    void updateSystemInfo() override {}
    std::string lastOpenedProfileKey() override {
        auto last = list_ ? list_->lastAccount() : nullptr;
        return last ? last->primaryKey() : std::string();
    }

private:
    std::shared_ptr<AccountDataProvider> list_;
};

// Runs the main queue until the manager's chain from the account status to the subscriptions
// has run to its end and the manager is active. The chain's first change fetch asks for the
// account and the user again, which leaves the manager inactive meanwhile, so the chain is
// waited for on both sides of the queues' settling. (The profile pass waits for a profile to be
// loaded.) False when it did not settle within 20 s.
inline bool runUntilChainIsQuiet(CloudKitSyncManager& manager) {
    const auto quiet = [&] {
        for (const auto& state :
             {manager.accountStatusState(), manager.userRecordIDState(),
              manager.fetchNotificationChangesState(), manager.privateSubscriptionsState()}) {
            if (!state->isReady() || state->isUpdating() || state->needsUpdate()) {
                return false;
            }
        }
        return manager.isActive();
    };
    if (!fnd::testing::runMainUntil(quiet, 20)) {
        return false;
    }
    fnd::testing::settleQueues();
    return fnd::testing::runMainUntil(quiet, 20);
}

class SyncManagerTest : public LedgerTest {
protected:
    static void SetUpTestSuite() {
        registerModelClasses();
        SyncLogic::registerLogic();
        registerAccountLogics();
    }

    void SetUp() override {
        savedDatabaseHooks_ = ProfileDatabaseHooks::current();
        SettingsHandler::registerWithProfileDatabases();
        LedgerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // Opened again, the profile takes its settings file.
        ASSERT_TRUE(provider->reopenDatabase());
        server = std::make_unique<PrivateDatabaseServer>("sqlite", root());
        ASSERT_TRUE(server->started()) << server->startError();
        database = server->database("dana", "phone");
        profiles = AccountDataProvider::create();
        ASSERT_TRUE(profiles);
        store = std::dynamic_pointer_cast<UserAccountSyncLogic>(profiles->accountLogic());
        ASSERT_TRUE(store);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profile->setName("Household");
        ASSERT_TRUE(store->addAccount(profile, false, true));
        profiles->setLastAccount(profile);
        profiles->setDataProvider(provider);
        settings = std::make_shared<ProfileListSettingsEnvironment>(profiles);
        SettingsEnvironment::setShared(settings);
        // The manager's daily housekeeping counts as done today, so that it adds no calls to
        // the cases about other work; the housekeeping's own cases clear the dates.
        auto& defaults = OVUserDefaults::standardUserDefaults();
        for (const char* key : {CloudKitSyncManager::kLastDateOfClearCloudKitAssetsCacheKey,
                                CloudKitSyncManager::kLastDateOfCheckingCloudKitStorageKey}) {
            defaults.setObject(fnd::Value(fnd::Date::now()), key);
        }
        fnd::testing::settleQueues();
    }

    void TearDown() override {
        fnd::testing::settleQueues();
        if (manager) {
            for (const auto& [key, dispatcher] : manager->accountSyncDispatchers()) {
                manager->stopSyncDispatcherForAccountPK(key);
            }
        }
        fnd::testing::settleQueues();
        manager.reset();
        fnd::Clock::install(nullptr);
        SettingsEnvironment::setShared(nullptr);
        if (profiles) {
            profiles->setDataProvider(nullptr);
            profiles->closeDatabase();
        }
        database.reset();
        server.reset();
        LedgerTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    // The manager over the test's container, documents folder and profile list.
    std::shared_ptr<CloudKitSyncManager> makeManager(const std::string& deviceID = "device-A") {
        CloudKitSyncManager::Configuration configuration;
        configuration.container = database->container();
        configuration.documentsFolder = BaseProvider::documentsPath();
        configuration.deviceID = deviceID;
        configuration.profileList = profiles;
        manager = CloudKitSyncManager::make(configuration);
        return manager;
    }

    // The app-wide switch, stored without the change notification (no manager hears it).
    static void setSwitch(bool on) {
        AppWideSettings::setUseiCloudFromUserDefaults(on);
        fnd::testing::drainMainQueue();
    }

    // Runs the chain from the account status to the user record id; true when available.
    bool becomeAvailable() {
        manager->accountStatusState()->setNeedsUpdate();
        return fnd::testing::runMainUntil([&] { return manager->isAvailable(); }, 10);
    }

    // Switched on, a manager made and available, the open profile loaded, and the chain run
    // through the profile pass and the records' check. The passes start no per-profile work of
    // their own (the test takes every operation over): an upload racing the user record's
    // refresh, which clears it for a moment, would fail the pass and leave it waiting.
    void becomeReady(const std::string& deviceID = "device-A") {
        setSwitch(true);
        makeManager(deviceID);
        ProfilePassTestAccess::setObserver(
            *manager, [](CloudKitSyncManager::ProfileOperation, const std::string&,
                         const CloudKitSyncManager::CompletionOperation&,
                         const CloudKitSyncManager::OperationContext&) { return true; });
        ASSERT_TRUE(becomeAvailable());
        manager->dataProviderNotificationHandler();
        // The profile pass runs on the profile queue; the records' check follows it.
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] {
                return manager->profilesSynchronizationState()->isReady() &&
                       !manager->profilesSynchronizationState()->isUpdating() &&
                       manager->privateSyncRecordsState()->isReady();
            },
            20));
        fnd::testing::settleQueues();
    }

    std::unique_ptr<PrivateDatabaseServer> server;
    std::shared_ptr<ck::Database> database;
    std::shared_ptr<AccountDataProvider> profiles;
    std::shared_ptr<UserAccountSyncLogic> store;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<ProfileListSettingsEnvironment> settings;
    std::shared_ptr<CloudKitSyncManager> manager;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
};

}  // namespace orv::testing
