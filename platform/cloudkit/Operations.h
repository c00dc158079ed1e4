#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/cloudkit/Query.h"
#include "platform/cloudkit/Record.h"
#include "platform/cloudkit/ServerChangeToken.h"
#include "platform/cloudkit/Subscription.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Result.h"

namespace ck {

class Container;
class Database;

// The most records one query page brings.
inline constexpr int64_t kQueryOperationMaximumResults = 200;

// An asynchronous operation against a database. Its own completion block runs exactly once,
// before the operation finishes (so a dependant reads what it stored): with the outcome, with
// the error of the service, or with kErrorOperationCancelled when it was cancelled, also when
// it never started. The blocks run on the transport's threads.
class DatabaseOperation : public fnd::Operation {
public:
    ~DatabaseOperation() override;
    bool isAsynchronous() const override { return true; }

    std::shared_ptr<Database> database() const;
    // Where the operation runs; Database::addOperation sets it.
    void setDatabase(std::shared_ptr<Database> database);

protected:
    DatabaseOperation();
    void main() final;
    // Starts the work; it ends with complete().
    virtual void run() = 0;
    // Hands the outcome to the operation's completion block (the error, or none), once.
    virtual void deliver(const std::optional<fnd::Error>& error) = 0;
    // Delivers and finishes; later calls do nothing.
    void complete(const std::optional<fnd::Error>& error);
    // A call of the service; a reply arriving after a cancel completes the operation with the
    // cancellation instead.
    void call(const std::string& method, const std::string& path, std::string body,
              std::function<void(fnd::Result<std::string>)> handler);
    // Brings fetched assets into the container's cache (records' asset fields then name the
    // cached files); `done` gets the first failure.
    void downloadAssets(std::vector<std::pair<std::shared_ptr<Record>,
                                              std::map<std::string, std::string>>> downloads,
                        std::function<void(std::optional<fnd::Error>)> done);
    std::shared_ptr<Container> container() const;

private:
    mutable std::mutex databaseMutex_;
    std::shared_ptr<Database> database_;
    std::atomic<bool> delivered_{false};
};

// Reads records by id. Ids the service does not know come as item errors (kErrorUnknownItem)
// of a partial failure.
class FetchRecordsOperation : public DatabaseOperation {
public:
    using PerRecordBlock = std::function<void(std::shared_ptr<Record>, const RecordID&,
                                              const std::optional<fnd::Error>&)>;
    using CompletionBlock = std::function<void(
        const std::map<RecordID, std::shared_ptr<Record>>&, const std::optional<fnd::Error>&)>;

    explicit FetchRecordsOperation(std::vector<RecordID> recordIDs = {})
        : recordIDs_(std::move(recordIDs)) {}
    static std::shared_ptr<FetchRecordsOperation> make(std::vector<RecordID> recordIDs = {}) {
        return std::make_shared<FetchRecordsOperation>(std::move(recordIDs));
    }

    const std::vector<RecordID>& recordIDs() const { return recordIDs_; }
    void setRecordIDs(std::vector<RecordID> ids) { recordIDs_ = std::move(ids); }
    // The fields to bring; none: all of them.
    const std::optional<std::vector<std::string>>& desiredKeys() const { return desiredKeys_; }
    void setDesiredKeys(std::optional<std::vector<std::string>> keys) {
        desiredKeys_ = std::move(keys);
    }
    void setPerRecordCompletionBlock(PerRecordBlock block) { perRecord_ = std::move(block); }
    void setFetchRecordsCompletionBlock(CompletionBlock block) { completion_ = std::move(block); }
    std::string className() const override { return "CKFetchRecordsOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    void fetchZone(size_t index);

    std::vector<RecordID> recordIDs_;
    std::optional<std::vector<std::string>> desiredKeys_;
    PerRecordBlock perRecord_;
    CompletionBlock completion_;
    std::vector<std::pair<RecordZoneID, std::vector<RecordID>>> zones_;
    std::map<RecordID, std::shared_ptr<Record>> fetched_;
    std::map<std::string, fnd::Error> itemErrors_;
};

enum class RecordSavePolicy : int64_t {
    // Saves only when the service's record still has the record's change tag.
    IfServerRecordUnchanged = 0,
    // Saves the changed fields whatever the service holds.
    ChangedKeys = 1,
    // Replaces the service's record with all the record's fields.
    AllKeys = 2,
};

// Saves and deletes records. Each record's outcome goes to the per-record block; failed items
// make the whole a partial failure. Asset files are uploaded first; a record whose asset file
// is missing fails alone (kErrorAssetFileNotFound) and is not sent. A saved record is updated
// in place with the service's system fields.
class ModifyRecordsOperation : public DatabaseOperation {
public:
    using PerRecordBlock =
        std::function<void(std::shared_ptr<Record>, const std::optional<fnd::Error>&)>;
    using CompletionBlock = std::function<void(const std::vector<std::shared_ptr<Record>>&,
                                               const std::vector<RecordID>&,
                                               const std::optional<fnd::Error>&)>;

