#include "app/core/journal/BaseSyncLogic.h"

#include <sqlite3.h>

#include <functional>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/BaseGuideObject.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/ModelClassTable.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncDataChecker.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/TransactionJournalForm.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {
namespace {

// How many changes of journaled records the thread is inside; the journal write of a change
// then belongs to the change's savepoint.
thread_local int journaledChangeDepth = 0;

// An add of a record made for it: no journal entry can be stored under its key yet.
bool newAdd(const WriteOptions& options, uint64_t syncAction) {
    return options.newRecord && !options.syncFromICloud && syncAction == Sync::kActionAdd;
}

fnd::Error journalChangeError(int64_t code, const std::string& message) {
    return fnd::Error(BaseSyncLogic::kErrorDomain, code, {{"message", fnd::Value(message)}});
}

// Sends the entry to iCloud once the change commits; its confirmation forgets the mark. With
// `form`, the entry gets the record it carries only when it reaches a sync manager that reads
// it (one switched on or come after the change): without one nothing reads it.
void sendJournalEntry(SyncLogic& journal, const SyncPtr& entry,
                      std::function<std::shared_ptr<BaseObject>(SyncLogic&)> form) {
    std::weak_ptr<SyncLogic> weakJournal =
        std::static_pointer_cast<SyncLogic>(journal.shared_from_this());
    journal.commitQueue().send(entry, [weakJournal, form = std::move(form)](const SyncPtr& sent) {
        std::shared_ptr<SyncLogic> logic = weakJournal.lock();
        if (!logic) {
            return;
        }
        if (form && !sent->object() && JournalHooks::readingCloud()) {
            sent->setObject(form(*logic));
        }
        const std::string key = sent->itemId();
        logic->sendToiCloud(sent, [key] { SyncDataChecker::afterSaveItem(key); });
    });
}

}  // namespace

// One change of a record: its provider and journal logic, asked for before the savepoint takes
// the connection lock, and the savepoint, which commits only when every part succeeded.
class BaseSyncLogic::Change {
public:
    Change(const BaseSyncLogic& logic, const std::shared_ptr<BaseObject>& record)
        : owner_(logic.provider()), journal_(logic.journalLogic()) {
        if (!record) {
            failure_ = journalChangeError(kErrorNoRecord, "no record");
            return;
        }
        if (!owner_ || !journal_) {
            return;
        }
        TransactionJournalForm::prepareLogics(*record, *owner_);
        began_ = owner_->beginTransaction();
        if (began_) {
            ++journaledChangeDepth;
        }
    }
    ~Change() {
        if (began_ && !ended_) {
            (void)finish(fnd::Error(kErrorDomain, kErrorClosed));
        }
    }
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;

    bool began() const { return began_; }
    // Why the change could not begin.
    const fnd::Error& failure() const { return failure_; }
    BaseProvider& owner() const { return *owner_; }
    SyncLogic& journal() const { return *journal_; }

    // Commits after success, else rolls back; answers the outcome.
    fnd::Status finish(fnd::Status outcome) {
        ended_ = true;
        --journaledChangeDepth;
        if (!outcome.ok()) {
            owner_->rollbackTransaction();
            return outcome;
        }
        if (!owner_->commitTransaction()) {
            return journalChangeError(kErrorClosed, "the change could not be committed");
        }
        return outcome;
    }

private:
    std::shared_ptr<BaseProvider> owner_;
    std::shared_ptr<SyncLogic> journal_;
    fnd::Error failure_ = journalChangeError(kErrorClosed, "the profile is closed");
    bool began_ = false;
    bool ended_ = false;
};

BaseSyncLogic::BaseSyncLogic(const std::shared_ptr<BaseProvider>& provider,
                             const std::string& objectClass)
    : BaseLogic(provider, objectClass) {}

BaseSyncLogic::~BaseSyncLogic() = default;

std::shared_ptr<SyncLogic> BaseSyncLogic::journalLogic() const {
    std::shared_ptr<BaseProvider> owner = provider();
    return owner ? owner->getLogic<SyncLogic>() : nullptr;
}

std::string BaseSyncLogic::profileKey() const {
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    return owner ? owner->accountPrimaryKey() : std::string();
}

// MARK: - Reading

