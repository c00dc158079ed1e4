#pragma once

#include <memory>
#include <optional>
#include <string>

namespace orv {

class BaseObject;
class BaseProvider;
class SyncLogic;

// How transactions differ from the other records on their way into the journal: an entry
// carries a copy made at the time of the change (never the live record), and an imported
// transaction's copy carries the journal entry of its import source with that record inside.
class TransactionJournalForm {
public:
    TransactionJournalForm() = delete;

    // Whether the record is a transaction.
    static bool isTransaction(const BaseObject& record);
    // Makes sure the logic of an imported transaction's source exists before a change's
    // savepoint holds the connection (the logic registry comes first in the lock order).
    static void prepareLogics(const BaseObject& record, BaseProvider& provider);
    // What an entry of the record carries: the record itself, or a transaction's prepared copy.
    static std::shared_ptr<BaseObject> journalForm(const std::shared_ptr<BaseObject>& record,
                                                   SyncLogic& journal);
    // A transaction read for a journal page gets its stored split lines again.
    static void refillSplitLines(const std::shared_ptr<BaseObject>& record, BaseProvider& provider);
    // The transaction's log text, or none for another record.
    static std::optional<std::string> logText(const BaseObject& record);
    // The transaction's date as a short text (for the debug line of a journaled change).
    static std::string shortDateText(const BaseObject& record);
};

}  // namespace orv
