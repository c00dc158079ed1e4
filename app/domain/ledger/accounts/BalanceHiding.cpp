/*
 * Moves an account between open, hidden and deleted, and lets its opening balance and adjustments
 * follow. Hiding and restoring set flags on the shared record and save it with the normal edit;
 * followSystemTransactions reads those flags to choose the matching step. The walk over the system
 * transactions changes rows, records and journal in one savepoint and rereads the records if it
 * fails. The per-account locks for the figures are also handed out here, taken in key order when
 * two accounts are involved.
 */
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/BalanceHiding.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace balance_hiding {

// The live (or deleted) opening balances and adjustments of an account: ?1 the account.
constexpr const char* kLiveSystemTransactions =
    "SELECT * FROM `transactions` WHERE (liabilitiesPrimaryKey=?1 OR assetsPrimaryKey=?1 OR "
    "cashFlowPrimaryKey=?1) AND (`transactionType`= 7  OR `transactionType`= 8 ) AND "
    "isDeleted = 0";
// Each of the two queries picks only the rows that the walk still has to change, so repeating a
// finished walk finds nothing to do.
constexpr const char* kDeletedSystemTransactions =
    "SELECT * FROM `transactions` WHERE (liabilitiesPrimaryKey=?1 OR assetsPrimaryKey=?1 OR "
    "cashFlowPrimaryKey=?1) AND (`transactionType`= 7  OR `transactionType`= 8 ) AND "
    "isDeleted = 1";

}  // namespace balance_hiding

BalanceLogic& BalanceHiding::logic() {
    // Valid only because the object is always the BalanceLogic that derives from this class; the
    // cast itself checks nothing.
    return static_cast<BalanceLogic&>(*this);
}

// MARK: Shared records and their locks

std::shared_ptr<Balance> BalanceHiding::sharedAccount(const std::string& primaryKey) {
    if (primaryKey.empty()) {
        return nullptr;
    }
    // A record of another type under this key gives null, just like an empty key, so callers test
    // the result before use.
    return std::dynamic_pointer_cast<Balance>(logic().getObject(primaryKey, true));
}

// The guard protects only the map and is released on return; the caller locks the returned mutex
// itself. Each mutex sits on the heap behind a pointer, so the reference stays good while the map
// grows.
std::recursive_mutex& BalanceHiding::figuresMutex(const std::string& primaryKey) {
    std::lock_guard<std::mutex> guard(figuresMutexesGuard_);
    auto found = figuresMutexes_.find(primaryKey);
    if (found == figuresMutexes_.end()) {
        found = figuresMutexes_.emplace(primaryKey, std::make_unique<std::recursive_mutex>()).first;
    }
    return *found->second;
}

// Sorting gives every thread the same order: calls for (A, B) and (B, A) both lock A first, so
// neither can hold one account while waiting for the other. Null accounts are skipped, and the
// same account passed twice is locked once.
AccountFiguresLock::AccountFiguresLock(BalanceLogic& logic, const Balance* first,
                                       const Balance* second) {
    std::vector<std::string> keys;
    for (const Balance* account : {first, second}) {
        if (account) {
            keys.push_back(account->primaryKey());
        }
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& key : keys) {
        locks_.emplace_back(logic.figuresMutex(key));
    }
}

AccountStateLock::AccountStateLock(BalanceLogic& logic, const BaseProvider* owner,
                                   const Balance* account) {
    // Without a provider, or with a transaction open on this thread, no lock is taken and the
    // object holds nothing.
    if (owner && !owner->inTransactionOnThisThread()) {
        lock_.emplace(logic, account);
    }
}

// MARK: Hiding and restoring

fnd::Status BalanceHiding::hideObject(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    {
        // The inner block ends the lock before saveState, so it covers the flags but not the
        // database work of the edit.
        const AccountStateLock lock(logic(), logic().provider().get(), account.get());
        // Hidden is stored as both flags together; deleted alone means a real delete. Setting only
        // one of them would lead followSystemTransactions to a different step.
        account->setIsDeleted(true);
        account->setIsHidden(true);
    }
    return saveState(account);
}

fnd::Status BalanceHiding::restoreObject(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    {
        const AccountStateLock lock(logic(), logic().provider().get(), account.get());
        account->setIsDeleted(false);
        account->setIsHidden(false);
        // Restoring brings system transactions back into the count, so the stored sum can no
        // longer be relied on and is marked for a recount before the save.
        account->setNeedRecalculateSum(true);
    }
    return saveState(account);
}

