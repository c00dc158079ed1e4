/*
 * Holds the choice between iCloud sync, the cloud service and no sync, and passes work to the
 * engine that is on. Engines come from replaceable providers; a live engine answers for its own
 * switch, and the stored settings answer where there is none. A switch sets both sides in one
 * batch and then posts a notification; leaving iCloud first parks the target and the completion,
 * which `turnOffCloudKitSync` picks up. The sharing queries start from `sharingEngine`, which is
 * null unless the cloud service is the one in use.
 */
#include "app/domain/account/syncswitch/OVCloudSyncManager.h"

#include <array>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/User.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/SettingsStores.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserLogic.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UbiquitousKeyValueStore.h"
#include "platform/notifications/RemoteNotifications.h"

namespace orv {
namespace sync_switch_detail {

// Parts of the names of the mirrored budget-period keys ("budgetPeriod_<profile>",
// "budgetPBD_<profile>_<period>", ...); any key containing one goes when sync is turned off.
constexpr std::array<const char*, 3> kBudgetPeriodKeyParts = {"budgetPeriod", "budgetPeriodBeginDate",
                                                              "budgetPBD"};

// A part may match anywhere in the key, not just at its start, and case counts: "budgetPBD_p1_3"
// is caught by "budgetPBD", while "BudgetPBD_p1_3" is not.
bool isBudgetPeriodKey(const std::string& key) {
    for (const char* part : kBudgetPeriodKeyParts) {
        if (key.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Sets providers rather than engines, so each engine is looked up when it is needed and not when
// the manager is made. `cloud` is not set here; wherever a provider is empty, the switch is read
// from the stored settings.
OVCloudSyncManager::Engines defaultEngines() {
    OVCloudSyncManager::Engines engines;
    engines.iCloud = [] { return CloudKitSyncManager::sharedInstance(); };
    engines.keyValueStore = [] { return fnd::UbiquitousKeyValueStore::defaultStore(); };
    return engines;
}

}  // namespace sync_switch_detail

namespace ssw = sync_switch_detail;

std::shared_ptr<OVCloudSyncManager> OVCloudSyncManager::sharedInstance() {
    // Kept past the static destructors: the engines' late work may still ask.
    static auto* shared = new std::shared_ptr<OVCloudSyncManager>(
        std::make_shared<OVCloudSyncManager>(ssw::defaultEngines()));
    return *shared;
}

OVCloudSyncManager::OVCloudSyncManager(Engines engines)
    : engines_(std::make_shared<const Engines>(std::move(engines))) {}

// Replaces the whole set at once. Code that already holds a snapshot from `engines()` goes on with
// the old set, which the shared pointer keeps alive.
void OVCloudSyncManager::setEngines(Engines engines) {
    auto next = std::make_shared<const Engines>(std::move(engines));
    std::lock_guard lock(enginesMutex_);
    engines_ = std::move(next);
}

// Only the pointer is copied under the lock. Callers run the providers after it is released, so a
// provider that calls back into this manager does not block on `enginesMutex_`.
std::shared_ptr<const OVCloudSyncManager::Engines> OVCloudSyncManager::engines() const {
    std::lock_guard lock(enginesMutex_);
    return engines_;
}

// The manager's own switch wins over the stored one. The setting is read only when the provider is
// empty or returns null.
bool OVCloudSyncManager::iCloudEnabled(const Engines& engines) const {
    auto manager = engines.iCloud ? engines.iCloud() : nullptr;
    return manager ? manager->isEnabled() : AppWideSettings::useiCloudFromUserDefaults();
}

// The same rule for the cloud service: first the engine's switch, then the setting.
bool OVCloudSyncManager::cloudEnabled(const Engines& engines) const {
    auto engine = engines.cloud ? engines.cloud() : nullptr;
    return engine ? engine->isEnabled() : CloudServiceSettings::cloudSyncEnabled();
}

// Works on the stored settings alone: no engine is asked or told, and no notification is posted.
// The result is true only when both switches were on and one has been turned off.
bool OVCloudSyncManager::repairSwitchesAtLaunch() {
    if (!AppWideSettings::useiCloudFromUserDefaults() || !CloudServiceSettings::cloudSyncEnabled()) {
        return false;
    }
    OV_LOG_WARN(
        "Cloud sync manager: both sync switches were on: iCloud is kept, the cloud service "
        "switch is turned off");
    CloudServiceSettings::setCloudSyncEnabled(false);
    return true;
}

// MARK: Switching

int64_t OVCloudSyncManager::serviceType() const {
    const auto current = engines();
    // Asked first, so with both switches on the answer is iCloud, the same one that
    // `repairSwitchesAtLaunch` keeps.
    if (iCloudEnabled(*current)) {
        return kServiceICloud;
    }
    return cloudEnabled(*current) ? kServiceCloud : kServiceNone;
}

// Leaving iCloud goes through `turnOffCloudKitSync`; everything else, including choosing iCloud
// while it is already on, switches directly. In both branches the completion gets true and no
// error.
void OVCloudSyncManager::setServiceType(int64_t type, CompletionBlock completionBlock) {
    OV_LOG_INFO("Cloud sync manager: set service type: " + std::to_string(type));
    if (type != kServiceICloud && iCloudEnabled(*engines())) {
        {
            std::lock_guard lock(pendingMutex_);
            newServiceType_ = type;
            setServiceTypeCompletionBlock_ = std::move(completionBlock);
        }
        // Called after the inner scope has released `pendingMutex_`, because `turnOffCloudKitSync`
        // locks it again.
        turnOffCloudKitSync();
        return;
    }
    setServiceType(type);
    if (completionBlock) {
        completionBlock(true, std::nullopt);
    }
}

void OVCloudSyncManager::setServiceType(int64_t type, std::function<void()> completion) {
    // Adapts a completion without arguments to the form above. The lambda's two parameters make
    // this call pick the `CompletionBlock` overload and not this one again.
    setServiceType(type, [completion = std::move(completion)](bool, const std::optional<fnd::Error>&) {
        if (completion) {
            completion();
        }
    });
}

// The step that sets the switches; the other two overloads end up here. A type outside the three
// known ones changes no switch, yet the notification is still posted.
void OVCloudSyncManager::setServiceType(int64_t type) {
    if (type == kServiceNone || type == kServiceICloud || type == kServiceCloud) {
        const auto current = engines();
        auto manager = current->iCloud ? current->iCloud() : nullptr;
        auto engine = current->cloud ? current->cloud() : nullptr;
        // Goes through the live manager when there is one, so that it learns of the change;
        // otherwise only the stored setting is written. `setCloud` does the same for the other
        // side.
        const auto setICloud = [&](bool enabled) {
            if (manager) {
                manager->setEnabled(enabled);
            } else {
                AppWideSettings::setUseiCloudFromUserDefaults(enabled);
            }
        };
        const auto setCloud = [&](bool enabled) {
            if (engine) {
                engine->setEnabled(enabled);
            } else {
                CloudServiceSettings::setCloudSyncEnabled(enabled);
            }
        };
        {
            // Both switches reach the settings file in one write. The one going off goes
            // first, so that not even the settings in memory hold both on.
            SettingsStores::InnerWriteBatch oneWrite;
            if (type == kServiceICloud) {
                setCloud(false);
                setICloud(true);
            } else {
                // Covers both remaining types. For `kServiceCloud` iCloud goes off and then the
                // cloud service on; for `kServiceNone` the comparison is false and both end up
                // off.
                setICloud(false);
                setCloud(type == kServiceCloud);
            }
        }
        // Runs after the batch's scope has ended. The mirrored budget-period keys are removed only
        // when sync is turned off altogether; a change from one service to the other leaves them
        // in place.
        if (type == kServiceNone) {
            cleanNSUbiquitousKeyValueStore();
            unregisterForRemoteNotifications();
        } else {
            registerForRemoteNotifications();
        }
    }
    postChangedNotification();
}

void OVCloudSyncManager::turnOffCloudKitSync() {
    int64_t type = kServiceNone;
    CompletionBlock block;
    {
        // Target and completion are copied out and the lock released before either is used, so the
        // completion may itself start another switch or call `newServiceType` without blocking on
        // this mutex.
        std::lock_guard lock(pendingMutex_);
        type = newServiceType_;
        block = setServiceTypeCompletionBlock_;
    }
    setServiceType(type);
    if (block) {
        block(true, std::nullopt);
    }
}

// The target parked by the latest switch away from iCloud. A direct switch does not touch it, so
// this is not the current service; ask `serviceType` for that.
int64_t OVCloudSyncManager::newServiceType() const {
    std::lock_guard lock(pendingMutex_);
    return newServiceType_;
}

void OVCloudSyncManager::registerForRemoteNotifications() {
    un::RemoteNotifications::registerForRemoteNotifications();
}

void OVCloudSyncManager::unregisterForRemoteNotifications() {
    un::RemoteNotifications::unregisterForRemoteNotifications();
}

void OVCloudSyncManager::cleanNSUbiquitousKeyValueStore() {
    const auto current = engines();
    auto store = current->keyValueStore ? current->keyValueStore() : nullptr;
    if (!store) {
        return;
    }
    for (const auto& [key, value] : store->dictionaryRepresentation()) {
        if (!ssw::isBudgetPeriodKey(key)) {
            continue;
        }
        OV_LOG(kLogFlagInfo, kOVLogContextOnlineBanking,
               "Remove NSUbiquitousKeyValueStore key = " + key);
        store->removeObjectForKey(key);
    }
}

void OVCloudSyncManager::postChangedNotification() {
    // The main queue does the posting, whichever thread made the switch. The weak pointer does not
    // keep the manager alive until then: if it is gone, the notification goes out with a null
    // object. `weak_from_this` gives a usable pointer only when a `shared_ptr` owns the manager,
    // as `sharedInstance` arranges.
    std::weak_ptr<fnd::Object> weak = weak_from_this();
    fnd::DispatchQueue::main().async([weak] {
        fnd::NotificationCenter::defaultCenter().post(
            std::string(notifications::kOVCloudSyncManagerServiceTypeChangedNotification),
            weak.lock());
    });
}

std::string OVCloudSyncManager::activeSyncServiceTypeName() const {
    // Read once, so both comparisons below judge the same answer even if a switch happens in
    // between.
    const int64_t type = serviceType();
    if (type == kServiceCloud) {
        return "Orvane";
    }
    return type != kServiceNone ? "iCloud" : localizedText("DisabledTitle");
}

// MARK: Profile changes and the journal

void OVCloudSyncManager::forwardProfileChange(const std::shared_ptr<UserAccount>& profile,
                                              uint64_t action) {
    const auto current = engines();
    // Each engine is asked on its own: with both switches on (before the launch's repair),
    // both take the change.
    if (iCloudEnabled(*current)) {
        if (auto manager = current->iCloud ? current->iCloud() : nullptr) {
            // For iCloud, any action that is neither add nor edit counts as a deletion. The cloud
            // engine below gets the action code as it is.
            if (action == OVCSyncManager::kActionAdd) {
                manager->addAccount(profile);
            } else if (action == OVCSyncManager::kActionEdit) {
                manager->editAccount(profile);
            } else {
                manager->deleteAccount(profile);
            }
        }
    }
    if (cloudEnabled(*current)) {
        if (auto engine = current->cloud ? current->cloud() : nullptr) {
            engine->syncAccount(profile, action);
        }
    }
}

void OVCloudSyncManager::addAccount(const std::shared_ptr<UserAccount>& profile) {
    forwardProfileChange(profile, OVCSyncManager::kActionAdd);
}

void OVCloudSyncManager::editAccount(const std::shared_ptr<UserAccount>& profile) {
    forwardProfileChange(profile, OVCSyncManager::kActionEdit);
}

void OVCloudSyncManager::deleteAccount(const std::shared_ptr<UserAccount>& profile) {
    forwardProfileChange(profile, OVCSyncManager::kActionDelete);
}

// Only iCloud takes entries by this route. With iCloud off, or without a manager, nothing is sent
// and `saveCompletionHandler` is not called.
void OVCloudSyncManager::sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                                  std::function<void()> saveCompletionHandler) {
    const auto current = engines();
    if (!iCloudEnabled(*current)) {
        return;
    }
    if (auto manager = current->iCloud ? current->iCloud() : nullptr) {
        manager->sendSync(entry, accountPrimaryKey, std::move(saveCompletionHandler));
    }
}

// MARK: Sharing

std::shared_ptr<OVCSyncManager> OVCloudSyncManager::sharingEngine() const {
    const auto current = engines();
    // The gate for the sharing queries: the cloud service must be on and iCloud off, so with both
    // on there is no sharing, in line with `serviceType`. Null also comes back when the settings
    // say on but no engine is there, so callers must check the result.
    if (iCloudEnabled(*current) || !cloudEnabled(*current)) {
        return nullptr;
    }
    return current->cloud ? current->cloud() : nullptr;
}

// The names do not line up with the engine's: this asks for its `getSharedProfiles`, while
// `getSharedProfiles` below asks for `getSharedByOwnerProfiles`. Without an engine the list is
// empty, which looks the same as having no such profiles.
std::vector<std::shared_ptr<UserAccount>> OVCloudSyncManager::getSharingProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->getSharedProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
}

std::vector<std::shared_ptr<UserAccount>> OVCloudSyncManager::getInvitedProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->getInvitedProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
}

std::vector<std::shared_ptr<UserAccount>> OVCloudSyncManager::getOwningProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->getOwnedProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
}

