/*
 * Runs the iCloud sync of the profiles as a chain of state objects: account status, user record,
 * notification changes, profiles and private sync records, with subscriptions beside it. A request
 * marks a state as needing an update, its reaction starts the work, and when it becomes ready the
 * reaction passes control on, mostly through updateNeedsUpdate(). App, account and database
 * notifications feed requests in. Progress per profile is kept in property-list files in the
 * documents folder, and outgoing work goes to one dispatcher per profile. The manager has to be
 * built with make(), because the reactions and observers need a live shared owner.
 */
#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <algorithm>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKContainerDefaultOrvaneContainer.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "app/domain/sync/icloud/DictionaryFile.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/ui/Application.h"

namespace orv {

namespace {

// Held in a function-local static, so it is built on first use, whatever the order in which other
// globals are initialised.
std::mutex& sharedManagerMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out a reference to the slot itself, so callers must hold sharedManagerMutex() for as long
// as they read or replace it.
std::shared_ptr<CloudKitSyncManager>& sharedManagerSlot() {
    static std::shared_ptr<CloudKitSyncManager> manager;
    return manager;
}

// A limit of 0 leaves the queue's own default concurrency in place; a limit of 1 makes its
// operations run one at a time. The owner's address goes into the label along with the name.
std::shared_ptr<fnd::OperationQueue> makeManagerQueue(const std::string& name, const void* owner,
                                                      int64_t limit) {
    auto queue =
        fnd::OperationQueue::make(container_file::queueLabel("CloudKitSyncManager", name, owner));
    if (limit > 0) {
        queue->setMaxConcurrentOperationCount(limit);
    }
    return queue;
}

}  // namespace

// Returns a copy of the pointer, so the caller keeps its manager alive even if another thread
// replaces the shared one right after. The result is null until setSharedInstance() has been given
// a manager.
std::shared_ptr<CloudKitSyncManager> CloudKitSyncManager::sharedInstance() {
    std::lock_guard lock(sharedManagerMutex());
    return sharedManagerSlot();
}

// Swaps the pointers under the lock but lets the old one die after it. The old manager's
// destructor calls the notification center, and that work should not run while sharedInstance()
// callers wait.
void CloudKitSyncManager::setSharedInstance(std::shared_ptr<CloudKitSyncManager> manager) {
    std::shared_ptr<CloudKitSyncManager> previous;
    {
        std::lock_guard lock(sharedManagerMutex());
        previous = std::exchange(sharedManagerSlot(), std::move(manager));
    }
    // The previous manager, if this was its last owner, goes outside the lock.
}

// Construction takes two steps because weak_from_this() yields an empty pointer until a shared_ptr
// owns the object. Moving setUp() into the constructor would leave each observer and reaction with
// a dead weak pointer, so none would ever run.
std::shared_ptr<CloudKitSyncManager> CloudKitSyncManager::make(Configuration configuration) {
    auto manager = std::make_shared<CloudKitSyncManager>(Token{}, std::move(configuration));
    manager->setUp();
    return manager;
}

// Whatever the configuration leaves out gets the app's default. The dispatcher pause is clamped at
// zero: no value gives kDispatcherPause, 2.5 stays 2.5 and -1 becomes 0.
CloudKitSyncManager::CloudKitSyncManager(Token, Configuration configuration)
    : container_(configuration.container
                     ? std::move(configuration.container)
                     : CKContainerDefaultOrvaneContainer::defaultOrvaneContainer()),
      documentsFolder_(configuration.documentsFolder ? std::move(*configuration.documentsFolder)
                                                     : BaseProvider::documentsPath()),
      deviceID_(std::move(configuration.deviceID)),
      dispatcherPause_(std::max(0.0, configuration.dispatcherPause.value_or(kDispatcherPause))),
      backgroundTasks_(std::move(configuration.backgroundTasks)),
      profileList_(std::move(configuration.profileList)) {
    privateDatabase_ = container_->privateCloudDatabase();
    // One operation at a time here and in processPrivateOperationQueue_; the other three queues
    // keep the default concurrency.
    operationQueue_ = makeManagerQueue("operationQueue", this, 1);
    profilesOperationQueue_ = makeManagerQueue("profilesOperationQueue", this, 0);
    notificationOperationQueue_ = makeManagerQueue("notificationOperationQueue", this, 0);
    processPrivateOperationQueue_ = makeManagerQueue("processPrivateOperationQueue", this, 1);
    clearOperationQueue_ = makeManagerQueue("clearOperationQueue", this, 0);
    // Serial on purpose: it is the lock around accountSyncDispatchers_, which is touched only
    // inside its blocks.
    isolationQueue_ = fnd::DispatchQueue::makeSerial(
        container_file::queueLabel("CloudKitSyncManager", "isolationQueue", this));
    profileInfos_ = DictionaryFile::initWithPath(
        (documentsFolder_ / kProfileInfosFileName).string(), backgroundTasks_);
    privateSyncRecordIDs_ = ArrayFile::initWithPath(
        (documentsFolder_ / kPrivateSyncRecordIDsFileName).string(), backgroundTasks_);
    // The announced ids only repair what the query may miss: one a system crash takes back
    // is still read by the query from the mark, and one it brings back is fetched once more
    // and let go. Every push adds one, so their saves are flushed a few at a time.
    privateSyncRecordIDs_->setFlushesAddsLazily(true);
    privateSyncRecordIDs_->setFlushesRemovalsLazily(true);
}

// The center holds the observer blocks, so they are taken out here. A block already running is
// harmless to a dying manager, since it has to lock its weak pointer first.
CloudKitSyncManager::~CloudKitSyncManager() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : observers_) {
        center.removeObserver(token);
    }
}

