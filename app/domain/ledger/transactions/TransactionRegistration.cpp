/*
 * Moves the figures of accounts when a ledger transaction is added, edited or deleted. Register
 * and unregister calls go through moveFigures, which acts at once or waits for the outermost
 * savepoint to commit, then lets a BalanceRegistrar change sums and cleared sums under the
 * accounts' figures locks. The write methods tie these moves to the row: an add writes the row
 * first and registers after, while a delete, and an edit when asked to, takes the figures off
 * first and puts a copy back if the write fails. Other assets are recounted from their rows, so
 * unregistering notes their keys in a shared, mutex-guarded set that a recount after the write
 * drains. A figures change stays open over these sequences because rows and figures disagree in
 * between.
 */
#include <memory>
#include <string>
#include <utility>

#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace transaction_registration {

// The direction in which a type moves its cash-flow account: money out (0, 3, 6) lowers a
// cash-flow account and raises what a card or another account keeps; money in (1, 4, 5) the
// other way; the system types (7, 8) always add.
double cashFlowSign(int32_t type, int32_t balanceType) {
    // An expense of 40 counts as -40 on a cash-flow account and as +40 on a credit card, where the
    // sum is what is owed.
    switch (type) {
        case Transaction::kExpense:
        case Transaction::kAssetIn:
        case Transaction::kLiabilityPayment:
            return balanceType == Balance::kCashFlow ? -1 : 1;
        case Transaction::kIncome:
        case Transaction::kAssetOut:
        case Transaction::kLiabilityGrows:
            return balanceType == Balance::kCashFlow ? 1 : -1;
        case Transaction::kOpeningBalance:
        case Transaction::kBalanceAdjustment:
            return 1;
        default:
            // Transfers land here too, as their two sides need separate signs: moveTransfer and
            // changeCashFlow work those out with keepsDebt.
            return 0;
    }
}

// A transfer is split by liability: what leaves a card or a loan raises what is owed.
bool keepsDebt(int32_t balanceType) {
    return balanceType == Balance::kCreditCard || balanceType == Balance::kOtherLiability;
}

// Applies one transaction to the figures of its accounts, or takes it off again. Every figure
// change holds the account's figures lock; the accounts are the shared records of the account
// logic.
class BalanceRegistrar {
public:
    BalanceRegistrar(BalanceLogic& balances, const std::shared_ptr<Transaction>& transaction,
                     bool sendICloud)
        : balances_(balances),
          transaction_(transaction),
          t_(*transaction),
          sendICloud_(sendICloud),
          cashFlow_(balances.sharedAccount(t_.cashFlowPrimaryKey())),
          type_(t_.transactionTypeIdentifier()),
          cleared_(t_.isCleared()) {}

