#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/core/foundation/objects/OVReadWriteBox.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

class AccountDataProvider;
class BaseLogic;
class DatabaseProvider;
class UserAccountSyncLogic;
class CloudAccountSession;
class CloudSyncServiceSwitching;
class OVCSyncBankingLoads;
class OVAPIClientProtocol;
class OVAPIDevice;
class OVAPIRequestProtocol;
class OVAPIResponse;
class OVCObjectSyncRecord;
class OVCDeviceManager;
class OVCDeviceParameters;
class OVCProfileSyncRecord;
class OVCSyncIterationState;
class OVCSyncLocalStore;
class OVCSyncManager;
class OVCUser;
class OVKestrixUserIdHelper;
class OVProfileSyncProgressTracker;
class OVSyncAPIPushRequest;
class User;
class UserAccount;

// The steps of an iteration that the engine does not make itself: the pull and the reading of
// its reply, the received users, the received items of the open profile with the next local
// page, and the push. The engine starts no iteration until they are registered
// (OVCSyncManager::setIterationSteps); tests register scripted ones. Each runs on the
// processing queue, inside the iteration, under the sync lock.
class OVCSyncIterationSteps {
public:
    virtual ~OVCSyncIterationSteps() = default;
    virtual void pullChanges(OVCSyncManager& manager,
                             const std::shared_ptr<OVCSyncIterationState>& state) = 0;
    virtual void handleUserChanges(OVCSyncManager& /*manager*/,
                                   const std::shared_ptr<OVCSyncIterationState>& /*state*/) {}
    virtual void handleItemsChanges(OVCSyncManager& manager,
                                    const std::shared_ptr<OVCSyncIterationState>& state) = 0;
    virtual void pushChanges(OVCSyncManager& manager,
                             const std::shared_ptr<OVCSyncIterationState>& state) = 0;
};

// The engine of the cloud-service sync channel: keeps the profiles of the signed-in cloud user
// in step with the maker's interface. One per process (sharedInstance); tests make their own.
//
// An iteration runs the pull, the handling of what it brought and the push on one state, on the
// concurrent processing queue, under the sync lock: a data iteration for the open profile while
// the engine is active (signed in and switched on), a user iteration (the user's own record
// only) while a user is signed in and the switch is off or no open profile can be synchronised.
// Triggers (journal changes of the open profile, becoming active, the account session, complete
// device parameters, profile changes) set a flag; the flag starts an iteration when none runs,
// and one more after a running one ends. A failed data iteration asks again after 10 seconds,
// for as long as the engine stays active.
//
// Work on screens (closing the open database, alerts, the wait view, reloading the profile) is
// done synchronously on the main thread; the profile list's update lock, which a data iteration
// holds between pull and push, is waited for on the main thread by turning the run loop, so
// that work is served meanwhile.
class OVCSyncManager : public fnd::Object, public fnd::KeyValueObservable {
public:
    // The codes of the failed profile operations, in a failed profile report.
    static constexpr const char* kErrorDomain = "OVCErrorDomain";
    static constexpr int64_t kErrorNoProfile = 3;
    static constexpr int64_t kErrorNoBackupDownloadURL = 7;
    static constexpr int64_t kErrorSafetyBackupFailed = 8;
    static constexpr int64_t kErrorRestoreFailed = 9;
    // Data of a newer format.
    static constexpr const char* kOrvaneErrorDomain = "OrvaneErrorDomain";
    static constexpr int64_t kErrorNewerFormat = -5;
    // The newest profile record format applied.
    static constexpr int32_t kNewestProfileRecordVersion = 1;
    static constexpr double kRetryDelaySeconds = 10;
    static constexpr const char* kSyncStatusKey = "syncStatus";
    static constexpr const char* kFolderName = ".ovc";
    static constexpr const char* kDatabaseName = "syncStore.db";
    static constexpr const char* kAvatarsFolderName = "avatars";

    enum SyncStatus : uint64_t {
        kStatusNone = 0,
        kStatusSucceeded = 1,
        kStatusUserIteration = 2,
        kStatusProfiles = 3,
        kStatusItems = 4,
        kStatusPushing = 5,
        kStatusFailed = 6,
    };
    enum ProfileAction : uint64_t { kActionAdd = 1, kActionEdit = 2, kActionDelete = 3 };

