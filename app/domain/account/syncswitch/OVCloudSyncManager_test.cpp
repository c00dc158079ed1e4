// The sync-service switch over the two real engines: the iCloud manager and the cloud service's
// engine, both over a profile list in the sandbox whose open profile was made from
// resources/database.sql, and the app-wide settings file the two switches live in.

#include "app/domain/account/syncswitch/OVCloudSyncManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/foundation/prefs/OVUserDefaultsFile.h"
#include "app/core/model/User.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsStores.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/engine/testing/SyncEngineTesting.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/DataStateObject.h"
#include "app/domain/sync/icloud/testing/SyncManagerTesting.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/notifications/RemoteNotifications.h"

namespace orv {
namespace {

// The order is iCloud first, cloud second, and the rows of the cases rely on it: `{false, true}`
// is the cloud service alone. The same pair serves for what a case writes, what it reads back from
// memory and what it reads from disk, so the three can be compared directly.
struct Switches {
    bool iCloud;
    bool cloud;
    // Compares both switches, so one expectation covers the pair. The one-write case also uses it
    // to tell a change that moves a switch from one that moves none.
    bool operator==(const Switches&) const = default;
};

// GoogleTest finds this operator through the argument's namespace, for `PrintToString` in the
// traces and for failed comparisons. The switches print as digits: `{true, false}` becomes
// "{iCloud 1, cloud 0}".
std::ostream& operator<<(std::ostream& out, const Switches& switches) {
    return out << "{iCloud " << switches.iCloud << ", cloud " << switches.cloud << "}";
}

// An observer of one notification name for the scope of a case.
class ScopedSwitchObserver {
public:
    // The callbacks of the cases capture locals by reference. Declare the observer after those
    // locals: destruction runs in reverse order, so the observer is removed while they still
    // exist.
    ScopedSwitchObserver(const std::string& name, fnd::NotificationCenter::Callback callback)
        : token_(fnd::NotificationCenter::defaultCenter().addObserver(name, std::move(callback))) {}
    ~ScopedSwitchObserver() { fnd::NotificationCenter::defaultCenter().removeObserver(token_); }
    // Two copies would share one token and remove it twice, the first of them while the other
    // still counts on being registered.
    ScopedSwitchObserver(const ScopedSwitchObserver&) = delete;
    ScopedSwitchObserver& operator=(const ScopedSwitchObserver&) = delete;

private:
    fnd::NotificationObserverToken token_;
};

class OVCloudSyncManagerTest : public testing::SyncEngineTest {
protected:
    void SetUp() override {
        SyncEngineTest::SetUp();
        // A fatal assertion in the base only leaves the base's own function. Without this check
        // the set-up would go on with an engine or a profile list that may not have been made.
        if (HasFatalFailure()) {
            return;
        }
        // The cases drain the main queue by hand on the test's thread, so the main run loop has to
        // belong to that thread before anything is posted to it.
        fnd::RunLoop::main().bindCurrentThread();
        // The registration is state of the whole process. It is cleared here and again in
        // `TearDown`, so that a case starts unregistered whatever ran before it.
        un::RemoteNotifications::reset();
        session = std::make_shared<testing::TestAccountSession>();
        engine->setOvcAuth(session);
        settingsEnvironment = std::make_shared<testing::ProfileListSettingsEnvironment>(profiles);
        SettingsEnvironment::setShared(settingsEnvironment);
        CloudKitSyncManager::Configuration configuration;
        configuration.documentsFolder = fnd::Sandbox::documents();
        configuration.deviceID = "5A1B2C3D-0000-4000-8000-00000000D0E1";
        configuration.profileList = profiles;
        iCloud = CloudKitSyncManager::make(std::move(configuration));
        // GoogleTest still runs `TearDown` after a failed assertion here, which is why the manager
        // is tested for null there before it is shut down.
        ASSERT_TRUE(iCloud);
        keyValueStore = fnd::UbiquitousKeyValueStore::storeWithFile(fnd::Sandbox::root() / "kvs.plist");
        // Comes after the engines and the key-value store are made, because `enginesOf` copies the
        // pointers as they stand at this moment. A store assigned later would not reach the
        // switch.
        switching = std::make_shared<OVCloudSyncManager>(enginesOf(iCloud, engine));
        settle();
    }

    void TearDown() override {
        // Turns both services off before the engines are taken down, and the settling after it
        // lets the work this sets off run out while they still exist.
        writeSwitches({false, false});
        settle();
        // The switch's functions own the iCloud manager and the key-value store. Releasing the
        // switch first lets `iCloud.reset()` below give up the manager without the switch still
        // holding it.
        switching.reset();
        if (iCloud) {
            iCloud->shutDown();
        }
        // Shutting down may leave work on the queues. It is drained while the manager, the
        // settings environment and the sandbox are still in place.
        settle();
        iCloud.reset();
        SettingsEnvironment::setShared(nullptr);
        un::RemoteNotifications::reset();
        SyncEngineTest::TearDown();
    }

