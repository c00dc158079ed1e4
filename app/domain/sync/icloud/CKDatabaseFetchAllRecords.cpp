#include "app/domain/sync/icloud/CKDatabaseFetchAllRecords.h"

#include <mutex>

#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Operations.h"

namespace orv {
namespace fetch_all_records_detail {

// What the pages of one fetch share. Each page's operation holds it through its completion
// block, so it lives as long as a page is under way and no longer.
struct FetchAllPages {
    std::weak_ptr<ck::Database> database;
    FetchAllRecordsHandler handler;
    std::mutex mutex;
    std::vector<std::shared_ptr<ck::Record>> records;
};

void addPage(const std::shared_ptr<FetchAllPages>& pages, ck::Database& database,
             const std::shared_ptr<ck::QueryOperation>& operation) {
    operation->setRecordFetchedBlock([pages](std::shared_ptr<ck::Record> record) {
        std::lock_guard lock(pages->mutex);
        pages->records.push_back(std::move(record));
    });
    operation->setQueryCompletionBlock(
        [pages](std::shared_ptr<ck::QueryCursor> cursor, const std::optional<fnd::Error>& error) {
            std::optional<fnd::Error> failure = error;
            if (cursor && !failure) {
                if (auto database = pages->database.lock()) {
                    addPage(pages, *database, std::make_shared<ck::QueryOperation>(cursor));
                    return;
                }
                // Pages are left but the database is gone: what was collected is handed over
                // as a failure, never as the whole answer.
                failure = ck::makeError(ck::kErrorInternalError,
                                        "The database went away before the last page");
            }
            std::vector<std::shared_ptr<ck::Record>> collected;
            {
                std::lock_guard lock(pages->mutex);
                collected = pages->records;
            }
            pages->handler(collected, failure);
        });
    database.addOperation(operation);
}

}  // namespace fetch_all_records_detail

void ov_fetchAllRecordsOfRecordType(const std::shared_ptr<ck::Database>& database,
                                    const std::string& recordType, const ck::Predicate& predicate,
                                    const std::optional<std::vector<std::string>>& desiredKeys,
                                    const ck::RecordZoneID& zoneID,
                                    FetchAllRecordsHandler handler) {
    if (!database) {
        handler({}, ck::makeError(ck::kErrorInvalidArguments, "The fetch has no database"));
        return;
    }
    auto pages = std::make_shared<fetch_all_records_detail::FetchAllPages>();
    pages->database = database;
    pages->handler = std::move(handler);
    pages->records.reserve(static_cast<size_t>(ck::kQueryOperationMaximumResults));
    auto operation = std::make_shared<ck::QueryOperation>(
        std::make_shared<const ck::Query>(recordType, predicate));
    operation->setZoneID(zoneID);
    operation->setDesiredKeys(desiredKeys);
    fetch_all_records_detail::addPage(pages, *database, operation);
}

}  // namespace orv
