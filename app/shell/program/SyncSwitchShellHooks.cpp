/*
 * Gives the sync-service switch its engines, then points the hook objects and callback tables of
 * the model, settings, account, backup, profile-screen and More-menu code at it. The sharing and
 * service hooks fetch the shared switch at each call and keep no answer of their own, so a changed
 * service shows at the next question without a new registration. Tables with other entries are
 * changed field by field, while the profile sharing and the settings environment are replaced as
 * whole objects.
 */
#include "app/shell/program/SyncSwitchShellHooks.h"
#include "app/shell/program/WatchShellHooks.h"

#include <memory>

#include "app/core/model/ProfileSharingHooks.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/SettingsEnvironment.h"
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"
#include "app/domain/backup/BackupHooks.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/features/lists/profiles/ProfileScreensHooks.h"
#include "app/features/more/support/MoreHooks.h"
#include "app/shell/program/CloudServiceShellHooks.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"

namespace orv {
namespace sync_switch_shell {

std::shared_ptr<OVCloudSyncManager> syncSwitch() {
    return OVCloudSyncManager::sharedInstance();
}

// The profile the screens hand over by reference, as the switch takes it; none for a profile
// no shared pointer holds (there is then nothing to look up).
std::shared_ptr<UserAccount> heldProfile(const UserAccount& profile) {
    // An unowned profile gives an empty lock, and both casts pass the null on. The const is cast
    // away because the switch takes a mutable profile pointer.
    auto held = std::const_pointer_cast<fnd::Object>(profile.weak_from_this().lock());
    return std::dynamic_pointer_cast<UserAccount>(held);
}

class SwitchProfileSharing : public ProfileSharingHooks {
public:
    bool hasSharingUsersForProfile(const UserAccountRecordPtr& profile) const override {
        // A record that is not a UserAccount reaches the switch as null.
        return syncSwitch()->hasSharingUsersForProfile(std::dynamic_pointer_cast<UserAccount>(profile));
    }
    std::shared_ptr<User> getTransactionUserById(const std::string& userId,
                                                 bool showCurrent) const override {
        return syncSwitch()->getTransactionUserById(userId, showCurrent);
    }
};

// The program's settings environment: the defaults, with sharing answered by the switch.
class SwitchSettingsEnvironment : public SettingsEnvironment {
public:
    bool isCurrentProfileShared() override { return syncSwitch()->isCurrentProfileShared(); }
    // The one answer here that does not come from the switch: it goes to the watch hooks.
    void updateApplicationContextIfNeeded() override { updateWatchApplicationContextIfNeeded(); }
};

}  // namespace sync_switch_shell

namespace sss = sync_switch_shell;

void registerSyncSwitchShellHooks() {
    // The engines are handed over as callables, so registering creates none of them; each is
    // looked up when the switch calls for it.
    OVCloudSyncManager::Engines engines;
    engines.iCloud = [] { return CloudKitSyncManager::sharedInstance(); };
    engines.cloud = [] { return cloudServiceEngine(); };
    engines.keyValueStore = [] { return fnd::UbiquitousKeyValueStore::defaultStore(); };
    // Set before any hook below is installed, so that no hook installed here asks a switch still
    // without its engines.
    sss::syncSwitch()->setEngines(std::move(engines));

    ProfileSharingHooks::setShared(std::make_shared<sss::SwitchProfileSharing>());
    SettingsEnvironment::setShared(std::make_shared<sss::SwitchSettingsEnvironment>());

    AccountLifecycleHooks lifecycle;
    // There is no key in two cases: the open profile is not shared, or it is shared but the switch
    // knows no current user for it.
    lifecycle.currentProfileUserKey = []() -> std::optional<std::string> {
        auto syncSwitch = sss::syncSwitch();
        if (!syncSwitch->isCurrentProfileShared()) {
            return std::nullopt;
        }
        auto user = syncSwitch->currentProfileUser();
        return user ? std::optional<std::string>(user->primaryKey()) : std::nullopt;
    };
    AccountLifecycleHooks::add("OVCloudSyncManager", std::move(lifecycle));

    BackupHooks::shared().isInvitedProfile = [](const std::string& profileKey) {
        return sss::syncSwitch()->isInvitedProfile(profileKey);
    };

    // Works on a copy and sets it back whole, so the entries other registrations filled in stay as
    // they were.
    ProfileScreensHooks screens = ProfileScreensHooks::shared();
    screens.serviceType = [] { return sss::syncSwitch()->serviceType(); };
    // The primary key is enough here, so this also answers for a profile that no shared pointer
    // holds, unlike the sharing line below.
    screens.isInvitedProfile = [](const UserAccount& profile) {
        return sss::syncSwitch()->isInvitedProfile(profile.primaryKey());
    };
    screens.sharingInfoStringForProfile = [](const UserAccount& profile, bool forSyncSettings) {
        auto held = sss::heldProfile(profile);
        return held ? sss::syncSwitch()->sharingInfoStringForProfile(held, forSyncSettings)
                    : std::string();
    };
    ProfileScreensHooks::setShared(std::move(screens));

    MoreHooks::shared().activeSyncServiceTypeName = [] {
        return sss::syncSwitch()->activeSyncServiceTypeName();
    };
}

}  // namespace orv
