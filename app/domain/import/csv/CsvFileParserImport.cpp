// The import of the line records into the ledger, and the category finder.

#include "app/domain/import/csv/CsvFileParser.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/import/csv/CsvImportFields.h"
#include "app/domain/import/csv/CsvLineWriter.h"
#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportFollowUp.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"
#include "app/domain/import/ofx/OfxFileLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/accounts/PayeeLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/CsvTransaction.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ClassType.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Payee.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "app/core/storage/Statement.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {
namespace csv_import {

constexpr const char* kErrorDomain = "CsvFileParser";
// A savepoint could not begin or commit.
constexpr int64_t kErrorImportFailed = 1;

int placesOf(const std::shared_ptr<Currency>& currency) {
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

fnd::Date dateOf(const CsvTransaction& record) {
    const auto& transaction = record.transaction();
    return transaction && transaction->date() ? *transaction->date() : fnd::Date(0);
}

std::string keyOf(const std::shared_ptr<Categories>& category) {
    return category ? category->primaryKey() : std::string();
}

// What storing a record changes in memory, put back when its batch rolls back.
struct RecordState {
    explicit RecordState(const CsvTransaction& record)
        : imported(record.imported()),
          transactionKey(record.transaction()->primaryKey()),
          createdByAppAction(record.transaction()->createdByAppAction()) {}

    void restore(CsvTransaction& record) const {
        record.setImported(imported);
        record.transaction()->setPrimaryKey(transactionKey);
        record.transaction()->setCreatedByAppAction(createdByAppAction);
    }

    bool imported;
    std::string transactionKey;
    bool createdByAppAction;
};

// A look-up key of a text and a direction.
std::string memoKey(const std::string& text, bool isIncome) {
    return text + (isIncome ? "\x1f" "1" : "\x1f" "0");
}

}  // namespace csv_import

// Asked for every line without a category with the whole list of categories: keyword matches
// by cleaned description and direction, and the payee's pick by payee and direction.
struct CsvFileParser::FinderMemo {
    std::unordered_map<std::string, CategoryList> keywordMatches;
    std::unordered_map<std::string, std::shared_ptr<Categories>> payeePicks;
};

// Whether the import ids of the records to come have a `csv` row or a journal entry, and the
// stored transaction each would replace: read for a run of records in three queries, instead of
// three queries a record. Read inside the batch's savepoint, kept up to date with what the batch stores, and
// forgotten when a batch begins, so that what another writer stores between the batches is
// seen as before.
struct CsvFileParser::StoredIds {
    static constexpr size_t kRun = 500;

    explicit StoredIds(const Records& records) : records_(records) {}

