/*
 * Runs cloud sync as a chain of iterations that pull, apply and push changes. Triggers such as a
 * session change, the app becoming active or a journal change lead to setNeedsSynchronize(), which
 * marks the need and starts an iteration on the processing queue unless one is running. That queue
 * is concurrent, so syncLock_ and not the queue keeps iterations and store updates apart;
 * fieldsMutex_ guards the replaceable helpers and the last error. With the switch on, an iteration
 * covers profiles, items and the user; with a signed-in user and the switch off, the user alone.
 */
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"

#include <atomic>
#include <cstdio>
#include <semaphore>
#include <sstream>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/model/Sync.h"
#include "app/core/model/SyncActionName.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/CloudServiceSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIDevice.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIRegion.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVCDeviceParameters.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/OVCSyncIterationState.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/engine/OVProfileSyncProgressTracker.h"
#include "app/domain/sync/cloud/engine/OVSharedAPIClient.h"
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/TimeZone.h"
#include "platform/ui/Application.h"

namespace fs = std::filesystem;

namespace orv {
namespace sync_manager_detail {

// Gives each engine's queue a name of its own. A longer text would be cut at the buffer's end by
// snprintf, not written past it.
std::string addressText(const void* address) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", address);
    return text;
}

}  // namespace sync_manager_detail

namespace smd = sync_manager_detail;

// MARK: Creation

OVCSyncManager::OVCSyncManager() = default;

std::shared_ptr<OVCSyncManager> OVCSyncManager::sharedInstance() {
    // Kept for the whole process, past the static destructors: queued work and observers of
    // the engine may still run while the program ends.
    static const auto* shared = new std::shared_ptr<OVCSyncManager>(
        initWithAPIClient(std::make_shared<OVSharedAPIClient>()));
    return *shared;
}

// Passing no profile list makes profileList() ask for the shared provider at each call.
std::shared_ptr<OVCSyncManager> OVCSyncManager::initWithAPIClient(
    std::shared_ptr<OVAPIClientProtocol> client) {
    return initWithAPIClient(std::move(client), nullptr);
}

// The engine is set up here and not in its constructor because startObserving() needs
// shared_from_this(), which works only once a shared pointer owns the object.
std::shared_ptr<OVCSyncManager> OVCSyncManager::initWithAPIClient(
    std::shared_ptr<OVAPIClientProtocol> client, std::shared_ptr<AccountDataProvider> profileList) {
    auto manager = std::make_shared<OVCSyncManager>();
    manager->apiClient_ = std::move(client);
    manager->profileList_ = std::move(profileList);
    const fs::path folder = DatabaseProvider::documentsPath() / kFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // A failure is logged and creation goes on. The store may then be missing, which is why the
    // methods below test store_ before they use it.
    if (ec) {
        OV_LOG_ERROR(ec.message());
    }
    const fs::path database = folder / kDatabaseName;
    OVFilesUtils::fixProtectionAndPermissionAtPath(database);
    // The engine owns the store and the store keeps this callback, so a strong pointer would tie
    // the two together for good. Once the engine is gone, the callback returns an empty list.
    std::weak_ptr<OVCSyncManager> weak = manager;
    manager->store_ = OVCSyncLocalStore::initWithDatabasePath(
        database, folder / kAvatarsFolderName, [weak] {
            std::vector<std::shared_ptr<UserAccount>> listed;
            auto self = weak.lock();
            auto profiles = self ? self->profileStore() : nullptr;
            for (const auto& each : profiles ? profiles->allAccountForList()
                                             : std::vector<UserAccountRecordPtr>{}) {
                // A record of another type is left out of the list, not passed on as null.
                if (auto profile = std::dynamic_pointer_cast<UserAccount>(each)) {
                    listed.push_back(std::move(profile));
                }
            }
            return listed;
        });
    manager->processingQueue_ = fnd::DispatchQueue::makeConcurrent(
        "OVCSyncManager.processingQueue." + smd::addressText(manager.get()));
    manager->latestDeviceParameters_ = std::make_shared<OVCDeviceParameters>();
    manager->progressTracker_ = OVProfileSyncProgressTracker::create();
    // Comes last because the handlers use the store, the queue and the device parameters set
    // above.
    manager->startObserving();
    return manager;
}

