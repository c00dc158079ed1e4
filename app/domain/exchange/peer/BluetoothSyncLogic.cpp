#include "app/domain/exchange/peer/BluetoothSyncLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/TransactionJournalForm.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/Statement.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/exchange/peer/MessageSync.h"
#include "app/domain/exchange/peer/PeerFaultPoints.h"
#include "app/domain/ledger/accounts/GuideItemLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/budgets/CategoryTree.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace {

constexpr const char* kRootKey = "Data";
constexpr const char* kCategoryTable = "category";

constexpr const char* kJournalOfTable =
    "SELECT `itemId`, `action`, `systemDate`, `syncCount`, `sourceID` FROM `sync` "
    "WHERE `tableName` = ? AND `syncCount` >= ? ORDER BY rowid";
constexpr const char* kChangedCategories =
    "SELECT `primaryKey`, `parentPrimaryKey` FROM `category` WHERE `primaryKey` IN "
    "(SELECT `itemId` FROM `sync` WHERE `syncCount` >= ?) ORDER BY rowid";

// The provider's archive-for-device-sync flag held on while files are written, so that records
// embed their images, and set back as it was.
class EmbedImagesScope {
public:
    explicit EmbedImagesScope(BaseProvider& provider)
        : provider_(dynamic_cast<AccountDataProvider*>(&provider)) {
        if (provider_) {
            was_ = provider_->archiveForBluetoothSync();
            provider_->setArchiveForBluetoothSync(true);
        }
    }
    ~EmbedImagesScope() {
        if (provider_) provider_->setArchiveForBluetoothSync(was_);
    }
    EmbedImagesScope(const EmbedImagesScope&) = delete;
    EmbedImagesScope& operator=(const EmbedImagesScope&) = delete;

private:
    AccountDataProvider* provider_;
    bool was_ = false;
};

std::optional<std::string> modelClassOfTable(const std::string& table) {
    return SyncLogic::classByTableName(table);
}

// The records of `keys` as the table's logic has them now, in the order of the keys (none for a
// key without a record): the cached instance, else one read from its row just now (not
// cached). A reference-list logic's record is its table's row of that key, so the rows of the
// keys not cached are read with one statement; another logic reads its own, key by key. None
// when that statement fails: a record missing for that reason must not pass as deleted.
std::optional<std::vector<std::shared_ptr<BaseObject>>> currentRecords(
    BaseProvider& owner, BaseLogic& logic, const std::string& table,
    const std::vector<std::string>& keys) {
    std::vector<std::shared_ptr<BaseObject>> records(keys.size());
    auto guides = dynamic_cast<GuideItemLogic*>(&logic);
    if (!guides) {
        auto journaled = dynamic_cast<BaseSyncLogic*>(&logic);
        for (size_t i = 0; i < keys.size(); ++i) {
            records[i] = journaled ? journaled->getObject(keys[i], false)
                                   : std::dynamic_pointer_cast<BaseObject>(logic.getObject(keys[i]));
        }
        return records;
    }
    // Where each key not cached stands among the keys (a key may come more than once).
    std::unordered_map<std::string, std::vector<size_t>> uncached;
    std::vector<std::string> toRead;
    for (size_t i = 0; i < keys.size(); ++i) {
        records[i] = std::dynamic_pointer_cast<BaseObject>(owner.getObject(keys[i], logic.objectClass()));
        if (records[i]) continue;
        auto [place, added] = uncached.try_emplace(keys[i]);
        if (added) toRead.push_back(keys[i]);
        place->second.push_back(i);
    }
    if (toRead.empty()) return records;
    // The table name comes from the class table, never from data.
    CachedStatement statement(owner, "SELECT * FROM `" + table +
                                         "` WHERE `primaryKey` IN (SELECT value FROM json_each(?))");
    if (!statement || statement.get()->bindValues({fnd::Value(jsonTextArray(toRead))}) != SQLITE_OK) {
        return std::nullopt;
    }
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        std::shared_ptr<BaseObject> record = guides->getObjectWithStatement(statement.get(), false);
        if (!record) continue;
        const auto place = uncached.find(record->primaryKey());
        if (place == uncached.end()) continue;
        for (size_t position : place->second) records[position] = record;
    }
    if (rc != SQLITE_DONE) return std::nullopt;
    return records;
}