    // Both arguments are captured by value, so the functions own the engines and return the same
    // one at each call, independent of the fixture's members.
    OVCloudSyncManager::Engines enginesOf(std::shared_ptr<CloudKitSyncManager> manager,
                                          std::shared_ptr<OVCSyncManager> cloud) {
        OVCloudSyncManager::Engines engines;
        engines.iCloud = [manager] { return manager; };
        engines.cloud = [cloud] { return cloud; };
        // A member cannot be captured by name. Capturing the fixture instead would make the
        // function follow its member, so the pointer is copied and the function shares ownership
        // of the store.
        auto store = keyValueStore;
        engines.keyValueStore = [store] { return store; };
        return engines;
    }

    // The switches as an older build (or a test) writes them: straight into the settings.
    static void writeSwitches(Switches switches) {
        // These are two separate writes, unlike a change through the switch. Going from `{false,
        // true}` to `{true, false}` passes through both on, so the cases about never having both
        // on make their changes with `setServiceType` and not with this helper.
        SettingsStores::set(AppWideSettings::kUseiCloud, switches.iCloud);
        SettingsStores::set(CloudServiceSettings::kCloudSyncEnabled, switches.cloud);
    }
    static Switches switchesInMemory() {
        // Asks the settings directly and not the switch under test, so an expectation on it does
        // not depend on the derivation it is meant to check.
        return {AppWideSettings::useiCloudFromUserDefaults(), CloudServiceSettings::cloudSyncEnabled()};
    }
    static std::shared_ptr<OVUserDefaultsFile> settingsFile() {
        // The cast gives null when the defaults are not kept in a file. `settle` allows for that,
        // while `switchesOnDisk` needs the file to be there.
        return std::dynamic_pointer_cast<OVUserDefaultsFile>(
            OVUserDefaults::standardUserDefaults().storage());
    }
    // The switches as the settings file on disk holds them (absent: off).
    static Switches switchesOnDisk() {
        // Parses the file afresh and knows nothing of writes still under way. Call `settle`
        // between a change and this reading, or the old pair may be read.
        const auto stored = OVUserDefaultsFile::readSettingFromFile(settingsFile()->path());
        const auto flag = [&](const char* key) {
            auto it = stored.find(key);
            return it != stored.end() && it->second.boolValue();
        };
        return {flag(AppWideSettings::kUseiCloud.name), flag(CloudServiceSettings::kCloudSyncEnabledKey)};
    }

    // The session names the user and the store learns of them before the engine is told, so the
    // engine finds both in place when it handles the sign-in. The name "Alice" differs from the id
    // on purpose: a later case checks that it is carried into the ledger's record.
    void signIn(const std::string& user) {
        session->setUser(user);
        storeUser(user, user == "alice" ? "Alice" : user);
        engine->handleOVCAuthChangedNotification(true);
        settle();
    }
    void storeUser(const std::string& id, const std::string& name) {
        testing::storeCloudUser(*engine, id, name);
    }
    // The profile's sharing rows as a pull stores them.
    void share(const std::string& profileID, const std::string& owner,
               std::vector<std::string> users) {
        testing::storeSharing(*engine, profileID, owner, std::move(users));
    }
    void settle() {
        // The order matters: first the main loop runs until the engine reports no sync, within a
        // limit of 10, then the queues are drained, then the settings file is waited for. The file
        // comes last because the earlier steps can still change settings, and readers of the disk
        // need those writes finished.
        fnd::testing::runMainUntil([&] { return !engine->isSyncRunning(); }, 10);
        fnd::testing::settleQueues();
        if (auto file = settingsFile()) {
            file->waitForPendingWork();
        }
    }
    // The service type asked for, from a clean switch pair, so each row starts alike.
    void switchTo(int64_t type) {
        // The lambda's two parameters select the `CompletionBlock` overload. One without
        // parameters would select the engine's form instead.
        switching->setServiceType(type, [](bool, const std::optional<fnd::Error>&) {});
        settle();
    }

    std::shared_ptr<testing::TestAccountSession> session;
    std::shared_ptr<testing::ProfileListSettingsEnvironment> settingsEnvironment;
    std::shared_ptr<CloudKitSyncManager> iCloud;
    std::shared_ptr<fnd::UbiquitousKeyValueStore> keyValueStore;
    std::shared_ptr<OVCloudSyncManager> switching;
};

// MARK: Deriving the service

TEST_F(OVCloudSyncManagerTest, TheServiceIsDerivedFromTheTwoSwitchesICloudFirst) {
    const struct {
        Switches switches;
        int64_t type;
    } rows[] = {{{false, false}, 0}, {{true, false}, 1}, {{false, true}, 2}, {{true, true}, 1}};
    // The same answers with the engines made and with neither made yet (the settings alone).
    const auto withoutEngines = std::make_shared<OVCloudSyncManager>(OVCloudSyncManager::Engines{});
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.switches));
        writeSwitches(row.switches);
        EXPECT_EQ(switching->serviceType(), row.type);
        // With `Engines{}` the three functions are themselves empty, and calling an empty
        // `std::function` throws. The answer therefore also shows that the switch copes with
        // functions that were never given, not just with functions that return null.
        EXPECT_EQ(withoutEngines->serviceType(), row.type);
    }
}

