// TransactionLogic: what one transaction changes on an account, sums and counts of lists, the
// day lists and the paid form of a planned transaction.

#include <initializer_list>
#include <mutex>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_sums {

// A linear scan is enough here, since the sets passed in hold at most eight kinds; an empty set
// gives false.
bool isOneOf(int32_t type, std::initializer_list<int32_t> types) {
    for (int32_t candidate : types) {
        if (candidate == type) {
            return true;
        }
    }
    return false;
}

// Incomes, expenses and the asset and liability kinds: what the list sums and counts.
bool isCountedType(int32_t type) {
    // Transfers, opening balances and balance adjustments are left out, so moving money between
    // accounts or setting a balance does not change a list's sum or count.
    return isOneOf(type, {Transaction::kExpense, Transaction::kIncome, Transaction::kAssetIn,
                          Transaction::kAssetOut, Transaction::kLiabilityGrows,
                          Transaction::kLiabilityPayment});
}

// The transactions of the list that its sum and count take.
TransactionLogic::TransactionList countedOf(const TransactionLogic::TransactionList& list) {
    // Null entries are dropped together with the uncounted kinds, so callers can use each kept
    // pointer without checking it. Order and duplicates are kept.
    TransactionLogic::TransactionList counted;
    for (const auto& transaction : list) {
        if (transaction && isCountedType(transaction->transactionTypeIdentifier())) {
            counted.push_back(transaction);
        }
    }
    return counted;
}

// The signed amount `t` moves the account by in each role, for the account's balance type.
double sourceChange(int32_t balanceType, const Transaction& t) {
    // The kinds by number: 0 expense, 1 income, 2 transfer, 3 asset in, 4 asset out, 5 liability
    // grows, 6 liability payment, 7 opening balance, 8 balance adjustment. A kind that no case
    // lists for the balance type leaves the account unchanged.
    const int32_t type = t.transactionTypeIdentifier();
    switch (balanceType) {
        case Balance::kCashFlow:
            if (isOneOf(type, {1, 4, 5, 7, 8})) {
                return t.sum();
            }
            return isOneOf(type, {0, 2, 3, 6}) ? -t.sum() : 0;
        case Balance::kCreditCard:
            // A card's balance is a debt, so spending raises it and incoming money lowers it: an
            // expense of 50 gives +50, an income of 7 gives -7. Kinds 7 and 8 set the balance
            // itself and keep their own sign on every balance type.
            if (isOneOf(type, {0, 2, 3, 6, 7, 8})) {
                return t.sum();
            }
            return isOneOf(type, {1, 4, 5}) ? -t.sum() : 0;
        case Balance::kOtherAsset:
            if (isOneOf(type, {7, 8})) {
                return t.sum();
            }
            // Purchases and sales reach an asset through its assets role in assetChange, not here;
            // otherwise one that names the asset in both roles would count twice.
            return type == Transaction::kTransfer ? -t.sum() : 0;
        case Balance::kOtherLiability:
            // A transfer out of a liability is borrowing more, so it raises the debt by the sum.
            return isOneOf(type, {2, 7, 8}) ? t.sum() : 0;
        default:
            return 0;
    }
}

// The receiving side of a transfer. It uses secondSum, the amount that arrives, which may differ
// from the amount sent, for example across currencies. Money held grows by it, a debt shrinks by
// it.
double destinationChange(int32_t balanceType, const Transaction& t) {
    if (t.transactionTypeIdentifier() != Transaction::kTransfer) {
        return 0;
    }
    switch (balanceType) {
        case Balance::kCashFlow:
        case Balance::kOtherAsset:
            return t.secondSum();
        case Balance::kCreditCard:
        case Balance::kOtherLiability:
            return -t.secondSum();
        default:
            return 0;
    }
}

double assetChange(int32_t balanceType, const Transaction& t) {
    // Without the balance-change flag, a purchase or sale moves the cash side and leaves the
    // asset's own value as it was.
    if (balanceType != Balance::kOtherAsset || !t.isBalanceChange()) {
        return 0;
    }
    switch (t.transactionTypeIdentifier()) {
        case Transaction::kAssetIn:
            return t.sum();
        case Transaction::kAssetOut:
            return -t.sum();
        default:
            return 0;
    }
}