// The local journal entries of a received reference-list file's items, read with one statement
// before the file is merged; none when the file holds an entry of another table or the
// statement fails (each entry's is then read on its own). Only reference-list files qualify:
// their merges write no journal row but their own item's, and never remove one, so an entry
// read here can only be older than the row its merge finds, and the merge checks the date
// again under its savepoint.
std::optional<std::unordered_map<std::string, SyncPtr>> localEntriesOfFile(
    BaseProvider& owner, SyncLogic& journal, const std::vector<SyncPtr>& entries) {
    std::vector<std::string> keys;
    keys.reserve(entries.size());
    std::string referenceTable;  // the table the last entry was found to be one of
    for (const SyncPtr& entry : entries) {
        if (entry->tableName() != referenceTable) {
            const std::optional<std::string> modelClass = modelClassOfTable(entry->tableName());
            if (!modelClass ||
                !dynamic_cast<GuideItemLogic*>(owner.getLogicForType(*modelClass).get())) {
                return std::nullopt;
            }
            referenceTable = entry->tableName();
        }
        keys.push_back(entry->itemId());
    }
    std::unordered_map<std::string, SyncPtr> local;
    if (keys.empty()) return local;
    CachedStatement statement(
        owner, "SELECT * FROM `sync` WHERE `itemId` IN (SELECT value FROM json_each(?))");
    if (!statement || statement.get()->bindValues({fnd::Value(jsonTextArray(keys))}) != SQLITE_OK) {
        return std::nullopt;
    }
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        if (SyncPtr row = journal.getSyncWithStatement(statement.get())) {
            local.emplace(row->itemId(), std::move(row));
        }
    }
    if (rc != SQLITE_DONE) return std::nullopt;
    return local;
}

}  // namespace

BluetoothSyncLogic::BluetoothSyncLogic(SyncLogic& syncLogic) : syncLogic_(syncLogic) {}

void BluetoothSyncLogic::install() {
    JournalHooks hooks = JournalHooks::current();
    hooks.makeBluetoothLogic = [](SyncLogic& logic) -> std::shared_ptr<BluetoothSyncPacking> {
        return std::make_shared<BluetoothSyncLogic>(logic);
    };
    JournalHooks::setCurrent(std::move(hooks));
}

std::shared_ptr<BluetoothSyncLogic> BluetoothSyncLogic::of(SyncLogic& syncLogic) {
    return std::dynamic_pointer_cast<BluetoothSyncLogic>(syncLogic.bluetoothLogic());
}

std::shared_ptr<BaseProvider> BluetoothSyncLogic::provider() const {
    return syncLogic_.provider();
}

std::optional<BluetoothTransferFiles> BluetoothSyncLogic::files() const {
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!database) return std::nullopt;
    std::optional<std::filesystem::path> folder = database->accountPath();
    if (!folder) return std::nullopt;
    return BluetoothTransferFiles(*folder, SyncLogic::bluetoothSyncTableNameArray());
}

bool BluetoothSyncLogic::sendDelete(const Sync& entry) {
    const std::optional<std::string> modelClass = modelClassOfTable(entry.tableName());
    return modelClass && (*modelClass == "Transaction" || *modelClass == "PlanItem");
}

// MARK: - Sending

