/*
 * Runs one shared FROM/WHERE text under two select lists, a one-row probe and a full read, so both
 * judge rows by the same conditions. The inner joins drop a transaction whose plan or periodicity
 * row is absent. Each operation first locks the weak provider and keeps that strong reference
 * until it returns. Deleting works on the list the caller passes and does not run the query again:
 * it finds the profile record by key, has the backup made, and only then hands the rows to the
 * transaction logic one by one.
 */
#include "app/domain/ledger/transactions/ExcessAutoTransactionsService.h"

#include <sqlite3.h>

#include <string>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/ProfileDatabaseHooks.h"

namespace orv {

namespace excess_auto_transactions {

// Registered rows of automatic plans dated after the plan's end date; the class types are
// bound in the order registered, automatic.
constexpr const char* kFromAndWhere =
    "        FROM transactions             INNER JOIN             transactions AS [plan] ON "
    "transactions.planPrimaryKey = [plan].primaryKey             INNER JOIN             "
    "periodicity AS planPeriodicity ON [plan].periodicityPrimaryKey = planPeriodicity.primaryKey "
    "      WHERE transactions.isDeleted = 0 AND              transactions.transactionClassType = "
    "? AND              [plan].transactionClassType = ? AND              planPeriodicity.endDate "
    "!= 0 AND              transactions.date > planPeriodicity.endDate";

// The first value fills the `?` for the row's class, the second the one for its plan's class;
// swapped, the query would look for automatic rows of registered plans.
std::vector<fnd::Value> classTypes() {
    return {fnd::Value(int64_t{Transaction::kClassRegistered}),
            fnd::Value(int64_t{Transaction::kClassAutomatic})};
}

}  // namespace excess_auto_transactions

namespace excess = excess_auto_transactions;

ExcessAutoTransactionsService::ExcessAutoTransactionsService(
    const std::shared_ptr<DatabaseProvider>& provider,
    std::shared_ptr<AccountDataProvider> accounts)
    : provider_(provider), accounts_(std::move(accounts)) {}

bool ExcessAutoTransactionsService::hasExcessAutoTransaction() const {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    StatementPtr statement =
        owner->prepareStatement(std::string("SELECT 1") + excess::kFromAndWhere + "       LIMIT 1");
    // Finalizing goes through this const copy, so it gets the handle prepared here whatever the
    // calls in between do to `statement`.
    const StatementPtr keep = statement;
    bool found = false;
    // A statement that cannot be prepared or bound leaves `found` false, so an error reads as "no
    // excess rows".
    if (statement && statement->bindValues(excess::classTypes()) == SQLITE_OK) {
        found = owner->sqlite3_step(statement) == SQLITE_ROW;
    }
    owner->sqlite_finalize(keep);
    return found;
}

ExcessAutoTransactionsService::TransactionList
ExcessAutoTransactionsService::excessAutoTransactions() const {
    TransactionList found;
    auto owner = provider();
    auto logic = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    if (!logic) {
        return found;
    }
    StatementPtr statement =
        owner->prepareStatement(std::string("SELECT transactions.*") + excess::kFromAndWhere);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(excess::classTypes()) == SQLITE_OK) {
        // Any result other than SQLITE_ROW ends the loop, so a step that fails midway returns the
        // rows read up to then.
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            // A row the logic makes no object from is skipped, so the list can be shorter than the
            // matches the probe sees.
            if (auto transaction = logic->transactionWithStatement(keep, true)) {
                found.push_back(transaction);
            }
        }
    }
    owner->sqlite_finalize(keep);
    return found;
}

void ExcessAutoTransactionsService::deleteExcessAutoTransactions(
    const TransactionList& transactions, const std::function<void()>& completionHandler) const {
    auto complete = [&] {
        if (completionHandler) {
            completionHandler();
        }
    };
    auto owner = provider();
    if (!owner || transactions.empty()) {
        complete();
        return;
    }
    const std::string profileKey = owner->accountPrimaryKey();
    auto accounts = accounts_ ? accounts_ : AccountDataProvider::sharedProvider();
    UserAccountRecordPtr profile;
    if (accounts) {
        // The last account counts only when its key is the open profile's; otherwise the stored
        // list is searched for that key, so the backup is never asked for another profile.
        if (auto last = accounts->lastAccount(); last && last->primaryKey() == profileKey) {
            profile = last;
        } else if (auto* store = accounts->accountStore()) {
            for (const auto& record : store->allAccountForList()) {
                if (record && record->primaryKey() == profileKey) {
                    profile = record;
                    break;
                }
            }
        }
    }
    if (!profile) {
        complete();
        return;
    }
    auto backups = ProfileDatabaseHooks::current().backups;
    // A missing backup hook is treated like a failed backup: without a copy to go back to, no row
    // is touched.
    if (!backups || !backups->createBackupSilentMode(profile->primaryKey())) {
        OV_LOG_ERROR("ExcessAutoTransactionsService: Failed to create backup of profile '" +
                     profile->primaryKey() + "' before delete transactions");
        return;
    }
    auto logic = owner->getLogic<TransactionLogic>();
    for (const auto& transaction : transactions) {
        // A refused delete is logged and the loop goes on, so the completion says that the run
        // ended, not that every row is gone.
        if (logic && transaction && !logic->deleteTransaction(transaction)) {
            OV_LOG_ERROR("ExcessAutoTransactionsService: can't delete transaction " +
                         transaction->primaryKey());
        }
    }
    complete();
}

}  // namespace orv
