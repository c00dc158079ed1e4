/*
 * Answers profile database requests by looking up the given provider's logic objects by name or by
 * querying its database directly. The methods here work on the provider passed in, so one
 * registered instance can serve several. Where the named logic isn't found, the request does
 * nothing.
 */
#include "app/ledger/transactions/TransactionProfileServices.h"

#include <sqlite3.h>

#include "app/ledger/transactions/TransactionLogic.h"
#include "app/ledger/transactions/TransactionTypeLogic.h"
#include "app/storage/DatabaseProvider.h"

namespace orv {

void TransactionProfileServices::registerWithProfileDatabases() {
    // Changes one field of a copy of the current hooks, so services registered earlier stay in
    // place.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.transactions = std::make_shared<TransactionProfileServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

void TransactionProfileServices::fillNewTransactionTypes(DatabaseProvider& provider) {
    if (auto types = provider.getLogic<TransactionTypeLogic>("TransactionType")) {
        types->fillNewDatabase();
    }
}

void TransactionProfileServices::setNeedReloadNotification(DatabaseProvider& provider, bool value) {
    if (auto transactions = provider.getLogic<TransactionLogic>("Transaction")) {
        transactions->needReloadNotification.store(value);
    }
}

int64_t TransactionProfileServices::getTransactionsCount(DatabaseProvider& provider) {
    // A NULL in either column also drops the row, since the comparison is then not true.
    StatementPtr statement = provider.prepareStatement(
        "SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND `transactionType` NOT IN "
        "(7, 8)");
    const StatementPtr keep = statement;
    // Stays 0 when preparing or stepping fails, so callers can't tell failure from an empty
    // profile.
    int64_t rows = 0;
    if (statement && provider.sqlite3_step(statement) == SQLITE_ROW) {
        rows = statementColumnInt64(keep, 0);
    }
    provider.sqlite_finalize(keep);
    return rows;
}

}  // namespace orv