    // Drops what was read: the records from `position` on are read again when asked.
    void forget(size_t position) {
        csvRows_.clear();
        journaled_.clear();
        transactionKeys_.clear();
        readUntil_ = position;
    }
    // Makes sure the record at `position` (and the run after it) is known; false when a query
    // failed, and then nothing is known.
    bool read(BaseProvider& provider, size_t position) {
        if (position < readUntil_) {
            return true;
        }
        std::vector<std::string> ids;
        const size_t end = std::min(records_.size(), position + kRun);
        ids.reserve(end - position);
        for (size_t i = position; i < end; ++i) {
            if (auto importId = records_[i]->transaction()->importId(); importId) {
                ids.push_back(*importId);
            }
        }
        forget(position);
        // Bound as text by each query: one list of some 20 kB, never copied into values.
        const std::string list = jsonTextArray(ids);
        auto bindList = [&list](const CachedStatement& statement) {
            return statement && statementBindText(statement.get(), 1, list.data(),
                                                  static_cast<int>(list.size())) == SQLITE_OK;
        };
        bool good = true;
        {
            CachedStatement statement(
                provider, "SELECT primaryKey FROM csv WHERE primaryKey IN (SELECT value FROM "
                          "json_each(?1))");
            good = bindList(statement);
            int step = SQLITE_DONE;
            while (good && (step = statement.step()) == SQLITE_ROW) {
                csvRows_.insert(statementColumnString(statement.get(), 0));
            }
            good = good && step == SQLITE_DONE;
        }
        if (good) {
            CachedStatement statement(
                provider, "SELECT itemId FROM sync WHERE itemId IN (SELECT value FROM "
                          "json_each(?1))");
            good = bindList(statement);
            int step = SQLITE_DONE;
            while (good && (step = statement.step()) == SQLITE_ROW) {
                journaled_.insert(statementColumnString(statement.get(), 0));
            }
            good = good && step == SQLITE_DONE;
        }
        if (good) {
            // In row order, as the record's own query finds them through the id's index.
            CachedStatement statement(
                provider,
                "SELECT importId, primaryKey FROM transactions WHERE importId IN (SELECT value "
                "FROM json_each(?1)) AND importType = 2 AND isDeleted = 0 AND isHidden = 0 AND "
                "transactionType <> 7 AND transactionType <> 8 ORDER BY rowid");
            good = bindList(statement);
            int step = SQLITE_DONE;
            while (good && (step = statement.step()) == SQLITE_ROW) {
                transactionKeys_.emplace(statementColumnString(statement.get(), 0),
                                         statementColumnString(statement.get(), 1));
            }
            good = good && step == SQLITE_DONE;
        }
        if (!good) {
            forget(position);
            return false;
        }
        readUntil_ = end;
        return true;
    }
    // Only for ids of records read.
    bool hasCsvRow(const std::string& importId) const { return csvRows_.count(importId) > 0; }
    bool hasJournalEntry(const std::string& importId) const {
        return journaled_.count(importId) > 0;
    }
    std::string transactionKey(const std::string& importId) const {
        auto found = transactionKeys_.find(importId);
        return found != transactionKeys_.end() ? found->second : std::string();
    }
    // What the batch stored under the id.
    void stored(const std::string& importId, const std::string& transactionKey) {
        csvRows_.insert(importId);
        journaled_.insert(importId);
        transactionKeys_.emplace(importId, transactionKey);
    }

private:
    const Records& records_;
    std::unordered_set<std::string> csvRows_;
    // Ids with a journal entry (the entry of a `csv` row, or one left by a deleted row).
    std::unordered_set<std::string> journaled_;
    std::unordered_map<std::string, std::string> transactionKeys_;
    size_t readUntil_ = 0;
};

CsvImportResult CsvFileParser::import(const Records& input, const Cancelled& cancelled) {
    CsvImportResult result;
    auto isCancelled = [&cancelled] { return cancelled && cancelled(); };
    auto owner = provider_;
    if (!owner || isCancelled()) {
        return result;
    }
    OV_LOG_INFO("CsvFileParser: Start import transactions: '" + std::to_string(input.size()) +
                "'");

    // A silent backup of the profile is the way back from a whole import.
    auto database = std::dynamic_pointer_cast<DatabaseProvider>(owner);
    const std::string profileKey = database ? database->accountPrimaryKey() : std::string();
    auto backups = ProfileDatabaseHooks::current().backups;
    if (!backups || !backups->createBackupSilentMode(profileKey)) {
        OV_LOG_WARN("CsvFileParser: Failed to create backup of profile '" + profileKey +
                    "' before import transactions");
    }
    if (isCancelled()) {
        return result;
    }
    const auto hooks = AccountLifecycleHooks::shared();
    const std::optional<std::string> user =
        hooks.currentProfileUserKey ? hooks.currentProfileUserKey() : std::nullopt;

    // The logics are asked for before any savepoint begins.
    auto transactions = owner->getLogic<TransactionLogic>();
    auto balances = owner->getLogic<BalanceLogic>();
    auto log = owner->getLogic<ImportTransactionLogLogic>();
    auto rows = owner->getLogic<CsvLogic>();
    auto files = owner->getLogic<OfxFileLogic>();
    (void)owner->getLogic<PayeeLogic>();
    (void)owner->getLogic<ClassTypeLogic>();
    (void)owner->getLogic<CategoryLogic>();
    if (!transactions || !balances || !log || !rows) {
        return result;
    }

    // Lines read before, and lines whose date or amount could not be read, are not imported.
    Records records;
    for (const auto& record : input) {
        if (record && record->transaction() && !record->imported() && !record->hasProblems()) {
            records.push_back(record);
        }
    }
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return csv_import::dateOf(*a) < csv_import::dateOf(*b);
    });
    // Whole seconds, as the log's rows keep it.
    const fnd::Date importDate(std::floor(fnd::Date::now().timeIntervalSince1970()));

    // The objects this import made are stored together, before the first record needs them.
    // The accounts the records touch, with their earliest dates, are what the import owes the
    // ledger once its records are stored (ImportFollowUp).
    std::vector<std::shared_ptr<Balance>> touched;
    std::set<std::string> touchedKeys;
    ImportFollowUp followUp;
    followUp.kind = ImportFollowUp::Kind::Csv;
    followUp.importDate = importDate;
    auto touch = [&](const std::shared_ptr<Balance>& account, fnd::Date date) {
        if (account && touchedKeys.insert(account->primaryKey()).second) {
            touched.push_back(account);
            followUp.firstDates.emplace_back(account->primaryKey(), date);
        }
    };
    const auto madeBefore = createdDataDictionary_;
    if (!owner->beginTransaction()) {
        result.outcome = CsvImportResult::Outcome::kFailed;
        result.failure = fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
        return result;
    }
    fnd::Status made;
    for (const auto& record : records) {
        if (isCancelled()) {
            break;
        }
        const auto& transaction = record->transaction();
        TransactionLogic::clearDataBeforeSavingTransaction(*transaction);
        made = createObjectsForTransactionIfNeed(transaction);
        if (!made.ok()) {
            break;
        }
        const fnd::Date date = csv_import::dateOf(*record);
        touch(transaction->secondCashFlow(), date);
        touch(transaction->assets(), date);
        touch(transaction->liabilities(), date);
        touch(transaction->cashFlow(), date);
        if (user) {
            transaction->setUserId(*user);
        }
    }
    if (!made.ok() || !owner->commitTransaction()) {
        if (made.ok()) {
            made = fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
        } else {
            owner->rollbackTransaction();
        }
        // Nothing of them was stored: the next import makes them again.
        createdDataDictionary_ = madeBefore;
        OV_LOG_ERROR("CsvFileParser: the objects of the import could not be stored");
        result.outcome = CsvImportResult::Outcome::kFailed;
        result.failure = made;
        return result;
    }

    // Keywords from the descriptions, in one transaction.
    if (files && owner->beginTransaction()) {
        files->addFullKeyWordsForArray(records);
        if (!owner->commitTransaction()) {
            OV_LOG_WARN("CsvFileParser: the keywords of the import could not be stored");
        }
    }
    if (isCancelled()) {
        return result;
    }

    // The records are written in batches, each one savepoint taken whole: a record's writes
    // (transaction with its journal entry, csv row, log line) open no savepoints of their own,
    // and a write that fails anywhere takes the whole batch back and ends the import as a
    // cancel does; the batches committed before it stay. The opening balances are moved, and
    // the touched accounts' counted sums stored, in the last batch's transaction, so that
    // records, follow-up and figures reach the disk together; an import of several batches
    // leaves a mark until then. A batch ends at its count of records, or once its time is up
    // (ImportFollowUps::batchTimeIsUp), and the threads waiting for the connection take it
    // between batches.
    const size_t recordsPerCommit = ImportFollowUps::linesPerCommit();
    auto batchStart = std::chrono::steady_clock::now();
    std::optional<std::filesystem::path> mark;
    fnd::Value markedFollowUp;
    bool stopped = false;
    std::vector<std::pair<std::shared_ptr<CsvTransaction>, csv_import::RecordState>> pending;
    std::string lastKey;
    // The batch is gone: its records are as they were before it, and the csv rows they wrote
    // (and cached) went with it, so the cache must not answer them.
    auto forgetBatch = [&] {
        for (auto& [record, before] : pending) {
            if (auto csv = CsvImportFields::csvOf(*record)) {
                rows->checkRemoveObject(csv);
                owner->removeObjectForKey(csv->primaryKey());
            }
            before.restore(*record);
        }
        pending.clear();
    };
    auto commitBatch = [&]() -> bool {
        if (pending.empty()) {
            return true;
        }
        if (!owner->commitTransaction()) {
            forgetBatch();
            return false;
        }
        result.stored += static_cast<int64_t>(pending.size());
        lastKey = pending.back().first->transaction()->primaryKey();
        OV_LOG_INFO("CsvFileParser: Imported " + std::to_string(pending.size()) +
                    " transactions, primary keys '" +
                    pending.front().first->transaction()->primaryKey() + "' to '" + lastKey +
                    "'.");
        pending.clear();
        return true;
    };
    StoredIds known(records);
    // The new lines' csv rows and log lines, written together for the import.
    std::unique_ptr<CsvLineWriter> writer;
    if (!writesRowByRow_) {
        writer = std::make_unique<CsvLineWriter>(owner, owner->getLogic<SyncLogic>());
    }
    bool writesDirectly = false;
    for (size_t position = 0; position < records.size(); ++position) {
        const auto& record = records[position];
        if (isCancelled()) {
            stopped = true;
            break;
        }
        if (pending.empty()) {
            if (!owner->beginWholeTransaction()) {
                result.failure =
                    fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
                break;
            }
            batchStart = std::chrono::steady_clock::now();
            known.forget(position);
            writesDirectly = writer && writer->beginBatch();
        }
        pending.emplace_back(record, csv_import::RecordState(*record));
        record->transaction()->setCreatedByAppAction(true);
        // A failed read leaves the record to its own queries.
        StoredIds* ids = known.read(*owner, position) ? &known : nullptr;
        if (const fnd::Status status = importTransaction(record, importDate, ids,
                                                         ids && writesDirectly ? writer.get()
                                                                               : nullptr);
            !status.ok()) {
            const std::string importId = record->transaction()->importId().value_or("");
            OV_LOG_ERROR("CsvFileParser: the transaction with importId '" + importId +
                         "' could not be imported; its batch of " +
                         std::to_string(pending.size()) + " is taken back");
            owner->rollbackTransaction();
            forgetBatch();
            result.failure = status;
            result.failedImportId = importId;
            break;
        }
        record->setImported(true);
        if (followUp.firstLineKey.empty()) {
            followUp.firstLineKey = record->transaction()->primaryKey();
        }
        FaultPoints::reach("csv.line");
        if (pending.size() >= recordsPerCommit ||
            ImportFollowUps::batchTimeIsUp(*owner, batchStart)) {
            // Written again only when the follow-up it describes changed: the accounts are all
            // met before the first batch, so a mark written once stands for every batch.
            if (fnd::Value described = followUp.toValue(); !mark || described != markedFollowUp) {
                mark = ImportFollowUps::writeMark(*owner, followUp, mark);
                markedFollowUp = mark ? std::move(described) : fnd::Value();
            }
            FaultPoints::reach("csv.mark");
            if (!commitBatch()) {
                result.failure =
                    fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
                break;
            }
            FaultPoints::reach("csv.batch");
            ImportFollowUps::letWaitersIn(*owner);
        }
    }
    // The follow-up joins the last batch, or takes a transaction of its own when none is open.
    const bool batchOpen = !pending.empty();
    const bool anyStored = batchOpen || result.stored > 0;
    bool followUpWritten = false;
    if (batchOpen || owner->beginWholeTransaction()) {
        if (FaultPoints::reach("csv.lines")) {
            ImportFollowUps::moveOpeningBalances(*owner, followUp);
            followUpWritten = (!anyStored || storeFiguresOfAccounts(touched).ok()) &&
                              FaultPoints::reach("csv.followUp") &&
                              (batchOpen ? commitBatch() : owner->commitTransaction());
        }
        if (!followUpWritten && owner->inTransactionOnThisThread()) {
            // The last batch goes with a follow-up that could not be written.
            owner->rollbackTransaction();
            forgetBatch();
        }
        if (!followUpWritten && result.failure.ok()) {
            result.failure = fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
        }
        FaultPoints::reach("csv.committed");
    }
    if (mark && (followUpWritten || result.stored == 0)) {
        ImportFollowUps::removeMark(*mark);
    }
    const bool failed = !result.failure.ok();
    stopped = stopped || isCancelled();

    if (!stopped && !failed) {
        if (auto notice = OfxImportHooks::shared().sendImportDate) {
            notice(importDate, result.stored, lastKey);
        }
    }
    for (const auto& account : touched) {
        if (account->isCashAccount()) {
            account->refreshStatus();
        }
    }
    if (failed) {
        result.outcome = CsvImportResult::Outcome::kFailed;
    } else if (result.stored < static_cast<int64_t>(records.size())) {
        result.outcome = CsvImportResult::Outcome::kCancelled;
    } else {
        result.outcome = CsvImportResult::Outcome::kImported;
    }
    // Only lines in the ledger count: the file is imported when all of them are, and a file
    // imported in part keeps its count, so that it is offered again.
    const Records& lines = lastBuild_.empty() ? input : lastBuild_;
    const int64_t inLedger = std::count_if(lines.begin(), lines.end(), [](const auto& record) {
        return record && record->imported();
    });
    const bool whole = result.outcome == CsvImportResult::Outcome::kImported &&
                       inLedger == static_cast<int64_t>(lines.size());
    if (whole) {
        result.fileRecorded = createPreferenceOfCsvFile(true);
    } else if (inLedger > 0) {
        createPreferenceOfCsvFile(false, inLedger);
    }
    balances->perform();
    OV_LOG_INFO("CsvFileParser: End import transactions.");
    return result;
}

