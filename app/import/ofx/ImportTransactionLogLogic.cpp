/*
 * Stores and looks up the rows of `importedTransactionLog`, which tie an imported transaction to
 * an account and an import date. Lookups go through readFirst, which binds one key and has
 * getObjectWithStatement turn the row into a record; changes go through the three row methods,
 * which hand their SQL to run. Dates are cut to whole seconds on writing, reading and comparing,
 * so the duplicate search can match an import by equality. registerHooks connects this to
 * transaction deletion and to the accounts' duplicate check.
 */
#include "app/import/ofx/ImportTransactionLogLogic.h"

#include <cmath>

#include <sqlite3.h>

#include "app/import/ofx/ImportTransactionLog.h"
#include "app/ledger/accounts/AccountLifecycleHooks.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/model/Balance.h"
#include "app/model/ModelEnvironment.h"
#include "app/storage/BaseProvider.h"
#include "app/storage/LogicFactory.h"
#include "app/storage/Statement.h"

namespace orv {
namespace import_log_rows {

// The columns are later read by position, so the table must keep the order primaryKey,
// transactionPrimaryKey, balancePrimaryKey, importedDate. A column inserted among these would
// shift the values into the wrong fields.
constexpr const char* kByKey = "SELECT * FROM `importedTransactionLog` WHERE `primaryKey` = ?";
constexpr const char* kByTransaction =
    "SELECT * FROM `importedTransactionLog` WHERE `transactionPrimaryKey` = ? LIMIT 1";
// The primary key comes last, unlike in the table, so that insert and update bind their values in
// the same order.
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
    "t.secondCashFlowPrimaryKey AND d.secondSum = t.secondSum))) "
    "LIMIT 1";

// Rounds down, so 1700000000.9 gives 1700000000 and -0.5 gives -1. A missing date becomes 0, which
// getObjectWithStatement turns back into no date.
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
    // Works on the provider the caller passes in, not on a newly opened one. A transaction with no
    // log row has nothing to delete and gives a default status.
    writeHooks.deleteImportLog = [](BaseProvider& provider,
                                    const std::string& transactionKey) -> fnd::Status {
        auto logic = provider.getLogic<ImportTransactionLogLogic>();
        auto record = logic ? logic->getObjectByTransactionPrimaryKey(transactionKey) : nullptr;
        return record ? logic->deleteObject(record) : fnd::Status{};
    };
    TransactionLogic::addWriteHooks("ImportTransactionLogLogic", std::move(writeHooks));

    AccountLifecycleHooks accountHooks;
    accountHooks.hasLastImportedTransactionsDuplicates =
        [](const std::shared_ptr<Balance>& account) {
            // The hook receives only the account, so it opens the profile provider itself. Without
            // a provider or a logic the answer is false.
            auto owner = ModelEnvironment::shared()->openProfileProvider();
            auto logic = owner ? owner->getLogic<ImportTransactionLogLogic>() : nullptr;
            return logic && logic->hasLastImportedTransactionsDuplicatesForCashFlow(account);
        };
    AccountLifecycleHooks::add("ImportTransactionLogLogic", std::move(accountHooks));
}

// MARK: - Reading

std::shared_ptr<ImportTransactionLog> ImportTransactionLogLogic::readFirst(const char* sql,
                                                                           const std::string& key) {
    // An empty key returns null without running a query. The statement is stepped only after
    // binding succeeded, and the record is built while `statement` is still positioned on its row.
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
    record->setPrimaryKey(statementColumnString(statement, 0));
    record->setTransactionPrimaryKey(statementColumnString(statement, 1));
    record->setBalancePrimaryKey(statementColumnString(statement, 2));
    // Zero stands for "no date", the counterpart of wholeSeconds. A stored 0.4 is also floored to
    // 0 and reads as no date.
    const double seconds = std::floor(statementColumnDouble(statement, 3));
    record->setImportedDate(seconds == 0 ? std::nullopt
                                         : std::optional<fnd::Date>(fnd::Date(seconds)));
    return record;
}

// Tells whether the account's latest import brought in a transaction that resembles another one. A
// log row belongs to that import when its date, cut to seconds, equals the account's last update
// date. The other transaction must be undeleted, lie within kDuplicateWindow on either side (both
// ends included), and agree in cash flow and sum, or in second cash flow and second sum. The
// second pair counts only when that key is filled; otherwise two transactions with empty second
// keys and equal second sums would match.
bool ImportTransactionLogLogic::hasLastImportedTransactionsDuplicatesForCashFlow(
    const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    // An account without a last update date must stop here: wholeSeconds would turn it into 0,
    // which is also the value stored for log rows without a date.
    if (!owner || !account || !account->ofxLastUpdateDate()) {
        return false;
    }
    // One matching row is enough, so the answer is simply whether the first step yields a row. A
    // failed prepare or bind also gives false.
    CachedStatement statement(*owner, import_log_rows::kDuplicates);
    return statement &&
           statement.get()->bindValues(
               {fnd::Value(account->primaryKey()),
                fnd::Value(import_log_rows::wholeSeconds(account->ofxLastUpdateDate())),
                fnd::Value(kDuplicateWindow)}) == SQLITE_OK &&
           statement.step() == SQLITE_ROW;
}

// MARK: - Changing

bool ImportTransactionLogLogic::takesRecord(const BaseObject& record) const {
    // Accepts the same type that the row methods below cast to; they return a default status
    // without touching the table for other records.
    return dynamic_cast<const ImportTransactionLog*>(&record) != nullptr;
}

fnd::Status ImportTransactionLogLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<ImportTransactionLog>(record);
    if (!line) {
        return {};
    }
    return run(import_log_rows::kInsert,
               {fnd::Value(line->transactionPrimaryKey()), fnd::Value(line->balancePrimaryKey()),
                fnd::Value(import_log_rows::wholeSeconds(line->importedDate())),
                fnd::Value(line->primaryKey())});
}

// The last value selects the row and is not itself changed, so this cannot give a record a new
// primary key. A key that is not in the table updates nothing.
fnd::Status ImportTransactionLogLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto line = std::dynamic_pointer_cast<ImportTransactionLog>(record);
    if (!line) {
        return {};
    }
    return run(import_log_rows::kUpdate,
               {fnd::Value(line->transactionPrimaryKey()), fnd::Value(line->balancePrimaryKey()),
                fnd::Value(import_log_rows::wholeSeconds(line->importedDate())),
                fnd::Value(line->primaryKey())});
}

fnd::Status ImportTransactionLogLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    // The cast serves only as a type check; the key is read through the base type.
    if (!std::dynamic_pointer_cast<ImportTransactionLog>(record)) {
        return {};
    }
    return run(import_log_rows::kDelete, {fnd::Value(record->primaryKey())});
}

}  // namespace orv