TEST_F(OVCloudSyncManagerTest, TheDisplayNameFollowsTheService) {
    const struct {
        Switches switches;
        std::string name;
    } rows[] = {{{false, false}, localizedText("DisabledTitle")},
                {{true, false}, "iCloud"},
                {{false, true}, "Orvane"},
                {{true, true}, "iCloud"}};
    // An unresolved title could come back empty on both sides, and the first row would then pass
    // without showing anything.
    ASSERT_FALSE(rows[0].name.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.switches));
        writeSwitches(row.switches);
        EXPECT_EQ(switching->activeSyncServiceTypeName(), row.name);
    }
}

// MARK: Changing the service

// From every state, every type (7 is none of them): the switches end as asked, in memory and on
// disk, and the block is called once, within the call, with success and no error.
TEST_F(OVCloudSyncManagerTest, AChangeSetsBothSwitchesAndCompletesOnce) {
    const Switches starts[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const struct {
        int64_t type;
        std::optional<Switches> after;  // none: as before
    } changes[] = {{0, Switches{false, false}},
                   {1, Switches{true, false}},
                   {2, Switches{false, true}},
                   {7, std::nullopt}};
    // Four starts by four types make sixteen changes. From `{true, true}`, type 1 must clear the
    // cloud switch and give `{true, false}`, while type 7 must leave `{true, true}` as it is,
    // because an unknown type moves no switch.
    for (const auto& start : starts) {
        for (const auto& change : changes) {
            SCOPED_TRACE(::testing::PrintToString(start) + " to " + std::to_string(change.type));
            writeSwitches(start);
            // Finishes the start pair's own writes, so that the disk reading further down shows
            // the change and not the preparation.
            settle();
            int calls = 0;
            switching->setServiceType(change.type,
                                      [&](bool success, const std::optional<fnd::Error>& error) {
                                          ++calls;
                                          EXPECT_TRUE(success);
                                          EXPECT_FALSE(error);
                                      });
            // Checked before anything is drained, so a completion put on a queue would count as 0
            // here. The second check, after settling, catches a further call arriving late.
            EXPECT_EQ(calls, 1) << "within the call";
            const Switches expected = change.after.value_or(start);
            // Memory must agree as soon as the call returns, whereas the file is compared only
            // after settling, since its writing may still be pending.
            EXPECT_EQ(switchesInMemory(), expected);
            settle();
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(switchesOnDisk(), expected);
        }
    }
}

// Whatever was on before, the engines hear their switches in an order that never has both on,
// and the asked-for service alone is left on.
TEST_F(OVCloudSyncManagerTest, TheSwitchNeverLeavesBothChannelsOn) {
    // Holds the pair as an observer of the iCloud switch finds it at the moment of the
    // notification, which exposes a state in the middle of a change that the final pair would
    // hide.
    std::vector<Switches> seen;
    ScopedSwitchObserver watch(std::string(notifications::kChangeUseriCloudNotification),
                               [&](const fnd::Notification&) { seen.push_back(switchesInMemory()); });
    const struct {
        int64_t type;
        Switches after;
    } rows[] = {{2, {false, true}}, {1, {true, false}}, {2, {false, true}}, {0, {false, false}},
                {7, {false, false}}, {1, {true, false}}, {0, {false, false}}};
    // The rows form a chain, each starting where the one before ended. It crosses directly from
    // cloud to iCloud and back, where a wrong order would show both on, and asks for 7 after 0,
    // which has to stay at `{false, false}`.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        switchTo(row.type);
        EXPECT_EQ(switchesInMemory(), row.after);
        EXPECT_EQ(switching->serviceType(), row.after.iCloud ? 1 : (row.after.cloud ? 2 : 0));
    }
    // Without a recorded notification the loop below would check nothing and pass.
    ASSERT_FALSE(seen.empty());
    for (const auto& each : seen) {
        EXPECT_FALSE(each.iCloud && each.cloud) << "both on while the iCloud switch moved";
    }
}