OVCSyncManager::~OVCSyncManager() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    // A token is empty when the engine was made without startObserving(), so each one is tested
    // first.
    for (const auto* token : {&sessionObserver_, &becomeActiveObserver_, &dataProviderObserver_,
                              &authObserver_}) {
        if (*token) {
            center.removeObserver(*token);
        }
    }
    // The journal holds its observers weakly: the registration ends with the engine.
}

void OVCSyncManager::startObserving() {
    // The notification center keeps the handlers, so they hold the engine weakly. With a strong
    // pointer the destructor, which removes them, would not run.
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    auto& center = fnd::NotificationCenter::defaultCenter();
    sessionObserver_ = center.addObserver(
        std::string(CloudAccountSession::kOVCAuthChangedNotification),
        [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                self->handleOVCAuthChangedNotification(true);
            }
        });
    // Tried at once, as a profile may be open already; if not, the observers below try again.
    startObserveDataChanges();
    becomeActiveObserver_ =
        center.addObserver(ui::kApplicationDidBecomeActiveNotification,
                           [weak](const fnd::Notification&) {
                               if (auto self = weak.lock()) {
                                   self->setNeedsSynchronize();
                               }
                           });
    // The journal observer follows the open profile: every profile opened later moves it.
    const auto follow = [weak](const fnd::Notification&) {
        // Moved to the main queue, so the journal is looked up after the posting code has moved on
        // and not in the middle of it.
        dispatchAsyncOnMainQueue([weak] {
            if (auto self = weak.lock()) {
                self->startObserveDataChanges();
            }
        });
    };
    dataProviderObserver_ =
        center.addObserver(std::string(notifications::kDidLoadDataProviderNotification), follow);
    authObserver_ = center.addObserver(std::string(notifications::kDidAuthNotification), follow);
}

// MARK: Switch and state

bool OVCSyncManager::isEnabled() const {
    // Read from the settings each time and not kept in a field, so a change made elsewhere takes
    // effect at the next check.
    return CloudServiceSettings::cloudSyncEnabled();
}

void OVCSyncManager::setEnabled(bool enabled) {
    // Stored before the handler is queued, since the handler reads isEnabled() to decide whether
    // the shared profiles must go. The false tells it that the switch and not the session brought
    // it here.
    CloudServiceSettings::setCloudSyncEnabled(enabled);
    handleOVCAuthChangedNotification(false);
}

bool OVCSyncManager::isAvailable() const {
    auto session = ovcAuth();
    return session && session->isLoggedIn();
}

bool OVCSyncManager::isActive() const {
    // A signed-in user with the switch off is available but not active, which is the case that
    // gets a user iteration.
    return isAvailable() && isEnabled();
}

std::string OVCSyncManager::sourceID() const {
    return store_ ? store_->sourceID() : std::string(OVCSyncLocalStore::kSourceID);
}

uint64_t OVCSyncManager::syncStatusValue() const {
    return syncStatusStorage_.value();
}

// Observers are told before and after, with the old value read first so that both calls report the
// same one. Two states also write the last sync date: a user iteration sets it to 0, which
// syncStatus() shows as "-", and success sets it to the present time.
void OVCSyncManager::changeSyncStatusTo(uint64_t status) {
    const uint64_t old = syncStatusValue();
    willChangeValueForKey(kSyncStatusKey, fnd::PropertyValue(fnd::Value(static_cast<int64_t>(old))));
    syncStatusStorage_.setValue(status);
    if (store_ && status == kStatusUserIteration) {
        store_->setLastSyncDate(0);
    } else if (store_ && status == kStatusSucceeded) {
        store_->setLastSyncDate(fnd::Date::now().timeIntervalSince1970());
    }
    didChangeValueForKey(kSyncStatusKey, fnd::PropertyValue(fnd::Value(static_cast<int64_t>(old))),
                         fnd::PropertyValue(fnd::Value(static_cast<int64_t>(status))));
}