bool BluetoothSyncLogic::writeArchive(std::vector<SyncPtr>& entries, const std::string& table,
                                      int64_t index) {
    std::optional<BluetoothTransferFiles> folders = files();
    bool written = false;
    if (folders) {
        try {
            fnd::ArchiveValue::Array elements;
            elements.reserve(entries.size());
            for (const SyncPtr& entry : entries) elements.emplace_back(entry);
            fnd::KeyedArchiver archiver;
            archiver.encodeObject(fnd::ArchiveValue::array(std::move(elements)), kRootKey);
            fnd::Result<fnd::Data> data = archiver.finishEncoding();
            written = data.ok() && folders->writeData(*data, table, index);
        } catch (const std::exception& error) {
            OV_LOG_ERROR(std::string("BluetoothSyncLogic: a transfer file was not written: ") +
                         error.what());
        }
    }
    for (const SyncPtr& entry : entries) {
        if (entry) entry->setObject(nullptr);
    }
    entries.clear();
    return written;
}

bool BluetoothSyncLogic::archiveDataToSyncCount(int32_t count) {
    std::shared_ptr<BaseProvider> owner = provider();
    std::optional<BluetoothTransferFiles> folders = files();
    if (!owner || !folders) return false;
    BluetoothTransferFiles::createPath(folders->sendPath());
    BluetoothTransferFiles::clearPath(folders->sendPath());
    EmbedImagesScope embedImages(*owner);
    bool written = true;
    for (const std::string& table : folders->tables()) {
        const std::optional<std::string> modelClass = modelClassOfTable(table);
        if (!modelClass) continue;
        written = table == kCategoryTable ? archiveCategories(*owner, count)
                                          : archiveTable(*owner, table, *modelClass, count);
        if (!written) break;
    }
    if (!written) {
        OV_LOG_ERROR("BluetoothSyncLogic: the journal could not be written into transfer files");
        BluetoothTransferFiles::clearPath(folders->sendPath());
    }
    return written;
}

bool BluetoothSyncLogic::archiveTable(BaseProvider& owner, const std::string& table, const std::string& modelClass,
                                      int32_t count) {
    std::shared_ptr<BaseLogic> logic = owner.getLogicForType(modelClass);
    if (!logic) return true;
    // The journal rows first, read under one statement; the records are looked up after it is
    // finished, so that no statement stays open while the logics read.
    std::vector<SyncPtr> entries;
    {
        StatementPtr statement = owner.prepareStatement(kJournalOfTable);
        const StatementPtr keep = statement;
        if (!statement ||
            statement->bindValues({fnd::Value(table), fnd::Value::integer(count)}) != SQLITE_OK) {
            owner.sqlite_finalize(keep);
            return false;
        }
        int rc = SQLITE_ROW;
        while ((rc = owner.sqlite3_step(statement)) == SQLITE_ROW) {
            auto entry = std::make_shared<Sync>();
            entry->setItemId(statementColumnString(keep, 0));
            entry->setTableName(table);
            entry->setAction(static_cast<uint64_t>(statementColumnInt64(keep, 1)));
            entry->setSystemDate(fnd::Date(sqlite3_column_double(keep->statement(), 2)));
            entry->setSyncCount(static_cast<int32_t>(statementColumnInt64(keep, 3)));
            entry->setSourceID(statementColumnString(keep, 4));
            entry->setVersionDatabase(ModelEnvironment::shared()->versionNumber());
            entries.push_back(std::move(entry));
        }
        owner.sqlite_finalize(keep);
        if (rc != SQLITE_DONE) return false;
    }
    const bool travelsDeleted = modelClass == "Transaction" || modelClass == "PlanItem";
    std::erase_if(entries, [travelsDeleted](const SyncPtr& entry) {
        return entry->action() == Sync::kActionDelete && !travelsDeleted;
    });
    std::vector<SyncPtr> batch;
    int64_t index = 0;
    // The records are read a file's worth of entries at a time.
    for (size_t start = 0; start < entries.size(); start += kEntriesPerFile) {
        const size_t end = std::min(entries.size(), start + kEntriesPerFile);
        std::vector<std::string> keys;
        keys.reserve(end - start);
        for (size_t i = start; i < end; ++i) keys.push_back(entries[i]->itemId());
        // Only a cached instance can differ from its row.
        std::vector<bool> fromCache(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            fromCache[i] = owner.getObject(keys[i], logic->objectClass()) != nullptr;
        }
        std::optional<std::vector<std::shared_ptr<BaseObject>>> records =
            currentRecords(owner, *logic, table, keys);
        if (!records) return false;
        for (size_t i = start; i < end; ++i) {
            SyncPtr& entry = entries[i];
            const std::shared_ptr<BaseObject>& record = (*records)[i - start];
            // A first exchange sends every record as its row holds it; a record just read from
            // its row is that already, so only a cached instance is read again.
            if (record && count == 0 && fromCache[i - start]) logic->reloadObject(record);
            if (!record) {
                if (entry->action() != Sync::kActionDelete) continue;
            } else {
                auto guide = std::dynamic_pointer_cast<BaseGuideObject>(record);
                if (guide && guide->isDeleted() && !travelsDeleted) continue;
                TransactionJournalForm::refillSplitLines(record, owner);
                entry->setObject(record);
            }
            batch.push_back(std::move(entry));
            if (batch.size() == kEntriesPerFile) {
                if (!writeArchive(batch, table, index)) return false;
                ++index;
            }
        }
    }
    return batch.empty() || writeArchive(batch, table, index);
}

