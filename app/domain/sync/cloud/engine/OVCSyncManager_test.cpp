/*
 * Tests the cloud sync engine through a gtest fixture that supplies an engine, a profile list and
 * an open ledger profile. A typical test signs a user in, hands the engine a set of recording
 * steps, triggers a sync, waits until the engine is idle and then compares the recorded calls, the
 * status and the stored rows. The steps are installed after the sign-in, so whatever the sign-in
 * itself asks for leaves no entry in the recorded list. Sharing tests write users and sharing rows
 * straight into the engine's store, where a pull would otherwise put them. The last test replaces
 * the engine with one whose client answers from another thread.
 */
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
#include "app/core/foundation/mapping/OVJSON.h"
#include "app/core/model/User.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/api/OVSyncAPIShareRemoveRequest.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TimeZone.h"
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
        // A state without a profile record belongs to the user iteration. The lock taken by note
        // is released before onPull runs, so the hook may call back into the engine or read
        // calls().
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
    // Returns a copy made under the lock, so a test can compare the list while a step on another
    // thread may still be appending.
    std::vector<std::string> calls() {
        std::lock_guard lock(mutex);
        return calls_;
    }
    // Not guarded by the mutex, so it has to be assigned while no iteration runs. The hooks in
    // these tests capture locals of the test by reference, so an iteration must also be over
    // before the test returns.
    std::function<void(const std::shared_ptr<OVCSyncIterationState>&)> onPull;

private:
    // Takes the non-recursive mutex that calls() takes too, so neither may be called with it held.
    void note(const std::string& call) {
        std::lock_guard lock(mutex);
        calls_.push_back(call);
    }
    std::mutex mutex;
    std::vector<std::string> calls_;
};

// Adds a replaceable session and the recording steps to the base fixture. The steps are only
// created here; a test that wants iterations to run passes them to the engine itself.
class OVCSyncManagerTest : public SyncEngineTest {
protected:
    void SetUp() override {
        SyncEngineTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it is checked here
        // before the engine is used.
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
        // The name equals the id, which is why later expectations read "alice" both as a key and
        // as the owner's name.
        row->setName(user);
        engine->store()->insertOrUpdateUser(row);
        CloudServiceSettings::setCloudSyncEnabled(enabled);
        // Comes last, so that the session user, the stored user row and the switch are in place
        // when the engine reacts to the change.
        engine->handleOVCAuthChangedNotification(true);
        settle();
    }
    // Waits in two rounds because draining the queues can itself start an iteration: the first
    // round ends what was running, the second ends what the drained work began. The results of the
    // waits are not checked, so a wait that times out shows only in the assertions that follow.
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
    // The status is set while nobody is signed in, so the missing text comes from the engine being
    // inactive and not from a missing status. The two sign-ins below then open the gates one at a
    // time: first a user without the switch, then both.
    engine->changeSyncStatusTo(OVCSyncManager::kStatusSucceeded);
    EXPECT_FALSE(engine->syncStatus()) << "signed out";
    signIn("alice", false);
    EXPECT_FALSE(engine->syncStatus()) << "switched off";
    signIn("alice", true);
    ASSERT_TRUE(engine->isActive());

    engine->changeSyncStatusTo(OVCSyncManager::kStatusUserIteration);
    // Still zero although a success was set before the sign-in. The "-" expected for kStatusNone
    // below depends on there being no date yet.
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
    // The failed text takes its number from the last sync error, so the error is set before the
    // status: code 42 gives the dialog title followed by " (42)".
    engine->setLastSyncError(fnd::Error("OVCErrorDomain", 42, {}));
    engine->changeSyncStatusTo(OVCSyncManager::kStatusFailed);
    EXPECT_EQ(engine->syncStatus(), localizedText("ErrorDialogTitle") + " (42)");
    // Changing to this status is what stamps the date. No steps are installed in this test, so no
    // iteration can have done it.
    engine->changeSyncStatusTo(OVCSyncManager::kStatusSucceeded);
    EXPECT_GT(engine->store()->lastSyncDate(), 0);
    const auto text = engine->syncStatus();
    ASSERT_TRUE(text);
    EXPECT_NE(*text, formatLocalized(localizedText("AccountLastUpdateTitle"), {"-"}))
        << "a sync of today shows its time";
    // A status without a text of its own gives no text, instead of leaving the previous one on
    // show.
    engine->changeSyncStatusTo(7);
    EXPECT_FALSE(engine->syncStatus());
}

