#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CKSyncRecord.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/ContainerFileSupport.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace dispatcher_detail {

namespace keys = icloud_record;

// The wait after a failure that names none, and before asking an inactive manager again.
constexpr double kDispatcherRetryDelay = 5;
// How early a check may fire against the wait it was scheduled for (the clock's rounding).
constexpr double kDispatcherRetryTolerance = 0.01;

// Whether the queue takes the item: a journal entry or a file dictionary.
bool isDispatcherQueueItem(const fnd::ArchiveValue& item) {
    if (item.isDictionary()) {
        return true;
    }
    return item.isObject() && item.objectAs<Sync>() != nullptr;
}

std::string dispatcherItemDescription(const fnd::ArchiveValue& item) {
    if (auto entry = item.objectAs<Sync>()) {
        return entry->descriptionForLogs();
    }
    return item.description();
}

std::string dispatcherErrorText(const std::optional<fnd::Error>& error) {
    return error ? GeneralErrors::descriptionOfError(*error) : std::string("(null)");
}

// Now plus the error's retry-after, or plus 5 seconds when it carries none.
fnd::Date dispatcherRetryDate(const std::optional<fnd::Error>& error) {
    double wait = kDispatcherRetryDelay;
    if (error) {
        if (auto asked = ck::retryAfter(*error); asked && *asked >= 0) {
            wait = *asked;
        }
    }
    return fnd::Date::now().addingTimeInterval(wait);
}

// A number field in whole seconds since 1970, 0 when missing.
double dispatcherWholeSeconds(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    if (value == nullptr) {
        return 0;
    }
    if (const auto* number = std::get_if<double>(value)) {
        return std::floor(*number);
    }
    if (const auto* whole = std::get_if<int64_t>(value)) {
        return static_cast<double>(*whole);
    }
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        return std::floor(date->timeIntervalSince1970());
    }
    return 0;
}

std::string dispatcherTextField(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

std::optional<ck::RecordID> dispatcherReferencedID(const ck::Record& record,
                                                   const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    const auto* reference = value ? std::get_if<ck::Reference>(value) : nullptr;
    if (reference == nullptr) {
        return std::nullopt;
    }
    return reference->recordID();
}

// Whether the local record replaces the server's: its action date is later, or the same second
// written by a device whose identifier sorts after the server record's (byte order), so two
// devices that change one object within a second settle on the same winner.
bool localRecordIsNewer(const ck::Record& local, const ck::Record& server) {
    const double localDate = dispatcherWholeSeconds(local, keys::kActionDateKey);
    const double serverDate = dispatcherWholeSeconds(server, keys::kActionDateKey);
    if (localDate != serverDate) {
        return localDate > serverDate;
    }
    return dispatcherTextField(local, keys::kDeviceIDKey) >
           dispatcherTextField(server, keys::kDeviceIDKey);
}

// A step of a batch: does nothing when it was cancelled (as by clearQueue) or when the queue
// was cleared since the batch began.
std::shared_ptr<fnd::BlockOperation> makeDispatcherStep(
    const std::shared_ptr<CloudKitSyncDispatcher>& dispatcher, std::function<bool()> batchIsCurrent,
    std::function<void()> body) {
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto step = fnd::BlockOperation::make(
        [slot, dispatcher, current = std::move(batchIsCurrent), body = std::move(body)] {
            auto self = slot->lock();
            if (!self || self->isCancelled() || !current()) {
                return;
            }
            body();
        });
    *slot = step;
    return step;
}

// The last link of a chain: it asks for the next batch. While it runs it is not counted as
// work in hand, so the check it schedules is never turned away by the chain that made it.
class DispatcherRescheduleOperation : public fnd::Operation {
public:
    explicit DispatcherRescheduleOperation(std::function<void()> block)
        : block_(std::move(block)) {}
    std::string className() const override { return "NSBlockOperation"; }

protected:
    void main() override {
        if (!isCancelled() && block_) {
            block_();
        }
    }

private:
    std::function<void()> block_;
};

// What one batch works with, from building its records to removing what was sent. The steps
// run one after another on the dispatcher's queue, each after the one before has finished.
struct DispatcherBatch {
    std::map<ck::RecordID, std::shared_ptr<CKSyncRecord>> syncRecordsByID;
    std::map<ck::RecordID, std::shared_ptr<ck::Record>> fileRecordsByID;
    std::vector<ck::RecordID> syncRecordIDs;  // in batch order
    std::vector<std::shared_ptr<ck::Record>> syncRecordsToSave;
    std::vector<std::shared_ptr<ck::Record>> fileRecordsToSave;
    std::vector<ck::RecordID> fileRecordIDsToDelete;
    std::vector<fnd::ArchiveValue> finishedItems;
    std::optional<fnd::Date> restoreDate;

    void finish(const ck::RecordID& syncRecordID) {
        auto found = syncRecordsByID.find(syncRecordID);
        if (found != syncRecordsByID.end()) {
            finishedItems.push_back(found->second->item());
        }
    }
    void holdBack(const ck::RecordID& syncRecordID) {
        std::erase_if(syncRecordsToSave, [&](const std::shared_ptr<ck::Record>& record) {
            return record->recordID() == syncRecordID;
        });
    }
};

// The manager's profile list (the process's unless it was made over another).
std::shared_ptr<UserAccountSyncLogic> dispatcherProfileStore(
    const std::weak_ptr<CloudKitSyncManager>& manager) {
    auto owner = manager.lock();
    return owner ? owner->profileStore() : nullptr;
}

}  // namespace dispatcher_detail