bool BluetoothSyncLogic::archiveCategories(BaseProvider& owner, int32_t count) {
    auto logic = std::dynamic_pointer_cast<CategoryLogic>(owner.getLogicForType("Categories"));
    if (!logic) return true;
    // Every changed category stands for its whole tree: its parent's key, or its own.
    std::vector<std::string> roots;
    {
        std::set<std::string> seen;
        StatementPtr statement = owner.prepareStatement(kChangedCategories);
        const StatementPtr keep = statement;
        if (!statement || statement->bindValues({fnd::Value::integer(count)}) != SQLITE_OK) {
            owner.sqlite_finalize(keep);
            return false;
        }
        int rc = SQLITE_ROW;
        while ((rc = owner.sqlite3_step(statement)) == SQLITE_ROW) {
            std::string parent = statementColumnString(keep, 1);
            std::string key = parent.empty() ? statementColumnString(keep, 0) : std::move(parent);
            if (seen.insert(key).second) roots.push_back(std::move(key));
        }
        owner.sqlite_finalize(keep);
        if (rc != SQLITE_DONE) return false;
    }
    // Deleted categories have no row left: their journal deletions travel as they are.
    {
        StatementPtr statement = owner.prepareStatement(
            "SELECT `itemId` FROM `sync` WHERE `tableName` = 'category' AND `action` = 3 AND "
            "`syncCount` >= ? AND `itemId` NOT IN (SELECT `primaryKey` FROM `category`) "
            "ORDER BY rowid");
        const StatementPtr keep = statement;
        if (!statement || statement->bindValues({fnd::Value::integer(count)}) != SQLITE_OK) {
            owner.sqlite_finalize(keep);
            return false;
        }
        std::set<std::string> seen(roots.begin(), roots.end());
        int rc = SQLITE_ROW;
        while ((rc = owner.sqlite3_step(statement)) == SQLITE_ROW) {
            std::string key = statementColumnString(keep, 0);
            if (seen.insert(key).second) roots.push_back(std::move(key));
        }
        owner.sqlite_finalize(keep);
        if (rc != SQLITE_DONE) return false;
    }

    const auto stamp = [&](const std::shared_ptr<Categories>& category) -> SyncPtr {
        logic->reloadObject(category);
        category->setExistTransaction(logic->hasTransaction(category));
        SyncPtr entry = syncLogic_.getSync(category->primaryKey());
        category->setDateLastChange(entry && entry->systemDate() ? entry->systemDate()
                                                                 : fnd::Date::now());
        if (entry) entry->setObject(category);
        return entry;
    };

    std::vector<SyncPtr> batch;
    int64_t index = 0;
    for (const std::string& key : roots) {
        auto category = std::dynamic_pointer_cast<Categories>(logic->getObject(key, false));
        SyncPtr entry;
        if (category) {
            entry = stamp(category);
            std::optional<fnd::Date> newest = entry ? entry->systemDate() : std::nullopt;
            for (const std::shared_ptr<Categories>& child : category->categoryArray()) {
                if (!child) continue;
                SyncPtr childEntry = stamp(child);
                const std::optional<fnd::Date> date = childEntry ? childEntry->systemDate() : std::nullopt;
                if (date && (!newest || newest->timeIntervalSince1970() < date->timeIntervalSince1970())) {
                    newest = date;
                }
            }
            // The tree travels as one entry: it is as new as its newest member, or a peer whose
            // parent is as old as this one would pass over a sub-category's change.
            if (entry && newest) entry->setSystemDate(newest);
        } else {
            entry = syncLogic_.getSync(key);
            if (entry && entry->action() != Sync::kActionDelete) entry.reset();
            if (!entry) continue;
        }
        // A tree whose root has no journal entry counts towards the file all the same.
        batch.push_back(entry);
        if (batch.size() == kEntriesPerFile) {
            std::vector<SyncPtr> kept;
            for (SyncPtr& item : batch) {
                if (item) kept.push_back(std::move(item));
            }
            batch.clear();
            if (!kept.empty() && !writeArchive(kept, kCategoryTable, index)) return false;
            ++index;
        }
    }
    std::vector<SyncPtr> kept;
    for (SyncPtr& item : batch) {
        if (item) kept.push_back(std::move(item));
    }
    return kept.empty() || writeArchive(kept, kCategoryTable, index);
}