TEST_F(OVCSyncManagerTest, WithoutItsStepsTheEngineStartsNoIteration) {
    signIn("alice", true);
    // A request that nothing can carry out is still consumed: the status stays at none and the
    // flag is cleared, so the request does not wait for steps to be installed later.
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
        // Only the first pull triggers again. If every pull did, each iteration would ask for
        // another and the test would not come to rest.
        if (++pulls == 1) {
            EXPECT_TRUE(engine->isSyncRunning());
            // Two requests within one iteration merge into a single extra one, so eight calls are
            // expected below and not twelve. The strict order of those eight also shows that the
            // second iteration began only after the first had pushed.
            engine->setNeedsSynchronize();
            engine->setNeedsSynchronize();
        }
    };
    engine->setNeedsSynchronize();
    // Waiting for the second pull first keeps settle from returning in a gap between the two
    // iterations.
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
    // The pull reports failure through the iteration state, not through a return value. The engine
    // then leaves out "users" and "items" but still pushes, and copies the error to lastSyncError,
    // where code 5 is found again.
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
    // The user iteration has no "items" step, and its pull is told apart by the state carrying no
    // profile record.
    EXPECT_EQ(steps->calls(), (std::vector<std::string>{"user pull", "users", "push"}));
    // The session loses its user without the engine being notified, so this covers the check made
    // when a sync is requested, not the handling of a session change.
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
    // This value marks the row. A row made anew for the same profile would not carry it, which is
    // why the last check for this profile accepts either no row or a row with another value.
    record->setBackupUID("alice-backup");
    engine->store()->insertOrUpdateProfileRecord(record);
    // Goes through the same session-change notification as a first sign-in, so the notification
    // alone must not empty the store.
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
    // An empty result means there is no record at all, which is kept apart from a record with some
    // action.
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
    // An edit of a profile that had no record is stored as an addition, since the cloud side has
    // not been told of it yet. If a record was already there, the edit stays an edit.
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
        // A journal can have several targets, so the list is searched for this very engine instead
        // of being checked for entries.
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
    // The provider is switched before the notification is posted, so that an observer reading the
    // open profile in response finds the new one.
    profiles->setDataProvider(other);
    fnd::NotificationCenter::defaultCenter().post(
        std::string(notifications::kDidLoadDataProviderNotification));
    // The result is not checked here; a timeout shows in the next expectation.
    fnd::testing::runMainUntil([&] { return registered(other); }, 5);
    EXPECT_TRUE(registered(other));
    EXPECT_FALSE(registered(provider)) << "the old registration is dropped";

    signIn("alice", true);
    engine->setIterationSteps(steps);
    // The closed profile's journal acts first, while the list is still empty. In the other order,
    // an iteration asked for by the open profile would hide a wrong one.
    provider->getLogic<SyncLogic>()->performAction();
    settle();
    EXPECT_TRUE(steps->calls().empty()) << "the closed profile's journal asks nothing";
    other->getLogic<SyncLogic>()->performAction();
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return !steps->calls().empty(); }, 10))
        << "an edit of the profile opened later asks for a sync";
    settle();
    // Puts the fixture's own provider back before the other is closed, so the profile list does
    // not point at a closed profile.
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
    // Sorted because the keys are fresh UUIDs, whose order changes from run to run, and the order
    // of the returned lists is not under test.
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
    // Has an owner and a user but no local account, so the row must not produce an entry in the
    // shared or invited lists.
    share(gone, "carol", {"alice"});  // no such profile in the list

    EXPECT_EQ(keysOf(engine->getSharedProfiles()), std::vector<std::string>{fromBob});
    EXPECT_EQ(keysOf(engine->getInvitedProfiles()), std::vector<std::string>{fromBob});
    auto owned = engine->getOwnedProfiles();
    std::vector<std::string> ownedKeys = keysOf(owned);
    std::vector<std::string> expectedOwned;
    // Built from the whole list minus Bob's profile, so profiles without sharing rows, such as the
    // fixture's own, are expected to count as owned.
    for (const auto& listed : store->allAccountForList()) {
        if (listed->primaryKey() != fromBob) {
            expectedOwned.push_back(listed->primaryKey());
        }
    }
    std::sort(expectedOwned.begin(), expectedOwned.end());
    // Proves that Bob's profile is in the list exactly once. If it were absent, the comparison
    // below would pass without testing the exclusion.
    ASSERT_EQ(expectedOwned.size(), store->allAccountForList().size() - 1);
    EXPECT_EQ(ownedKeys, expectedOwned);
    for (const auto& profile : owned) {
        auto owner = std::dynamic_pointer_cast<OVCUser>(profile->ownerUser());
        ASSERT_TRUE(owner) << "the signed-in user owns a profile without a stored owner";
        EXPECT_EQ(owner->userId(), "alice");
    }
    EXPECT_EQ(keysOf(engine->getSharedByOwnerProfiles()), std::vector<std::string>{mineShared});
    // The rows list the users alice and carol, then bob, then alice. Without the signed-in user
    // that leaves carol and bob, which makes 2.
    EXPECT_EQ(engine->numberOfInvitedUsersAllProfiles(), 2u) << "bob once, carol; never alice";
    EXPECT_TRUE(engine->isInvitedProfile(fromBob));
    EXPECT_FALSE(engine->isInvitedProfile(mineShared));
    EXPECT_FALSE(engine->isInvitedProfile(profileKey));

    auto bobs = store->getAccount(fromBob);
    std::vector<std::string> others;
    for (const auto& user : engine->otherSharedUsersForProfile(bobs)) {
        // A user without an id becomes an empty string, so it would fail the comparison instead of
        // going unnoticed. The expected list holds the owner bob as well as the fellow user carol,
        // but not alice.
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
    // This profile has no sharing rows yet. With the flag false the line still names the user as
    // owner; with true it is empty as long as nobody else takes part.
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, false), localizedText("FSOwnerTitle"));
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, true), "");
    share(onlyMe, "alice", {"alice"});
    engine->getOwnedProfiles();
    // The account fetched above predates the sharing rows. It is replaced by the one from this
    // list, which carries the owner and the users.
    auto filled = engine->getAllProfiles();
    for (const auto& each : filled) {
        if (each->primaryKey() == onlyMe) {
            profile = each;
        }
    }
    EXPECT_EQ(engine->sharedInfoStringForProfile(profile, true), "") << "only the user himself";
    // The stored user list is just alice, so the line is formatted with her name and a count of 1:
    // the owner counts when listed among the users.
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
    // By now the session no longer names alice, so which profiles were shared with her has to be
    // judged from what was kept before the sign-out.
    engine->handleOVCAuthChangedNotification(true);
    settle();
    EXPECT_FALSE(store->getAccount(fromBob));
    EXPECT_FALSE(engine->store()->fetchProfileRecordWithProfileID(fromBob));
    // Sharing a profile with bob does not make it removable; what counts is the owner. The
    // fixture's profile, which has no sharing rows, stays as well.
    EXPECT_TRUE(store->getAccount(mine));
    EXPECT_TRUE(store->getAccount(profileKey));
}

