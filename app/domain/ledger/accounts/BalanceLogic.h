#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountSystemTransactions.h"
#include "app/domain/ledger/accounts/BalanceDeleting.h"
#include "app/domain/ledger/accounts/BalanceHiding.h"
#include "app/domain/ledger/accounts/BalanceLookups.h"
#include "app/domain/ledger/accounts/BalanceMaintenance.h"
#include "app/domain/ledger/accounts/BalanceOnlineBanking.h"
#include "app/domain/ledger/accounts/BalanceRecounts.h"
#include "app/domain/ledger/accounts/BalanceSetup.h"
#include "app/domain/ledger/accounts/BalanceSums.h"
#include "app/domain/ledger/accounts/BalanceTotals.h"
#include "app/domain/ledger/accounts/LastImportedLine.h"
#include "app/core/model/ModelLogicHooks.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "app/core/storage/LogicItem.h"
#include "app/core/storage/LogicSelector.h"
#include "platform/foundation/Date.h"

namespace fnd {
class Operation;
class OperationQueue;
}  // namespace fnd

namespace orv {

class Balance;
class Categories;
class Currency;
class Transaction;

// The `balance` table: the profile's accounts. Rows are read by column name, as the account's
// declared columns give them (the stored sum is written, never read: balances are recomputed
// from the transactions). Accounts are kept in
// per-type lists (active and deleted, types 0 to 3) and a list of hidden accounts, each made on
// its first read and filled from the table then; every read returns a copy sorted by index
// number, name and key. Adds and edits go through the change journal; a failed write leaves no
// row, no entry, no notice, and the lists as the table is.
//
// This class keeps the rows, the lists, the writes, the observers and the queues; the rest of
// the account logic is in the collaborators it derives from, one header and section file each:
// sums (BalanceSums), totals and running balances (BalanceTotals), recounts (BalanceRecounts),
// shared records, figure locks and hiding (BalanceHiding), the editor's save, reconciliation
// and status (BalanceSetup), deleting (BalanceDeleting), bank accounts and the last-import
// review (BalanceOnlineBanking), lookups (BalanceLookups) and bulk maintenance
// (BalanceMaintenance). Each reaches this class's rows and queues as its friend.
class BalanceLogic : public BaseSyncLogic,
                     public AccountMergeLogic,
                     public AccountLogicHooks,
                     public BalanceSums,
                     public BalanceTotals,
                     public BalanceRecounts,
                     public BalanceHiding,
                     public BalanceSetup,
                     public BalanceDeleting,
                     public BalanceOnlineBanking,
                     public BalanceLookups,
                     public BalanceMaintenance {
public:
    // The model class this logic serves (BaseProvider::getLogic<BalanceLogic>()).
    static constexpr const char* kModelClass = "Balance";
    using AccountList = std::vector<std::shared_ptr<Balance>>;
    using AccountFigures = BalanceSums::AccountFigures;
    using FiguresChange = BalanceRecounts::FiguresChange;

    BalanceLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);
    ~BalanceLogic() override;

    static void registerLogic();

    // MARK: Loading

    using BaseSyncLogic::getObjectWithStatement;
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    // With `calcSum` the balance of a newly read account is recomputed (once sums are kept).
    std::shared_ptr<Balance> getObjectWithStatement(const StatementPtr& statement, bool cash,
                                                    bool calcSum);
    // Fills the account from the row (columns 2 to 15 and 35, the currency, the bank account).
    void getObjectFromDatabase(Balance& account, const StatementPtr& statement);
    void reloadObject(const fnd::ObjectPtr& object) override;
    // Edits the account when its row exists, else adds it.
    fnd::Status saveAccount(const std::shared_ptr<Balance>& account);

    // MARK: Writing

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::editObject;
    // A journaled add or edit publishes the account's change once it commits (LedgerChanges);
    // a write of the figures alone (no journal entry) is not a change of the account, whose
    // figures follow its transactions. The edit is also the journal's merge of a received
    // account (AccountMergeLogic).
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    // Writes the index number alone with an edit journal entry sent to iCloud; tells nobody.
    fnd::Status editIndex(const std::shared_ptr<Balance>& account);
    // Puts the new account at position 0 and the other accounts of its type after it, in
    // their order, each saved with a journal entry and no notice; all in one savepoint.
    fnd::Status editIndexOtherForAdd(const std::shared_ptr<Balance>& account);
    // Makes the account's currency a favourite.
    fnd::Status checkCurrencyInFavorite(const Balance& account);
    // The account editor's save (BalanceSetup); the journal's saveObject of a received record
    // stays hidden here as before.
    using BalanceSetup::saveObject;
    // BalanceDeleting's delete of an account.
    using BaseSyncLogic::deleteObject;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    // MARK: Lists

