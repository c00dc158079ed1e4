/*
 * Queues record operations for one container and offers single-record fetch, save and delete on
 * top of them. Each of the three builds a batch operation holding one item, sets its completion
 * block and passes it to addOperation. The block reduces the batch outcome to one answer: the
 * record or id if the operation reported it, else that item's own error, else the error of the
 * whole operation.
 */
#include "platform/cloudkit/Database.h"

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Container.h"
#include "platform/cloudkit/Operations.h"
#include "platform/foundation/OperationQueue.h"

namespace ck {

std::shared_ptr<Database> Database::make(std::shared_ptr<Container> container, Scope scope) {
    return std::shared_ptr<Database>(new Database(std::move(container), scope));
}

Database::Database(std::shared_ptr<Container> container, Scope scope)
    : container_(std::move(container)),
      scope_(scope),
      queue_(fnd::OperationQueue::make("ck.database")) {
    // At most four operations of this queue run at once; further ones wait.
    queue_->setMaxConcurrentOperationCount(4);
}

Database::~Database() = default;

void Database::addOperation(const std::shared_ptr<DatabaseOperation>& operation) {
    // The database is set first because the queue may start the operation as soon as it is added.
    // shared_from_this needs a shared_ptr owner, which make provides.
    operation->setDatabase(std::static_pointer_cast<Database>(shared_from_this()));
    queue_->addOperation(operation);
}

void Database::fetchRecordWithID(
    const RecordID& recordID,
    std::function<void(std::shared_ptr<Record>, const std::optional<fnd::Error>&)> completion) {
    auto operation = FetchRecordsOperation::make({recordID});
    // Set before queueing, for the same reason. The block keeps its own copy of the id, since the
    // caller's reference may be gone when the fetch ends.
    operation->setFetchRecordsCompletionBlock(
        [recordID, completion = std::move(completion)](
            const std::map<RecordID, std::shared_ptr<Record>>& records,
            const std::optional<fnd::Error>& error) {
            const auto found = records.find(recordID);
            if (found != records.end()) {
                completion(found->second, std::nullopt);
                return;
            }
            // One record: its own error rather than the partial failure around it.
            const auto items = error ? partialErrors(*error) : std::map<std::string, fnd::Error>();
            const auto item = items.find(recordID.recordName());
            // An error that lists nothing under this record's name is passed on unchanged. With
            // neither record nor error, the completion gets null and no error.
            completion(nullptr, item != items.end() ? std::optional(item->second) : error);
        });
    addOperation(operation);
}

void Database::saveRecord(
    const std::shared_ptr<Record>& record,
    std::function<void(std::shared_ptr<Record>, const std::optional<fnd::Error>&)> completion) {
    auto operation = ModifyRecordsOperation::make({record});
    operation->setModifyRecordsCompletionBlock(
        [record, completion = std::move(completion)](
            const std::vector<std::shared_ptr<Record>>& saved, const std::vector<RecordID>&,
            const std::optional<fnd::Error>& error) {
            if (!saved.empty()) {
                completion(saved.front(), std::nullopt);
                return;
            }
            const auto items = error ? partialErrors(*error) : std::map<std::string, fnd::Error>();
            // The record is dereferenced here, so it must not be null when nothing was saved.
            const auto item = items.find(record->recordID().recordName());
            completion(nullptr, item != items.end() ? std::optional(item->second) : error);
        });
    addOperation(operation);
}

void Database::deleteRecordWithID(
    const RecordID& recordID,
    std::function<void(const std::optional<RecordID>&, const std::optional<fnd::Error>&)>
        completion) {
    // The first list holds records to save, the second ids to delete.
    auto operation = ModifyRecordsOperation::make({}, {recordID});
    operation->setModifyRecordsCompletionBlock(
        [recordID, completion = std::move(completion)](const std::vector<std::shared_ptr<Record>>&,
                                                       const std::vector<RecordID>& deleted,
                                                       const std::optional<fnd::Error>& error) {
            if (!deleted.empty()) {
                completion(deleted.front(), std::nullopt);
                return;
            }
            const auto items = error ? partialErrors(*error) : std::map<std::string, fnd::Error>();
            const auto item = items.find(recordID.recordName());
            completion(std::nullopt, item != items.end() ? std::optional(item->second) : error);
        });
    addOperation(operation);
}

}  // namespace ck
