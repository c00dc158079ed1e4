/*
 * Removes accounts and their transactions, and answers whether an account is still in use. An
 * account that no ordinary transaction names, in a profile whose journal count is below one, loses
 * its row; otherwise the record is saved with a deletion mark through the normal edit. Deleting
 * the transactions walks the live rows in one savepoint, marking or converting each; publishing
 * and recounting wait until that savepoint has succeeded. The full delete runs backup,
 * transactions and account in this order. Backup and bank disconnection go through registered
 * hooks that may be absent, so they are tested before each call.
 */
#include <sqlite3.h>

#include <set>
#include <string>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/objects/HookParts.h"
#include "app/domain/ledger/hooks/GoalLogicHooks.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceDeleting.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/SystemInfo.h"
#include "platform/foundation/NotificationCenter.h"

namespace orv {

namespace balance_deleting {

// The static lives inside the function, so it is built on the first call: parts can be added while
// other files initialise their own statics, in whatever order that happens.
HookParts<AccountLifecycleHooks>& lifecycleHookParts() {
    static HookParts<AccountLifecycleHooks> parts;
    return parts;
}

// Set while this thread removes an account's row for good.
thread_local bool removingRow = false;

// Raises the thread's flag for the length of a scope and puts back the value found before, not
// plain false, so a nested removal leaves the flag of the outer one standing. The destructor also
// covers early returns. Copying is barred because a second destructor would write the old value
// back at the wrong moment.
class RemovingRow {
public:
    RemovingRow() : previous_(removingRow) { removingRow = true; }
    ~RemovingRow() { removingRow = previous_; }
    RemovingRow(const RemovingRow&) = delete;
    RemovingRow& operator=(const RemovingRow&) = delete;

private:
    bool previous_;
};

// The alternatives stand in parentheses because callers append further `AND` conditions to this
// text. Nothing here looks at `isDeleted`, so a transaction already marked deleted still counts as
// use unless the caller adds that condition.
constexpr const char* kUse =
    "SELECT primaryKey FROM `transactions` WHERE (liabilitiesPrimaryKey = ?1 OR "
    "assetsPrimaryKey = ?1 OR cashFlowPrimaryKey = ?1 OR secondCashFlowPrimaryKey = ?1) AND "
    "(`transactionType`<> 7  AND `transactionType`<> 8 )";

// The live transactions of an account, transfers into it without a source included: ?1 the
// account.
constexpr const char* kAccountTransactions =
    "SELECT * FROM `transactions` WHERE (liabilitiesPrimaryKey=?1 OR assetsPrimaryKey=?1 OR "
    "cashFlowPrimaryKey=?1 OR obCashFlowPrimaryKey = ?1 OR (secondCashFlowPrimaryKey = ?1 AND "
    "cashFlowPrimaryKey=''))  AND isDeleted = 0";

}  // namespace balance_deleting

// The set is handed out by value, so a caller that keeps it in a local works with the same
// functions for its whole operation.
AccountLifecycleHooks AccountLifecycleHooks::shared() {
    return balance_deleting::lifecycleHookParts().merged();
}

void AccountLifecycleHooks::add(const std::string& owner, AccountLifecycleHooks part) {
    balance_deleting::lifecycleHookParts().add(owner, std::move(part));
}

void AccountLifecycleHooks::setShared(AccountLifecycleHooks hooks) {
    balance_deleting::lifecycleHookParts().reset(std::move(hooks));
}

// The parts are combined field by field into an empty set, so a hook added to the struct must get
// its line here too or it is missing from the merged set. Only the disconnect goes to every part:
// it is called for its effect, while the others answer something to the caller.
AccountLifecycleHooks AccountLifecycleHooks::merge(
    const std::vector<AccountLifecycleHooks>& parts) {
    using namespace hook_parts;
    using H = AccountLifecycleHooks;
    AccountLifecycleHooks merged;
    merged.createBackupSilentMode = firstAnswer(parts, &H::createBackupSilentMode);
    merged.createBackupIfNeed = firstAnswer(parts, &H::createBackupIfNeed);
    merged.disconnectAccountFromBalance = everyOne(parts, &H::disconnectAccountFromBalance);
    merged.statementBalance = firstAnswer(parts, &H::statementBalance);
    merged.hasLastImportedTransactionsDuplicates =
        firstAnswer(parts, &H::hasLastImportedTransactionsDuplicates);
    merged.currentProfileUserKey = firstAnswer(parts, &H::currentProfileUserKey);
    return merged;
}

// MARK: Use checks

bool BalanceDeleting::checkForUse(const std::shared_ptr<Balance>& account) {
    // One matching key is enough, so the rows are not counted. A null account is answered as
    // unused.
    return account && ledger_statements::firstText(logic().provider(), balance_deleting::kUse,
                                                   {fnd::Value(account->primaryKey())})
                          .has_value();
}

bool BalanceDeleting::checkForUseNoDelete(const std::shared_ptr<Balance>& account) {
    return account &&
           ledger_statements::firstText(logic().provider(),
                                        std::string(balance_deleting::kUse) + " AND isDeleted = 0",
                                        {fnd::Value(account->primaryKey())})
               .has_value();
}

bool BalanceDeleting::checkForUseForOnlineBanking(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return false;
    }
    // An account without a bank binding, or with a binding that has no identifier, still needs a
    // value for ?2, hence the fallback to empty text.
    const OBAccount* bank = account->onlineBankAccount();
    const std::string identifier = bank && bank->identifier() ? *bank->identifier() : "";
    // A live row with importType 2 counts as use whatever its importId says. One with importType 3
    // counts only if its importId is found in onlineCategories under an accountId different from
    // ?2, so the imports of the account's own bank binding do not keep it in use.
    return ledger_statements::firstText(
               logic().provider(),
               std::string(balance_deleting::kUse) +
                   " AND isDeleted = 0 AND (importType < 3 OR importId IN (SELECT primaryKey "
                   "FROM onlineCategories WHERE accountId <> ?2))",
               {fnd::Value(account->primaryKey()), fnd::Value(identifier)})
        .has_value();
}

