// Two daily housekeeping tasks of the manager: old files of the database client's asset cache
// are removed, and file records that their owner record no longer names are deleted.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/prefs/OVUserDefaults.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/QueryRecordsOperation.h"
#include "platform/cloudkit/Database.h"
#include "platform/cloudkit/Query.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/Sandbox.h"

namespace orv {
namespace assets_cache_detail {

// One run of each task at a time in the process.
std::atomic<bool>& clearingAssetsCache() {
    // Being a function-local static, the flag is shared by every manager in the process.
    // clearCloudKitAssetsCacheIfNeeded takes and releases it within one call.
    static std::atomic<bool> running{false};
    return running;
}

// Kept apart from the clearing flag, so neither task blocks the other. It stays set after
// checkCloudKitStorage returns, until the last page's final step releases it.
std::atomic<bool>& checkingStorage() {
    static std::atomic<bool> running{false};
    return running;
}

// True when the task's date says it ran less than a day ago.
bool ranWithinADay(const char* key) {
    const fnd::Value stored = OVUserDefaults::standardUserDefaults().objectForKey(key);
    const fnd::Date* last = stored.date();
    // A missing value, or one that is not a date, counts as never run, so the task goes ahead.
    if (last == nullptr) {
        return false;
    }
    const double age = fnd::Date::now().timeIntervalSince1970() - last->timeIntervalSince1970();
    return age < CloudKitSyncManager::kCloudKitAssetsCacheInterval;
}

// Shared by the first query and the cursor queries, so that each page carries the same fields. The
// owner reference has to stay in the list: without it ownerOfFileRecord finds no owner and no file
// record is ever judged.
const std::vector<std::string>& storageCheckDesiredKeys() {
    static const std::vector<std::string> keys{
        icloud_record::kDataLengthKey, icloud_record::kOwnerSyncKey, icloud_record::kProfileIDKey,
        icloud_record::kPathKey, icloud_record::kSenderIDKey};
    return keys;
}

// The owner a file record points to through "ownerSync"; none without a reference.
std::optional<ck::RecordID> ownerOfFileRecord(const ck::Record& record) {
    const auto* value = record.objectForKey(icloud_record::kOwnerSyncKey);
    const auto* reference = value ? std::get_if<ck::Reference>(value) : nullptr;
    if (reference == nullptr) {
        return std::nullopt;
    }
    return reference->recordID();
}

// The names of the file records an owner refers to; none when its field is not of the form its
// type keeps (the owner is then passed over). An owner of another type refers to none.
std::optional<std::set<std::string>> fileRecordNamesOfOwner(const ck::Record& owner) {
    // An empty set and no set mean different things to the caller. With an empty set, every file
    // record the page holds for this owner is deleted; with none, they are all kept.
    std::set<std::string> names;
    if (owner.recordType() == icloud_record::kSyncRecordType) {
        const auto* value = owner.objectForKey(icloud_record::kDataKey);
        const auto* reference = value ? std::get_if<ck::Reference>(value) : nullptr;
        if (reference == nullptr) {
            return std::nullopt;
        }
        names.insert(reference->recordID().recordName());
    } else if (owner.recordType() == icloud_record::kUserAccountRecordType) {
        const auto* value = owner.objectForKey(icloud_record::kBaseDataKey);
        const auto* references = value ? std::get_if<std::vector<ck::Reference>>(value) : nullptr;
        if (references == nullptr) {
            return std::nullopt;
        }
        for (const auto& reference : *references) {
            names.insert(reference.recordID().recordName());
        }
    }
    return names;
}

// The file records of a page, none when its query failed.
std::vector<std::shared_ptr<ck::Record>> pageFileRecords(const QueryRecordsOperation& query) {
    // A failed page counts as an empty one, so no owner is fetched and nothing is deleted on the
    // strength of it.
    if (query.queryCompletionError()) {
        return {};
    }
    return query.queryResults();
}

}  // namespace assets_cache_detail

using namespace assets_cache_detail;

// MARK: The asset cache

std::optional<std::filesystem::path> CloudKitSyncManager::findDirectoryWithName(
    const std::string& name, const std::filesystem::path& directoryURL) {
    auto& files = fnd::FileManager::defaultManager();
    bool isFolder = false;
    if (name.empty() || !files.fileExists(directoryURL, &isFolder) || !isFolder) {
        return std::nullopt;
    }
    auto entries = files.contentsOfDirectory(directoryURL);
    if (!entries.ok()) {
        OV_LOG_ERROR("CloudKitSyncManager: " + GeneralErrors::descriptionOfError(entries.error()));
        return std::nullopt;
    }
    // The search goes depth first in listing order: a match deep inside an earlier folder wins
    // over a direct match that is listed later.
    for (const auto& entry : *entries) {
        const auto path = directoryURL / entry;
        if (entry == name) {
            return path;
        }
        // A link is not followed: it may lead out of the caches or round in a circle.
        auto attributes = files.attributesOfItem(path);
        if (attributes.ok() && attributes->isDirectory && !attributes->isSymbolicLink) {
            // A subfolder that cannot be listed logs its error and yields none, so the search
            // simply goes on with the next entry.
            if (auto found = findDirectoryWithName(name, path)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// Searches in two stages: "Assets" is looked for only beneath the first "CloudKit" found in the
// caches, so a folder of that name elsewhere is not picked up.
std::optional<std::filesystem::path> CloudKitSyncManager::cloudKitAssetsCacheDirectoryURL() const {
    const auto cloudKit = findDirectoryWithName("CloudKit", fnd::Sandbox::caches());
    if (!cloudKit) {
        return std::nullopt;
    }
    return findDirectoryWithName("Assets", *cloudKit);
}

void CloudKitSyncManager::clearCloudKitAssetsCacheIfNeeded() {
    // The exchange tests and sets in one step, so of two threads arriving together only one goes
    // on.
    if (clearingAssetsCache().exchange(true)) {
        return;
    }
    // Releases the flag on every way out from here on. It is declared after the exchange, since a
    // call that was turned away must not release the flag of the one still running.
    struct ClearMark {
        ~ClearMark() { clearingAssetsCache() = false; }
    } mark;
    if (ranWithinADay(kLastDateOfClearCloudKitAssetsCacheKey)) {
        return;
    }
    const auto folder = cloudKitAssetsCacheDirectoryURL();
    // The date is not stored here, so the next call looks for the folder again instead of waiting
    // a day.
    if (!folder) {
        return;
    }
    auto& files = fnd::FileManager::defaultManager();
    auto entries = files.contentsOfDirectory(*folder);
    if (!entries.ok()) {
        OV_LOG_ERROR("CloudKitSyncManager: " + GeneralErrors::descriptionOfError(entries.error()));
    }
    // One reading serves as the reference for every file's age and as the stored date of the run.
    const fnd::Date now = fnd::Date::now();
    // A failed listing is walked as an empty one, and the run's date is still stored afterwards.
    for (const auto& entry : entries.ok() ? *entries : std::vector<std::string>{}) {
        const auto path = *folder / entry;
        auto attributes = files.attributesOfItem(path);
        if (!attributes.ok()) {
            OV_LOG_ERROR("CloudKitSyncManager: " +
                         GeneralErrors::descriptionOfError(attributes.error()));
            continue;
        }
        // Only files directly in the folder are removed; subfolders are neither entered nor
        // deleted.
        if (attributes->isDirectory) {
            continue;
        }
        const double age =
            now.timeIntervalSince1970() - attributes->modificationDate.timeIntervalSince1970();
        // With the interval at a day, a file changed 25 hours ago is removed, while one changed
        // exactly 24 hours ago is kept.
        if (age <= kCloudKitAssetsCacheInterval) {
            continue;
        }
        auto removed = files.removeItem(path);
        if (!removed.ok()) {
            OV_LOG_ERROR("CloudKitSyncManager: " +
                         GeneralErrors::descriptionOfError(removed.error()));
        }
    }
    OVUserDefaults::standardUserDefaults().setObject(fnd::Value(now),
                                                     kLastDateOfClearCloudKitAssetsCacheKey);
}

// MARK: The storage check

void CloudKitSyncManager::checkCloudKitStorage() {
    // No scope guard here, unlike in the cache clearing: the work goes on in the queue after this
    // call returns, so the flag is released by hand.
    if (checkingStorage().exchange(true)) {
        return;
    }
    if (ranWithinADay(kLastDateOfCheckingCloudKitStorageKey)) {
        checkingStorage() = false;
        return;
    }
    auto queue = fnd::OperationQueue::make("CloudKitSyncManager.checkCloudKitStorage");
    // The constant true predicate matches every record of the type; the results then arrive page
    // by page through cursors.
    auto query = std::make_shared<QueryRecordsOperation>(icloud_record::kFileRecordType,
                                                         ck::Predicate::predicateWithValue(true));
    query->setDesiredKeys(storageCheckDesiredKeys());
    query->setDatabase(privateDatabase_);
    addQueryOperation(query, queue);
}

// Queues the pipeline for one page: query, first step, fetch, second step, modify, last step. Each
// step fills in or cancels the operation after it, so the order is fixed by dependencies. Further
// pages come from the first step calling this method again with a cursor query.
void CloudKitSyncManager::addQueryOperation(
    const std::shared_ptr<QueryRecordsOperation>& queryOperation,
    const std::shared_ptr<fnd::OperationQueue>& operationQueue) {
    const auto database = queryOperation->database();
    auto fetch = FetchRecordsOperation::make();
    // Just the two fields that fileRecordNamesOfOwner reads.
    fetch->setDesiredKeys(
        std::vector<std::string>{icloud_record::kDataKey, icloud_record::kBaseDataKey});
    fetch->setDatabase(database);
    auto modify = ModifyRecordsOperation::make();
    modify->setDatabase(database);

    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    // Held by the step: the check's queue has no other owner.
    std::shared_ptr<fnd::OperationQueue> queue = operationQueue;
    // Weak because these operations depend on the steps that use them; a strong capture could
    // close a ring of ownership.
    std::weak_ptr<FetchRecordsOperation> weakFetch = fetch;
    std::weak_ptr<ModifyRecordsOperation> weakModify = modify;

    // The owners named by more than one file record of the page are fetched; the next page
    // gets a pipeline of its own.
    auto firstStep = fnd::BlockOperation::make([queryOperation, weak, queue, weakFetch] {
        auto fetch = weakFetch.lock();
        if (!fetch) {
            return;
        }
        // Counts are per page. If f1 and f2 point to owner A and f3 to owner B, A has 2 and is
        // fetched, B has 1 and is not, so f3 is left alone.
        std::map<ck::RecordID, int> references;
        for (const auto& record : pageFileRecords(*queryOperation)) {
            if (auto owner = ownerOfFileRecord(*record)) {
                ++references[*owner];
            }
        }
        std::vector<ck::RecordID> owners;
        for (const auto& [owner, count] : references) {
            if (count > 1) {
                owners.push_back(owner);
            }
        }
        if (owners.empty()) {
            // Nothing to fetch: cancelled instead of run.
            fetch->cancel();
        } else {
            fetch->setRecordIDs(std::move(owners));
        }
        // A failed query gives no cursor, so the check does not go on to another page.
        auto cursor = queryOperation->queryCompletionError()
                          ? nullptr
                          : queryOperation->queryCompletionCursor();
        auto self = weak.lock();
        if (cursor && self) {
            // A cursor query takes no type or predicate, but the desired keys and the database are
            // set anew. It is queued here, without waiting for this page's fetch and deletion.
            auto next = std::make_shared<QueryRecordsOperation>();
            next->setCursor(cursor);
            next->setDesiredKeys(storageCheckDesiredKeys());
            next->setDatabase(queryOperation->database());
            self->addQueryOperation(next, queue);
        }
    });

    // The file records of each fetched owner that it does not name are deleted.
    auto secondStep = fnd::BlockOperation::make([queryOperation, weakFetch, weakModify] {
        auto fetch = weakFetch.lock();
        auto modify = weakModify.lock();
        if (!fetch || !modify) {
            return;
        }
        std::map<ck::RecordID, std::vector<ck::RecordID>> fileRecordsByOwner;
        // Groups the page's records again, as the first step kept only counts. Owners with a
        // single record appear here too, but were not fetched.
        for (const auto& record : pageFileRecords(*queryOperation)) {
            if (auto owner = ownerOfFileRecord(*record)) {
                fileRecordsByOwner[*owner].push_back(record->recordID());
            }
        }
        std::vector<ck::RecordID> orphans;
        // Cancelled means that the first step found no owner to fetch.
        if (!fetch->isCancelled()) {
            for (const auto& [ownerID, owner] : fetch->fetchedRecordsByRecordID()) {
                const auto group = fileRecordsByOwner.find(ownerID);
                // File records are judged only against an owner that was really fetched; an owner
                // without a record leaves its file records in place.
                if (!owner || group == fileRecordsByOwner.end()) {
                    continue;
                }
                const auto named = fileRecordNamesOfOwner(*owner);
                if (!named) {
                    continue;
                }
                for (const auto& fileRecord : group->second) {
                    // Compared by record name. If A names only f1, f2 becomes an orphan and f1
                    // stays.
                    if (!named->contains(fileRecord.recordName())) {
                        orphans.push_back(fileRecord);
                    }
                }
            }
        }
        // The list is set even when empty, since the test for an empty operation follows from it.
        modify->setRecordIDsToDelete(std::move(orphans));
        if (modify->isCustomEmpty()) {
            modify->cancel();
        }
    });

    // The last page ends the check.
    auto lastStep = fnd::BlockOperation::make([queryOperation] {
        // Pages with a cursor to follow do nothing here; a failed query ends the check just as the
        // last page does.
        if (queryOperation->queryCompletionError() || !queryOperation->queryCompletionCursor()) {
            auto& defaults = OVUserDefaults::standardUserDefaults();
            // The day is counted from the end of the check. The date is stored before the flag is
            // released, so a call that then gets the flag already finds the new date.
            defaults.setObject(fnd::Value(fnd::Date::now()), kLastDateOfCheckingCloudKitStorageKey);
            defaults.synchronize();
            checkingStorage() = false;
        }
    });

    // All dependencies are set before anything is queued, because a queued operation without them
    // could start at once.
    firstStep->addDependency(queryOperation);
    fetch->addDependency(firstStep);
    secondStep->addDependency(queryOperation);
    secondStep->addDependency(fetch);
    modify->addDependency(secondStep);
    lastStep->addDependency(queryOperation);
    lastStep->addDependency(modify);
    for (const std::shared_ptr<fnd::Operation>& operation :
         std::vector<std::shared_ptr<fnd::Operation>>{queryOperation, firstStep, fetch, secondStep,
                                                      modify, lastStep}) {
        operationQueue->addOperation(operation);
    }
}

}  // namespace orv