std::optional<std::string> OVCSyncManager::syncStatus() const {
    const uint64_t status = syncStatusValue();
    // The status is unsigned, so one upper bound is enough to turn away unknown values.
    if (!isActive() || status > kStatusFailed) {
        return std::nullopt;
    }
    switch (status) {
        case kStatusUserIteration:
            return localizedText("FSInviteConnection");
        case kStatusProfiles:
            return localizedText("ProfilesMenuItem");
        case kStatusItems:
        case kStatusPushing:
            return localizedText("WaitViewProcessingString");
        case kStatusFailed: {
            const auto error = lastSyncError();
            // A failed state without a stored error shows code 0. With code -1004 the text is the
            // error title followed by "(-1004)".
            return formatLocalized("%@ (%ld)", {localizedText("ErrorDialogTitle"),
                                                std::to_string(error ? error->code : 0)});
        }
        default:
            break;
    }
    const double last = store_ ? store_->lastSyncDate() : 0;
    std::string when = "-";
    if (last != 0) {
        const fnd::Date date(last);
        const fnd::Date now = fnd::Date::now();
        // Tested from the narrowest span to the widest, because today also lies in this year. A
        // sync this morning shows its time, one from March seen in June shows month and day, and
        // the same one seen next January shows the full date.
        if (date >= OVDateBounds::startOfDay(now) && date <= OVDateBounds::endOfDay(now)) {
            when = OVDateFormatters::dateFormatterShortTime()->stringFromDate(date);
        } else if (date >= OVDateBounds::startOfYear(now) && date <= OVDateBounds::endOfYear(now)) {
            when = OVDateFormatters::systemDateFormatterWithFormat("LLL d")->stringFromDate(date);
        } else {
            when = OVDateFormatters::dateFormatterMediumDate()->stringFromDate(date);
        }
    }
    return formatLocalized(localizedText("AccountLastUpdateTitle"), {when});
}

std::optional<fnd::Error> OVCSyncManager::lastSyncError() const {
    std::lock_guard lock(fieldsMutex_);
    return lastSyncError_;
}

void OVCSyncManager::setLastSyncError(std::optional<fnd::Error> error) {
    std::lock_guard lock(fieldsMutex_);
    lastSyncError_ = std::move(error);
}

// Finds out by taking the lock and giving it straight back, so the answer describes the moment of
// the call and may be out of date by the time it is used.
bool OVCSyncManager::isSyncRunning() {
    if (!syncLock_.try_acquire()) {
        return true;
    }
    syncLock_.release();
    return false;
}

void OVCSyncManager::releaseSyncLock() {
    syncLock_.release();
}

std::string OVCSyncManager::describeError(const std::optional<fnd::Error>& error) {
    return error ? GeneralErrors::descriptionOfError(*error) : std::string("(null)");
}

// Turns the client's callback into a blocking call and gives none when there is no client. Do not
// call it on the thread that delivers the completion: the wait would then block its own answer.
std::shared_ptr<OVAPIResponse> OVCSyncManager::sendAndWait(
    const std::shared_ptr<OVAPIRequestProtocol>& request) {
    if (!apiClient_) {
        return nullptr;
    }
    // Shared with the completion, which the client calls on its own thread.
    struct Wait {
        std::binary_semaphore done{0};
        std::atomic<bool> answered{false};
        std::shared_ptr<OVAPIResponse> response;
    };
    auto wait = std::make_shared<Wait>();
    apiClient_->sendRequest(request, [wait](const std::shared_ptr<OVAPIResponse>& reply) {
        // The first answer counts. A second release would push the binary semaphore past its
        // maximum of one, which the standard does not allow.
        if (wait->answered.exchange(true)) {
            return;
        }
        // Written before the release, so the waiting thread sees the response as soon as acquire()
        // returns.
        wait->response = reply;
        wait->done.release();
    });
    wait->done.acquire();
    return wait->response;
}

// Gives an empty text when there is no response or no error in it, so callers can compare types
// without testing for null. An empty type matches neither case in signOutForErrorType().
std::string OVCSyncManager::errorTypeOf(const std::shared_ptr<OVAPIResponse>& response) {
    return response && response->apiError() ? response->apiError()->type() : std::string();
}