    // The process's engine, made once (thread-safely) on the cloud service's current interface
    // client (OVSharedAPIClient).
    static std::shared_ptr<OVCSyncManager> sharedInstance();
    // A new engine on `client`: its folder ".ovc" in the documents folder (made when missing),
    // the store "syncStore.db" with the folder "avatars" in it, the queues, and the observers of
    // the account session, the journal and the application becoming active.
    static std::shared_ptr<OVCSyncManager> initWithAPIClient(
        std::shared_ptr<OVAPIClientProtocol> client);
    // The same over another profile list than the shared one (tests).
    static std::shared_ptr<OVCSyncManager> initWithAPIClient(
        std::shared_ptr<OVAPIClientProtocol> client, std::shared_ptr<AccountDataProvider> profileList);
    ~OVCSyncManager() override;

    // MARK: Switch and state

    // "OVCSync_enabled"; the setter writes it, flushes the settings and follows it as after a
    // change of the account session.
    bool isEnabled() const;
    void setEnabled(bool enabled);
    // A user is signed in to the account session.
    bool isAvailable() const;
    bool isActive() const;
    // "OVCSync": what every change this engine makes carries.
    std::string sourceID() const;

    // The status text of the sync settings; none while not active or for an unknown status.
    std::optional<std::string> syncStatus() const;
    uint64_t syncStatusValue() const;
    // Announces "syncStatus" to key-value observers and stores it; 2 clears the last sync date,
    // 1 makes it now.
    void changeSyncStatusTo(uint64_t status);
    std::optional<fnd::Error> lastSyncError() const;
    void setLastSyncError(std::optional<fnd::Error> error);
    bool needsSynchronize() const { return needsSynchronize_.load(); }
    // An iteration, a session change or a profile-record update holds the sync lock.
    bool isSyncRunning();

    // MARK: Triggers and scheduling

    // Asks for an iteration, from any thread: at once when none runs, else after it.
    void setNeedsSynchronize();
    void synchronizeIfNeeded();
    void synchronize();
    void performSyncIteration();
    void performDataSyncIteration();
    void performUserSyncIteration();
    // Records a local change of a profile (1 add, 2 edit, 3 delete) while active.
    void syncAccount(const std::shared_ptr<UserAccount>& profile, uint64_t action);
    // Keeps the parameters; complete ones ask for a sync.
    void updateDeviceParameters(const std::shared_ptr<OVCDeviceParameters>& parameters);
    // Follows the account session (`fromNotification` false: called by setEnabled).
    void handleOVCAuthChangedNotification(bool fromNotification);
    // Registers the engine with the open profile's journal, dropping the registration with the
    // journal of a profile opened before; without an open profile, waits for one.
    void startObserveDataChanges();
    void handleDataProviderLogicPeform();
    // Removes the profiles shared to the user and resets the server dates. Under the sync lock.
    void handleTurnOffSync();

    // MARK: Errors that end the session

    void handleUserDeletedError();
    void handleDeviceNotAuthorizedError();
    void localSignOutAndStopOrvaneCloudSync();

    // MARK: Device

    // This device as every pull and push describes it.
    std::shared_ptr<OVAPIDevice> currentDevice() const;

    // MARK: Iteration: pull and received changes (OVCSyncManagerPull.cpp)
    //
    // The first half of an iteration: the state, the pull, and what it brought applied (users,
    // profiles, the open profile's items), with the local journal page the push will send. Each
    // step writes the engine's store in one transaction of its own.