bool BalanceDeleting::existObjectIsDeleted(bool isDeleted) {
    // A query that yields no number is taken as a count of zero, so the answer is then false.
    return ledger_statements::firstInteger(logic().provider(),
                                           "SELECT COUNT(primaryKey) FROM `balance` WHERE "
                                           "`isDeleted`=?",
                                           {fnd::Value(isDeleted ? 1 : 0)})
               .value_or(0) > 0;
}

// MARK: Deleting

BalanceLogic& BalanceDeleting::logic() {
    // The downcast is unchecked and holds only because this class serves as a base of
    // BalanceLogic; its protected constructor keeps anyone from creating it alone.
    return static_cast<BalanceLogic&>(*this);
}

// The flag is kept per thread, so a removal on one thread does not change the answer for a delete
// running on another.
bool BalanceDeleting::removingRow() {
    return balance_deleting::removingRow;
}

// The kind of delete is settled before anything is written. Both branches either succeed as a
// whole or bring the record back and return early, so the steps after them run only for an account
// that is really gone.
fnd::Status BalanceDeleting::deleteAccount(const std::shared_ptr<Balance>& account,
                                           const WriteOptions& options) {
    // What the account's own write says; its system transactions follow the same journal rule.
    const bool sendICloud = options.sendsICloud();
    // The journal count is read through DatabaseProvider, so a closed profile and a provider of
    // another type both end here with the same error.
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(logic().provider());
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    if (!account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    (void)logic().transactionLogic();
    const auto info = owner->systemInfo();
    // With syncCount 0 and no use the row goes; with syncCount 1, or a single ordinary transaction
    // naming the account, it is only marked. A provider without system info is treated like a
    // count below one.
    const bool removeRow = !checkForUse(account) && (!info || info->syncCount() < 1);
    fnd::Status status;
    if (removeRow) {
        // One savepoint holds both steps, so a failed removal also takes back the marks on the
        // system transactions.
        status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
            fnd::Status marked = logic().deleteSystemTransactions(
                account, {.syncFromICloud = options.syncFromICloud, .sendICloud = sendICloud});
            if (!marked.ok()) {
                return marked;
            }
            const balance_deleting::RemovingRow removing;
            // The qualified name is essential: BalanceLogic's own deleteObject leads to this
            // method, and a plain call would come back here. `perform` is held back while the
            // savepoint is open and done below, once the removal has succeeded.
            return logic().BaseSyncLogic::deleteObject(account,
                                                       {.editSync = options.editSync,
                                                        .syncFromICloud = options.syncFromICloud,
                                                        .perform = false,
                                                        .sendICloud = sendICloud});
        });
        if (!status.ok()) {
            // The savepoint has undone the rows but not the record in memory, so it is read again
            // and then filed as its row says.
            logic().reloadObject(account);
            logic().checkContainsObject(account);
            return status;
        }
        if (options.perform) {
            logic().perform();
        }
    } else {
        const bool wasDeleted = account->isDeleted();
        const bool wasHidden = account->isHidden();
        account->setIsDeleted(true);
        // Clearing the hidden flag matters beyond the account itself: followSystemTransactions
        // takes deleted plus hidden as hiding and would then handle the opening balance alone
        // instead of every system transaction.
        account->setIsHidden(false);
        // The edit marks the system transactions deleted in its own savepoint.
        status = logic().editObject(account, {.editSync = options.editSync,
                                              .syncFromICloud = options.syncFromICloud,
                                              .perform = options.perform,
                                              .sendICloud = sendICloud});
        if (!status.ok()) {
            // The flags were set before the save, so a failed edit must not leave the record
            // looking deleted.
            account->setIsDeleted(wasDeleted);
            account->setIsHidden(wasHidden);
            logic().checkContainsObject(account);
            return status;
        }
    }
    // From here on the delete stands. Nothing below alters `status`, so the caller gets the result
    // of the write.
    deleteBalanceFromGoals(account);
    logic().noticeTransactions();
    const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    if (account->onlineBankAccount() && hooks.disconnectAccountFromBalance) {
        hooks.disconnectAccountFromBalance(account, true);
    }
    return status;
}

