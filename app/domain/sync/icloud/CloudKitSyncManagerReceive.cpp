// The private-record check: the "OrvaneSync" records other devices wrote for the last-opened
// profile, read page by page from the processed mark, their files fetched and written, and
// their journal entries applied through the journal's merge; and the repair of the mark for
// records that pushes announced and the query did not bring.

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OVAttachment.h"
#include "app/core/model/OVCustomGuideImage.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/settings/BaseSettingsHandler.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/MergedLogicsPerformer.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/ArrayFile.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/QueryRecordsOperation.h"
#include "platform/cloudkit/CloudKitError.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"

namespace orv {

namespace fs = std::filesystem;

namespace receive_detail {

namespace keys = icloud_record;

// Marks a removed file. Such a record needs no file fetched; processing it removes the local file
// instead.
constexpr int64_t kDeletedAction = 3;
// The system field of a record's modification date in queries.
constexpr const char* kModificationDateKey = "modificationDate";

// A block step that hands itself to its body, to read its own cancellation.
std::shared_ptr<fnd::BlockOperation> receiveStep(std::function<void(fnd::Operation&)> body) {
    // The step owns its block, so a strong pointer back to the step would keep both alive for
    // good. The block looks itself up through a weak pointer that is filled in right after the
    // step is made, before it can be put on a queue.
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto step = fnd::BlockOperation::make([slot, body = std::move(body)] {
        if (auto self = slot->lock()) {
            body(*self);
        }
    });
    *slot = step;
    return step;
}

// "%@ %@": an error and its user information.
std::string errorAndInfoText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.fullUserInfo()).description();
}

// A missing field and a field of another type both give an empty text, so callers cannot tell them
// from a text that is empty.
std::string textField(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    const auto* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? *text : std::string();
}

// Accepts a whole number stored as a real one, so an action of 3.0 is recognised as 3; a fraction
// is cut off, 3.9 giving 3. Text gives no value.
std::optional<int64_t> integerField(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* whole = std::get_if<int64_t>(value)) {
        return *whole;
    }
    // NaN and the infinities have no integer value and converting them is undefined, so they count
    // as no number.
    if (const auto* number = std::get_if<double>(value); number && std::isfinite(*number)) {
        return static_cast<int64_t>(*number);
    }
    return std::nullopt;
}

// Lets NaN and infinity through as they are; a caller that rounds has to check for them, as
// wholeSecondsField() does.
std::optional<double> numberField(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    if (value == nullptr) {
        return std::nullopt;
    }
    if (const auto* number = std::get_if<double>(value)) {
        return *number;
    }
    if (const auto* whole = std::get_if<int64_t>(value)) {
        return static_cast<double>(*whole);
    }
    return std::nullopt;
}

// A field holding seconds since 1970 (a number or a date) in whole seconds, 0 when missing.
double wholeSecondsField(const ck::Record& record, const std::string& key) {
    // Rounds down, so 100.2 and 100.9 are the same second. Text and numbers that are not finite
    // give 0 like a missing field, and callers read 0 as no date.
    const ck::RecordValue* value = record.objectForKey(key);
    if (value == nullptr) {
        return 0;
    }
    if (const auto* date = std::get_if<fnd::Date>(value)) {
        return std::floor(date->timeIntervalSince1970());
    }
    const auto number = numberField(record, key);
    return number && std::isfinite(*number) ? std::floor(*number) : 0;
}

// Yields an id only for a field that holds a reference; text that happens to name a record does
// not count.
std::optional<ck::RecordID> referencedID(const ck::Record& record, const std::string& key) {
    const ck::RecordValue* value = record.objectForKey(key);
    const auto* reference = value ? std::get_if<ck::Reference>(value) : nullptr;
    if (reference == nullptr) {
        return std::nullopt;
    }
    return reference->recordID();
}

// Keeps the fraction, unlike the action dates, so it can order records within one second. A record
// without the date counts as 0 and sorts before the dated ones.
double modificationSeconds(const ck::Record& record) {
    return record.modificationDate() ? record.modificationDate()->timeIntervalSince1970() : 0;
}

// The file records the "File" records name, except those of removed files.
std::vector<ck::RecordID> fileRecordIDsOf(const std::vector<std::shared_ptr<ck::Record>>& records) {
    // Keeps the order of the records and lists an id once: two "File" records that point to the
    // same file record lead to one fetch.
    std::vector<ck::RecordID> ids;
    std::set<ck::RecordID> seen;
    for (const auto& record : records) {
        if (!record || textField(*record, keys::kDataTypeKey) != keys::kFileDataType ||
            integerField(*record, keys::kActionKey) == kDeletedAction) {
            continue;
        }
        if (auto id = referencedID(*record, keys::kDataKey); id && seen.insert(*id).second) {
            ids.push_back(*id);
        }
    }
    return ids;
}

// Whether the profile is open and also the last-opened one.
bool isOpenAndLast(const CloudKitSyncManager& manager, const std::string& key) {
    // False as well when no profile is open or no list is there. A batch asks this repeatedly,
    // because the user can switch profiles while it runs and the merges must not go on for a
    // profile that is no longer shown.
    auto open = manager.openProfileProvider();
    auto list = manager.profileList();
    auto last = list ? list->lastAccount() : nullptr;
    return open && last && open->accountPrimaryKey() == key && last->primaryKey() == key;
}

// The weaker check, used for the held-back entries: there it is enough that the database being
// written to is still that of the open profile.
bool isOpen(const CloudKitSyncManager& manager, const std::string& key) {
    auto open = manager.openProfileProvider();
    return open && open->accountPrimaryKey() == key;
}

// `path` relative to `folder` when it lies inside it, "/" trimmed at both ends; none otherwise.
std::optional<std::string> inside(const fs::path& path, const std::optional<fs::path>& folder) {
    if (!folder) {
        return std::nullopt;
    }
    // Compares the paths as text and resolves no links. With the folder /p/icons, /p/icons/a/b.png
    // gives "a/b.png", while /p/other/x.png gives "../other/x.png" and so lies outside.
    const fs::path relative = path.lexically_normal().lexically_relative(folder->lexically_normal());
    // Empty means that no relative path exists, "." is the folder itself, and a leading ".." lies
    // outside; none of these names an item in the folder.
    if (relative.empty() || relative == "." || *relative.begin() == "..") {
        return std::nullopt;
    }
    std::string text = relative.generic_string();
    while (!text.empty() && text.front() == '/') {
        text.erase(text.begin());
    }
    while (!text.empty() && text.back() == '/') {
        text.pop_back();
    }
    if (text.empty()) {
        return std::nullopt;
    }
    return text;
}

