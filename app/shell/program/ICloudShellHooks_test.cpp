// The iCloud channel's side of the shell's hooks, in process: the launch's start makes one
// manager that the journal sends to, pushes of the private database reach it and nothing else
// does, and the More menu's lines are the manager's.

#include "app/shell/program/ICloudShellHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/JournalHooks.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/kit/services/BadgeHooks.h"
#include "platform/cloudkit/Container.h"
#include "platform/foundation/JSONText.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

class FixedDeviceIdentity : public DeviceIdentityHook {
public:
    std::string deviceId() override { return "5A1B2C3D-0000-4000-8000-00000000D0E1"; }
};

// A data folder of its own, the hooks registered as the program registers them (with a device
// identity of a fixed identifier), and everything the start touches put back afterwards.
class ICloudShellHooksTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        savedJournal_ = JournalHooks::current();
        savedStore_ = ProfileStoreHooks::current();
        ShellHooks::reset();
        MoreHooks::reset();
        CloudKitSyncManager::setSharedInstance(nullptr);
        ShellHooks::shared().deviceIdentity = std::make_shared<FixedDeviceIdentity>();
        registerICloudShellHooks();
    }

    void TearDown() override {
        fnd::testing::settleQueues();
        ck::CloudSettings::setSettingsLookup(nullptr);
        CloudKitSyncManager::setSharedInstance(nullptr);
        JournalHooks::setCurrent(savedJournal_);
        ProfileStoreHooks::setCurrent(savedStore_);
        ShellHooks::reset();
        MoreHooks::reset();
        SandboxTest::TearDown();
    }

    static fnd::Value payload(const std::string& json) {
        auto value = fnd::valueFromJSONText(json);
        EXPECT_TRUE(value) << json;
        return value ? *value : fnd::Value();
    }

    // A push of the private database for a record created (firesOn 1) or deleted (3).
    static std::string queryPush(const std::string& recordName, int firesOn = 1) {
        return R"({"aps": {"content-available": 1}, "ck": {"nid": "8F9E", "cid": "iCloud.test",)"
               R"( "qry": {"sid": "S1", "rid": ")" +
               recordName + R"(", "zid": "_defaultZone", "fo": )" + std::to_string(firesOn) +
               R"(, "dbs": 2}}})";
    }

private:
    JournalHooks savedJournal_;
    ProfileStoreHooks savedStore_;
};

TEST_F(ICloudShellHooksTest, TheLaunchMakesOneManagerThatTheJournalSendsTo) {
    // A member another layer set stays as it was.
    JournalHooks before = JournalHooks::current();
    bool splitLinesAsked = false;
    before.splitArrayWithTransactionPrimaryKey = [&](BaseProvider&, const std::string&) {
        splitLinesAsked = true;
        return std::vector<std::shared_ptr<SplitTransaction>>{};
    };
    JournalHooks::setCurrent(before);
    // The data folder's configuration names the server's container (as --cloud-config stores
    // it), which the information list does not know.
    ck::CloudSettings::setSettingsLookup([](const std::string& key) {
        return key == ck::CloudSettings::kContainerIdentifierKey ? "iCloud.test.configured" : "";
    });
    ASSERT_FALSE(CloudKitSyncManager::sharedInstance());
    ASSERT_TRUE(ShellHooks::shared().cloudSync);

    ShellHooks::shared().cloudSync->startCloudKitSync();
    const auto manager = CloudKitSyncManager::sharedInstance();
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->deviceID(), "5A1B2C3D-0000-4000-8000-00000000D0E1");
    ASSERT_TRUE(manager->container());
    EXPECT_EQ(manager->container()->containerIdentifier(), "iCloud.test.configured");
    EXPECT_EQ(JournalHooks::current().cloud.get(),
              static_cast<JournalCloudSending*>(manager.get()));
    ASSERT_TRUE(JournalHooks::current().splitArrayWithTransactionPrimaryKey);
    // The state files live in the data folder's documents folder.
    ASSERT_TRUE(manager->privateSyncRecordIDs());
    EXPECT_EQ(std::filesystem::path(manager->privateSyncRecordIDs()->path()).parent_path(),
              fnd::Sandbox::documents());

    // A second start (a second launch finishing in one process) keeps the first manager.
    ShellHooks::shared().cloudSync->startCloudKitSync();
    EXPECT_EQ(CloudKitSyncManager::sharedInstance(), manager);
    EXPECT_EQ(JournalHooks::current().cloud.get(),
              static_cast<JournalCloudSending*>(manager.get()));
    EXPECT_FALSE(splitLinesAsked);
}

