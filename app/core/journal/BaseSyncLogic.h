#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/core/journal/WriteOptions.h"
#include "app/core/model/Sync.h"
#include "app/core/storage/BaseLogic.h"
#include "platform/foundation/Result.h"

namespace orv {

class BaseObject;
class SyncLogic;

// The base of the logic of every journaled model class. An add, edit or delete of a record
// writes the table row, writes or refreshes the record's one journal entry, sends the entry to
// iCloud when asked and tells the logic's observers, all as one change:
//
// - The row, its journal row and any related entry run in one savepoint of the provider; when
//   any part fails the whole change rolls back, the cached lists are put back, and nothing is
//   sent, noticed or remembered. The full forms answer the failure.
// - Before the row is written the change is remembered as pending (SyncDataChecker), whatever
//   `editSync` says: a change saved without a journal entry is journaled the next time its
//   profile opens. The mark is forgotten once the entry is written without a send, or when the
//   iCloud save of the entry completes.
// - Marks, sends and notices wait for the outermost savepoint's commit (JournalCommitQueue).
//
// A table logic gives the rows of its table (insertRow, updateRow, deleteRow and the reading
// hooks); a reference-list item (BaseGuideObject) is deleted softly, as an edit.
class BaseSyncLogic : public BaseLogic {
public:
    static constexpr const char* kErrorDomain = "BaseSyncLogic";
    // The profile is closed, or its journal has no logic: nothing was written.
    static constexpr int64_t kErrorClosed = 1;
    // No record was given.
    static constexpr int64_t kErrorNoRecord = 2;

    BaseSyncLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);
    ~BaseSyncLogic() override;

    // MARK: Reading

    fnd::ObjectPtr getObject(const std::string& key) override;
    // The cached record, else the row of the logic's table with that key (cached when `cash`).
    virtual std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash);
    fnd::ObjectPtr getObjectWithStatement(const StatementPtr& statement) override;
    // The record of the row; none in the base.
    virtual std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                               bool cash);

    // MARK: Changing

    // The change with what it does beyond the row named in `options` (WriteOptions).
    virtual fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                                  const WriteOptions& options);
    virtual fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                                   const WriteOptions& options);
    virtual fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options);

    // MARK: Short forms (journal entry, no received entry, sent at once)

    fnd::Status addObject(const std::shared_ptr<BaseObject>& record);
    fnd::Status addObjectWithoutPerform(const std::shared_ptr<BaseObject>& record);
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record);
    // No journal entry and no notice.
    fnd::Status editObjectWithOutEditSync(const std::shared_ptr<BaseObject>& record);
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record);
    fnd::Status deleteObjectWithoutPerform(const std::shared_ptr<BaseObject>& record);

    // MARK: Journal

    // Writes, refreshes or stores (the received entry `options.syncFromICloud`) the record's
    // journal entry, then sends it (`options.sendsICloud()`) or forgets the record's pending
    // mark; the other members are not read: the entry is written whatever `editSync` says. A
    // logic that journals related records too (a category's parent) overrides it and ends in
    // this one. Inside a change it is part of the change's savepoint; called on its own it runs
    // in a savepoint of its own.
    virtual fnd::Status editSyncForObject(const std::shared_ptr<BaseObject>& record,
                                          uint64_t syncAction, const WriteOptions& options);
    // Sends the entry to iCloud once the change commits; its confirmation forgets the mark.
    void sendSync(const SyncPtr& entry);

    // MARK: Editing support

    // Copies the edited copy into the stored record and edits it, or adds the copy when there is
    // no stored record; the change does what `options` says.
    virtual fnd::Status saveObject(const std::shared_ptr<BaseObject>& stored,
                                   const std::shared_ptr<BaseObject>& edited,
                                   const WriteOptions& options);
    virtual bool canSaveObject(const std::shared_ptr<BaseObject>& stored,
                               const std::shared_ptr<BaseObject>& edited);
    // The records this one refers to that the open profile lacks, as "table.primaryKey".
    virtual std::vector<std::string> unresolvedDependenciesOfObject(
        const std::shared_ptr<BaseObject>& record);

    std::string className() const override { return "BaseSyncLogic"; }

protected:
    // The table's own writes, run inside the change's savepoint. The base writes nothing.
    virtual fnd::Status insertRow(const std::shared_ptr<BaseObject>& record);
    // The row of a record made for its add (WriteOptions::newRecord): nothing it owns is stored
    // yet. The base writes it as any other row.
    virtual fnd::Status insertNewRow(const std::shared_ptr<BaseObject>& record);
    virtual fnd::Status updateRow(const std::shared_ptr<BaseObject>& record);
    // The row's cleared flag alone (an edit with RowWrite::clearedFlag); a table without one
    // answers a misuse error and writes nothing.
    virtual fnd::Status updateClearedFlag(const std::shared_ptr<BaseObject>& record);
    // Removes the row and whatever depends on the record.
    virtual fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record);

    // Whether deleting the record only marks it deleted (an edit): reference-list items.
    virtual bool deletesSoftly(const BaseObject& record) const;
    // The key of the profile the logic's provider holds ("" for another provider).
    virtual std::string profileKey() const;
    // The journal's logic of the provider, or none.
    std::shared_ptr<SyncLogic> journalLogic() const;

private:
    class Change;
    // Files an edited record into the live or the deleted list by its deletion mark.
    void refileEditedRecord(BaseProvider& owner, const std::shared_ptr<BaseObject>& record);
    // `newRecord`: the record's key was made with it, so no entry is stored under it.
    fnd::Status journalRecord(SyncLogic& journal, const std::shared_ptr<BaseObject>& record,
                              uint64_t syncAction, const SyncPtr& received, bool send,
                              bool newRecord = false);
};

}  // namespace orv
