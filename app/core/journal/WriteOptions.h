#pragma once

#include <optional>

#include "app/core/model/Sync.h"

namespace orv {

// Which of the stored row's columns an edit writes.
enum class RowWrite {
    // Every column, with what the table logic writes beside the row (lines, rules).
    wholeRow,
    // The cleared flag alone (a transaction's): the record's other values are taken to be the
    // stored ones, so nothing else is written again.
    clearedFlag,
};

// What a journaled add, edit or delete does beyond writing the row. A call names only what it
// changes: `logic->addObject(record, {.perform = false})`. The defaults are the plain change:
// a journal entry, no received entry, the observers told and the entry sent to iCloud.
struct WriteOptions {
    // Write (or refresh) the record's journal entry.
    bool editSync = true;
    // The journal record to store as the entry (received from iCloud or prepared); none lets
    // the journal make its own.
    SyncPtr syncFromICloud;
    // Tell the logic's observers once the change commits.
    bool perform = true;
    // Send the entry to iCloud; unset sends exactly when no received entry is given.
    std::optional<bool> sendICloud;
    // The transaction logic's add and edit check the accounts' opening balances afterwards.
    bool checkOpening = true;
    // The plan-line logic's save tells the category logic's observers instead of its own.
    bool performCategoryLogicAfterSave = false;
    // The caller leaves the record as it is until the outermost savepoint ends (an import's
    // batch): what waits for the commit is taken from the record itself, not from a copy of it.
    bool unchangedUntilCommit = false;
    // What an edit writes of the row; an add and a delete always write the whole row.
    RowWrite rowWrite = RowWrite::wholeRow;
    // The add's record was made for it (an import's new row): its key, and those of the lines
    // and repetition rule it owns, were generated with it, so nothing is stored under them and
    // the add writes them without looking for a stored journal entry, line or rule first.
    bool newRecord = false;

    // Whether the entry is sent to iCloud.
    bool sendsICloud() const { return sendICloud.value_or(!syncFromICloud); }
    // Only what these options say of the journal entry (the received entry and whether it is
    // sent), the rest as for a plain change: for the entries of records a change writes on the
    // side.
    WriteOptions journalPart() const {
        return WriteOptions{.syncFromICloud = syncFromICloud, .sendICloud = sendsICloud()};
    }
    // The same change with its notice left to the caller, who tells the observers once for a
    // change made of several writes.
    WriteOptions withoutPerform() const {
        WriteOptions options = *this;
        options.perform = false;
        return options;
    }
};

}  // namespace orv