    // In the cases with two accounts, the cash-flow side and the asset or liability are locked one
    // after the other, in separate scopes. The transfer is the exception and locks both together.
    void registerFigures() {
        switch (type_) {
            case Transaction::kExpense:
            case Transaction::kIncome:
                moveCashFlow(1);
                break;
            case Transaction::kTransfer:
                moveTransfer(1);
                break;
            case Transaction::kAssetIn:
                moveCashFlow(1);
                // Without a balance change the asset keeps its sum, and the cash-flow side alone
                // moves.
                if (auto asset = account(t_.assetsPrimaryKey()); asset && t_.isBalanceChange()) {
                    AccountFiguresLock lock(balances_, asset.get());
                    asset->setSum(asset->sum() + inAccount(*asset, t_.sum()));
                    // The recount has the last word: its result replaces the sum set just above.
                    // It needs the transaction's row to be written already, which is why the write
                    // methods register after the write.
                    asset->setSum(recount(asset));
                }
                break;
            case Transaction::kAssetOut:
                if (auto asset = account(t_.assetsPrimaryKey())) {
                    AccountFiguresLock lock(balances_, asset.get());
                    if (!t_.isBalanceChange()) {
                        // Sold off: the asset closes.
                        save(asset);
                        report(balances_.hideObject(asset), "closing a sold asset");
                    } else {
                        // A sale that is a balance change leaves the asset open and lowers it by
                        // the amount in the asset's own currency.
                        asset->setSum(asset->sum() - inAccount(*asset, t_.sum()));
                    }
                    asset->setSum(recount(asset));
                }
                moveCashFlow(1);
                break;
            case Transaction::kLiabilityGrows:
                moveCashFlow(1);
                if (auto liability = account(t_.liabilitiesPrimaryKey())) {
                    AccountFiguresLock lock(balances_, liability.get());
                    if (t_.isBalanceChange()) {
                        move(*liability, inAccount(*liability, t_.sum()));
                    }
                    // Runs outside the balance-change test, so a closed liability whose sum is
                    // already above zero opens again even when this transaction leaves that sum
                    // alone.
                    reopenIfNeeded(liability);
                }
                break;
            case Transaction::kLiabilityPayment:
                moveCashFlow(1);
                if (auto liability = account(t_.liabilitiesPrimaryKey())) {
                    AccountFiguresLock lock(balances_, liability.get());
                    // The debt falls by principal plus extra payment, while the cash-flow side
                    // moves by the whole sum. With a sum of 500, a principal of 400 and an extra
                    // payment of 50, a cash-flow account loses 500 and the liability 450.
                    move(*liability, -inAccount(*liability, t_.principal() + t_.extraPayment()));
                    // The debt is the running sum for a liability that calculates its sum.
                    // Otherwise it is counted afresh, just for the test below, and is not stored
                    // on the account.
                    const double debt =
                        liability->calculateSum()
                            ? liability->sum()
                            : balances_.getSumForObject(liability, false, liability->isHidden());
                    // An overpaid loan, with a debt below zero, closes just like one paid to
                    // exactly zero.
                    if (debt <= 0 && liability->balanceType() != Balance::kCreditCard) {
                        // Paid off: the loan closes (a card stays).
                        save(liability);
                        report(balances_.hideObject(liability), "closing a paid-off liability");
                    }
                    reopenIfNeeded(liability);
                }
                break;
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                if (cashFlow_) {
                    AccountFiguresLock lock(balances_, cashFlow_.get());
                    // The sum is added with its own sign, without cashFlowSign: an adjustment of
                    // -25 lowers the account by 25, whatever its kind.
                    move(*cashFlow_, t_.sum());
                    if (cashFlow_->balanceType() == Balance::kOtherAsset) {
                        cashFlow_->setSum(recount(cashFlow_));
                    }
                }
                break;
            default:
                break;
        }
    }

    // Takes off what registerFigures put on, by adding the opposite amounts. Other assets are not
    // recounted here: in an edit or a delete that runs at once the row has not changed yet, so a
    // recount would still include it. moveFigures notes those accounts instead.
    void unregisterFigures() {
        switch (type_) {
            case Transaction::kExpense:
            case Transaction::kIncome:
                moveCashFlow(-1);
                break;
            case Transaction::kTransfer:
                moveTransfer(-1);
                break;
            case Transaction::kAssetIn:
                if (auto asset = account(t_.assetsPrimaryKey()); asset && t_.isBalanceChange()) {
                    AccountFiguresLock lock(balances_, asset.get());
                    asset->setSum(asset->sum() - inAccount(*asset, t_.sum()));
                }
                moveCashFlow(-1);
                break;
            case Transaction::kAssetOut:
                if (auto asset = account(t_.assetsPrimaryKey())) {
                    AccountFiguresLock lock(balances_, asset.get());
                    // A sale may have closed the asset, so it is opened again before its sum is
                    // put back.
                    if (asset->isDeleted()) {
                        report(balances_.restoreObject(asset), "reopening a sold asset");
                    }
                    if (!t_.isBalanceChange()) {
                        // Back to what it was worth before the sale.
                        asset->setSum(balances_.getSumForObject(asset, transaction_));
                    } else {
                        asset->setSum(asset->sum() + inAccount(*asset, t_.sum()));
                    }
                }
                moveCashFlow(-1);
                break;
            case Transaction::kLiabilityGrows:
                moveCashFlow(-1);
                if (auto liability = account(t_.liabilitiesPrimaryKey())) {
                    AccountFiguresLock lock(balances_, liability.get());
                    if (t_.isBalanceChange()) {
                        move(*liability, -inAccount(*liability, t_.sum()));
                    }
                    reopenIfNeeded(liability);
                }
                break;
            case Transaction::kLiabilityPayment: {
                auto liability = account(t_.liabilitiesPrimaryKey());
                if (liability) {
                    AccountFiguresLock lock(balances_, liability.get());
                    // The sum alone is restored under this lock; the cleared sum follows at the
                    // end of the case under its own conditions.
                    liability->setSum(liability->sum() +
                                      inAccount(*liability, t_.principal() + t_.extraPayment()));
                    // Opens a closed liability whatever its sum, unlike reopenIfNeeded, which asks
                    // for a sum above zero.
                    if (liability->isDeleted()) {
                        report(balances_.restoreObject(liability), "reopening a liability");
                        save(liability);
                    }
                }
                // The liability's lock has been let go by now, so it is not held while
                // moveCashFlow takes the cash-flow account's lock. The cleared sum below takes the
                // liability's lock anew.
                moveCashFlow(-1);
                if (liability && liability->isCashAccount() && liability->useReconcile() &&
                    cleared_) {
                    AccountFiguresLock lock(balances_, liability.get());
                    liability->setClearedSum(
                        liability->clearedSum() +
                        inAccount(*liability, t_.principal() + t_.extraPayment()));
                }
                break;
            }
            case Transaction::kOpeningBalance:
            case Transaction::kBalanceAdjustment:
                if (cashFlow_) {
                    AccountFiguresLock lock(balances_, cashFlow_.get());
                    move(*cashFlow_, -t_.sum());
                }
                break;
            default:
                break;
        }
    }

private:
    // Callers test the result for null: an account that is not found leaves its side unmoved while
    // the other side still moves.
    std::shared_ptr<Balance> account(const std::string& key) const {
        return balances_.sharedAccount(key);
    }