using namespace dispatcher_detail;

CloudKitSyncDispatcher::CloudKitSyncDispatcher(Token, std::string accountPrimaryKey,
                                               std::weak_ptr<CloudKitSyncManager> manager)
    : accountPrimaryKey_(std::move(accountPrimaryKey)), manager_(std::move(manager)) {
    operationQueue_ =
        fnd::OperationQueue::make(container_file::queueLabel(className(), "operationQueue", this));
    operationQueue_->setMaxConcurrentOperationCount(1);
    dispatchQueue_ = fnd::DispatchQueue::makeSerial(
        container_file::queueLabel(className(), "dispatchQueue", this));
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
    // An item leaves the queue once its record is on the server: one that comes back after a
    // crash of the system is sent again, and the server's record, as new as it, finishes it
    // without a change. So a batch's removal need not wait for the disk.
    queuedItems->setFlushesRemovalsLazily(true);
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

void CloudKitSyncDispatcher::sendItemsFromQueueIfNeeded() {
    auto manager = manager_.lock();
    if (!manager || !manager->isActive()) {
        return;
    }
    // The manager's pause before a batch, unless the service asked for a longer wait.
    double delay = manager->dispatcherPause();
    if (const auto retryAfter = retryAfterDate()) {
        delay = std::max(delay, retryAfter->timeIntervalSinceDate(fnd::Date::now()));
    }
    std::weak_ptr<CloudKitSyncDispatcher> weak = weak_from_this();
    dispatchQueue_->asyncAfter(delay, [weak] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        // A check scheduled before a batch failed must not start the next one early: the batch
        // that set the wait scheduled its own check for when it ends.
        if (const auto retryAfter = self->retryAfterDate();
            retryAfter &&
            retryAfter->timeIntervalSinceDate(fnd::Date::now()) > kDispatcherRetryTolerance) {
            return;
        }
        for (const auto& operation : self->operationQueue_->operations()) {
            const bool rescheduling =
                dynamic_cast<DispatcherRescheduleOperation*>(operation.get()) != nullptr &&
                operation->isExecuting();
            if (!operation->isFinished() && !rescheduling) {
                return;
            }
        }
        // Read before the batch is taken: a clearQueue in between makes the batch stale, since
        // there is no operation yet for it to cancel.
        const uint64_t generation = self->clearGeneration_.load();
        auto batch = self->queuedItems_->selectObjects();
        if (batch.empty()) {
            return;
        }
        self->operationQueue_->addOperationWithBlock(
            [self, generation, batch = std::move(batch)] { self->sendItems(batch, generation); });
    });
}

void CloudKitSyncDispatcher::sendItems(const std::vector<fnd::ArchiveValue>& items) {
    sendItems(items, clearGeneration_.load());
}

