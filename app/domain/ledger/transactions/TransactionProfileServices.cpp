/*
 * Connects the profile database code to the transaction logic through one hook object.
 * Registration puts an instance into the shared ProfileDatabaseHooks, and the overrides then run
 * on whichever provider they are given. Most of them look up the logic object on that provider and
 * pass the call on; if the provider has no such logic, they do nothing. The count instead runs its
 * own SQL on the provider.
 */
#include "app/domain/ledger/transactions/TransactionProfileServices.h"

#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/storage/DatabaseProvider.h"

namespace orv {

void TransactionProfileServices::registerWithProfileDatabases() {
    // The current hooks are copied, changed and set back, so hooks that other code registered stay
    // in place.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.transactions = std::make_shared<TransactionProfileServices>();
    ProfileDatabaseHooks::setCurrent(std::move(hooks));
}

void TransactionProfileServices::fillNewTransactionTypes(DatabaseProvider& provider) {
    if (auto types = provider.getLogic<TransactionTypeLogic>()) {
        types->fillNewDatabase();
    }
}

void TransactionProfileServices::setNeedReloadNotification(DatabaseProvider& provider, bool value) {
    if (auto transactions = provider.getLogic<TransactionLogic>()) {
        // The flag is written through store(), with no lock taken here.
        transactions->needReloadNotification.store(value);
    }
}

void TransactionProfileServices::registerAutomaticTransactions(DatabaseProvider& provider) {
    if (auto transactions = provider.getLogic<TransactionLogic>()) {
        transactions->registerAutomaticTransactions();
    }
}

void TransactionProfileServices::recalculateOverdueTransactionArray(DatabaseProvider& provider) {
    if (auto transactions = provider.getLogic<TransactionLogic>()) {
        transactions->recalculateOverdueTransactionArray();
    }
}

void TransactionProfileServices::removeDuplicateTransactionSummerTime(DatabaseProvider& provider) {
    if (auto transactions = provider.getLogic<TransactionLogic>()) {
        transactions->removeDuplicateTransactionSummerTime();
    }
}

void TransactionProfileServices::updateAmountByCurrencyRate(DatabaseProvider& provider,
                                                            double rate) {
    if (auto transactions = provider.getLogic<TransactionLogic>()) {
        (void)transactions->updateAmountByCurrencyRate(rate);
    }
}

int64_t TransactionProfileServices::getTransactionsCount(DatabaseProvider& provider) {
    // shared_from_this() requires the provider to be owned by a shared_ptr already. When the query
    // gives no number, the count is 0, the same answer as for an empty profile.
    return ledger_statements::firstInteger(
               std::dynamic_pointer_cast<BaseProvider>(provider.shared_from_this()),
               "SELECT COUNT(*) FROM `transactions` WHERE `isDeleted` = 0 AND `transactionType` "
               "NOT "
               "IN (7, 8)")
        .value_or(0);
}

}  // namespace orv
