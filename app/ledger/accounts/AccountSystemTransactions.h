#pragma once

#include <memory>

#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class Transaction;

// What the account store asks of the transaction logic: when an account is hidden its
// opening-balance transaction is marked deleted, a register's running balance steps by each
// transaction's change, and transactions whose kind the account store changes move between
// the account figures. The transaction logic implements it; without it hiding passes the
// step over and running balances do not move. (The other system-transaction walks the account
// store runs itself.)
class AccountSystemTransactions {
public:
    virtual ~AccountSystemTransactions() = default;
    // Marks the account's opening-balance transaction deleted, saved with its journal entry.
    virtual fnd::Status hideOpeningTransaction(const std::shared_ptr<Balance>& account) = 0;
    // The signed change the transaction makes to the account.
    virtual double transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                            const std::shared_ptr<Transaction>& transaction) = 0;
    // Takes a registered transaction off its accounts' figures, or puts it on them; with a
    // savepoint open on this thread the change waits for the outermost commit.
    virtual void unregisterFromAccounts(const std::shared_ptr<Transaction>& transaction) = 0;
    virtual void registerOnAccounts(const std::shared_ptr<Transaction>& transaction) = 0;
};

}  // namespace orv