    // An amount of the transaction (in its cash-flow side's currency) as it counts on an asset
    // or a liability: the recounts count it the same way.
    double inAccount(const Balance& account, double amount) const {
        return BalanceLogic::amountInAccountCurrency(amount, t_.currency(), account);
    }

    // The sum, and the cleared sum when the account keeps reconciliation and the transaction
    // is cleared. The caller holds the account's lock.
    void move(Balance& account, double amount) const {
        // With a sum of 200 and a cleared sum of 150 on a reconciled account, an amount of -30
        // gives 170 and 120 if the transaction is cleared, and 170 and 150 if not.
        account.setSum(account.sum() + amount);
        if (cleared_ && account.useReconcile()) {
            account.setClearedSum(account.clearedSum() + amount);
        }
    }

    void moveCashFlow(double direction) {
        if (!cashFlow_) {
            return;
        }
        AccountFiguresLock lock(balances_, cashFlow_.get());
        // The direction is 1 to register and -1 to take off. Undoing an expense of 40 on a
        // cash-flow account gives -1 * -1 * 40, so 40 comes back.
        move(*cashFlow_, direction * cashFlowSign(type_, cashFlow_->balanceType()) * t_.sum());
    }

    void moveTransfer(double direction) {
        auto destination = account(t_.secondCashFlowPrimaryKey());
        // Both accounts go into one lock object, so the two sides change together and no other
        // holder of these locks sees the money gone from one and not yet on the other.
        AccountFiguresLock lock(balances_, cashFlow_.get(), destination.get());
        if (cashFlow_) {
            // Paying 100 from a cash-flow account to a card moves the source by -100 and the card
            // by -100 too, since the debt falls. Drawing 100 from a card moves the card by +100.
            const double sign = keepsDebt(cashFlow_->balanceType()) ? 1 : -1;
            move(*cashFlow_, direction * sign * t_.sum());
        }
        if (destination) {
            const double sign = keepsDebt(destination->balanceType()) ? -1 : 1;
            // The destination moves by secondSum(), its own amount, which may differ from what
            // left the source.
            move(*destination, direction * sign * t_.secondSum());
        }
        // When taking off, the row may still be there, so the recount is left to
        // noteAssetsToRecount and recountNotedAssets.
        if (direction < 0) {
            return;
        }
        // An other asset is worth what its rows say.
        for (const auto& side : {cashFlow_, destination}) {
            if (side && side->balanceType() == Balance::kOtherAsset) {
                side->setSum(recount(side));
            }
        }
    }

    // Returns the figure without storing it; the callers set it while they hold the account's
    // lock.
    double recount(const std::shared_ptr<Balance>& account) const {
        return balances_.getSumForObject(account, false);
    }

