#pragma once

// Test support: a cloud sync engine over a real profile list in the sandbox whose store holds
// the profile LedgerTest opened from resources/database.sql (the open and the last one), and
// an interface client that answers nothing (the cases call the engine's steps themselves).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/journal/SyncLogic.h"
#include "app/core/model/ModelClasses.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/domain/ledger/accounts/AccountLogicRegistry.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/testing/LedgerTestSupport.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/testing/TestRunner.h"

namespace orv::testing {

// Fails every request as a refused connection, on the caller's thread.
class RefusingAPIClient : public OVAPIClientProtocol {
public:
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
        response->initWithError(fnd::Error("NSURLErrorDomain", -1004, {}));
        completion(response);
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}
};

// An account session whose signed-in user the test sets.
class TestAccountSession : public CloudAccountSession {
public:
    bool isLoggedIn() const override {
        std::lock_guard lock(mutex);
        return user.has_value();
    }
    std::optional<std::string> userId() const override {
        std::lock_guard lock(mutex);
        return user;
    }
    void localSignOut(std::function<void()> completion) override {
        setUser(std::nullopt);
        if (completion) {
            completion();
        }
    }
    void setSyncManager(const std::weak_ptr<fnd::Object>&) override {}
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override {
        completion(false, error);
    }
    void setUser(std::optional<std::string> id) {
        std::lock_guard lock(mutex);
        user = std::move(id);
    }

    mutable std::mutex mutex;
    std::optional<std::string> user;
};

// A cloud user's row in the engine's store, as a pull stores it.
inline void storeCloudUser(OVCSyncManager& engine, const std::string& id, const std::string& name) {
    auto row = std::make_shared<OVCUser>();
    row->setUserId(id);
    row->setName(name);
    engine.store()->insertOrUpdateUser(row);
}

// A profile's sharing rows as a pull stores them: its owner and the users it is shared with.
inline void storeSharing(OVCSyncManager& engine, const std::string& profileID,
                         const std::string& owner, std::vector<std::string> users) {
    if (!engine.store()->fetchProfileRecordWithProfileID(profileID)) {
        auto row = std::make_shared<OVCProfileSyncRecord>();
        row->setProfileId(profileID);
        engine.store()->insertOrUpdateProfileRecord(row);
    }
    OVCProfileSyncRecord record;
    record.setProfileId(profileID);
    record.setSharedRoot(fnd::Value::Dictionary{{"UserId", fnd::Value(owner)}});
    record.setSharedUserIDs(std::move(users));
    engine.store()->updateSharedUsers(record);
}

class SyncEngineTest : public LedgerTest {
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
        ASSERT_TRUE(provider->reopenDatabase());
        profiles = AccountDataProvider::create();
        ASSERT_TRUE(profiles);
        store = std::dynamic_pointer_cast<UserAccountSyncLogic>(profiles->accountLogic());
        ASSERT_TRUE(store);
        profile = UserAccount::create();
        profile->setPrimaryKey(profileKey);
        profile->setName("Household");
        profile->setIsLast(true);
        ASSERT_TRUE(store->addAccount(profile, false, true));
        profiles->setLastAccount(profile);
        store->saveLastAccount();
        profiles->setDataProvider(provider);
        engine = OVCSyncManager::initWithAPIClient(std::make_shared<RefusingAPIClient>(), profiles);
        ASSERT_TRUE(engine);
        ASSERT_TRUE(engine->store());
        fnd::testing::settleQueues();
    }

    void TearDown() override {
        fnd::testing::settleQueues();
        engine.reset();
        if (profiles) {
            profiles->setDataProvider(nullptr);
            profiles->closeDatabase();
        }
        LedgerTest::TearDown();
        ProfileDatabaseHooks::setCurrent(savedDatabaseHooks_);
    }

    // A profile of the list that is not the open one.
    std::shared_ptr<UserAccount> addListedProfile(const std::string& key, const std::string& name) {
        auto listed = UserAccount::create();
        listed->setPrimaryKey(key);
        listed->setName(name);
        EXPECT_TRUE(store->addAccount(listed, false, true));
        return listed;
    }

    // The engine's pull and its items step, as an iteration runs them: on the processing
    // queue, the main thread serving meanwhile. None when no state could be made.
    std::shared_ptr<OVCSyncIterationState> pullAndApplyItems() {
        std::shared_ptr<OVCSyncIterationState> state;
        std::atomic<bool> done{false};
        engine->processingQueue()->async([&] {
            state = engine->createSyncIterationState();
            if (state) {
                engine->pullChanges(state);
                if (!state->hasError()) {
                    engine->handleItemsChanges(state);
                }
            }
            done = true;
        });
        EXPECT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 60));
        fnd::testing::settleQueues();
        return state;
    }

    std::shared_ptr<AccountDataProvider> profiles;
    std::shared_ptr<UserAccountSyncLogic> store;
    std::shared_ptr<UserAccount> profile;
    std::shared_ptr<OVCSyncManager> engine;

private:
    ProfileDatabaseHooks savedDatabaseHooks_;
};

}  // namespace orv::testing