    ModifyRecordsOperation(std::vector<std::shared_ptr<Record>> recordsToSave = {},
                           std::vector<RecordID> recordIDsToDelete = {})
        : recordsToSave_(std::move(recordsToSave)), recordIDsToDelete_(std::move(recordIDsToDelete)) {}
    static std::shared_ptr<ModifyRecordsOperation> make(
        std::vector<std::shared_ptr<Record>> recordsToSave = {},
        std::vector<RecordID> recordIDsToDelete = {}) {
        return std::make_shared<ModifyRecordsOperation>(std::move(recordsToSave),
                                                        std::move(recordIDsToDelete));
    }

    const std::vector<std::shared_ptr<Record>>& recordsToSave() const { return recordsToSave_; }
    void setRecordsToSave(std::vector<std::shared_ptr<Record>> records) {
        recordsToSave_ = std::move(records);
    }
    const std::vector<RecordID>& recordIDsToDelete() const { return recordIDsToDelete_; }
    void setRecordIDsToDelete(std::vector<RecordID> ids) { recordIDsToDelete_ = std::move(ids); }
    RecordSavePolicy savePolicy() const { return savePolicy_; }
    void setSavePolicy(RecordSavePolicy policy) { savePolicy_ = policy; }
    void setPerRecordCompletionBlock(PerRecordBlock block) { perRecord_ = std::move(block); }
    void setModifyRecordsCompletionBlock(CompletionBlock block) { completion_ = std::move(block); }
    // The service's record answered with a conflict (kErrorServerRecordChanged), once complete.
    std::shared_ptr<Record> serverRecordForRecordID(const RecordID& recordID) const;
    std::string className() const override { return "CKModifyRecordsOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    struct Batch;
    void runBatch(size_t index);
    void uploadAssets(size_t index, size_t next);
    void sendModify(size_t index);

    std::vector<std::shared_ptr<Record>> recordsToSave_;
    std::vector<RecordID> recordIDsToDelete_;
    RecordSavePolicy savePolicy_ = RecordSavePolicy::IfServerRecordUnchanged;
    PerRecordBlock perRecord_;
    CompletionBlock completion_;

    std::vector<std::shared_ptr<Batch>> batches_;
    std::vector<std::shared_ptr<Record>> saved_;
    std::vector<RecordID> deleted_;
    std::map<std::string, fnd::Error> itemErrors_;
    mutable std::mutex serverRecordsMutex_;
    std::map<RecordID, std::shared_ptr<Record>> serverRecords_;
};

// Reads the records of a query, one page (at most resultsLimit, kQueryOperationMaximumResults
// when 0) a run; the cursor of the completion reads the next page.
class QueryOperation : public DatabaseOperation {
public:
    using RecordFetchedBlock = std::function<void(std::shared_ptr<Record>)>;
    using CompletionBlock = std::function<void(std::shared_ptr<QueryCursor>,
                                               const std::optional<fnd::Error>&)>;

    explicit QueryOperation(std::shared_ptr<const Query> query) : query_(std::move(query)) {}
    explicit QueryOperation(std::shared_ptr<QueryCursor> cursor) : cursor_(std::move(cursor)) {}
    QueryOperation() = default;

