#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/model/Sync.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace fnd {
class UbiquitousKeyValueStore;
}

namespace orv {

class CloudKitSyncManager;
class OVCSyncManager;
class OVCUser;
class User;
class UserAccount;

// The one place that says which sync service is active, and the one door through which profile
// changes reach it. The service is never stored here: it is derived on every call from the two
// engines' switches, "useiCloud" (the iCloud engine's) and "OVCSync_enabled" (the cloud
// service engine's), iCloud first. A change writes both switches in one write of the app-wide
// settings file, so no crash leaves one written without the other, registers or unregisters
// remote notifications and posts "OVCloudSyncManagerServiceTypeChangedNotification" (this
// object, no user info) on a later turn of the main queue, also for a type it does not know.
//
// Every sharing question is the cloud engine's and is answered only while the cloud service is
// active (2); under iCloud or no sync the answers are empty, NO, nil or 0.
//
// The operations run on the caller's thread; the ledger's logic objects and imports ask the
// sharing questions from their own queues.
class OVCloudSyncManager : public CloudSyncServiceSwitching, public fnd::Object {
public:
    using CompletionBlock = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    // What the switch reads and drives, each asked at every use. An engine that is not made
    // yet (the iCloud one before the launch, the cloud one while the cloud services are not
    // configured) leaves its switch to the app-wide settings alone.
    struct Engines {
        std::function<std::shared_ptr<CloudKitSyncManager>()> iCloud;
        std::function<std::shared_ptr<OVCSyncManager>()> cloud;
        // The iCloud key-value store the budget periods are mirrored through.
        std::function<std::shared_ptr<fnd::UbiquitousKeyValueStore>()> keyValueStore;
    };

    // The process's switch, made on first use (thread-safely) and never released: the iCloud
    // engine's shared manager, no cloud engine until `setEngines` names one, the default
    // key-value store.
    static std::shared_ptr<OVCloudSyncManager> sharedInstance();
    explicit OVCloudSyncManager(Engines engines);

    // Replaces what the switch reads and drives (the program, at start-up).
    void setEngines(Engines engines);

    // At launch, before either engine starts: both switches on (left by an older build, or by
    // a crash between two writes of one) are repaired to iCloud with the cloud switch off, with
    // a WARN line. True when it repaired.
    static bool repairSwitchesAtLaunch();

    // MARK: Switching

    int64_t serviceType() const override;
    // Applies the type, then calls the block exactly once, within the call, with success and no
    // error. Leaving iCloud goes through `newServiceType` and the stored block
    // (`turnOffCloudKitSync`).
    void setServiceType(int64_t type, CompletionBlock completionBlock);
    // The engine's form: the completion (when given) after the change.
    void setServiceType(int64_t type, std::function<void()> completion) override;
    // Applies the type at once.
    void setServiceType(int64_t type);
    // Applies `newServiceType` and calls the stored block (kept after the call) with success.
    void turnOffCloudKitSync();
    int64_t newServiceType() const;

    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications();
    // Removes every key of the iCloud key-value store whose name contains "budgetPeriod",
    // "budgetPeriodBeginDate" or "budgetPBD"; the store is not asked to synchronise.
    void cleanNSUbiquitousKeyValueStore();
    void postChangedNotification();
    // "Orvane" for 2, "iCloud" for any other non-zero type, the localised "DisabledTitle" for 0.
    std::string activeSyncServiceTypeName() const;

    // MARK: Profile changes and the journal

    // To each enabled engine: the iCloud engine's own operation, then the cloud engine's
    // `syncAccount` with 1 (add), 2 (edit) or 3 (delete).
    void addAccount(const std::shared_ptr<UserAccount>& profile);
    void editAccount(const std::shared_ptr<UserAccount>& profile);
    void deleteAccount(const std::shared_ptr<UserAccount>& profile);
    // To the iCloud engine while its switch is on; otherwise nothing happens and the handler is
    // not called (the cloud engine reads the journal itself).
    void sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                  std::function<void()> saveCompletionHandler);

    // MARK: Sharing (the cloud engine's, only under 2)

    std::vector<std::shared_ptr<UserAccount>> getSharingProfiles() const;
    std::vector<std::shared_ptr<UserAccount>> getInvitedProfiles() const;
    std::vector<std::shared_ptr<UserAccount>> getOwningProfiles() const;
    std::vector<std::shared_ptr<UserAccount>> getSharedProfiles() const;
    std::vector<std::shared_ptr<UserAccount>> getAllProfiles() const;
    uint64_t numberOfInvitedUsersAllProfiles() const;
    std::string sharingInfoStringForProfile(const std::shared_ptr<UserAccount>& profile,
                                            bool forSyncSettings) const;
    std::vector<std::shared_ptr<OVCUser>> otherSharingUsersForProfile(
        const std::shared_ptr<UserAccount>& profile) const;
    bool hasSharingUsersForProfile(const std::shared_ptr<UserAccount>& profile) const;
    // Whether the last opened profile has sharing users; NO when none was opened.
    bool isCurrentProfileShared() const;
    // Whether another user owns the profile of that key.
    bool isInvitedProfile(const std::string& profilePrimaryKey) const;
    // YES for a profile without a stored owner, else whether the signed-in user owns it.
    bool isProfileOwner(const std::shared_ptr<UserAccount>& profile) const;
    std::shared_ptr<User> getTransactionUserById(const std::optional<std::string>& userId,
                                                 bool showCurrent) const;
    // The open profile's record of the signed-in user: found by id, else made once from the
    // cloud user of that id; none when neither knows the user.
    std::shared_ptr<User> currentProfileUser() const;
    // The owner's user id of the last opened profile; none without one.
    std::optional<std::string> currentProfileOwnerId() const;
    // YES for every profile; under 2 a profile without an owner first gets the stored one.
    bool isSyncAvailableForProfile(const std::shared_ptr<UserAccount>& profile) const;
    // Calls the block at once; nothing is loaded.
    void loadSharingUsersForProfile(const std::shared_ptr<UserAccount>& profile,
                                    const std::function<void()>& completionBlock) const;

    std::string className() const override { return "OVCloudSyncManager"; }

private:
    std::shared_ptr<const Engines> engines() const;
    // The switches as the engines hold them (the settings alone for an engine not made).
    bool iCloudEnabled(const Engines& engines) const;
    bool cloudEnabled(const Engines& engines) const;
    // A profile change (1 add, 2 edit, 3 delete) to each enabled engine.
    void forwardProfileChange(const std::shared_ptr<UserAccount>& profile, uint64_t action);
    // The cloud engine while the cloud service is the active one; none otherwise.
    std::shared_ptr<OVCSyncManager> sharingEngine() const;

    mutable std::mutex enginesMutex_;
    std::shared_ptr<const Engines> engines_;

    mutable std::mutex pendingMutex_;
    int64_t newServiceType_ = kServiceNone;
    CompletionBlock setServiceTypeCompletionBlock_;

    // One lookup-and-add of the signed-in user's record at a time.
    mutable std::mutex currentUserMutex_;
};

}  // namespace orv