// Changes the record in memory only; the caller has to save it when the answer is true. The loan
// case is tried first, since it also moves the account and resets the amounts.
bool BalanceDeleting::restoreOnlineBankingTransactionType(
    const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || transaction->transactionClassType() != Transaction::kClassImported ||
        transaction->importType() < Transaction::kImportOnlineBanking) {
        return false;
    }
    // The direction comes from the import flag, not from the present kind, which the conversion is
    // about to replace.
    const int32_t plainType =
        transaction->isIncomeImport() ? Transaction::kIncome : Transaction::kExpense;
    const int32_t type = transaction->transactionTypeIdentifier();
    const bool loanKind =
        type == Transaction::kLiabilityGrows || type == Transaction::kLiabilityPayment;
    auto liability = logic().sharedAccount(transaction->liabilitiesPrimaryKey());
    // Example: a kLiabilityPayment of 500, not an income import, against a bound liability becomes
    // a kExpense of 500 with that liability as its source. Interest, principal and extra payment
    // drop to 0, and a transaction without split lines gets one line of 500 with no category.
    // Existing split lines are kept.
    if (loanKind && liability && liability->onlineBankAccount()) {
        transaction->setCashFlow(liability);
        transaction->setLiabilities(nullptr);
        transaction->setInterest(0);
        transaction->setPrincipal(0);
        transaction->setExtraPayment(0);
        transaction->setTransactionTypeIdentifier(plainType);
        if (transaction->splitArray().empty()) {
            transaction->addCategories(nullptr)->setSum(transaction->sum());
        }
        return true;
    }
    const bool assetKind = type == Transaction::kAssetIn || type == Transaction::kAssetOut;
    auto source = logic().sharedAccount(transaction->cashFlowPrimaryKey());
    // Loan kinds arrive here as well when their liability is missing or not bound to a bank. Only
    // the kind changes in this case; accounts, amounts and split lines stay as they are.
    if ((assetKind || loanKind) && source && source->onlineBankAccount()) {
        transaction->setTransactionTypeIdentifier(plainType);
        return true;
    }
    return false;
}

void BalanceDeleting::deleteBalanceFromGoals(const std::shared_ptr<Balance>& account) {
    // Without a goal logic for this provider, or without an account, there is nobody to tell and
    // the call does nothing.
    if (auto goals = GoalLogicHooks::of(logic().provider()); goals && account) {
        goals->handleDeleteBalance(account);
    }
}

fnd::Status BalanceDeleting::fullDeleteObject(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    const std::string profile = logic().profileKey();
    // A missing hook is treated like a failed backup: both are logged and the delete goes on.
    if (!hooks.createBackupSilentMode || !hooks.createBackupSilentMode(profile)) {
        OV_LOG_WARN("BalanceLogic: Failed to create backup of profile '" + profile +
                    "' before full delete");
    }
    // The account is touched only after its transactions are done, so a failure here leaves it in
    // place.
    fnd::Status status = deleteTransactions(account);
    if (!status.ok()) {
        return status;
    }
    // The transactions were marked, not removed, and checkForUse counts marked rows. An account
    // they still name is therefore marked deleted here instead of losing its row.
    return logic().deleteObject(account);
}