// Sets the file's modification (and access) time; Linux keeps no settable creation time.
bool setFileDates(const fs::path& path, const fnd::Date& date, std::string* error) {
    const double seconds = date.timeIntervalSince1970();
    struct timespec times[2];
    // Rounding down keeps the nanoseconds from going negative for dates before 1970: -1.5 becomes
    // second -2 plus 500000000 nanoseconds. The first entry is the access time, the second the
    // modification time.
    times[0].tv_sec = static_cast<time_t>(std::floor(seconds));
    times[0].tv_nsec = static_cast<long>((seconds - std::floor(seconds)) * 1e9);
    times[1] = times[0];
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        *error = path.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Copies the asset into place through a temporary file beside it, so the folder never holds a
// torn file.
bool copyAssetFile(const fs::path& asset, const fs::path& destination, std::string* error) {
    std::error_code ec;
    // Makes the parent folders on the way; a folder that is already there is no error.
    fs::create_directories(destination.parent_path(), ec);
    if (ec) {
        *error = destination.parent_path().string() + ": " + ec.message();
        return false;
    }
    // Placed in the destination's own folder so that the rename stays within one file system and
    // replaces the name in one step. The UUID keeps two copies of the same file from sharing a
    // temporary name.
    const fs::path partial =
        destination.parent_path() / ("." + destination.filename().string() + "." +
                                     fnd::makeUUIDString() + ".partial");
    fnd::Error failure;
    if (!BackupFileOperations::copyFileSynced(asset, partial, &failure) ||
        !BackupFileOperations::renameItem(partial, destination, true, &failure)) {
        // Whichever of the two steps failed, the temporary file must not stay behind; it may not
        // exist at all if the copy failed early.
        BackupFileOperations::removeItemIfExists(partial);
        *error = failure.localizedDescription();
        return false;
    }
    // A rename is an entry of the folder, so the folder is synced too; otherwise the new name
    // could be lost in a crash although the file's contents were written.
    BackupFileOperations::syncDirectory(destination.parent_path());
    return true;
}

// The ids of the records a page reached, taken out of the announced ids in one change when the
// page ends, however it ends: one save of the file a page instead of one a record.
class ReachedRecordIDs {
public:
    explicit ReachedRecordIDs(std::shared_ptr<ArrayFile> announced)
        : announced_(std::move(announced)) {}
    // Doing this in the destructor covers the early returns of a batch, for instance after a
    // profile switch: the ids reached until then are still taken out. Without ids the file is not
    // touched.
    ~ReachedRecordIDs() {
        if (announced_ && !ids_.empty()) {
            announced_->removeObjectsInArray(std::move(ids_));
        }
    }
    ReachedRecordIDs(const ReachedRecordIDs&) = delete;
    ReachedRecordIDs& operator=(const ReachedRecordIDs&) = delete;

    void add(const ck::RecordID& recordID) {
        // Turned into the stored form at once, since that is what the list of announced ids is
        // compared by.
        ids_.push_back(CloudKitSyncManager::archiveValueForRecordID(recordID));
    }

private:
    std::shared_ptr<ArrayFile> announced_;
    std::vector<fnd::ArchiveValue> ids_;
};

bool sameEntries(const std::vector<SyncPtr>& a, const std::vector<SyncPtr>& b) {
    // Order matters: the same entries in another order count as different. Two null entries are
    // equal, and a null never equals an entry.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const SyncPtr& x, const SyncPtr& y) {
               return x == y || (x && y && x->isEqual(*y));
           });
}

// The transaction of the profile's database that a page's merges run in: each merge keeps its
// own savepoint inside it, so one that fails rolls back alone, and the page costs one commit
// (one sync of the database file) instead of one for each record. What was merged is committed
// on every way out, as each merge's own commit did; `commit` says whether that commit held.
class PageTransaction {
public:
    // If the transaction cannot be begun, `open_` is false and commit() has nothing to do and
    // returns true.
    explicit PageTransaction(DatabaseProvider& provider)
        : provider_(provider), open_(provider.beginTransaction()) {}
    // Covers the early returns; here the outcome of the commit is lost, so a caller that needs it
    // calls commit() itself first.
    ~PageTransaction() { commit(); }
    PageTransaction(const PageTransaction&) = delete;
    PageTransaction& operator=(const PageTransaction&) = delete;

    bool commit() {
        if (!open_) {
            return committed_;
        }
        // Cleared before the commit, so that a commit that failed is not tried again by the
        // destructor. Later calls return the first outcome.
        open_ = false;
        committed_ = provider_.commitTransaction();
        return committed_;
    }

private:
    // A plain reference, so the provider has to outlive the transaction; processSyncRecords()
    // holds it in a shared pointer declared earlier.
    DatabaseProvider& provider_;
    bool open_ = false;
    bool committed_ = true;
};

}  // namespace receive_detail

// MARK: Starting a pass

void CloudKitSyncManager::checkPrivateSyncRecordsUpdate() {
    // Keeps the check of the states and setUpdating() together. Without the lock two callers could
    // both find the state free and start two passes.
    std::lock_guard lock(privateSyncCheckMutex_);
    // The profile state has to be ready because the query below depends on the download date that
    // a profile pass saves. A running pass makes a further request return at once.
    if (isShutDown() || !isActive() || !profilesSynchronizationState_->isReady() ||
        fetchNotificationChangesState_->isUpdating() || privateSyncRecordsState_->isUpdating()) {
        return;
    }
    // From here the state stays updating until a later step, often on another queue, marks it as
    // successful or failed.
    privateSyncRecordsState_->setUpdating();
    OV_LOG_INFO("CloudKitSyncManager: Start checking private records.");
    auto list = profileList();
    auto last = list ? list->lastAccount() : nullptr;
    auto store = profileStore();
    // The store's profile, with the download date the profile passes saved.
    auto profile = last && store ? store->getAccount(last->primaryKey()) : nullptr;
    if (!profile || !openProfileProvider()) {
        privateSyncRecordsState_->setUpdateFailed();
        OV_LOG_WARN("CloudKitSyncManager: Account or SharedDataProvider is nil.");
        return;
    }
    // The start date is the limit for moving the mark: records modified after it are processed but
    // do not advance the mark, so they are read again next time. It is fixed once and handed on
    // from page to page.
    checkPrivateSyncRecordsUpdateForProfile(
        profile, std::nullopt, fnd::Date::now().addingTimeInterval(-kPrivateSyncRecordsLookBack));
    OV_LOG_INFO("CloudKitSyncManager: End checking private records.");
}