// Wraps two reactions into one state object: the first starts the work, the second runs once the
// state is ready. The block holds the manager weakly, because the manager owns the state and a
// strong pointer would keep both alive for good.
std::shared_ptr<DataStateObject> CloudKitSyncManager::makeState(StateReaction onNeedsUpdate,
                                                                StateReaction onReady) {
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    // The block reads the state again: another thread's request may have landed since the
    // change it reports.
    return DataStateObject::initWithDataStateDidChangedBlock(
        [weak, onNeedsUpdate, onReady](const std::shared_ptr<DataStateObject>& state) {
            auto self = weak.lock();
            if (!self || self->isShutDown()) {
                return;
            }
            // A request that lands while an update is running does not start the first reaction
            // again, so one state has no two updates started from here at the same time.
            if (state->needsUpdate() && !state->isUpdating()) {
                onNeedsUpdate(*self);
            } else if (state->isReady()) {
                onReady(*self);
            }
        });
}

// Registers the observers and builds the six states. Reactions reach the other states through the
// manager when they run, not when they are created, so a reaction may name a state that is made
// further down.
void CloudKitSyncManager::setUp() {
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto observe = [&](const std::string& name, void (CloudKitSyncManager::*handler)()) {
        // The handler is captured by value because this block outlives the local helper around it.
        // The token is kept in observers_ for the destructor.
        observers_.push_back(center.addObserver(name, [weak, handler](const fnd::Notification&) {
            if (auto self = weak.lock()) {
                (self.get()->*handler)();
            }
        }));
    };
    for (const char* name : {notifications::kLastUserAccountLoadedNotification.c_str(),
                             notifications::kDidLoadDataProviderNotification.c_str(),
                             notifications::kDidAuthNotification.c_str(),
                             notifications::kRestoreBackupNotification.c_str()}) {
        observe(name, &CloudKitSyncManager::dataProviderNotificationHandler);
    }
    // A profile's database replaced (a restore, the cloud's copy taken): what was merged into
    // the one before says nothing of the new one.
    observers_.push_back(center.addObserver(notifications::kRestoreBackupNotification.c_str(),
                                            [weak](const fnd::Notification&) {
                                                if (auto self = weak.lock()) {
                                                    self->handledSyncRecords_.clear();
                                                }
                                            }));
    observe(ck::kUbiquityIdentityDidChangeNotification, &CloudKitSyncManager::updateAccountStatus);
    observe(ck::kAccountChangedNotification, &CloudKitSyncManager::updateAccountStatus);
    observe(ui::kApplicationDidBecomeActiveNotification,
            &CloudKitSyncManager::applicationDidBecomeActiveNotificationHandler);
    observe(notifications::kChangeUseriCloudNotification.c_str(),
            &CloudKitSyncManager::useFamilySyncNotificationHandler);

    accountStatusState_ = makeState(
        [](CloudKitSyncManager& self) {
            // The call marks the state as updating and sets the status to 0. While the answer is
            // pending, the availability change that follows therefore finds the manager
            // unavailable, and the guard in makeState() keeps the chain from starting a second
            // check.
            self.updateAccountStatus();
            self.isCloudKitAvailableDidChange();
        },
        [](CloudKitSyncManager& self) {
            // Without an available account there is no user record to fetch, so the chain stops
            // here for any other status.
            if (self.accountStatus() == 1) {
                self.userRecordIDState_->setNeedsUpdate();
            }
        });
    userRecordIDState_ = makeState(
        [](CloudKitSyncManager& self) {
            // The record is fetched only once the account check is complete. A request that comes
            // earlier does nothing here and stays pending until the account state's ready reaction
            // repeats it.
            if (self.accountStatusState_->isReady() && self.accountStatus() == 1) {
                self.updateUserRecordID();
            }
        },
        [](CloudKitSyncManager& self) { self.isCloudKitAvailableDidChange(); });
    profilesSynchronizationState_ = makeState(
        [](CloudKitSyncManager& self) {
            // With no profile open yet the request is left pending;
            // dataProviderNotificationHandler() repeats it when the first one opens.
            if (self.isDataProviderLoaded()) {
                self.synchronizeProfiles();
            }
        },
        [](CloudKitSyncManager& self) {
            OV_LOG_INFO("CloudKitSyncManager: Profiles are Ready");
            // Sync records are asked for again after each profile pass. The request is only marked
            // when none is pending, as updateNeedsUpdate() below nudges a pending one anyway.
            if (!self.privateSyncRecordsState_->needsUpdate()) {
                self.privateSyncRecordsState_->setNeedsUpdate();
            }
            // isActive() reads the switch in user defaults, while useiCloud() is a separate
            // setting. This brings the second in line once sync has been shown to work, and skips
            // the write when they already agree.
            if (self.isActive() && !AppWideSettings::useiCloud()) {
                AppWideSettings::setUseiCloud(true);
            }
            self.updateNeedsUpdate();
        });
    privateSyncRecordsState_ =
        makeState([](CloudKitSyncManager& self) { self.checkPrivateSyncRecordsUpdate(); },
                  [](CloudKitSyncManager& self) {
                      OV_LOG_INFO("CloudKitSyncManager: Private SyncRecord is Ready");
                      self.updateNeedsUpdate();
                  });
    privateSubscriptionsState_ =
        makeState([](CloudKitSyncManager& self) { self.updatePrivateSubscriptions(); },
                  [](CloudKitSyncManager& self) {
                      OV_LOG_INFO("CloudKitSyncManager: Private Subscriptions are Ready");
                      self.updateNeedsUpdate();
                  });
    fetchNotificationChangesState_ =
        makeState([](CloudKitSyncManager& self) { self.fetchNotificationChanges(); },
                  [](CloudKitSyncManager& self) { self.updateNeedsUpdate(); });
}

