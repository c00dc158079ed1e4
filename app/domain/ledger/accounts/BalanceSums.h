#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace orv {

class Balance;
class BalanceLogic;
class Currency;
class Transaction;

// An account's balance counted from its transactions' rows (BalanceSums.cpp): the current one
// in one statement, the one before a transaction or a date term by term, and the figures of a
// whole list in one scan. Stores nothing; part of BalanceLogic, whose rows it reads.
class BalanceSums {
public:
    using AccountList = std::vector<std::shared_ptr<Balance>>;

    // The account's balance (of its cleared transactions with `cleared`) from its registered
    // transactions (class 0 or 3, not deleted), in one statement, rounded to the currency's
    // places. With `isHidden` the deleted opening balances and adjustments count too (hiding
    // marks them deleted). An other asset counts from its latest sale that leaves it (type 4
    // without a balance change) on, the deleted ones too. 0 without an account, for an unknown
    // type or a failure.
    double getSumForObject(const std::shared_ptr<Balance>& account, bool cleared, bool isHidden);
    double getSumForObject(const std::shared_ptr<Balance>& account, bool cleared) {
        return getSumForObject(account, cleared, false);
    }

    // The balance before a transaction or a date, each term summed by a statement of its own
    // (a failed term counts 0), rounded. Before a transaction with `includeTransactions`: what
    // is dated earlier, plus what has its date and was stored no later, itself included;
    // without: only what is dated earlier. An other asset counts from its latest sale that
    // leaves it dated before the cut-off. 0 without an account or without both cut-offs.
    double getSumForObject(const std::shared_ptr<Balance>& account,
                           const std::shared_ptr<Transaction>& beforeTransaction,
                           const std::optional<fnd::Date>& orDate, bool cleared,
                           bool includeTransactions);
    double getSumForObject(const std::shared_ptr<Balance>& account,
                           const std::shared_ptr<Transaction>& beforeTransaction,
                           bool cleared = false) {
        return getSumForObject(account, beforeTransaction, std::nullopt, cleared, false);
    }
    double getSumForObject(const std::shared_ptr<Balance>& account, fnd::Date beforeDate) {
        return getSumForObject(account, nullptr, beforeDate, false, false);
    }

    // The account's balance as it stands: its computed sum once computed, else counted now; 0
    // without an account.
    double getSumForBalance(const std::shared_ptr<Balance>& account);

    // The older form of the current balance, kept for comparison and used by nobody: a
    // statement per term whose sums are added in code (a failed one counts 0), unrounded. For
    // an other asset only its added terms count from the latest sale of any kind (deleted or
    // planned too); its subtracted terms count the whole history.
    double getSumForObjectOld(const std::shared_ptr<Balance>& account, bool cleared, bool isHidden);

    struct AccountFigures {
        double sum = 0;
        double clearedSum = 0;
    };
    // One pass over the rows giving each listed account's balance and cleared balance (the
    // cleared one equal to the balance when the account does not reconcile), each as
    // getSumForObject gives it with the account's own hidden flag; none when the pass fails.
    // Stores nothing.
    std::optional<std::map<std::string, AccountFigures>> calcSumForObjects(
        const AccountList& accounts);

    // An amount of a transaction in `from` (its cash-flow side's currency) as it counts on the
    // account: unchanged in the same currency, else converted by the current rates. Registration,
    // the cleared toggle and the recounts count asset and liability amounts by it alike.
    static double amountInAccountCurrency(double amount, const std::shared_ptr<Currency>& from,
                                          const Balance& account);

protected:
    BalanceSums() = default;
    ~BalanceSums() = default;

    // The balance as counted, or none when the statement fails.
    std::optional<double> countSum(const std::shared_ptr<Balance>& account, bool cleared,
                                   bool isHidden);

private:
    BalanceLogic& logic();
    // The amounts of the statement's rows (the account they are in, the amount) added up in
    // the account's currency; none when the statement fails.
    std::optional<double> sumBySource(const std::string& sql, const std::vector<fnd::Value>& values,
                                      const Balance& account);
    // The currency of the account a transaction's amounts are in ("*": the profile's).
    std::shared_ptr<Currency> currencyOfSource(const std::string& sourceKey);
};

}  // namespace orv