// The service switched on, as the launch and the badges read it, follows the iCloud switch.
TEST_F(ICloudShellHooksTest, TheServiceTypeIsOneWhileTheICloudSwitchIsOn) {
    ShellHooks::registerWithBadges();
    for (const bool on : {true, false, true, false}) {
        SCOPED_TRACE(on);
        AppWideSettings::setUseiCloudFromUserDefaults(on);
        EXPECT_EQ(ShellHooks::shared().cloudSync->serviceType(), on ? 1 : 0);
        EXPECT_EQ(BadgeSyncService::serviceType(), on ? 1 : 0);
    }
}

// Only a push of the private database is the iCloud channel's; the manager takes those of its
// two record types, whether or not the switch is on, and nothing before it exists.
TEST_F(ICloudShellHooksTest, OnlyPushesOfThePrivateDatabaseReachTheManager) {
    struct Case {
        const char* name;
        std::string json;
        bool cloudKit;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"a journal record created", queryPush("OrvaneSync.P.U.D.ITEM"), true, true},
        {"a journal record deleted", queryPush("OrvaneSync.P.U.D.ITEM", 3), true, true},
        {"a profile record", queryPush("OrvaneUserAccount.P.U"), true, true},
        {"a record of another type", queryPush("OrvaneFile.0F1E"), true, false},
        {"the key-value store's", R"({"aps": {"content-available": 1}, "kvs": {"counter": 4}})",
         false, false},
        {"a bank webhook",
         R"({"ovc": {"webhook_type": "TRANSACTIONS", "webhook_code": "SYNC_UPDATES_AVAILABLE"}})",
         false, false},
        {"a \"ck\" entry naming no query change", R"({"ck": {"nid": "1", "cid": "c"}})", false,
         false},
        {"nothing", "{}", false, false},
    };
    auto& pushes = *ShellHooks::shared().remotePushes;
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(pushes.isCloudKitNotification(payload(each.json)), each.cloudKit);
        EXPECT_FALSE(handCloudKitPushToManager(payload(each.json)));  // no manager yet
    }
    ShellHooks::shared().cloudSync->startCloudKitSync();
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(handCloudKitPushToManager(payload(each.json)), each.taken);
    }
}

// The push that launched the application and a later one both reach the manager: a created
// journal record is noted as announced, a deleted one is forgotten again.
TEST_F(ICloudShellHooksTest, APushAtLaunchAndALaterOneReachTheManager) {
    auto& shell = ShellHooks::shared();
    shell.cloudSync->startCloudKitSync();
    const auto manager = CloudKitSyncManager::sharedInstance();
    ASSERT_TRUE(manager);
    const auto announced = manager->privateSyncRecordIDs();
    shell.cloudSync->handleRemoteNotification(payload(queryPush("OrvaneSync.P.U.D.FIRST")));
    EXPECT_EQ(announced->count(), 1u);
    shell.remotePushes->handleCloudKitNotification(payload(queryPush("OrvaneSync.P.U.D.NEXT")));
    EXPECT_EQ(announced->count(), 2u);
    shell.remotePushes->handleCloudKitNotification(
        payload(queryPush("OrvaneSync.P.U.D.FIRST", 3)));
    EXPECT_EQ(announced->count(), 1u);
    // Another push is the cloud service's engine's, which is not built: nothing happens.
    shell.remotePushes->setNeedsSynchronize();
    shell.remotePushes->updatePushToken("00ff");
    EXPECT_EQ(announced->count(), 1u);
}