// MARK: Properties

int64_t CloudKitSyncManager::accountStatus() const {
    // stateMutex_ guards the account status, the user record, the loaded flag and the remote
    // notification. The accessors return copies and hold it just for the read or write, so two
    // successive calls may see different moments.
    std::lock_guard lock(stateMutex_);
    return accountStatus_;
}

std::optional<ck::RecordID> CloudKitSyncManager::userRecordID() const {
    std::lock_guard lock(stateMutex_);
    return userRecordID_;
}

void CloudKitSyncManager::setUserRecordID(std::optional<ck::RecordID> recordID) {
    std::lock_guard lock(stateMutex_);
    userRecordID_ = std::move(recordID);
}

std::string CloudKitSyncManager::userRecordName() const {
    std::lock_guard lock(stateMutex_);
    // An empty string stands for "no user record yet", and it flows into the profile IDs built
    // from this name.
    return userRecordID_ ? userRecordID_->recordName() : std::string();
}

bool CloudKitSyncManager::isDataProviderLoaded() const {
    std::lock_guard lock(stateMutex_);
    return dataProviderLoaded_;
}

std::shared_ptr<ck::QueryNotification> CloudKitSyncManager::remoteNotification() const {
    std::lock_guard lock(stateMutex_);
    return remoteNotification_;
}

void CloudKitSyncManager::setRemoteNotification(
    std::shared_ptr<ck::QueryNotification> notification) {
    std::lock_guard lock(stateMutex_);
    remoteNotification_ = std::move(notification);
}

// MARK: Switch and availability

bool CloudKitSyncManager::isEnabled() const {
    // Reads the user's switch from user defaults and says nothing about whether iCloud can be
    // reached; isActive() combines the two.
    return AppWideSettings::useiCloudFromUserDefaults();
}

void CloudKitSyncManager::setEnabled(bool enabled) {
    AppWideSettings::setUseiCloudFromUserDefaults(enabled);
}

bool CloudKitSyncManager::isAvailable() const {
    // Before setUp() has made both states the answer is simply no.
    if (!accountStatusState_ || !userRecordIDState_) {
        return false;
    }
    // A ready state alone is not enough. The account state can end up ready with no account while
    // sync is off, and the record fetch can succeed without a record, so both values are tested as
    // well.
    return !isShutDown() && accountStatusState_->isReady() && accountStatus() == 1 &&
           userRecordIDState_->isReady() && userRecordID().has_value();
}

bool CloudKitSyncManager::isActive() const {
    return isEnabled() && isAvailable();
}

// The flag goes up before anything is cancelled, so that reactions and late requests triggered by
// the cancelling already find the manager closed. makeState(), updateNeedsUpdate() and both
// account requests test it.
void CloudKitSyncManager::shutDown() {
    shutDown_ = true;
    for (const auto& queue : {operationQueue_, profilesOperationQueue_, notificationOperationQueue_,
                              processPrivateOperationQueue_, clearOperationQueue_}) {
        queue->cancelAllOperations();
    }
    // The queued items stay in their files for the next start; only the batches end.
    for (const auto& [key, dispatcher] : accountSyncDispatchers()) {
        dispatcher->operationQueue()->cancelAllOperations();
    }
}