std::vector<std::shared_ptr<UserAccount>> OVCloudSyncManager::getSharedProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->getSharedByOwnerProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
}

std::vector<std::shared_ptr<UserAccount>> OVCloudSyncManager::getAllProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->getAllProfiles() : std::vector<std::shared_ptr<UserAccount>>{};
}

uint64_t OVCloudSyncManager::numberOfInvitedUsersAllProfiles() const {
    auto engine = sharingEngine();
    return engine ? engine->numberOfInvitedUsersAllProfiles() : 0;
}

std::string OVCloudSyncManager::sharingInfoStringForProfile(
    const std::shared_ptr<UserAccount>& profile, bool forSyncSettings) const {
    auto engine = sharingEngine();
    return engine ? engine->sharedInfoStringForProfile(profile, forSyncSettings) : std::string();
}

std::vector<std::shared_ptr<OVCUser>> OVCloudSyncManager::otherSharingUsersForProfile(
    const std::shared_ptr<UserAccount>& profile) const {
    // A null profile skips the engine and gives an empty list, so `hasSharingUsersForProfile`
    // answers false for it.
    auto engine = profile ? sharingEngine() : nullptr;
    return engine ? engine->otherSharedUsersForProfile(profile)
                  : std::vector<std::shared_ptr<OVCUser>>{};
}