// Returns true when the error ends the session and sign-out was asked for; with false the session
// stays, and the caller deals with the error itself.
bool OVCSyncManager::signOutForErrorType(const std::string& type) {
    if (type == "Auth/UserDeleted") {
        handleUserDeletedError();
        return true;
    }
    if (type == "Auth/DeviceNotAuthorized") {
        handleDeviceNotAuthorizedError();
        return true;
    }
    return false;
}

// MARK: Accessors

std::shared_ptr<AccountDataProvider> OVCSyncManager::profileList() const {
    return profileList_ ? profileList_ : AccountDataProvider::sharedProvider();
}

std::shared_ptr<DatabaseProvider> OVCSyncManager::openDatabase() const {
    auto accounts = profileList();
    // The cast gives none for a data provider that is not a database, so callers must test the
    // result even when a provider exists.
    return accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                    : nullptr;
}

std::shared_ptr<UserAccountSyncLogic> OVCSyncManager::profileStore() const {
    auto accounts = profileList();
    return accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                    : nullptr;
}

std::shared_ptr<OVCDeviceParameters> OVCSyncManager::latestDeviceParameters() const {
    std::lock_guard lock(fieldsMutex_);
    return latestDeviceParameters_;
}

std::shared_ptr<CloudAccountSession> OVCSyncManager::ovcAuth() const {
    {
        // The lock ends with this block, so the mutex is not held while the shared session is
        // looked up.
        std::lock_guard lock(fieldsMutex_);
        if (ovcAuth_) {
            return ovcAuth_;
        }
    }
    return CloudAccountSession::shared();
}

void OVCSyncManager::setOvcAuth(std::shared_ptr<CloudAccountSession> session) {
    std::lock_guard lock(fieldsMutex_);
    ovcAuth_ = std::move(session);
}

std::shared_ptr<CloudSyncServiceSwitching> OVCSyncManager::cloudSyncManager() const {
    std::lock_guard lock(fieldsMutex_);
    return cloudSyncManager_;
}

void OVCSyncManager::setCloudSyncManager(std::shared_ptr<CloudSyncServiceSwitching> switching) {
    std::lock_guard lock(fieldsMutex_);
    cloudSyncManager_ = std::move(switching);
}

std::shared_ptr<OVCSyncBankingLoads> OVCSyncManager::obProvidersLogic() const {
    std::lock_guard lock(fieldsMutex_);
    return obProvidersLogic_;
}

void OVCSyncManager::setObProvidersLogic(std::shared_ptr<OVCSyncBankingLoads> logic) {
    std::lock_guard lock(fieldsMutex_);
    obProvidersLogic_ = std::move(logic);
}

std::shared_ptr<OVCDeviceManager> OVCSyncManager::deviceManager() const {
    std::lock_guard lock(fieldsMutex_);
    return deviceManager_;
}

void OVCSyncManager::setDeviceManager(std::shared_ptr<OVCDeviceManager> manager) {
    std::lock_guard lock(fieldsMutex_);
    deviceManager_ = std::move(manager);
}

std::shared_ptr<OVKestrixUserIdHelper> OVCSyncManager::KestrixUserIdHelper() const {
    std::lock_guard lock(fieldsMutex_);
    return kestrixUserIdHelper_;
}

void OVCSyncManager::setKestrixUserIdHelper(std::shared_ptr<OVKestrixUserIdHelper> helper) {
    std::lock_guard lock(fieldsMutex_);
    kestrixUserIdHelper_ = std::move(helper);
}

std::shared_ptr<OVCSyncIterationSteps> OVCSyncManager::iterationSteps() const {
    std::lock_guard lock(fieldsMutex_);
    return iterationSteps_;
}

void OVCSyncManager::setIterationSteps(std::shared_ptr<OVCSyncIterationSteps> steps) {
    std::lock_guard lock(fieldsMutex_);
    iterationSteps_ = std::move(steps);
}

void OVCSyncManager::setReopenDatabaseWhenRestore(std::function<bool()> reopen) {
    std::lock_guard lock(fieldsMutex_);
    reopenDatabaseWhenRestore_ = std::move(reopen);
}

