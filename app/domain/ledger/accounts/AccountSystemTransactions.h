#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Result.h"

namespace orv {

class Balance;
class Transaction;

// What the account store asks of the transaction logic: when an account is hidden its
// opening-balance transaction is marked deleted, a register's running balance steps by each
// transaction's change, transactions whose kind the account store changes move between the
// account figures, and the walks over an account's transactions read and save them. The transaction
// logic implements it; without it hiding passes the step over and running balances do not move.
// (The other system-transaction walks the account store runs itself.)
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
    // Saves the cleared flag the caller set on a transaction read from its row, as an edit of
    // the transaction: the row's flag alone is written, the edit's journal entry carries the
    // whole record and is sent at once, the cached lists take the record, observers are not
    // told. The check of the accounts' opening balances that follows an edit is left out (the
    // flag moves no date): the caller checks them once afterwards (checkOpeningTransactions).
    // The accounts' figures are the caller's to move.
    virtual fnd::Status saveClearedWithoutOpeningCheck(
        const std::shared_ptr<Transaction>& transaction) = 0;
    // The transactions of the rows the query (`SELECT *` of `transactions`, the account key
    // bound as ?1) selects, in its order: a cached record as it is, the others read from their
    // rows without the object cache growing, their split lines read in one statement; none when
    // the query fails.
    virtual std::optional<std::vector<std::shared_ptr<Transaction>>> accountTransactionsOf(
        const char* sql, const std::string& accountKey) = 0;
    // The opening balances of the accounts of these edited transactions, each account checked
    // once, left as a check after each of the edits would have left them.
    virtual void checkOpeningTransactions(
        const std::vector<std::shared_ptr<Transaction>>& edited) = 0;
    // Whether an edit of a transaction that the object cache does not hold still changes what
    // the logic keeps in memory: a list of the bills period is loaded (the edited record is
    // filed into it), or a cleared toggle waits to be written (an edit writes it first). Only
    // when it does not may a walk change such rows by one statement, without their records.
    virtual bool editsReachRecordsOutsideTheCache() = 0;
};

}  // namespace orv
