#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/domain/import/ofx/StatementRecordLogic.h"

namespace orv {

class Balance;
class ImportTransactionLog;
class Transaction;

// The store of the log of imported transactions (`importedTransactionLog`) of an open profile:
// a record per transaction key, added and edited with its journal entry (BaseSyncLogic: a
// failed statement rolls back, answers its error, writes no entry and tells no observer), and
// the duplicates question the account status asks of the last import. Online banking builds
// its views of the log on this store.
class ImportTransactionLogLogic : public StatementRecordLogic {
public:
    static constexpr const char* kModelClass = "ImportTransactionLog";
    static constexpr const char* kErrorDomain = "ImportTransactionLogLogic";
    // Two transactions this many seconds apart or closer may be duplicates.
    static constexpr double kDuplicateWindow = 1209600;

    ImportTransactionLogLogic(const std::shared_ptr<BaseProvider>& provider,
                              const std::string& objectClass);

    static void registerLogic();
    // The ledger's hooks: the log record leaves with its transaction
    // (TransactionWriteHooks::deleteImportLog), and the account status asks for duplicates
    // (AccountLifecycleHooks::hasLastImportedTransactionsDuplicates).
    static void registerHooks();

    // The statement that adds a row, and a record's values for it in the statement's order.
    static const char* insertSql();
    static std::vector<fnd::Value> insertValues(const ImportTransactionLog& line);

    using BaseSyncLogic::getObject;
    using BaseSyncLogic::getObjectWithStatement;
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    // The log record of the transaction key; none without one.
    std::shared_ptr<ImportTransactionLog> getObjectByTransactionPrimaryKey(
        const std::string& transactionKey);

    // Whether a transaction the account's last import logged (the account's last import date;
    // imported, OFX or CSV, live) has a likely duplicate: another live transaction of an
    // ordinary type with the same first account and amount, or the same second account and
    // second amount, dated within kDuplicateWindow either way, and not of the same import.
    bool hasLastImportedTransactionsDuplicatesForCashFlow(const std::shared_ptr<Balance>& account);

    using TransactionList = std::vector<std::shared_ptr<Transaction>>;
    // The transactions of the account's last import (the log's records of the account at its
    // last import date; imported, OFX or CSV, with an import id, live, naming the account on
    // either side), newest first, each with the payee of its OFX line or the texts of its CSV
    // line. None when the account has no last import.
    // Read in pages of 100 until a short page.
    TransactionList lastImportedTransactionsArray(const std::shared_ptr<Balance>& account);
    // One page of them (newest first, then by row), `limit` from `offset`.
    TransactionList lastImportedTransactionsForBalance(const std::shared_ptr<Balance>& account,
                                                       int64_t limit, int64_t offset);
    // Reads the record's fields from its row again.
    void reloadObject(const fnd::ObjectPtr& object) override;
    // The likely duplicates of the transaction on the account (as above, not of the import
    // that brought the transaction), in the order they were stored.
    TransactionList getDuplicatesForTransaction(const Transaction& transaction,
                                                const std::string& accountKey);
    // Each transaction of the last import that has likely duplicates, followed by them, each
    // transaction listed once (its first place kept).
    TransactionList duplicateTransactionArray(const std::shared_ptr<Balance>& account);


    std::string className() const override { return "ImportTransactionLogLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    bool takesRecord(const BaseObject& record) const override;
    TransactionList transactionsOf(const char* sql, const std::vector<fnd::Value>& values);
    std::shared_ptr<ImportTransactionLog> readFirst(const char* sql, const std::string& key);
};

}  // namespace orv
