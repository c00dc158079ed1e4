#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicItem.h"
#include "platform/foundation/NotificationCenter.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/UUID.h"

namespace orv {
namespace {

using testing::SyncEngineTest;

using FakeSession = testing::TestAccountSession;

// Records each step it is asked for ("pull", "users", "items", "push" with "user" in a user
// iteration); `onPull` runs inside the pull.
class RecordingSteps : public OVCSyncIterationSteps {
public:
    void pullChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>& state) override {
        note(state->currentProfileRecord() ? "pull" : "user pull");
        if (onPull) {
            onPull(state);
        }
    }
    void handleUserChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {
        note("users");
    }
    void handleItemsChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {
        note("items");
    }
    void pushChanges(OVCSyncManager&, const std::shared_ptr<OVCSyncIterationState>&) override {
        note("push");
    }
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return calls_;
    }
    std::function<void(const std::shared_ptr<OVCSyncIterationState>&)> onPull;

private:
    void note(const std::string& call) {
        std::lock_guard lock(mutex);
        calls_.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> calls_;
};

class OVCSyncManagerTest : public SyncEngineTest {
protected:
    void SetUp() override {
        SyncEngineTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        session = std::make_shared<FakeSession>();
        engine->setOvcAuth(session);
        steps = std::make_shared<RecordingSteps>();
    }
    // Signed in as `user` (stored as the store's user) with the switch as given, the session
    // change followed.
    void signIn(const std::string& user, bool enabled) {
        session->setUser(user);
        auto row = std::make_shared<OVCUser>();
        row->setUserId(user);
        row->setName(user);
        engine->store()->insertOrUpdateUser(row);
        CloudServiceSettings::setCloudSyncEnabled(enabled);
        engine->handleOVCAuthChangedNotification(true);
        settle();
    }
    void settle() {
        fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
        fnd::testing::settleQueues();
        fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
        fnd::testing::settleQueues();
    }

    std::shared_ptr<FakeSession> session;
    std::shared_ptr<RecordingSteps> steps;
};

TEST_F(OVCSyncManagerTest, TheStatusTextShowsOnlyWhileActive) {
    engine->changeSyncStatusTo(OVCSyncManager::kStatusSucceeded);
    EXPECT_FALSE(engine->syncStatus()) << "signed out";
    signIn("alice", false);
    EXPECT_FALSE(engine->syncStatus()) << "switched off";
    signIn("alice", true);
    ASSERT_TRUE(engine->isActive());

    engine->changeSyncStatusTo(OVCSyncManager::kStatusUserIteration);
    EXPECT_EQ(engine->store()->lastSyncDate(), 0);
    EXPECT_EQ(engine->syncStatus(), localizedText("FSInviteConnection"));
    engine->changeSyncStatusTo(OVCSyncManager::kStatusNone);
    EXPECT_EQ(engine->syncStatus(), formatLocalized(localizedText("AccountLastUpdateTitle"), {"-"}));
    engine->changeSyncStatusTo(OVCSyncManager::kStatusProfiles);
    EXPECT_EQ(engine->syncStatus(), localizedText("ProfilesMenuItem"));
    for (uint64_t status : {OVCSyncManager::kStatusItems, OVCSyncManager::kStatusPushing}) {
        engine->changeSyncStatusTo(status);
        EXPECT_EQ(engine->syncStatus(), localizedText("WaitViewProcessingString"));
    }
    engine->setLastSyncError(fnd::Error("OVCErrorDomain", 42, {}));
    engine->changeSyncStatusTo(OVCSyncManager::kStatusFailed);
    EXPECT_EQ(engine->syncStatus(), localizedText("ErrorDialogTitle") + " (42)");
    engine->changeSyncStatusTo(OVCSyncManager::kStatusSucceeded);
    EXPECT_GT(engine->store()->lastSyncDate(), 0);
    const auto text = engine->syncStatus();
    ASSERT_TRUE(text);
    EXPECT_NE(*text, formatLocalized(localizedText("AccountLastUpdateTitle"), {"-"}))
        << "a sync of today shows its time";
    engine->changeSyncStatusTo(7);
    EXPECT_FALSE(engine->syncStatus());
}

TEST_F(OVCSyncManagerTest, WithoutItsStepsTheEngineStartsNoIteration) {
    signIn("alice", true);
    engine->setNeedsSynchronize();
    settle();
    EXPECT_EQ(engine->syncStatusValue(), OVCSyncManager::kStatusNone);
    EXPECT_FALSE(engine->needsSynchronize()) << "the request was taken";
}

// A trigger during an iteration makes one more iteration after it, not a second one beside it.
TEST_F(OVCSyncManagerTest, ATriggerDuringAnIterationMakesOneMore) {
    signIn("alice", true);
    engine->setIterationSteps(steps);
    std::atomic<int> pulls{0};
    steps->onPull = [&](const std::shared_ptr<OVCSyncIterationState>&) {
        if (++pulls == 1) {
            EXPECT_TRUE(engine->isSyncRunning());
            engine->setNeedsSynchronize();
            engine->setNeedsSynchronize();
        }
    };
    engine->setNeedsSynchronize();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return pulls.load() >= 2; }, 10));
    settle();
    EXPECT_EQ(steps->calls(), (std::vector<std::string>{"pull", "users", "items", "push", "pull",
                                                         "users", "items", "push"}));
    EXPECT_EQ(engine->syncStatusValue(), OVCSyncManager::kStatusSucceeded);
    EXPECT_FALSE(engine->lastSyncError());
}

