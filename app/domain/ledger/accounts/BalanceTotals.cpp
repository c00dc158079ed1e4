/*
 * Adds up balances over several accounts and works out the balance shown beside each transaction
 * of a register. Single balances come from getSumForObject on the enclosing BalanceLogic, and this
 * code converts, signs and sums them. An ordered register needs one such count and then walks the
 * list by steps, while an unordered list needs a count per transaction and is handled on a queue.
 */
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceTotals.h"
#include "app/core/model/Balance.h"
#include "app/core/model/BaseModelObject.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

// The cast holds only because this object is always the base part of a BalanceLogic; the protected
// constructor keeps it from being created alone.
BalanceLogic& BalanceTotals::logic() {
    return static_cast<BalanceLogic&>(*this);
}

// MARK: Totals

double BalanceTotals::getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                              int32_t forType) {
    double total = 0;
    for (const auto& account : logic().activeAccounts(forType, false)) {
        // No sign is applied by kind of account, so debts add up as positive amounts here, unlike
        // in getSumForDate.
        total += BaseModelObject::amountInDefaultCurrency(
            logic().getSumForObject(account, transaction), account->currency().get());
    }
    return total;
}

double BalanceTotals::getSumForDate(fnd::Date date, const std::optional<AccountList>& cashflowArray,
                                    const std::shared_ptr<Currency>& currency) {
    AccountList accounts;
    // An empty list is still a list and gives 0; only a missing one selects the default accounts.
    if (cashflowArray) {
        accounts = *cashflowArray;
    } else {
        accounts = logic().activeAccounts(Balance::kCashFlow, false);
        AccountList cards = logic().activeAccounts(Balance::kCreditCard, false);
        accounts.insert(accounts.end(), cards.begin(), cards.end());
    }
    double total = 0;
    for (const auto& account : accounts) {
        if (!account) {
            continue;
        }
        double sum = logic().getSumForObject(account, date);
        const auto own = account->currency();
        // If either currency is missing the amount goes in unconverted, so without a target
        // currency amounts in different currencies are added as they are.
        if (currency && own && !currency->isEqualToCurrency(*own)) {
            sum = currency->convertSum(sum, *own);
        }
        // A debt is counted as a positive balance, so it is subtracted: 500 in cash and 150 owed
        // on a card give 350.
        total += account->isAsset() ? sum : -sum;
    }
    return total;
}

double BalanceTotals::getSumByBalanceType(int32_t balanceType) {
    double total = 0;
    for (const auto& account : logic().activeAccounts(balanceType)) {
        total += account->defaultCurrencySum();
    }
    return total;
}

// MARK: Running balances

void BalanceTotals::setBalanceForTransactionsInArray(
    const std::vector<std::shared_ptr<Transaction>>& list, const std::shared_ptr<Balance>& account,
    const std::shared_ptr<fnd::Operation>& operation) {
    // All values are computed before the first is written, so a cancelled walk leaves every
    // transaction untouched.
    const auto values = runningBalancesForTransactionsInArray(list, account, operation.get());
    if (!values) {
        return;
    }
    for (size_t index = 0; index < list.size(); ++index) {
        if (list[index]) {
            list[index]->setBalance((*values)[index]);
            list[index]->setCalculateBalance(true);
        }
    }
}

std::optional<std::vector<double>> BalanceTotals::runningBalancesForTransactionsInArray(
    const std::vector<std::shared_ptr<Transaction>>& list, const std::shared_ptr<Balance>& account,
    const fnd::Operation* operation) {
    // Without an operation the walk cannot be cancelled.
    auto cancelled = [&] { return operation && operation->isCancelled(); };
    if (!account || cancelled()) {
        return std::nullopt;
    }
    std::vector<double> values(list.size(), 0.0);
    if (list.empty()) {
        return values;
    }
    // If the transaction logic does not offer this interface, no steps are added and the rows keep
    // the starting balance, apart from the reset at a sale.
    auto steps = std::dynamic_pointer_cast<AccountSystemTransactions>(logic().transactionLogic());
    // The oldest listed row may be empty: the walk starts from the oldest real one.
    auto oldest = std::find_if(list.rbegin(), list.rend(), [](const auto& t) { return bool(t); });
    if (oldest == list.rend()) {
        return values;
    }
    double running = logic().getSumForObject(account, *oldest);
    // The index is tested before it is decremented, so the unsigned counter reaches element 0 and
    // stops without wrapping.
    for (size_t index = list.size(); index-- > 0;) {
        if (cancelled()) {
            return std::nullopt;
        }
        const auto& transaction = list[index];
        if (!transaction) {
            // An empty element keeps its slot, so the values stay aligned with the list, and
            // repeats the balance of the older row.
            values[index] = running;
            continue;
        }
        if (steps) {
            running += steps->transactionSumForBalance(account, transaction);
        }
        // This must follow the step, so that the sale's own row shows 0. A purchase of 300, the
        // sale and a purchase of 70 give 300, 0 and 70 from the oldest on.
        if (account->balanceType() == Balance::kOtherAsset &&
            transaction->transactionTypeIdentifier() == Transaction::kAssetOut &&
            !transaction->isBalanceChange() &&
            transaction->assetsPrimaryKey() == account->primaryKey()) {
            running = 0;  // sold: the asset starts again from nothing
        }
        values[index] = running;
    }
    return values;
}

void BalanceTotals::setBalanceForTransactionsInNotOrderArray(
    const std::vector<std::shared_ptr<Transaction>>& list,
    const std::shared_ptr<Balance>& account) {
    if (!account || logic().queuesStopped_.load()) {
        return;
    }
    // The queued block holds only a weak reference, so waiting work does not keep the logic alive;
    // the list and account are copied in and do stay alive.
    std::weak_ptr<BalanceLogic> weak =
        std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
    logic().balanceSumQueue_->addOperationWithBlock([weak, list, account] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        for (const auto& transaction : list) {
            if (!transaction || !self->provider()) {
                continue;
            }
            // Each balance is counted from the rows by itself, so the order of the list does not
            // matter.
            transaction->setBalance(
                self->getSumForObject(account, transaction, std::nullopt, false, true));
            transaction->setCalculateBalance(true);
        }
    });
}

}  // namespace orv