fnd::Status CsvFileParser::storeFiguresOfAccounts(
    const std::vector<std::shared_ptr<Balance>>& accounts) {
    auto balances = provider_ ? provider_->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
    }
    // The rows' balance goes into each account's row, as the statement import leaves it: what
    // sync and every reader of the stored figure see. The shared records' figures are the
    // registrations' (moved when the batches commit).
    for (const auto& account : accounts) {
        if (fnd::Status status = balances->storeCountedSum(account); !status.ok()) {
            OV_LOG_ERROR("CsvFileParser: the balance of account '" + account->primaryKey() +
                         "' could not be stored");
            return status;
        }
    }
    return {};
}

fnd::Status CsvFileParser::createObjectsForTransactionIfNeed(
    const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || !provider_) {
        return {};
    }
    // An object is stored by the first transaction that uses it, and leaves the dictionary.
    auto take = [this](const std::string& key, const fnd::ObjectPtr& object) {
        auto found = createdDataDictionary_.find(key);
        if (!object || found == createdDataDictionary_.end() || found->second != object) {
            return false;
        }
        createdDataDictionary_.erase(found);
        return true;
    };
    const WriteOptions options{.perform = false};
    for (const auto& account : {transaction->cashFlow(), transaction->secondCashFlow()}) {
        if (!account || !take(account->name() + "4", account)) {
            continue;
        }
        auto balances = provider_->getLogic<BalanceLogic>();
        if (!balances) {
            return fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
        }
        if (auto status = balances->saveObject(account, account->name(), account->imageName(),
                                               account->description(), account->currency(),
                                               account->sum(), account->limit(), true,
                                               account->useReconcile(), account->defaultCleared());
            !status.ok()) {
            return status;
        }
        OV_LOG_INFO("CsvFileParser: Create balance '" + account->primaryKey() + "'.");
    }
    if (auto payee = transaction->payee(); payee && take(payee->name() + "7", payee)) {
        auto payees = provider_->getLogic<PayeeLogic>();
        if (auto status = payees ? payees->addObject(payee, options)
                                 : fnd::Status(fnd::Error(csv_import::kErrorDomain,
                                                          csv_import::kErrorImportFailed));
            !status.ok()) {
            return status;
        }
        OV_LOG_INFO("CsvFileParser: Create payee '" + payee->primaryKey() + "'.");
    }
    if (auto item = transaction->classType(); item && take(item->name() + "10", item)) {
        auto items = provider_->getLogic<ClassTypeLogic>();
        if (auto status = items ? items->addObject(item, options)
                                : fnd::Status(fnd::Error(csv_import::kErrorDomain,
                                                         csv_import::kErrorImportFailed));
            !status.ok()) {
            return status;
        }
        OV_LOG_INFO("CsvFileParser: Create class type '" + item->primaryKey() + "'.");
    }
    for (const auto& split : transaction->splitArray()) {
        auto category = split ? split->category() : nullptr;
        if (!category || !take(category->name() +
                                    (category->flowType() == 1 ? kIncomeCategoryKey : "") + "1",
                                category)) {
            continue;
        }
        auto categories = provider_->getLogic<CategoryLogic>();
        if (auto status = categories ? categories->addObject(category, options)
                                     : fnd::Status(fnd::Error(csv_import::kErrorDomain,
                                                              csv_import::kErrorImportFailed));
            !status.ok()) {
            return status;
        }
        OV_LOG_INFO("CsvFileParser: Create category '" + category->primaryKey() + "'.");
    }
    return {};
}