TEST_F(OVCSyncManagerTest, AFailedPullSkipsTheHandlingAndMarksTheStatus) {
    signIn("alice", true);
    engine->setIterationSteps(steps);
    steps->onPull = [](const std::shared_ptr<OVCSyncIterationState>& state) {
        state->setLastError(fnd::Error("OVCErrorDomain", 5, {}));
    };
    engine->setNeedsSynchronize();
    settle();
    EXPECT_EQ(steps->calls(), (std::vector<std::string>{"pull", "push"}));
    EXPECT_EQ(engine->syncStatusValue(), OVCSyncManager::kStatusFailed);
    ASSERT_TRUE(engine->lastSyncError());
    EXPECT_EQ(engine->lastSyncError()->code, 5);
}

// Signed in with the switch off, only the user's own record travels.
TEST_F(OVCSyncManagerTest, WithTheSwitchOffOnlyTheUserIterationRuns) {
    signIn("alice", false);
    engine->setIterationSteps(steps);
    engine->setNeedsSynchronize();
    settle();
    EXPECT_EQ(steps->calls(), (std::vector<std::string>{"user pull", "users", "push"}));
    session->setUser(std::nullopt);
    engine->setNeedsSynchronize();
    settle();
    EXPECT_EQ(steps->calls().size(), 3u) << "signed out: nothing runs";
}

// The same user again keeps the store's rows; another user starts from an empty store.
TEST_F(OVCSyncManagerTest, AnotherUserResetsTheStoreAndTheSameOneKeepsIt) {
    signIn("alice", true);
    EXPECT_EQ(engine->store()->userID(), "alice");
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->setProfileId(profileKey);
    record->setBackupUID("alice-backup");
    engine->store()->insertOrUpdateProfileRecord(record);
    signIn("alice", true);
    auto kept = engine->store()->fetchProfileRecordWithProfileID(profileKey);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->backupUID(), "alice-backup");
    signIn("bob", true);
    EXPECT_EQ(engine->store()->userID(), "bob");
    auto after = engine->store()->fetchProfileRecordWithProfileID(profileKey);
    EXPECT_TRUE(!after || after->backupUID() != "alice-backup") << "alice's rows are gone";
    EXPECT_FALSE(engine->store()->fetchUserWithUserID("alice"));
}

TEST_F(OVCSyncManagerTest, AProfileChangeIsRecordedOnlyWhileActive) {
    auto other = addListedProfile(fnd::makeUUIDString(), "Other");
    const auto actionOf = [&]() -> std::optional<uint64_t> {
        auto record = engine->store()->fetchProfileRecordWithProfileID(other->primaryKey());
        return record ? std::optional<uint64_t>(record->syncAction()) : std::nullopt;
    };
    const auto before = actionOf();
    engine->syncAccount(other, OVCSyncManager::kActionDelete);
    settle();
    EXPECT_EQ(actionOf(), before) << "not active: nothing recorded";
    signIn("alice", true);
    engine->syncAccount(other, OVCSyncManager::kActionEdit);
    settle();
    EXPECT_EQ(actionOf(), before ? OVCSyncManager::kActionEdit : OVCSyncManager::kActionAdd);
    engine->syncAccount(other, OVCSyncManager::kActionDelete);
    settle();
    EXPECT_EQ(actionOf(), OVCSyncManager::kActionDelete);
}