// The profile store tells the manager of a profile's change: an addition or an edit asks for a
// profile pass, a deletion while the switch is on leaves its marker for the pass; the store
// reads the switch through its hook. Before the manager exists the word goes nowhere.
TEST_F(ICloudShellHooksTest, TheProfileStoresChangesReachTheManager) {
    const auto store = ProfileStoreHooks::current();
    ASSERT_TRUE(store.syncFacade);
    ASSERT_TRUE(store.useiCloud);
    ASSERT_TRUE(store.reloadAccount);
    auto profile = UserAccount::create();
    profile->setPrimaryKey("0B3C4D5E-6F70-4182-93A4-B5C6D7E8F901");
    AppWideSettings::setUseiCloudFromUserDefaults(true);
    store.syncFacade->addAccount(profile);
    store.syncFacade->editAccount(profile);
    store.syncFacade->deleteAccount(profile);

    ShellHooks::shared().cloudSync->startCloudKitSync();
    const auto manager = CloudKitSyncManager::sharedInstance();
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->deletedProfile(profile->primaryKey()));
    using Change = void (ProfileSyncFacade::*)(const std::shared_ptr<UserAccount>&);
    struct Case {
        const char* name;
        Change change;
        bool switchOn;
        bool marked;
    };
    const std::vector<Case> cases = {
        {"added", &ProfileSyncFacade::addAccount, true, false},
        {"edited", &ProfileSyncFacade::editAccount, true, false},
        {"deleted with the switch off", &ProfileSyncFacade::deleteAccount, false, false},
        {"deleted with the switch on", &ProfileSyncFacade::deleteAccount, true, true},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        AppWideSettings::setUseiCloudFromUserDefaults(each.switchOn);
        EXPECT_EQ(store.useiCloud(), each.switchOn);
        // What the switch's change starts on the queues is over before the state is read.
        fnd::testing::settleQueues();
        manager->removeDeletedProfile(profile->primaryKey());
        manager->profilesSynchronizationState()->reset();
        manager->profilesSynchronizationState()->setSuccessfullyUpdated();
        ASSERT_FALSE(manager->profilesSynchronizationState()->needsUpdate());
        ((*store.syncFacade).*each.change)(profile);
        EXPECT_TRUE(manager->profilesSynchronizationState()->needsUpdate());
        EXPECT_EQ(manager->deletedProfile(profile->primaryKey()) != nullptr, each.marked);
    }
    AppWideSettings::setUseiCloudFromUserDefaults(false);
}

// The More menu's support line and reset are the manager's once it exists, empty and nothing
// before.
TEST_F(ICloudShellHooksTest, TheMoreMenuReadsTheManagersSummary) {
    AppWideSettings::setUseiCloudFromUserDefaults(false);
    EXPECT_EQ(MoreHooks::iCloudTechnicalLine(), "");
    MoreHooks::resetiCloudDate();
    ShellHooks::shared().cloudSync->startCloudKitSync();
    const std::string line = MoreHooks::iCloudTechnicalLine();
    EXPECT_EQ(line.rfind("Platform : Mobile; ", 0), 0u) << line;
    const std::string off = "iCloud sync: Off";
    ASSERT_GE(line.size(), off.size());
    EXPECT_EQ(line.substr(line.size() - off.size()), off) << line;
    // No profile is open: the reset changes nothing and starts no profile pass.
    const auto manager = CloudKitSyncManager::sharedInstance();
    const auto before = manager->profilesSynchronizationState()->dataState();
    MoreHooks::resetiCloudDate();
    EXPECT_EQ(manager->profilesSynchronizationState()->dataState(), before);
}

}  // namespace
}  // namespace orv