fnd::Status CsvFileParser::importTransaction(const std::shared_ptr<CsvTransaction>& record,
                                             fnd::Date importedDate, StoredIds* known,
                                             CsvLineWriter* writer) {
    auto owner = provider_;
    const auto transaction = record ? record->transaction() : nullptr;
    if (!owner || !transaction) {
        return {};
    }
    auto transactions = owner->getLogic<TransactionLogic>();
    auto rows = owner->getLogic<CsvLogic>();
    auto log = owner->getLogic<ImportTransactionLogLogic>();
    if (!transactions || !rows || !log) {
        return fnd::Error(csv_import::kErrorDomain, csv_import::kErrorImportFailed);
    }

    // Amounts to the places of their currencies, with banking rounding.
    const int places = csv_import::placesOf(transaction->currency());
    transaction->setSum(RoundingMethods::bankingRounding(transaction->sum(), places));
    transaction->setInterest(RoundingMethods::bankingRounding(transaction->interest(), places));
    transaction->setPrincipal(RoundingMethods::bankingRounding(transaction->principal(), places));
    transaction->setExtraPayment(
        RoundingMethods::bankingRounding(transaction->extraPayment(), places));
    transaction->setSecondSum(RoundingMethods::bankingRounding(
        transaction->secondSum(), csv_import::placesOf(transaction->secondCurrency())));
    for (const auto& split : transaction->splitArray()) {
        if (split) {
            split->setSum(RoundingMethods::bankingRounding(split->sum(), places));
        }
    }

    const WriteOptions quiet{.perform = false};
    const std::string importId = transaction->importId().value_or("");
    if (auto csv = CsvImportFields::csvOf(*record); csv && !importId.empty()) {
        csv->setPrimaryKey(importId);
        // Without a row of the id, only a cached record of it answers (as the look-up would).
        const bool rowStored = known && !known->hasCsvRow(importId)
                                   ? owner->getObject(importId, CsvLogic::kModelClass) &&
                                         rows->getCsv(importId)
                                   : rows->getCsv(importId) != nullptr;
        // Nothing stored under the id yet: the writer's row and entry are the logic's.
        const bool fresh = writer && known && !rowStored && !known->hasJournalEntry(importId);
        const fnd::Status status = fresh       ? writer->addCsvRow(csv)
                                   : rowStored ? rows->editObject(csv, quiet)
                                               : rows->addObject(csv, quiet);
        if (!status.ok()) {
            return status;
        }
    }

    // The stored transaction of the same id (exactly that id) is replaced in place.
    std::shared_ptr<Transaction> stored;
    if (!importId.empty() && known) {
        if (const std::string key = known->transactionKey(importId);
            !key.empty() && key != transaction->primaryKey()) {
            stored = transactions->getObjectFromBase(key);
        }
    } else if (!importId.empty()) {
        StatementPtr statement = owner->prepareCachedStatement(
            "SELECT primaryKey FROM transactions WHERE importId = ?1 AND importType = 2 AND "
            "isDeleted = 0 AND isHidden = 0 AND transactionType <> 7 AND transactionType <> 8 "
            "LIMIT 1");
        if (statement) {
            const StatementPtr keep = statement;
            std::string key;
            if (statement->bindValues({fnd::Value(importId)}) == SQLITE_OK &&
                owner->sqlite3_step(statement) == SQLITE_ROW) {
                key = statementColumnString(keep, 0);
            }
            owner->finalizeCachedStatement(keep);
            if (!key.empty() && key != transaction->primaryKey()) {
                stored = transactions->getObjectFromBase(key);
            }
        }
    }
    fnd::Status status;
    std::shared_ptr<ImportTransactionLog> line;
    if (stored) {
        transactions->unregisterTransaction(stored, false);
        transaction->setPrimaryKey(stored->primaryKey());
        status = transactions->editWithRegisteredObject(
            transaction, false, WriteOptions{.perform = false, .checkOpening = false});
        OV_LOG_INFO("CsvFileParser: Transaction with importId '" + importId +
                    "' already exist.");
        line = log->getObjectByTransactionPrimaryKey(transaction->primaryKey());
    } else {
        // The record stays as it is until its batch ends: its figures need no copy of it. A
        // line read from the file was built with a key, lines and rule of its own, none of them
        // stored; a stored line given back by a delete keeps its transaction's key, under which
        // the journal holds entries, and is added as any other record. A new record's entry
        // comes from the writer when it confirms entries at once.
        const bool newRecord = !record->storedBefore();
        const bool entryByWriter = writer && newRecord && writer->writesTransactionEntries();
        status = transactions->addWithRegisteredObject(
            transaction, WriteOptions{.editSync = !entryByWriter,
                                      .perform = false,
                                      .checkOpening = false,
                                      .unchangedUntilCommit = true,
                                      .newRecord = newRecord});
        if (status.ok() && entryByWriter) {
            status = writer->addTransactionEntry(transaction);
        }
    }
    if (!status.ok()) {
        return status;
    }
    if (known && !importId.empty()) {
        known->stored(importId, transaction->primaryKey());
    }
    const bool existed = line != nullptr;
    if (!line) {
        line = ImportTransactionLog::create();
    }
    line->setTransactionPrimaryKey(transaction->primaryKey());
    line->setBalancePrimaryKey(transaction->cashFlow() ? transaction->cashFlow()->primaryKey()
                                                       : std::string());
    line->setImportedDate(importedDate);
    // A new log line was just made, under a key of its own: nothing is stored under it.
    if (existed) {
        return log->editObject(line, quiet);
    }
    return writer ? writer->addLogLine(line)
                  : log->addObject(line, WriteOptions{.perform = false, .newRecord = true});
}