// The switch the user-deleted and device-not-authorised errors leave behind.
class RecordingSwitch : public CloudSyncServiceSwitching {
public:
    explicit RecordingSwitch(int64_t type) : type_(type) {}
    int64_t serviceType() const override { return type_; }
    void setServiceType(int64_t type, std::function<void()> completion) override {
        // The type is stored before the completion runs, and the completion runs within the call,
        // so a caller reading serviceType from it sees the new value.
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
            // Signs in again in each of the four rounds, because the error handled in the round
            // before ended the session.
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
            // An error of this service must not turn off another one: the iCloud rounds end with
            // the type they began with, and only the cloud rounds end with none.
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
    // A second engine over the same profile list would find p1 if the ids were written anywhere
    // the two share. The first engine still holds p1 at this point, until the clearing below.
    auto again = OVCSyncManager::initWithAPIClient(std::make_shared<testing::RefusingAPIClient>(), profiles);
    EXPECT_FALSE(again->containsAcceptedInvitationProfileID("p1")) << "empty at every start";
    engine->removeAllAcceptedInvitationProfileIDs();
    EXPECT_FALSE(engine->containsAcceptedInvitationProfileID("p1"));
}

// On the virtual clock: a failed data iteration asks again 10 seconds later, again and again,
// for as long as the engine is active; signed out, the retry that falls due starts nothing.
TEST_F(OVCSyncManagerTest, AFailedDataIterationIsRetriedEveryTenSecondsWhileActive) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date::now());
    // Installed before the sign-in, so the delays the engine sets up from here on are measured on
    // this clock.
    fnd::Clock::install(clock);
    signIn("alice", true);
    engine->setIterationSteps(steps);
    std::atomic<int> pulls{0};
    steps->onPull = [&](const std::shared_ptr<OVCSyncIterationState>& state) {
        ++pulls;
        state->setLastError(fnd::Error("OVCErrorDomain", 5, {}));
    };
    // Moves the time and then lets the engine come to rest, so a retry that falls due has finished
    // before the pulls are counted.
    const auto advance = [&](double seconds) {
        clock->advance(seconds);
        settle();
    };
    engine->setNeedsSynchronize();
    settle();
    EXPECT_EQ(pulls.load(), 1);
    advance(9.9);
    EXPECT_EQ(pulls.load(), 1) << "not before 10 seconds";
    // The total is now 10.1 seconds, just past the first retry. That retry fails too and sets the
    // next for 20.1, which the following step of 10 reaches exactly.
    advance(0.2);
    EXPECT_EQ(pulls.load(), 2);
    advance(10);
    EXPECT_EQ(pulls.load(), 3) << "without a limit";
    EXPECT_EQ(engine->syncStatusValue(), OVCSyncManager::kStatusFailed);
    session->setUser(std::nullopt);
    advance(10);
    // The first step makes the pending retry fall due; the second would reveal one that had been
    // scheduled again after the sign-out.
    advance(10);
    EXPECT_EQ(pulls.load(), 3) << "signed out: the retry starts nothing";
    // The installed clock is shared by the whole process, so it is taken out before other tests
    // run.
    fnd::Clock::install(nullptr);
}