std::vector<std::shared_ptr<UserAccount>> OVCSyncManager::addingProfiles() const {
    return addingProfiles_.value();
}

std::optional<std::string> OVCSyncManager::signedInUserId() const {
    auto session = ovcAuth();
    if (!session || !session->isLoggedIn()) {
        return std::nullopt;
    }
    auto id = session->userId();
    // A session that is logged in but has an empty id counts as having no user.
    return id && !id->empty() ? id : std::nullopt;
}

std::shared_ptr<OVCUser> OVCSyncManager::signedInUser() const {
    const auto id = signedInUserId();
    return id && store_ ? store_->fetchUserWithUserID(id) : nullptr;
}

// MARK: Observing the journal

void OVCSyncManager::startObserveDataChanges() {
    // An open database without a primary key holds no profile yet and is treated like no database
    // at all.
    auto open = openDatabase();
    auto journal = open && !open->accountPrimaryKey().empty() ? open->getLogic<SyncLogic>()
                                                              : nullptr;
    if (!journal) {
        // Waits for the first profile: the notification observers call again.
        return;
    }
    std::shared_ptr<BaseLogic> previous;
    {
        // Comparing and replacing happen under one lock, so two callers that arrive together
        // cannot both register on the same journal. The journals are then called outside it, which
        // lets their code reach the accessors that take this mutex.
        std::lock_guard lock(fieldsMutex_);
        previous = observedJournal_.lock();
        // Makes repeated calls harmless: several notifications for one open profile leave a single
        // registration.
        if (previous == journal) {
            return;
        }
        observedJournal_ = journal;
    }
    auto self = shared_from_this();
    if (previous) {
        previous->removeTarget(self);
    }
    std::weak_ptr<OVCSyncManager> weak = std::static_pointer_cast<OVCSyncManager>(self);
    journal->addTarget(self, [weak] {
        if (auto manager = weak.lock()) {
            manager->handleDataProviderLogicPeform();
        }
    });
}

void OVCSyncManager::handleDataProviderLogicPeform() {
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    dispatchAsyncOnBackgroundQueue([weak] {
        auto self = weak.lock();
        // A call that finds another one in progress gives up, so a burst of journal changes does
        // not pile up work. The engine is tested first because the lock belongs to it.
        if (!self || !self->performLogicLock_.try_acquire()) {
            return;
        }
        if (self->isActive()) {
            self->setNeedsSynchronize();
        }
        self->performLogicLock_.release();
    });
}

// MARK: The account session

void OVCSyncManager::handleOVCAuthChangedNotification(bool fromNotification) {
    OV_LOG_INFO("OVCSyncManager: auth changed notification");
    auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    // The block holds the engine strongly, so the engine lives until the change is dealt with.
    processingQueue_->async([self, fromNotification] {
        // Waits for its turn, unlike a data iteration, which gives up and asks again: a change of
        // user must not be passed over because a sync is running.
        self->syncLock_.acquire();
        // Read once, so the choices below agree with each other even if the session changes
        // meanwhile.
        const bool available = self->isAvailable();
        auto& store = self->store_;
        if (available && store) {
            const auto userId = self->signedInUserId();
            if (store->userID() == userId) {
                OV_LOG_INFO("OVCSyncManager: user not changed, update profiles info");
                store->updateProfilesData();
            } else {
                OV_LOG_INFO("OVCSyncManager: user was changed");
                store->setUserID(userId);
                store->resetData();
            }
        }
        // This test covers the session and the next one the switch. They need opposite values of
        // fromNotification, so the shared profiles are removed once at most. A store that names no
        // user is left alone on sign-out.
        if (!available && fromNotification && store && store->userID() &&
            !store->userID()->empty()) {
            self->handleTurnOffSync();
        }
        if (!fromNotification && !self->isEnabled()) {
            self->handleTurnOffSync();
        }
        // Released before the next sync is asked for. While the lock is held,
        // setNeedsSynchronize() would just set its flag and return, and nothing in this block
        // reads the flag afterwards.
        self->releaseSyncLock();
        if (available) {
            dispatchAsyncOnMainQueue([self] { self->setNeedsSynchronize(); });
        }
    });
}