void CloudKitSyncDispatcher::sendItems(const std::vector<fnd::ArchiveValue>& items,
                                       uint64_t generation) {
    if (clearGeneration_.load() != generation) {
        return;
    }
    std::weak_ptr<CloudKitSyncDispatcher> weak = weak_from_this();
    auto retryLater = [weak] {
        fnd::DispatchQueue::main().asyncAfter(kDispatcherRetryDelay, [weak] {
            if (auto self = weak.lock()) {
                self->sendItemsFromQueueIfNeeded();
            }
        });
    };

    auto manager = manager_.lock();
    if (!manager || !manager->isActive()) {
        retryLater();
        return;
    }
    OV_LOG_INFO("CloudKitSyncDispatcher: Start sending to CloudKit " +
                std::to_string(items.size()) + " items");
    auto self = shared_from_this();
    auto rescheduling = std::make_shared<DispatcherRescheduleOperation>(
        [self] { self->sendItemsFromQueueIfNeeded(); });

    const std::string userRecordName = manager->userRecordName();
    if (userRecordName.empty()) {
        OV_LOG_INFO("CloudKitSyncDispatcher: Current user is nil!");
        retryLater();
        return;
    }
    OV_LOG_INFO("CloudKitSyncDispatcher: Send to 'Private'");
    auto database = manager->privateDatabase();
    const std::string deviceID = manager->deviceID();
    auto batch = std::make_shared<DispatcherBatch>();
    if (auto store = manager->profileStore()) {
        if (auto profile = store->getAccount(accountPrimaryKey_)) {
            batch->restoreDate = profile->dateDownloadFile();
        }
    }
    manager.reset();
    const fnd::Date modificationDate = fnd::Date::now();

    for (const auto& item : items) {
        auto syncRecord = CKSyncRecord::syncRecordWithItem(item, userRecordName, accountPrimaryKey_,
                                                           userRecordName, accountPrimaryKey_,
                                                           std::nullopt, deviceID);
        if (!syncRecord) {
            // Nothing can ever make a record of it: kept, it would go out with every batch.
            OV_LOG_WARN("CloudKitSyncDispatcher: Drop item without record: " +
                        dispatcherItemDescription(item));
            queuedItems_->removeObject(item);
            continue;
        }
        auto record = syncRecord->record();
        if (!record) {
            OV_LOG_ERROR("CloudKitSyncDispatcher:: Can't encrypt sync for profile: " +
                         accountPrimaryKey_);
            return;
        }
        const ck::RecordID recordID = record->recordID();
        if (auto earlier = batch->syncRecordsByID.find(recordID);
            earlier != batch->syncRecordsByID.end()) {
            // A later entry for the same object takes the earlier one's place.
            queuedItems_->removeObject(earlier->second->item());
            if (auto earlierFile = earlier->second->fileRecord()) {
                batch->fileRecordsByID.erase(earlierFile->recordID());
            }
            std::erase(batch->syncRecordIDs, recordID);
        }
        record->setObject(keys::kProfileRestoreDateKey,
                          batch->restoreDate ? std::optional<ck::RecordValue>(*batch->restoreDate)
                                             : std::nullopt);
        record->setObject(keys::kVersionKey, ck::RecordValue(int64_t{0}));
        record->setObject(keys::kPublicModificationDateKey, ck::RecordValue(modificationDate));
        batch->syncRecordsByID[recordID] = syncRecord;
        batch->syncRecordIDs.push_back(recordID);
        if (auto fileRecord = syncRecord->fileRecord()) {
            batch->fileRecordsByID[fileRecord->recordID()] = fileRecord;
        }
    }
    if (batch->syncRecordIDs.empty()) {
        // Every item was dropped; look at what the queue holds now.
        operationQueue_->addOperation(rescheduling);
        return;
    }

    auto isCurrent = [weak, generation] {
        auto dispatcher = weak.lock();
        return dispatcher && dispatcher->clearGeneration_.load() == generation;
    };
    if (!isCurrent()) {
        return;
    }

    auto fetch = FetchRecordsOperation::make(batch->syncRecordIDs);
    fetch->setDesiredKeys(std::vector<std::string>{keys::kActionDateKey, keys::kDataTypeKey,
                                                   keys::kDataKey, keys::kPublicModificationDateKey,
                                                   keys::kDeviceIDKey});
    fetch->setDatabase(database);
    auto fileWrite = ModifyRecordsOperation::make();
    fileWrite->setDatabase(database);
    auto syncWrite = ModifyRecordsOperation::make();
    syncWrite->setDatabase(database);

    auto step1 = makeDispatcherStep(self, isCurrent, [self, batch, fetch, fileWrite] {
        if (auto error = fetch->fetchCompletionError()) {
            OV_LOG_ERROR(
                "CloudKitSyncDispatcher: Sending items: fetching exists records operation "
                "error: " +
                dispatcherErrorText(error));
            self->setRetryAfterDate(dispatcherRetryDate(error));
            fileWrite->cancel();
            return;
        }
        const auto missing = fetch->notExistsRecordIDs();
        const std::set<ck::RecordID> missingIDs(missing.begin(), missing.end());
        const auto fetched = fetch->fetchedRecordsByRecordID();
        for (const auto& recordID : batch->syncRecordIDs) {
            const auto& syncRecord = batch->syncRecordsByID.at(recordID);
            auto local = syncRecord->record();
            auto fileRecord = syncRecord->fileRecord();
            if (missingIDs.count(recordID) != 0) {
                batch->syncRecordsToSave.push_back(local);
                if (fileRecord) {
                    batch->fileRecordsToSave.push_back(fileRecord);
                }
                continue;
            }
            auto server = fetched.find(recordID);
            if (server == fetched.end() || !server->second) {
                continue;
            }
            auto serverRecord = server->second;
            if (!localRecordIsNewer(*local, *serverRecord)) {
                batch->finish(recordID);
                continue;
            }
            if (dispatcherTextField(*serverRecord, keys::kDataTypeKey) == keys::kFileDataType) {
                if (auto oldFile = dispatcherReferencedID(*serverRecord, keys::kDataKey)) {
                    if (!fileRecord || fileRecord->recordID() != *oldFile) {
                        batch->fileRecordIDsToDelete.push_back(*oldFile);
                    }
                }
            }
            // Written over the server's record, the save carries its change tag.
            CKRecordOrvane::copyValuesFromRecord(*serverRecord, *local);
            batch->syncRecordsToSave.push_back(serverRecord);
            if (fileRecord) {
                batch->fileRecordsToSave.push_back(fileRecord);
            }
        }
        fileWrite->setRecordsToSave(batch->fileRecordsToSave);
        fileWrite->setRecordIDsToDelete(batch->fileRecordIDsToDelete);
        if (fileWrite->isCustomEmpty()) {
            fileWrite->cancel();
        }
    });

    auto step2 = makeDispatcherStep(self, isCurrent, [self, batch, fileWrite, syncWrite] {
        if (fileWrite->isCancelled() && !fileWrite->isCustomEmpty()) {
            syncWrite->cancel();
            return;
        }
        if (!fileWrite->isCancelled()) {
            if (auto error = fileWrite->modifyCompletionError()) {
                OV_LOG_ERROR(
                    "CloudKitSyncDispatcher: Sending items: modifying file records operation "
                    "error: " +
                    dispatcherErrorText(error));
                if (error->code == ck::kErrorPartialFailure) {
                    for (const auto& [fileID, itemError] : fileWrite->recordErrorsByRecordID()) {
                        auto fileRecord = batch->fileRecordsByID.find(fileID);
                        if (fileRecord == batch->fileRecordsByID.end()) {
                            continue;
                        }
                        auto owner =
                            dispatcherReferencedID(*fileRecord->second, keys::kOwnerSyncKey);
                        if (!owner) {
                            continue;
                        }
                        batch->holdBack(*owner);
                        if (GeneralErrors::isAssetFileNotFoundError(&itemError)) {
                            // The file is gone from the device: nothing is left to send.
                            batch->finish(*owner);
                        } else {
                            // The held-back entry goes out with the next batch: after the
                            // server's wait (5 s without one), not at once and again forever.
                            self->setRetryAfterDate(dispatcherRetryDate(itemError));
                        }
                    }
                } else {
                    self->setRetryAfterDate(dispatcherRetryDate(error));
                    syncWrite->cancel();
                    return;
                }
            }
        }
        syncWrite->setRecordsToSave(batch->syncRecordsToSave);
        if (syncWrite->isCustomEmpty()) {
            syncWrite->cancel();
        }
    });

    auto step3 = makeDispatcherStep(self, isCurrent, [self, batch, fileWrite, syncWrite] {
        const bool ran = !syncWrite->isCancelled();
        const auto error = ran ? syncWrite->modifyCompletionError() : std::nullopt;
        if (ran && error) {
            OV_LOG_ERROR(
                "CloudKitSyncDispatcher: Sending items: modifying sync records operation error: " +
                dispatcherErrorText(error));
        }
        const bool nothingToSave = !ran && batch->syncRecordsToSave.empty();
        if ((ran && !error) || nothingToSave) {
            for (const auto& [recordID, record] : syncWrite->modifiedRecordsByRecordID()) {
                (void)record;
                batch->finish(recordID);
            }
            std::optional<fnd::Date> latest;
            for (const auto& item : batch->finishedItems) {
                if (auto entry = item.objectAs<Sync>(); entry && entry->systemDate()) {
                    if (!latest || *entry->systemDate() > *latest) {
                        latest = entry->systemDate();
                    }
                }
            }
            OV_LOG_INFO("CloudKitSyncDispatcher: Records saved! " +
                        std::to_string(batch->finishedItems.size()));
            if (!batch->finishedItems.empty()) {
                self->queuedItems_->removeObjectsInArray(batch->finishedItems);
            }
            self->noteSendDate(latest, batch->restoreDate);
            return;
        }
        std::optional<fnd::Error> cause = error;
        if (!ran) {
            // The sync write never ran: the file write's failure stands, with its wait.
            cause = syncWrite->modifyCompletionError();
        }
        OV_LOG_ERROR(
            "CloudKitSyncDispatcher: Sending items: modify sync records operation error: " +
            dispatcherErrorText(cause));
        if (ran) {
            self->setRetryAfterDate(dispatcherRetryDate(error));
        }
        syncWrite->cancel();
    });

    step1->addDependency(fetch);
    fileWrite->addDependency(step1);
    step2->addDependency(fileWrite);
    syncWrite->addDependency(step2);
    step3->addDependency(syncWrite);
    rescheduling->addDependency(step3);
    for (const auto& operation : std::vector<std::shared_ptr<fnd::Operation>>{
             fetch, step1, fileWrite, step2, syncWrite, step3, rescheduling}) {
        operationQueue_->addOperation(operation);
    }
}