// MARK: The category finder

std::shared_ptr<Categories> CsvFileParser::findCategoryByTransaction(const CsvTransaction& record) {
    const auto& transaction = record.transaction();
    if (!transaction) {
        return nullptr;
    }
    const int32_t kind = transaction->transactionTypeIdentifier();
    if (kind != Transaction::kExpense && kind != Transaction::kIncome) {
        return nullptr;
    }
    try {
        if (auto found = findCategoryByKeyWordsForTransaction(record, {})) {
            return found;
        }
        return findCategoryByPayeeForTransaction(record, {});
    } catch (...) {
        return nullptr;
    }
}

std::shared_ptr<Categories> CsvFileParser::findCategoryByKeyWordsForTransaction(
    const CsvTransaction& record, const CategoryList& categoryArray) {
    auto csv = CsvImportFields::csvOf(record);
    auto files = provider_ ? provider_->getLogic<OfxFileLogic>() : nullptr;
    if (!csv || csv->descriptionText().empty() || !files) {
        return nullptr;
    }
    // Keywords are taught in the cleaned lower-case form of the description.
    const std::string key =
        fnd::UnicodeString::lowercase(OfxFileLogic::clearMEMO(csv->descriptionText()));
    CategoryList matches;
    if (finderMemo_ && categoryArray.empty()) {
        const std::string memoKey = csv_import::memoKey(key, record.isIncome());
        auto known = finderMemo_->keywordMatches.find(memoKey);
        if (known == finderMemo_->keywordMatches.end()) {
            known = finderMemo_->keywordMatches
                        .emplace(memoKey, files->categoriesForKeywordsByFullString(
                                              key, categoryArray, record.isIncome()))
                        .first;
        }
        matches = known->second;
    } else {
        matches = files->categoriesForKeywordsByFullString(key, categoryArray, record.isIncome());
    }
    if (matches.empty()) {
        return nullptr;
    }
    if (matches.size() == 1) {
        return matches.front();
    }
    if (auto byPayee = findCategoryByPayeeForTransaction(record, matches)) {
        return byPayee;
    }
    auto transactions = provider_->getLogic<TransactionLogic>();
    auto choice = matches.front();
    for (size_t i = 1; i < matches.size() && transactions; ++i) {
        if (auto newer = transactions->getLastCategoryByCsvTransactions(
                csv_import::keyOf(choice), csv_import::keyOf(matches[i]))) {
            choice = newer;
        }
    }
    return choice;
}