    // A liability with something owed again that was closed opens again (never a card).
    void reopenIfNeeded(const std::shared_ptr<Balance>& liability) {
        // A loan paid down to zero or below fails the first test and stays closed.
        if (liability->sum() > 0 && liability->balanceType() != Balance::kCreditCard &&
            liability->isDeleted()) {
            report(balances_.restoreObject(liability), "reopening a liability");
            save(liability);
        }
    }

    // Writes the account's row without a journal entry or observers.
    void save(const std::shared_ptr<Balance>& account) {
        report(balances_.editObject(account, {.editSync = false,
                                              .perform = false,
                                              .sendICloud = sendICloud_}),
               "saving an account");
    }

    void report(const fnd::Status& status, const char* what) const {
        // A failure is logged and goes no further: the steps after it still run, and the code that
        // asked for the registration is not told.
        if (!status.ok()) {
            OV_LOG_WARN(std::string("TransactionLogic: ") + what + " of '" + t_.primaryKey() +
                        "' failed");
        }
    }

    // Members are initialised in the order declared here, not in that of the constructor's list.
    // t_ must stay ahead of cashFlow_, type_ and cleared_, which are read from it.
    BalanceLogic& balances_;
    // A reference to the caller's pointer, not a share in it, so a registrar must not outlive the
    // call that made it.
    const std::shared_ptr<Transaction>& transaction_;
    const Transaction& t_;
    const bool sendICloud_;
    // Null when the transaction's cash-flow account is not found, so it is tested before use.
    const std::shared_ptr<Balance> cashFlow_;
    const int32_t type_;
    const bool cleared_;
};

// A frozen copy of what is registered now, for a change that waits for a commit or must be
// put back.
std::shared_ptr<Transaction> registeredCopy(const std::shared_ptr<Transaction>& transaction) {
    // If the copy is not a Transaction, the original is returned, and later changes to it then
    // show through.
    auto copy = std::dynamic_pointer_cast<Transaction>(transaction->copyObject());
    return copy ? copy : transaction;
}

// Registers (or unregisters) the transaction now, or, with a savepoint open on this thread,
// a copy of it as it is now once the outermost savepoint commits: account locks rank before
// the connection lock this thread holds. A rollback drops it. A transaction its caller leaves
// unchanged until then is registered itself, without the copy.
void moveFigures(TransactionLogic& logic, const std::shared_ptr<Transaction>& transaction,
                 bool sendICloud, bool registering,
                 bool unchangedUntilCommit = false) {
    auto owner = logic.provider();
    if (!transaction || !owner) {
        return;
    }
    if (owner->inTransactionOnThisThread()) {
        // The callback holds the logic weakly, so a waiting change does not keep it alive; if it
        // is gone by the commit, the figures are not moved. The figures change is held by a shared
        // pointer inside the callback and so lasts as long as the callback does.
        std::weak_ptr<TransactionLogic> weak =
            std::static_pointer_cast<TransactionLogic>(logic.shared_from_this());
        // Rows and figures disagree from now until the figures move (or the change is dropped
        // with a rollback): recounts wait meanwhile.
        auto change =
            std::make_shared<BalanceLogic::FiguresChange>(BalanceLogic::beginFiguresChange(owner));
        // The copy is taken now because the caller may alter the transaction before the commit,
        // and the figures must move by the amounts it had at this call.
        auto frozen = unchangedUntilCommit ? transaction : registeredCopy(transaction);
        ledger_statements::afterCommit(owner, [weak, frozen = std::move(frozen),
                                               sendICloud, registering, change] {
            if (auto self = weak.lock()) {
                // Goes through moveFigures again, so the savepoint test is made anew when the
                // callback runs.
                moveFigures(*self, frozen, sendICloud, registering);
            }
        });
        return;
    }
    const auto change = BalanceLogic::beginFiguresChange(owner);
    if (registering) {
        logic.changeRegisteredBalance(transaction, {.sendICloud = sendICloud});
        // Registering comes after the row is written, so assets noted by an earlier unregistering
        // can now be counted.
        logic.recountNotedAssets();
    } else {
        logic.changeUnregisteredBalance(transaction, {.sendICloud = sendICloud});
        // Noted but not counted yet: the row may still be in place, and counting it would bring
        // back the amount just taken off.
        logic.noteAssetsToRecount(*transaction);
    }
}

}  // namespace transaction_registration

namespace treg = transaction_registration;

// MARK: Registration