// Beside another writer of the settings file, every file written holds at most one switch on.
TEST_F(OVCloudSyncManagerTest, NoWrittenSettingsFileHoldsBothSwitchesOn) {
    std::atomic<bool> done{false};
    std::atomic<int> bothOn{0};
    std::atomic<int> readings{0};
    const auto path = settingsFile()->path();
    // Changes a setting that has nothing to do with sync about every 200 microseconds, so that the
    // file is also written on another thread's schedule. If a change of service set its switches
    // one after the other, such a write could catch the pair half done.
    std::thread otherWriter([&] {
        int count = 0;
        while (!done.load()) {
            // The value alternates (false, true, false and so on), so each turn really changes the
            // setting and gives the file something new to hold.
            SettingsStores::set(AppWideSettings::kDecimalsOnReports, ++count % 2 == 0);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    // Reads as fast as it can and only counts. The verdict is left to the test's own thread once
    // both helpers have ended.
    std::thread reader([&] {
        while (!done.load()) {
            const auto stored = OVUserDefaultsFile::readSettingFromFile(path);
            const auto flag = [&](const char* key) {
                auto it = stored.find(key);
                return it != stored.end() && it->second.boolValue();
            };
            if (flag(AppWideSettings::kUseiCloud.name) && flag(CloudServiceSettings::kCloudSyncEnabledKey)) {
                ++bothOn;
            }
            ++readings;
        }
    });
    // The two threads end however the loop below ends.
    struct StopBoth {
        std::atomic<bool>& done;
        std::thread& first;
        std::thread& second;
        // The flag has to be set before the joins: both loops run until they see it, so joining
        // first would wait forever. The joins themselves are required, since destroying a thread
        // that is still joinable ends the process.
        ~StopBoth() {
            done = true;
            first.join();
            second.join();
        }
    };
    {
        // The inner scope ends both threads before the settling and the counts below, so the
        // totals are final and no other writer touches the file any more.
        StopBoth stop{done, otherWriter, reader};
        // Even rounds choose 1 and odd rounds 2. The last round is 59, which is odd, so the file
        // must finish at `{false, true}`, as checked at the end.
        for (int round = 0; round < 60; ++round) {
            switching->setServiceType(round % 2 == 0 ? 1 : 2);
            // Delivers what the change put on the main queue within the same round, so the
            // notifications do not pile up until the end.
            fnd::RunLoop::main().runUntilIdle();
        }
    }
    settle();
    // Guards the next expectation: a reader that never got to run would report no conflict either.
    EXPECT_GT(readings.load(), 0);
    EXPECT_EQ(bothOn.load(), 0);
    EXPECT_EQ(switchesOnDisk(), (Switches{false, true}));
}

TEST_F(OVCloudSyncManagerTest, TheChangeIsPostedLaterOnTheMainQueueAlsoForAnUnknownType) {
    // The second 1 changes nothing and 7 is unknown, yet both must be posted exactly once like the
    // real changes. A post that depended on a switch having moved would fail here.
    for (const int64_t type : {2, 1, 1, 0, 7}) {
        SCOPED_TRACE(type);
        int heard = 0;
        // No service has the type -1, so an observer that never ran cannot be mistaken for one
        // that read a service.
        int64_t typeSeen = -1;
        bool fromSwitch = false;
        bool withoutUserInfo = false;
        ScopedSwitchObserver watch(
            std::string(notifications::kOVCloudSyncManagerServiceTypeChangedNotification),
            [&](const fnd::Notification& notification) {
                ++heard;
                typeSeen = switching->serviceType();
                // Compares addresses: the sender has to be this very switch, not merely an object
                // of the same class.
                fromSwitch = notification.object.get() == switching.get();
                withoutUserInfo = notification.userInfo.empty();
            });
        switching->setServiceType(type, [](bool, const std::optional<fnd::Error>&) {});
        EXPECT_EQ(heard, 0) << "not within the call";
        fnd::RunLoop::main().runUntilIdle();
        EXPECT_EQ(heard, 1);
        EXPECT_EQ(typeSeen, switching->serviceType()) << "observers read the new service";
        EXPECT_TRUE(fromSwitch);
        EXPECT_TRUE(withoutUserInfo);
        // This round's observer is still registered here, so anything posted late is heard by it
        // and is not counted in the next round.
        settle();
    }
}

TEST_F(OVCloudSyncManagerTest, RemoteNotificationsAreRegisteredWhileAServiceIsChosen) {
    const struct {
        int64_t type;
        bool registered;
    } rows[] = {{2, true}, {0, false}, {7, false}, {1, true}, {7, true}, {0, false}};
    // Type 7 appears twice on purpose. After 0 it must stay unregistered and after 1 it must stay
    // registered, so an unknown type leaves the registration alone and does not act as off or on.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        switchTo(row.type);
        EXPECT_EQ(un::RemoteNotifications::isRegisteredForRemoteNotifications(), row.registered);
    }
}

// Turning sync off removes every key that contains one of the three names, by containment and
// with its case; choosing a service leaves them.
TEST_F(OVCloudSyncManagerTest, TurningSyncOffRemovesTheMirroredBudgetPeriodKeys) {
    // The names stand at the start, in the middle ("old.budgetPeriodBeginDate.7F0A") and as the
    // whole key, so a comparison of prefixes alone would miss one.
    const std::vector<std::string> removed = {"budgetPeriod_7F0A", "budgetPBD_7F0A_Mon",
                                              "old.budgetPeriodBeginDate.7F0A", "budgetPBD"};
    // Near misses: the first two differ from "budgetPeriod" only in the case of one letter, and
    // "budgetPB" is one letter short of "budgetPBD".
    const std::vector<std::string> kept = {"BudgetPeriod_7F0A", "budgetperiod", "OnlineBankingId",
                                           "budgetPB"};
    for (const int64_t type : {1, 2, 0}) {
        SCOPED_TRACE(type);
        for (const auto& key : removed) {
            keyValueStore->setObject(fnd::Value(std::string("v")), key);
        }
        for (const auto& key : kept) {
            keyValueStore->setObject(fnd::Value(std::string("v")), key);
        }
        switchTo(type);
        for (const auto& key : removed) {
            // One expression covers the three rounds: gone after 0, and still there after 1 and 2.
            EXPECT_EQ(keyValueStore->objectForKey(key).isNull(), type == 0) << key;
        }
        for (const auto& key : kept) {
            EXPECT_FALSE(keyValueStore->objectForKey(key).isNull()) << key;
        }
    }
}

// Leaving iCloud goes through the stored type and block: both done before the call returns,
// the block after the iCloud switch is off and the cloud one set as asked; the block stays
// stored for the next turn-off. Choosing iCloud while it is on takes the direct path.
TEST_F(OVCloudSyncManagerTest, LeavingICloudCompletesWithinTheCallThroughTheStoredBlock) {
    for (const int64_t type : {2, 0}) {
        SCOPED_TRACE(type);
        // Each round has to begin with iCloud on, since only leaving it goes through the stored
        // type and block.
        switchTo(1);
        int calls = 0;
        // Both on is the outcome of neither round, so a block that failed to record the switches
        // would be noticed.
        Switches inBlock{true, true};
        // The switch keeps this block after the call, and it refers to locals of this round.
        // `turnOffCloudKitSync` may therefore be called again only within the round, and the next
        // departure from iCloud replaces the block.
        switching->setServiceType(type, [&](bool success, const std::optional<fnd::Error>& error) {
            ++calls;
            inBlock = switchesInMemory();
            EXPECT_TRUE(success);
            EXPECT_FALSE(error);
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(switching->newServiceType(), type);
        EXPECT_EQ(inBlock, (Switches{false, type == 2}));
        // iCloud is already off by now. The call applies the same stored type once more and runs
        // the kept block a second time.
        switching->turnOffCloudKitSync();
        EXPECT_EQ(calls, 2) << "the block is kept after it was called";
        settle();
    }
    switchTo(1);
    // Leaves 2 as the stored type and replaces the last round's block, whose locals are gone.
    // Since 2 differs from the 1 asked for below, a direct path that stored its type would be
    // seen.
    switching->setServiceType(2, [](bool, const std::optional<fnd::Error>&) {});
    settle();
    switchTo(1);
    int direct = 0;
    switching->setServiceType(1, [&](bool, const std::optional<fnd::Error>&) { ++direct; });
    EXPECT_EQ(direct, 1);
    EXPECT_EQ(switching->newServiceType(), 2) << "the direct path stores nothing";
    EXPECT_TRUE(un::RemoteNotifications::isRegisteredForRemoteNotifications());
    settle();
}

// The engine's form of the change (the host's `cloud on|off` and a local sign-out use it).
TEST_F(OVCloudSyncManagerTest, TheEnginesFormChangesTheServiceAndCompletes) {
    engine->setCloudSyncManager(switching);
    for (const int64_t type : {2, 1, 0}) {
        SCOPED_TRACE(type);
        bool completed = false;
        // Goes through the interface and the engine's own reference, so the call takes the route
        // the engine takes and the override has to be reached by virtual dispatch.
        CloudSyncServiceSwitching& asTheEngineSeesIt = *engine->cloudSyncManager();
        // A lambda without parameters matches the engine's form. Its flag is read straight after
        // the call, so the completion has to come before the call returns.
        asTheEngineSeesIt.setServiceType(type, [&] { completed = true; });
        EXPECT_TRUE(completed);
        EXPECT_EQ(asTheEngineSeesIt.serviceType(), type);
        settle();
    }
    // A session-ending error under the cloud service leaves no service on.
    signIn("alice");
    switchTo(2);
    // Nobody calls the switch here. The engine has to reach it through the reference set at the
    // top of the case and ask for no service.
    engine->handleUserDeletedError();
    settle();
    EXPECT_EQ(switching->serviceType(), 0);
    // Detaches the switch from the engine before `TearDown` releases it and takes the engines
    // down.
    engine->setCloudSyncManager(nullptr);
}

// MARK: The launch

TEST_F(OVCloudSyncManagerTest, BothSwitchesOnAreRepairedToICloudAtLaunch) {
    const struct {
        Switches before;
        bool repaired;
        Switches after;
    } rows[] = {{{true, true}, true, {true, false}},
                {{true, false}, false, {true, false}},
                {{false, true}, false, {false, true}},
                {{false, false}, false, {false, false}}};
    // Only the first row is a repair. The other three must return false and keep their pair, so a
    // valid choice, the cloud service included, survives the launch.
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.before));
        writeSwitches(row.before);
        settle();
        EXPECT_EQ(OVCloudSyncManager::repairSwitchesAtLaunch(), row.repaired);
        EXPECT_EQ(switchesInMemory(), row.after);
        settle();
        EXPECT_EQ(switchesOnDisk(), row.after);
    }
}

// MARK: Profile changes and the journal

TEST_F(OVCloudSyncManagerTest, AProfileChangeReachesEachEnabledEngine) {
    signIn("alice");
    using Change = void (OVCloudSyncManager::*)(const std::shared_ptr<UserAccount>&);
    // Pointers to members let the three operations run through the same checks, with the action
    // number deciding where a deletion differs.
    const struct {
        const char* name;
        Change change;
        uint64_t action;
    } changes[] = {{"added", &OVCloudSyncManager::addAccount, OVCSyncManager::kActionAdd},
                   {"edited", &OVCloudSyncManager::editAccount, OVCSyncManager::kActionEdit},
                   {"deleted", &OVCloudSyncManager::deleteAccount, OVCSyncManager::kActionDelete}};
    // `{true, true}` belongs here because forwarding follows each switch by itself: both engines
    // must hear of the change, although `serviceType` would answer 1 for that pair.
    const Switches states[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& state : states) {
        for (const auto& change : changes) {
            SCOPED_TRACE(::testing::PrintToString(state) + " " + change.name);
            // A new key for each combination, so a record or a deletion mark left by an earlier
            // round cannot satisfy this round's checks.
            auto listed = addListedProfile(fnd::makeUUIDString(), "Trip");
            writeSwitches(state);
            settle();
            // Adding the profile and moving the switches may already have marked work for the
            // iCloud engine. Any deletion mark is dropped and the state is set to updated, so that
            // what is found afterwards comes from the change itself.
            iCloud->removeDeletedProfile(listed->primaryKey());
            iCloud->profilesSynchronizationState()->reset();
            iCloud->profilesSynchronizationState()->setSuccessfullyUpdated();
            ((*switching).*change.change)(listed);
            settle();
            EXPECT_EQ(iCloud->profilesSynchronizationState()->needsUpdate(), state.iCloud)
                << "the iCloud engine's profile pass";
            // Only a deletion, and only with the iCloud switch on, leaves a mark. An add or an
            // edit asks for a profile pass and nothing more.
            EXPECT_EQ(iCloud->deletedProfile(listed->primaryKey()) != nullptr,
                      state.iCloud && change.action == OVCSyncManager::kActionDelete);
            auto record = engine->store()->fetchProfileRecordWithProfileID(listed->primaryKey());
            // Expected for all three actions, the deletion included: the cloud engine keeps a
            // record of the profile even when it is being deleted.
            EXPECT_EQ(record != nullptr, state.cloud) << "the cloud engine's profile record";
        }
    }
}

// A journal entry goes to the iCloud engine alone and only while its switch is on (the engine
// completes an empty entry at once); otherwise the handler is never called.
TEST_F(OVCloudSyncManagerTest, AJournalEntryGoesToICloudOnlyWhileItIsOn) {
    const struct {
        Switches switches;
        bool handled;
    } rows[] = {{{false, false}, false}, {{false, true}, false}, {{true, false}, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.switches));
        writeSwitches(row.switches);
        settle();
        bool handled = false;
        switching->sendSync(nullptr, profileKey, [&] { handled = true; });
        // Waits before looking, so a handler called later from a queue would also be caught in the
        // two rows where it must not run.
        settle();
        EXPECT_EQ(handled, row.handled);
    }
}