bool BluetoothSyncLogic::archiveCategoryToSyncCount(int32_t count) {
    (void)count;
    std::optional<BluetoothTransferFiles> folders = files();
    if (!folders) return false;
    BluetoothTransferFiles::createPath(folders->sendPath());
    fnd::KeyedArchiver archiver;
    archiver.encodeObject(fnd::ArchiveValue::array({}), kRootKey);
    fnd::Result<fnd::Data> data = archiver.finishEncoding();
    return data.ok() && folders->writeData(*data, kCategoryTable, 0);
}

// MARK: - Receiving

fnd::Result<std::vector<fnd::ObjectPtr>> BluetoothSyncLogic::readTransferFile(
    const std::filesystem::path& file) {
    std::error_code error;
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > BluetoothTransferFiles::kMaxJoinedFileBytes) {
        return fnd::Error("BluetoothSyncLogic", 1, {{"message", fnd::Value("file size")}});
    }
    fnd::Result<fnd::Data> bytes = fnd::FileManager::defaultManager().contentsOfFile(file);
    if (!bytes.ok()) return bytes.error();
    return readTransferData(*bytes);
}

fnd::Result<std::vector<fnd::ObjectPtr>> BluetoothSyncLogic::readTransferData(const fnd::Data& bytes) {
    static const fnd::UnarchiveLimits limits = [] {
        fnd::UnarchiveLimits made;
        made.allowedClassNames = peerArchiveClassNames();
        made.maxBytes = BluetoothTransferFiles::kMaxJoinedFileBytes;
        return made;
    }();
    if (bytes.length() > BluetoothTransferFiles::kMaxJoinedFileBytes) {
        return fnd::Error("BluetoothSyncLogic", 1, {{"message", fnd::Value("file size")}});
    }
    auto unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(bytes, limits);
    if (!unarchiver) return unarchiver.error();
    const fnd::ArchiveValue root = unarchiver->decodeObject(kRootKey);
    if (const fnd::Error* failure = unarchiver->error()) return *failure;
    if (!root.isArray()) {
        return fnd::Error("BluetoothSyncLogic", 2, {{"message", fnd::Value("no list")}});
    }
    const fnd::ArchiveValue::Array elements = root.elements();
    if (elements.size() > kEntriesPerFile) {
        return fnd::Error("BluetoothSyncLogic", 3, {{"message", fnd::Value("too many entries")}});
    }
    std::vector<fnd::ObjectPtr> objects;
    objects.reserve(elements.size());
    for (const fnd::ArchiveValue& element : elements) {
        if (!element.isObject()) {
            return fnd::Error("BluetoothSyncLogic", 2, {{"message", fnd::Value("not a record")}});
        }
        objects.push_back(element.object());
    }
    return objects;
}