// Removes the shared profiles and their records. Both callers hold syncLock_, so no iteration
// works on a profile while it is deleted. It also waits for the main queue, so the main thread
// must not be waiting for that lock.
void OVCSyncManager::handleTurnOffSync() {
    OV_LOG_INFO("OVCSyncManager: Start handle turn off sync");
    if (!store_) {
        return;
    }
    auto profiles = profileStore();
    for (const auto& profileID : store_->fetchSharedProfileIDs().value_or(std::vector<std::string>{})) {
        OV_LOG_INFO("OVCSyncManager: Shared profile id = " + profileID);
        auto profile = profiles ? profiles->getAccount(profileID) : nullptr;
        if (profile) {
            // Remembered before the database is closed and the profile deleted, as it is needed
            // again afterwards, when the question could no longer be answered the same way.
            const bool current = isCurrentProfile(profile);
            if (current) {
                OV_LOG_INFO("OVCSyncManager: It is current profile");
                // The open profile's database is closed before the profile is deleted, and the
                // call waits, so the deletion does not start under an open database.
                dispatchSyncOnMainQueue([this] {
                    if (auto open = openDatabase()) {
                        open->closeDatabase();
                    }
                    if (auto ui = DatabaseUserInterface::shared()) {
                        ui->showWaitView();
                    }
                });
            }
            OV_LOG_INFO("OVCSyncManager: Delete account = " + profileID);
            profiles->deleteAccount(profile, sourceID(), true);
            if (current) {
                dispatchSyncOnMainQueue([] {
                    if (auto ui = DatabaseUserInterface::shared()) {
                        ui->hideWaitView();
                    }
                    // The hook may be unset; the wait view is hidden either way.
                    if (auto reload = ProfileStoreHooks::current().reloadAccount) {
                        reload();
                    }
                });
            }
        }
        // Outside the test for the profile, so a record whose profile is no longer in the local
        // list goes too.
        store_->deleteProfileRecordWithProfileID(profileID);
    }
    store_->resetReceivedServerModificationDates();
    OV_LOG_INFO("OVCSyncManager: End handle turn off sync");
}

// MARK: Profile changes and device parameters

void OVCSyncManager::syncAccount(const std::shared_ptr<UserAccount>& profile, uint64_t action) {
    OV_LOG_INFO("OVCSyncManager: Start sync account with profile id = " +
                (profile ? profile->primaryKey() : std::string("(null)")) +
                ", action = " + syncActionName(action));
    if (!isActive()) {
        OV_LOG_INFO("OVCSyncManager: sync not active");
        return;
    }
    if (!profile || !store_) {
        return;
    }
    // Copied before the work is queued: the block may have to wait for a running iteration, and
    // the caller can go on using its own object.
    auto copy = std::dynamic_pointer_cast<UserAccount>(profile->copyObject());
    if (!copy) {
        return;
    }
    auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    processingQueue_->async([self, copy, action] {
        self->syncLock_.acquire();
        auto record = self->store_->fetchProfileRecordWithProfileID(copy->primaryKey());
        // A known profile takes the action into its record. A new record is made from the profile
        // alone, without the action.
        if (record) {
            record->updateWithProfile(copy, action);
        } else {
            record = OVCProfileSyncRecord::newWithProfile(copy);
        }
        self->store_->insertOrUpdateProfileRecord(record);
        // Released first, so that the request queued on the next line can find the lock free and
        // start an iteration.
        self->releaseSyncLock();
        dispatchAsyncOnMainQueue([self] { self->setNeedsSynchronize(); });
        OV_LOG_INFO("OVCSyncManager: sync account end");
    });
}

void OVCSyncManager::updateDeviceParameters(
    const std::shared_ptr<OVCDeviceParameters>& parameters) {
    OV_LOG_INFO("OVCSyncManager: Update device parameters");
    if (!parameters) {
        return;
    }
    {
        // The mutex is given back before setNeedsSynchronize(), which can reach iterationSteps()
        // and take it again. Incomplete parameters are stored too, but they do not start a sync.
        std::lock_guard lock(fieldsMutex_);
        latestDeviceParameters_ = parameters;
    }
    if (parameters->isFullyInitialized()) {
        OV_LOG_INFO("OVCSyncManager: Device parameters fully initialized");
        setNeedsSynchronize();
    }
}

