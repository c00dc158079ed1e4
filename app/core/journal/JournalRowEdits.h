#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

class BaseObject;
class SyncLogic;

// The journal side of an edit of many rows of one journaled table made by one statement (rows
// whose records nobody holds in memory, so no record is read for them): the entries, pending
// marks and sends that an edit of each record, one after the other in the order of the keys,
// would have made. Call it inside the change's savepoint, with the journal's logic asked for
// before it began.
//
// - Each key's entry is written or refreshed by one statement: action "edit", dated as
//   `SyncLogic::fillSyncNow` dates each in turn (the clock's second, or while the clock stands
//   behind the newest entry one second after the one before), the change counter and this
//   device's source; a stored entry keeps its table name and, as every rewritten entry does,
//   moves after all the others; a new one names `tableName`.
// - Each key is remembered as pending and its entry sent once the change commits (dropped
//   when it rolls back). `journalForm` gives the record an entry carries when it reaches a
//   sync manager, read by its key only then; without a manager nothing is read.
// - The journal's observers are told once, after the commit.
struct JournalRowEdits {
    std::string tableName;
    // The profile the pending marks belong to.
    std::string profileKey;
    std::vector<std::string> keys;
    std::function<std::shared_ptr<BaseObject>(const std::string& key, SyncLogic& journal)>
        journalForm;

    // Nothing is written for an empty list; a failed statement answers its error and leaves
    // the rest of the change to the savepoint's rollback.
    fnd::Status write(SyncLogic& journal) const;
};

}  // namespace orv