// Resets the six states before starting the chain, so that nothing learnt before the switch, such
// as an old account status, is taken as current.
void CloudKitSyncManager::turnOnCloudKitSync() {
    if (auto store = profileStore()) {
        store->setiCloudOn();
    }
    for (const auto& state :
         {accountStatusState_, userRecordIDState_, profilesSynchronizationState_,
          privateSyncRecordsState_, privateSubscriptionsState_, fetchNotificationChangesState_}) {
        state->reset();
    }
    updateNeedsUpdate();
    OV_LOG_INFO("CloudKitSyncManager: iCloud is on");
}

// Clears the data first and writes the setting last, so the switch goes off only after the queues
// and the saved progress are gone.
void CloudKitSyncManager::turnOffCloudKitSync() {
    clearDataBeforeTurnOffCloudKitSync();
    AppWideSettings::setUseiCloud(false);
    OV_LOG_INFO("CloudKitSyncManager: iCloud is off");
}

// Cancels running work first, then empties the dispatchers' queues, then forgets the progress. In
// another order, an operation still in flight could write progress back after it was wiped.
void CloudKitSyncManager::clearDataBeforeTurnOffCloudKitSync() {
    profilesOperationQueue_->cancelAllOperations();
    processPrivateOperationQueue_->cancelAllOperations();
    // Every profile of the list, and every dispatcher made so far (a profile may have left the
    // list meanwhile): each stopped one has its queue emptied.
    std::set<std::string> keys;
    if (auto store = profileStore()) {
        for (const auto& record : store->allAccountForList()) {
            if (record) {
                keys.insert(record->primaryKey());
            }
        }
    }
    for (const auto& [key, dispatcher] : accountSyncDispatchers()) {
        keys.insert(key);
    }
    const auto made = accountSyncDispatchers();
    for (const auto& key : keys) {
        // A profile whose queue was left by an earlier run and has no dispatcher yet gets one,
        // so that its queue is emptied too and not sent when sync is turned on again.
        if (!made.contains(key)) {
            const auto path = CloudKitSyncDispatcher::queuedItemsFilePath(key);
            std::error_code error;
            // This form of exists() reports a problem through the error code and does not throw; a
            // path that can't be checked counts as having no file, and no dispatcher is made for
            // it.
            if (path && std::filesystem::exists(*path, error)) {
                (void)syncDispatcherForAccountPK(key);
            }
        }
        // Does nothing for a profile with neither a dispatcher nor a queue file, so the whole key
        // set can go through here.
        stopSyncDispatcherForAccountPK(key);
    }
    isolationQueue_->sync([this] { accountSyncDispatchers_.clear(); });
    // The record of deleted profiles lives in this same file, next to the per-profile dates, so it
    // is wiped along with them.
    profileInfos_->removeAllObjects();
    privateSyncRecordIDs_->removeAllObjects();
    handledSyncRecords_.clear();
    setPreviousServerChangeToken(std::nullopt);
    setLastDateOfDeleteDownloadedShareDataFromPublic(std::nullopt);
}

// Moves the work off the thread that posted the notification, since turning off waits on
// isolationQueue_ and touches files. The switch is read when the block runs, so the value at that
// moment decides, not the one at the time of posting.
void CloudKitSyncManager::useFamilySyncNotificationHandler() {
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    fnd::DispatchQueue::global().async([weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (self->isEnabled()) {
            self->turnOnCloudKitSync();
        } else {
            self->turnOffCloudKitSync();
        }
    });
}

// Coming to the front rechecks the account, because the user may have signed in or out in the
// system settings meanwhile. Notification changes are marked as well, and the chain reaches them
// after the account and user states.
void CloudKitSyncManager::applicationDidBecomeActiveNotificationHandler() {
    const bool enabled = isEnabled();
    OV_LOG_INFO(std::string("CloudKitSyncManager: iCloud state on applicationDidBecomeActive: ") +
                (enabled ? "1" : "0"));
    if (!enabled) {
        return;
    }
    accountStatusState_->setNeedsUpdate();
    if (!fetchNotificationChangesState_->needsUpdate()) {
        fetchNotificationChangesState_->setNeedsUpdate();
    }
    updateNeedsUpdate();
}

// Handles the login, load and restore notifications alike. It waits until there is both an open
// database and a last account, so an early notification is dropped and a later one does the work.
void CloudKitSyncManager::dataProviderNotificationHandler() {
    auto open = openProfileProvider();
    auto list = profileList();
    auto last = list ? list->lastAccount() : nullptr;
    if (!open || !last) {
        return;
    }
    bool first = false;
    {
        // The flag is tested and set under one lock, so when two notifications arrive together
        // just one of them sees itself as the first.
        std::lock_guard lock(stateMutex_);
        first = !dataProviderLoaded_;
        dataProviderLoaded_ = true;
    }
    // The profile pass asked for before any profile was open waited for this one.
    if (first && profilesSynchronizationState_->needsUpdate()) {
        profilesSynchronizationState_->setNeedsUpdate();
    }
    // Sync records are merged into the open database, so the pass is requested only when the open
    // profile is the last used one. It runs on a global queue to let the notification's poster
    // continue.
    if (open->accountPrimaryKey() == last->primaryKey()) {
        std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
        fnd::DispatchQueue::global().async([weak] {
            if (auto self = weak.lock()) {
                self->privateSyncRecordsState_->setNeedsUpdate();
                self->updateNeedsUpdate();
            }
        });
    }
}