std::shared_ptr<Categories> CsvFileParser::findCategoryByPayeeForTransaction(
    const CsvTransaction& record, const CategoryList& categoryArray) {
    auto csv = CsvImportFields::csvOf(record);
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    if (!csv || csv->payee().empty() || !transactions) {
        return nullptr;
    }
    auto pick = [&]() -> std::shared_ptr<Categories> {
        std::optional<CategoryList> among;
        if (!categoryArray.empty()) {
            among = categoryArray;
        }
        const auto used = transactions->getCategoryArrayByCsvTransactionPayee(
            csv->payee(), among, record.isIncome());
        if (used.empty()) {
            return nullptr;
        }
        auto choice = used.front();
        for (size_t i = 1; i < used.size(); ++i) {
            choice = getLastImportCategoryForPayeeName(csv->payee(), choice, used[i]);
        }
        return choice;
    };
    if (!finderMemo_ || !categoryArray.empty()) {
        return pick();
    }
    const std::string memoKey = csv_import::memoKey(csv->payee(), record.isIncome());
    auto known = finderMemo_->payeePicks.find(memoKey);
    if (known == finderMemo_->payeePicks.end()) {
        known = finderMemo_->payeePicks.emplace(memoKey, pick()).first;
    }
    return known->second;
}

std::shared_ptr<Categories> CsvFileParser::getLastImportCategoryForPayeeName(
    const std::string& payeeName, const std::shared_ptr<Categories>& category1,
    const std::shared_ptr<Categories>& category2) {
    auto transactions = provider_ ? provider_->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return category1;
    }
    const int32_t first =
        category1 ? transactions->csvTransactionsCountByCategory(category1->primaryKey()) : 0;
    const int32_t second =
        category2 ? transactions->csvTransactionsCountByCategory(category2->primaryKey()) : 0;
    if (first != second) {
        return first > second ? category1 : category2;
    }
    if (first == 0) {
        return category1;
    }
    if (auto newest = transactions->getLastCategoryByCsvTransactionsForPayee(
            payeeName, csv_import::keyOf(category1), csv_import::keyOf(category2))) {
        return newest;
    }
    return category1;
}

}  // namespace orv