    void checkContainsObject(const fnd::ObjectPtr& object) override;
    void checkRemoveObject(const fnd::ObjectPtr& object) override;
    void clearArrays() override;
    // Active accounts of the type (0 to 3); none for another type.
    AccountList activeAccounts(int32_t balanceType, bool calcSum = true);
    AccountList deletedAccounts(int32_t balanceType);
    AccountList allAccounts(int32_t balanceType);
    AccountList arrayCashAssets() { return activeAccounts(0); }
    AccountList arrayCashLiabilities() { return activeAccounts(1); }
    AccountList arrayAssets() { return activeAccounts(2); }
    AccountList arrayLiabilities() { return activeAccounts(3); }
    AccountList arrayDeletedCashAssets() { return deletedAccounts(0); }
    AccountList arrayDeletedCashLiabilities() { return deletedAccounts(1); }
    AccountList arrayDeletedAssets() { return deletedAccounts(2); }
    AccountList arrayDeletedLiabilities() { return deletedAccounts(3); }
    // Hidden accounts of the types, by name.
    AccountList arrayHiddenBalance(bool calcSum, const std::vector<int32_t>& types);
    AccountList arrayHiddenBalance() { return arrayHiddenBalance(true, {0, 1, 2, 3}); }
    AccountList getArrayByBalanceType(int32_t balanceType, bool showDeletedRecords);
    // As above with the profile's "show deleted records" setting, except for a picker list
    // (`isList`), which never shows deleted accounts.
    AccountList getArrayByBalanceTypeIsList(int32_t balanceType, bool isList);
    AccountList getArrayByBalanceTypeForRestore(int32_t balanceType) {
        return deletedAccounts(balanceType);
    }
    int64_t reportsCount() override;
    int64_t balanceItemCountType(int32_t balanceType, bool activeOnly);
    int64_t getStatisticBalanceCount(int32_t balanceType) {
        return balanceItemCountType(balanceType, true);
    }

    // MARK: The account model's hooks, the journal's and the queues

    // On the status queue: the account's status bits (BalanceSetup); on the main thread the
    // completion and the delegate hear of a changed status.
    void calcStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                    std::function<void(uint32_t)> completion) override;
    void liteRefresh() override { litePerform(); }
    // The neutral copy of the accounts (BalanceMaintenance).
    void depersonalizeData() override;
    // Lets the queues go: queued recounts and status computations are dropped, new ones
    // refused.
    void stopAllOperations() override;
    void resumeOperations() override;

    // MARK: Observers of the account order and queues

    void addIndexChangedTarget(const fnd::ObjectPtr& target, const LogicSelector& selector);
    void removeIndexChangedTarget(const fnd::ObjectPtr& target);
    void performIndexChangedAction();
    void removeAllTarget() override;
    // The serial queues of balance recounts and account status.
    std::shared_ptr<fnd::OperationQueue> balanceSumQueue() const { return balanceSumQueue_; }
    std::shared_ptr<fnd::OperationQueue> statusQueue() const { return statusQueue_; }

    std::string className() const override { return "BalanceLogic"; }

protected:
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;
    bool deletesSoftly(const BaseObject& record) const override;

private:
    friend class BalanceSums;
    friend class BalanceTotals;
    friend class BalanceRecounts;
    friend class BalanceHiding;
    friend class BalanceSetup;
    friend class BalanceDeleting;
    friend class BalanceOnlineBanking;
    friend class BalanceLookups;
    friend class BalanceMaintenance;

    using ListPtr = std::shared_ptr<std::vector<std::shared_ptr<Balance>>>;
    struct Lists {
        std::map<int32_t, ListPtr> active;
        std::map<int32_t, ListPtr> deleted;
        ListPtr hidden;
    };
    fnd::Status run(const std::string& sql, const std::vector<fnd::Value>& values);
    // The insert or the update of the account's row, then what follows it in the same change.
    fnd::Status writeRow(const std::shared_ptr<Balance>& account, bool insert);
    void loadRows(const std::string& sql, const std::vector<fnd::Value>& values, bool calcSum);
    static void addOnce(const ListPtr& list, const std::shared_ptr<Balance>& account);
    static void removeFrom(const ListPtr& list, const std::shared_ptr<Balance>& account);
    static AccountList sortedCopy(const ListPtr& list);
    bool rowExists(const std::string& primaryKey, int64_t* useReconcile);
    // The rows of the query (?1 the account key) as the transaction logic's records, taken
    // from its cache when there and not added to it (their split lines read in one statement,
    // AccountSystemTransactions::accountTransactionsOf); none when the query fails.
    std::optional<std::vector<std::shared_ptr<Transaction>>> accountTransactions(
        const char* sql, const std::string& accountKey);
    // The transaction logic, asked for once outside any savepoint and kept weakly.
    std::shared_ptr<BaseSyncLogic> transactionLogic();
    // Tells the transaction logic's observers once the change commits.
    void noticeTransactions();

    std::recursive_mutex listsMutex_;
    Lists lists_;
    std::mutex indexTargetsMutex_;
    std::vector<std::shared_ptr<LogicItem>> indexChangedTargets_;
    bool indexTargetsDropped_ = false;
    std::shared_ptr<fnd::OperationQueue> balanceSumQueue_;
    std::shared_ptr<fnd::OperationQueue> statusQueue_;
    std::atomic<bool> queuesStopped_{false};
    // Two threads reading the same row keep one record: the first cached wins.
    std::mutex cacheInsertMutex_;
    std::mutex transactionLogicMutex_;
    std::weak_ptr<BaseSyncLogic> transactionLogic_;
};

namespace balance_edit {

// Sets, for the account edit running on this thread, whether the journal entries of the
// system transactions it walks are sent at once.
class WalkSend {
public:
    explicit WalkSend(bool sendICloud);
    ~WalkSend();
    WalkSend(const WalkSend&) = delete;
    WalkSend& operator=(const WalkSend&) = delete;
    static bool current();

private:
    bool previous_;
};

}  // namespace balance_edit

}  // namespace orv