// MARK: Profiles

std::shared_ptr<AccountDataProvider> CloudKitSyncManager::profileList() const {
    // The configured list wins; the shared provider is looked up again on each call and not cached
    // here.
    return profileList_ ? profileList_ : AccountDataProvider::sharedProvider();
}

// Gives null unless the list's provider is a database provider with a connection. Callers read
// null as "no profile is open" and skip their step.
std::shared_ptr<DatabaseProvider> CloudKitSyncManager::openProfileProvider() const {
    auto list = profileList();
    auto open = list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider()) : nullptr;
    return open && open->connection() ? open : nullptr;
}

std::shared_ptr<UserAccountSyncLogic> CloudKitSyncManager::profileStore() const {
    auto list = profileList();
    return list ? std::dynamic_pointer_cast<UserAccountSyncLogic>(list->accountLogic()) : nullptr;
}

// Which profile changed is not passed on: adding and editing both just request a profile pass,
// which has to find the differences itself.
void CloudKitSyncManager::addAccount(const std::shared_ptr<UserAccount>& /*profile*/) {
    profilesSynchronizationState_->setNeedsUpdate();
}

void CloudKitSyncManager::editAccount(const std::shared_ptr<UserAccount>& /*profile*/) {
    profilesSynchronizationState_->setNeedsUpdate();
}

// The deletion is recorded before the pass is requested, so that the pass can find it. With sync
// off nothing is recorded, but the pass is still requested.
void CloudKitSyncManager::deleteAccount(const std::shared_ptr<UserAccount>& profile) {
    if (profile && isEnabled()) {
        addDeletedProfile(profile);
        if (auto open = openProfileProvider()) {
            if (auto settings =
                    std::dynamic_pointer_cast<BaseSettingsHandler>(open->settingsHandler())) {
                settings->markProfileWithPrimaryKey(profile->primaryKey(), false);
            }
        }
    }
    profilesSynchronizationState_->setNeedsUpdate();
}

// No currency is handled here. The open profile's change date is moved to now and saved, which
// makes it the newer copy, and a profile pass is then requested. With no open profile only the
// request remains.
void CloudKitSyncManager::sendDefaultCurrency() {
    auto open = openProfileProvider();
    auto store = profileStore();
    if (open && store) {
        if (auto profile = store->getAccount(open->accountPrimaryKey())) {
            profile->setDateLastChangeAccount(fnd::Date::now());
            store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
        }
    }
    profilesSynchronizationState_->setNeedsUpdate();
}

// Either the profile's own flag or being the open one is enough, which covers an open profile
// whose flag is not set on the object passed in.
bool CloudKitSyncManager::isLastAccount(const std::shared_ptr<UserAccount>& profile) const {
    if (!profile) {
        return false;
    }
    if (profile->isLast()) {
        return true;
    }
    auto open = openProfileProvider();
    return open && open->accountPrimaryKey() == profile->primaryKey();
}

// Finds or creates the profile's dispatcher in one isolated step, so two threads asking for the
// same key share one object. It must not be called from a block already on isolationQueue_: a
// synchronous call into a serial queue from itself waits forever.
std::shared_ptr<CloudKitSyncDispatcher> CloudKitSyncManager::syncDispatcherForAccountPK(
    const std::string& key) {
    std::shared_ptr<CloudKitSyncDispatcher> dispatcher;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    isolationQueue_->sync([&] {
        auto found = accountSyncDispatchers_.find(key);
        if (found != accountSyncDispatchers_.end()) {
            dispatcher = found->second;
            return;
        }
        dispatcher = CloudKitSyncDispatcher::initWithAccountPrimaryKey(key, weak);
        // A dispatcher that could not be made is not stored, so the caller gets null and the next
        // call tries again.
        if (dispatcher) {
            accountSyncDispatchers_[key] = dispatcher;
        }
    });
    return dispatcher;
}

// Takes the dispatcher out of the map first, then empties its queue outside the isolated block.
// Lookups for other profiles don't wait for the clearing, and a new request for this key no longer
// receives the stopped one.
void CloudKitSyncManager::stopSyncDispatcherForAccountPK(const std::string& key) {
    std::shared_ptr<CloudKitSyncDispatcher> dispatcher;
    isolationQueue_->sync([&] {
        auto found = accountSyncDispatchers_.find(key);
        if (found != accountSyncDispatchers_.end()) {
            dispatcher = found->second;
            accountSyncDispatchers_.erase(found);
        }
    });
    if (dispatcher) {
        dispatcher->clearQueue();
    }
}

// Returns a copy so that callers can loop over it while calling methods that enter isolationQueue_
// or change the map. The dispatchers themselves are shared, not copied.
std::map<std::string, std::shared_ptr<CloudKitSyncDispatcher>>
CloudKitSyncManager::accountSyncDispatchers() {
    std::map<std::string, std::shared_ptr<CloudKitSyncDispatcher>> copy;
    isolationQueue_->sync([&] { copy = accountSyncDispatchers_; });
    return copy;
}