// MARK: Sharing

class OVCloudSyncManagerSharingTest : public OVCloudSyncManagerTest {
protected:
    void SetUp() override {
        OVCloudSyncManagerTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        signIn("alice");
        storeUser("bob", "Bob");
        fromBob = fnd::makeUUIDString();
        addListedProfile(fromBob, "Bob's");
        // The owner is given apart from the list of users. Together with the open profile's rows
        // this makes one profile alice was invited to and one she owns, which is where the counts
        // of 1 in the cases come from.
        share(fromBob, "bob", {"alice"});
        // The open (and last) profile is alice's, shared with bob.
        share(profileKey, "alice", {"bob"});
    }
    std::string fromBob;
};

// Under iCloud or no sync every question answers empty, NO, nil or 0, whatever the store holds;
// under the cloud service the engine answers.
TEST_F(OVCloudSyncManagerSharingTest, OnlyTheCloudServiceAnswersTheSharingQuestions) {
    auto open = store->getAccount(profileKey);
    auto bobs = store->getAccount(fromBob);
    ASSERT_TRUE(open && bobs);
    const struct {
        Switches switches;
        bool answers;
    } rows[] = {{{false, true}, true}, {{false, false}, false}, {{true, false}, false},
                {{true, true}, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.switches));
        writeSwitches(row.switches);
        // For `{true, true}` the answers must be empty although the cloud switch is on, because
        // iCloud comes first and the cloud service is then not the active one.
        const bool on = row.answers;
        EXPECT_EQ(switching->getSharingProfiles().size(), on ? 1u : 0u);
        EXPECT_EQ(switching->getInvitedProfiles().size(), on ? 1u : 0u);
        EXPECT_EQ(switching->getOwningProfiles().empty(), !on);
        EXPECT_EQ(switching->getSharedProfiles().size(), on ? 1u : 0u);
        EXPECT_EQ(switching->getAllProfiles().empty(), !on);
        EXPECT_EQ(switching->numberOfInvitedUsersAllProfiles(), on ? 1u : 0u);
        EXPECT_EQ(switching->sharingInfoStringForProfile(open, true).empty(), !on);
        EXPECT_EQ(switching->sharingInfoStringForProfile(open, false).empty(), !on);
        EXPECT_EQ(switching->otherSharingUsersForProfile(open).size(), on ? 1u : 0u);
        EXPECT_EQ(switching->hasSharingUsersForProfile(open), on);
        EXPECT_EQ(switching->isCurrentProfileShared(), on);
        EXPECT_EQ(switching->isInvitedProfile(fromBob), on);
        // False in all four rows: under the cloud service because alice owns this profile,
        // otherwise because nothing is answered.
        EXPECT_FALSE(switching->isInvitedProfile(profileKey));
        // Follows the service and not the stored rows: alice still owns the profile under iCloud
        // or with no sync, but the answer there is NO.
        EXPECT_EQ(switching->isProfileOwner(open), on);
        EXPECT_FALSE(switching->isProfileOwner(bobs));
        EXPECT_EQ(switching->getTransactionUserById(std::string("bob"), false) != nullptr, on);
        EXPECT_EQ(switching->currentProfileUser() != nullptr, on);
        EXPECT_EQ(switching->currentProfileOwnerId(),
                  on ? std::optional<std::string>("alice") : std::nullopt);
        // Nothing to ask about: no profile.
        EXPECT_TRUE(switching->otherSharingUsersForProfile(nullptr).empty());
        EXPECT_FALSE(switching->hasSharingUsersForProfile(nullptr));
        EXPECT_FALSE(switching->isProfileOwner(nullptr));
        // Always YES; only the cloud service fills in the owner.
        auto fresh = store->getAccount(fromBob);
        // Clears the owner so that the check below sees only what `isSyncAvailableForProfile` puts
        // there: bob from the store under the cloud service, and nothing otherwise.
        fresh->setOwnerUser(nullptr);
        EXPECT_TRUE(switching->isSyncAvailableForProfile(fresh));
        // Casting a null owner gives null, so the comparison below is false, without a
        // dereference, in the rows where no owner was filled in.
        auto owner = std::dynamic_pointer_cast<OVCUser>(fresh->ownerUser());
        EXPECT_EQ(owner && owner->userId() == "bob", on);
        int loaded = 0;
        switching->loadSharingUsersForProfile(open, [&] { ++loaded; });
        EXPECT_EQ(loaded, 1);
    }
}