void CloudKitSyncManager::failPrivateSyncRecordsPass(const std::optional<fnd::Error>& error) {
    OV_LOG_ERROR("CloudKitSyncManager: Check private sync records. Set update failed");
    // Without an error, or with one that names no wait or a wait of 0, the pass fails at once.
    const std::optional<double> wait = error ? ck::retryAfter(*error) : std::nullopt;
    if (!wait || *wait <= 0) {
        privateSyncRecordsState_->setUpdateFailed();
        return;
    }
    // The service asked for a pause: the next pass waits it out first.
    auto state = privateSyncRecordsState_;
    // The state stays updating during the wait, which holds back new checks. The block keeps the
    // state and not the manager, so it does not prolong the manager's life.
    dispatchAfterOnMainQueue(*wait, [state] { state->setUpdateFailed(); });
}

// MARK: One page

void CloudKitSyncManager::checkPrivateSyncRecordsUpdateForProfile(
    const std::shared_ptr<UserAccount>& profile, std::optional<ck::QueryCursor> queryCursor,
    fnd::Date checkStartDate) {
    namespace detail = receive_detail;
    namespace keys = icloud_record;
    // Fails the pass before returning, so that the state does not stay updating with no step left
    // to end it.
    if (!profile) {
        failPrivateSyncRecordsPass(std::nullopt);
        return;
    }
    const std::string primaryKey = profile->primaryKey();
    const std::string profileID = profileIDForProfilePrimaryKey(primaryKey);
    std::shared_ptr<QueryRecordsOperation> query;
    // A cursor carries on the earlier query, so neither the conditions nor the sort order are
    // built again, and a mark that the page before has moved does not change what the rest of the
    // query brings.
    if (queryCursor) {
        query = std::make_shared<QueryRecordsOperation>();
        query->setCursor(std::make_shared<ck::QueryCursor>(std::move(*queryCursor)));
    } else {
        ck::Predicate predicate =
            ck::Predicate::comparison(keys::kProfileIDKey, ck::Predicate::Operator::Equal, profileID);
        // Equality, not a range: records written for another copy of the database, restored at
        // another date, are left out, since their changes refer to other contents.
        if (const auto restored = profile->dateDownloadFile()) {
            predicate = predicate.andPredicate(ck::Predicate::comparison(
                keys::kProfileRestoreDateKey, ck::Predicate::Operator::Equal, *restored));
        }
        // The comparison includes the mark itself, because several records can share that date and
        // some may not have been seen. Those merged already are recognised through
        // handledSyncRecords_.
        if (const auto mark = lastProcessedPrivateSyncDateForProfileID(profileID)) {
            OV_LOG_INFO(
                "CloudKitSyncManager: Check private sync records. LastProcessedPrivateSyncDate: " +
                Sync::dateDescription(*mark));
            predicate = predicate.andPredicate(ck::Predicate::comparison(
                detail::kModificationDateKey, ck::Predicate::Operator::GreaterThanOrEqual, *mark));
        }
        auto made = std::make_shared<ck::Query>(keys::kSyncRecordType, predicate);
        // Oldest first, so that the pages follow one another in time and a mark set after one page
        // does not jump past records of the pages still to come.
        made->setSortDescriptors({{detail::kModificationDateKey, true}});
        query = std::make_shared<QueryRecordsOperation>();
        query->setQuery(std::move(made));
    }
    query->setDatabase(privateDatabase_);
    auto fileFetch = FetchRecordsOperation::make();
    fileFetch->setDatabase(privateDatabase_);
    // The fetch depends on the collecting step and thereby holds it; a strong pointer from that
    // step back to the fetch would close a cycle.
    std::weak_ptr<FetchRecordsOperation> weakFileFetch = fileFetch;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto collecting = detail::receiveStep([weak, query, weakFileFetch](fnd::Operation& step) {
        auto self = weak.lock();
        auto files = weakFileFetch.lock();
        if (!self || !files || step.isCancelled()) {
            return;
        }
        // Logged here and not acted on; the processing step looks at the same error again and ends
        // the pass.
        if (auto error = query->queryCompletionError()) {
            OV_LOG_ERROR("CloudKitSyncManager: Query private sync records error: " +
                         detail::errorAndInfoText(*error));
        }
        files->setRecordIDs(detail::fileRecordIDsOf(query->queryResults()));
        // With no files to fetch the operation is cancelled instead of sent. It still finishes, so
        // the processing step that depends on it can run.
        if (files->isCustomEmpty()) {
            files->cancel();
        }
    });
    auto processing = detail::receiveStep([weak, query, fileFetch, profile,
                                           checkStartDate](fnd::Operation& step) {
        auto self = weak.lock();
        if (!self || step.isCancelled()) {
            return;
        }
        const std::string key = profile->primaryKey();
        const std::string id = self->profileIDForProfilePrimaryKey(key);
        // A failed file fetch does not stop the page. The flag is passed on, so that just the
        // records whose file is really missing fail, and entries without files are still merged.
        bool fileFetchFailed = false;
        if (!fileFetch->isCustomEmpty()) {
            if (auto error = fileFetch->fetchCompletionError()) {
                OV_LOG_ERROR("CloudKitSyncManager: Fetching file records error: " +
                             detail::errorAndInfoText(*error));
                fileFetchFailed = true;
            }
        }
        // Checked before any record is used: results of a broken query are neither merged nor
        // allowed to move the mark.
        if (auto error = query->queryCompletionError()) {
            self->failPrivateSyncRecordsPass(error);
            return;
        }
        const auto results = query->queryResults();
        if (!results.empty()) {
            const auto sorted = sortedForProcessing(results);
            // Becomes the newest modification date that lies before the start date of the check.
            // With a start date of 10:00 and records of 9:50, 9:58 and 10:01 it is 9:58; if none
            // is older, the mark stays as it is.
            std::optional<fnd::Date> mark;
            for (const auto& record : results) {
                const auto modified = record ? record->modificationDate() : std::nullopt;
                if (modified && *modified < checkStartDate && (!mark || *mark < *modified)) {
                    mark = *modified;
                }
            }
            // On failure the mark is left alone and no further page is asked for, so the next pass
            // begins at the same place and reads this page again.
            if (!self->processSyncRecords(sorted, fileFetch->fetchedRecordsByRecordID(), key,
                                          fileFetchFailed)) {
                self->failPrivateSyncRecordsPass(std::nullopt);
                return;
            }
            if (mark) {
                self->setLastProcessedPrivateSyncDate(mark, id);
                // Records modified before the mark are not read again.
                self->handledSyncRecords_.forgetModifiedBefore(id, *mark);
            }
        }
        // The next page gets operations of its own, queued from inside this step. The state stays
        // updating across them, and the sync date is set only after the last page.
        if (auto cursor = query->queryCompletionCursor()) {
            self->checkPrivateSyncRecordsUpdateForProfile(profile, *cursor, checkStartDate);
            return;
        }
        self->setLastSyncDate(fnd::Date::now(), id);
        std::vector<ck::RecordID> announced;
        // Each page has taken out the ids it reached, so what is left was announced by a push and
        // not brought by the query. Values that cannot be read back as ids are passed over.
        for (const auto& value : self->privateSyncRecordIDs_->allObjects()) {
            if (auto recordID = recordIDForArchiveValue(value)) {
                announced.push_back(*recordID);
            }
        }
        if (announced.empty()) {
            self->privateSyncRecordsState_->setSuccessfullyUpdated();
            return;
        }
        OV_LOG_INFO(
            "CloudKitSyncManager: Start correcting LastProcessedPrivateSyncDate: "
            "privateSyncRecordIDs count = " +
            std::to_string(announced.size()));
        // Splits the ids into chunks of limited size. With a size of N, 2N + 1 ids make three
        // chunks, and only the third is marked as last, so that one alone ends the pass.
        for (size_t first = 0; first < announced.size(); first += kCorrectLastProcessedChunkSize) {
            const size_t end = std::min(announced.size(), first + kCorrectLastProcessedChunkSize);
            self->correctLastProcessedPrivateSyncDate(
                std::vector<ck::RecordID>(announced.begin() + static_cast<std::ptrdiff_t>(first),
                                          announced.begin() + static_cast<std::ptrdiff_t>(end)),
                profile, id, end == announced.size());
        }
    });

    // The order is query, collecting, file fetch, processing. It has to be set before the
    // operations go on the queue, because an operation without open dependencies may start at
    // once.
    collecting->addDependency(query);
    fileFetch->addDependency(collecting);
    processing->addDependency(query);
    processing->addDependency(fileFetch);
    processPrivateOperationQueue_->addOperation(query);
    processPrivateOperationQueue_->addOperation(collecting);
    processPrivateOperationQueue_->addOperation(fileFetch);
    processPrivateOperationQueue_->addOperation(processing);
}