// MARK: Per-profile state (".profileInfos.plist")

std::string CloudKitSyncManager::profileIDForProfilePrimaryKey(
    const std::string& primaryKey) const {
    // Joins the profile with the iCloud user, so the same profile keeps separate progress per
    // account. Key "p1" and record name "u7" give "p1.u7"; before the user record is known the
    // result is "p1.", a different entry.
    return primaryKey + "." + userRecordName();
}

// Separates a missing or malformed entry, which gives nullopt, from an empty dictionary. It takes
// no lock, so setProfileInfoValue() can call it while holding profileInfosMutex_.
std::optional<fnd::ArchiveValue::Dictionary> CloudKitSyncManager::profileInfoEntry(
    const std::string& profileID) {
    const fnd::ArchiveValue entry = profileInfos_->objectForKey(profileID);
    if (!entry.isDictionary()) {
        return std::nullopt;
    }
    return entry.entries();
}

// Changes one field by reading the profile's whole entry and writing it back. The mutex spans both
// steps; without it, two threads setting different dates could each write back an entry lacking
// the other's change.
void CloudKitSyncManager::setProfileInfoValue(const fnd::ArchiveValue& value,
                                              const std::string& key,
                                              const std::string& profileID) {
    std::lock_guard lock(profileInfosMutex_);
    fnd::ArchiveValue::Dictionary entry =
        profileInfoEntry(profileID).value_or(fnd::ArchiveValue::Dictionary{});
    // An empty value means removal. If it was the last field, the entry stays in the file as an
    // empty dictionary.
    if (value.isNone()) {
        entry.erase(key);
    } else {
        entry[key] = value;
    }
    profileInfos_->setObject(fnd::ArchiveValue::dictionary(std::move(entry)), profileID);
}

// The list is stored as an archive inside the entry, so it is unpacked on each read. A missing
// entry, a field of another type and an archive that can't be decoded all give an empty list;
// callers can't tell them apart.
std::vector<fnd::ArchiveValue> CloudKitSyncManager::oldPartlyObjectsForProfileID(
    const std::string& profileID) {
    auto entry = profileInfoEntry(profileID);
    if (!entry) {
        return {};
    }
    auto found = entry->find(kOldPartlyObjectsDataKey);
    if (found == entry->end() || !found->second.isValue() || !found->second.value().data()) {
        return {};
    }
    auto decoded = AnyCoder::unarchiveObjectWithData(*found->second.value().data());
    if (!decoded || !decoded->isArray()) {
        return {};
    }
    return decoded->elements();
}

void CloudKitSyncManager::setOldPartlyObjects(const std::vector<fnd::ArchiveValue>& objects,
                                              const std::string& profileID) {
    auto archive = AnyCoder::archivedDataWithRootObject(fnd::ArchiveValue::array(objects));
    // When archiving fails the method returns before writing, so the list saved earlier stays in
    // place.
    if (!archive) {
        OV_LOG_ERROR("CloudKitSyncManager: Can not archive held-back items: " +
                     GeneralErrors::descriptionOfError(archive.error()));
        return;
    }
    setProfileInfoValue(fnd::Value(std::move(*archive)), kOldPartlyObjectsDataKey, profileID);
}

namespace {

// Shared by the date getters. A missing entry, a missing key and a value that isn't a date all
// come back as nullopt, meaning "no date known".
std::optional<fnd::Date> dateIn(const std::optional<fnd::ArchiveValue::Dictionary>& entry,
                                const char* key) {
    if (!entry) {
        return std::nullopt;
    }
    auto found = entry->find(key);
    if (found == entry->end() || !found->second.isValue() || !found->second.value().date()) {
        return std::nullopt;
    }
    return *found->second.value().date();
}

// Maps no date to the empty archive value, which setProfileInfoValue() takes as a request to erase
// the field. Passing nullopt to a date setter therefore deletes the stored date.
fnd::ArchiveValue dateValue(std::optional<fnd::Date> date) {
    return date ? fnd::ArchiveValue(fnd::Value(*date)) : fnd::ArchiveValue();
}

}  // namespace

std::optional<fnd::Date> CloudKitSyncManager::lastProcessedPrivateSyncDateForProfileID(
    const std::string& profileID) {
    return dateIn(profileInfoEntry(profileID), kLastProcessedPrivateSyncDateKey);
}

void CloudKitSyncManager::setLastProcessedPrivateSyncDate(std::optional<fnd::Date> date,
                                                          const std::string& profileID) {
    setProfileInfoValue(dateValue(date), kLastProcessedPrivateSyncDateKey, profileID);
}

std::optional<fnd::Date> CloudKitSyncManager::lastSyncDateForProfileID(
    const std::string& profileID) {
    return dateIn(profileInfoEntry(profileID), kLastSyncDateKey);
}