// The newest parameters are kept and describe the device of every request, with the region of
// the interface's locale and language and the default time zone; only complete parameters (push
// token, push certificate, locale and language) ask for a sync.
TEST_F(OVCSyncManagerTest, TheLatestDeviceParametersDescribeTheDeviceAndCompleteOnesAskForASync) {
    signIn("alice", true);
    engine->setIterationSteps(steps);
    auto partial = std::make_shared<OVCDeviceParameters>();
    partial->deviceIdentifier = "D-1";
    partial->deviceName = "Kitchen";
    partial->locale = "en_GB";
    partial->language = "en";
    engine->updateDeviceParameters(partial);
    settle();
    // Compares shared pointers, so the engine must hold this very object and not an equal copy.
    EXPECT_EQ(engine->latestDeviceParameters(), partial);
    EXPECT_TRUE(steps->calls().empty()) << "no push token yet: nothing asked";

    // A copy, since changing the first object would also change what the engine already holds, and
    // the pointer comparison below could not tell old from new.
    auto complete = std::make_shared<OVCDeviceParameters>(*partial);
    complete->pushToken = "token-1";
    complete->pushCertificateId = "certificate-1";
    engine->updateDeviceParameters(complete);
    settle();
    EXPECT_EQ(engine->latestDeviceParameters(), complete);
    EXPECT_EQ(steps->calls(), (std::vector<std::string>{"pull", "users", "items", "push"}));

    const auto device = engine->currentDevice();
    ASSERT_TRUE(device);
    EXPECT_EQ(device->deviceParameters(), complete);
    ASSERT_TRUE(device->region());
    // The expected region comes from the interface language settings, not from the "en_GB" and
    // "en" in the parameters.
    EXPECT_EQ(device->region()->localeIdentifier(), InterfaceLanguage::currentLocaleString());
    EXPECT_EQ(device->region()->languageCode(), InterfaceLanguage::currentLanguageKey());
    EXPECT_EQ(device->region()->timeZoneString(),
              OVAPIRegion::stringFromTimeZone(fnd::TimeZone::defaultTimeZone()));
    engine->updateDeviceParameters(nullptr);
    EXPECT_EQ(engine->latestDeviceParameters(), complete) << "nothing replaces nothing";
}