bool OVCloudSyncManager::hasSharingUsersForProfile(const std::shared_ptr<UserAccount>& profile) const {
    return !otherSharingUsersForProfile(profile).empty();
}

bool OVCloudSyncManager::isCurrentProfileShared() const {
    auto engine = sharingEngine();
    auto list = engine ? engine->profileList() : nullptr;
    // The profile in question is the list's last account. If there is none, or it is not a
    // `UserAccount`, the cast gives null and the answer is false.
    auto last = list ? std::dynamic_pointer_cast<UserAccount>(list->lastAccount()) : nullptr;
    return last && hasSharingUsersForProfile(last);
}

bool OVCloudSyncManager::isInvitedProfile(const std::string& profilePrimaryKey) const {
    auto engine = sharingEngine();
    return engine && engine->isInvitedProfile(profilePrimaryKey);
}

// Without a sharing engine nobody counts as owner, not even of a local profile. With one, an owner
// the store cannot name is taken to be the user.
bool OVCloudSyncManager::isProfileOwner(const std::shared_ptr<UserAccount>& profile) const {
    auto engine = profile ? sharingEngine() : nullptr;
    if (!engine) {
        return false;
    }
    auto owner = engine->store() ? engine->store()->fetchOwnerForProfileID(profile->primaryKey())
                                 : nullptr;
    if (!owner) {
        // A profile the service does not know yet is the user's own.
        return true;
    }
    const auto me = engine->signedInUserId();
    // Both ids must be present before they are compared, since two empty optionals would otherwise
    // be equal and make a signed-out user the owner.
    return owner->userId() && me && *owner->userId() == *me;
}