TEST_F(OVCloudSyncManagerSharingTest, AProfileWithoutAStoredOwnerIsTheUsersOwn) {
    writeSwitches({false, true});
    // Listed but never given sharing rows, so the store has no owner for it. A new profile must
    // count as the user's own and not as an invitation.
    auto unknown = addListedProfile(fnd::makeUUIDString(), "New");
    EXPECT_TRUE(switching->isProfileOwner(unknown));
    EXPECT_FALSE(switching->isInvitedProfile(unknown->primaryKey()));
    // Signed out: a stored owner is nobody's to claim.
    session->setUser(std::nullopt);
    engine->handleOVCAuthChangedNotification(true);
    settle();
    // The open profile has alice as its stored owner, so the answer for a profile without an owner
    // does not apply, and no signed-in user is left to match her.
    EXPECT_FALSE(switching->isProfileOwner(store->getAccount(profileKey)));
}

TEST_F(OVCloudSyncManagerSharingTest, NoProfileOpenedIsNotShared) {
    writeSwitches({false, true});
    // Shows that the profile is shared to begin with, so the NO below can only come from clearing
    // the last opened profile.
    ASSERT_TRUE(switching->isCurrentProfileShared());
    profiles->setLastAccount(nullptr);
    EXPECT_FALSE(switching->isCurrentProfileShared());
    EXPECT_FALSE(switching->currentProfileOwnerId());
}

