/*
 * Keeps the rows of importedTransactionLog and uses them to tell what an account's last import
 * brought in and which of those transactions have a twin in the ledger. Single records come
 * through readFirst and getObjectWithStatement; lists of transactions come through transactionsOf,
 * which lets TransactionLogic build the objects. The duplicate list is made in layers: pages of
 * the last import, joined and sorted, then a search for twins of each transaction. The account's
 * ofxLastUpdateDate picks out the last import, so it has to agree with the records' importedDate
 * to the whole second.
 */
#include "app/domain/import/ofx/ImportTransactionLogLogic.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <sqlite3.h>

#include "app/domain/import/ofx/Csv.h"
#include "app/domain/import/ofx/CsvLogic.h"
#include "app/domain/import/ofx/ImportTransactionLog.h"
#include "app/domain/import/ofx/Ofx.h"
#include "app/domain/import/ofx/OfxLogic.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/core/storage/Statement.h"

namespace orv {
namespace import_log_rows {

constexpr const char* kByKey = "SELECT * FROM `importedTransactionLog` WHERE `primaryKey` = ?";
constexpr const char* kByTransaction =
    "SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ? LIMIT 1";
// insertValues gives its values in this column order, with the primary key last, so the two have
// to change together.
constexpr const char* kInsert =
    "INSERT INTO `importedTransactionLog` (`transactionPrimaryKey`, `balancePrimaryKey`, "
    "`importedDate`, `primaryKey`) VALUES (?, ?, ?, ?)";
constexpr const char* kUpdate =
    "UPDATE `importedTransactionLog` SET `transactionPrimaryKey` = ?, `balancePrimaryKey` = ?, "
    "`importedDate` = ? WHERE `primaryKey` = ?";
constexpr const char* kDelete = "DELETE FROM `importedTransactionLog` WHERE `primaryKey`=?";
// ?1 the account, ?2 its last import date (whole seconds), ?3 the window in seconds.
constexpr const char* kDuplicates =
    "SELECT 1 FROM importedTransactionLog AS l INNER JOIN transactions AS t ON t.primaryKey = "
    "l.transactionPrimaryKey WHERE l.balancePrimaryKey = ?1 AND CAST(l.importedDate AS INTEGER) "
    "= ?2 AND t.transactionClassType = 3 AND t.importType IN (1, 2) AND t.isDeleted = 0 AND "
    "EXISTS (SELECT 1 FROM transactions AS d WHERE d.primaryKey <> t.primaryKey AND "
    "d.isDeleted = 0 AND d.transactionType < 7 AND d.date >= t.date - ?3 AND d.date <= t.date + "
    "?3 AND ((d.cashFlowPrimaryKey = t.cashFlowPrimaryKey AND d.sum = t.sum) OR "
    "(IFNULL(t.secondCashFlowPrimaryKey, '') <> '' AND d.secondCashFlowPrimaryKey = "
    "t.secondCashFlowPrimaryKey AND d.secondSum = t.secondSum)) AND NOT EXISTS (SELECT 1 FROM "
    "importedTransactionLog AS s WHERE s.transactionPrimaryKey = d.primaryKey AND "
    "s.balancePrimaryKey = ?1 AND CAST(s.importedDate AS INTEGER) = ?2)) "
    "LIMIT 1";

// ?1 the account, ?2 its last import date (whole seconds). Driven by the log's records of the
// import, so the cost follows the import's size, not the ledger's.
constexpr const char* kLastImported =
    "SELECT DISTINCT t.* FROM importedTransactionLog AS l INNER JOIN transactions AS t ON "
    "t.primaryKey = l.transactionPrimaryKey WHERE l.balancePrimaryKey = ?1 AND "
    "l.importedDate >= ?2 AND l.importedDate < ?2 + 1 AND t.transactionClassType = 3 AND "
    "t.importType IN (1, 2) AND t.importId <> '' AND t.isDeleted = 0 AND "
    "(t.cashFlowPrimaryKey = l.balancePrimaryKey OR t.secondCashFlowPrimaryKey = "
    "l.balancePrimaryKey) ORDER BY t.date DESC, t.rowid DESC LIMIT ?3 OFFSET ?4";
// The register reads the last import in pages of this size until a short page.
constexpr int64_t kLastImportedPage = 100;
// ?1 the account, ?2 the amount, ?3 and ?4 the window's ends, ?5 the transaction's key.
constexpr const char* kDuplicatesOfOne =
    "SELECT * FROM transactions WHERE isDeleted = 0 AND transactionType < 7 AND "
    "((cashFlowPrimaryKey = ?1 AND sum = ?2) OR (secondCashFlowPrimaryKey = ?1 AND "
    "secondSum = ?2)) AND date >= ?3 AND date <= ?4 AND primaryKey <> ?5 AND NOT EXISTS "
    "(SELECT primaryKey FROM importedTransactionLog WHERE "
    "importedTransactionLog.transactionPrimaryKey = transactions.primaryKey AND "
    "importedTransactionLog.importedDate = (SELECT importedDate FROM importedTransactionLog "
    "WHERE importedTransactionLog.transactionPrimaryKey = ?5)) ORDER BY transactions.rowid";

// A missing date becomes 0, which getObjectWithStatement turns back into no date. Fractions are
// rounded down, so 1700000000.75 is stored as 1700000000 and matches an account stamp from the
// same second.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

}  // namespace import_log_rows

ImportTransactionLogLogic::ImportTransactionLogLogic(const std::shared_ptr<BaseProvider>& provider,
                                                     const std::string& objectClass)
    : StatementRecordLogic(provider, objectClass, kErrorDomain) {}

void ImportTransactionLogLogic::registerLogic() {
    LogicFactory::shared().registerLogic<ImportTransactionLogLogic>("ImportTransactionLogLogic");
}

void ImportTransactionLogLogic::registerHooks() {
    TransactionWriteHooks writeHooks;
    // The record is looked up and deleted through the provider handed in, not through the open
    // profile. A transaction that has no log record is no failure: the default status comes back.
    writeHooks.deleteImportLog = [](BaseProvider& provider,
                                    const std::string& transactionKey) -> fnd::Status {
        auto logic = provider.getLogic<ImportTransactionLogLogic>();
        auto record = logic ? logic->getObjectByTransactionPrimaryKey(transactionKey) : nullptr;
        return record ? logic->deleteObject(record) : fnd::Status{};
    };
    TransactionLogic::addWriteHooks("ImportTransactionLogLogic", std::move(writeHooks));

    AccountLifecycleHooks accountHooks;
    // This hook receives only the account, so it turns to the profile open at that moment; with
    // none open the answer is no.
    accountHooks.hasLastImportedTransactionsDuplicates =
        [](const std::shared_ptr<Balance>& account) {
            auto owner = ModelEnvironment::shared()->openProfileProvider();
            auto logic = owner ? owner->getLogic<ImportTransactionLogLogic>() : nullptr;
            return logic && logic->hasLastImportedTransactionsDuplicatesForCashFlow(account);
        };
    AccountLifecycleHooks::add("ImportTransactionLogLogic", std::move(accountHooks));
}

// MARK: - Reading

std::shared_ptr<ImportTransactionLog> ImportTransactionLogLogic::readFirst(const char* sql,
                                                                           const std::string& key) {
    // An empty key is answered without a query. A null result stands alike for no row, a failed
    // bind and a failed step, so callers cannot tell these apart.
    auto owner = provider();
    if (!owner || key.empty()) {
        return nullptr;
    }
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues({fnd::Value(key)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        return std::dynamic_pointer_cast<ImportTransactionLog>(
            getObjectWithStatement(statement.get(), false));
    }
    return nullptr;
}

std::shared_ptr<BaseObject> ImportTransactionLogLogic::getObject(const std::string& key, bool) {
    return readFirst(import_log_rows::kByKey, key);
}

std::shared_ptr<ImportTransactionLog> ImportTransactionLogLogic::getObjectByTransactionPrimaryKey(
    const std::string& transactionKey) {
    return readFirst(import_log_rows::kByTransaction, transactionKey);
}

std::shared_ptr<BaseObject> ImportTransactionLogLogic::getObjectWithStatement(
    const StatementPtr& statement, bool) {
    if (!statement) {
        return nullptr;
    }
    auto record = std::make_shared<ImportTransactionLog>();
    // The columns are read by position while the queries select *, so this depends on the table's
    // own order: primary key, transaction key, account key, import date. The insert names its
    // columns in a different order, which has no effect here.
    record->setPrimaryKey(statementColumnString(statement, 0));
    record->setTransactionPrimaryKey(statementColumnString(statement, 1));
    record->setBalancePrimaryKey(statementColumnString(statement, 2));
    const double seconds = std::floor(statementColumnDouble(statement, 3));
    record->setImportedDate(seconds == 0 ? std::nullopt
                                         : std::optional<fnd::Date>(fnd::Date(seconds)));
    return record;
}

bool ImportTransactionLogLogic::hasLastImportedTransactionsDuplicatesForCashFlow(
    const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    if (!owner || !account || !account->ofxLastUpdateDate()) {
        return false;
    }
    // One row settles the question, so the query stops at the first. A twin is another undeleted
    // transaction within the window that has the same account and sum, on either the first or the
    // second side, and was not logged by this same import into this account. Two equal lines of
    // one statement thus do not count as each other's duplicates.
    CachedStatement statement(*owner, import_log_rows::kDuplicates);
    return statement &&
           statement.get()->bindValues(
               {fnd::Value(account->primaryKey()),
                fnd::Value(import_log_rows::wholeSeconds(account->ofxLastUpdateDate())),
                fnd::Value(kDuplicateWindow)}) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

ImportTransactionLogLogic::TransactionList ImportTransactionLogLogic::transactionsOf(
    const char* sql, const std::vector<fnd::Value>& values) {
    TransactionList found;
    auto owner = provider();
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!transactions) {
        return found;
    }
    CachedStatement statement(*owner, sql);
    if (!statement || statement.get()->bindValues(values) != SQLITE_OK) {
        return found;
    }
    // Any result other than a row ends the loop, so an error midway leaves the transactions read
    // until then.
    while (statement.step() == SQLITE_ROW) {
        if (auto transaction = transactions->transactionWithStatement(statement.get(), true)) {
            found.push_back(std::move(transaction));
        }
    }
    return found;
}

ImportTransactionLogLogic::TransactionList
ImportTransactionLogLogic::lastImportedTransactionsForBalance(const std::shared_ptr<Balance>& account,
                                                              int64_t limit, int64_t offset) {
    auto owner = provider();
    // A limit of zero or less has to stop here, since SQLite takes a negative LIMIT as no limit at
    // all; a negative offset is raised to 0 below.
    if (!owner || !account || !account->ofxLastUpdateDate() || limit <= 0) {
        return {};
    }
    TransactionList found = transactionsOf(
        import_log_rows::kLastImported,
        {fnd::Value(account->primaryKey()),
         fnd::Value(import_log_rows::wholeSeconds(account->ofxLastUpdateDate())),
         fnd::Value(limit), fnd::Value(std::max<int64_t>(offset, 0))});
    auto lines = owner->getLogic<OfxLogic>();
    auto csvLines = owner->getLogic<CsvLogic>();
    // The import id is the key under which the OFX or CSV line is looked up, and the import type
    // decides which of the two. A missing OFX line sets an empty payee, while a missing CSV line
    // leaves the transaction's texts as they were.
    for (const auto& transaction : found) {
        const std::string importId = transaction->importId().value_or("");
        if (transaction->importType() == Transaction::kImportOFX && lines) {
            auto line = std::dynamic_pointer_cast<Ofx>(lines->getObject(importId, false));
            transaction->setOfxPAYEEID(line ? line->PAYEE() : std::string());
        } else if (transaction->importType() == Transaction::kImportCSV && csvLines) {
            if (auto line = std::dynamic_pointer_cast<Csv>(csvLines->getObject(importId, false))) {
                transaction->setCsvDescription(line->descriptionText());
                transaction->setCsvPayee(line->payee());
            }
        }
    }
    return found;
}

ImportTransactionLogLogic::TransactionList ImportTransactionLogLogic::lastImportedTransactionsArray(
    const std::shared_ptr<Balance>& account) {
    TransactionList all;
    // Pages are read until one comes back short: 250 transactions take offsets 0, 100 and 200, and
    // exactly 200 take a third, empty page to end on. For a null account, or one without an import
    // date, the first page is already empty.
    for (int64_t offset = 0;; offset += import_log_rows::kLastImportedPage) {
        TransactionList page =
            lastImportedTransactionsForBalance(account, import_log_rows::kLastImportedPage, offset);
        const bool shortPage = static_cast<int64_t>(page.size()) < import_log_rows::kLastImportedPage;
        all.insert(all.end(), page.begin(), page.end());
        if (shortPage) {
            break;
        }
    }
    // The comparison is strict, so transactions of equal date keep the order they were read in,
    // with the later rowid first. One without a date counts as 0 and falls behind those dated
    // after the start of 1970.
    std::stable_sort(all.begin(), all.end(),
                     [](const std::shared_ptr<Transaction>& a, const std::shared_ptr<Transaction>& b) {
                         const double left = a->date() ? a->date()->timeIntervalSince1970() : 0;
                         const double right = b->date() ? b->date()->timeIntervalSince1970() : 0;
                         return left > right;
                     });
    return all;
}

void ImportTransactionLogLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto record = std::dynamic_pointer_cast<ImportTransactionLog>(object);
    if (!record) {
        return;
    }
    // The values are copied into the caller's own object, so whoever shares it sees them. If the
    // row is gone, the object keeps what it had.
    if (auto read = readFirst(import_log_rows::kByKey, record->primaryKey())) {
        record->setTransactionPrimaryKey(read->transactionPrimaryKey());
        record->setBalancePrimaryKey(read->balancePrimaryKey());
        record->setImportedDate(read->importedDate());
    }
}

ImportTransactionLogLogic::TransactionList ImportTransactionLogLogic::getDuplicatesForTransaction(
    const Transaction& transaction, const std::string& accountKey) {
    if (!transaction.date()) {
        return {};
    }
    const fnd::Date date = *transaction.date();
    // The account may stand on either side of a candidate, and this transaction's sum is compared
    // with the candidate's sum on that side, so a transfer entered from the other account is found
    // too. Candidates logged with the same import date are left out; if this transaction has no
    // log record, that comparison is with NULL and excludes nothing.
    return transactionsOf(
        import_log_rows::kDuplicatesOfOne,
        {fnd::Value(accountKey), fnd::Value(transaction.sum()),
         fnd::Value(import_log_rows::wholeSeconds(date.addingTimeInterval(-kDuplicateWindow))),
         fnd::Value(import_log_rows::wholeSeconds(date.addingTimeInterval(kDuplicateWindow))),
         fnd::Value(transaction.primaryKey())});
}

ImportTransactionLogLogic::TransactionList ImportTransactionLogLogic::duplicateTransactionArray(
    const std::shared_ptr<Balance>& account) {
    TransactionList listed;
    std::set<std::string> seen;
    // A key already listed is passed over: if the imported A and B share the twin X, the list
    // reads A, X, B.
    const auto add = [&](const std::shared_ptr<Transaction>& transaction) {
        if (seen.insert(transaction->primaryKey()).second) {
            listed.push_back(transaction);
        }
    };
    for (const auto& imported : lastImportedTransactionsArray(account)) {
        // This runs one query for each imported transaction. The account is not null here, because
        // a null one gives an empty list above and the loop never starts.
        const TransactionList twins = getDuplicatesForTransaction(*imported, account->primaryKey());
        if (twins.empty()) {
            continue;
        }
        add(imported);
        for (const auto& twin : twins) {
            add(twin);
        }
    }
    return listed;
}

// MARK: - Changing

bool ImportTransactionLogLogic::takesRecord(const BaseObject& record) const {
    return dynamic_cast<const ImportTransactionLog*>(&record) != nullptr;
}

const char* ImportTransactionLogLogic::insertSql() {
    return import_log_rows::kInsert;
}

std::vector<fnd::Value> ImportTransactionLogLogic::insertValues(const ImportTransactionLog& line) {
    return {fnd::Value(line.transactionPrimaryKey()), fnd::Value(line.balancePrimaryKey()),
            fnd::Value(import_log_rows::wholeSeconds(line.importedDate())),
            fnd::Value(line.primaryKey())};
}

fnd::Status ImportTransactionLogLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<ImportTransactionLog>(record);
    // A record of another class writes nothing and gives the default status, as it does in
    // updateRow and deleteRow.
    if (!line) {
        return {};
    }
    return run(import_log_rows::kInsert, insertValues(*line));
}

fnd::Status ImportTransactionLogLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<ImportTransactionLog>(record);
    if (!line) {
        return {};
    }
    // The primary key has to stay last, where it fills the placeholder of the WHERE clause. The
    // three keys are all text, so swapped ones would bind without an error and change the wrong
    // row or none.
    return run(import_log_rows::kUpdate,
               {fnd::Value(line->transactionPrimaryKey()), fnd::Value(line->balancePrimaryKey()),
                fnd::Value(import_log_rows::wholeSeconds(line->importedDate())),
                fnd::Value(line->primaryKey())});
}

fnd::Status ImportTransactionLogLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    if (!std::dynamic_pointer_cast<ImportTransactionLog>(record)) {
        return {};
    }
    // Only the log row is deleted here; the transaction it names is left alone.
    return run(import_log_rows::kDelete, {fnd::Value(record->primaryKey())});
}

}  // namespace orv
