#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <utility>

#include "app/core/foundation/log/OVLog.h"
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

namespace orv {

namespace {

std::mutex& sharedManagerMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<CloudKitSyncManager>& sharedManagerSlot() {
    static std::shared_ptr<CloudKitSyncManager> manager;
    return manager;
}

std::shared_ptr<fnd::OperationQueue> makeManagerQueue(const std::string& name, const void* owner,
                                                      int64_t limit) {
    auto queue = fnd::OperationQueue::make(container_file::queueLabel("CloudKitSyncManager", name, owner));
    if (limit > 0) {
        queue->setMaxConcurrentOperationCount(limit);
    }
    return queue;
}

}  // namespace

std::shared_ptr<CloudKitSyncManager> CloudKitSyncManager::sharedInstance() {
    std::lock_guard lock(sharedManagerMutex());
    return sharedManagerSlot();
}

void CloudKitSyncManager::setSharedInstance(std::shared_ptr<CloudKitSyncManager> manager) {
    std::shared_ptr<CloudKitSyncManager> previous;
    {
        std::lock_guard lock(sharedManagerMutex());
        previous = std::exchange(sharedManagerSlot(), std::move(manager));
    }
    // The previous manager, if this was its last owner, goes outside the lock.
}

std::shared_ptr<CloudKitSyncManager> CloudKitSyncManager::make(Configuration configuration) {
    auto manager = std::make_shared<CloudKitSyncManager>(Token{}, std::move(configuration));
    manager->setUp();
    return manager;
}

CloudKitSyncManager::CloudKitSyncManager(Token, Configuration configuration)
    : container_(configuration.container ? std::move(configuration.container)
                                         : CKContainerDefaultOrvaneContainer::defaultOrvaneContainer()),
      documentsFolder_(configuration.documentsFolder ? std::move(*configuration.documentsFolder)
                                                     : BaseProvider::documentsPath()),
      deviceID_(std::move(configuration.deviceID)),
      backgroundTasks_(std::move(configuration.backgroundTasks)) {
    privateDatabase_ = container_->privateCloudDatabase();
    operationQueue_ = makeManagerQueue("operationQueue", this, 1);
    profilesOperationQueue_ = makeManagerQueue("profilesOperationQueue", this, 0);
    notificationOperationQueue_ = makeManagerQueue("notificationOperationQueue", this, 0);
    processPrivateOperationQueue_ = makeManagerQueue("processPrivateOperationQueue", this, 1);
    clearOperationQueue_ = makeManagerQueue("clearOperationQueue", this, 0);
    isolationQueue_ =
        fnd::DispatchQueue::makeSerial(container_file::queueLabel("CloudKitSyncManager", "isolationQueue", this));
    profileInfos_ = DictionaryFile::initWithPath(
        (documentsFolder_ / kProfileInfosFileName).string(), backgroundTasks_);
    privateSyncRecordIDs_ = ArrayFile::initWithPath(
        (documentsFolder_ / kPrivateSyncRecordIDsFileName).string(), backgroundTasks_);
}

CloudKitSyncManager::~CloudKitSyncManager() {
    auto& center = fnd::NotificationCenter::defaultCenter();
    for (const auto& token : observers_) {
        center.removeObserver(token);
    }
}

std::shared_ptr<DataStateObject> CloudKitSyncManager::makeState(
    void (CloudKitSyncManager::*onNeedsUpdate)(), void (CloudKitSyncManager::*onReady)()) {
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    return DataStateObject::initWithDataStateDidChangedBlock(
        [weak, onNeedsUpdate, onReady](const std::shared_ptr<DataStateObject>& state) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (state->needsUpdate() && !state->isUpdating()) {
                if (onNeedsUpdate) {
                    (self.get()->*onNeedsUpdate)();
                }
            } else if (state->isReady()) {
                if (onReady) {
                    (self.get()->*onReady)();
                }
            }
        });
}

void CloudKitSyncManager::setUp() {
    accountStatusState_ = makeState(nullptr, nullptr);
    userRecordIDState_ = makeState(nullptr, nullptr);
    profilesSynchronizationState_ = makeState(nullptr, nullptr);
    privateSyncRecordsState_ = makeState(nullptr, nullptr);
    privateSubscriptionsState_ = makeState(nullptr, nullptr);
    fetchNotificationChangesState_ = makeState(nullptr, nullptr);
}

// MARK: Properties

int64_t CloudKitSyncManager::accountStatus() const {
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
    return AppWideSettings::useiCloudFromUserDefaults();
}

void CloudKitSyncManager::setEnabled(bool enabled) {
    AppWideSettings::setUseiCloudFromUserDefaults(enabled);
}

bool CloudKitSyncManager::isAvailable() const {
    if (!accountStatusState_ || !userRecordIDState_) {
        return false;
    }
    return accountStatusState_->isReady() && accountStatus() == 1 &&
           userRecordIDState_->isReady() && userRecordID().has_value();
}

bool CloudKitSyncManager::isActive() const {
    return isEnabled() && isAvailable();
}

// MARK: Per-profile state (".profileInfos.plist")

std::string CloudKitSyncManager::profileIDForProfilePrimaryKey(const std::string& primaryKey) const {
    return primaryKey + "." + userRecordName();
}

// MARK: Profiles

void CloudKitSyncManager::sendDefaultCurrency() {
    profilesSynchronizationState_->setNeedsUpdate();
}

}  // namespace orv