// Built anew for each call, so a changed language, region or time zone is in the next request.
std::shared_ptr<OVAPIDevice> OVCSyncManager::currentDevice() const {
    return std::make_shared<OVAPIDevice>(
        latestDeviceParameters(),
        std::make_shared<OVAPIRegion>(InterfaceLanguage::currentLocaleString(),
                                      InterfaceLanguage::currentLanguageKey(),
                                      fnd::TimeZone::defaultTimeZone()));
}

// MARK: Scheduling

void OVCSyncManager::setNeedsSynchronize() {
    OV_LOG_INFO("OVCSyncManager: set needs synchronize");
    // Set before the lock is probed. In the opposite order, an iteration could end between a
    // failed probe and the store, read the flag as false, and leave the request waiting for the
    // next trigger.
    needsSynchronize_.store(true);
    if (!syncLock_.try_acquire()) {
        // The running iteration sees the flag when it ends.
        return;
    }
    syncLock_.release();
    synchronizeIfNeeded();
}

void OVCSyncManager::synchronizeIfNeeded() {
    OV_LOG_INFO("OVCSyncManager: synchronize if needed");
    if (needsSynchronize_.load()) {
        synchronize();
    }
}

void OVCSyncManager::synchronize() {
    OV_LOG_INFO("OVCSyncManager: synchronize");
    // Cleared before the iteration starts and not after it, so a request that comes in while it
    // runs sets the flag again and leads to another one.
    needsSynchronize_.store(false);
    performSyncIteration();
}

void OVCSyncManager::performSyncIteration() {
    OV_LOG_INFO("OVCSyncManager: perform sync iteration");
    if (!iterationSteps()) {
        OV_LOG_WARN("OVCSyncManager: sync iterations are not available yet");
        return;
    }
    // Active means signed in with the switch on, so the second branch is reached just when the
    // switch is off.
    if (isActive()) {
        performDataSyncIteration();
    } else if (isAvailable()) {
        performUserSyncIteration();
    } else {
        OV_LOG_WARN("OVCSyncManager: sync not active and not available");
    }
}

void OVCSyncManager::performDataSyncIteration() {
    auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    processingQueue_->async([self] {
        // The queue is concurrent, so two of these blocks can meet. The one that comes second asks
        // again through the main queue and does not hold a thread while it waits.
        if (!self->syncLock_.try_acquire()) {
            OV_LOG_WARN("OVCSyncManager: Sync already in progress");
            dispatchAsyncOnMainQueue([self] { self->setNeedsSynchronize(); });
            return;
        }
        OV_LOG_INFO("OVCSyncManager: Start data sync loop");
        bool succeeded = false;
        auto steps = self->iterationSteps();
        // Tested again because the session or the switch may have changed between queueing and
        // running.
        if (!self->isActive() || !steps) {
            OV_LOG_WARN("OVCSyncManager: Sync is not active");
        } else if (auto state = self->createSyncIterationState(); !state) {
            // Called with the lock held, which works because it just queues a block. That block
            // waits in acquire() until this one releases the lock below.
            self->performUserSyncIteration();
        } else {
            steps->pullChanges(*self, state);
            // Kept in a variable so that the end of the updates goes to the same provider as their
            // beginning.
            auto accounts = self->profileList();
            if (accounts) {
                accounts->beginUpdatesWithWaitView(false);
            }
            auto open = self->openDatabase();
            const std::string openKey = open ? open->accountPrimaryKey() : std::string();
            const auto& current = state->currentProfileRecord();
            // The pull takes time, and the user may have opened another profile meanwhile. If the
            // state was made for "p1" and "p2" is open now, nothing is applied or pushed, the
            // status stays as it is, and the retry starts with a new state.
            if (current && current->profileId() == openKey) {
                self->handleChanges(state);
                // Called even when the pull or the handling failed: the error travels in the
                // state, and a step is expected to look at it before working.
                steps->pushChanges(*self, state);
                if (state->hasError()) {
                    OV_LOG_ERROR(describeError(state->lastError()));
                    // The error is set before the status here, and cleared before it below, so an
                    // observer of the status reads the error that belongs to it.
                    self->setLastSyncError(state->lastError());
                    self->changeSyncStatusTo(kStatusFailed);
                } else {
                    self->setLastSyncError(std::nullopt);
                    self->changeSyncStatusTo(kStatusSucceeded);
                    succeeded = true;
                }
            } else {
                OV_LOG_WARN("OVCSyncManager: Current profile did changed");
            }
            if (accounts) {
                accounts->endUpdatesWithWaitView(false);
            }
        }
        OV_LOG_INFO("OVCSyncManager: End data sync loop");
        self->releaseSyncLock();
        // A failed iteration that asked for the next one at once (a push refused for its chain
        // token) does not wait for the retry.
        if (succeeded || self->needsSynchronize()) {
            // Success does not by itself start another round: synchronizeIfNeeded() goes on only
            // if the flag was set meanwhile.
            dispatchAsyncOnMainQueue([self] { self->synchronizeIfNeeded(); });
        } else {
            // Held weakly so that a waiting retry does not keep the engine alive for the length of
            // the delay.
            std::weak_ptr<OVCSyncManager> weak = self;
            dispatchAfterOnMainQueue(kRetryDelaySeconds, [weak] {
                if (auto manager = weak.lock()) {
                    manager->setNeedsSynchronize();
                }
            });
        }
    });
}