    const std::shared_ptr<const Query>& query() const { return query_; }
    void setQuery(std::shared_ptr<const Query> query) { query_ = std::move(query); }
    const std::shared_ptr<QueryCursor>& cursor() const { return cursor_; }
    void setCursor(std::shared_ptr<QueryCursor> cursor) { cursor_ = std::move(cursor); }
    const std::optional<RecordZoneID>& zoneID() const { return zoneID_; }
    void setZoneID(std::optional<RecordZoneID> zoneID) { zoneID_ = std::move(zoneID); }
    const std::optional<std::vector<std::string>>& desiredKeys() const { return desiredKeys_; }
    void setDesiredKeys(std::optional<std::vector<std::string>> keys) {
        desiredKeys_ = std::move(keys);
    }
    int64_t resultsLimit() const { return resultsLimit_; }
    void setResultsLimit(int64_t limit) { resultsLimit_ = limit; }
    void setRecordFetchedBlock(RecordFetchedBlock block) { recordFetched_ = std::move(block); }
    void setQueryCompletionBlock(CompletionBlock block) { completion_ = std::move(block); }
    std::string className() const override { return "CKQueryOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    std::shared_ptr<const Query> query_;
    std::shared_ptr<QueryCursor> cursor_;
    std::optional<RecordZoneID> zoneID_;
    std::optional<std::vector<std::string>> desiredKeys_;
    int64_t resultsLimit_ = 0;
    RecordFetchedBlock recordFetched_;
    CompletionBlock completion_;
    std::shared_ptr<QueryCursor> nextCursor_;
};

// Reads subscriptions: all of them, or those of the given ids (unknown ids are item errors).
class FetchSubscriptionsOperation : public DatabaseOperation {
public:
    using CompletionBlock =
        std::function<void(const std::map<std::string, std::shared_ptr<Subscription>>&,
                           const std::optional<fnd::Error>&)>;

    // All subscriptions.
    FetchSubscriptionsOperation() = default;
    explicit FetchSubscriptionsOperation(std::vector<std::string> subscriptionIDs)
        : ids_(std::move(subscriptionIDs)) {}
    static std::shared_ptr<FetchSubscriptionsOperation> fetchAllSubscriptionsOperation();

    const std::optional<std::vector<std::string>>& subscriptionIDs() const { return ids_; }
    void setFetchSubscriptionCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKFetchSubscriptionsOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    std::optional<std::vector<std::string>> ids_;
    CompletionBlock completion_;
    std::map<std::string, std::shared_ptr<Subscription>> fetched_;
};

// Saves (creates or replaces) and deletes subscriptions.
class ModifySubscriptionsOperation : public DatabaseOperation {
public:
    using CompletionBlock = std::function<void(const std::vector<std::shared_ptr<Subscription>>&,
                                               const std::vector<std::string>&,
                                               const std::optional<fnd::Error>&)>;

    ModifySubscriptionsOperation(std::vector<std::shared_ptr<Subscription>> toSave = {},
                                 std::vector<std::string> idsToDelete = {})
        : toSave_(std::move(toSave)), idsToDelete_(std::move(idsToDelete)) {}

    const std::vector<std::shared_ptr<Subscription>>& subscriptionsToSave() const {
        return toSave_;
    }
    void setSubscriptionsToSave(std::vector<std::shared_ptr<Subscription>> subscriptions) {
        toSave_ = std::move(subscriptions);
    }
    const std::vector<std::string>& subscriptionIDsToDelete() const { return idsToDelete_; }
    void setSubscriptionIDsToDelete(std::vector<std::string> ids) { idsToDelete_ = std::move(ids); }
    void setModifySubscriptionsCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKModifySubscriptionsOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    void send(const std::vector<std::shared_ptr<Subscription>>& saves, bool asUpdates,
              bool withDeletes);

    std::vector<std::shared_ptr<Subscription>> toSave_;
    std::vector<std::string> idsToDelete_;
    CompletionBlock completion_;
    std::vector<std::shared_ptr<Subscription>> saved_;
    std::vector<std::string> deleted_;
    std::map<std::string, fnd::Error> itemErrors_;
};

// Reads the database's zones: all of them, or those of the given ids (unknown ones are item
// errors, kErrorZoneNotFound).
class FetchRecordZonesOperation : public DatabaseOperation {
public:
    using CompletionBlock =
        std::function<void(const std::map<RecordZoneID, std::shared_ptr<RecordZone>>&,
                           const std::optional<fnd::Error>&)>;

    explicit FetchRecordZonesOperation(std::vector<RecordZoneID> zoneIDs) : ids_(std::move(zoneIDs)) {}
    FetchRecordZonesOperation() = default;
    static std::shared_ptr<FetchRecordZonesOperation> fetchAllRecordZonesOperation() {
        return std::make_shared<FetchRecordZonesOperation>();
    }