// The engine listens to the journal of the profile that is open: opening another moves the
// registration, so edits there ask for a sync and edits of the closed one do not.
TEST_F(OVCSyncManagerTest, TheJournalObserverFollowsTheOpenProfile) {
    const auto registered = [&](const std::shared_ptr<DatabaseProvider>& database) {
        auto journal = database->getLogic<SyncLogic>();
        if (!journal) {
            return false;
        }
        for (const auto& item : journal->targetArray()) {
            if (item->target() == engine) {
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(registered(provider));
    const std::string otherKey = fnd::makeUUIDString();
    auto other = openLedgerProfile(otherKey);
    ASSERT_TRUE(other);
    addListedProfile(otherKey, "Other");
    profiles->setDataProvider(other);
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kDidLoadDataProviderNotification));
    fnd::testing::runMainUntil([&] { return registered(other); }, 5);
    EXPECT_TRUE(registered(other));
    EXPECT_FALSE(registered(provider)) << "the old registration is dropped";

    signIn("alice", true);
    engine->setIterationSteps(steps);
    provider->getLogic<SyncLogic>()->performAction();
    settle();
    EXPECT_TRUE(steps->calls().empty()) << "the closed profile's journal asks nothing";
    other->getLogic<SyncLogic>()->performAction();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !steps->calls().empty(); }, 10))
        << "an edit of the profile opened later asks for a sync";
    settle();
    profiles->setDataProvider(provider);
    testing::closeProfileAndSettle(other);
}

// MARK: Sharing queries

class OVCSyncManagerSharingTest : public OVCSyncManagerTest {
protected:
    void storeUser(const std::string& id, const std::string& name) {
        testing::storeCloudUser(*engine, id, name);
    }
    // The profile's sharing rows as a pull stores them: its owner and the users it is shared with.
    void share(const std::string& profileID, const std::string& owner,
               std::vector<std::string> users) {
        testing::storeSharing(*engine, profileID, owner, std::move(users));
    }
    static std::vector<std::string> keysOf(const std::vector<std::shared_ptr<UserAccount>>& list) {
        std::vector<std::string> keys;
        for (const auto& each : list) {
            keys.push_back(each->primaryKey());
        }
        std::sort(keys.begin(), keys.end());
        return keys;
    }
};

TEST_F(OVCSyncManagerSharingTest, SharedOwnedAndAllProfilesFollowTheStoredOwners) {
    signIn("alice", true);
    storeUser("bob", "Bob");
    storeUser("carol", "Carol");
    const std::string fromBob = fnd::makeUUIDString();
    const std::string mineShared = fnd::makeUUIDString();
    const std::string gone = fnd::makeUUIDString();
    addListedProfile(fromBob, "Bob's");
    addListedProfile(mineShared, "Mine shared");
    share(fromBob, "bob", {"alice", "carol"});
    share(mineShared, "alice", {"bob"});
    share(gone, "carol", {"alice"});  // no such profile in the list

    EXPECT_EQ(keysOf(engine->getSharedProfiles()), std::vector<std::string>{fromBob});
    EXPECT_EQ(keysOf(engine->getInvitedProfiles()), std::vector<std::string>{fromBob});
    auto owned = engine->getOwnedProfiles();
    std::vector<std::string> ownedKeys = keysOf(owned);
    std::vector<std::string> expectedOwned;
    for (const auto& listed : store->allAccountForList()) {
        if (listed->primaryKey() != fromBob) {
            expectedOwned.push_back(listed->primaryKey());
        }
    }
    std::sort(expectedOwned.begin(), expectedOwned.end());
    ASSERT_EQ(expectedOwned.size(), store->allAccountForList().size() - 1);
    EXPECT_EQ(ownedKeys, expectedOwned);
    for (const auto& profile : owned) {
        auto owner = std::dynamic_pointer_cast<OVCUser>(profile->ownerUser());
        ASSERT_TRUE(owner) << "the signed-in user owns a profile without a stored owner";
        EXPECT_EQ(owner->userId(), "alice");
    }
    EXPECT_EQ(keysOf(engine->getSharedByOwnerProfiles()), std::vector<std::string>{mineShared});
    EXPECT_EQ(engine->numberOfInvitedUsersAllProfiles(), 2u) << "bob once, carol; never alice";
    EXPECT_TRUE(engine->isInvitedProfile(fromBob));
    EXPECT_FALSE(engine->isInvitedProfile(mineShared));
    EXPECT_FALSE(engine->isInvitedProfile(profileKey));

    auto bobs = store->getAccount(fromBob);
    std::vector<std::string> others;
    for (const auto& user : engine->otherSharedUsersForProfile(bobs)) {
        others.push_back(user->userId().value_or(""));
    }
    std::sort(others.begin(), others.end());
    EXPECT_EQ(others, (std::vector<std::string>{"bob", "carol"}));
}