// The author of a transaction: nobody for the signed-in user unless asked; a user row of the
// profile; a cloud user of the store, added to the profile once; else the owner of the last
// profile when it is shared with the user.
TEST_F(OVCSyncManagerSharingTest, TheAuthorOfATransactionIsFoundMadeOrTheOwner) {
    signIn("alice", true);
    storeUser("bob", "Bob");
    storeUser("carol", "Carol");
    auto users = provider->getLogic<UserLogic>();
    ASSERT_TRUE(users);
    // Dave exists only in the profile's own table and not among the cloud users, so finding him
    // shows that the profile's rows are searched.
    auto row = User::create();
    row->setPrimaryKey("dave");
    row->setName("Dave of the profile");
    ASSERT_TRUE(users->addObject(row).ok());
    const auto rows = [&] { return count("SELECT COUNT(*) FROM `users`"); };
    // Taken after dave was added, so the only growth expected by the end is bob's row.
    const int64_t before = rows();
    // Flattens the result to "key=name", or "none" for no user, so a failure shows which user was
    // returned.
    const auto author = [&](const std::optional<std::string>& id, bool showCurrent) {
        auto user = engine->getTransactionUserById(id, showCurrent);
        return user ? user->primaryKey() + "=" + user->name() : std::string("none");
    };
    struct Case {
        const char* name;
        bool sharedWithMe;
        std::optional<std::string> id;
        bool showCurrent;
        std::string expected;
    };
    // The order matters, because the cases share one profile and one store. Bob comes twice, so
    // the second lookup must find the row the first one added. The cases shared with the user come
    // last, because their sharing rows stay for everything that follows.
    const Case cases[] = {
        {"me, not shown", false, std::string("alice"), false, "none"},
        {"a row of the profile", false, std::string("dave"), false, "dave=Dave of the profile"},
        {"a cloud user", false, std::string("bob"), false, "bob=Bob"},
        {"the same cloud user again", false, std::string("bob"), false, "bob=Bob"},
        {"unknown, my own profile", false, std::string("zed"), false, "none"},
        {"no id, my own profile", false, std::nullopt, false, "none"},
        {"unknown, shared with me", true, std::string("zed"), false, "carol=Carol"},
        {"empty, shared with me", true, std::string(""), false, "carol=Carol"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.sharedWithMe) {
            share(profileKey, "carol", {"alice"});
        }
        EXPECT_EQ(author(c.id, c.showCurrent), c.expected);
    }
    EXPECT_EQ(rows(), before + 1) << "bob's row was added once; the owner is not saved";
    EXPECT_EQ(author(std::string("alice"), true), "alice=alice") << "shown when asked";
}

