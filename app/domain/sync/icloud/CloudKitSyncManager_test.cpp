/*
 * Exercises a CloudKitSyncManager against a test server that runs in the same process, checking
 * its update states, logged lines, stored files and server call counts. A first small group builds
 * the manager over a bare private database; the rest use a fixture that also supplies a profile
 * store and an open profile. Much of the work crosses queues and threads, so tests poll with
 * runMainUntil or call settleQueues before asserting, and those about the failure delay install a
 * manual clock. A manager's states form a chain from account to user, remote changes, profiles and
 * private records, while the subscriptions state stands apart. Tests that simulate a new run reset
 * the manager, settle the queues and make another over the same files.
 */
#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/core/foundation/log/LogMessage.h"
#include "app/core/foundation/log/testing/LogCapture.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/Sync.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/DictionaryFile.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/cloudkit/Container.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/ui/Application.h"

namespace orv {
namespace sync_manager_test {

namespace fs = std::filesystem;
using State = DataStateObject;

// MARK: Made over a bare private database

class ManagerMadeTest : public testing::PrivateDatabaseTest {
protected:
    // Each call builds a new manager with its files under the fixture's own root, so the paths
    // checked below can be computed from root() instead of being fixed.
    std::shared_ptr<CloudKitSyncManager> makeManager() {
        CloudKitSyncManager::Configuration configuration;
        configuration.container = database_->container();
        configuration.documentsFolder = root() / "Documents";
        configuration.deviceID = "device-A";
        return CloudKitSyncManager::make(configuration);
    }
};

TEST_P(ManagerMadeTest, MadeOverItsContainerWithNamedQueuesFilesAndIdleStates) {
    auto manager = makeManager();
    EXPECT_EQ(manager->container(), database_->container());
    EXPECT_NE(manager->privateDatabase(), nullptr);
    EXPECT_EQ(manager->deviceID(), "device-A");
    EXPECT_EQ(manager->profileInfos()->path(), (root() / "Documents/.profileInfos.plist").string());
    EXPECT_EQ(manager->privateSyncRecordIDs()->path(),
              (root() / "Documents/.privateSyncRecordIDs.plist").string());

    // One expected queue: where the manager exposes it, the name it must carry and its width.
    struct QueueCase {
        std::shared_ptr<fnd::OperationQueue> queue;
        std::string name;
        int64_t limit;  // 0: the platform's default width
    };
    // The account and private-record queues are serial, with width 1, so their operations cannot
    // overlap; the other three keep the default width.
    const QueueCase queues[] = {
        {manager->operationQueue(), "operationQueue", 1},
        {manager->profilesOperationQueue(), "profilesOperationQueue", 0},
        {manager->notificationOperationQueue(), "notificationOperationQueue", 0},
        {manager->processPrivateOperationQueue(), "processPrivateOperationQueue", 1},
        {manager->clearOperationQueue(), "clearOperationQueue", 0},
    };
    // The default width is read from a newly made queue, so the expectation holds whatever number
    // the platform uses.
    const int64_t defaultWidth = fnd::OperationQueue::make()->maxConcurrentOperationCount();
    for (const auto& each : queues) {
        SCOPED_TRACE(each.name);
        ASSERT_NE(each.queue, nullptr);
        // rfind with position 0 can match only at the start, so this is a prefix test. The text
        // after ".0x" is left unchecked because it differs from one run to the next.
        EXPECT_EQ(each.queue->name().rfind("CloudKitSyncManager." + each.name + ".0x", 0), 0u)
            << each.queue->name();
        // A limit of 1 is compared as it is, while a limit of 0 falls through to defaultWidth.
        EXPECT_EQ(each.queue->maxConcurrentOperationCount(),
                  each.limit ? each.limit : defaultWidth);
    }

    // Made, nothing asked yet: every state never loaded, nothing available, nothing called.
    for (const auto& state :
         {manager->accountStatusState(), manager->userRecordIDState(),
          manager->profilesSynchronizationState(), manager->privateSyncRecordsState(),
          manager->privateSubscriptionsState(), manager->fetchNotificationChangesState()}) {
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->dataState(), 0u);
    }
    EXPECT_EQ(manager->accountStatus(), 0);
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_FALSE(manager->isActive());
    EXPECT_FALSE(manager->isDataProviderLoaded());
    EXPECT_EQ(manager->userRecordName(), "");
    // Making a manager must not contact the server; the account is queried only once something
    // asks for it.
    EXPECT_EQ(server_->callsTo("account/status"), 0);
}

TEST_P(ManagerMadeTest, UserRecordNameFollowsTheRecordID) {
    auto manager = makeManager();
    manager->setUserRecordID(ck::RecordID("_u1"));
    EXPECT_EQ(manager->userRecordName(), "_u1");
    // A profile ID joins the profile key and the user record name with a dot, so "P1" and "_u1"
    // give "P1._u1". The same profile therefore gets a different ID under another iCloud user.
    EXPECT_EQ(manager->profileIDForProfilePrimaryKey("P1"), "P1._u1");
    // Removing the record ID must also clear the derived name, or profile IDs would go on being
    // built for the previous user.
    manager->setUserRecordID(std::nullopt);
    EXPECT_EQ(manager->userRecordName(), "");
}

TEST_P(ManagerMadeTest, SharedInstanceIsTheOneSetAndReachesItselfAsItsOwnType) {
    auto manager = makeManager();
    CloudKitSyncManager::setSharedInstance(manager);
    EXPECT_EQ(CloudKitSyncManager::sharedInstance(), manager);
    // Clearing the shared instance keeps this manager from being found by later tests. The local
    // pointer still owns it, so the two checks on shared_from_this and weak_from_this remain
    // valid.
    CloudKitSyncManager::setSharedInstance(nullptr);
    EXPECT_EQ(CloudKitSyncManager::sharedInstance(), nullptr);
    EXPECT_EQ(manager->shared_from_this(), manager);
    EXPECT_EQ(manager->weak_from_this().lock(), manager);
}

// The parameter doubles as the suffix of the test name, so it has to stay made of characters that
// GoogleTest accepts in names.
INSTANTIATE_TEST_SUITE_P(Servers, ManagerMadeTest, ::testing::Values("sqlite"),
                         [](const auto& info) { return info.param; });

// MARK: With a profile list and an open profile

class ManagerTest : public testing::SyncManagerTest {
protected:
    // Lists the states in the order in which the manager starts them. The first test below matches
    // these positions with its own array of names, so a change of order here has to be made there
    // too.
    std::vector<std::shared_ptr<State>> chain() {
        return {manager->accountStatusState(), manager->userRecordIDState(),
                manager->fetchNotificationChangesState(), manager->profilesSynchronizationState(),
                manager->privateSyncRecordsState()};
    }
    // Lets the failure delay pass on the manual clock.
    void passFailureDelay(const std::shared_ptr<fnd::ManualClock>& clock) {
        // Advancing the clock makes the delayed failure due, and draining the main queue then runs
        // what was posted there, so a caller can check the outcome straight away.
        clock->advance(State::kUpdateFailedDelay);
        fnd::testing::drainMainQueue();
    }
};

// Walks the chain one start position at a time. With first = 2, the account and user states are
// set updating, so updateNeedsUpdate must start the remote changes and leave profiles and private
// records at 0.
TEST_F(ManagerTest, UpdateNeedsUpdateStartsOnlyTheFirstChainedStateThatNeedsIt) {
    // An account without use while the switch is off: its query ends at once, starting nothing.
    setSwitch(false);
    ASSERT_TRUE(server->setAccountStatus("dana", 3));
    const char* names[] = {"account", "user", "remote changes", "profiles", "private records"};
    for (size_t first = 0; first < 5; ++first) {
        SCOPED_TRACE(names[first]);
        // A new manager for each position brings all states back to 0; otherwise the states
        // started in the previous round would already count as updating or done.
        makeManager();
        auto states = chain();
        // An updating state does not need an update, and setting it starts nothing.
        for (size_t i = 0; i < first; ++i) {
            states[i]->setUpdating();
        }
        manager->updateNeedsUpdate();
        EXPECT_NE(states[first]->dataState(), 0u);
        for (size_t i = first + 1; i < 5; ++i) {
            EXPECT_EQ(states[i]->dataState(), 0u) << names[i];
        }
        // The subscriptions go apart: asked for whenever they need it.
        EXPECT_NE(manager->privateSubscriptionsState()->dataState(), 0u);
        // Lets the query started in this round finish before its manager goes away, so that its
        // late work cannot disturb the next round.
        fnd::testing::settleQueues();
        manager.reset();
    }
}

// Runs unusable account statuses with the switch on and off. With it on, an unusable account
// counts as a failure and is asked about again after the delay; with it off, the answer is
// accepted as a success and nothing is repeated.
TEST_F(ManagerTest, AccountStatusesAreLoggedByNameAndFailAndRepeatOnlyWhileEnabled) {
    struct Case {
        int status;
        const char* name;
        bool enabled;
    };
    const Case cases[] = {
        {0, "CouldNotDetermine", true}, {2, "Restricted", true}, {3, "NoAccount", true},
        {2, "Restricted", false},       {3, "NoAccount", false},
    };
    // On a manual clock the failure delay passes only when the test says so, which makes both the
    // wait before the retry and the absence of a retry observable.
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.name) + (each.enabled ? " enabled" : " disabled"));
        setSwitch(each.enabled);
        ASSERT_TRUE(server->setAccountStatus("dana", each.status));
        testing::LogCapture log;
        makeManager();
        // Call counts are compared with this starting value because the server lives on across the
        // cases and its counter keeps growing.
        const int before = server->callsTo("account/status");
        manager->updateAccountStatus();
        // The log line is the signal that the answer has been handled; checking right after
        // updateAccountStatus would race with the reply.
        ASSERT_TRUE(fnd::testing::runMainUntil(
            [&] { return log.contains("UpdateAccountStatus. Account Status: "); }, 10));
        EXPECT_EQ(manager->accountStatus(), each.status);
        EXPECT_EQ(log.flagOf(std::string("CloudKitSyncManager: UpdateAccountStatus. Account "
                                         "Status: ") +
                             each.name),
                  kLogFlagInfo);
        const std::string warn =
            "CloudKitSyncManager: UpdateAccountStatus. Set update failed, because isEnabled";
        // With the switch off there is no failure to wait for: even after the delay has passed,
        // the count stays at the one query made above.
        if (!each.enabled) {
            EXPECT_EQ(manager->accountStatusState()->dataState(), State::kSuccessfullyUpdated);
            EXPECT_FALSE(log.contains(warn));
            passFailureDelay(clock);
            EXPECT_EQ(server->callsTo("account/status"), before + 1);
        } else {
            EXPECT_EQ(log.flagOf(warn), kLogFlagWarning);
            // The failure lands 5 seconds later and the status is asked again.
            EXPECT_TRUE(manager->accountStatusState()->isUpdating());
            EXPECT_EQ(server->callsTo("account/status"), before + 1);
            passFailureDelay(clock);
            // The states are bit flags, so the mask tests the failed bit alone. It must already be
            // gone here, because the landing failure is followed at once by a new update.
            EXPECT_EQ(manager->accountStatusState()->dataState() & State::kUpdateFailed, 0u);
            EXPECT_TRUE(fnd::testing::runMainUntil(
                [&] { return server->callsTo("account/status") >= before + 2; }, 10));
        }
        EXPECT_FALSE(manager->isAvailable());
        // The user record is asked for only after the account turns out to be available, which
        // none of these statuses allows.
        EXPECT_EQ(server->callsTo("users/caller"), 0);
        fnd::testing::settleQueues();
        manager.reset();
    }
    // Status 1 is the available one, so the account is left usable again once the loop has changed
    // it to 2 and 3.
    server->setAccountStatus("dana", 1);
}