double liabilityChange(int32_t balanceType, const Transaction& t) {
    if (balanceType != Balance::kCreditCard && balanceType != Balance::kOtherLiability) {
        return 0;
    }
    // The flag matters for a growing debt but not for a payment, which reduces the debt whether it
    // is set or not. With principal 80 and extra payment 20 out of a sum of 105, the debt changes
    // by -100.
    switch (t.transactionTypeIdentifier()) {
        case Transaction::kLiabilityGrows:
            return t.isBalanceChange() ? t.sum() : 0;
        case Transaction::kLiabilityPayment:
            // Only the principal and the extra payment reduce the debt; the interest does not.
            return -(t.principal() + t.extraPayment());
        default:
            return 0;
    }
}

// A once-only rule for a transaction paid on its own.
std::shared_ptr<Periodicity> paidOnceRule() {
    auto rule = Periodicity::create();
    rule->setPeriodicityType(0);
    rule->setCount(1);
    return rule;
}

}  // namespace transaction_sums

namespace tsums = transaction_sums;

double TransactionLogic::transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                                  const std::shared_ptr<Transaction>& transaction) {
    // A missing account or transaction counts as no change, so totals over lists need no check of
    // their own.
    if (!account || !transaction) {
        return 0;
    }
    const std::string& key = account->primaryKey();
    const int32_t balanceType = account->balanceType();
    const Transaction& t = *transaction;
    double change = 0;
    // A transaction counts once for every role in which it names the account.
    if (t.cashFlowPrimaryKey() == key) {
        // The roles are added rather than chosen between: a transfer of 30 out and 25 in that
        // names one account on both sides gives -30 + 25 = -5. These two amounts are taken
        // unconverted, as sums already in the account's own currency.
        change += tsums::sourceChange(balanceType, t);
    }
    if (t.secondCashFlowPrimaryKey() == key) {
        change += tsums::destinationChange(balanceType, t);
    }
    // An asset's or liability's own change is in the cash-flow side's currency.
    if (t.assetsPrimaryKey() == key) {
        change += BalanceLogic::amountInAccountCurrency(tsums::assetChange(balanceType, t),
                                                        t.currency(), *account);
    }
    if (t.liabilitiesPrimaryKey() == key) {
        change += BalanceLogic::amountInAccountCurrency(tsums::liabilityChange(balanceType, t),
                                                        t.currency(), *account);
    }
    return change;
}

double TransactionLogic::transactionSumForBalanceType(
    int32_t balanceType, const std::shared_ptr<Transaction>& transaction) {
    // The accounts come from the provider's BalanceLogic; if either is unavailable the answer is
    // 0, the same as for no change.
    auto owner = provider();
    auto accounts = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!accounts || !transaction) {
        return 0;
    }
    double total = 0;
    for (const auto& account : accounts->getArrayByBalanceType(balanceType, false)) {
        // Each account's change is converted before it is added, as accounts of one type can have
        // different currencies. At a rate of 2 dollars to the euro, 100 euros out and 200 dollars
        // in give -100 + 100 = 0.
        total += BaseModelObject::amountInDefaultCurrency(
            transactionSumForBalance(account, transaction), account->currency().get());
    }
    return total;
}

double TransactionLogic::sumTransaction(const TransactionList& transactions) {
    double total = 0;
    for (const auto& transaction : tsums::countedOf(transactions)) {
        // Amounts are added without regard to direction: an income of 10 and an expense of 10 give
        // 20. Every amount is in the default currency, so they can be added together.
        total += transaction->defaultCurrencySum();
    }
    return total;
}

int64_t TransactionLogic::countTransaction(const TransactionList& transactions) {
    // Uses the same filter as sumTransaction, so sum and count describe the same transactions.
    return static_cast<int64_t>(tsums::countedOf(transactions).size());
}

TransactionLogic::TransactionList TransactionLogic::todayTransactions() {
    // The window is half-open: the first second of today belongs to it, the first second of
    // tomorrow does not. The values are bound by position and must stay in the order of the
    // question marks.
    return transactionsOf(
        "SELECT * FROM `transactions` WHERE (`transactionClassType` = ? OR "
        "`transactionClassType` = ?) AND (`transactionType` <> ? AND `transactionType` <> ? ) "
        "AND `isDeleted` = 0 AND `date` >= ? AND `date` < ? ORDER BY `date` DESC",
        {fnd::Value(Transaction::kClassRegistered), fnd::Value(Transaction::kClassImported),
         fnd::Value(Transaction::kOpeningBalance), fnd::Value(Transaction::kBalanceAdjustment),
         fnd::Value(OVDateBounds::today().timeIntervalSince1970()),
         fnd::Value(OVDateBounds::tomorrow().timeIntervalSince1970())},
        true);
}