// An interface client that answers on a thread of its own, after the caller returned.
class LaterAPIClient : public OVAPIClientProtocol {
public:
    // A status of 0 is answered with a successful reply, any other value with a client error.
    explicit LaterAPIClient(int64_t status) : status_(status) {}
    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override {
        {
            std::lock_guard lock(mutex);
            sent.push_back(request);
        }
        // Copied so that the block does not touch this client, which may be gone by the time the
        // block runs.
        const int64_t status = status_;
        fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Default).async([request, completion, status] {
            // The request supplies the factory for its own response type, so the engine gets the
            // kind of response it expects for that request.
            auto response = std::dynamic_pointer_cast<OVAPIResponse>(request->responseClass()());
            if (status == 0) {
                auto json = OVJSON::jsonWithJSONString(R"({"Status":0,"Response":{},"Error":null})");
                response->initWithJSON(json.ok() ? json.value() : nullptr);
            } else {
                response->initWithError(fnd::Error("com.kestrix.OVAPIClientErrorDomain", 1, {}));
            }
            // Called on the global queue's thread, so the main-thread check in the test holds only
            // if the engine itself moves the completion there.
            completion(response);
        });
    }
    std::shared_ptr<OVAPIClientDelegate> delegate() const override { return nullptr; }
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>&) override {}

    std::mutex mutex;
    std::vector<std::shared_ptr<OVAPIRequestProtocol>> sent;

private:
    int64_t status_;
};

// Taking a user out of a shared profile sends the owner, the profile and the user joined by dots;
// the completion runs on the main thread with the reply's outcome, and the sharing rows stay as
// they are until a pull brings the change.
TEST_F(OVCSyncManagerSharingTest, ExcludingAUserCompletesOnTheMainThreadAndLeavesTheRows) {
    for (const int64_t status : {int64_t{0}, int64_t{1}}) {
        SCOPED_TRACE(status);
        auto client = std::make_shared<LaterAPIClient>(status);
        // Replaces the fixture's engine before anything else, since the sign-in and the sharing
        // helpers work on that member. The new engine starts without a session, so the session is
        // attached again.
        engine = OVCSyncManager::initWithAPIClient(client, profiles);
        engine->setOvcAuth(session);
        signIn("alice", true);
        storeUser("carol", "Carol");
        const std::string mine = fnd::makeUUIDString();
        addListedProfile(mine, "Mine shared");
        share(mine, "alice", {"carol"});
        auto profile = store->getAccount(mine);
        auto carol = engine->store()->fetchUserWithUserID(std::string("carol"));
        ASSERT_TRUE(carol);
        std::atomic<bool> done{false};
        bool onMain = false;
        bool succeeded = status != 0;  // the opposite of what the completion must say
        std::optional<fnd::Error> error;
        engine->excludeSharedUser(carol, profile, [&](bool ok, const std::optional<fnd::Error>& failure) {
            onMain = fnd::isMainThread();
            succeeded = ok;
            error = failure;
            // Set last: once the waiting test sees this atomic flag, the plain variables written
            // before it are complete.
            done = true;
        });
        // Keeps the main queue running while it waits. Simply blocking here would stop a
        // completion that is sent to the main thread from ever running.
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return done.load(); }, 10));
        EXPECT_TRUE(onMain);
        EXPECT_EQ(succeeded, status == 0);
        EXPECT_EQ(error.has_value(), status != 0);
        {
            std::lock_guard lock(client->mutex);
            // Exactly one request also shows that the sign-in sent nothing through this client;
            // without steps, no iteration runs to add to the list.
            ASSERT_EQ(client->sent.size(), 1u);
            auto removal = std::dynamic_pointer_cast<OVSyncAPIShareRemoveRequest>(client->sent[0]);
            ASSERT_TRUE(removal);
            EXPECT_EQ(removal->parameters().at("UniqueId").stringOr(""), "alice." + mine + ".carol");
        }
        std::vector<std::string> sharing;
        for (const auto& user : engine->otherSharedUsersForProfile(profile)) {
            sharing.push_back(user->userId().value_or(""));
        }
        EXPECT_EQ(sharing, std::vector<std::string>{"carol"}) << "the rows change with a pull";
    }
}

}  // namespace
}  // namespace orv