void TransactionLogic::registerTransaction(const TransactionPtr& transaction, bool withSendICloud) {
    // With a savepoint open on this thread, this returns before the figures have moved, so sums
    // read right after it may still be the old ones. The same holds for unregisterTransaction.
    treg::moveFigures(*this, transaction, withSendICloud, true);
}

void TransactionLogic::unregisterTransaction(const TransactionPtr& transaction,
                                             bool withSendICloud) {
    treg::moveFigures(*this, transaction, withSendICloud, false);
}

// Moves the figures at once, with no savepoint test and no figures change of its own. moveFigures
// sees to both, so a direct caller must do so itself.
void TransactionLogic::changeRegisteredBalance(const TransactionPtr& transaction,
                                               const WriteOptions& options) {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!transaction || !balances) {
        return;
    }
    treg::BalanceRegistrar(*balances, transaction, options.sendsICloud()).registerFigures();
}

void TransactionLogic::changeUnregisteredBalance(const TransactionPtr& transaction,
                                                 const WriteOptions& options) {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!transaction || !balances) {
        return;
    }
    treg::BalanceRegistrar(*balances, transaction, options.sendsICloud()).unregisterFigures();
}

// Works out the signed change a transaction makes without applying it, using the same signs as the
// registrar.
double TransactionLogic::changeCashFlow(const std::shared_ptr<Balance>& account,
                                        const TransactionPtr& transaction) const {
    if (!transaction) {
        return 0;
    }
    const int32_t type = transaction->transactionTypeIdentifier();
    if (type == Transaction::kTransfer) {
        double change = 0;
        if (!account) {
            return change;
        }
        // Accounts are compared by pointer, so the caller must pass the very record the
        // transaction returns, not a copy of it.
        if (account == transaction->cashFlow()) {
            change +=
                treg::keepsDebt(account->balanceType()) ? transaction->sum() : -transaction->sum();
        }
        // Not an else: an account on both sides gets both changes, so a transfer of 100 from a
        // cash-flow account to itself gives -100 + 100 = 0.
        if (account == transaction->secondCashFlow()) {
            change += treg::keepsDebt(account->balanceType()) ? -transaction->secondSum()
                                                              : transaction->secondSum();
        }
        return change;
    }
    // The cash-flow side's change, whichever account is asked about; no cash-flow account
    // counts as a cash-flow kind.
    const auto cashFlow = transaction->cashFlow();
    const int32_t balanceType = cashFlow ? cashFlow->balanceType() : Balance::kCashFlow;
    return treg::cashFlowSign(type, balanceType) * transaction->sum();
}

// MARK: Writes with registration

void TransactionLogic::noticeObservers() {
    if (auto journal = journalLogic()) {
        journal->commitQueue().notice(std::static_pointer_cast<BaseLogic>(shared_from_this()));
    } else {
        perform();
    }
}

fnd::Status TransactionLogic::addWithRegisteredObject(const TransactionPtr& transaction,
                                                      const WriteOptions& options) {
    // From before the row commits until it is registered.
    const auto change = BalanceLogic::beginFiguresChange(provider());
    WriteOptions write = options;
    // Observers are held back from the row write and told at the end, when registration and
    // settings have been dealt with.
    write.perform = false;
    fnd::Status status = addObject(transaction, write);
    if (!status.ok()) {
        return status;
    }
    // With unchangedUntilCommit and an open savepoint, the transaction itself is read at commit,
    // so the caller must not touch it before then.
    treg::moveFigures(*this, transaction, true, true, options.unchangedUntilCommit);
    saveTransactionSettings(transaction);
    if (options.perform) {
        noticeObservers();
    }
    return status;
}

fnd::Status TransactionLogic::addWithRegisteredObject(const TransactionPtr& transaction,
                                                      bool cash) {
    return addWithRegisteredObject(transaction, {.perform = cash});
}

