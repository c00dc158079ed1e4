// The program's hooks that ask for the active sync service or for sharing, in process: once
// registered, each answers from the sync-service switch; without a cloud engine (the cloud
// services not configured) no profile is shared, whatever the switches say.

#include "app/shell/program/SyncSwitchShellHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/model/ProfileSharingHooks.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/core/settings/SettingsStores.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/kit/services/BadgeHooks.h"
#include "app/shell/program/ICloudShellHooks.h"
#include "platform/foundation/testing/TestSandbox.h"

namespace orv {
namespace {

// A fixed device id keeps the cases independent of the machine they run on.
class SwitchHooksDeviceIdentity : public DeviceIdentityHook {
public:
    std::string deviceId() override { return "5A1B2C3D-0000-4000-8000-00000000D0E2"; }
};

// Builds the hooks afresh for each case and afterwards puts back or clears what the registration
// changed, since the tables are shared by the whole process.
class SyncSwitchShellHooksTest : public fnd::testing::SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Copied before any registration below can change them, so that TearDown restores the
        // state from before the case.
        savedLifecycle_ = AccountLifecycleHooks::shared();
        savedStore_ = ProfileStoreHooks::current();
        ShellHooks::reset();
        MoreHooks::reset();
        // Drops an iCloud manager left by an earlier case, so the engine callable looks it up
        // anew.
        CloudKitSyncManager::setSharedInstance(nullptr);
        // Has to follow the reset, which would clear it again, and is in place before the iCloud
        // hooks are registered.
        ShellHooks::shared().deviceIdentity = std::make_shared<SwitchHooksDeviceIdentity>();
        registerICloudShellHooks();
        ShellHooks::registerWithBadges();
        // Comes last because the switch's registration expects the iCloud hooks to be there
        // already.
        registerSyncSwitchShellHooks();
    }
    void TearDown() override {
        // The next cases of the program find the switches off, as a fresh data folder has them.
        SettingsStores::set(AppWideSettings::kUseiCloud, false);
        // Both switches are written while the hooks and the sandbox still stand.
        SettingsStores::set(CloudServiceSettings::kCloudSyncEnabled, false);
        // Lets work that the settings changes queued finish before the hooks it may use are taken
        // away.
        fnd::testing::settleQueues();
        ProfileSharingHooks::setShared(nullptr);
        SettingsEnvironment::setShared(nullptr);
        ProfileScreensHooks::setShared({});
        BackupHooks::shared() = BackupHooks{};
        // These two tables get their saved contents back, whereas the ones around them are emptied
        // or reset.
        AccountLifecycleHooks::setShared(savedLifecycle_);
        ProfileStoreHooks::setCurrent(savedStore_);
        ShellHooks::reset();
        MoreHooks::reset();
        // The base class goes last, in the reverse order of SetUp.
        SandboxTest::TearDown();
    }

private:
    AccountLifecycleHooks savedLifecycle_;
    ProfileStoreHooks savedStore_;
};

// Walks the four combinations of the two switches under a single registration, which also shows
// that the hooks follow a changed setting without being registered again.
TEST_F(SyncSwitchShellHooksTest, EveryHookAnswersFromTheSwitch) {
    auto profile = UserAccount::create();
    profile->setPrimaryKey("0B3C4D5E-6F70-4182-93A4-B5C6D7E8F902");
    // The type is 0 for no service, 1 for iCloud and 2 for the cloud service. With both switches
    // on iCloud wins, so the last row expects 1 and "iCloud", the same as the second.
    const struct {
        bool iCloud;
        bool cloud;
        int64_t type;
        std::string name;
    } rows[] = {{false, false, 0, localizedText("DisabledTitle")},
                {true, false, 1, "iCloud"},
                {false, true, 2, "Orvane"},
                {true, true, 1, "iCloud"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        // Both switches are written for each row, so nothing carries over from the row before.
        SettingsStores::set(AppWideSettings::kUseiCloud, row.iCloud);
        SettingsStores::set(CloudServiceSettings::kCloudSyncEnabled, row.cloud);
        // Asserted rather than expected, because the next line dereferences it.
        ASSERT_TRUE(ShellHooks::shared().cloudSync);
        EXPECT_EQ(ShellHooks::shared().cloudSync->serviceType(), row.type);
        EXPECT_EQ(BadgeSyncService::serviceType(), row.type);
        EXPECT_EQ(ProfileScreensHooks::shared().syncServiceType(), row.type);
        EXPECT_EQ(MoreHooks::syncServiceName(), row.name);
        // No cloud engine is made without the cloud services: nothing is shared.
        EXPECT_FALSE(SettingsEnvironment::shared()->isCurrentProfileShared());
        EXPECT_FALSE(ProfileSharingHooks::shared()->hasSharingUsersForProfile(profile));
        // An unknown user id gives a null user, even when the current user may be included.
        EXPECT_FALSE(ProfileSharingHooks::shared()->getTransactionUserById("bob", true));
        ASSERT_TRUE(BackupHooks::shared().isInvitedProfile);
        EXPECT_FALSE(BackupHooks::shared().isInvitedProfile(profile->primaryKey()));
        EXPECT_FALSE(ProfileScreensHooks::shared().invited(*profile));
        // The profile is held by a shared pointer, so this empty line is the switch's own answer
        // and not the hook's fallback for an unheld profile.
        EXPECT_EQ(ProfileScreensHooks::shared().sharingLine(*profile), "");
        ASSERT_TRUE(AccountLifecycleHooks::shared().currentProfileUserKey);
        // The hook stops at its first check, as the profile is not shared, and returns no key
        // without asking for the user.
        EXPECT_FALSE(AccountLifecycleHooks::shared().currentProfileUserKey());
    }
}

}  // namespace
}  // namespace orv