fnd::Status BalanceDeleting::deleteTransactions(const std::shared_ptr<Balance>& account,
                                                const WriteOptions& options) {
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    if (!account) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    if (!transactions) {
        // Answered as success with no row changed, so fullDeleteObject carries on to the account
        // itself.
        return {};
    }
    // Rows change under figures that follow only by recount: a recount running beside it would
    // store what it read before.
    const BalanceLogic::FiguresChange change = logic().beginFiguresChange();
    std::vector<std::shared_ptr<Transaction>> touched;
    // The rows marked deleted here; those restored are edits that publish themselves.
    std::vector<std::string> marked;
    // A set, so an account named by many of the transactions is recounted once.
    std::set<std::string> others;
    fnd::Status outcome =
        ledger_statements::inSavepoint(owner, logic().className(), [&]() -> fnd::Status {
            const auto found = logic().accountTransactions(balance_deleting::kAccountTransactions,
                                                           account->primaryKey());
            if (!found) {
                return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
            }
            for (const auto& transaction : *found) {
                if (!logic().provider()) {
                    break;  // the profile closed meanwhile
                }
                // Recorded before the first change, so a rollback also rereads the transaction
                // whose own step failed.
                touched.push_back(transaction);
                // Kept accounts it named are recounted, the one it moves to as well.
                const std::string before[] = {
                    transaction->cashFlowPrimaryKey(), transaction->secondCashFlowPrimaryKey(),
                    transaction->assetsPrimaryKey(), transaction->liabilitiesPrimaryKey()};
                // The keys are taken before the conversion below can alter them. For a payment
                // from account A to loan L, deleting L notes A; L itself is skipped because the
                // recount list starts with it.
                for (const std::string& key : before) {
                    if (!key.empty() && key != account->primaryKey()) {
                        others.insert(key);
                    }
                }
                // A converted import stays live: it is saved as an edit and skips the marking,
                // though it remains in `touched` for the announcement afterwards.
                if (restoreOnlineBankingTransactionType(transaction)) {
                    fnd::Status saved = transactions->editObject(
                        transaction, options.journalPart().withoutPerform());
                    if (!saved.ok()) {
                        return saved;
                    }
                    continue;
                }
                fnd::Status status =
                    logic().run("UPDATE `transactions` SET isDeleted=1 WHERE primaryKey=?",
                                {fnd::Value(transaction->primaryKey())});
                if (!status.ok()) {
                    return status;
                }
                marked.push_back(transaction->primaryKey());
                // The statement above went past the record in memory, so the record is read again
                // before it is passed to the journal and to the check that may drop it.
                transactions->reloadObject(transaction);
                status = transactions->editSyncForObject(transaction, Sync::kActionEdit,
                                                         options.journalPart());
                if (!status.ok()) {
                    return status;
                }
                transactions->checkRemoveObject(transaction);
            }
            return fnd::Status();
        });
    if (!outcome.ok()) {
        // Rolled back: the records show their rows again.
        for (const auto& transaction : touched) {
            transactions->reloadObject(transaction);
            transactions->checkContainsObject(transaction);
        }
        return outcome;
    }
    // Published only now, because a failure inside the savepoint would have undone the changes.
    // The callback holds its own copy of the list, which keeps the records alive if it runs after
    // this method has returned.
    LedgerChanges::shared().publish(
        owner,
        {LedgerChange::Object::transaction, LedgerChange::Action::updated, marked,
         logic().profileKey()},
        [touched] {
            for (const auto& transaction : touched) {
                // Announced as added on purpose: listeners look at `isDeleted`.
                if (transaction->transactionClassType() == Transaction::kClassRegistered) {
                    fnd::UserInfo userInfo;
                    userInfo.setObject(fnd::PropertyValue(transaction), "transaction");
                    fnd::NotificationCenter::defaultCenter().post(
                        notifications::kTransactionWasAddedNotification, nullptr,
                        std::move(userInfo));
                }
            }
        });
    if (!owner->inTransactionOnThisThread()) {
        // The account's own figure follows its rows at once: a change that reaches it later
        // (received from another device) must not start from what it showed before. (Inside a
        // caller's savepoint the recount below sets it.)
        AccountFiguresLock lock(logic(), account.get());
        const bool hidden = account->isHidden();
        account->setSum(logic().getSumForObject(account, false, hidden));
        // The order counts: without reconciling, the cleared sum copies the sum set just before.
        // If the new sum is 120, the cleared sum becomes 120 too.
        account->setClearedSum(account->useReconcile()
                                   ? logic().getSumForObject(account, true, hidden)
                                   : account->sum());
    }
    BalanceLogic::AccountList recount = {account};
    account->setNeedRecalculateSum(true);
    for (const std::string& key : others) {
        // A key whose account can no longer be found is passed over; the rest join the list so
        // that one call recounts them together.
        if (auto other = logic().sharedAccount(key)) {
            other->setNeedRecalculateSum(true);
            recount.push_back(other);
        }
    }
    logic().calcSumIfNeed(recount);
    return outcome;
}

}  // namespace orv