TransactionLogic::TransactionList TransactionLogic::lastPaidTransactions(int64_t limit) {
    // Not under getTransactionLock: writers take it inside their savepoints, after the
    // connection lock this statement takes.
    return transactionsOf(
        "SELECT * FROM `transactions` WHERE (`transactionClassType` = ? OR "
        "`transactionClassType` = ?) AND (`transactionType` = ? OR `transactionType` = ? ) AND "
        "`isDeleted` = 0 AND `date` >= ? ORDER BY `date` DESC LIMIT ?",
        {fnd::Value(Transaction::kClassRegistered), fnd::Value(Transaction::kClassImported),
         fnd::Value(Transaction::kExpense), fnd::Value(Transaction::kIncome),
         fnd::Value(OVDateBounds::today().timeIntervalSince1970()), fnd::Value(limit)},
        true);
}

// Rewrites `paid` in place, measured against `old`, and leaves saving to the caller. In the
// branches that adopt the key of `old`, true means `paid` now stands for that row; false after a
// newly generated key means a new row. Null gives false.
bool TransactionLogic::paidTransaction(const std::shared_ptr<Transaction>& paid,
                                       const Transaction& old) {
    if (!paid) {
        return false;
    }
    Transaction& p = *paid;
    const bool oldRegistered = old.transactionClassType() == Transaction::kClassRegistered;
    if (p.transactionClassType() != Transaction::kClassRegistered) {
        if (!oldRegistered) {
            // A new registered occurrence of the old transaction's plan.
            p.setPlanPrimaryKey(old.planPrimaryKey());
            p.setPrimaryKey(BaseObject::generateNewPrimaryKey());
            p.setPeriodicity(tsums::paidOnceRule());
            p.setTransactionClassType(Transaction::kClassRegistered);
            return false;
        }
        // The key goes first because reloadObject reads the row the object's key names; the values
        // set before are replaced by the stored ones.
        p.setPrimaryKey(old.primaryKey());
        reloadObject(paid);
        return true;
    }
    if (p.hasPlanTransaction()) {
        // Kept before the key is overwritten; the once-only branch below links back to it.
        const std::string ownKey = p.primaryKey();
        // The plan master's stored values, as a new row of that plan.
        p.setPrimaryKey(p.planPrimaryKey().value_or(std::string()));
        reloadObject(paid);
        // At this point the object carries the master's key. It becomes the plan link, and a new
        // key follows at once so that a later save cannot land on the master's row.
        p.setPlanPrimaryKey(p.primaryKey());
        p.setPrimaryKey(BaseObject::generateNewPrimaryKey());
        // Set after the reload, which would replace it, and before the end-date check, which
        // compares it.
        p.setDate(oldRegistered ? old.planDate() : old.date());
        if (old.transactionClassType() == Transaction::kClassPlanned ||
            old.transactionClassType() == Transaction::kClassAutomatic) {
            p.setPrimaryKey(old.planPrimaryKey().value_or(std::string()));
            reloadObject(paid);
            // The reload brought the values of the plan of `old`; key, plan link and both dates
            // are put back to those of the occurrence it stands for.
            p.setPrimaryKey(old.primaryKey());
            p.setPlanPrimaryKey(old.planPrimaryKey());
            p.setPlanDate(old.planDate());
            p.setDate(old.date());
            return true;
        }
        const auto rule = p.periodicity();
        // Strictly before: a plan ending exactly on the new date still counts as running, and so
        // does one without an end date.
        const bool endedBefore =
            rule && rule->endDate() && p.date() &&
            rule->endDate()->timeIntervalSince1970() < p.date()->timeIntervalSince1970();
        if (p.transactionClassType() == Transaction::kClassAutomatic || endedBefore) {
            p.setPrimaryKey(BaseObject::generateNewPrimaryKey());
            p.setTransactionClassType(Transaction::kClassPlanned);
            // Replaces the plan's own rule that came with the reload; keeping it would make this
            // single transaction repeat.
            p.setPeriodicity(tsums::paidOnceRule());
            p.setPlanPrimaryKey(ownKey);
            return false;
        }
    }
    // Reached with no plan link or with a plan still running. After the reload the class is the
    // plan's, so a planned master against a registered `old` gives false.
    return p.transactionClassType() == old.transactionClassType();
}

}  // namespace orv