// The signed-in user's record in the open profile: none while neither the profile nor the store
// knows the user; made once from the store's user, also when two threads ask at once.
TEST_F(OVCloudSyncManagerSharingTest, TheSignedInUsersRecordIsMadeOnce) {
    writeSwitches({false, true});
    auto users = provider->getLogic<UserLogic>();
    ASSERT_TRUE(users);
    // Only the session is changed. No cloud user is stored for dora, so there is nothing to make a
    // record from, and the lookup after it checks that no empty record was added.
    session->setUser(std::string("dora"));
    EXPECT_FALSE(switching->currentProfileUser()) << "dora is unknown to both";
    EXPECT_FALSE(users->getObject("dora"));

    session->setUser(std::string("alice"));
    // Alice must not have a record yet, or the threads below would merely find one and the making
    // of it would go untested.
    ASSERT_FALSE(users->getObject("alice"));
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves. No lock is needed, and the joins come before the elements are read.
    std::vector<std::shared_ptr<User>> answers(4);
    std::vector<std::thread> askers;
    for (size_t i = 0; i < answers.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while the thread
        // runs. The rest is by reference and outlives the threads.
        askers.emplace_back([&, i] { answers[i] = switching->currentProfileUser(); });
    }
    for (auto& asker : askers) {
        asker.join();
    }
    for (const auto& answer : answers) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->primaryKey(), "alice");
        EXPECT_EQ(answer->name(), "Alice");
    }
    // Counts the rows in the database, since looking a user up by id would answer normally even if
    // two threads had each inserted one.
    EXPECT_EQ(count("SELECT COUNT(*) FROM `users` WHERE `primaryKey` = 'alice'"), 1);
    EXPECT_EQ(switching->currentProfileUser()->primaryKey(), "alice");
}