// With unregisteredBefore, what comes off is the transaction as it is at this call. A caller that
// has already changed its amounts or accounts must take the old figures off before the change and
// pass false.
fnd::Status TransactionLogic::editWithRegisteredObject(const TransactionPtr& transaction,
                                                       bool unregisteredBefore,
                                                       const WriteOptions& options) {
    auto owner = provider();
    if (!transaction || !owner) {
        return fnd::Error(kErrorDomain, transaction ? kErrorClosed : kErrorNoRecord);
    }
    const auto change = BalanceLogic::beginFiguresChange(owner);
    TransactionPtr takenOff;
    if (unregisteredBefore) {
        takenOff = treg::registeredCopy(transaction);
        unregisterTransaction(transaction, true);
    }
    if (auto registered = plannerList(&TransactionLogic::arrayRegisteredOfPeriod_)) {
        registered->removeObjectByPrimaryKey(transaction->primaryKey());
    }
    owner->setObject(transaction, transaction->primaryKey());
    WriteOptions write = options;
    write.perform = false;
    fnd::Status status = editObject(transaction, write);
    if (!status.ok()) {
        // Puts back exactly what was taken off. If the caller did the unregistering, there is no
        // copy here and putting the figures back is up to the caller.
        if (takenOff) {
            registerTransaction(takenOff, true);
        }
        return status;
    }
    // Must follow the write, since other assets are counted from rows. It also recounts the assets
    // noted when the old figures came off, so an asset the edited transaction no longer names is
    // brought up to date.
    registerTransaction(transaction, true);
    saveTransactionSettings(transaction);
    if (options.perform) {
        noticeObservers();
    }
    return status;
}

fnd::Status TransactionLogic::editWithRegisteredObject(const TransactionPtr& transaction,
                                                       bool unregisteredBefore, bool cash) {
    return editWithRegisteredObject(transaction, unregisteredBefore,
                                    {.editSync = true, .perform = cash, .sendICloud = true});
}

fnd::Status TransactionLogic::deleteWithUnregisteredObject(const TransactionPtr& transaction,
                                                           bool cash) {
    if (!transaction) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    const auto change = BalanceLogic::beginFiguresChange(provider());
    // Kept from before the delete so that a failed delete can register the same amounts again.
    const TransactionPtr takenOff = treg::registeredCopy(transaction);
    unregisterTransaction(transaction, true);
    fnd::Status status = deleteObject(transaction);
    if (!status.ok()) {
        registerTransaction(takenOff, true);
        return status;
    }
    // No registration follows a delete, so the noted assets are recounted here, once the row has
    // been deleted.
    recountNotedAssets();
    if (cash) {
        noticeObservers();
    }
    return status;
}

void TransactionLogic::noteAssetsToRecount(const Transaction& transaction) {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    if (!balances) {
        return;
    }
    // Other threads may be noting or draining at the same time. The set holds keys, so an asset
    // noted several times is recounted once.
    std::lock_guard<std::mutex> guard(assetsToRecountMutex_);
    for (const std::string& key :
         {transaction.cashFlowPrimaryKey(), transaction.secondCashFlowPrimaryKey(),
          transaction.assetsPrimaryKey()}) {
        auto account = balances->sharedAccount(key);
        if (account && account->balanceType() == Balance::kOtherAsset) {
            assetsToRecount_.insert(key);
        }
    }
}

void TransactionLogic::recountNotedAssets() {
    auto owner = provider();
    auto balances = owner ? owner->getLogic<BalanceLogic>() : nullptr;
    std::set<std::string> keys;
    {
        std::lock_guard<std::mutex> guard(assetsToRecountMutex_);
        // Swapping empties the shared set in one step, so the mutex is not held during the slower
        // recounts and keys noted meanwhile wait for the next one.
        keys.swap(assetsToRecount_);
    }
    if (!balances || owner->inTransactionOnThisThread()) {
        return;
    }
    for (const std::string& key : keys) {
        if (auto asset = balances->sharedAccount(key)) {
            // The lock covers both the count and the store; otherwise a move made between them
            // would be overwritten by the older count.
            AccountFiguresLock lock(*balances, asset.get());
            asset->setSum(balances->getSumForObject(asset, false, asset->isHidden()));
        }
    }
}

fnd::Status TransactionLogic::hideOpeningTransaction(const std::shared_ptr<Balance>& account) {
    auto opening = account ? openingTransaction(account->primaryKey()) : nullptr;
    // With no account, no opening transaction or one already hidden there is nothing to do, and
    // that counts as success.
    if (!opening || opening->isDeleted()) {
        return {};
    }
    opening->setIsDeleted(true);
    // This is the plain edit, not editWithRegisteredObject, so this method does not unregister the
    // opening sum.
    return editObject(opening);
}

}  // namespace orv