    // The state of a data iteration for the open profile; none when no profile can be
    // synchronised (no last profile, or it is not the open one).
    std::shared_ptr<OVCSyncIterationState> createSyncIterationState();
    // Sends "/sync/pull" with this device and waits for the reply; a failed one becomes the
    // state's error, clears every profile's progress and signs out on a deleted user or device.
    void pullChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    // Fills the state's received lists, the queued flag and the chain token from the reply, and
    // repairs stored profile records whose backup lost its key id.
    void handlePullResponse(const std::shared_ptr<OVAPIResponse>& response,
                            const std::shared_ptr<OVCSyncIterationState>& state);
    // The users, the profiles and the items, each only while the state has no error.
    void handleChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    // Stores the received users, keeping the signed-in one to push when it is newer here.
    void handleUserChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    // Applies the open profile's received items (files downloaded first), moves the profile's
    // last received server date when all went well, then reads the next local journal page.
    void handleItemsChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    // The received items of the open profile's restore generation, in order; file items the
    // local journal holds as new are left out.
    std::vector<std::shared_ptr<OVCObjectSyncRecord>> filteredItemsChanges(
        const std::shared_ptr<OVCSyncIterationState>& state);
    // Downloads the files of the records (not deletions), making each record's object the
    // downloaded file; false with the error at the first failure.
    bool downloadDataForItemsChanges(const std::vector<std::shared_ptr<OVCObjectSyncRecord>>& records,
                                     const std::string& profileId, std::optional<fnd::Error>* error);
    // Applies one received item through the journal's merge (parked while what it refers to is
    // missing); with `resolvedDependencies`, then the parked items it released. False with the
    // error when it must be read again (a newer format, a merge rolled back), false without
    // one when it was refused.
    bool handleReceivedObjectChanges(const std::shared_ptr<OVCObjectSyncRecord>& record,
                                     const std::shared_ptr<OVCSyncIterationState>& state,
                                     bool profileShared, bool resolvedDependencies,
                                     std::optional<fnd::Error>* error);
    // Whether a file item's object id names a place inside the open profile's attachment or
    // icon folder; other ids are never downloaded nor merged.
    bool isSafeFileObjectId(const OVCObjectSyncRecord& record) const;

    // MARK: Sharing and user queries (OVCSyncManagerSharing.cpp)

    std::vector<std::shared_ptr<UserAccount>> getSharedProfiles();
    std::vector<std::shared_ptr<UserAccount>> getInvitedProfiles();
    std::vector<std::shared_ptr<UserAccount>> getOwnedProfiles();
    std::vector<std::shared_ptr<UserAccount>> getSharedByOwnerProfiles();
    std::vector<std::shared_ptr<UserAccount>> getAllProfiles();
    uint64_t numberOfInvitedUsersAllProfiles();
    std::vector<std::shared_ptr<OVCUser>> otherSharedUsersForProfile(
        const std::shared_ptr<UserAccount>& profile);
    std::string sharedInfoStringForProfile(const std::shared_ptr<UserAccount>& profile,
                                           bool forSyncSettings);
    bool isInvitedProfile(const std::string& profileID);
    bool isProfileSendedToServer(const std::string& profileID);
    std::shared_ptr<User> getTransactionUserById(const std::optional<std::string>& userID,
                                                 bool showCurrent);
    using ExcludeCompletion =
        std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    void excludeSharedUser(const std::shared_ptr<OVCUser>& user,
                           const std::shared_ptr<UserAccount>& profile,
                           ExcludeCompletion completionHandler);
    void addAcceptedInvitationProfileID(const std::string& profileID);
    void removeAcceptedInvitationProfileID(const std::string& profileID);
    bool containsAcceptedInvitationProfileID(const std::string& profileID);
    void removeAllAcceptedInvitationProfileIDs();

    // MARK: Profile changes and backups (OVCSyncManagerProfiles.cpp)