    void setFetchRecordZonesCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKFetchRecordZonesOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    std::optional<std::vector<RecordZoneID>> ids_;
    CompletionBlock completion_;
    std::map<RecordZoneID, std::shared_ptr<RecordZone>> fetched_;
    std::map<std::string, fnd::Error> itemErrors_;
};

// Creates and deletes zones; deleting a zone deletes its records.
class ModifyRecordZonesOperation : public DatabaseOperation {
public:
    using CompletionBlock = std::function<void(const std::vector<std::shared_ptr<RecordZone>>&,
                                               const std::vector<RecordZoneID>&,
                                               const std::optional<fnd::Error>&)>;

    ModifyRecordZonesOperation(std::vector<std::shared_ptr<RecordZone>> toSave = {},
                               std::vector<RecordZoneID> idsToDelete = {})
        : toSave_(std::move(toSave)), idsToDelete_(std::move(idsToDelete)) {}

    void setModifyRecordZonesCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKModifyRecordZonesOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    std::vector<std::shared_ptr<RecordZone>> toSave_;
    std::vector<RecordZoneID> idsToDelete_;
    CompletionBlock completion_;
    std::vector<std::shared_ptr<RecordZone>> saved_;
    std::vector<RecordZoneID> deleted_;
    std::map<std::string, fnd::Error> itemErrors_;
};

// The zones changed or deleted since a change token. With fetchAllChanges (the default) it
// reads page after page while the service has more, announcing each page's token; otherwise
// one page, and the completion says whether more are coming.
class FetchDatabaseChangesOperation : public DatabaseOperation {
public:
    using ZoneBlock = std::function<void(const RecordZoneID&)>;
    using TokenBlock = std::function<void(std::shared_ptr<ServerChangeToken>)>;
    using CompletionBlock = std::function<void(std::shared_ptr<ServerChangeToken>, bool moreComing,
                                               const std::optional<fnd::Error>&)>;

    explicit FetchDatabaseChangesOperation(
        std::shared_ptr<ServerChangeToken> previousServerChangeToken = nullptr)
        : token_(std::move(previousServerChangeToken)) {}

    const std::shared_ptr<ServerChangeToken>& previousServerChangeToken() const { return token_; }
    int64_t resultsLimit() const { return resultsLimit_; }
    void setResultsLimit(int64_t limit) { resultsLimit_ = limit; }
    bool fetchAllChanges() const { return fetchAll_; }
    void setFetchAllChanges(bool value) { fetchAll_ = value; }
    void setRecordZoneWithIDChangedBlock(ZoneBlock block) { changed_ = std::move(block); }
    void setRecordZoneWithIDWasDeletedBlock(ZoneBlock block) { deletedZone_ = std::move(block); }
    void setChangeTokenUpdatedBlock(TokenBlock block) { tokenUpdated_ = std::move(block); }
    void setFetchDatabaseChangesCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKFetchDatabaseChangesOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    void fetchPage(std::shared_ptr<ServerChangeToken> from);

    std::shared_ptr<ServerChangeToken> token_;
    int64_t resultsLimit_ = 0;
    bool fetchAll_ = true;
    ZoneBlock changed_;
    ZoneBlock deletedZone_;
    TokenBlock tokenUpdated_;
    CompletionBlock completion_;
    std::shared_ptr<ServerChangeToken> latest_;
    bool moreComing_ = false;
};

// A one-time token for the service's web interface (valid ten minutes), for calls made
// outside the container such as users/restrict.
class FetchWebAuthTokenOperation : public DatabaseOperation {
public:
    using CompletionBlock =
        std::function<void(const std::optional<std::string>&, const std::optional<fnd::Error>&)>;

    // The web-services token the request is made with; the container's own is used when it has
    // one (the service knows no other).
    explicit FetchWebAuthTokenOperation(std::string apiToken = {}) : apiToken_(std::move(apiToken)) {}

    const std::string& apiToken() const { return apiToken_; }
    void setFetchWebAuthTokenCompletionBlock(CompletionBlock block) {
        completion_ = std::move(block);
    }
    std::string className() const override { return "CKFetchWebAuthTokenOperation"; }

protected:
    void run() override;
    void deliver(const std::optional<fnd::Error>& error) override;

private:
    std::string apiToken_;
    CompletionBlock completion_;
    std::optional<std::string> token_;
};

}  // namespace ck