BluetoothSyncLogic::ApplyReport BluetoothSyncLogic::unarchiveReceiveData(
    const std::string& peerDeviceId, const std::string& localDeviceId) {
    ApplyReport report;
    std::optional<BluetoothTransferFiles> folders = files();
    if (!folders) {
        report.failure = "no profile folder";
        return report;
    }
    // Parts are joined in memory as their file comes to be applied: writing each joined file
    // out and reading it back would double the disk work of a large set.
    const std::optional<std::vector<BluetoothTransferFiles::ReceivedDataFile>> received =
        folders->receivedDataSet();
    if (!received) {
        report.failure = "a joined file is too large";
        return report;
    }
    const bool peerWinsTies = peerDeviceId > localDeviceId;
    std::vector<SyncPtr> heldBack;
    bool readAll = true;

    // The local entries read ahead for the file being merged (none: each is read on its own).
    // Each item's is used once: a second entry of the item in the file reads the row the first
    // one left.
    std::optional<std::unordered_map<std::string, SyncPtr>> readAhead;
    std::unordered_set<std::string> readAheadTaken;
    const auto localEntry = [&](const std::string& itemId) -> SyncPtr {
        if (!readAhead || !readAheadTaken.insert(itemId).second) {
            return syncLogic_.getSync(itemId);
        }
        const auto found = readAhead->find(itemId);
        return found == readAhead->end() ? nullptr : found->second;
    };

    const auto apply = [&](const SyncPtr& entry, std::vector<SyncPtr>* holdBack) {
        if (!entry->object() && entry->action() != Sync::kActionDelete) {
            ++report.skipped;
            return;
        }
        if (entry->action() == Sync::kActionDelete && !sendDelete(*entry)) {
            ++report.skipped;
            return;
        }
        SyncPtr local = localEntry(entry->itemId());
        const double localSeconds = local ? Sync::wholeSeconds(local->systemDate()) : 0;
        const double receivedSeconds = Sync::wholeSeconds(entry->systemDate());
        bool strong = true;
        if (local && localSeconds >= receivedSeconds) {
            if (localSeconds > receivedSeconds || !peerWinsTies) {
                ++report.skipped;
                return;
            }
            strong = false;
        }
        SyncLogic::MergeResult result = SyncLogic::MergeResult::Failed;
        syncLogic_.syncObject(entry, holdBack, true, strong, &result);
        switch (result) {
            case SyncLogic::MergeResult::Applied:
                ++report.merged;
                break;
            case SyncLogic::MergeResult::RefusedByDate:
                ++report.skipped;
                break;
            case SyncLogic::MergeResult::Refused:
            case SyncLogic::MergeResult::RefusedAmount:
                // Nothing will ever apply it: sending it again would not help.
                OV_LOG_WARN("BluetoothSyncLogic: a received entry was refused: " +
                            entry->descriptionForLogs());
                ++report.skipped;
                break;
            case SyncLogic::MergeResult::Deferred:
                if (!holdBack) ++report.failed;
                break;
            case SyncLogic::MergeResult::Failed:
                ++report.failed;
                break;
        }
    };

    // The merges of the received files share transactions of the profile's database, each
    // merge keeping its own savepoint inside (one that fails leaves the others): the first
    // file alone, then kFilesPerCommit files a commit, so that a set of thousands of entries
    // costs a few commits, not one a file or one an entry. A commit the database refuses
    // takes its files' merges back, so the apply is incomplete and the cached records, which
    // may hold them, are dropped.
    std::shared_ptr<BaseProvider> owner = provider();
    const auto refused = [&] {
        OV_LOG_ERROR("BluetoothSyncLogic: the database refused the received changes");
        owner->clearAllObjects();
        report.failure = "the received changes could not be committed";
        return false;
    };
    const auto inOneTransaction = [&](const std::function<void()>& merges) {
        const bool began = owner && owner->beginTransaction();
        merges();
        return !began || owner->commitTransaction() || refused();
    };
    bool open = false;
    size_t filesInTransaction = 0;
    bool firstCommitted = false;
    const auto commitFiles = [&] {
        const bool committed = !open || owner->commitTransaction() || refused();
        open = false;
        filesInTransaction = 0;
        return committed;
    };

    syncLogic_.beginSyncObject();
    for (const BluetoothTransferFiles::ReceivedDataFile& file : *received) {
        fnd::Result<fnd::Data> bytes = BluetoothTransferFiles::contentsOf(file);
        fnd::Result<std::vector<fnd::ObjectPtr>> objects =
            bytes.ok() ? readTransferData(*bytes) : fnd::Result<std::vector<fnd::ObjectPtr>>(bytes.error());
        if (!objects.ok()) {
            OV_LOG_ERROR("BluetoothSyncLogic: a received file could not be read: " + file.name);
            report.failure = "unreadable file " + file.name;
            readAll = false;
            break;
        }
        if (!open) open = owner && owner->beginTransaction();
        readAhead.reset();
        readAheadTaken.clear();
        if (open) {
            std::vector<SyncPtr> entries;
            entries.reserve(objects->size());
            for (const fnd::ObjectPtr& object : *objects) {
                if (auto entry = std::dynamic_pointer_cast<Sync>(object)) {
                    entries.push_back(std::move(entry));
                }
            }
            if (entries.size() == objects->size()) {
                readAhead = localEntriesOfFile(*owner, syncLogic_, entries);
            }
        }
        for (const fnd::ObjectPtr& object : *objects) {
            auto entry = std::dynamic_pointer_cast<Sync>(object);
            if (!entry) {
                // A category list holds categories, not entries: it is not a data file.
                report.failure = "a file holds no journal entries";
                readAll = false;
                break;
            }
            entry->setSyncCount(ModelEnvironment::shared()->syncCount());
            apply(entry, &heldBack);
        }
        ++filesInTransaction;
        if (!readAll) break;
        if (firstCommitted && filesInTransaction < kFilesPerCommit) continue;
        firstCommitted = true;
        if (!commitFiles()) {
            readAll = false;
            break;
        }
        FaultPoints::reach(peer_fault_points::kFileApplied);
    }
    // The files merged since the last commit, also when a later file could not be read.
    if (open) {
        const bool wasWhole = readAll;
        if (!commitFiles()) readAll = false;
        if (wasWhole && readAll) FaultPoints::reach(peer_fault_points::kFileApplied);
    }
    readAhead.reset();
    if (readAll) {
        readAll = inOneTransaction([&] {
            for (const SyncPtr& entry : heldBack) apply(entry, nullptr);
        });
    }
    syncLogic_.endSyncObject();
    report.complete = readAll && report.failed == 0;
    if (readAll && report.failed > 0) {
        report.failure = std::to_string(report.failed) + " entries were not merged";
    }
    return report;
}