std::vector<std::shared_ptr<ck::Record>> CloudKitSyncManager::sortedForProcessing(
    std::vector<std::shared_ptr<ck::Record>> records) {
    namespace detail = receive_detail;
    // The comparison below dereferences both records, so nulls have to go first.
    std::erase(records, nullptr);
    // Action dates of 100.9 and 100.2 are both second 100, so the modification dates decide
    // between them. Records equal in both keep the order they came in, because the sort is stable.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        const double actionA = detail::wholeSecondsField(*a, icloud_record::kActionDateKey);
        const double actionB = detail::wholeSecondsField(*b, icloud_record::kActionDateKey);
        if (actionA != actionB) {
            return actionA < actionB;
        }
        return detail::modificationSeconds(*a) < detail::modificationSeconds(*b);
    });
    return records;
}

// MARK: Repairing the mark

void CloudKitSyncManager::correctLastProcessedPrivateSyncDate(
    std::vector<ck::RecordID> recordIDs, const std::shared_ptr<UserAccount>& profile,
    const std::string& profileID, bool isLast) {
    namespace detail = receive_detail;
    namespace keys = icloud_record;
    // Works in three fetches: first the announced ids with just two fields, to find out which
    // records matter; then those records in full; then their files. The steps in between fill the
    // id list of the next fetch and cancel it when there is nothing to ask for.
    OV_LOG_INFO("CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. Start.");
    auto idFetch = FetchRecordsOperation::make(std::move(recordIDs));
    // The check needs no other fields. The type and the modification date come with a record
    // anyway, as system fields.
    idFetch->setDesiredKeys(
        std::vector<std::string>{keys::kProfileIDKey, keys::kProfileRestoreDateKey});
    idFetch->setDatabase(privateDatabase_);
    auto wholeFetch = FetchRecordsOperation::make();
    wholeFetch->setDatabase(privateDatabase_);
    auto fileFetch = FetchRecordsOperation::make();
    fileFetch->setDatabase(privateDatabase_);
    std::weak_ptr<FetchRecordsOperation> weakWhole = wholeFetch;
    std::weak_ptr<FetchRecordsOperation> weakFiles = fileFetch;
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    const std::optional<fnd::Date> restoreDate = profile ? profile->dateDownloadFile() : std::nullopt;

    auto checking = detail::receiveStep([weak, idFetch, weakWhole, profileID, restoreDate,
                                         isLast](fnd::Operation& step) {
        auto self = weak.lock();
        auto whole = weakWhole.lock();
        if (!self || !whole) {
            return;
        }
        // A cancelled check leaves the next fetch without ids, so it cancels that one too instead
        // of letting it run empty.
        if (step.isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. "
                "ProcessFetchResultsOperation cancelled.");
            whole->cancel();
            return;
        }
        // Not a reason to stop: the records that did arrive are still checked, and the others stay
        // on the list of announced ids.
        if (auto error = idFetch->fetchCompletionError()) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. Fetching private sync "
                "records correction error: " +
                detail::errorAndInfoText(*error));
        }
        // The server no longer has these records, so keeping their ids would have each pass ask
        // for them again.
        for (const auto& gone : idFetch->notExistsRecordIDs()) {
            self->privateSyncRecordIDs_->removeObject(archiveValueForRecordID(gone));
        }
        std::vector<ck::RecordID> listed;
        for (const auto& [recordID, record] : idFetch->fetchedRecordsByRecordID()) {
            if (!record || record->recordType() != keys::kSyncRecordType) {
                self->privateSyncRecordIDs_->removeObject(archiveValueForRecordID(recordID));
                continue;
            }
            // Belongs to another profile: the id stays on the list, to be dealt with when that
            // profile is checked.
            if (detail::textField(*record, keys::kProfileIDKey) != profileID) {
                continue;
            }
            const auto recordRestore = recordDate(*record, keys::kProfileRestoreDateKey);
            if (wholeSeconds(recordRestore) < wholeSeconds(restoreDate)) {
                // The record belongs to an older copy of the profile.
                self->privateSyncRecordIDs_->removeObject(archiveValueForRecordID(recordID));
                continue;
            }
            // Read anew for each record, since the record before may have moved it back.
            const auto mark = self->lastProcessedPrivateSyncDateForProfileID(profileID);
            const auto modified = record->modificationDate();
            // Moves the mark back to a record that it had passed over. With a mark of 10:05, a
            // record of 10:03 sets it to 10:03 and is listed. A record of 10:04 that follows is
            // not listed any more, but it now lies after the mark, so the next query brings it.
            if (mark && modified && wholeSeconds(mark) >= wholeSeconds(modified)) {
                self->setLastProcessedPrivateSyncDate(*modified, profileID);
                listed.push_back(recordID);
            }
        }
        // With nothing listed the fetch below is cancelled and the processing step returns early,
        // so the last chunk has to end the pass here.
        if (isLast && listed.empty()) {
            OV_LOG_INFO(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. "
                "ProcessFetchResultsOperation success updated.");
            self->privateSyncRecordsState_->setSuccessfullyUpdated();
        }
        whole->setRecordIDs(std::move(listed));
        if (whole->isCustomEmpty()) {
            whole->cancel();
        }
    });
    auto preparingFiles = detail::receiveStep([weak, wholeFetch, weakFiles](fnd::Operation& step) {
        auto self = weak.lock();
        auto files = weakFiles.lock();
        if (!self || !files) {
            return;
        }
        if (step.isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. "
                "PrepareForFetchPrivateFileRecordsOperation cancelled.");
            files->cancel();
            return;
        }
        std::optional<fnd::Error> error;
        // A cancelled fetch means that nothing was listed; it is not treated as an error.
        if (!wholeFetch->isCancelled()) {
            error = wholeFetch->fetchCompletionError();
        }
        if (error) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. Fetching not processed "
                "private sync records correction error: " +
                detail::errorAndInfoText(*error));
        }
        // After an error no file ids are collected, and the empty file fetch is cancelled just
        // below.
        if (!wholeFetch->isCancelled() && !error) {
            std::vector<std::shared_ptr<ck::Record>> records;
            for (const auto& [recordID, record] : wholeFetch->fetchedRecordsByRecordID()) {
                records.push_back(record);
            }
            files->setRecordIDs(detail::fileRecordIDsOf(records));
        }
        if (files->isCustomEmpty()) {
            files->cancel();
        }
    });
    auto processing = detail::receiveStep([weak, wholeFetch, fileFetch, profile,
                                           isLast](fnd::Operation& step) {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        if (step.isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. "
                "ProcessSyncRecordsOperation cancelled.");
            return;
        }
        std::optional<fnd::Error> fileError;
        // As above, a cancelled file fetch stands for "no files needed" and not for a failure.
        if (!fileFetch->isCancelled()) {
            fileError = fileFetch->fetchCompletionError();
        }
        if (fileError) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. Fetchint not processed "
                "private file records correction error: " +
                detail::errorAndInfoText(*fileError));
        }
        if (wholeFetch->isCancelled()) {
            // Nothing was listed: the check step has ended the pass when this was the last.
            return;
        }
        // Stricter than the page's own processing: here a failed file fetch fails the chunk before
        // any of its records is merged.
        bool succeeded = !wholeFetch->fetchCompletionError() && !fileError;
        if (succeeded) {
            std::vector<std::shared_ptr<ck::Record>> records;
            for (const auto& [recordID, record] : wholeFetch->fetchedRecordsByRecordID()) {
                records.push_back(record);
            }
            // The records come from a map ordered by id, so they have to be put in the order of
            // their actions first.
            const auto sorted = sortedForProcessing(std::move(records));
            succeeded = sorted.empty() ||
                        self->processSyncRecords(sorted, fileFetch->fetchedRecordsByRecordID(),
                                                 profile ? profile->primaryKey() : std::string());
        }
        // Earlier chunks leave the state alone. Ending it here would let a new pass begin while
        // the later chunks are still at work.
        if (!isLast) {
            return;
        }
        OV_LOG_INFO(
            "CloudKitSyncManager: Complete correcting LastProcessedPrivateSyncDate: isLast = " +
            std::string(isLast ? "1" : "0"));
        if (succeeded) {
            self->privateSyncRecordsState_->setSuccessfullyUpdated();
        } else {
            OV_LOG_ERROR(
                "CloudKitSyncManager: CorrectLastProcessedPrivateSyncDate. Set update failed.");
            self->privateSyncRecordsState_->setUpdateFailed();
        }
    });

    checking->addDependency(idFetch);
    wholeFetch->addDependency(checking);
    preparingFiles->addDependency(wholeFetch);
    fileFetch->addDependency(preparingFiles);
    processing->addDependency(wholeFetch);
    processing->addDependency(fileFetch);
    {
        // The queue runs fetches before block steps: without this a later chunk's steps could
        // overtake an earlier one's, and the last chunk end the pass before the others.
        std::lock_guard lock(correctionMutex_);
        // Chains the chunks: a chunk's first fetch waits for the last step of the one before. The
        // pointer is weak, so a finished chain is not kept alive by it.
        if (auto previous = lastCorrectionStep_.lock(); previous && !previous->isFinished()) {
            idFetch->addDependency(previous);
        }
        lastCorrectionStep_ = processing;
    }
    processPrivateOperationQueue_->addOperation(idFetch);
    processPrivateOperationQueue_->addOperation(checking);
    processPrivateOperationQueue_->addOperation(wholeFetch);
    processPrivateOperationQueue_->addOperation(preparingFiles);
    processPrivateOperationQueue_->addOperation(fileFetch);
    processPrivateOperationQueue_->addOperation(processing);
}

