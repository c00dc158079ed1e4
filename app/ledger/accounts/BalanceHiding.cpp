/*
 * Hides and restores accounts along with their opening-balance and adjustment transactions, and
 * supplies the locks on an account's figures. hideObject and restoreObject set the record's flags
 * under a lock, then saveState stores the record and has pending transaction work noticed.
 * followSystemTransactions reads the same flags to decide what becomes of the account's
 * transactions. A walk over them changes rows, shared records and journal entries inside one
 * savepoint, and reads the records back if it fails.
 */
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/LedgerStatements.h"
#include "app/model/Balance.h"
#include "app/model/Sync.h"
#include "app/model/Transaction.h"
#include "app/journal/SyncLogic.h"
#include "app/storage/BaseProvider.h"

namespace orv {

namespace balance_hiding {

// The live (or deleted) opening balances and adjustments of an account: ?1 the account.
constexpr const char* kLiveSystemTransactions =
    "SELECT * FROM `transactions` WHERE (liabilitiesPrimaryKey=?1 OR assetsPrimaryKey=?1 OR "
    "cashFlowPrimaryKey=?1) AND (`transactionType`= 7  OR `transactionType`= 8 ) AND "
    "isDeleted = 0";
// The account may stand in any of the three columns; ?1 is bound once and serves all of them.
constexpr const char* kDeletedSystemTransactions =
    "SELECT * FROM `transactions` WHERE (liabilitiesPrimaryKey=?1 OR assetsPrimaryKey=?1 OR "
    "cashFlowPrimaryKey=?1) AND (`transactionType`= 7  OR `transactionType`= 8 ) AND "
    "isDeleted = 1";

}  // namespace balance_hiding

// MARK: Shared records and their locks

std::shared_ptr<Balance> BalanceLogic::sharedAccount(const std::string& primaryKey) {
    // An empty key names no account, so it is answered without a lookup.
    if (primaryKey.empty()) {
        return nullptr;
    }
    return std::dynamic_pointer_cast<Balance>(getObject(primaryKey, true));
}

// Makes one mutex for each key at first use. The guard covers only the map, not the figures: the
// caller locks the mutex returned. It is held by pointer, so the reference stays good as the map
// grows, and it is recursive, so a thread that holds it may lock it again.
std::recursive_mutex& BalanceLogic::figuresMutex(const std::string& primaryKey) {
    std::lock_guard<std::mutex> guard(figuresMutexesGuard_);
    auto found = figuresMutexes_.find(primaryKey);
    if (found == figuresMutexes_.end()) {
        found = figuresMutexes_.emplace(primaryKey, std::make_unique<std::recursive_mutex>()).first;
    }
    return *found->second;
}

// Takes the mutexes in key order, whatever the order of the arguments. With accounts A and B, one
// thread passing A, B and another passing B, A both lock A first, so neither can hold one while
// waiting for the other. Null accounts are skipped.
AccountFiguresLock::AccountFiguresLock(BalanceLogic& logic, const Balance* first,
                                       const Balance* second) {
    std::vector<std::string> keys;
    for (const Balance* account : {first, second}) {
        if (account) {
            keys.push_back(account->primaryKey());
        }
    }
    std::sort(keys.begin(), keys.end());
    // unique drops only equal neighbours, so it relies on the sort; the same account given twice
    // is locked once.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    for (const std::string& key : keys) {
        locks_.emplace_back(logic.figuresMutex(key));
    }
}

// Locks only when there is a provider and this thread has no transaction open on it. Otherwise
// lock_ stays empty, so a thread inside a transaction never waits here for an account's mutex.
AccountStateLock::AccountStateLock(BalanceLogic& logic, const BaseProvider* owner,
                                   const Balance* account) {
    if (owner && !owner->inTransactionOnThisThread()) {
        lock_.emplace(logic, account);
    }
}

// MARK: Hiding and restoring

std::shared_ptr<BaseSyncLogic> BalanceLogic::transactionLogic() {
    // The logic is remembered weakly, so this one does not keep it alive. Once it has gone, or if
    // none was found, the next call looks again.
    std::lock_guard<std::mutex> guard(transactionLogicMutex_);
    if (auto held = transactionLogic_.lock()) {
        return held;
    }
    auto owner = provider();
    auto found =
        owner ? std::dynamic_pointer_cast<BaseSyncLogic>(owner->getLogicForType("Transaction"))
              : nullptr;
    transactionLogic_ = found;
    return found;
}

// No value means the rows could not be read; an empty list means the account has none of them.
std::optional<std::vector<std::shared_ptr<Transaction>>> BalanceLogic::accountTransactions(
    const char* sql, const std::string& accountKey) {
    auto owner = provider();
    auto transactions = transactionLogic();
    if (!owner || !transactions) {
        return std::nullopt;
    }
    if (auto rows = std::dynamic_pointer_cast<AccountSystemTransactions>(transactions)) {
        return rows->accountTransactionsOf(sql, accountKey);
    }
    CachedStatement statement(*owner, sql);
    if (!statement || statement.get()->bindValues({fnd::Value(accountKey)}) != SQLITE_OK) {
        return std::nullopt;
    }
    std::vector<std::shared_ptr<Transaction>> found;
    int rc = SQLITE_ROW;
    while ((rc = statement.step()) == SQLITE_ROW) {
        // A row that yields no Transaction is passed over without ending the read.
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatement(statement.get(), false))) {
            found.push_back(transaction);
        }
    }
    // The loop also ends on an error, and then the rows read so far are dropped rather than passed
    // off as the full list.
    if (rc != SQLITE_DONE) {
        return std::nullopt;
    }
    return found;
}