// Syncs the signed-in user without profiles. It is used when the switch is off and when a data
// iteration gets no state to work with.
void OVCSyncManager::performUserSyncIteration() {
    auto self = std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    processingQueue_->async([self] {
        if (!self->isAvailable()) {
            return;
        }
        // Waits where a data iteration would give up, because it may have been queued by one that
        // still holds the lock.
        self->syncLock_.acquire();
        OV_LOG_INFO("OVCSyncManager: Start user sync loop");
        auto steps = self->iterationSteps();
        if (auto user = self->signedInUser(); user && steps) {
            // No open profile and no profile records, so the pull request built from this state
            // names the user alone.
            auto state = OVCSyncIterationState::stateWithCurrentProfileRecord(nullptr, {}, {user});
            steps->pullChanges(*self, state);
            self->handleChanges(state);
            steps->pushChanges(*self, state);
            if (state->hasError()) {
                // The error is logged and goes no further: status and last error keep their
                // values, and no retry is timed.
                OV_LOG_ERROR("OVCSync: User sync loop error = " + describeError(state->lastError()));
            }
        }
        OV_LOG_INFO("OVCSyncManager: End user sync loop");
        self->releaseSyncLock();
        dispatchAsyncOnMainQueue([self] { self->synchronizeIfNeeded(); });
    });
}

// MARK: Errors that end the session

void OVCSyncManager::handleUserDeletedError() {
    OV_LOG_INFO("OVCSyncManager: Log out because detect UserDeleted error");
    localSignOutAndStopOrvaneCloudSync();
}

void OVCSyncManager::handleDeviceNotAuthorizedError() {
    OV_LOG_INFO("OVCSyncManager: Log out because detect DeviceNotAuthorized error");
    localSignOutAndStopOrvaneCloudSync();
}

// Shared end of both session errors. The service is switched off after the local sign-out has
// finished, and just when the cloud service is the chosen one, so another sync service stays
// selected. Without a session there is nothing to do.
void OVCSyncManager::localSignOutAndStopOrvaneCloudSync() {
    auto session = ovcAuth();
    if (!session) {
        return;
    }
    std::weak_ptr<OVCSyncManager> weak =
        std::static_pointer_cast<OVCSyncManager>(shared_from_this());
    session->localSignOut([weak] {
        auto self = weak.lock();
        auto switching = self ? self->cloudSyncManager() : nullptr;
        if (switching && switching->serviceType() == CloudSyncServiceSwitching::kServiceCloud) {
            switching->setServiceType(CloudSyncServiceSwitching::kServiceNone, [] {});
        }
    });
}

}  // namespace orv