std::shared_ptr<User> OVCloudSyncManager::getTransactionUserById(
    const std::optional<std::string>& userId, bool showCurrent) const {
    auto engine = sharingEngine();
    return engine ? engine->getTransactionUserById(userId, showCurrent) : nullptr;
}

// Finds the signed-in user's record in the open database, or makes it from the cloud store's copy.
// Null means that a piece is lacking: the engine, a signed-in id, an open database, its user
// logic, or the cloud store's record.
std::shared_ptr<User> OVCloudSyncManager::currentProfileUser() const {
    auto engine = sharingEngine();
    const auto me = engine ? engine->signedInUserId() : std::nullopt;
    if (!me || me->empty()) {
        return nullptr;
    }
    auto open = engine->openDatabase();
    auto users = open ? open->getLogic<UserLogic>() : nullptr;
    if (!users) {
        return nullptr;
    }
    // Two callers asking at once (the editor and an import) add the record once.
    std::lock_guard lock(currentUserMutex_);
    // The look-up and the add below stay under one lock; released in between, it would let two
    // callers both find nothing and both add.
    if (auto known = std::dynamic_pointer_cast<User>(users->getObject(*me))) {
        return known;
    }
    auto cloudUser = engine->store() ? engine->store()->fetchUserWithUserID(me) : nullptr;
    if (!cloudUser) {
        return nullptr;
    }
    auto made = User::create();
    // The record's key is the service's user id, which is what lets the look-up above find it the
    // next time.
    made->setPrimaryKey(*me);
    made->setName(cloudUser->name().value_or(""));
    // A record that could not be added is not handed out, so a caller never gets a user the
    // database does not hold.
    if (auto added = users->addObject(made); !added.ok()) {
        OV_LOG_ERROR("Cloud sync manager: the signed-in user's record could not be added: " +
                     added.error().localizedDescription());
        return nullptr;
    }
    return made;
}

