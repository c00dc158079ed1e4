#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"

#include <algorithm>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace dispatcher_detail {

// The pause before a batch starts when nothing asks for a longer wait, in seconds.
constexpr double kDispatcherScheduleDelay = 0.1;

// Whether the queue takes the item: a journal entry or a file dictionary.
bool isDispatcherQueueItem(const fnd::ArchiveValue& item) {
    if (item.isDictionary()) {
        return true;
    }
    return item.isObject() && item.objectAs<Sync>() != nullptr;
}

}  // namespace dispatcher_detail

using namespace dispatcher_detail;

CloudKitSyncDispatcher::CloudKitSyncDispatcher(Token, std::string accountPrimaryKey,
                                               std::weak_ptr<CloudKitSyncManager> manager)
    : accountPrimaryKey_(std::move(accountPrimaryKey)), manager_(std::move(manager)) {
    operationQueue_ = fnd::OperationQueue::make(
        container_file::queueLabel(className(), "operationQueue", this));
    operationQueue_->setMaxConcurrentOperationCount(1);
    dispatchQueue_ =
        fnd::DispatchQueue::makeSerial(container_file::queueLabel(className(), "dispatchQueue", this));
}

CloudKitSyncDispatcher::~CloudKitSyncDispatcher() = default;

std::shared_ptr<CloudKitSyncDispatcher> CloudKitSyncDispatcher::initWithAccountPrimaryKey(
    const std::string& accountPrimaryKey, const std::weak_ptr<CloudKitSyncManager>& manager) {
    if (accountPrimaryKey.empty()) {
        return nullptr;
    }
    const auto path = queuedItemsFilePath(accountPrimaryKey);
    if (!path) {
        return nullptr;
    }
    auto queuedItems = ArrayFile::initWithPath(path->string());
    if (!queuedItems) {
        return nullptr;
    }
    auto dispatcher = std::make_shared<CloudKitSyncDispatcher>(Token{}, accountPrimaryKey, manager);
    dispatcher->queuedItems_ = std::move(queuedItems);
    dispatcher->sendItemsFromQueueIfNeeded();
    return dispatcher;
}

std::optional<std::filesystem::path> CloudKitSyncDispatcher::queuedItemsFilePath(
    const std::string& accountPrimaryKey) {
    const auto folder = DatabaseProvider::accountPathByAccountPrimaryKey(accountPrimaryKey);
    if (!folder) {
        return std::nullopt;
    }
    return *folder / kCloudDataFolderName / kQueuedItemsFileName;
}

std::optional<std::filesystem::path> CloudKitSyncDispatcher::queuedItemsFilePath() const {
    return queuedItemsFilePath(accountPrimaryKey_);
}

std::optional<fnd::Date> CloudKitSyncDispatcher::retryAfterDate() const {
    std::lock_guard lock(retryMutex_);
    return retryAfterDate_;
}

void CloudKitSyncDispatcher::setRetryAfterDate(std::optional<fnd::Date> date) {
    std::lock_guard lock(retryMutex_);
    retryAfterDate_ = date;
}

void CloudKitSyncDispatcher::addItemToQueue(const fnd::ArchiveValue& item,
                                            SaveCompletionHandler handler) {
    if (!isDispatcherQueueItem(item)) {
        if (handler) {
            handler();
        }
        return;
    }
    queuedItems_->addObjectNotContains(item, std::move(handler));
    if (operationQueue_->operationCount() == 0) {
        sendItemsFromQueueIfNeeded();
    }
}

void CloudKitSyncDispatcher::sendItemsFromQueueIfNeeded() {}

void CloudKitSyncDispatcher::sendItems(const std::vector<fnd::ArchiveValue>& items) {
    (void)items;
}

bool CloudKitSyncDispatcher::isSuspended() const {
    return operationQueue_->isSuspended();
}

void CloudKitSyncDispatcher::setSuspended(bool suspended) {
    if (operationQueue_->isSuspended() != suspended) {
        operationQueue_->setSuspended(suspended);
    }
    if (!suspended) {
        sendItemsFromQueueIfNeeded();
    }
}

void CloudKitSyncDispatcher::clearQueue() {
    operationQueue_->cancelAllOperations();
    queuedItems_->removeAllObjects();
}

}  // namespace orv