fnd::ObjectPtr BaseSyncLogic::getObject(const std::string& key) {
    return getObject(key, true);
}

std::shared_ptr<BaseObject> BaseSyncLogic::getObject(const std::string& key, bool cash) {
    if (auto cached = std::dynamic_pointer_cast<BaseObject>(BaseLogic::getObject(key));
        cached && cached->primaryKey() == key) {
        return cached;
    }
    std::shared_ptr<BaseProvider> owner = provider();
    const std::string table = SyncLogic::tableNameByLogic(*this);
    if (!owner || table.empty()) {
        return nullptr;
    }
    // The table name comes from the class table, never from data.
    const std::string sql = "SELECT * FROM `" + table + "` WHERE `primaryKey`=?";
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues({fnd::Value(key)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return getObjectWithStatement(statement.get(), cash);
    }
    return nullptr;
}

fnd::ObjectPtr BaseSyncLogic::getObjectWithStatement(const StatementPtr& statement) {
    return statement ? getObjectWithStatement(statement, true) : nullptr;
}

std::shared_ptr<BaseObject> BaseSyncLogic::getObjectWithStatement(const StatementPtr&, bool) {
    return nullptr;
}

bool BaseSyncLogic::deletesSoftly(const BaseObject& record) const {
    // Reference-list items; transactions and the other records are deleted for good.
    return dynamic_cast<const BaseGuideObject*>(&record) != nullptr &&
           dynamic_cast<const BaseModelObject*>(&record) == nullptr;
}

// MARK: - Table writes of the base

fnd::Status BaseSyncLogic::insertRow(const std::shared_ptr<BaseObject>&) {
    return {};
}

fnd::Status BaseSyncLogic::insertNewRow(const std::shared_ptr<BaseObject>& record) {
    return insertRow(record);
}

fnd::Status BaseSyncLogic::updateRow(const std::shared_ptr<BaseObject>&) {
    return {};
}

fnd::Status BaseSyncLogic::updateClearedFlag(const std::shared_ptr<BaseObject>&) {
    return fnd::Error(kErrorDomain, SQLITE_MISUSE);
}

fnd::Status BaseSyncLogic::deleteRow(const std::shared_ptr<BaseObject>&) {
    return {};
}

// MARK: - Changing

fnd::Status BaseSyncLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options) {
    Change change(*this, record);
    if (!change.began()) {
        return change.failure();
    }
    BaseProvider* owner = &change.owner();
    SyncLogic* journal = &change.journal();
    const std::string key = record->primaryKey();
    const fnd::ObjectPtr cachedBefore = owner->getObject(key, objectClass());
    BaseLogic::addObject(record);
    journal->commitQueue().remember({key, profileKey(), Sync::kActionAdd, options.sendsICloud(),
                                     ModelClassTable::tableNameByObject(record.get())});
    fnd::Status outcome = options.newRecord ? insertNewRow(record) : insertRow(record);
    if (outcome.ok() && options.editSync) {
        outcome = editSyncForObject(record, Sync::kActionAdd, options);
    }
    if (outcome.ok() && options.perform) {
        journal->commitQueue().notice(std::static_pointer_cast<BaseLogic>(shared_from_this()));
    }
    outcome = change.finish(std::move(outcome));
    if (!outcome.ok()) {
        // The record never made it into the table: the cache shows what it showed before.
        BaseLogic::checkRemoveObject(record);
        if (cachedBefore) {
            owner->setObject(cachedBefore, key);
        } else {
            owner->removeObjectForKey(key);
        }
    }
    return outcome;
}