// Follows the successful path from the account query through the user record to the notification
// that the channel is available, checking the log line of each stage on the way.
TEST_F(ManagerTest, AnAvailableAccountFetchesTheUserAndAnnouncesTheActiveChannel) {
    setSwitch(true);
    makeManager();
    // Atomic because the observer may be called on a different thread from the one that polls the
    // count.
    std::atomic<int> announced{0};
    auto token = fnd::NotificationCenter::defaultCenter().addObserver(
        CloudKitSyncManager::kCloudKitUpdateStateAndAvailableNotification,
        [&](const fnd::Notification&) { ++announced; });
    // Capturing starts before becomeAvailable, since the lines checked below are written while the
    // chain is running.
    testing::LogCapture log;
    ASSERT_TRUE(becomeAvailable());
    EXPECT_EQ(manager->accountStatus(), 1);
    EXPECT_EQ(manager->userRecordName().rfind("_", 0), 0u);
    // A refresh of the user record started by the chain clears it for a moment.
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return manager->isActive(); }, 10));
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return announced.load() > 0; }));
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: UpdateAccountStatus. Account Status: Available"),
              kLogFlagInfo);
    EXPECT_TRUE(log.contains("CloudKitSyncManager: UpdateUserRecordID. UserRecordID is nil: NO"));
    EXPECT_TRUE(log.contains("CloudKitSyncManager: CloudKit: 'Ready'"));
    // The subscriptions are asked for once the user is known.
    EXPECT_NE(manager->privateSubscriptionsState()->dataState(), 0u);
    // The observer captures a local variable by reference, so it has to be removed before the test
    // returns; a later post would otherwise touch a dead counter.
    fnd::NotificationCenter::defaultCenter().removeObserver(token);
}