TEST_F(OVCSyncManagerSharingTest, TheSharingLineNamesTheOwnerAndCountsTheUsers) {
    signIn("alice", true);
    const std::string onlyMe = fnd::makeUUIDString();
    addListedProfile(onlyMe, "Only me");
    auto profile = store->getAccount(onlyMe);
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, false), localizedText("FSOwnerTitle"));
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, true), "");
    share(onlyMe, "alice", {"alice"});
    engine->getOwnedProfiles();
    auto filled = engine->getAllProfiles();
    for (const auto& each : filled) {
        if (each->primaryKey() == onlyMe) {
            profile = each;
        }
    }
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, true), "") << "only the user himself";
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, false),
              formatLocalized(localizedText("OVCSharedProfileDetail"), {"alice", "1"}));
}

// Signing out takes away only the profiles others shared with the user; the user's own stay.
TEST_F(OVCSyncManagerSharingTest, SigningOutRemovesOnlyTheProfilesSharedWithTheUser) {
    signIn("alice", true);
    storeUser("bob", "Bob");
    const std::string fromBob = fnd::makeUUIDString();
    const std::string mine = fnd::makeUUIDString();
    addListedProfile(fromBob, "Bob's");
    addListedProfile(mine, "Mine");
    share(fromBob, "bob", {"alice"});
    share(mine, "alice", {"bob"});
    session->setUser(std::nullopt);
    engine->handleOVCAuthChangedNotification(true);
    settle();
    EXPECT_FALSE(store->getAccount(fromBob));
    EXPECT_FALSE(engine->store()->fetchProfileRecordWithProfileID(fromBob));
    EXPECT_TRUE(store->getAccount(mine));
    EXPECT_TRUE(store->getAccount(profileKey));
}

// The switch the user-deleted and device-not-authorised errors leave behind.
class RecordingSwitch : public CloudSyncServiceSwitching {
public:
    explicit RecordingSwitch(int64_t type) : type_(type) {}
    int64_t serviceType() const override { return type_; }
    void setServiceType(int64_t type, std::function<void()> completion) override {
        type_ = type;
        ++changes;
        if (completion) {
            completion();
        }
    }
    int changes = 0;

private:
    int64_t type_;
};

TEST_F(OVCSyncManagerTest, TheSessionEndingErrorsTurnOffOnlyTheCloudService) {
    for (const int64_t type : {CloudSyncServiceSwitching::kServiceCloud,
                               CloudSyncServiceSwitching::kServiceICloud}) {
        for (const bool deleted : {true, false}) {
            SCOPED_TRACE(std::to_string(type) + (deleted ? " deleted" : " not authorised"));
            signIn("alice", true);
            auto switching = std::make_shared<RecordingSwitch>(type);
            engine->setCloudSyncManager(switching);
            if (deleted) {
                engine->handleUserDeletedError();
            } else {
                engine->handleDeviceNotAuthorizedError();
            }
            settle();
            EXPECT_FALSE(engine->isAvailable()) << "signed out";
            EXPECT_EQ(switching->serviceType(), type == CloudSyncServiceSwitching::kServiceCloud
                                                    ? CloudSyncServiceSwitching::kServiceNone
                                                    : type);
        }
    }
}

TEST_F(OVCSyncManagerSharingTest, TheAcceptedInvitationsAreKeptInMemoryOnly) {
    EXPECT_FALSE(engine->containsAcceptedInvitationProfileID("p1"));
    engine->addAcceptedInvitationProfileID("p1");
    engine->addAcceptedInvitationProfileID("p2");
    engine->removeAcceptedInvitationProfileID("p2");
    EXPECT_TRUE(engine->containsAcceptedInvitationProfileID("p1"));
    EXPECT_FALSE(engine->containsAcceptedInvitationProfileID("p2"));
    auto again = OVCSyncManager::initWithAPIClient(std::make_shared<testing::RefusingAPIClient>(), profiles);
    EXPECT_FALSE(again->containsAcceptedInvitationProfileID("p1")) << "empty at every start";
    engine->removeAllAcceptedInvitationProfileIDs();
    EXPECT_FALSE(engine->containsAcceptedInvitationProfileID("p1"));
}

}  // namespace
}  // namespace orv