    void handleProfileChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    void performAddOrReplaceProfileUsingSyncRecord(
        const std::shared_ptr<OVCProfileSyncRecord>& record,
        const std::shared_ptr<fnd::OperationQueue>& queue);
    void performEditProfileUsingSyncRecord(const std::shared_ptr<OVCProfileSyncRecord>& record,
                                           const std::shared_ptr<fnd::OperationQueue>& queue);
    void performDeleteProfileUsingSyncRecord(const std::shared_ptr<OVCProfileSyncRecord>& record,
                                             const std::shared_ptr<fnd::OperationQueue>& queue);
    void performUpdateSyncRecord(const std::shared_ptr<OVCProfileSyncRecord>& record,
                                 const std::shared_ptr<fnd::OperationQueue>& queue);
    void checkProfileNameBeforeAddAndUpdate(const std::shared_ptr<UserAccount>& profile,
                                            const OVCProfileSyncRecord& receivedProfileRecord);
    void updateAddingProfilesIfNeeded(const std::shared_ptr<OVCProfileSyncRecord>& record);
    void preparePushRequest(const std::shared_ptr<OVSyncAPIPushRequest>& request,
                            const std::shared_ptr<OVCSyncIterationState>& state);
    bool isCurrentProfile(const std::shared_ptr<UserAccount>& profile) const;
    bool isCurrentProfileID(const std::string& profileID) const;
    // Puts the downloaded backup in place of the profile's folder: restored into the restore's
    // staging folder beside it, then swapped in by renames. False (the folder as it was) with
    // the error and whether the restore itself failed.
    static bool replaceProfileFolderWithBackup(const std::filesystem::path& backupFile,
                                               const std::filesystem::path& profileFolder,
                                               bool* restoreFailed, fnd::Error* error);
    // An error of the profile operations' domain.
    static fnd::Error profileError(int64_t code, std::optional<fnd::Error> underlying = {});
    static fnd::Error newerFormatError();
    // An error as the log lines show it, "(null)" for none.
    static std::string describeError(const std::optional<fnd::Error>& error);
    // Sends the request through the interface client and blocks the calling thread (the
    // processing queue) until the client completes it; a second completion is not waited for.
    // None without a client.
    std::shared_ptr<OVAPIResponse> sendAndWait(const std::shared_ptr<OVAPIRequestProtocol>& request);
    // The interface error type of a reply, "" without one.
    static std::string errorTypeOf(const std::shared_ptr<OVAPIResponse>& response);
    // "Auth/UserDeleted" and "Auth/DeviceNotAuthorized" sign the user out (handleUserDeletedError,
    // handleDeviceNotAuthorizedError); whether the type was one of them.
    bool signOutForErrorType(const std::string& type);

    // MARK: Push (OVCSyncManagerPush.cpp)

    // The last step of an iteration: asks for the upload keys, builds the push from the state's
    // local user, profile and item changes (files uploaded first), sends it and, only when the
    // server took it, stores the profiles' last sent dates, the open profile's page mark and the
    // user's last sent date. A state that arrives with an error sends nothing; data of a newer
    // format shows its alert once per run.
    void pushChanges(const std::shared_ptr<OVCSyncIterationState>& state);
    // The file keys of the profiles with changes (and of the open one when it has items), into
    // the state; a failure becomes the state's error.
    void requestEncryptionKeys(const std::shared_ptr<OVCSyncIterationState>& state);
    // The state's user change as the request's user.
    void preparePushRequestWithLocalUserChangesFromState(
        const std::shared_ptr<OVSyncAPIPushRequest>& request,
        const std::shared_ptr<OVCSyncIterationState>& state);
    // The last change of each object of the state's page, at the position of its first change,
    // after uploading every file the page changed. A failed upload leaves the request without
    // items and sets the state's error.
    void preparePushRequestWithLocalItemsChangesFromState(
        const std::shared_ptr<OVSyncAPIPushRequest>& request,
        const std::shared_ptr<OVCSyncIterationState>& state);
    // Shows an error alert on the main thread; the shell sets it to present the error's alert
    // model through the application delegate. None shows nothing.
    using ErrorAlertPresenter = std::function<void(const fnd::Error&)>;
    void setErrorAlertPresenter(ErrorAlertPresenter presenter);

    // MARK: Accessors

    const std::shared_ptr<OVCSyncLocalStore>& store() const { return store_; }
    std::shared_ptr<OVCDeviceParameters> latestDeviceParameters() const;
    // The account session; the shared one while none is set.
    std::shared_ptr<CloudAccountSession> ovcAuth() const;
    void setOvcAuth(std::shared_ptr<CloudAccountSession> session);
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager() const;
    void setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> switching);
    std::shared_ptr<OVCSyncBankingLoads> obProvidersLogic() const;
    void setObProvidersLogic(std::shared_ptr<OVCSyncBankingLoads> logic);
    std::shared_ptr<OVCDeviceManager> deviceManager() const;
    void setDeviceManager(std::shared_ptr<OVCDeviceManager> manager);
    std::shared_ptr<OVKestrixUserIdHelper> KestrixUserIdHelper() const;
    void setKestrixUserIdHelper(std::shared_ptr<OVKestrixUserIdHelper> helper);
    const std::shared_ptr<OVProfileSyncProgressTracker>& progressTracker() const {
        return progressTracker_;
    }
    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    std::shared_ptr<OVCSyncIterationSteps> iterationSteps() const;
    void setIterationSteps(std::shared_ptr<OVCSyncIterationSteps> steps);
    // The shell's reopening of the open database after its files were replaced; none reopens
    // nothing (the profile is then reloaded).
    void setReopenDatabaseWhenRestore(std::function<bool()> reopen);
    std::vector<std::shared_ptr<UserAccount>> addingProfiles() const;
    bool didShowNewVersionDetectedError() const { return didShowNewVersionDetectedError_.load(); }
    void setDidShowNewVersionDetectedError(bool shown) {
        didShowNewVersionDetectedError_.store(shown);
    }
    // The signed-in user of the account session as the store holds it; none when signed out.
    std::shared_ptr<OVCUser> signedInUser() const;
    std::optional<std::string> signedInUserId() const;
    const std::shared_ptr<fnd::DispatchQueue>& processingQueue() const { return processingQueue_; }
    // The profile list the engine follows (the shared one unless another was given), its open
    // profile's database and its profile store.
    std::shared_ptr<AccountDataProvider> profileList() const;
    std::shared_ptr<DatabaseProvider> openDatabase() const;
    std::shared_ptr<UserAccountSyncLogic> profileStore() const;

    std::string className() const override { return "OVCSyncManager"; }

    OVCSyncManager();