// A failing query must leave the status at 0 and keep the state updating until the delay is over,
// rather than marking it failed at once and retrying in a tight loop.
TEST_F(ManagerTest, AnErrorOfTheAccountQueryIsLoggedAndFailsTheStateLater) {
    auto clock = std::make_shared<fnd::ManualClock>();
    fnd::Clock::install(clock);
    setSwitch(true);
    makeManager();
    // A count of 1 makes the fault hit a single account query, so the retry after the delay gets a
    // normal answer and the manager can become available.
    ASSERT_TRUE(server->armFault(
        R"({"kind":"ck-error","serverErrorCode":"INTERNAL_ERROR","call":"account/status","count":1})"));
    testing::LogCapture log;
    manager->updateAccountStatus();
    ASSERT_TRUE(fnd::testing::runMainUntil(
        [&] { return log.contains("CloudKitSyncManager: UpdateAccountStatus. Error: "); }, 10));
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: UpdateAccountStatus. Error: "), kLogFlagError);
    EXPECT_EQ(manager->accountStatus(), 0);
    // Still updating until the failure lands; then asked again, now answered.
    EXPECT_TRUE(manager->accountStatusState()->isUpdating());
    clock->advance(State::kUpdateFailedDelay);
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return manager->isAvailable(); }, 10));
}