bool BluetoothSyncLogic::unarchiveCategory() {
    std::shared_ptr<BaseProvider> owner = provider();
    std::optional<BluetoothTransferFiles> folders = files();
    if (!owner || !folders) return false;
    auto logic = std::dynamic_pointer_cast<CategoryLogic>(owner->getLogicForType("Categories"));
    if (!logic || !folders->concatenationUnarchiveFile()) return false;
    if (!owner->beginTransaction()) return false;
    bool sound = true;
    for (const std::filesystem::path& file : folders->receivedDataFiles()) {
        fnd::Result<std::vector<fnd::ObjectPtr>> objects = readTransferFile(file);
        if (!objects.ok()) {
            sound = false;
            break;
        }
        for (const fnd::ObjectPtr& object : *objects) {
            auto received = std::dynamic_pointer_cast<Categories>(object);
            if (!received || received->primaryKey().empty()) {
                sound = false;
                break;
            }
            if (logic->getObject(received->primaryKey(), false)) continue;
            CategoryTree tree(*logic);
            std::shared_ptr<Categories> local = tree.getCategoryByCategory(received);
            if (local && !tree.replaceCategory(local->primaryKey(), received->primaryKey()).ok()) {
                sound = false;
                break;
            }
        }
        if (!sound) break;
    }
    sound = sound ? owner->commitTransaction() : (owner->rollbackTransaction(), false);
    BluetoothTransferFiles::clearPath(folders->receivePath());
    return sound;
}