private:
    void startObserving();
    // The queued work of an add or replace, run on the private operation queue.
    void addOrReplaceProfile(const std::shared_ptr<OVCProfileSyncRecord>& record);
    void finishAddOrReplace(bool wasCurrent);
    void removeAddingProfile(const std::string& profileID);
    void markFailed(const std::string& profileID, const fnd::Error& error);
    void fillSharingUsers(const std::shared_ptr<UserAccount>& profile, bool ownerFromSession);
    std::set<std::string> sharedProfileIDSet();
    void releaseSyncLock();

    std::shared_ptr<fnd::DispatchQueue> processingQueue_;
    // One iteration, session change or profile-record update at a time; a counting semaphore
    // rather than a mutex, since `setNeedsSynchronize` tries it from inside an iteration too.
    std::binary_semaphore syncLock_{1};
    std::atomic<bool> needsSynchronize_{false};
    fnd::NotificationObserverToken dataProviderObserver_;
    fnd::NotificationObserverToken authObserver_;
    fnd::NotificationObserverToken becomeActiveObserver_;
    fnd::NotificationObserverToken sessionObserver_;
    std::atomic<bool> didShowNewVersionDetectedError_{false};
    std::shared_ptr<OVCSyncLocalStore> store_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::shared_ptr<OVProfileSyncProgressTracker> progressTracker_;
    OVReadWriteBox<std::set<std::string>> acceptedInvitationProfileIDs_;
    OVReadWriteBox<uint64_t> syncStatusStorage_{0};
    OVReadWriteBox<std::vector<std::shared_ptr<UserAccount>>> addingProfiles_;
    // The records the running items step parked, by uid, the last one parked for each (the
    // step's thread alone uses it): one that its dependency releases in the same step is merged
    // as it was received, its row's object not decoded again, when the row still holds exactly
    // that record; otherwise the row is read as for a record parked by an earlier step.
    std::unordered_map<std::string, std::shared_ptr<OVCObjectSyncRecord>> parkedInStep_;
    // Coalesces journal notifications: one handled at a time, the others dropped.
    std::binary_semaphore performLogicLock_{1};

    // The wiring the shell sets, and the journal logic the engine is registered with.
    mutable std::mutex fieldsMutex_;
    std::shared_ptr<OVCDeviceParameters> latestDeviceParameters_;
    std::shared_ptr<CloudAccountSession> ovcAuth_;
    std::shared_ptr<CloudSyncServiceSwitching> cloudSyncManager_;
    std::shared_ptr<OVCSyncBankingLoads> obProvidersLogic_;
    std::shared_ptr<OVCDeviceManager> deviceManager_;
    std::shared_ptr<OVKestrixUserIdHelper> kestrixUserIdHelper_;
    std::shared_ptr<OVCSyncIterationSteps> iterationSteps_;
    std::function<bool()> reopenDatabaseWhenRestore_;
    std::optional<fnd::Error> lastSyncError_;
    std::weak_ptr<BaseLogic> observedJournal_;
    std::shared_ptr<AccountDataProvider> profileList_;

    // The push's (OVCSyncManagerPush.cpp): who shows the alert about data of a newer format,
    // under fieldsMutex_.
    ErrorAlertPresenter errorAlertPresenter_;
};

}  // namespace orv