// Posts the application notification itself, which also proves that the manager has subscribed to
// it; the next test calls the handler directly.
TEST_F(ManagerTest, BecomingActiveWithTheSwitchOffLogsItAndStartsNothing) {
    setSwitch(false);
    makeManager();
    testing::LogCapture log;
    fnd::NotificationCenter::defaultCenter().post(ui::kApplicationDidBecomeActiveNotification);
    fnd::testing::settleQueues();
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: iCloud state on applicationDidBecomeActive: 0"),
              kLogFlagInfo);
    for (const auto& state : chain()) {
        EXPECT_EQ(state->dataState(), 0u);
    }
    EXPECT_EQ(server->callsTo("account/status"), 0);
}

TEST_F(ManagerTest, BecomingActiveWithTheSwitchOnAsksForTheAccountAndTheRemoteChanges) {
    setSwitch(true);
    makeManager();
    testing::LogCapture log;
    manager->applicationDidBecomeActiveNotificationHandler();
    EXPECT_TRUE(log.contains("CloudKitSyncManager: iCloud state on applicationDidBecomeActive: 1"));
    // Checked without waiting: the remote changes must be marked before the handler returns, even
    // though the account has not been answered yet.
    EXPECT_NE(manager->fetchNotificationChangesState()->dataState(), 0u);
    EXPECT_TRUE(fnd::testing::runMainUntil([&] { return manager->isAvailable(); }, 10));
    // At least one call rather than exactly one, because other parts of the chain may ask for the
    // status again in the meantime.
    EXPECT_GE(server->callsTo("account/status"), 1);
}

// A profile pass needs both an active channel and a loaded profile. The channel is made available
// first, so the missing profile is the one thing holding the pass back.
TEST_F(ManagerTest, TheFirstProfileLoadStartsTheWaitingProfilePass) {
    setSwitch(true);
    makeManager();
    ASSERT_TRUE(becomeAvailable());
    // Asked for before any profile was open: it waits.
    manager->profilesSynchronizationState()->setNeedsUpdate();
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);

    // A load while no profile is open changes nothing.
    profiles->setDataProvider(nullptr);
    // The notification alone is not enough: the handler must also find an open data provider, or
    // the first load would be marked too early and the pass would run without a profile.
    fnd::NotificationCenter::defaultCenter().post(
        notifications::kDidLoadDataProviderNotification.c_str());
    EXPECT_FALSE(manager->isDataProviderLoaded());
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);

    // With the provider back, the same kind of notification now counts as the first load and
    // releases the waiting pass.
    profiles->setDataProvider(provider);
    testing::LogCapture log;
    fnd::NotificationCenter::defaultCenter().post(
        notifications::kLastUserAccountLoadedNotification.c_str());
    EXPECT_TRUE(manager->isDataProviderLoaded());
    // The pass starts on the profile queue (not yet begun, running or already ended when this
    // line runs on a busy machine) and ends ready.
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [&] { return log.contains("CloudKitSyncManager: Profiles are Ready"); }, 10));
    // The profile pass hands over to the private records, and the open profile is the last one.
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [&] { return manager->privateSyncRecordsState()->isReady(); }, 10));
    // The state turns ready first; its ready handler, which logs, runs after it.
    EXPECT_TRUE(fnd::testing::runMainUntil(
        [&] { return log.contains("CloudKitSyncManager: Private SyncRecord is Ready"); }, 10));
    // Active with the profile-list flag off: the pass set it on (on the pass's thread).
    EXPECT_TRUE(fnd::testing::runMainUntil([] { return AppWideSettings::useiCloud(); }, 10));
}

TEST_F(ManagerTest, EachProfileNotificationMarksTheFirstLoad) {
    // With the switch off no pass can start, so each round sees just the marking of the first
    // load.
    setSwitch(false);
    for (const char* name : {notifications::kLastUserAccountLoadedNotification.c_str(),
                             notifications::kDidLoadDataProviderNotification.c_str(),
                             notifications::kDidAuthNotification.c_str(),
                             notifications::kRestoreBackupNotification.c_str()}) {
        SCOPED_TRACE(name);
        // The loaded mark stays set once it is made, so each notification needs a manager that has
        // not seen one before.
        makeManager();
        fnd::NotificationCenter::defaultCenter().post(name);
        EXPECT_TRUE(manager->isDataProviderLoaded());
        fnd::testing::settleQueues();
        manager.reset();
    }
}

// The switch is off here, yet both notifications must lead to a new account query: the status is
// tracked even while syncing is disabled.
TEST_F(ManagerTest, AnAccountChangeOfTheContainerAsksForTheStatusAgain) {
    setSwitch(false);
    makeManager();
    for (const char* name :
         {ck::kAccountChangedNotification, ck::kUbiquityIdentityDidChangeNotification}) {
        SCOPED_TRACE(name);
        // Taken anew for each notification, so that the first one's query is not counted for the
        // second.
        const int before = server->callsTo("account/status");
        fnd::NotificationCenter::defaultCenter().post(name);
        EXPECT_TRUE(fnd::testing::runMainUntil(
            [&] { return server->callsTo("account/status") == before + 1; }, 10));
        // Any further call must land now, or it would blur the starting count of the next round.
        fnd::testing::settleQueues();
    }
}