// MARK: Processing a batch

bool CloudKitSyncManager::processSyncRecords(
    const std::vector<std::shared_ptr<ck::Record>>& records,
    const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& fileRecordsByRecordID,
    const std::string& profilePrimaryKey) {
    // For callers whose file fetch is known to have succeeded, as in the repair of the mark, which
    // checks for a file error before it comes here.
    return processSyncRecords(records, fileRecordsByRecordID, profilePrimaryKey, false);
}

// Merges the records in the given order and returns whether the caller may move the mark past
// them. False means that they have to be read again, although some may have been merged and
// committed. Entries that wait for another item are held back, tried again within the batch and
// stored for the next one if they still cannot go in.
bool CloudKitSyncManager::processSyncRecords(
    const std::vector<std::shared_ptr<ck::Record>>& records,
    const std::map<ck::RecordID, std::shared_ptr<ck::Record>>& fileRecordsByRecordID,
    const std::string& profilePrimaryKey, bool fileFetchFailed) {
    namespace detail = receive_detail;
    namespace keys = icloud_record;
    using MergeResult = SyncLogic::MergeResult;
    OV_LOG_INFO("CloudKitSyncManager: Processing SyncRecords: Start. (count = " +
                std::to_string(records.size()) + ")");
    const std::string& key = profilePrimaryKey;
    const std::string profileID = profileIDForProfilePrimaryKey(key);
    const auto profileChanged = [] {
        OV_LOG_ERROR(
            "CloudKitSyncManager: Processing SyncRecords: Current profile has been changed. "
            "Stop.");
        return false;
    };
    const auto systemInfoMissing = [] {
        OV_LOG_ERROR("CloudKitSyncManager: Processing SyncRecords: SyncLogic systemInfo is nil");
        return false;
    };
    if (!detail::isOpenAndLast(*this, key)) {
        return profileChanged();
    }
    // Kept for the whole batch, so that the database lives until the end even if the user switches
    // profiles. It is later compared with the provider open at that moment.
    std::shared_ptr<DatabaseProvider> open = openProfileProvider();
    std::shared_ptr<SyncLogic> journal = open ? open->getLogic<SyncLogic>() : nullptr;
    if (!journal) {
        return systemInfoMissing();
    }
    // Entries that earlier batches could not merge. The list is kept unchanged, to see at the end
    // whether it has to be saved again.
    std::vector<SyncPtr> stored;
    for (const auto& value : oldPartlyObjectsForProfileID(profileID)) {
        if (auto entry = value.objectAs<Sync>()) {
            stored.push_back(entry);
        }
    }
    std::vector<SyncPtr> held = stored;
    // Entries held back in this batch that won the same-second rule: merged without the strict
    // check in the later rounds too.
    std::set<const Sync*> weakDateCheck;
    // Gathers the logics whose items changed; they are run once at the end and not after each
    // record.
    MergedLogicsPerformer logics;
    bool result = true;
    bool versionAlert = false;

    // What this process merged before into this profile's database: a record read again at
    // the same version is passed over.
    HandledSyncRecords::Scope handledScope{profileID, std::nullopt, open};
    // The restore date is part of the scope, so what was merged into a former copy of the database
    // does not count for the one restored later.
    if (auto store = profileStore()) {
        if (auto profile = store->getAccount(key); profile && profile->dateDownloadFile()) {
            handledScope.restoreSeconds =
                static_cast<double>(wholeSeconds(profile->dateDownloadFile()));
        }
    }
    // The records of this page handled for good, held once the page is committed.
    std::vector<std::shared_ptr<ck::Record>> handledInPage;
    detail::ReachedRecordIDs reachedIDs(privateSyncRecordIDs_);

    const std::optional<fs::path> profileFolder = open->accountPath();
    const std::optional<fs::path> iconsFolder = open->getGuideImagesPath();
    const std::optional<fs::path> objectsFolder = open->getObjectsDataPath();
    // Declared after `reachedIDs`, so it is destroyed first: on an early return the merges are
    // committed before the ids are taken off the list.
    detail::PageTransaction pageTransaction(*open);

    // The held-back entries once more, right after a record they may wait for was applied: an
    // account's opening transaction then goes in before the account's next transaction, which
    // would otherwise make an opening of its own on this device. False after a profile switch.
    const auto retryHeld = [&]() -> bool {
        // syncObject() puts an entry that has to wait again into this list itself; applied ones
        // simply do not return.
        std::vector<SyncPtr> still;
        for (const auto& entry : held) {
            if (!entry) {
                continue;
            }
            if (!detail::isOpen(*this, key)) {
                return false;
            }
            MergeResult why = MergeResult::Applied;
            if (journal->syncObject(entry, &still, false, !weakDateCheck.contains(entry.get()),
                                    &why)) {
                if (auto objectClass = SyncLogic::classByTableName(entry->tableName())) {
                    logics.add(open->getLogicForType(*objectClass));
                }
            } else if (why == MergeResult::Failed) {
                // An entry whose merge failed is not put back by the merge, so it is kept here;
                // otherwise it would vanish with the swap below.
                still.push_back(entry);
                result = false;
            }
        }
        held.swap(still);
        return true;
    };

    for (const auto& record : records) {
        if (!record || record->recordType() != keys::kSyncRecordType) {
            continue;
        }
        // Leaves the loop instead of returning, so what was merged so far still goes through the
        // rounds, the saving and the commit below.
        if (privateSyncRecordsState_->isUpdating() && privateSyncRecordsState_->needsUpdate()) {
            // A new pass was asked for: it reads these records again.
            result = false;
            break;
        }
        // Asked again for each record, since a batch can take long enough for the user to open
        // another profile in the meantime.
        if (!detail::isOpenAndLast(*this, key)) {
            return profileChanged();
        }
        // A record version of 1 or more is newer than the 0 this code reads. It stops the batch
        // there; a record without the field, or with 0, is processed.
        if (const auto version = detail::numberField(*record, keys::kVersionKey);
            version && *version >= 1) {
            OV_LOG_WARN("CloudKitSyncManager: Processing SyncRecords: Record/current version: " +
                        fnd::Value(*version).description() + " 0");
            versionAlert = true;
            break;
        }
        // Comes after the version check, so the id of a record that stops the batch stays on the
        // list of announced ids.
        reachedIDs.add(record->recordID());
        if (handledSyncRecords_.contains(handledScope, *record)) {
            continue;
        }
        const std::string dataType = detail::textField(*record, keys::kDataTypeKey);
        // Holds different things for the two types: the bytes of a relative path for a file, an
        // archived journal entry otherwise.
        const ck::RecordValue* objectValue = record->objectForKey(keys::kObjectKey);
        const auto* object = objectValue ? std::get_if<fnd::Data>(objectValue) : nullptr;

        if (dataType == keys::kFileDataType) {
            const std::string relative = object ? object->toString() : std::string();
            // Nothing can be placed without a path or a folder. The record is passed over without
            // failing the batch, since reading it again would change nothing.
            if (relative.empty() || !profileFolder) {
                continue;
            }
            const auto destination = destinationForRelativePath(*profileFolder, relative);
            if (!destination) {
                OV_LOG_WARN(
                    "CloudKitSyncManager: Processing SyncRecords: Skipped a file record whose "
                    "path leaves the profile folder: " +
                    record->recordID().recordName());
                continue;
            }
            const int64_t action = detail::integerField(*record, keys::kActionKey).value_or(0);
            const double seconds = detail::wholeSecondsField(*record, keys::kActionDateKey);
            // Second 0 stands for a missing date; the file then keeps the time of the copy, and
            // the journal entry gets no date.
            const std::optional<fnd::Date> date =
                seconds != 0 ? std::optional<fnd::Date>(fnd::Date(seconds)) : std::nullopt;
            std::error_code ec;
            // Looks at the name itself and does not follow links, so a link whose target is gone
            // still counts as present.
            const bool exists = fs::exists(fs::symlink_status(*destination, ec));
            // Cleared when the file on disk does not match the record, so that the journal does
            // not claim a change that was not made.
            bool journalStep = true;
            if (action == detail::kDeletedAction) {
                // A file that is already gone counts as removed, and the deletion still goes into
                // the journal.
                if (exists && !fs::remove(*destination, ec)) {
                    OV_LOG_ERROR("CloudKitSyncManager: Processing SyncRecords: RemoveItem error: " +
                                 destination->string() + ": " + ec.message());
                    result = false;
                    journalStep = false;
                }
            } else if (!exists) {
                // Reached only when the file is missing; one that is already there is not
                // overwritten and goes straight on to the journal step.
                const auto fileID = detail::referencedID(*record, keys::kDataKey);
                const auto found = fileID ? fileRecordsByRecordID.find(*fileID)
                                          : fileRecordsByRecordID.end();
                const std::shared_ptr<ck::Record> fileRecord =
                    found != fileRecordsByRecordID.end() ? found->second : nullptr;
                const ck::RecordValue* assetValue =
                    fileRecord ? fileRecord->objectForKey(keys::kDataKey) : nullptr;
                const auto* asset = assetValue ? std::get_if<ck::Asset>(assetValue) : nullptr;
                if (asset) {
                    std::string error;
                    if (!detail::copyAssetFile(asset->fileURL(), *destination, &error)) {
                        OV_LOG_ERROR(
                            "CloudKitSyncManager: Processing SyncRecords: CopyItem error: " +
                            error);
                        // Fails the batch, so the mark stays and the copy is tried again when the
                        // record is next read.
                        result = false;
                        journalStep = false;
                    } else if (date && !detail::setFileDates(*destination, *date, &error)) {
                        // The contents are in place, so a time that could not be set is logged and
                        // does not fail the record.
                        OV_LOG_ERROR(
                            "CloudKitSyncManager: Processing SyncRecords: SetAttributes error: " +
                            error);
                    }
                } else if (fileID && !fileRecord && fileFetchFailed) {
                    // The file record may exist: the file is fetched with the records' next
                    // reading instead of being passed over for good.
                    result = false;
                    journalStep = false;
                }
            }
            // Once the batch has failed, later files are still put in place but not entered in the
            // journal. When the page is read again they are found on disk and need only the entry.
            if (!journalStep || !result) {
                continue;
            }
            std::shared_ptr<BaseObject> item;
            // An icon's key is its path in the folder without the extension, "a/b.png" giving
            // "a/b"; an attachment keeps the whole relative path. A file in neither folder has no
            // item and so no journal entry.
            if (auto icon = detail::inside(*destination, iconsFolder)) {
                item = OVCustomGuideImage::customGuideImageWithPrimaryKey(
                    fs::path(*icon).replace_extension().generic_string(), destination->string());
            } else if (auto attachment = detail::inside(*destination, objectsFolder)) {
                item = OVAttachment::attachmentWithPrimaryKey(*attachment, destination->string());
            }
            auto entry = item ? Sync::syncForItem(item) : nullptr;
            if (!entry) {
                continue;
            }
            entry->setAction(static_cast<uint64_t>(action));
            entry->setSystemDate(date);
            MergeResult why = MergeResult::Applied;
            // Gets no list for waiting entries: a file's entry is not held back. If the merge
            // defers it, the record is just not noted as handled.
            journal->syncObject(entry, nullptr, false, true, &why);
            if (why == MergeResult::Failed) {
                result = false;
            } else if (why != MergeResult::Deferred) {
                handledInPage.push_back(record);
            }
            continue;
        }

        // Other data types are passed over without failing the batch, so they do not keep the mark
        // from moving on.
        if (dataType != keys::kSyncDataType) {
            continue;
        }
        auto decoded = object ? AnyCoder::unarchiveObjectWithData(*object)
                              : fnd::Result<fnd::ArchiveValue>(fnd::Error("AnyCoder", 1));
        SyncPtr entry = decoded.ok() ? decoded->objectAs<Sync>() : nullptr;
        // An entry that cannot be decoded would not decode on the next reading either, so it is
        // skipped instead of failing the batch.
        if (!entry) {
            continue;
        }
        if (!detail::isOpenAndLast(*this, key)) {
            return profileChanged();
        }
        // The journal has to write into the database that is open now; if its provider has changed
        // or lost its system information, the batch stops before this entry is merged.
        auto owner = std::dynamic_pointer_cast<DatabaseProvider>(journal->provider());
        if (!owner || !owner->systemInfo() || owner != openProfileProvider()) {
            return systemInfoMissing();
        }
        // The entry was written by a database of a higher version than this one, so its contents
        // may not fit. The batch stops here, and the user is told below.
        if (owner->systemInfo()->versionNumber() < entry->versionDatabase()) {
            OV_LOG_WARN("CloudKitSyncManager: Processing SyncRecords: Sync/Database version: " +
                        std::to_string(entry->versionDatabase()) + " " +
                        std::to_string(owner->systemInfo()->versionNumber()));
            versionAlert = true;
            break;
        }
        const SyncPtr local = journal->getSync(entry->itemId());
        const double receivedSeconds = Sync::wholeSeconds(entry->systemDate());
        const double localSeconds = local ? Sync::wholeSeconds(local->systemDate()) : 0;
        // Compared in whole seconds: a local change at 100.1 is not newer than a received one at
        // 100.0, while one at 101 is. The older record counts as handled, as it would lose again
        // at the next reading.
        if (local && localSeconds > receivedSeconds) {
            OV_LOG_INFO("CloudKitSyncManager: ignore old received object record");
            handledInPage.push_back(record);
            continue;
        }
        // Two devices' changes of one item in the same second: the one of the greater device
        // identifier wins on every device, as the senders decide.
        const bool strict = !(local && localSeconds == receivedSeconds &&
                              detail::textField(*record, keys::kDeviceIDKey) > deviceID_);
        // In a tie at second 100, a record from device "B" read on device "A" is merged without
        // the strict check and wins. On "B" the record from "A" stays strict. The identifiers are
        // compared as text.
        MergeResult why = MergeResult::Applied;
        const bool applied = journal->syncObject(entry, &held, false, strict, &why);
        // A merge that refuses an entry for a reason other than failure or waiting has decided on
        // it, so the record is handled as well. A deferred one is not: it lives on in `held`.
        if (applied || (why != MergeResult::Failed && why != MergeResult::Deferred)) {
            handledInPage.push_back(record);
        }
        if (applied) {
            // The profile may have been switched during the merge; its logics and the notification
            // must not be touched for a profile that is no longer shown.
            if (!detail::isOpenAndLast(*this, key)) {
                return profileChanged();
            }
            const auto objectClass = SyncLogic::classByTableName(entry->tableName());
            if (objectClass) {
                logics.add(open->getLogicForType(*objectClass));
            }
            // Only a transaction that still exists can have something to notify about; for a
            // deletion this is skipped.
            if (entry->action() != Sync::kActionDelete &&
                std::dynamic_pointer_cast<Transaction>(entry->object())) {
                checkRemoteNotification(record, entry->itemId());
            }
            // What the merge defers on: accounts, categories, and transactions as plan masters.
            if (!held.empty() && objectClass &&
                (*objectClass == "Balance" || *objectClass == "Categories" ||
                 *objectClass == "Transaction") &&
                !retryHeld()) {
                return profileChanged();
            }
        } else if (why == MergeResult::Failed) {
            // Nothing of it stays: the batch fails and keeps the mark, so it is read again.
            result = false;
        } else if (why == MergeResult::Deferred && !strict) {
            // Remembers the outcome of the tie, because the later rounds see the entry alone,
            // without the record and its device identifier.
            weakDateCheck.insert(entry.get());
        }
        // A decoded category's parent is held weakly, so its objects go with the entry; its
        // links are not broken, since the merge may have taken the received objects in as the
        // profile's own.
    }

    // The held-back entries, and those this batch held back, twice more.
    std::vector<SyncPtr> rounds[2];
    // The first round reads `held` and fills rounds[0]; the second reads that and fills rounds[1].
    // Two rounds let an entry go in that stands before the one it waits for: with child, parent in
    // the list, the first applies the parent and the second the child.
    const std::vector<SyncPtr>* from = &held;
    for (auto& into : rounds) {
        for (const auto& entry : *from) {
            if (!entry) {
                continue;
            }
            if (!detail::isOpen(*this, key)) {
                return profileChanged();
            }
            MergeResult why = MergeResult::Applied;
            // Asked by the entry's address, so the same object has to pass from round to round and
            // must not be copied.
            const bool strict = !weakDateCheck.contains(entry.get());
            if (journal->syncObject(entry, &into, false, strict, &why)) {
                if (auto objectClass = SyncLogic::classByTableName(entry->tableName())) {
                    logics.add(open->getLogicForType(*objectClass));
                }
            } else if (why == MergeResult::Failed) {
                // Kept for the next batch rather than lost.
                into.push_back(entry);
                result = false;
            }
        }
        from = &into;
    }
    // An entry held twice (read again while it waited) is kept once.
    std::vector<SyncPtr> remaining;
    // What the second round left over. Equal entries are found by content, so one stored earlier
    // and decoded again in this batch is kept as one.
    for (const auto& entry : rounds[1]) {
        if (entry && std::none_of(remaining.begin(), remaining.end(), [&](const SyncPtr& kept) {
                return detail::sameEntries({kept}, {entry});
            })) {
            remaining.push_back(entry);
        }
    }
    if (!remaining.empty()) {
        OV_LOG_WARN(
            "CloudKitSyncManager: Processing SyncRecords: OldPartlyObjects are not empty: " +
            std::to_string(remaining.size()));
    }
    // Saved only when the list differs from what was read. When every stored entry went in, this
    // writes an empty list, which clears the old one.
    if (!detail::sameEntries(remaining, stored)) {
        OV_LOG_WARN("CloudKitSyncManager: Processing SyncRecords: Add oldPartlyPbjects3 for profile: " +
                    profileID + ", count: " + std::to_string(remaining.size()));
        std::vector<fnd::ArchiveValue> values;
        values.reserve(remaining.size());
        for (const auto& entry : remaining) {
            values.emplace_back(entry);
        }
        setOldPartlyObjects(values, profileID);
    }

    if (versionAlert) {
        OV_LOG_ERROR(
            "CloudKitSyncManager: Processing SyncRecords: Show alert with object version error.");
        auto settings = std::dynamic_pointer_cast<BaseSettingsHandler>(open->settingsHandler());
        // The flag in the settings keeps the alert from being shown again for each further page or
        // pass that meets a newer version.
        if (settings && !settings->showiCloudVersionWarning()) {
            settings->setShowiCloudVersionWarning(true);
            dispatchAsyncOnMainQueue([] {
                if (auto ui = DatabaseUserInterface::shared()) {
                    ui->presentInfoAlert(InterfaceLanguage::localizedString(kUpdateVersionMessageKey),
                                         std::nullopt);
                }
            });
        }
        // Keeps the mark where it is, so the records that could not be read here come again with a
        // later pass.
        result = false;
    }
    // Committed here and not left to the destructor, because the outcome decides whether the
    // records count as handled.
    if (!pageTransaction.commit()) {
        // Nothing of the page stays: the mark stays too, so the records are read again.
        OV_LOG_ERROR("CloudKitSyncManager: Processing SyncRecords: The profile's database refused the page");
        // The page's rows are gone, but what its merges put in the profile's object cache and
        // the logics' lists stays: dropped, so that the page read again finds the rows as they
        // are instead of records that were never stored.
        open->clearAllObjects();
        for (const auto& logic : logics.logics()) {
            logic->clearArrays();
        }
        result = false;
    } else {
        // Must not come before the commit: records noted as handled would be passed over at the
        // next reading, although their rows had been rolled back.
        handledSyncRecords_.add(handledScope, handledInPage);
    }
    // Runs after the commit and also when the batch has failed, since a part of the records may
    // have changed the items these logics show.
    logics.performOnMainQueue(open);
    OV_LOG_INFO(std::string("CloudKitSyncManager: Processing SyncRecords: End with result: ") +
                (result ? "Success" : "Fail"));
    return result;
}

}  // namespace orv