fnd::Status BaseSyncLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                      const WriteOptions& options) {
    Change change(*this, record);
    if (!change.began()) {
        return change.failure();
    }
    BaseProvider* owner = &change.owner();
    SyncLogic* journal = &change.journal();
    const std::string key = record->primaryKey();
    const fnd::ObjectPtr cachedBefore = owner->getObject(key, objectClass());
    journal->commitQueue().remember({record->primaryKey(), profileKey(), Sync::kActionEdit,
                                     options.sendsICloud(),
                                     ModelClassTable::tableNameByObject(record.get())});
    fnd::Status outcome = options.rowWrite == RowWrite::clearedFlag ? updateClearedFlag(record)
                                                                    : updateRow(record);
    if (outcome.ok()) {
        refileEditedRecord(*owner, record);
        if (options.editSync) {
            outcome = editSyncForObject(record, Sync::kActionEdit, options);
        }
    }
    if (outcome.ok() && options.perform) {
        journal->commitQueue().notice(std::static_pointer_cast<BaseLogic>(shared_from_this()));
    }
    outcome = change.finish(std::move(outcome));
    if (!outcome.ok()) {
        // The stored row is unchanged: the table logic reads it back into the record, and the
        // cache shows what it showed before.
        if (cachedBefore && cachedBefore != record) {
            owner->setObject(cachedBefore, key);
        }
        reloadObject(record);
    }
    return outcome;
}

void BaseSyncLogic::refileEditedRecord(BaseProvider& owner,
                                       const std::shared_ptr<BaseObject>& record) {
    auto deletable = std::dynamic_pointer_cast<BaseGuideObject>(record);
    const fnd::ObjectPtr cached = owner.getObject(record->primaryKey(), objectClass());
    const bool cachedInstance = cached == record;
    if (cached && !cachedInstance) {
        // The record was read apart from the cached one (a copy loaded from the table): the
        // cache takes it, or every later look-up, the journal's pages among them, would answer
        // the values from before the edit.
        owner.setObject(record, record->primaryKey());
    }
    if (cachedInstance && !(deletable && deletable->isDeleted())) {
        // The cached instance was filed when it was cached: only the live and deleted lists
        // loaded so far can need it moved.
        checkContainsIsDeletedObject(record);
        return;
    }
    checkContainsObject(record);
}

fnd::Status BaseSyncLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                        const WriteOptions& options) {
    if (!record) {
        return journalChangeError(kErrorNoRecord, "no record");
    }
    if (auto item = std::dynamic_pointer_cast<BaseGuideObject>(record);
        item && deletesSoftly(*record)) {
        // Reference-list items stay in their table, marked deleted: the change is an edit.
        const bool wasDeleted = item->isDeleted();
        item->setIsDeleted(true);
        fnd::Status outcome = editObject(record, options);
        if (!outcome.ok()) {
            item->setIsDeleted(wasDeleted);
            checkContainsObject(record);
        }
        return outcome;
    }
    Change change(*this, record);
    if (!change.began()) {
        return change.failure();
    }
    SyncLogic* journal = &change.journal();
    fnd::Status outcome = deleteRow(record);
    if (outcome.ok() && options.editSync) {
        outcome = editSyncForObject(record, Sync::kActionDelete, options);
    }
    if (outcome.ok()) {
        // Out of the lists before the observers hear of it.
        BaseLogic::deleteObject(record);
        if (options.perform) {
            journal->commitQueue().notice(std::static_pointer_cast<BaseLogic>(shared_from_this()));
        }
    }
    outcome = change.finish(std::move(outcome));
    if (!outcome.ok()) {
        BaseLogic::addObject(record);
    }
    return outcome;
}

fnd::Status BaseSyncLogic::addObject(const std::shared_ptr<BaseObject>& record) {
    return addObject(record, WriteOptions{});
}

fnd::Status BaseSyncLogic::addObjectWithoutPerform(const std::shared_ptr<BaseObject>& record) {
    return addObject(record, {.perform = false});
}

fnd::Status BaseSyncLogic::editObject(const std::shared_ptr<BaseObject>& record) {
    return editObject(record, WriteOptions{});
}

fnd::Status BaseSyncLogic::editObjectWithOutEditSync(const std::shared_ptr<BaseObject>& record) {
    return editObject(record, {.editSync = false, .perform = false});
}

fnd::Status BaseSyncLogic::deleteObject(const std::shared_ptr<BaseObject>& record) {
    return deleteObject(record, WriteOptions{});
}

fnd::Status BaseSyncLogic::deleteObjectWithoutPerform(const std::shared_ptr<BaseObject>& record) {
    return deleteObject(record, {.perform = false});
}

// MARK: - Journal