void CloudKitSyncManager::setLastSyncDate(std::optional<fnd::Date> date,
                                          const std::string& profileID) {
    setProfileInfoValue(dateValue(date), kLastSyncDateKey, profileID);
}

void CloudKitSyncManager::setLastCopiedToPrivateSyncDate(std::optional<fnd::Date> date,
                                                         const std::string& profileID) {
    setProfileInfoValue(dateValue(date), kLastCopiedToPrivateSyncDateKey, profileID);
}

// The deleted profiles share the file with the per-profile entries under a key of their own. No
// lock is taken here, because the add and remove methods call this while already holding
// profileInfosMutex_.
fnd::ArchiveValue::Dictionary CloudKitSyncManager::deletedProfiles() {
    const fnd::ArchiveValue deleted = profileInfos_->objectForKey(kDeletedProfilesKey);
    return deleted.isDictionary() ? deleted.entries() : fnd::ArchiveValue::Dictionary{};
}

std::shared_ptr<UserAccount> CloudKitSyncManager::deletedProfile(const std::string& primaryKey) {
    const auto deleted = deletedProfiles();
    auto found = deleted.find(primaryKey);
    return found == deleted.end() ? nullptr : found->second.objectAs<UserAccount>();
}

// Stores the profile object itself, so its data can still be read after it has left the list. A
// profile without a key is ignored, since nothing could look it up later; adding the same key
// again replaces the earlier copy.
void CloudKitSyncManager::addDeletedProfile(const std::shared_ptr<UserAccount>& profile) {
    if (!profile || profile->primaryKey().empty()) {
        return;
    }
    std::lock_guard lock(profileInfosMutex_);
    auto deleted = deletedProfiles();
    deleted[profile->primaryKey()] = fnd::ArchiveValue(profile);
    profileInfos_->setObject(fnd::ArchiveValue::dictionary(std::move(deleted)),
                             kDeletedProfilesKey);
}

void CloudKitSyncManager::removeDeletedProfile(const std::string& primaryKey) {
    std::lock_guard lock(profileInfosMutex_);
    auto deleted = deletedProfiles();
    // Nothing erased means nothing changed, so the file is not written again.
    if (deleted.erase(primaryKey) == 0) {
        return;
    }
    profileInfos_->setObject(fnd::ArchiveValue::dictionary(std::move(deleted)),
                             kDeletedProfilesKey);
}

// Kept in user defaults and not in the profile file, so emptying that file does not clear it;
// turning sync off has to reset it separately by passing nullopt.
void CloudKitSyncManager::setLastDateOfDeleteDownloadedShareDataFromPublic(
    std::optional<fnd::Date> date) {
    auto& defaults = OVUserDefaults::standardUserDefaults();
    if (date) {
        defaults.setObject(fnd::Value(*date), kLastDateOfDeleteDownloadedShareDataFromPublicKey);
    } else {
        defaults.removeObjectForKey(kLastDateOfDeleteDownloadedShareDataFromPublicKey);
    }
    defaults.synchronize();
}

// MARK: The chain

void CloudKitSyncManager::updateNeedsUpdate() {
    if (isShutDown()) {
        return;
    }
    // The order is the dependency order, and only the first state that needs an update is nudged.
    // If the account status and the profiles are both pending, just the status starts; ready
    // reactions lead back here, and the profiles get their turn later. Without the break, later
    // steps would start before what they rely on is known.
    for (const auto& state :
         {accountStatusState_, userRecordIDState_, fetchNotificationChangesState_,
          profilesSynchronizationState_, privateSyncRecordsState_}) {
        if (state->needsUpdate()) {
            state->setNeedsUpdate();
            break;
        }
    }
    // Subscriptions stand outside the order above and are nudged on each call, whatever the chain
    // is waiting for.
    if (privateSubscriptionsState_->needsUpdate()) {
        privateSubscriptionsState_->setNeedsUpdate();
    }
    announceCloudKitSyncStatus();
}

// Checks for observers first, so the status text isn't worked out when nobody is listening.
// Observers get an empty old value and the current status as the new one.
void CloudKitSyncManager::announceCloudKitSyncStatus() {
    if (!hasObservers(kCloudKitSyncStatusKey)) {
        return;
    }
    const std::string status = cloudKitSyncStatus();
    didChangeValueForKey(kCloudKitSyncStatusKey, fnd::PropertyValue(), fnd::Value(status));
}

namespace {

// For log text only; decisions compare the number itself, with 1 as available. Any value other
// than 0, 1 and 3 reads as "Restricted".
std::string accountStatusName(int64_t status) {
    switch (status) {
        case 1:
            return "Available";
        case 3:
            return "NoAccount";
        case 0:
            return "CouldNotDetermine";
        default:
            return "Restricted";
    }
}

std::string errorLogText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.fullUserInfo()).description();
}

}  // namespace