void CloudKitSyncDispatcher::noteSendDate(const std::optional<fnd::Date>& latest,
                                          const std::optional<fnd::Date>& restoreDate) {
    auto store = dispatcherProfileStore(manager_);
    auto profile = store ? store->getAccount(accountPrimaryKey_) : nullptr;
    if (!profile) {
        return;
    }
    if (Sync::wholeSeconds(profile->dateDownloadFile()) != Sync::wholeSeconds(restoreDate)) {
        // Restored while the batch ran: what the earlier batches sent was the data the restore
        // replaced, so their date goes too.
        pendingSendDate_.reset();
        return;
    }
    if (latest && (!pendingSendDate_ || *latest > *pendingSendDate_)) {
        pendingSendDate_ = latest;
    }
    if (!pendingSendDate_) {
        return;
    }
    // The date is written with the first batch, once the queue has emptied and otherwise at
    // most every kSendDateInterval: each write of the profile list syncs its file and journal
    // several times, more than the batch's own writes cost. A date lost with the process only
    // makes the journal's check send the entries after the older date once more, which the
    // server's comparison of dates finishes without a change.
    const fnd::Date now = fnd::Date::now();
    const bool due = !sendDateWrittenAt_ || queuedItems_->count() == 0 ||
                     now.timeIntervalSinceDate(*sendDateWrittenAt_) >= kSendDateInterval ||
                     now < *sendDateWrittenAt_;
    if (!due) {
        return;
    }
    profile->setDateLastSendiCloud(pendingSendDate_);
    store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    pendingSendDate_.reset();
    sendDateWrittenAt_ = now;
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
    ++clearGeneration_;
    operationQueue_->cancelAllOperations();
    queuedItems_->removeAllObjects();
}

}  // namespace orv
