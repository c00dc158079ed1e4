/*
 * Chooses the object that stands for a record in the journal: a copy for a Transaction, the record
 * itself for other classes.
 */
#include "app/model/journal/TransactionJournalForm.h"

#include "app/model/BaseObject.h"
#include "app/model/journal/SyncLogic.h"
#include "app/storage/BaseProvider.h"

namespace orv {

namespace {
constexpr const char* kTransactionClassName = "Transaction";
}

// Goes by the class name, so the Transaction header is not needed here.
bool TransactionJournalForm::isTransaction(const BaseObject& record) {
    return record.className() == kTransactionClassName;
}

std::shared_ptr<BaseObject> TransactionJournalForm::journalForm(
    const std::shared_ptr<BaseObject>& record, SyncLogic&) {
    // A null record is handed back as null.
    if (!record || !isTransaction(*record)) {
        return record;
    }
    return record->copyObject();
}

void TransactionJournalForm::refillSplitLines(const std::shared_ptr<BaseObject>&, BaseProvider&) {}

std::optional<std::string> TransactionJournalForm::logText(const BaseObject&) {
    return std::nullopt;
}

std::string TransactionJournalForm::shortDateText(const BaseObject&) {
    return {};
}

}  // namespace orv