// Asks the container for the account status and finishes in its completion handler, which may run
// after the manager is gone and so locks a weak pointer first. A call made during a running check
// is dropped.
void CloudKitSyncManager::updateAccountStatus() {
    if (isShutDown() || accountStatusState_->isUpdating()) {
        return;
    }
    accountStatusState_->setUpdating();
    {
        // The old status is dropped before asking, so isAvailable() stays false until a fresh
        // answer comes. After an error it remains 0.
        std::lock_guard lock(stateMutex_);
        accountStatus_ = 0;
    }
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    container_->accountStatusWithCompletionHandler(
        [weak](ck::AccountStatus answer, const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (error) {
                OV_LOG_ERROR("CloudKitSyncManager: UpdateAccountStatus. Error: " +
                             errorLogText(*error));
                self->accountStatusState_->setUpdateFailed();
                return;
            }
            const auto status = static_cast<int64_t>(answer);
            if (status == 1) {
                OV_LOG_INFO("CloudKitSyncManager: UpdateAccountStatus. Account Status: " +
                            accountStatusName(status));
                {
                    // The lock ends with this small block. The state changes below can run
                    // reactions that call accountStatus(), which takes the same mutex.
                    std::lock_guard lock(self->stateMutex_);
                    self->accountStatus_ = status;
                }
                // The user record is marked stale before the account state turns ready. The other
                // way round, isAvailable() could for a moment pair the new account status with the
                // previous user's record.
                if (!self->userRecordIDState_->needsUpdate()) {
                    self->userRecordIDState_->setNeedsUpdate();
                }
                self->accountStatusState_->setSuccessfullyUpdated();
                return;
            }
            OV_LOG_INFO("CloudKitSyncManager: UpdateAccountStatus. Account Status: " +
                        accountStatusName(status));
            {
                std::lock_guard lock(self->stateMutex_);
                self->accountStatus_ = status;
            }
            // With sync on, a missing account counts as a failed update, so the state does not
            // become ready. With sync off it is an acceptable answer and the check ends
            // successfully; status 3, for instance, then gives a ready state, but isAvailable() is
            // still false.
            if (self->isEnabled()) {
                OV_LOG_WARN(
                    "CloudKitSyncManager: UpdateAccountStatus. Set update failed, because "
                    "isEnabled");
                self->accountStatusState_->setUpdateFailed();
            } else {
                self->accountStatusState_->setSuccessfullyUpdated();
            }
        });
}

// Fetches the record that identifies the iCloud user, in the same pattern as
// updateAccountStatus(): mark as updating, drop the old value, ask, and settle the state in the
// handler.
void CloudKitSyncManager::updateUserRecordID() {
    if (isShutDown() || userRecordIDState_->isUpdating()) {
        return;
    }
    userRecordIDState_->setUpdating();
    // Cleared up front so a failed fetch cannot leave the previous user's record in use.
    setUserRecordID(std::nullopt);
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    container_->fetchUserRecordIDWithCompletionHandler(
        [weak](const std::optional<ck::RecordID>& recordID,
               const std::optional<fnd::Error>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (error) {
                OV_LOG_ERROR("CloudKitSyncManager: UpdateUserRecordID. FetchUserRecordID error: " +
                             errorLogText(*error));
                self->userRecordIDState_->setUpdateFailed();
                return;
            }
            OV_LOG_INFO(
                std::string("CloudKitSyncManager: UpdateUserRecordID. UserRecordID is nil: ") +
                (recordID ? "NO" : "YES"));
            // The record is stored before the state turns ready, because the ready reaction checks
            // isActive(), which needs it. An answer with neither error nor record still makes the
            // state ready, and isAvailable() then stays false.
            self->setUserRecordID(recordID);
            self->userRecordIDState_->setSuccessfullyUpdated();
        });
}

// Runs both when an account check starts and when the user record is ready, so it reports losing
// availability as well as gaining it.
void CloudKitSyncManager::isCloudKitAvailableDidChange() {
    privateSubscriptionsState_->setNeedsUpdate();
    updateSynchronizationState();
}

void CloudKitSyncManager::updateSynchronizationState() {
    const bool active = isActive();
    OV_LOG_INFO(std::string("CloudKitSyncManager: CloudKit: '") + (active ? "Ready" : "NotReady") +
                "'");
    if (active) {
        // Posted each time this runs while sync is active, not just on the change from inactive,
        // so observers should expect repeats.
        fnd::NotificationCenter::defaultCenter().post(kCloudKitUpdateStateAndAvailableNotification);
        if (auto open = openProfileProvider()) {
            // A dispatcher that a profile operation suspended stays suspended.
            auto dispatcher = syncDispatcherForAccountPK(open->accountPrimaryKey());
            if (dispatcher && !dispatcher->isSuspended()) {
                dispatcher->setSuspended(false);
            }
        }
    }
    // Tests the switch and not isActive(): while iCloud is on but not yet available, the chain
    // must still be pushed, as that is what gets the account and user record checked.
    if (isEnabled()) {
        updateNeedsUpdate();
        clearCloudKitAssetsCacheIfNeeded();
        checkCloudKitStorage();
    }
}

}  // namespace orv
