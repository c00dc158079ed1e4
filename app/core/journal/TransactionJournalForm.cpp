/*
 * Prepares records for the journal and supplies their log texts, giving transactions special
 * treatment and passing other records through unchanged. A transaction is journaled as a copy, and
 * an imported one also carries the journal entry of its import source, so both travel together.
 * The same test of class, import id and import type decides which source logic is requested from
 * the provider and whether a source is embedded.
 */
#include "app/core/journal/TransactionJournalForm.h"

#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/model/BaseObject.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/JournalHooks.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {
namespace {

// The class of an imported transaction's source record, by import type: an OFX statement line,
// a CSV statement memory, an online-banking category record; none for another type.
const char* importSourceClass(int32_t importType) {
    switch (importType) {
        case 1:
            return "Ofx";
        case 2:
            return "Csv";
        case 3:
            return "OBCategoryObject";
        default:
            return nullptr;
    }
}

// The imported transaction's source class, when its copy is to carry the source's entry.
const char* journaledImportSource(const Transaction& transaction) {
    // The id is checked here for presence and content, which is why journalForm can dereference it
    // once a source class has come back.
    if (transaction.transactionClassType() != Transaction::kClassImported ||
        !transaction.importId() || transaction.importId()->empty()) {
        return nullptr;
    }
    return importSourceClass(transaction.importType());
}

}  // namespace

bool TransactionJournalForm::isTransaction(const BaseObject& record) {
    return dynamic_cast<const Transaction*>(&record) != nullptr;
}

void TransactionJournalForm::prepareLogics(const BaseObject& record, BaseProvider& provider) {
    const auto* transaction = dynamic_cast<const Transaction*>(&record);
    if (const char* source = transaction ? journaledImportSource(*transaction) : nullptr) {
        // The returned logic is not kept; the call is made for its effect on the provider. An
        // imported transaction of type 2 with an id requests "Csv", for example.
        provider.getLogicForType(source);
    }
}

std::shared_ptr<BaseObject> TransactionJournalForm::journalForm(
    const std::shared_ptr<BaseObject>& record, SyncLogic& journal) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction) {
        return record;
    }
    // The entry never holds the live record: later changes must not reach a queued send.
    auto copy = std::dynamic_pointer_cast<Transaction>(transaction->copyObject());
    if (!copy) {
        return record;
    }
    const char* source = journaledImportSource(*copy);
    std::shared_ptr<BaseProvider> provider = journal.provider();
    if (source == nullptr || !provider) {
        return copy;
    }
    const std::string importId = *copy->importId();
    // The import id serves as the source's primary key, both for its journal row and for its
    // object. Without a row there is nothing to embed, and the copy goes out alone.
    SyncPtr sourceEntry = journal.getSync(importId);
    if (!sourceEntry) {
        return copy;
    }
    if (auto logic = provider->getLogicForType(source)) {
        sourceEntry->setObject(std::dynamic_pointer_cast<BaseObject>(logic->getObject(importId)));
    }
    // Only type 3 can reach the default branch, since any other type gave no source class and
    // returned earlier.
    switch (copy->importType()) {
        case 1:
            copy->setOfxForSync(sourceEntry);
            break;
        case 2:
            copy->setCsvForSync(sourceEntry);
            break;
        default:
            copy->setOnlineCategoryForSync(sourceEntry);
            break;
    }
    return copy;
}

void TransactionJournalForm::refillSplitLines(const std::shared_ptr<BaseObject>& record,
                                              BaseProvider& provider) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    // The hook is checked before the lines are touched, so a record keeps its present split lines
    // when none is installed.
    auto splitLines = JournalHooks::current().splitArrayWithTransactionPrimaryKey;
    if (!transaction || !splitLines) {
        return;
    }
    transaction->setSplitArray({});
    transaction->setSplitArray(splitLines(provider, transaction->primaryKey()));
}

std::optional<std::string> TransactionJournalForm::logText(const BaseObject& record) {
    const auto* transaction = dynamic_cast<const Transaction*>(&record);
    if (transaction == nullptr) {
        return std::nullopt;
    }
    return transaction->transactionLogString();
}

std::string TransactionJournalForm::shortDateText(const BaseObject& record) {
    const auto* transaction = dynamic_cast<const Transaction*>(&record);
    if (transaction == nullptr || !transaction->date()) {
        // A record of another class and a transaction without a date give the same text, so the
        // caller always has something to print.
        return "(null)";
    }
    return OVDateTexts::toShortString(*transaction->date());
}

}  // namespace orv
