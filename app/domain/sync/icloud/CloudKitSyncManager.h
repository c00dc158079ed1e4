#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/journal/JournalHooks.h"
#include "app/domain/sync/icloud/DataStateObject.h"
#include "app/domain/sync/icloud/HandledSyncRecords.h"
#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Record.h"
#include "platform/cloudkit/ServerChangeToken.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace fnd {
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace ck {
class Container;
class Database;
class Notification;
class QueryNotification;
}  // namespace ck

namespace orv {

class AccountDataProvider;
class ArrayFile;
class BackgroundTaskManager;
class DatabaseProvider;
class CloudKitSyncDispatcher;
class DictionaryFile;
class QueryRecordsOperation;
class UserAccount;
class UserAccountSyncLogic;

// The iCloud channel of one process: whether iCloud sync is on and usable, which iCloud user is
// signed in, the queues, the two state files and the per-profile send dispatchers. Six data
// states drive the channel; each starts its kind of work when it needs an update and hands over
// when it is ready (the chain: account status, user record id, remote changes, profiles,
// private records; subscriptions apart).
//
// The program makes one at start-up (`setSharedInstance`); tests make their own with `make`.
// The manager is the journal's `JournalCloudSending`: every journal entry of a profile reaches
// `sendSync`, which routes it into the profile's queue file.
//
// Log lines begin "CloudKitSyncManager: " and go to the general log.
//
// fnd::Object already derives from std::enable_shared_from_this<fnd::Object>; a second such base
// would leave both unset (make_shared finds neither unambiguously), so the manager reaches
// itself through the object's one and answers its own type here.
class CloudKitSyncManager : public fnd::Object,
                            public fnd::KeyValueObservable,
                            public JournalCloudSending {
public:
    // What the manager is made over. Every member left empty takes the process's own.
    struct Configuration {
        // The container whose private database the channel uses (none:
        // `CKContainer::defaultOrvaneContainer`).
        std::shared_ptr<ck::Container> container;
        // The folder of ".profileInfos.plist" and ".privateSyncRecordIDs.plist" (none: the
        // documents folder).
        std::optional<std::filesystem::path> documentsFolder;
        // The identifier of this device, written into every record ("deviceID").
        std::string deviceID;
        // The background tasks the state and queue files save inside (none: the shared one).
        std::shared_ptr<BackgroundTaskManager> backgroundTasks;
        // The profile list, with the open profile and the profile store (none: the shared
        // provider, looked up at each use).
        std::shared_ptr<AccountDataProvider> profileList;
        // The pause each profile's dispatcher takes before it starts a batch, in seconds (none:
        // kDispatcherPause): it spaces the requests a busy queue makes of the service.
        std::optional<double> dispatcherPause;
    };

    static constexpr const char* kProfileInfosFileName = ".profileInfos.plist";
    static constexpr const char* kPrivateSyncRecordIDsFileName = ".privateSyncRecordIDs.plist";
    // Keys of a profile's entry in ".profileInfos.plist".
    static constexpr const char* kOldPartlyObjectsDataKey = "oldPartlyObjectsData";
    static constexpr const char* kLastProcessedPrivateSyncDateKey = "lastProcessedPrivateSyncDate";
    static constexpr const char* kLastSyncDateKey = "lastSyncDate";
    static constexpr const char* kLastCopiedToPrivateSyncDateKey = "lastCopiedToPrivateSyncDate";
    static constexpr const char* kDeletedProfilesKey = "deletedProfiles";
    static constexpr const char* kLastDateOfDeleteDownloadedShareDataFromPublicKey =
        "lastDateOfDeleteDownloadedShareDataFromPublic";
    // Posted (no object) whenever the synchronisation state is refreshed while active.
    static constexpr const char* kCloudKitUpdateStateAndAvailableNotification =
        "CloudKitUpdateStateAndAvailable";
    // The key-value observation name of `cloudKitSyncStatus`.
    static constexpr const char* kCloudKitSyncStatusKey = "cloudKitSyncStatus";
    // How long a batch waits when the manager is not active or no user is known, in seconds.
    static constexpr double kRetryDelay = 5;
    // The dispatchers' pause before a batch unless the configuration names another, in seconds.
    static constexpr double kDispatcherPause = 0.1;

    // The process's manager; none before the program made it.
    static std::shared_ptr<CloudKitSyncManager> sharedInstance();
    static void setSharedInstance(std::shared_ptr<CloudKitSyncManager> manager);
    // A new manager: queues, files, observers and the six states; no work starts.
    static std::shared_ptr<CloudKitSyncManager> make(Configuration configuration = {});

    ~CloudKitSyncManager() override;
    CloudKitSyncManager(const CloudKitSyncManager&) = delete;
    CloudKitSyncManager& operator=(const CloudKitSyncManager&) = delete;

    std::string className() const override { return "CloudKitSyncManager"; }

    std::shared_ptr<CloudKitSyncManager> shared_from_this() {
        return std::static_pointer_cast<CloudKitSyncManager>(fnd::Object::shared_from_this());
    }
    // Empty while the manager is being destroyed.
    std::weak_ptr<CloudKitSyncManager> weak_from_this() {
        return std::static_pointer_cast<CloudKitSyncManager>(fnd::Object::weak_from_this().lock());
    }

    // MARK: Properties

    const std::shared_ptr<ck::Container>& container() const { return container_; }
    const std::shared_ptr<ck::Database>& privateDatabase() const { return privateDatabase_; }
    const std::string& deviceID() const { return deviceID_; }
    double dispatcherPause() const { return dispatcherPause_; }
    // 0 could not determine, 1 available, 2 restricted, 3 no account (0 while a query runs).
    int64_t accountStatus() const;
    std::optional<ck::RecordID> userRecordID() const;
    void setUserRecordID(std::optional<ck::RecordID> recordID);
    // The signed-in user's record name, "" when none.
    std::string userRecordName() const;
    bool isDataProviderLoaded() const;

    const std::shared_ptr<fnd::OperationQueue>& operationQueue() const { return operationQueue_; }
    const std::shared_ptr<fnd::OperationQueue>& profilesOperationQueue() const {
        return profilesOperationQueue_;
    }
    const std::shared_ptr<fnd::OperationQueue>& notificationOperationQueue() const {
        return notificationOperationQueue_;
    }
    const std::shared_ptr<fnd::OperationQueue>& processPrivateOperationQueue() const {
        return processPrivateOperationQueue_;
    }
    const std::shared_ptr<fnd::OperationQueue>& clearOperationQueue() const {
        return clearOperationQueue_;
    }
    const std::shared_ptr<DictionaryFile>& profileInfos() const { return profileInfos_; }
    const std::shared_ptr<ArrayFile>& privateSyncRecordIDs() const { return privateSyncRecordIDs_; }
    std::shared_ptr<ck::QueryNotification> remoteNotification() const;
    void setRemoteNotification(std::shared_ptr<ck::QueryNotification> notification);

    const std::shared_ptr<DataStateObject>& accountStatusState() const {
        return accountStatusState_;
    }
    const std::shared_ptr<DataStateObject>& userRecordIDState() const { return userRecordIDState_; }
    const std::shared_ptr<DataStateObject>& profilesSynchronizationState() const {
        return profilesSynchronizationState_;
    }
    const std::shared_ptr<DataStateObject>& privateSyncRecordsState() const {
        return privateSyncRecordsState_;
    }
    const std::shared_ptr<DataStateObject>& privateSubscriptionsState() const {
        return privateSubscriptionsState_;
    }
    const std::shared_ptr<DataStateObject>& fetchNotificationChangesState() const {
        return fetchNotificationChangesState_;
    }

    // MARK: Switch and availability

    // The app-wide iCloud switch.
    bool isEnabled() const;
    // Stores the switch; its change notification turns the channel on or off.
    void setEnabled(bool enabled);
    bool isAvailable() const;
    bool isActive() const;
    void turnOnCloudKitSync();
    void turnOffCloudKitSync();
    // At the end of the process: no further work starts (the states stop reacting, the manager
    // is not available, no batch is sent) and queued operations are cancelled; the queue files
    // keep their items for the next start. Work already on the network ends by itself.
    void shutDown();
    bool isShutDown() const { return shutDown_.load(); }

    // MARK: Profiles

    // The configured profile list, else the shared one; none before the program opened it.
    std::shared_ptr<AccountDataProvider> profileList() const;
    // The open profile's provider (with a live connection), none without one.
    std::shared_ptr<DatabaseProvider> openProfileProvider() const;
    // The profile store of the profile list, none without one.
    std::shared_ptr<UserAccountSyncLogic> profileStore() const;

    void addAccount(const std::shared_ptr<UserAccount>& profile);
    void editAccount(const std::shared_ptr<UserAccount>& profile);
    void deleteAccount(const std::shared_ptr<UserAccount>& profile);
    void sendDefaultCurrency() override;
    bool isLastAccount(const std::shared_ptr<UserAccount>& profile) const;

    // The profile's dispatcher, made on first use; none for a key that names no profile folder.
    std::shared_ptr<CloudKitSyncDispatcher> syncDispatcherForAccountPK(const std::string& key);
    // Empties the profile's queue and forgets its dispatcher.
    void stopSyncDispatcherForAccountPK(const std::string& key);
    // The dispatchers made so far, by profile key.
    std::map<std::string, std::shared_ptr<CloudKitSyncDispatcher>> accountSyncDispatchers();

    // MARK: Per-profile state (".profileInfos.plist")

    // "<primary key>.<user record name>".
    std::string profileIDForProfilePrimaryKey(const std::string& primaryKey) const;
    std::vector<fnd::ArchiveValue> oldPartlyObjectsForProfileID(const std::string& profileID);
    void setOldPartlyObjects(const std::vector<fnd::ArchiveValue>& objects,
                             const std::string& profileID);
    std::optional<fnd::Date> lastProcessedPrivateSyncDateForProfileID(const std::string& profileID);
    void setLastProcessedPrivateSyncDate(std::optional<fnd::Date> date,
                                         const std::string& profileID);
    std::optional<fnd::Date> lastSyncDateForProfileID(const std::string& profileID);
    void setLastSyncDate(std::optional<fnd::Date> date, const std::string& profileID);
    void setLastCopiedToPrivateSyncDate(std::optional<fnd::Date> date,
                                        const std::string& profileID);
    std::shared_ptr<UserAccount> deletedProfile(const std::string& primaryKey);
    void addDeletedProfile(const std::shared_ptr<UserAccount>& profile);
    void removeDeletedProfile(const std::string& primaryKey);
    void setLastDateOfDeleteDownloadedShareDataFromPublic(std::optional<fnd::Date> date);

    // MARK: The chain

    // Starts the first chained kind of work that needs an update (and the subscriptions when
    // they do), then announces a change of `cloudKitSyncStatus`.
    void updateNeedsUpdate();
    void updateAccountStatus();
    void updateUserRecordID();
    void isCloudKitAvailableDidChange();
    void updateSynchronizationState();
    // The profile pass (CloudKitSyncManagerProfiles.cpp, see "Profile pass" below) and the
    // private-record check (CloudKitSyncManagerReceive.cpp, see "Receiving records" below).
    void synchronizeProfiles();
    void checkPrivateSyncRecordsUpdate();

    // Notification handlers (public so tests can drive them).
    void dataProviderNotificationHandler();
    void applicationDidBecomeActiveNotificationHandler();
    void useFamilySyncNotificationHandler();

    // MARK: Sending journal entries and files

    // Routes one item (a journal entry, a file item or the import record) for the profile.
    void sendSync(const fnd::ArchiveValue& item, const std::string& accountPrimaryKey,
                  std::function<void()> saveCompletionHandler);
    // The journal's entry point.
    void sendSync(const SyncPtr& entry, const std::string& accountPrimaryKey,
                  std::function<void()> saveCompletionHandler) override;
    // The journal's entries are read while the switch is on (isEnabled): off, sendSync only
    // completes them.
    bool readsEntries() const override;
    void sendSyncForProfile(const fnd::ArchiveValue& item,
                            const std::shared_ptr<UserAccount>& profile,
                            std::function<void()> saveCompletionHandler);
    // Action 1 added, 2 changed, 3 removed.
    void syncFileAtPath(const std::string& path, const std::string& accountPK, int64_t action);
    void syncAttachment(const std::string& attachmentName, int64_t action);
    void syncCustomIcon(const std::string& iconName, int64_t action);
    void sendImportDate(std::optional<fnd::Date> date, int64_t count,
                        const std::string& lastItemID);

    // MARK: Profile pass

    // One pass's shared state, handed to every operation the pass starts: the last failure of
    // any of its steps (a later failure replaces an earlier one). The completion step reads it.
    class ProfilePassContext {
    public:
        void setError(fnd::Error error);
        std::optional<fnd::Error> error() const;

    private:
        mutable std::mutex mutex_;
        std::optional<fnd::Error> error_;
    };
    using OperationContext = std::shared_ptr<ProfilePassContext>;
    using CompletionOperation = std::shared_ptr<fnd::Operation>;
    using ProfileRecord = std::shared_ptr<ck::Record>;

    // Whole seconds since 1970 of a date, rounded down; a missing date counts as 0. Every date
    // comparison of the profile pass goes through it.
    static int64_t wholeSeconds(const std::optional<fnd::Date>& date);
    // The date of a record field, none when the field is missing or holds another type.
    static std::optional<fnd::Date> recordDate(const ck::Record& record, const std::string& key);

    // The pass (CloudKitSyncManagerProfiles.cpp): reads every profile record, fetches those of
    // local profiles the query missed, decides per profile and ends the profiles state.
    // Starts a pass or returns at once (not active, or a pass is updating).
    // (Declared in "The chain" above: `synchronizeProfiles`.)

    // CloudKitSyncManagerProfiles.cpp
    // What a pass does about one profile record.
    enum class ProfileOperation {
        None,
        AddLocal,              // `addLocalProfile`
        EditLocal,             // `editLocalProfile`
        ReplaceLocal,          // `replaceLocalProfile`
        DeleteLocal,           // `deleteLocalProfile`
        EditCloud,             // `editCloudProfile`
        ReplaceCloud,          // `replaceCloudProfile`
        DeleteCloud,           // `deleteCloudProfile` with the deleted-profile marker
        RemoveDeletedProfile,  // `removeDeletedProfile`: the marker has done its work
        Merge,                 // `mergeLocalProfile`
        // Not chosen by the table: the upload of a local profile without a record
        // (`addCloudProfile`) and the not-synced items (`loadLocalNotSyncedItemsForProfile`),
        // named so that a pass's steps can be reported by one kind.
        AddCloud,
        LoadNotSyncedItems,
    };
    struct ProfileDecision {
        ProfileOperation operation = ProfileOperation::None;
        // The current profile is synchronised: its not-synced-items folder is applied too.
        bool loadNotSyncedItems = false;
        friend bool operator==(const ProfileDecision&, const ProfileDecision&) = default;
    };
    // The decision for one profile record: `local` is the local profile with the record's
    // "profilePK" (none when missing), `localIsCurrent` whether it is the current profile,
    // `deletedMarker` the deleted-profile marker of that key (read only without a local
    // profile). Dates compare in whole seconds, a missing one (or a field of another type)
    // counting as 0; an "action" that is no number counts as not deleted.
    static ProfileDecision decideProfileOperation(const ck::Record& profileRecord,
                                                  const std::shared_ptr<UserAccount>& local,
                                                  bool localIsCurrent,
                                                  const std::shared_ptr<UserAccount>& deletedMarker);
    // The "profilePK" of a profile record, "" when it holds no text.
    static std::string profilePrimaryKeyOfRecord(const ck::Record& profileRecord);

    // Upload (CloudKitSyncManagerUpload.cpp).
    void addCloudProfile(const std::shared_ptr<UserAccount>& profile,
                         const CompletionOperation& completionOperation,
                         const OperationContext& operationContext);
    // None when the profile is missing or the profile id is empty.
    ProfileRecord profileRecordWithProfile(const std::shared_ptr<UserAccount>& profile,
                                           const std::string& profileID,
                                           const std::vector<ProfileRecord>& baseFileRecords);
    // None unless the ids and the relative path are non-empty and the file can be read.
    static ProfileRecord fileRecordWithProfileID(const std::string& profileID,
                                                 const std::string& senderID,
                                                 const std::string& relativePath,
                                                 const std::filesystem::path& fileURL,
                                                 fnd::Error* error);
    // A new folder named by a UUID inside the temporary folder; none on failure.
    static std::optional<std::filesystem::path> createTempPath(fnd::Error* error);
    static bool copyAndAddContentPathsOfDirectoryAtPath(
        const std::filesystem::path& source, const std::filesystem::path& destination,
        std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& copies,
        fnd::Error* error);
    static bool addContentPathsOfDirectoryAtPath(const std::filesystem::path& folder,
                                                 std::vector<std::filesystem::path>& files,
                                                 bool searchInSubDirectories, fnd::Error* error);
    static bool needsSkipContent(const std::string& entryName);
    void createSyncForAttachmentsAndCustomIconsForProfile(
        const std::shared_ptr<UserAccount>& profile);
    // The keyed archive of a profile record's "object": "profile", and "settings"
    // {"defaultCurrencyKey"} when `withSettings` (the current profile).
    fnd::Data profileArchiveData(const std::shared_ptr<UserAccount>& profile, bool withSettings);

    // The cloud side (CloudKitSyncManagerCloudProfiles.cpp).
    void editCloudProfile(const std::shared_ptr<UserAccount>& profile,
                          const ProfileRecord& profileRecord,
                          const CompletionOperation& completionOperation,
                          const OperationContext& operationContext);
    void replaceCloudProfile(const std::shared_ptr<UserAccount>& profile,
                             const ProfileRecord& profileRecord,
                             const CompletionOperation& completionOperation,
                             const OperationContext& operationContext);
    void deleteCloudProfile(const std::shared_ptr<UserAccount>& deletedProfile,
                            const ProfileRecord& profileRecord,
                            const CompletionOperation& completionOperation,
                            const OperationContext& operationContext);
    void deleteSyncRecordsForProfileID(const std::string& profileID,
                                       const ProfileRecord& profileRecord,
                                       std::optional<ck::QueryCursor> queryCursor,
                                       const CompletionOperation& completionOperation);

    // The local side (CloudKitSyncManagerLocalProfiles.cpp).
    void addLocalProfile(const ProfileRecord& profileRecord,
                         const CompletionOperation& completionOperation,
                         const OperationContext& operationContext);
    void editLocalProfile(const std::shared_ptr<UserAccount>& profile,
                          const ProfileRecord& profileRecord,
                          const CompletionOperation& completionOperation,
                          const OperationContext& operationContext);
    void replaceLocalProfile(const std::shared_ptr<UserAccount>& profile,
                             const ProfileRecord& profileRecord,
                             const CompletionOperation& completionOperation,
                             const OperationContext& operationContext);
    void deleteLocalProfile(const std::shared_ptr<UserAccount>& profile,
                            const ProfileRecord& profileRecord,
                            const CompletionOperation& completionOperation,
                            const OperationContext& operationContext);
    static void copyPropertiesFromAccount(const UserAccount& source, UserAccount& destination);
    // The profile folder's path of a file record's "path" (Base64 of UTF-8), none when the
    // path is absolute, has a ".." component, holds NUL or a backslash, is not UTF-8, or does
    // not name a file strictly inside the folder.
    static std::optional<std::filesystem::path> destinationForRecordPath(
        const std::filesystem::path& profileFolder, const std::string& base64Path);
    // Replacing a profile folder as a whole, as restores do (BackupRecovery finishes or undoes
    // a swap a crash cut off): a new empty folder beside the profile folder with the restore's
    // staging name, filled by the caller, then put in place by renames (the profile folder
    // aside, the staging folder in, the parent synced, the old folder removed). A failed swap
    // leaves the profile folder as it was and removes the staging folder.
    static std::optional<std::filesystem::path> makeProfileStagingFolder(
        const std::filesystem::path& profileFolder, fnd::Error* error);
    static bool swapProfileFolder(const std::filesystem::path& stagingFolder,
                                  const std::filesystem::path& profileFolder, fnd::Error* error);

    // Merge and not-synced items (CloudKitSyncManagerMerge.cpp).
    void mergeLocalProfile(const std::shared_ptr<UserAccount>& profile,
                           const ProfileRecord& profileRecord,
                           const CompletionOperation& completionOperation,
                           const OperationContext& operationContext);
    void loadLocalNotSyncedItemsForProfile(const std::shared_ptr<UserAccount>& profile,
                                           const CompletionOperation& completionOperation);
    std::filesystem::path localNotSyncedItemsDirectoryPath(
        const std::shared_ptr<UserAccount>& profile);
    // What a merge does, from the local profile and the record's "changeDate" in whole
    // seconds: put the cloud's files in place (never synchronised nor downloaded), save the
    // record with the local settings (they are newer and were sent before), take the cloud's
    // settings (they are newer, or the local ones were never sent).
    struct MergeFlags {
        bool firstMerge = false;
        bool saveRecord = false;
        bool takeCloudSettings = false;
    };
    static MergeFlags mergeFlags(const UserAccount& profile,
                                 const std::optional<fnd::Date>& changeDate);

    // MARK: Status and diagnostics

    std::string cloudKitSyncStatus();
    std::string userFeedbackTehnicalInformation();
    void resetPrivateCheckDate();
    bool isCurrentProfile(const std::string& primaryKey) const;

    // MARK: Subscriptions and pushes

    static constexpr const char* kPreviousServerChangeTokenKey = "PreviousServerChangeToken";
    static constexpr const char* kSubscriptionIDsBySubscriptionKeyKey =
        "CKSubscriptionIDsBySubscriptionKey";

    // Keys of the record fields a push may carry for the check of a received transaction.
    static constexpr const char* kNotificationItemIDKey = "itemID";
    static constexpr const char* kNotificationSyncModificationDateKey = "syncModificationDate";

    // What the application opens for the push it was opened with: an account (of a
    // transaction of a system kind) or a transaction in its editor. The shell registers it;
    // both run on the main queue.
    struct RemoteNotificationOpening {
        std::function<void(const fnd::ObjectPtr& account)> openBalance;
        std::function<void(const fnd::ObjectPtr& transaction)> editTransaction;
    };
    void setRemoteNotificationOpening(RemoteNotificationOpening opening);

    // How ".privateSyncRecordIDs.plist" holds a record id: {"recordName", "zoneName"}.
    static fnd::ArchiveValue archiveValueForRecordID(const ck::RecordID& recordID);
    // None for a value of another form.
    static std::optional<ck::RecordID> recordIDForArchiveValue(const fnd::ArchiveValue& value);

    std::set<std::string> subscriptionRecordTypes() const;
    // The always-true predicate.
    ck::Predicate predicateForSubscriptionWithRecordType(const std::string& recordType) const;
    // None: no subscription of this database is bound to a sender.
    std::optional<ck::Predicate> predicateForSubscriptionWithRecordType(
        const std::string& recordType, const std::string& senderID) const;
    // Creation and update (3), not deletion.
    uint64_t subscriptionOptionsForSubscriptionWithRecordType(const std::string& recordType) const;
    void updatePrivateSubscriptions();
    void updateSubscriptions();
    // True when the push was taken.
    bool handleSubscriptionNotification(const std::shared_ptr<ck::Notification>& notification);
    bool handleSubscriptionNotificationWithRecordType(const std::string& recordType,
                                                      bool needsPerformAction);
    void fetchNotificationChanges();
    void fetchNotificationChanges(std::optional<ck::ServerChangeToken> token,
                                  std::shared_ptr<std::set<std::string>> changedZoneNames);
    std::optional<ck::ServerChangeToken> previousServerChangeToken() const;
    void setPreviousServerChangeToken(std::optional<ck::ServerChangeToken> token);
    void checkRemoteNotification(const std::shared_ptr<ck::Record>& record,
                                 const std::string& itemID);
    std::optional<std::string> subscriptionIDForSubscriptionKey(const std::string& key);
    void setSubscriptionID(std::optional<std::string> subscriptionID, const std::string& key);
    std::optional<std::string> subscriptionKeyForSubscriptionID(const std::string& subscriptionID);
    std::string subscriptionKeyForRecordType(const std::string& recordType) const;
    std::string subscriptionKeyForRecordType(const std::string& recordType, bool isPublicDatabase,
                                             const std::string& senderID) const;
    std::optional<std::string> recordTypeForSubscriptionKey(const std::string& key) const;
    std::vector<std::string> subscriptionKeys() const;

    // MARK: Removal of all data and the asset cache (CloudKitSyncManagerRemoveAllData.cpp,
    // CloudKitSyncManagerAssetsCache.cpp)

    // Every subscription, and every record of the export's 15 record types that the user
    // created, removed from a database through the shared manager's `clearOperationQueue`.
    // The finish handler runs once: without error when all is gone, with the first failure
    // otherwise; a failure that asks to wait (a retry-after) starts the removal again after the
    // wait instead, and the handler hears of that run's end.
    using RemoveAllDataFinishHandler = std::function<void(const std::optional<fnd::Error>&)>;
    static constexpr const char* kRemoveAllDataErrorDomain = "OrvaneErroDomain";
    // Nothing: no part of the program removes all data.
    static void removeAllDataFromCloudKit();
    static void removeAllDataFromCloudKitDatabase(const std::shared_ptr<ck::Database>& database,
                                                  const ck::RecordID& userRecordID,
                                                  RemoveAllDataFinishHandler finishHandler);
    // The steps; `completeOperation` is the removal's last operation, which waits for every
    // step added to `operationQueue`.
    static void cleanSubscriptionsFromCloudKitDatabase(
        const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
        const std::shared_ptr<fnd::OperationQueue>& operationQueue,
        const std::shared_ptr<fnd::Operation>& completeOperation,
        const RemoveAllDataFinishHandler& finishHandler);
    static void cleanDataFromCloudKitDatabase(
        const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
        const std::shared_ptr<fnd::OperationQueue>& operationQueue,
        const std::shared_ptr<fnd::Operation>& completeOperation,
        const RemoveAllDataFinishHandler& finishHandler);
    static void processResultOfQueryRecordsOperation(
        const std::shared_ptr<QueryRecordsOperation>& queryOperation,
        const std::shared_ptr<ck::Database>& database, const ck::RecordID& userRecordID,
        const std::shared_ptr<fnd::OperationQueue>& operationQueue,
        const std::shared_ptr<fnd::Operation>& completeOperation,
        const RemoveAllDataFinishHandler& finishHandler);
    static void deleteRecords(const std::vector<ck::RecordID>& recordIDs,
                              const std::shared_ptr<ck::Database>& database,
                              const ck::RecordID& userRecordID,
                              const std::shared_ptr<fnd::OperationQueue>& operationQueue,
                              const std::shared_ptr<fnd::Operation>& completeOperation,
                              const RemoveAllDataFinishHandler& finishHandler);

    // Two housekeeping tasks, each at most once a day, started by `updateSynchronizationState`
    // while the switch is on: old files of the database client's asset cache go, and file
    // records that their owner no longer names are deleted.
    static constexpr const char* kLastDateOfClearCloudKitAssetsCacheKey =
        "lastDateOfClearCloudKitAssetsCache";
    static constexpr const char* kLastDateOfCheckingCloudKitStorageKey =
        "lastDateOfCheckingCloudKitStorage";
    // The interval of both tasks and the age of a cached file that goes, in seconds.
    static constexpr double kCloudKitAssetsCacheInterval = 86400;
    void clearCloudKitAssetsCacheIfNeeded();
    // In the caches folder the first "CloudKit" folder, and in it the first "Assets" one.
    std::optional<std::filesystem::path> cloudKitAssetsCacheDirectoryURL() const;
    // Depth first, entries in listing order (hidden ones too): the first entry named `name`;
    // a folder (not a link to one) is searched before the next entry.
    static std::optional<std::filesystem::path> findDirectoryWithName(
        const std::string& name, const std::filesystem::path& directoryURL);
    void checkCloudKitStorage();
    // The six operations that check one page of file records.
    void addQueryOperation(const std::shared_ptr<QueryRecordsOperation>& queryOperation,
                           const std::shared_ptr<fnd::OperationQueue>& operationQueue);

private:
    struct Token {};

public:
    CloudKitSyncManager(Token, Configuration configuration);

private:
    void setUp();
    void clearDataBeforeTurnOffCloudKitSync();
    using StateReaction = void (*)(CloudKitSyncManager&);
    // A state whose change block starts `onNeedsUpdate` when it needs an update and is not
    // updating, and `onReady` when it is ready.
    std::shared_ptr<DataStateObject> makeState(StateReaction onNeedsUpdate, StateReaction onReady);

    std::shared_ptr<ck::Container> container_;
    std::shared_ptr<ck::Database> privateDatabase_;
    std::filesystem::path documentsFolder_;
    std::string deviceID_;
    double dispatcherPause_ = kDispatcherPause;
    std::shared_ptr<BackgroundTaskManager> backgroundTasks_;

    mutable std::mutex stateMutex_;
    int64_t accountStatus_ = 0;
    std::optional<ck::RecordID> userRecordID_;
    bool dataProviderLoaded_ = false;
    std::shared_ptr<ck::QueryNotification> remoteNotification_;

    std::shared_ptr<fnd::OperationQueue> operationQueue_;
    std::shared_ptr<fnd::OperationQueue> profilesOperationQueue_;
    std::shared_ptr<fnd::OperationQueue> notificationOperationQueue_;
    std::shared_ptr<fnd::OperationQueue> processPrivateOperationQueue_;
    std::shared_ptr<fnd::OperationQueue> clearOperationQueue_;
    std::shared_ptr<fnd::DispatchQueue> isolationQueue_;
    std::map<std::string, std::shared_ptr<CloudKitSyncDispatcher>> accountSyncDispatchers_;

    std::shared_ptr<DictionaryFile> profileInfos_;
    std::shared_ptr<ArrayFile> privateSyncRecordIDs_;
    std::recursive_mutex subscriptionsLock_;

    std::shared_ptr<DataStateObject> accountStatusState_;
    std::shared_ptr<DataStateObject> userRecordIDState_;
    std::shared_ptr<DataStateObject> profilesSynchronizationState_;
    std::shared_ptr<DataStateObject> privateSyncRecordsState_;
    std::shared_ptr<DataStateObject> privateSubscriptionsState_;
    std::shared_ptr<DataStateObject> fetchNotificationChangesState_;

    std::vector<fnd::NotificationObserverToken> observers_;
    std::atomic<bool> shutDown_{false};
    // A push's hand-off to the fetch of database changes is queued and has not started: the
    // pushes after it ride on it.
    std::atomic<bool> pushHandOffQueued_{false};

    std::shared_ptr<AccountDataProvider> profileList_;
    // Makes each read-modify-write of a ".profileInfos.plist" entry whole.
    std::mutex profileInfosMutex_;
    // The entry of ".profileInfos.plist" under `profileID`, when it is a dictionary.
    std::optional<fnd::ArchiveValue::Dictionary> profileInfoEntry(const std::string& profileID);
    // Sets one key of the entry (removes it for a none value), keeping its other keys.
    void setProfileInfoValue(const fnd::ArchiveValue& value, const std::string& key,
                             const std::string& profileID);
    // The "deletedProfiles" dictionary, empty when missing or not a dictionary.
    fnd::ArchiveValue::Dictionary deletedProfiles();
    // Announces a change of `cloudKitSyncStatus` to its observers, if any.
    void announceCloudKitSyncStatus();
    // The profile whose attachments and icons are sent: the last-opened one, else the open one
    // when the profile list holds it; "" without either.
    std::string fileOwnerProfileKey() const;

    // Subscriptions and pushes.
    std::mutex remoteNotificationOpeningMutex_;
    RemoteNotificationOpening remoteNotificationOpening_;

    // The profile pass (CloudKitSyncManagerProfiles.cpp).
    friend struct ProfilePassTestAccess;
    // Told of every per-profile operation a pass is about to start (the profile's primary
    // key); answering true takes the operation over, so the pass does not start it. Tests set
    // it through ProfilePassTestAccess (testing/ProfilePassTesting.h); none in the program.
    using ProfilePassObserver =
        std::function<bool(ProfileOperation, const std::string& primaryKey,
                            const CompletionOperation&, const OperationContext&)>;
    std::mutex profilePassObserverMutex_;
    ProfilePassObserver profilePassObserver_;
    // False when the observer took the operation over.
    bool profilePassWillStart(ProfileOperation operation, const std::string& primaryKey,
                              const CompletionOperation& completionOperation,
                              const OperationContext& operationContext);
    // The deciding step: runs the decision for every record, then uploads the local profiles
    // without one.
    void processProfileRecords(const std::vector<ProfileRecord>& records,
                               const CompletionOperation& completionOperation,
                               const OperationContext& operationContext);
    // The completion step: ends the profiles state by the context's error.
    void completeProfilePass(const OperationContext& operationContext);
    // Merge and not-synced items: after the open profile's files were replaced, its database
    // reopened (with the new default currency; true when reopened), and the application's
    // reload of the last profile (the profile store's hook).
    bool reopenOpenProfileDatabase();
    void reloadLastProfile();

    // MARK: Receiving records (CloudKitSyncManagerReceive.cpp)

public:
    // How far before a pass's start the processed mark stays, in seconds: records modified
    // later than that are read again by the next pass.
    static constexpr double kPrivateSyncRecordsLookBack = 600;
    // How many announced record ids one repair fetch takes.
    static constexpr size_t kCorrectLastProcessedChunkSize = 400;
    // The title of the alert about records of a newer format (table "Localizable").
    static constexpr const char* kUpdateVersionMessageKey = "UpdateVersionMessage";

    // A pass over the last-opened profile's "OrvaneSync" records starts with
    // `checkPrivateSyncRecordsUpdate` (declared in "The chain"); each page of its query, with
    // the fetch of the file records it names and the processing, goes to
    // `processPrivateOperationQueue` by this call. `checkStartDate` is the pass's start less
    // kPrivateSyncRecordsLookBack.
    void checkPrivateSyncRecordsUpdateForProfile(const std::shared_ptr<UserAccount>& profile,
                                                 std::optional<ck::QueryCursor> queryCursor,
                                                 fnd::Date checkStartDate);
    // Queues the repair of one chunk of announced record ids: records the query did not bring
    // set the mark back and are applied; ids of records that are gone, of another type or of
    // an older copy of the profile leave ".privateSyncRecordIDs.plist". The last chunk ends
    // the pass. Chunks run one after another in the order queued.
    void correctLastProcessedPrivateSyncDate(std::vector<ck::RecordID> recordIDs,
                                             const std::shared_ptr<UserAccount>& profile,
                                             const std::string& profileID, bool isLast);
    // Applies records, in the order given, to the open profile (which must be the profile of
    // `profilePrimaryKey` and the last-opened one) through the journal's merge, without
    // sending; true when the batch was applied completely. A refused entry counts as handled;
    // a merge that failed, a file that could not be written, a profile switch, a record of a
    // newer format or a new pass asked for meanwhile answer false, and the caller keeps its
    // mark, so the records are read again.
    bool processSyncRecords(
        const std::vector<std::shared_ptr<ck::Record>>& records,
        const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& fileRecordsByRecordID,
        const std::string& profilePrimaryKey);
    // The same, told that the fetch of the file records failed: a file whose record is not
    // among them then fails the batch instead of being passed over.
    bool processSyncRecords(
        const std::vector<std::shared_ptr<ck::Record>>& records,
        const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& fileRecordsByRecordID,
        const std::string& profilePrimaryKey, bool fileFetchFailed);
    // The records in the order they are applied: by "actionDate" (whole seconds), then by
    // modification date; equal ones keep their order.
    static std::vector<std::shared_ptr<ck::Record>> sortedForProcessing(
        std::vector<std::shared_ptr<ck::Record>> records);
    // The records this process applied or refused for good, at the versions it saw them: a
    // page read again passes over them (see HandledSyncRecords).
    HandledSyncRecords& handledSyncRecords() { return handledSyncRecords_; }
    // The place inside the profile folder of a profile-relative path as another device sent
    // it; none when `destinationForRecordPath` would refuse it (the one check of both).
    static std::optional<std::filesystem::path> destinationForRelativePath(
        const std::filesystem::path& profileFolder, const std::string& relativePath);
    // `syncFileAtPath` for the file of a journal entry, with the entry's date: the file's record
    // carries it as its "actionDate", so the receivers journal the file under the sender's date.
    void syncFileAtPath(const std::string& path, const std::string& accountPK, int64_t action,
                        std::optional<fnd::Date> date);

private:
    // A pass's end: the state failed, after the error's retry-after when it names one.
    void failPrivateSyncRecordsPass(const std::optional<fnd::Error>& error);
    // Makes the start of a pass whole (the states' blocks run on any thread).
    std::mutex privateSyncCheckMutex_;
    // The last step of the repair queued so far, which the next chunk waits for.
    std::mutex correctionMutex_;
    std::weak_ptr<fnd::Operation> lastCorrectionStep_;
    HandledSyncRecords handledSyncRecords_;
};

}  // namespace orv
