#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Object.h"

namespace fnd {
class DispatchQueue;
class OperationQueue;
}  // namespace fnd

namespace orv {

class ArrayFile;
class CloudKitSyncManager;

// The outgoing side of the iCloud channel for one profile: a persistent queue of journal entries
// and file items ("CloudData/queuedItems.arch" in the profile's folder) sent in batches of at
// most 100 (110 when the queue is short) as "OrvaneSync" and "OrvaneFile" records. A batch reads
// what the server holds first, so an older local version never overwrites a newer one, and
// writes file records before the sync records that point to them. An item leaves the queue only
// once its record is on the server (or current there, or superseded in the same batch, or its
// file vanished); any failure waits the server's retry-after (5 s without one) and sends the
// whole batch again.
//
// Log lines begin "CloudKitSyncDispatcher: ".
//
// fnd::Object already derives from std::enable_shared_from_this<fnd::Object>; a second such base
// would leave both unset, so the dispatcher reaches itself through the object's one.
class CloudKitSyncDispatcher : public fnd::Object {
public:
    using SaveCompletionHandler = std::function<void()>;

    static constexpr const char* kCloudDataFolderName = "CloudData";
    static constexpr const char* kQueuedItemsFileName = "queuedItems.arch";
    // Batch sizes: the whole queue up to kWholeQueueLimit items, else kBatchSize.
    static constexpr size_t kWholeQueueLimit = 110;
    static constexpr size_t kBatchSize = 100;
    // While the queue stays long, the profile's send date is written at most this often (in
    // seconds); a batch that empties the queue writes it at once.
    static constexpr double kSendDateInterval = 5;

    // A dispatcher for the profile, reporting to `manager`; none for an empty key or one that
    // names no profile folder. Items left from an earlier run are scheduled at once.
    static std::shared_ptr<CloudKitSyncDispatcher> initWithAccountPrimaryKey(
        const std::string& accountPrimaryKey, const std::weak_ptr<CloudKitSyncManager>& manager);

    ~CloudKitSyncDispatcher() override;
    CloudKitSyncDispatcher(const CloudKitSyncDispatcher&) = delete;
    CloudKitSyncDispatcher& operator=(const CloudKitSyncDispatcher&) = delete;

    std::string className() const override { return "CloudKitSyncDispatcher"; }

    std::shared_ptr<CloudKitSyncDispatcher> shared_from_this() {
        return std::static_pointer_cast<CloudKitSyncDispatcher>(fnd::Object::shared_from_this());
    }
    // Empty while the dispatcher is being destroyed.
    std::weak_ptr<CloudKitSyncDispatcher> weak_from_this() {
        return std::static_pointer_cast<CloudKitSyncDispatcher>(
            fnd::Object::weak_from_this().lock());
    }

    const std::string& accountPrimaryKey() const { return accountPrimaryKey_; }
    const std::shared_ptr<fnd::OperationQueue>& operationQueue() const { return operationQueue_; }
    const std::shared_ptr<fnd::DispatchQueue>& dispatchQueue() const { return dispatchQueue_; }
    const std::shared_ptr<ArrayFile>& queuedItems() const { return queuedItems_; }
    std::optional<fnd::Date> retryAfterDate() const;
    void setRetryAfterDate(std::optional<fnd::Date> date);

    // The queue file's path for a profile key; none when the key names no profile folder.
    static std::optional<std::filesystem::path> queuedItemsFilePath(
        const std::string& accountPrimaryKey);
    std::optional<std::filesystem::path> queuedItemsFilePath() const;

    // Queues a journal entry or a file dictionary; anything else is dropped and `handler` runs
    // at once. The handler runs once the item is on disk (at once when an equal one is queued).
    void addItemToQueue(const fnd::ArchiveValue& item, SaveCompletionHandler handler);
    // Schedules the check that starts the next batch.
    void sendItemsFromQueueIfNeeded();
    // Sends one batch (runs as an operation on `operationQueue`).
    void sendItems(const std::vector<fnd::ArchiveValue>& items);
    bool isSuspended() const;
    void setSuspended(bool suspended);
    // Cancels the running batch and empties the queue.
    void clearQueue();

private:
    struct Token {};

public:
    CloudKitSyncDispatcher(Token, std::string accountPrimaryKey,
                           std::weak_ptr<CloudKitSyncManager> manager);

private:
    // One batch, taken when clearQueue had been called `generation` times: stale (nothing
    // sent) once it has been called again.
    void sendItems(const std::vector<fnd::ArchiveValue>& items, uint64_t generation);
    // After a batch's records are saved: keeps `latest` (the newest entry it sent) as the
    // profile's send date, written when due, unless the profile was restored since
    // `restoreDate` was read. Runs on the operation queue, one batch at a time.
    void noteSendDate(const std::optional<fnd::Date>& latest,
                      const std::optional<fnd::Date>& restoreDate);

    std::string accountPrimaryKey_;
    std::weak_ptr<CloudKitSyncManager> manager_;
    std::shared_ptr<fnd::OperationQueue> operationQueue_;
    std::shared_ptr<fnd::DispatchQueue> dispatchQueue_;
    std::shared_ptr<ArrayFile> queuedItems_;
    mutable std::mutex retryMutex_;
    std::optional<fnd::Date> retryAfterDate_;
    // Counts clearQueue calls: a batch begun before the latest one does nothing more.
    std::atomic<uint64_t> clearGeneration_{0};
    // The operation queue's: the newest date sent and not yet written, and when the date was
    // last written.
    std::optional<fnd::Date> pendingSendDate_;
    std::optional<fnd::Date> sendDateWrittenAt_;
};

}  // namespace orv