fnd::Status BalanceHiding::saveState(const std::shared_ptr<Balance>& account) {
    (void)logic().transactionLogic();
    fnd::Status status = logic().editObject(account);
    if (!status.ok()) {
        // The failed edit read the row back into the record: file it as it is.
        logic().checkContainsObject(account);
        return status;
    }
    logic().noticeTransactions();
    return status;
}

// Expects a non-null account whose flags already show the new state. Not deleted restores the
// system transactions, deleted and hidden hands the opening balance to the transaction logic, and
// deleted alone marks opening balances and adjustments alike.
fnd::Status BalanceHiding::followSystemTransactions(const std::shared_ptr<Balance>& account) {
    const bool send = balance_edit::WalkSend::current();
    if (!account->isDeleted()) {
        return restoreSystemTransactions(account, {.sendICloud = send});
    }
    if (account->isHidden()) {
        auto hiding =
            std::dynamic_pointer_cast<AccountSystemTransactions>(logic().transactionLogic());
        // A transaction logic that does not implement this interface makes the step a success with
        // nothing done.
        if (!hiding) {
            return {};
        }
        // The opening balance of a hidden account still counts, as a deleted row: a recount
        // that read the account open and counts its rows once this is written would leave it
        // out.
        const BalanceLogic::FiguresChange change = logic().beginFiguresChange();
        return hiding->hideOpeningTransaction(account);
    }
    return deleteSystemTransactions(account, {.sendICloud = send});
}

fnd::Status BalanceHiding::deleteSystemTransactions(const std::shared_ptr<Balance>& account,
                                                    const WriteOptions& options) {
    return walkSystemTransactions(account, true, options);
}

fnd::Status BalanceHiding::restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                                     const WriteOptions& options) {
    return walkSystemTransactions(account, false, options);
}

fnd::Status BalanceHiding::walkSystemTransactions(const std::shared_ptr<Balance>& account,
                                                  bool markDeleted, const WriteOptions& options) {
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    if (!account || !owner || !transactions) {
        return {};
    }
    std::vector<std::shared_ptr<Transaction>> touched;
    // Declared outside the savepoint so that, once begun, it lasts until the commit or the
    // rereading after a rollback is over. It is left empty when there are no rows to change.
    std::optional<BalanceLogic::FiguresChange> change;
    fnd::Status outcome =
        ledger_statements::inSavepoint(owner, logic().className(), [&]() -> fnd::Status {
            // Read first, then change: no row changes under the statement reading it.
            const std::vector<std::shared_ptr<Transaction>> found =
                logic()
                    .accountTransactions(markDeleted ? balance_hiding::kLiveSystemTransactions
                                                     : balance_hiding::kDeletedSystemTransactions,
                                         account->primaryKey())
                    .value_or(std::vector<std::shared_ptr<Transaction>>());
            if (!found.empty()) {
                // The rows leave or join the count of a recount that read the account's state
                // before.
                change.emplace(logic().beginFiguresChange());
            }
            for (const auto& transaction : found) {
                if (!logic().provider()) {
                    break;  // the profile closed meanwhile
                }
                // Noted before the update, so a failure in this very step is also reread below.
                touched.push_back(transaction);
                fnd::Status status = logic().run(
                    "UPDATE `transactions` SET isDeleted=? WHERE primaryKey=?",
                    {fnd::Value(markDeleted ? 1 : 0), fnd::Value(transaction->primaryKey())});
                if (!status.ok()) {
                    return status;
                }
                // A deleted record is read back from its row and then checked for removal; a
                // restored one gets its flag directly and is filed again. Either way the record
                // shows the new state before it goes to the journal.
                if (markDeleted) {
                    transactions->reloadObject(transaction);
                    transactions->checkRemoveObject(transaction);
                } else {
                    transaction->setIsDeleted(false);
                    transactions->checkContainsObject(transaction);
                }
                status = transactions->editSyncForObject(transaction, Sync::kActionEdit,
                                                         options.journalPart());
                if (!status.ok()) {
                    return status;
                }
            }
            return fnd::Status();
        });
    if (!outcome.ok()) {
        // Rolled back: the records show their rows again.
        for (const auto& transaction : touched) {
            transactions->reloadObject(transaction);
            // The reread flag decides where the record belongs: after a failed delete it is live
            // and filed again, after a failed restore it is still deleted and is taken out.
            if (transaction->isDeleted()) {
                transactions->checkRemoveObject(transaction);
            } else {
                transactions->checkContainsObject(transaction);
            }
        }
    }
    return outcome;
}

}  // namespace orv