// With a journal the work is left to its commit queue; without one it is performed here, before
// this returns.
void BalanceLogic::noticeTransactions() {
    auto transactions = transactionLogic();
    if (!transactions) {
        return;
    }
    if (auto journal = journalLogic()) {
        journal->commitQueue().notice(transactions);
    } else {
        transactions->perform();
    }
}

// Sets both flags, because followSystemTransactions tells a hidden account from a deleted one by
// isHidden.
fnd::Status BalanceLogic::hideObject(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    {
        // The block ends the lock before saveState, so the save does not run under it.
        const AccountStateLock lock(*this, provider().get(), account.get());
        account->setIsDeleted(true);
        account->setIsHidden(true);
    }
    return saveState(account);
}

// Clears both flags and, unlike hiding, asks for the sum to be worked out again.
fnd::Status BalanceLogic::restoreObject(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    {
        const AccountStateLock lock(*this, provider().get(), account.get());
        account->setIsDeleted(false);
        account->setIsHidden(false);
        account->setNeedRecalculateSum(true);
    }
    return saveState(account);
}

// Looks the transaction logic up before the edit, so it is already remembered while editObject
// runs. Transactions are noticed only after a good save.
fnd::Status BalanceLogic::saveState(const std::shared_ptr<Balance>& account) {
    (void)transactionLogic();
    fnd::Status status = editObject(account);
    if (!status.ok()) {
        // The failed edit read the row back into the record: file it as it is.
        checkContainsObject(account);
        return status;
    }
    noticeTransactions();
    return status;
}

// Picks one of three ways: an account not deleted gets its transactions back, one deleted and
// hidden has only its opening transaction marked, and one deleted but not hidden has opening
// balances and adjustments marked deleted. `account` must not be null.
fnd::Status BalanceLogic::followSystemTransactions(const std::shared_ptr<Balance>& account) {
    const bool send = balance_edit::WalkSend::current();
    if (!account->isDeleted()) {
        return restoreSystemTransactions(account, true, nullptr, send);
    }
    if (account->isHidden()) {
        auto hiding = std::dynamic_pointer_cast<AccountSystemTransactions>(transactionLogic());
        if (!hiding) {
            return {};
        }
        // The opening balance of a hidden account still counts, as a deleted row: a recount
        // that read the account open and counts its rows once this is written would leave it
        // out.
        const FiguresChange change = beginFiguresChange();
        // `change` lives until the method returns, so it covers the whole of this call.
        return hiding->hideOpeningTransaction(account);
    }
    return deleteSystemTransactions(account, true, nullptr, send);
}

// The unnamed flag is not read: the walk writes journal entries whatever it says. The same holds
// for restoreSystemTransactions.
fnd::Status BalanceLogic::deleteSystemTransactions(const std::shared_ptr<Balance>& account,
                                                   bool /*withEditSync*/,
                                                   const SyncPtr& withSyncFromICloud,
                                                   bool withSendICloud) {
    return walkSystemTransactions(account, true, withSyncFromICloud, withSendICloud);
}

fnd::Status BalanceLogic::restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                                    bool /*withEditSync*/,
                                                    const SyncPtr& withSyncFromICloud,
                                                    bool withSendICloud) {
    return walkSystemTransactions(account, false, withSyncFromICloud, withSendICloud);
}

fnd::Status BalanceLogic::walkSystemTransactions(const std::shared_ptr<Balance>& account,
                                                 bool markDeleted,
                                                 const SyncPtr& withSyncFromICloud,
                                                 bool withSendICloud) {
    auto owner = provider();
    auto transactions = transactionLogic();
    if (!account || !owner || !transactions) {
        return {};
    }
    std::vector<std::shared_ptr<Transaction>> touched;
    // Declared outside the savepoint's function so that it is still held when the savepoint ends;
    // it stays empty when there are no rows to change.
    std::optional<FiguresChange> change;
    fnd::Status outcome = ledger_statements::inSavepoint(owner, className(), [&]() -> fnd::Status {
        // Read first, then change: no row changes under the statement reading it.
        const std::vector<std::shared_ptr<Transaction>> found =
            accountTransactions(markDeleted ? balance_hiding::kLiveSystemTransactions
                                            : balance_hiding::kDeletedSystemTransactions,
                                account->primaryKey())
                .value_or(std::vector<std::shared_ptr<Transaction>>());
        if (!found.empty()) {
            // The rows leave or join the count of a recount that read the account's state
            // before.
            change.emplace(beginFiguresChange());
        }
        for (const auto& transaction : found) {
            if (!provider()) {
                break;  // the profile closed meanwhile
            }
            // Noted before the update, so that a row whose own update fails is read back as well.
            touched.push_back(transaction);
            fnd::Status status =
                run("UPDATE `transactions` SET isDeleted=? WHERE primaryKey=?",
                    {fnd::Value(markDeleted ? 1 : 0), fnd::Value(transaction->primaryKey())});
            if (!status.ok()) {
                return status;
            }
            if (markDeleted) {
                transactions->reloadObject(transaction);
                transactions->checkRemoveObject(transaction);
            } else {
                transaction->setIsDeleted(false);
                transactions->checkContainsObject(transaction);
            }
            // Comes after row and record carry the new flag, and inside the savepoint, so a failed
            // entry undoes the row too. Marking deleted is journalled as an edit, since the row
            // stays in the table.
            status = transactions->editSyncForObject(
                transaction, Sync::kActionEdit,
                {.syncFromICloud = withSyncFromICloud, .sendICloud = withSendICloud});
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
            // Goes by the flag just read back, not by markDeleted. If a deletion of three rows
            // fails at the second, two were touched; both read as live again and are filed among
            // the shared records.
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