// MARK: The settings file alone

// With no engine made (the settings hold the switches alone, and nothing else writes them),
// every change that moves a switch reaches the settings file in exactly one write.
class OVCloudSyncManagerSettingsFileTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Drops the defaults an earlier case may have left, once the new sandbox is in place, so
        // the switches and the write count start anew.
        OVUserDefaults::resetStandardUserDefaults();
        fnd::RunLoop::main().bindCurrentThread();
        un::RemoteNotifications::reset();
    }
    void TearDown() override {
        // Lets queued work finish while the sandbox it may write to still exists.
        fnd::testing::settleQueues();
        un::RemoteNotifications::reset();
        SandboxTest::TearDown();
    }
};

TEST_F(OVCloudSyncManagerSettingsFileTest, BothSwitchesReachTheFileInOneWrite) {
    auto switching = std::make_shared<OVCloudSyncManager>(OVCloudSyncManager::Engines{});
    auto file = std::dynamic_pointer_cast<OVUserDefaultsFile>(
        OVUserDefaults::standardUserDefaults().storage());
    ASSERT_TRUE(file);
    const Switches starts[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    const struct {
        int64_t type;
        Switches after;
    } changes[] = {{0, {false, false}}, {1, {true, false}}, {2, {false, true}}};
    for (const auto& start : starts) {
        for (const auto& change : changes) {
            SCOPED_TRACE(::testing::PrintToString(start) + " to " + std::to_string(change.type));
            SettingsStores::set(AppWideSettings::kUseiCloud, start.iCloud);
            SettingsStores::set(CloudServiceSettings::kCloudSyncEnabled, start.cloud);
            // The start pair may need writes of its own. They are finished before the count is
            // taken, so that only the change is measured.
            file->waitForPendingWork();
            const uint64_t before = file->writeCount();
            switching->setServiceType(change.type);
            file->waitForPendingWork();
            // The change also posts on the main queue, and what runs there might write settings.
            // The file is therefore waited for once more afterwards, so an extra write would be
            // counted.
            fnd::RunLoop::main().runUntilIdle();
            file->waitForPendingWork();
            // From `{true, false}` to type 2 both switches move, and from `{true, true}` to type 1
            // only the cloud one does: one write either way. From `{false, true}` to type 2
            // nothing moves, so the file must not be written at all.
            EXPECT_EQ(file->writeCount() - before, start == change.after ? 0u : 1u);
            const auto stored = OVUserDefaultsFile::readSettingFromFile(file->path());
            const auto flag = [&](const char* key) {
                auto it = stored.find(key);
                return it != stored.end() && it->second.boolValue();
            };
            EXPECT_EQ((Switches{flag(AppWideSettings::kUseiCloud.name),
                                flag(CloudServiceSettings::kCloudSyncEnabledKey)}),
                      change.after);
        }
    }
}

}  // namespace
}  // namespace orv
