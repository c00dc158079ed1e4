#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/foundation/Date.h"

namespace fnd {
class Operation;
}  // namespace fnd

namespace orv {

class Balance;
class BalanceLogic;
class Currency;
class Transaction;

// Totals over accounts and a register's running balances (BalanceTotals.cpp), from the
// balances BalanceSums counts. Part of BalanceLogic.
class BalanceTotals {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // Over the active accounts of the type: each balance before the transaction in the
    // default currency, added up.
    double getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                   int32_t forType);
    // Over the accounts (or, without a list, the active cash-flow accounts and cards): each
    // balance before the date, converted into `currency` when one is given, added for assets
    // and taken off for what is owed.
    double getSumForDate(fnd::Date date, const std::optional<AccountList>& cashflowArray,
                         const std::shared_ptr<Currency>& currency);
    double getSumFromDate(fnd::Date date, const std::optional<AccountList>& cashflowArray) {
        return getSumForDate(date, cashflowArray, nullptr);
    }
    // The active accounts' computed balances of the type, in the default currency.
    double getSumByBalanceType(int32_t balanceType);

    // The running balance of a register listed newest first: starting from the balance before
    // the oldest (its own date left out), each transaction's step is added from the oldest on
    // and stored in its `balance`; a sale that leaves an other asset sets it to 0. Stops when
    // the operation is cancelled.
    void setBalanceForTransactionsInArray(const std::vector<std::shared_ptr<Transaction>>& list,
                                          const std::shared_ptr<Balance>& account,
                                          const std::shared_ptr<fnd::Operation>& operation);
    // The same running balances as values, one per element of `list` in its order, writing no
    // transaction: a register computes them off the main thread and applies them to the rows
    // it shows on the main thread. None once the operation is cancelled (or no account); an
    // empty list gives an empty one.
    std::optional<std::vector<double>> runningBalancesForTransactionsInArray(
        const std::vector<std::shared_ptr<Transaction>>& list,
        const std::shared_ptr<Balance>& account, const fnd::Operation* operation);
    // On the sum queue: each transaction's balance including itself.
    void setBalanceForTransactionsInNotOrderArray(
        const std::vector<std::shared_ptr<Transaction>>& list,
        const std::shared_ptr<Balance>& account);

protected:
    BalanceTotals() = default;
    ~BalanceTotals() = default;

private:
    BalanceLogic& logic();
};

}  // namespace orv