// No profile load has been announced to this manager, so the requested pass cannot start and the
// needs-update flag stays visible for the check.
TEST_F(ManagerTest, AddedAndEditedProfilesAskForAProfilePass) {
    makeManager();
    manager->addAccount(profile);
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);
    // Stands in for a running pass, so that the edit arrives in the middle of one.
    manager->profilesSynchronizationState()->setUpdating();
    manager->editAccount(profile);
    // Asked for during a pass: another one follows it.
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(),
              State::kUpdating | State::kNeedsUpdate);
}

// Here the profile is loaded but the channel is inactive, the reverse of the waiting case above.
// The request is kept, and the profile-list flag stays off because no pass ran to set it.
TEST_F(ManagerTest, AProfilePassWaitsWhileTheChannelIsNotActive) {
    setSwitch(false);
    makeManager();
    manager->dataProviderNotificationHandler();
    ASSERT_TRUE(manager->isDataProviderLoaded());
    manager->profilesSynchronizationState()->setNeedsUpdate();
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);
    EXPECT_FALSE(AppWideSettings::useiCloud());
}

// Covers the life of a dispatcher: one instance per profile key, dropped with its queue when
// stopped, and made anew on the next request.
TEST_F(ManagerTest, ADispatcherIsMadeOncePerProfileAndAgainAfterItWasStopped) {
    makeManager();
    auto first = manager->syncDispatcherForAccountPK(profileKey);
    ASSERT_TRUE(first);
    EXPECT_EQ(manager->syncDispatcherForAccountPK(profileKey), first);
    EXPECT_EQ(manager->accountSyncDispatchers().size(), 1u);

    auto entry = std::make_shared<Sync>();
    entry->setItemId("payee-1");
    entry->setTableName("payee");
    std::atomic<bool> stored{false};
    first->addItemToQueue(fnd::ArchiveValue(entry), [&] { stored = true; });
    // The item is stored asynchronously, and the completion block is what tells that the queue
    // count can be trusted.
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return stored.load(); }));
    ASSERT_EQ(first->queuedItems()->count(), 1u);

    manager->stopSyncDispatcherForAccountPK(profileKey);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    // The test still holds the stopped dispatcher, so it can see that stopping empties the queue
    // and does more than remove the entry from the map.
    EXPECT_EQ(first->queuedItems()->count(), 0u);
    auto second = manager->syncDispatcherForAccountPK(profileKey);
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);

    // A key that names no profile folder has no dispatcher; stopping an unknown one is harmless.
    EXPECT_EQ(manager->syncDispatcherForAccountPK("../outside"), nullptr);
    EXPECT_EQ(manager->syncDispatcherForAccountPK(""), nullptr);
    manager->stopSyncDispatcherForAccountPK("never-made");
    EXPECT_EQ(manager->accountSyncDispatchers().size(), 1u);
}