std::optional<std::string> OVCloudSyncManager::currentProfileOwnerId() const {
    auto engine = sharingEngine();
    auto list = engine ? engine->profileList() : nullptr;
    auto last = list ? list->lastAccount() : nullptr;
    // A non-null `last` came from the engine's own list, so `engine` is not null here and only its
    // store needs checking.
    if (!last || !engine->store()) {
        return std::nullopt;
    }
    auto owner = engine->store()->fetchOwnerForProfileID(last->primaryKey());
    return owner ? owner->userId() : std::nullopt;
}

bool OVCloudSyncManager::isSyncAvailableForProfile(const std::shared_ptr<UserAccount>& profile) const {
    auto engine = profile ? sharingEngine() : nullptr;
    // Fills in the owner only where the profile has none, so one already set is kept and the store
    // is not asked again. This changes the profile passed in, even though the method is const.
    if (engine && engine->store() && !profile->ownerUser()) {
        profile->setOwnerUser(engine->store()->fetchOwnerForProfileID(profile->primaryKey()));
    }
    return true;
}

void OVCloudSyncManager::loadSharingUsersForProfile(const std::shared_ptr<UserAccount>& /*profile*/,
                                                    const std::function<void()>& completionBlock) const {
    // Runs on the calling thread, before this method returns.
    if (completionBlock) {
        completionBlock();
    }
}

}  // namespace orv