fnd::Status BaseSyncLogic::editSyncForObject(const std::shared_ptr<BaseObject>& record,
                                             uint64_t syncAction, const WriteOptions& options) {
    if (journaledChangeDepth > 0) {
        // Part of the change under way, in its savepoint.
        std::shared_ptr<SyncLogic> journal = journalLogic();
        if (!record || !journal) {
            return journalChangeError(record ? kErrorClosed : kErrorNoRecord,
                                      record ? "the profile is closed" : "no record");
        }
        return journalRecord(*journal, record, syncAction, options.syncFromICloud,
                             options.sendsICloud(), newAdd(options, syncAction));
    }
    Change change(*this, record);
    if (!change.began()) {
        return change.failure();
    }
    return change.finish(journalRecord(change.journal(), record, syncAction, options.syncFromICloud,
                                       options.sendsICloud(), newAdd(options, syncAction)));
}

fnd::Status BaseSyncLogic::journalRecord(SyncLogic& journal,
                                         const std::shared_ptr<BaseObject>& record,
                                         uint64_t syncAction, const SyncPtr& received, bool send,
                                         bool newRecord) {
    const bool isTransaction = TransactionJournalForm::isTransaction(*record);
    if (isTransaction) {
        OV_LOG_DEBUG("tr: " + record->primaryKey() + ", " +
                     TransactionJournalForm::shortDateText(*record) + ", " +
                     std::to_string(syncAction) + ", " + (received ? "0" : "1") + ", " +
                     (send ? "1" : "0"));
    }
    const std::string key = record->primaryKey();
    // A received entry is stored under its own item id, which may name another record (a new
    // child of a split-off parent travels under its parent's entry).
    SyncPtr existing =
        newRecord && !received
            ? nullptr
            : journal.getSync(received && !received->itemId().empty() ? received->itemId() : key);
    SyncPtr entry;
    fnd::Status written;
    if (received) {
        // A received change keeps its date, action, table and source; it takes the local count.
        received->setSyncCount(ModelEnvironment::shared()->syncCount());
        written = existing ? journal.editObject(received) : journal.addObject(received);
        entry = received;
    } else if (existing) {
        journal.fillSyncNow(*existing);
        existing->setAction(syncAction);
        written = journal.editObject(existing);
        entry = existing;
    } else {
        // fillSyncNow and the action below set every field create() gives a value (the date,
        // the schema version, the change counter, the source): a plain entry spares each
        // journaled row a second pass over them.
        entry = std::make_shared<Sync>();
        journal.fillSyncNow(*entry);
        entry->setTableName(ModelClassTable::tableNameByObject(record.get()));
        entry->setItemId(key);
        entry->setAction(syncAction);
        written = journal.addObject(entry);
    }
    if (!written.ok()) {
        return written;
    }
    if (send && isTransaction && !JournalHooks::readingCloud()) {
        // With iCloud off the entry is confirmed at once and its record never read: the copy
        // a transaction's entry carries (with its import source's entry) is made only if a
        // sync manager comes before the entry is handed over.
        sendJournalEntry(journal, entry, [record](SyncLogic& logic) {
            return TransactionJournalForm::journalForm(record, logic);
        });
    } else if (send) {
        entry->setObject(isTransaction ? TransactionJournalForm::journalForm(record, journal)
                                       : record);
        sendSync(entry);
    } else {
        journal.commitQueue().forget(key);
    }
    return {};
}

void BaseSyncLogic::sendSync(const SyncPtr& entry) {
    std::shared_ptr<SyncLogic> journal = journalLogic();
    if (journal && entry) {
        sendJournalEntry(*journal, entry, nullptr);
    }
}

// MARK: - Editing support

fnd::Status BaseSyncLogic::saveObject(const std::shared_ptr<BaseObject>& stored,
                                      const std::shared_ptr<BaseObject>& edited,
                                      const WriteOptions& options) {
    if (!edited) {
        return journalChangeError(kErrorNoRecord, "no record");
    }
    if (stored) {
        stored->copyPropertyFromObject(*edited);
        return editObject(edited, options);
    }
    return addObject(edited, options);
}

bool BaseSyncLogic::canSaveObject(const std::shared_ptr<BaseObject>&,
                                  const std::shared_ptr<BaseObject>&) {
    return true;
}

std::vector<std::string> BaseSyncLogic::unresolvedDependenciesOfObject(
    const std::shared_ptr<BaseObject>&) {
    return {};
}

}  // namespace orv
