/*
 * Adds account balances up into totals and fills in the balance shown after each transaction. The
 * totals before a transaction or at a date are counted per account through getSumForObject,
 * whereas getSumByBalanceType adds figures the accounts already hold. Running balances come in two
 * ways: an ordered list is walked once with a carried sum, and an unordered one is counted
 * transaction by transaction on the sum queue.
 */
#include <memory>
#include <optional>
#include <vector>

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/model/Balance.h"
#include "app/model/BaseModelObject.h"
#include "app/model/Currency.h"
#include "app/model/Transaction.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

// MARK: Totals

double BalanceLogic::getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                             int32_t forType) {
    double total = 0;
    for (const auto& account : activeAccounts(forType, false)) {
        total += BaseModelObject::amountInDefaultCurrency(getSumForObject(account, transaction),
                                                          account->currency().get());
    }
    return total;
}

double BalanceLogic::getSumForDate(fnd::Date date, const std::optional<AccountList>& cashflowArray,
                                   const std::shared_ptr<Currency>& currency) {
    AccountList accounts;
    // A list that is given but empty stays empty and totals 0; the default accounts are used just
    // when no list is passed.
    if (cashflowArray) {
        accounts = *cashflowArray;
    } else {
        accounts = activeAccounts(Balance::kCashFlow, false);
        AccountList cards = activeAccounts(Balance::kCreditCard, false);
        accounts.insert(accounts.end(), cards.begin(), cards.end());
    }
    double total = 0;
    for (const auto& account : accounts) {
        if (!account) {
            continue;
        }
        double sum = getSumForObject(account, date);
        const auto own = account->currency();
        // Without a target currency, or for an account that has none, the sum goes into the total
        // unconverted.
        if (currency && own && !currency->isEqualToCurrency(*own)) {
            sum = currency->convertSum(sum, *own);
        }
        // An account that is not an asset holds what is owed as a positive sum: 500 in an asset
        // and 120 on a liability total 380.
        total += account->isAsset() ? sum : -sum;
    }
    return total;
}

double BalanceLogic::getSumByBalanceType(int32_t balanceType) {
    double total = 0;
    for (const auto& account : activeAccounts(balanceType)) {
        total += account->defaultCurrencySum();
    }
    return total;
}

// MARK: Running balances

void BalanceLogic::setBalanceForTransactionsInArray(
    const std::vector<std::shared_ptr<Transaction>>& list, const std::shared_ptr<Balance>& account,
    const std::shared_ptr<fnd::Operation>& operation) {
    auto cancelled = [&] { return operation && operation->isCancelled(); };
    if (!account || list.empty() || cancelled()) {
        return;
    }
    auto steps = std::dynamic_pointer_cast<AccountSystemTransactions>(transactionLogic());
    // The list must run from newest to oldest, since the walk starts at its back. The loop adds
    // the oldest transaction's own amount, so this start has to leave it out: from 100, steps of
    // +50 and -20 give 150 and then 130.
    double running = getSumForObject(account, list.back());
    for (auto each = list.rbegin(); each != list.rend(); ++each) {
        // A cancelled walk keeps the balances it has already set on the older transactions.
        if (cancelled()) {
            return;
        }
        const auto& transaction = *each;
        if (!transaction) {
            continue;
        }
        if (steps) {
            running += steps->transactionSumForBalance(account, transaction);
        }
        if (account->balanceType() == Balance::kOtherAsset &&
            transaction->transactionTypeIdentifier() == Transaction::kAssetOut &&
            !transaction->isBalanceChange() &&
            transaction->assetsPrimaryKey() == account->primaryKey()) {
            running = 0;  // sold: the asset starts again from nothing
        }
        transaction->setBalance(running);
        transaction->setCalculateBalance(true);
    }
}

void BalanceLogic::setBalanceForTransactionsInNotOrderArray(
    const std::vector<std::shared_ptr<Transaction>>& list,
    const std::shared_ptr<Balance>& account) {
    if (!account || queuesStopped_.load()) {
        return;
    }
    std::weak_ptr<BalanceLogic> weak = std::static_pointer_cast<BalanceLogic>(shared_from_this());
    balanceSumQueue_->addOperationWithBlock([weak, list, account] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        for (const auto& transaction : list) {
            if (!transaction || !self->provider()) {
                continue;
            }
            // With no order to rely on, each transaction gets its own count up to and including
            // itself, which costs a set of queries per transaction. The balances arrive after the
            // caller has returned.
            transaction->setBalance(
                self->getSumForObject(account, transaction, std::nullopt, false, true));
            transaction->setCalculateBalance(true);
        }
    });
}

}  // namespace orv