std::shared_ptr<BackupFileInfo> BluetoothSyncLogic::joinBackup() {
    std::optional<BluetoothTransferFiles> folders = files();
    if (!folders) return nullptr;
    std::shared_ptr<BackupFileInfo> info;
    if (std::optional<std::filesystem::path> joined = folders->joinBackupPieces()) {
        fnd::FileManager& manager = fnd::FileManager::defaultManager();
        std::filesystem::path copy = BaseProvider::documentsPath() / joined->filename();
        // A backup of that name here is never replaced: the received one takes a name of its own.
        if (manager.fileExists(copy)) {
            copy = BaseProvider::documentsPath() /
                   (joined->stem().string() + "_" + fnd::makeUUIDString() + ".back");
        }
        fnd::Result<fnd::Data> bytes = manager.contentsOfFile(*joined);
        if (bytes.ok() && manager.writeAtomically(copy, *bytes).ok()) {
            info = Backuper::checkFileForBackup(copy);
            if (!info) (void)manager.removeItem(copy);
        }
    }
    BluetoothTransferFiles::clearPath(folders->receivePath());
    return info;
}

// MARK: - Names and categories

std::string BluetoothSyncLogic::checkName(const std::string& name, const std::string& deviceName,
                                          const std::string& table, int32_t count) {
    const std::vector<std::string> tables = SyncLogic::bluetoothSyncTableNameArray();
    std::shared_ptr<BaseProvider> owner = provider();
    if (!owner || std::find(tables.begin(), tables.end(), table) == tables.end()) return "";
    const std::string sql = "SELECT 1 FROM `" + table + "` WHERE `name` = ? LIMIT 1";
    for (int64_t n = count; n < INT32_MAX; ++n) {
        std::string candidate;
        if (n == 0) {
            candidate = name;
        } else if (n == 1 && name.find(deviceName) == std::string::npos) {
            candidate = name + "_" + deviceName;
        } else {
            candidate = name + std::to_string(n);
        }
        StatementPtr statement = owner->prepareStatement(sql);
        const StatementPtr keep = statement;
        int rc = statement && statement->bindValues({fnd::Value(candidate)}) == SQLITE_OK
                     ? owner->sqlite3_step(statement)
                     : SQLITE_ERROR;
        owner->sqlite_finalize(keep);
        if (rc == SQLITE_DONE) return candidate;
        if (rc != SQLITE_ROW) return "";
    }
    return "";
}

bool BluetoothSyncLogic::isEqualCategory(const std::shared_ptr<Categories>& category,
                                         const std::shared_ptr<Categories>& received) {
    if (!category || !received) return !category && !received;
    return category->fullName() == received->fullName() &&
           category->imageName() == received->imageName() &&
           category->flowType() == received->flowType();
}

}  // namespace orv