// Fills everything that turning off has to clear, keeps handles to it, turns off and then checks
// each piece, first in memory and then in the files on disk.
TEST_F(ManagerTest, TurningOffEmptiesQueuesFilesAndMarksButLeavesTheSwitch) {
    setSwitch(true);
    makeManager();
    AppWideSettings::setUseiCloud(true);
    // The user record comes first because the profile ID on the next line is built from it.
    manager->setUserRecordID(ck::RecordID("_u1"));
    const std::string id = manager->profileIDForProfilePrimaryKey(profileKey);
    manager->setLastSyncDate(fnd::Date(1'700'000'000), id);
    manager->privateSyncRecordIDs()->addObject(fnd::Value("OrvaneSync.x"));
    manager->setLastDateOfDeleteDownloadedShareDataFromPublic(fnd::Date(1'700'000'000));
    manager->setPreviousServerChangeToken(ck::ServerChangeToken("token-7"));
    ASSERT_TRUE(manager->previousServerChangeToken());
    ASSERT_TRUE(OVUserDefaults::standardUserDefaults()
                    .objectForKey("lastDateOfDeleteDownloadedShareDataFromPublic")
                    .date());
    // A dispatcher of the listed profile and one of a profile that left the list.
    const std::string goneKey = fnd::makeUUIDString();
    // Clearing must reach both dispatchers. If it walked the profile list alone, the queue of the
    // removed profile would keep its item.
    for (const auto& key : {profileKey, goneKey}) {
        auto entry = std::make_shared<Sync>();
        entry->setItemId("payee-" + key);
        entry->setTableName("payee");
        std::atomic<bool> stored{false};
        manager->syncDispatcherForAccountPK(key)->addItemToQueue(fnd::ArchiveValue(entry),
                                                                 [&] { stored = true; });
        ASSERT_TRUE(fnd::testing::runMainUntil([&] { return stored.load(); }));
    }
    // Both pointers are taken before turning off, since the map is empty afterwards and asking
    // again would make new dispatchers.
    auto listed = manager->syncDispatcherForAccountPK(profileKey);
    auto gone = manager->syncDispatcherForAccountPK(goneKey);
    // Work waiting on the two queues the clearing cancels.
    std::atomic<int> ran{0};
    // Suspending the queues keeps the two blocks pending; on running queues they could finish
    // before there was anything to cancel.
    manager->profilesOperationQueue()->setSuspended(true);
    manager->processPrivateOperationQueue()->setSuspended(true);
    manager->profilesOperationQueue()->addOperation(fnd::BlockOperation::make([&] { ++ran; }));
    manager->processPrivateOperationQueue()->addOperation(
        fnd::BlockOperation::make([&] { ++ran; }));

    testing::LogCapture log;
    manager->turnOffCloudKitSync();
    // The queues are resumed only after turning off, so a block that had not been cancelled would
    // now run and raise the counter.
    manager->profilesOperationQueue()->setSuspended(false);
    manager->processPrivateOperationQueue()->setSuspended(false);
    fnd::testing::settleQueues();

    EXPECT_EQ(ran.load(), 0);
    EXPECT_EQ(listed->queuedItems()->count(), 0u);
    EXPECT_EQ(gone->queuedItems()->count(), 0u);
    EXPECT_TRUE(manager->accountSyncDispatchers().empty());
    EXPECT_EQ(manager->profileInfos()->count(), 0u);
    EXPECT_EQ(manager->privateSyncRecordIDs()->count(), 0u);
    EXPECT_TRUE(OVUserDefaults::standardUserDefaults()
                    .objectForKey("lastDateOfDeleteDownloadedShareDataFromPublic")
                    .isNull());
    EXPECT_FALSE(manager->previousServerChangeToken());
    // Two separate settings: the profile-list flag is switched off with the channel, while the
    // user's own switch, read through isEnabled, stays on.
    EXPECT_FALSE(AppWideSettings::useiCloud());
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: iCloud is off"), kLogFlagInfo);
    // What a new reader of the two files finds.
    manager.reset();
    // Pending file writes have to finish before the files are opened again, or the new readers
    // could see the old contents.
    fnd::testing::settleQueues();
    EXPECT_EQ(DictionaryFile::initWithPath(
                  (BaseProvider::documentsPath() / ".profileInfos.plist").string())
                  ->count(),
              0u);
    EXPECT_EQ(ArrayFile::initWithPath(
                  (BaseProvider::documentsPath() / ".privateSyncRecordIDs.plist").string())
                  ->count(),
              0u);
}

// Turning on must prepare the stored profiles for a full new sync: marks left from an earlier one,
// saved below, have to be gone when the profile is read again.
TEST_F(ManagerTest, TurningOnReadiesEveryProfileResetsTheStatesAndAsksForTheAccount) {
    setSwitch(true);
    profile->setTypeDownloadDatabase(2);
    profile->setAllDataSendToiCloud(true);
    ASSERT_TRUE(store->editAccount(profile, false, UserAccountSyncLogic::appSourceID()));
    // The account unusable: the chain stops at the account query, the later states stay reset.
    ASSERT_TRUE(server->setAccountStatus("dana", 3));
    makeManager();
    // Both states are put into updating first, so that the later value 0 proves a reset and is not
    // just their starting value.
    manager->profilesSynchronizationState()->setUpdating();
    manager->privateSyncRecordsState()->setUpdating();
    testing::LogCapture log;
    manager->turnOnCloudKitSync();
    EXPECT_EQ(log.flagOf("CloudKitSyncManager: iCloud is on"), kLogFlagInfo);
    // Reset to never loaded, then the account query started.
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), 0u);
    EXPECT_EQ(manager->privateSyncRecordsState()->dataState(), 0u);
    EXPECT_NE(manager->accountStatusState()->dataState(), 0u);
    // Read again from the store, because the object changed above would not show whether the reset
    // was saved.
    auto reread = store->getAccount(profileKey);
    ASSERT_TRUE(reread);
    EXPECT_FALSE(reread->allDataSendToiCloud());
    EXPECT_EQ(reread->typeDownloadDatabase(), 0);
    EXPECT_TRUE(
        fnd::testing::runMainUntil([&] { return log.contains("Account Status: NoAccount"); }, 10));
}

// A queue an earlier run left, for a profile no dispatcher was made for in this run, is
// emptied too: turned on again, it sends nothing of what was queued before.
TEST_F(ManagerTest, TurningOffEmptiesAQueueLeftByAnEarlierRun) {
    setSwitch(true);
    makeManager();
    auto entry = std::make_shared<Sync>();
    entry->setItemId("payee-earlier");
    entry->setTableName("payee");
    std::atomic<bool> stored{false};
    manager->syncDispatcherForAccountPK(profileKey)->addItemToQueue(fnd::ArchiveValue(entry), [&] {
        stored = true;
    });
    ASSERT_TRUE(fnd::testing::runMainUntil([&] { return stored.load(); }));
    // Dropping the manager and settling plays the end of the earlier run; what remains of the
    // queue is its file.
    manager.reset();
    fnd::testing::settleQueues();

    makeManager();
    // Confirms the setup: with no dispatcher in memory, turning off has to find the queue through
    // the profile and its file.
    ASSERT_TRUE(manager->accountSyncDispatchers().empty());
    manager->turnOffCloudKitSync();
    manager.reset();
    fnd::testing::settleQueues();
    const auto path = CloudKitSyncDispatcher::queuedItemsFilePath(profileKey);
    // The path is optional, so it has to be checked before it is dereferenced below.
    ASSERT_TRUE(path);
    EXPECT_EQ(ArrayFile::initWithPath(path->string())->count(), 0u);
}

// At the end of the process a reply that lands late must not start the next request.
TEST_F(ManagerTest, AManagerShutDownStartsNoWork) {
    setSwitch(true);
    makeManager();
    // Nothing was started before this call, so each state below can only change through work begun
    // after the shutdown.
    manager->shutDown();
    // The in-process server answers at once: a query that ran would leave the state ready.
    manager->accountStatusState()->setNeedsUpdate();
    EXPECT_EQ(manager->accountStatusState()->dataState(), DataStateObject::kNeedsUpdate);
    // Calls the two queries directly as well, since a guard placed only on the state's
    // needs-update path would let them through.
    manager->updateAccountStatus();
    manager->updateUserRecordID();
    fnd::testing::settleQueues();
    EXPECT_EQ(manager->accountStatusState()->dataState(), DataStateObject::kNeedsUpdate);
    EXPECT_FALSE(manager->userRecordIDState()->isUpdating());
    EXPECT_FALSE(manager->userRecordIDState()->isReady());
    EXPECT_FALSE(manager->isAvailable());
    EXPECT_FALSE(manager->isActive());
}

TEST_F(ManagerTest, TheSwitchNotificationTurnsTheChannelOnOrOff) {
    makeManager();
    // Set by hand so that turning off has something to clear; without it the later check on the
    // flag would pass even if nothing happened.
    AppWideSettings::setUseiCloud(true);
    testing::LogCapture log;
    setSwitch(false);
    // The reaction to the switch may finish on a queue after setSwitch returns, so the log is read
    // only once the queues are idle.
    fnd::testing::settleQueues();
    EXPECT_TRUE(log.contains("CloudKitSyncManager: iCloud is off"));
    EXPECT_FALSE(AppWideSettings::useiCloud());
    setSwitch(true);
    fnd::testing::settleQueues();
    EXPECT_TRUE(log.contains("CloudKitSyncManager: iCloud is on"));
}

// Each setter changes one key inside a shared dictionary per profile ID, so it must carry the
// other keys along. The values are then read through a second manager to prove that they reached
// the file.
TEST_F(ManagerTest, ProfileInfoSettersKeepTheEntrysOtherKeysAndSurviveANewManager) {
    makeManager();
    manager->setUserRecordID(ck::RecordID("_u1"));
    const std::string id = manager->profileIDForProfilePrimaryKey(profileKey);
    EXPECT_EQ(id, profileKey + "._u1");
    EXPECT_FALSE(manager->lastSyncDateForProfileID(id));
    manager->setLastSyncDate(fnd::Date(100), id);
    manager->setLastProcessedPrivateSyncDate(fnd::Date(200), id);
    manager->setLastCopiedToPrivateSyncDate(fnd::Date(300), id);
    auto entry = std::make_shared<Sync>();
    entry->setItemId("payee-9");
    entry->setTableName("payee");
    // A count other than the default makes the equality check at the end cover more than the two
    // names.
    entry->setSyncCount(4);
    manager->setOldPartlyObjects({fnd::ArchiveValue(entry)}, id);
    // Clearing one key keeps the others.
    manager->setLastSyncDate(std::nullopt, id);

    // The old manager has to be gone and its writes done before the new one loads the file.
    manager.reset();
    fnd::testing::settleQueues();
    makeManager();
    // The new manager has no user record yet, but the lookups still work because they take the
    // complete ID saved in the test.
    EXPECT_FALSE(manager->lastSyncDateForProfileID(id));
    EXPECT_EQ(manager->lastProcessedPrivateSyncDateForProfileID(id), fnd::Date(200));
    const auto kept = manager->profileInfos()->objectForKey(id).entries();
    ASSERT_TRUE(kept.count("lastCopiedToPrivateSyncDate"));
    EXPECT_EQ(*kept.at("lastCopiedToPrivateSyncDate").value().date(), fnd::Date(300));
    const auto held = manager->oldPartlyObjectsForProfileID(id);
    ASSERT_EQ(held.size(), 1u);
    auto back = held[0].objectAs<Sync>();
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(*entry));

    // An entry that is not a dictionary reads as none; a setter starts it again.
    manager->profileInfos()->setObject(fnd::Value("broken"), id);
    EXPECT_FALSE(manager->lastProcessedPrivateSyncDateForProfileID(id));
    EXPECT_TRUE(manager->oldPartlyObjectsForProfileID(id).empty());
    // The entry holds a plain string at this point, so the setter has nothing to merge and starts
    // a dictionary with its single key. That is why the processed date is still missing two lines
    // later.
    manager->setLastSyncDate(fnd::Date(400), id);
    EXPECT_EQ(manager->lastSyncDateForProfileID(id), fnd::Date(400));
    EXPECT_FALSE(manager->lastProcessedPrivateSyncDateForProfileID(id));
}

// Starts 40 threads, 20 for each of two keys in the same entry. Setting a key means reading the
// dictionary, changing it and writing it back, so without a common lock one writer could put back
// a copy that lacks the other's key.
TEST_F(ManagerTest, ConcurrentSettersOfOneEntryLoseNoKey) {
    makeManager();
    const std::string id = "P.owner";
    std::vector<std::thread> writers;
    for (int round = 0; round < 20; ++round) {
        // The round number is captured by value, because the loop goes on changing its own
        // variable while the threads run.
        writers.emplace_back([&, round] { manager->setLastSyncDate(fnd::Date(round), id); });
        writers.emplace_back(
            [&, round] { manager->setLastProcessedPrivateSyncDate(fnd::Date(round), id); });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    // Only presence is checked: the order of the writers is not fixed, so any of the 20 dates may
    // be the last one stored.
    EXPECT_TRUE(manager->lastSyncDateForProfileID(id));
    EXPECT_TRUE(manager->lastProcessedPrivateSyncDateForProfileID(id));
}

// Deletes the same profile twice, first with the switch off and then on. Only the second deletion
// is remembered and clears the new-profile mark, while a profile pass is requested even with the
// switch off.
TEST_F(ManagerTest, DeletedProfilesAreRememberedByKeyWhileEnabled) {
    auto other = UserAccount::create();
    other->setName("Travel");
    ASSERT_TRUE(store->addAccount(other, false, false));
    auto settingsHandler =
        std::dynamic_pointer_cast<BaseSettingsHandler>(provider->settingsHandler());
    ASSERT_TRUE(settingsHandler);
    settingsHandler->markProfileWithPrimaryKey(other->primaryKey(), true);

    setSwitch(false);
    makeManager();
    manager->deleteAccount(other);
    EXPECT_EQ(manager->deletedProfile(other->primaryKey()), nullptr);
    EXPECT_TRUE(settingsHandler->isMarkedAsNewProfileWithPrimaryKey(other->primaryKey()));
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);

    setSwitch(true);
    // Lets the work of turning on finish first, since turning on resets states and could otherwise
    // overlap with the deletion.
    fnd::testing::settleQueues();
    manager->deleteAccount(other);
    auto remembered = manager->deletedProfile(other->primaryKey());
    ASSERT_TRUE(remembered);
    EXPECT_EQ(remembered->name(), "Travel");
    EXPECT_FALSE(settingsHandler->isMarkedAsNewProfileWithPrimaryKey(other->primaryKey()));
    manager->removeDeletedProfile(other->primaryKey());
    EXPECT_EQ(manager->deletedProfile(other->primaryKey()), nullptr);
    // Removing the last remembered profile leaves an empty dictionary under the key rather than
    // dropping the key itself.
    EXPECT_TRUE(manager->profileInfos()->objectForKey("deletedProfiles").isDictionary());
}

TEST_F(ManagerTest, TheDefaultCurrencyStampsTheOpenProfileAndAsksForAProfilePass) {
    auto clock = std::make_shared<fnd::ManualClock>(fnd::Date(1'750'000'000));
    // Starting the manual clock at a known date lets the change stamp be compared exactly.
    fnd::Clock::install(clock);
    makeManager();
    const size_t journalBefore = cloud->sentEntries().size();
    manager->sendDefaultCurrency();
    // Reloaded from the database so that the check sees the saved stamp and not just the object in
    // memory.
    auto reread = store->reloadFromDataBase(store->getAccount(profileKey));
    ASSERT_TRUE(reread);
    EXPECT_EQ(reread->dateLastChangeAccount(), fnd::Date(1'750'000'000));
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), State::kNeedsUpdate);
    // The number of sent entries must not grow: the change travels with the profile pass and not
    // as an entry of its own.
    EXPECT_EQ(cloud->sentEntries().size(), journalBefore);
}

// Two independent ways to be the last account: the flag on the account, or a primary key equal to
// that of the open profile. A null account is accepted and gives false.
TEST_F(ManagerTest, TheLastAccountIsTheFlaggedOneOrTheOpenOne) {
    makeManager();
    auto other = UserAccount::create();
    other->setPrimaryKey(fnd::makeUUIDString());
    EXPECT_FALSE(manager->isLastAccount(other));
    other->setIsLast(true);
    EXPECT_TRUE(manager->isLastAccount(other));
    auto open = UserAccount::create();
    open->setPrimaryKey(profileKey);
    // This is a separate object without the flag, so the match can come only from its key.
    EXPECT_TRUE(manager->isLastAccount(open));
    EXPECT_FALSE(manager->isLastAccount(nullptr));
}

}  // namespace sync_manager_test
}  // namespace orv
