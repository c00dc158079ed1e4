#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/domain/ledger/accounts/AccountSystemTransactions.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/transactions/OVExcludedDateList.h"
#include "app/domain/ledger/transactions/TransactionDeveloperTools.h"
#include "app/domain/ledger/transactions/TransactionFeeds.h"
#include "app/domain/ledger/transactions/TransactionImportMatching.h"
#include "app/domain/ledger/transactions/TransactionPlanner.h"
#include "app/domain/ledger/transactions/TransactionReminders.h"
#include "app/domain/ledger/transactions/TransactionSearch.h"
#include "app/domain/ledger/transactions/TransactionSuggestions.h"
#include "app/core/journal/BaseSyncLogic.h"
#include "app/core/journal/MergeLogics.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace fnd {
class Calendar;
class DispatchQueue;
class Operation;
class OperationQueue;
}  // namespace fnd

namespace orv {

class BDateRange;
class Balance;
class Categories;
class Currency;
class ClassType;
class OBBank;
class StatementRow;
class StoredColumns;
class OBTransaction;
class OfxLine;
class OfxTransaction;
class Transaction;
class TransactionLogic;
class TransactionType;
class TransactionTypeLogic;

// What a transaction change does beyond the rows, as the caller chooses it.
struct TransactionChangeFlags {
    // Write the change's journal entry.
    bool editSync = true;
    // The journal record to store as the entry (received or prepared); none lets the journal
    // make its own.
    SyncPtr syncFromICloud;
    // Tell the logic's observers.
    bool perform = true;
    // Send the entry to iCloud at once.
    bool sendICloud = true;
    // Check the opening balances of the accounts afterwards (add and edit).
    bool checkOpening = true;
    // An edit that writes the row's cleared flag alone: the record's other values are the
    // stored ones (the record was read from its row), so the row, its periodicity and split
    // lines are not written again. Everything else is an edit's.
    bool clearedFlagOnly = false;
    // An add of a transaction made for it, with lines and rule of its own that were never
    // stored (WriteOptions::newRecord).
    bool newRecord = false;
};

// Services of other parts of the application a transaction change uses; each may be left
// unset (the profile has no reminders, no statement store, no online banking).
struct TransactionWriteHooks {
    using TransactionRef = const std::shared_ptr<Transaction>&;
    // The reminder logic hears of each change after it is saved.
    std::function<void(TransactionLogic&, TransactionRef)> reminderAdded, reminderEdited,
        reminderDeleted;
    // Removes the stored statement line of an OFX import id, inside the delete's savepoint.
    std::function<fnd::Status(BaseProvider&, const std::string& importId)> deleteOfxLine;
    // Removes the imported-transaction log entry of the transaction key, inside the delete's
    // savepoint.
    std::function<fnd::Status(BaseProvider&, const std::string& transactionKey)> deleteImportLog;
    // Online banking: brings the account's balance adjustment to the bank's sum.
    std::function<void(const std::shared_ptr<Balance>&, double bankSum)> updateBalanceAdjustment;
    // Removes the attachment files of a deleted transaction.
    std::function<void(BaseProvider&, TransactionRef)> deleteAttachments;
    // Online banking's category record (`onlineCategories`) of a key, and its removal.
    std::function<std::shared_ptr<BaseObject>(BaseProvider&, const std::string& key)>
        getOnlineCategory;
    // The OFX import's stored statement line of a key (an object implementing OfxLine), or none.
    std::function<fnd::ObjectPtr(BaseProvider&, const std::string& key)> getOfxLine;
    std::function<fnd::Status(BaseProvider&, const std::shared_ptr<BaseObject>& record)>
        deleteOnlineCategory;
    // The reminders of the open profile: reschedules all of them (on the global operation
    // queue), or only renews their badge numbers.
    std::function<void(TransactionLogic&)> reloadAllReminders;
    std::function<void(TransactionLogic&)> renewReminderBadgeNumbers;
    // The application's icon badge: whether the user allows it, and setting it (main thread).
    std::function<bool()> canChangeApplicationBadge;
    std::function<void(int64_t)> setApplicationBadgeNumber;
    // The account logic's review of the last import: carries a saved transaction's category
    // over to the imported lines it stands for.
    std::function<void(BaseProvider&, TransactionRef)> checkTransactionIfContainsLastImported;
    // Online banking's category matches: moves every match of the old category key to the new
    // one (journaled), inside the caller's savepoint.
    std::function<fnd::Status(BaseProvider&, const std::string& oldKey, const std::string& newKey)>
        repointOnlineCategoryMatches;

    // The parts merged: every part hears the notices and does the writes in turn (a failing
    // write stops the rest and answers); a question is answered by the first part whose answer
    // is not empty.
    static TransactionWriteHooks merge(const std::vector<TransactionWriteHooks>& parts);
};

struct TransactionFilter;

// The logic of the `transactions` table of an open profile: the row format and its mapping to
// Transaction records, the object cache rules, the single-row lookups and the state the other
// transaction operations share. Every add, edit and delete goes through the change journal
// (BaseSyncLogic); a record's split lines are written and removed with its row.
//
// The sections with state or work of their own are collaborators the logic derives from
// (search, feeds, reminders, developer tools, suggestions, import matching, planner lists; see
// TransactionCollaborator.h): their members are called on the logic as its own, and they reach
// this core through a reference. The members that implement the journal's and the account
// store's interfaces stay here, forwarding to their collaborator.
//
// Rows are read by column position. Dates are whole seconds since 1970 (64-bit, rounded down;
// 0 means none). A stored occurrence of a recurring plan keeps its master's key and its plan
// date; it is found within kPlanDateTolerance seconds either side of the occurrence's date.
class TransactionLogic : public BaseSyncLogic,
                         public AccountSystemTransactions,
                         public TransactionMergeLogic,
                         public TransactionSearch,
                         public TransactionFeeds,
                         public TransactionReminders,
                         public TransactionDeveloperTools,
                         public TransactionSuggestions,
                         public TransactionImportMatching,
                         public TransactionPlanner {
    friend class TransactionImportMatching;
    friend class TransactionPlanner;
    friend class TransactionReminders;

public:
    // The model class this logic serves (BaseProvider::getLogic<TransactionLogic>()).
    static constexpr const char* kModelClass = "Transaction";
    using TransactionPtr = std::shared_ptr<Transaction>;
    using TransactionList = std::vector<TransactionPtr>;
    using ObjectArrayPtr = BaseLogic::ObjectArrayPtr;

    static constexpr int64_t kPlanDateTolerance = 21600;

    TransactionLogic(const std::shared_ptr<BaseProvider>& provider, const std::string& objectClass);
    ~TransactionLogic() override;

    static void registerLogic();

    // MARK: Loading and the object cache

    // The `transactions` row of a record: its declared columns and the type's identifier.
    static const StoredColumns& storedColumns();

    using BaseSyncLogic::getObject;
    // The cached record, else the stored row (cached when `cash`); a cached record is never
    // refreshed by a lookup.
    std::shared_ptr<BaseObject> getObject(const std::string& key, bool cash) override;
    TransactionPtr getTransaction(const std::string& key);
    // Always a new record read from the row; none for no key or no row.
    TransactionPtr getObjectFromBase(const std::optional<std::string>& key);
    using BaseSyncLogic::getObjectWithStatement;
    // The cached record of the row's key, else a new record of the row (then cached and filed
    // when `cash`).
    std::shared_ptr<BaseObject> getObjectWithStatement(const StatementPtr& statement,
                                                       bool cash) override;
    TransactionPtr transactionWithStatement(const StatementPtr& statement, bool cash);

    // Records of the rows of one statement. The clear record's defaults (Transaction::
    // createClear: a new key, the default currency, a once-only periodicity ...) are worked
    // out once, on the first record made, and each row's record starts as a copy of that
    // record; each transaction type is looked up once. For one run of rows on one thread.
    class RowRecords {
    public:
        explicit RowRecords(TransactionLogic& logic) : logic_(logic) {}
        // A new record of the row's columns with the key given, without split lines.
        TransactionPtr make(const StatementRow& row, std::string key);
        // The record the object cache holds under the row's key, else a new one made from the
        // statement's current row (`made` set; it has no split lines yet); null when the row
        // cannot be read.
        TransactionPtr cachedOrMade(BaseProvider& owner, const StatementPtr& statement,
                                    std::string key, bool& made);

    private:
        TransactionLogic& logic_;
        TransactionPtr clear_;
        std::shared_ptr<TransactionTypeLogic> types_;
        // The types found so far, by identifier.
        std::map<int32_t, std::shared_ptr<TransactionType>> typesFound_;
    };
    // As above, for one of the rows of a statement read through `records`.
    TransactionPtr transactionWithStatement(const StatementPtr& statement, bool cash,
                                            RowRecords& records);
    // Fills the record from the row's columns, then its split lines.
    void getObjectFromDatabase(Transaction& transaction, const StatementPtr& statement);
    // Reads the record's row again into the record; nothing without a row.
    void reloadObject(const fnd::ObjectPtr& object) override;
    // Reloads the attachment list of the cached record.
    void reloadObjectData(const std::string& key);

    // MARK: Lookups

    // The registered row of the master's occurrence at `date`; not cached.
    TransactionPtr getRegisteredPlanObject(const std::string& planPrimaryKey, fnd::Date date);
    // Gives the occurrence the key of its registered row and reloads it from that row.
    void registeredPlanObject(Transaction& occurrence);
    // The stored occurrence row of that class type; cached.
    TransactionPtr planTransactionsByPlanPrimaryKey(const std::string& planPrimaryKey,
                                                    fnd::Date planDate,
                                                    int32_t transactionClassType);
    // Every row of the adjustment key and account, newest first; not cached.
    TransactionList getObjectsByBalanceAdjasmentPK(const std::string& balanceAdjasmentPK,
                                                   const std::string& balancePrimaryKey);
    // The newest of them not marked deleted.
    TransactionPtr getObjectByBalanceAdjasmentPK(const std::string& balanceAdjasmentPK,
                                                 const std::string& balancePrimaryKey) override;
    // Gives the record the key of that row and reloads it.
    void objectByBalanceAdjasmentPK(Transaction& transaction);
    // The last row of the periodicity key.
    TransactionPtr getObjectByPeriodicity(const std::string& periodicityPrimaryKey);
    // The live rows of the class type, cached, newest first.
    TransactionList getArrayOfType(int32_t transactionClassType);
    // The local record that stands for a transaction received from elsewhere, or none.
    TransactionPtr existTransactionByTransaction(const Transaction& transaction);
    static TransactionList sortTransactionsByDateDesc(TransactionList transactions);
    // The key of a generated occurrence: the master's key, a point and the day in UTC
    // ("yyyyMMdd").
    static std::string occurrencePrimaryKey(const std::string& planPrimaryKey, fnd::Date date);

    // The account's opening-balance transaction (OpeningTransactions.cpp).
    TransactionPtr openingTransaction(const std::string& balancePrimaryKey) override;
    // The OFX import of the transaction's import id (TransactionImportMatching).
    virtual TransactionPtr getTransactionByOfxId(const Transaction& transaction) {
        return TransactionImportMatching::getTransactionByOfxId(transaction);
    }

    // MARK: Adding, editing and deleting

    // The row, its periodicity, its split lines, the default class and the journal entry are
    // one savepoint: a failure leaves none of them, tells no observer, posts nothing and
    // answers the error. After the commit the reminder logic hears of the change, the change
    // reaches LedgerChanges' listeners on the main queue and, for a
    // registered transaction (class 0), "TransactionWasAddedNotification",
    // "TransactionWasEditedNotification" or "TransactionWasDeletedNotification" is posted on
    // the caller's thread (an edit that marks it deleted posts the last), with the transaction
    // under "transaction". An add makes the transaction's class the default when it is not;
    // an edit always does. A delete removes the row for good; an online-banking import that
    // is not pending leaves no journal entry, an OFX import its statement line neither.
    fnd::Status addTransaction(const std::shared_ptr<BaseObject>& record,
                               const TransactionChangeFlags& flags);
    fnd::Status editTransaction(const std::shared_ptr<BaseObject>& record,
                                const TransactionChangeFlags& flags);
    // `checkOpening` plays no part.
    fnd::Status deleteTransaction(const std::shared_ptr<BaseObject>& record,
                                  const TransactionChangeFlags& flags);

    using BaseSyncLogic::addObject;
    using BaseSyncLogic::deleteObject;
    using BaseSyncLogic::editObject;
    // The journal's changes; an add or edit checks the opening balances unless
    // `options.checkOpening` is off.
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;

    // Checks the opening balances of the transaction's accounts (OpeningTransactions.cpp).
    virtual void checkOpeningTransaction(const std::shared_ptr<Transaction>& transaction);
    // The check after a batch of edits that moved no date, once per account.
    void checkOpeningTransactions(const TransactionList& edited) override;
    fnd::Status saveClearedWithoutOpeningCheck(const TransactionPtr& transaction) override;
    bool editsReachRecordsOutsideTheCache() override;
    // Read like a page of the filtered query (TransactionQueries.cpp).
    std::optional<TransactionList> accountTransactionsOf(const char* sql,
                                                         const std::string& accountKey) override;
    // The two halves of the check, for one account. As the source of a transaction dated
    // `date`: the opening moves before the account's first transaction when the transaction is
    // older than it, then follows that first transaction; a missing one is made at it (true
    // only then). As another account of it: the opening moves back to just before an older
    // transaction, never forward.
    bool checkOpeningOfSourceAccount(const std::string& account,
                                     const std::optional<fnd::Date>& date);
    void moveOpeningBackBefore(const std::string& account, const std::optional<fnd::Date>& date);
    // Marks the automatic registration as needed when the transaction waits in it.
    void checkRegisterAutoTransactionWhileEditItem(const Transaction& transaction);

    // MARK: Deleting plans, suggestions and registered transactions

    // Stores the occurrence as a deleted once-only row under its own key, dated as planned.
    fnd::Status deleteCurrentPlanTransactionOnBase(const std::shared_ptr<Transaction>& occurrence);
    // The asynchronous forms run on the main queue, in order.
    void deleteCurrentPlanTransaction(const std::shared_ptr<Transaction>& occurrence);
    // Ends the occurrence's series before it: 12 hours before its date, or, from the first
    // occurrence, by deleting the master (an automatic series first ends now).
    void deleteAllPlanTransaction(const std::shared_ptr<Transaction>& occurrence);
    // Stores the suggestion as a deleted once-only registered row dated now.
    void deleteFrequentTransaction(const std::shared_ptr<Transaction>& suggestion);
    // Unregisters the transaction from its accounts, then keeps an opening balance as a deleted
    // expense of 0 and an occurrence as a deleted row, and deletes any other.
    fnd::Status deleteRegisteredTransactionDirect(const std::shared_ptr<Transaction>& transaction);
    // On the main queue: deletes as above, then lets online banking keep the bank's balance of
    // the transaction's bound account through its adjustment (when the delete succeeded).
    void deleteRegisteredTransaction(const std::shared_ptr<Transaction>& transaction);
    // The same delete at once, on the main thread, answering whether it was stored (a screen
    // that shows the row drops it only then).
    fnd::Status deleteRegisteredTransactionNow(const std::shared_ptr<Transaction>& transaction);
    // For a transaction other than an opening balance or an adjustment.
    void updateBalanceAdjustmentIfNeeded(const std::shared_ptr<Balance>& account,
                                         const std::shared_ptr<Transaction>& transaction,
                                         double balanceSum);
    // Deletes the automatic occurrences of an ended automatic series registered after its end
    // on their own day.
    void deleteRegisteredAutoTransactionAfterEndDate(const Transaction& master);

    // The planner lists' steps around a changed plan (TransactionPlanner.cpp and
    // TransactionOverdue.cpp): takes the plan and its occurrences out of the cached lists,
    // files it with its occurrences of the bills period and its overdue ones, and has the
    // overdue list recounted when a past planned transaction is missing from it.
    virtual void checkRemoveChildTransaction(const std::shared_ptr<Transaction>& master) {
        TransactionPlanner::checkRemoveChildTransaction(master);
    }
    virtual void checkAddChildTransaction(const std::shared_ptr<Transaction>& master) {
        TransactionPlanner::checkAddChildTransaction(master);
    }
    virtual void recalculateOverdueTransactionsIfNeed(const std::shared_ptr<Transaction>& master);

    // The planner lists' upkeep as the logic's (TransactionPlanner.h): a read, saved or edited
    // transaction is filed once its change is stored; a removed one taken out.
    void checkContainsObject(const fnd::ObjectPtr& object) override {
        TransactionPlanner::checkContainsObject(object);
    }
    void checkRemoveObject(const fnd::ObjectPtr& object) override {
        TransactionPlanner::checkRemoveObject(object);
    }
    using TransactionPlanner::isPlannedTransactionExists;

    // MARK: Registration on the account balances

    // A registered transaction counts in the figures (`sum`, `clearedSum`) of the shared
    // records of its accounts: registering applies it once after its row is written,
    // unregistering takes it off before its row changes or goes. Each figure, and each
    // decision to close (a sold asset, a paid-off loan) or reopen an account, changes under
    // that account's figures lock (both sides of a transfer at once). Amounts are added as
    // stored; other assets are recounted from the rows where a step says so. Called while
    // this thread has a savepoint of the profile open, the change waits for the outermost
    // commit (account locks rank before the connection lock) and is dropped by a rollback.
    // The flag goes to every account save.
    void registerTransaction(const TransactionPtr& transaction, bool withSendICloud);
    void unregisterTransaction(const TransactionPtr& transaction, bool withSendICloud);
    // The same for the account store, the journal entries of the account saves sent.
    void unregisterFromAccounts(const TransactionPtr& transaction) override {
        unregisterTransaction(transaction, true);
    }
    void registerOnAccounts(const TransactionPtr& transaction) override {
        registerTransaction(transaction, true);
    }
    // The steps themselves, at once; `options.sendsICloud()` goes to every account save.
    void changeRegisteredBalance(const TransactionPtr& transaction, const WriteOptions& options);
    void changeUnregisteredBalance(const TransactionPtr& transaction, const WriteOptions& options);
    // The signed change the transaction makes to the account, which is compared with the
    // transaction's accounts by identity (only for a transfer); changes nothing.
    double changeCashFlow(const std::shared_ptr<Balance>& account,
                          const TransactionPtr& transaction) const;

    // Writes with registration. A write that fails registers back what was taken off and
    // answers the failure; `cash` (`options.perform`) tells the observers at the end. The
    // options' journal entry, iCloud send and opening check go to the row's write, which
    // itself tells no observer.
    fnd::Status addWithRegisteredObject(const TransactionPtr& transaction,
                                        const WriteOptions& options);
    fnd::Status addWithRegisteredObject(const TransactionPtr& transaction, bool cash);
    // `unregisteredBefore`: the transaction as stored still counts, and comes off first.
    fnd::Status editWithRegisteredObject(const TransactionPtr& transaction, bool unregisteredBefore,
                                         const WriteOptions& options);
    fnd::Status editWithRegisteredObject(const TransactionPtr& transaction, bool unregisteredBefore,
                                         bool cash);
    fnd::Status deleteWithUnregisteredObject(const TransactionPtr& transaction, bool cash);

    // Remembers the transaction's type and, when it has one, its first account as the choices
    // a new transaction starts with (TransactionSavePipeline.cpp); nothing for none, a system
    // type or an import. Stored once the change commits (never when it rolls back), on a
    // serial queue of their own so that no save waits for the settings file.
    virtual void saveTransactionSettings(const TransactionPtr& transaction);
    // Waits until the choices remembered so far are stored.
    static void waitForRememberedChoices();

    // Marks the account's opening balance deleted (hiding an account).
    fnd::Status hideOpeningTransaction(const std::shared_ptr<Balance>& account) override;

    // Adds a subsystem's part of the write hooks under its name (again: replaces that part);
    // the other parts keep theirs.
    static void addWriteHooks(const std::string& owner, TransactionWriteHooks part);
    // Replaces every part with this one (tests).
    static void setWriteHooks(TransactionWriteHooks hooks);
    // The parts added so far, merged.
    static TransactionWriteHooks writeHooks();

    // MARK: Opening transactions and date queries (OpeningTransactions.cpp)
    //
    // An account's opening balance is its oldest type-7 row naming it as first, asset or
    // liability account; it is kept 2 seconds before the account's first other transaction.
    // Accounts are given by key; dates are bound as whole seconds. Every query answers none
    // (or false) without a matching row or an open profile.

    // The date of the account's opening balance.
    std::optional<fnd::Date> openingTransactionDate(const std::string& balancePrimaryKey);
    // The account's first opening balance dated later than `date`.
    TransactionPtr openingTransaction(const std::string& balancePrimaryKey, fnd::Date byDate);
    // Whether the account has more than one opening balance.
    bool checkForNumberOpenTransactions(const std::string& balancePrimaryKey);
    // The account's oldest balance adjustment (type 8).
    TransactionPtr firstChangeBalanceTransaction(const std::string& balancePrimaryKey);
    // The date of the account's oldest transaction other than an opening balance, in any of
    // its four account columns, of any class, deleted rows included.
    std::optional<fnd::Date> firstTransactionDate(const std::string& balancePrimaryKey);
    // The opening date, and the first other date, of the transaction's first account, else its
    // asset account, else its liability account.
    std::optional<fnd::Date> minDateByTransaction(const Transaction& transaction);
    std::optional<fnd::Date> maxDateByTransaction(const Transaction& transaction);
    // The date of the account's newest live, visible transaction, system types left out unless
    // asked for.
    std::optional<fnd::Date> getLastTransactionDateForAccount(
        const std::string& balancePrimaryKey, bool includingSystemTransactions = false);
    // The account's newest live, visible, non-system transaction dated before `date`.
    TransactionPtr getLastTransactionBeforeDate(fnd::Date date,
                                                const std::string& balancePrimaryKey);
    // The account's oldest live, visible online-banking transaction dated after `date`.
    TransactionPtr getFirstOnlineBankingTransactionAfterDate(fnd::Date date,
                                                             const std::string& balancePrimaryKey);
    // The date of the profile's newest non-system transaction.
    std::optional<fnd::Date> getLastTransactionDate();
    // The date of the profile's oldest transaction.
    std::optional<fnd::Date> startProgramDate();
    // The first account of the profile's newest non-system transaction that has one.
    std::shared_ptr<Balance> getLastTransactionCashFlow();
    // Moves the account's first opening balance dated later than `byDate` to 2 seconds before
    // it (an importer brings older transactions); true when one was moved and saved.
    bool checkDateOpeningTransaction(const std::string& balancePrimaryKey, fnd::Date byDate,
                                     bool sendICloud = true);
    // The same before the account's first transaction.
    bool checkDateOpeningTransaction(const std::string& balancePrimaryKey);

    // Online banking keeps one balance adjustment per account and bank, keyed "{account}_{bank
    // code}", and a hidden one keyed "Hidden_{account}_{bank code}".
    // The newest live adjustment of the account and bank.
    TransactionPtr getOnlineBankingBalanceAdjasmentForBalance(const std::string& balancePrimaryKey,
                                                              const OBBank& bank);
    // Keeps the newest live adjustment at sum 0 and unregisters and deletes the older ones;
    // stops at the first failed change and answers it.
    fnd::Status deleteOnlineBankingBalanceAdjasmentForBalance(const std::string& balancePrimaryKey,
                                                              const OBBank& bank);
    // Unregisters and deletes every live hidden adjustment of the account and bank.
    fnd::Status deleteHiddenBalanceAdjasmentForBalance(const std::string& balancePrimaryKey,
                                                       const OBBank& bank);

    // MARK: Sums, counts and day lists (TransactionSums.cpp)

    // The signed change the transaction makes to the account (the step of its running
    // balance): once for each role in which it names the account; 0 without either.
    double transactionSumForBalance(const std::shared_ptr<Balance>& account,
                                    const std::shared_ptr<Transaction>& transaction) override;
    // The change over the live accounts of the balance type, in the default currency.
    double transactionSumForBalanceType(int32_t balanceType,
                                        const std::shared_ptr<Transaction>& transaction);
    // The sum (unsigned, in the default currency) and the number of the incomes, expenses and
    // asset and liability transactions (types 0, 1 and 3 to 6) of the list.
    double sumTransaction(const TransactionList& transactions);
    int64_t countTransaction(const TransactionList& transactions);
    // Today's registered and imported transactions, system types left out, newest first.
    TransactionList todayTransactions();
    // The newest registered and imported incomes and expenses dated today or later, at most
    // `limit` of them.
    TransactionList lastPaidTransactions(int64_t limit);
    // Rewrites `paid` into the registered counterpart of the transaction `old` it comes from
    // (a planned occurrence, or a registered transaction of a plan); true when `paid` now
    // stands for a stored row or an occurrence it replaces, false when it became a new one.
    bool paidTransaction(const std::shared_ptr<Transaction>& paid, const Transaction& old);

    // MARK: Counts, lookups and totals (TransactionCounts.cpp)
    //
    // Read-only but for the owner assignment. Counts answer 0, lookups none, without a row or
    // an open profile; dates bind as whole seconds and key lists as one bound list.

    // Live transactions without the system types.
    int32_t getTransactionsCount();
    // Hand-entered transactions, in the period only when both dates are given.
    int32_t getStatisticRegisteredTransactionsCount(const std::optional<fnd::Date>& from,
                                                    const std::optional<fnd::Date>& to);
    int32_t getStatisticImportedTransactionsCount(fnd::Date from, fnd::Date to);
    int32_t getStatisticAutomaticTransactionsCount();
    int32_t getStatisticPlannedTransactionsCount();
    // Live non-system transactions naming the account as source, destination or liability.
    int32_t transactionsCountForBalance(const std::shared_ptr<Balance>& account);
    // Live imported non-system transactions of the account as source, in the period.
    int32_t transactionsImportedCountForBalance(const std::shared_ptr<Balance>& account,
                                                fnd::Date from, fnd::Date to);
    // CSV-imported transactions with a line of the category.
    int32_t csvTransactionsCountByCategory(const std::string& categoryKey);
    // The live transaction of the account with that check number and amount.
    TransactionPtr getTransactionByCheckNumber(const std::string& checkNumber, double sum,
                                               const std::shared_ptr<Balance>& cashFlow);
    // The date of the account's earliest imported live transaction.
    std::optional<fnd::Date> getLastDateDCTransactionForCashFlow(
        const std::shared_ptr<Balance>& cashFlow);
    // Of the two categories, the one a CSV-imported line used last (keys the category logic
    // does not know are passed over).
    std::shared_ptr<Categories> getLastCategoryByCsvTransactions(const std::string& category1,
                                                                 const std::string& category2);
    // The same for CSV rows of the payee (compared in lower case), looking at the newest only.
    std::shared_ptr<Categories> getLastCategoryByCsvTransactionsForPayee(
        const std::string& payee, const std::string& category1, const std::string& category2);
    // The categories of the income side asked for that CSV rows of the payee used, limited to
    // `categoryArray` when one is given, without repeats, in the statement's order.
    std::vector<std::shared_ptr<Categories>> getCategoryArrayByCsvTransactionPayee(
        const std::optional<std::string>& payee,
        const std::optional<std::vector<std::shared_ptr<Categories>>>& categoryArray,
        bool isIncome);
    // Whether a transaction has no user.
    bool hasUnownedTransactions();
    // Gives every transaction without a user the user, in the rows and in the cached records;
    // no journal entries.
    fnd::Status setOwnerToUnownedTransactions(const std::string& userKey);

    // Keys of calculateTotalForTransactions.
    static constexpr int64_t kTotalIncome = 1;
    static constexpr int64_t kTotalExpense = 2;
    // The expense and income totals of the list in the default currency; a side only when
    // something counted on it (expenses, and payments into assets or of debts with a category;
    // incomes, and asset sales or debt increases with a category).
    static std::map<int64_t, double> calculateTotalForTransactions(
        const TransactionList& transactions);
    // The earliest and latest date of every stored transaction touching the accounts (planned
    // and deleted ones included); none for no accounts.
    std::shared_ptr<BDateRange> fetchAllTransactionsDateRangeForBalances(
        const std::vector<std::shared_ptr<Balance>>& balances);
    // A bound statement of "MIN(date)" or "MAX(date)" over every stored transaction touching
    // the accounts as source or second side; none for other columns or no accounts.
    StatementPtr statementForFetchAllTransactionsColumns(
        const std::string& columns, const std::vector<std::shared_ptr<Balance>>& balances);
    // The accounts' amount change from `from` to the end of today, in the currency.
    double calculateAmountFromDate(fnd::Date from,
                                   const std::vector<std::shared_ptr<Balance>>& balances,
                                   const std::shared_ptr<Currency>& currency);
    // The registered split-line total of the categories in the period, by source-account
    // currency converted into `currency` (a row of an unknown currency unconverted); the
    // latest date through `maxTransactionDate`. A read that stops on an error answers the
    // part read, logs it and reports it through `error`.
    double calculateAmountFromDate(fnd::Date from, fnd::Date to,
                                   const std::vector<std::shared_ptr<Categories>>& categories,
                                   const std::shared_ptr<Currency>& currency,
                                   std::optional<fnd::Date>* maxTransactionDate,
                                   fnd::Error* error = nullptr);
    // The stored live planned transactions of the categories up to the end of the day.
    TransactionList arrayPlannedTransactionsWithCategories(
        const std::vector<std::shared_ptr<Categories>>& categories, fnd::Date toDate);

    // MARK: Import and online-banking queries (TransactionImportQueries.cpp)

    // One comparison of a statement line's value with a stored column. Only the columns the
    // statement import compares are accepted (sum, date, checkNumber, importId, description,
    // secondSum, obSum, obTransactionId, payeePrimaryKey, transactionType); the value is bound.
    struct ConfirmationTerm {
        enum class Comparison { Equal, AtLeast, AtMost };
        std::string column;
        Comparison comparison = Comparison::Equal;
        fnd::Value value;
    };
    // The terms of one condition, all of which must hold.
    using ConfirmationCondition = std::vector<ConfirmationTerm>;
    // The most values one confirmation query binds for its conditions.
    static constexpr int64_t kMaxBoundTerms = 990;
    // The live transactions of the account that satisfy one of the conditions, each wrapped
    // for the statement import, in the order found. The conditions are asked in chunks of
    // kMaxBoundTerms / `conditionCount`, so a transaction matched in two chunks comes twice.
    // `conditionCount` is the number of terms of every condition (1 to kMaxBoundTerms, else
    // nothing is found); a condition of another size or with an unknown column matches nothing.
    std::vector<std::shared_ptr<OfxTransaction>> getConfirmationTransactionsArrayForConditions(
        const std::vector<ConfirmationCondition>& conditions, int64_t conditionCount,
        const std::shared_ptr<Balance>& balance);
    // The conditions each confirmation query asks.
    static std::vector<size_t> confirmationChunkSizes(size_t conditions, int64_t conditionCount);
    std::vector<std::shared_ptr<OfxTransaction>> loadConfirmationTransactions(
        const std::vector<std::shared_ptr<OfxTransaction>>& array);
    // Takes every live pending transaction of the account off the balances and deletes it.
    void removeAllPendingTransactionsForAccount(const std::string& accountKey);
    // Books every live pending transaction of the account as a hand-entered one (its online
    // category record removed), keeping the balances, then tells the observers.
    void updateToRegisteredAllPendingTransactionsForAccount(const std::string& accountKey);
    // The date online banking resumes loading the provider account from: its latest imported
    // transaction, or the earliest pending one when that is earlier and `checkPending`.
    std::optional<fnd::Date> getLastOBTransactionDateForAccount(const std::string& accountId,
                                                                const std::string& bankCode,
                                                                bool checkPending);
    // The latest registered transaction of the account that did not come from online banking.
    std::optional<fnd::Date> getLastHandleTransactionDateForBalance(const std::string& accountKey);
    std::optional<fnd::Date> firstPendingPlaidTransactionDate(const std::string& accountKey);
    std::optional<fnd::Date> lastPlaidTransactionDate(const std::string& accountKey);
    TransactionPtr getPlaidTransaction(const std::string& transactionId,
                                       const std::string& accountKey);
    // The live pending imports of the type touching the account, with their split lines.
    TransactionList getAllPendingTransactions(const std::string& accountKey, int32_t importType);
    // Moves the banking transactions of the provider category whose line is of `oldCategory`
    // (uncategorised lines without one) to `newCategory`, journaled, in one savepoint; only
    // those lines change. Categories of different flow types are refused and logged.
    fnd::Status replaceCategoryForBankingTransactions(
        const std::string& providerCategory, const std::shared_ptr<Categories>& oldCategory,
        const std::shared_ptr<Categories>& newCategory);

    // MARK: Received changes (TransactionReceiving.cpp)

    // Applies a transaction change received from another device over the local transaction
    // `exist` (none when this device lacks it), journaled with the received entry: the rows
    // change in one savepoint (inside the merge's); the local transaction as read comes off
    // the balances and the received one goes on (when registered, not a deletion, and live or
    // a system type) once the outermost savepoint commits. A received transaction under a new
    // key takes the local one's place (replaceTransaction). A deletion of a transaction this
    // device lacks, or an add or edit without a received transaction, writes nothing. Without
    // `sendiCloud` the cached lists, the categories used and the accounts' recount marks are
    // refreshed afterwards. A profile closing before the commit rolls everything back, marks
    // the accounts for a recount and answers kErrorClosed; a failed write rolls back and
    // answers its error.
    fnd::Status writeSyncObject(const std::shared_ptr<Transaction>& received,
                                const std::shared_ptr<Transaction>& exist, const SyncPtr& sync,
                                SyncLogic& syncLogic, bool sendiCloud) override;
    // The accounts, categories and plan master a transaction refers to that this profile
    // lacks, as "balance.{key}", "category.{key}" and "transactions.{key}", each once.
    std::vector<std::string> unresolvedDependenciesOfObject(
        const std::shared_ptr<BaseObject>& record) override;
    // Moves the rows of a transaction (and its occurrences' links and split lines) from the old
    // key to the new one, in one savepoint; the rows are read before and after, so they are
    // cached and filed into the planner lists.
    fnd::Status replaceTransaction(const std::string& oldKey, const std::string& newKey);
    // The moves alone, for a caller that caches the record under the new key itself.
    fnd::Status replaceTransactionRows(const std::string& oldKey, const std::string& newKey);
    fnd::Status saveWithoutJournal(const std::shared_ptr<Transaction>& transaction) override;
    std::shared_ptr<Transaction> planTransactionsByPlanPrimaryKey(
        const std::string& planKey, const std::optional<fnd::Date>& planDate,
        int32_t transactionClassType) override;
    // The import matching's answers to the journal's merge and the account store
    // (TransactionImportMatching.h), with its other forms of the same names.
    using TransactionImportMatching::getTransactionByOfx;
    using TransactionImportMatching::getTransactionByOfxId;
    std::shared_ptr<Transaction> getTransactionByOfx(
        const std::shared_ptr<BaseObject>& statementLine) override {
        return TransactionImportMatching::getTransactionByOfx(statementLine);
    }
    std::shared_ptr<Transaction> getTransactionByOfxId(const std::string& importId) override {
        return TransactionImportMatching::getTransactionByOfxId(importId);
    }
    std::shared_ptr<Transaction> getTransactionByCsvId(const std::string& importId) override {
        return TransactionImportMatching::getTransactionByCsvId(importId);
    }
    std::shared_ptr<Transaction> getTransactionByImportId(
        const std::string& importId, int32_t importType,
        const std::shared_ptr<BaseObject>& onlineCategory, const std::string& accountKey) override {
        return TransactionImportMatching::getTransactionByImportId(importId, importType,
                                                                   onlineCategory, accountKey);
    }
    void reloadCategory(const std::shared_ptr<Categories>& category) override {
        TransactionPlanner::reloadCategory(category);
    }

    // MARK: Occurrences of recurring plans (TransactionOccurrences.cpp)
    //
    // A recurring plan (class 1 or 2) is stored once, as the master of its series; its
    // occurrences are generated for a window. What the user changed about one occurrence is a
    // row of its own with the master's key as plan key and the occurrence's date as plan date
    // (edited, paid or deleted); generation leaves out every date such a row holds.

    // Fetch options, a bit set.
    static constexpr uint64_t kFetchRegistered = 1;  // classes 0 and 3 dated in the window
    static constexpr uint64_t kFetchPlanned = 2;     // occurrences of plans in the window
    static constexpr uint64_t kFetchOverdue = 4;     // as planned, from the distant past
    static constexpr uint64_t kFetchSystem = 8;      // opening balances and adjustments too

    // Stored and generated transactions of the window (both ends included), by date, equal
    // dates by key. Without any of the first three options every live row is read.
    TransactionList fetchAllFromDate(fnd::Date from, fnd::Date to, uint64_t options);
    // Only those with a split line in the category, or, for a category with subcategories, in
    // one of them; newest first, equal dates by key.
    TransactionList fetchAllFromDate(fnd::Date from, fnd::Date to, uint64_t options,
                                     const std::shared_ptr<Categories>& category);
    // The stored rows only; plans are not expanded.
    TransactionList fetchRawTransactionsFromDate(fnd::Date from, fnd::Date to, uint64_t options);
    // The transactions of every row of the statement, which is finalised.
    TransactionList rawTransactionsFromStatement(const StatementPtr& statement, fnd::Date from,
                                                 fnd::Date to, uint64_t options);
    // Planned rows replaced by their occurrences in the window (from the distant past with
    // kFetchOverdue), other rows kept, in input order.
    TransactionList transactionsFromRawTransactions(const TransactionList& rows, fnd::Date from,
                                                    fnd::Date to, uint64_t options);
    // One occurrence as a report reads it, without a record of its own: the record it comes
    // from (the series master, or the row itself for a stored or once-only one, shared with
    // the cache and only ever read), its date, and the key its full record has ("<master
    // key>.<yyyyMMdd>" for a generated one). Its amount, account, payee and split lines are the
    // record's; the full record is made only when someone pays, moves or edits it.
    struct OccurrenceView {
        std::shared_ptr<const Transaction> record;
        fnd::Date date;
        std::string key;
        bool generated = false;  // a date of a series, not a stored row
    };
    // What transactionsFromRawTransactions gives, as views, in the same order.
    std::vector<OccurrenceView> occurrenceViewsFromRawTransactions(const TransactionList& rows,
                                                                   fnd::Date from, fnd::Date to,
                                                                   uint64_t options);
    // The occurrences of the plan from `from` to `to`, in date order; a once-only plan or a
    // detached occurrence is its own single occurrence.
    TransactionList generateOccurrenceOfTransaction(const TransactionPtr& transaction,
                                                    fnd::Date from, fnd::Date to);
    // The occurrences of each plan, concatenated in input order; no start is the distant past.
    TransactionList generateOccurrenceOfTransactions(const TransactionList& transactions,
                                                     std::optional<fnd::Date> from, fnd::Date to);
    // The plan dates already held by stored rows of the series (paid, edited or deleted), read
    // from the window's start (or 21,600 s before the master's date) to its end (or 21,600 s
    // after the series' end date), with the accuracy of the series' periodicity type.
    OVExcludedDateList detachedDatesOfTransaction(const Transaction& master, fnd::Date from,
                                                  fnd::Date to);
    // The dates of the series in the window, ascending, leaving out those `excluded` contains.
    // The n-th date is always counted from the series' first date, never from the one before.
    std::vector<fnd::Date> occurrenceDatesForTransaction(const Transaction& transaction,
                                                         fnd::Date from, fnd::Date to,
                                                         const OVExcludedDateList* excluded);
    // The same, stepping in `calendar` (see PeriodicitySteps): an expansion of many series
    // makes one calendar for all of them.
    std::vector<fnd::Date> occurrenceDatesForTransaction(
        const Transaction& transaction, fnd::Date from, fnd::Date to,
        const OVExcludedDateList* excluded, const std::shared_ptr<fnd::Calendar>& calendar);
    // 21,601 s for once, daily, weekly and two-weekly series; 90,001 s for longer ones.
    static double compareAccuracyForPeriodicityType(int64_t periodicityType);

    // Registers a planned transaction or a template at `paidDate` (its own date without one);
    // an occurrence is stored as paid under its own key, so the series leaves that date out.
    // A registered transaction is left alone (true). The write is made on a copy: the record
    // (and the rows that show it) takes the change only once it is stored; false when the save
    // failed, the record then as it was.
    bool markAsPaidTransaction(const TransactionPtr& transaction,
                               std::optional<fnd::Date> paidDate);
    // Moves a planned transaction to today plus `days` at its own time of day; an occurrence
    // is detached there. Written first, as above: false when the save failed, the record then
    // as it was.
    bool resheduleTransaction(const TransactionPtr& transaction, int64_t days);
    // Deletes the stored planned occurrences of the series whose day is no longer one of its
    // dates (journaled, observers not told), in one savepoint; false when it rolled back.
    bool deleteNotInReccurentRangePlannedDetachedOccurrenceOfTransaction(
        const TransactionPtr& master);
    // Deletes every stored planned occurrence of the series the same way.
    bool deleteAllPlannedDetachedOccurrenceOfTransaction(const TransactionPtr& master);
    // Deletes every planned row with its split lines and its own periodicity, in one
    // savepoint, without journal entries or observers; the object cache and the cached lists
    // drop them. False when it rolled back.
    bool deleteAllPlannedTransactions();

    // MARK: A user's save and delete (TransactionSaving.cpp)
    //
    // Around the table writes: rounding, attachments, taking the previous value off the
    // account figures and putting the new one on, the online-banking adjustment, reminders and
    // the overdue list. The rows of one save are written in one savepoint; the previous value
    // is unregistered before it and the new one registered after its commit. A failed save
    // puts the previous value back on the figures, posts nothing and answers false. A row
    // saved as deleted never counts on the figures (opening balances and adjustments do).

    // Span of a save or delete of one occurrence.
    static constexpr uint64_t kSpanThisOccurrence = 0;
    static constexpr uint64_t kSpanFollowingOccurrences = 1;

    // Saves the transaction against its previous value (a deep copy taken before editing;
    // none for a new transaction). Without a previous value an existing row is edited and not
    // registered.
    bool saveTransaction(const TransactionPtr& transaction, const TransactionPtr& oldValue);
    // Saves an edit of a stored transaction as saveTransaction(transaction, oldValue) does,
    // unless another writer (a sync, another screen) deleted the row the edit started from:
    // checked inside the write, so nothing is written then and the answer is false.
    bool saveEditedTransaction(const TransactionPtr& transaction, const TransactionPtr& oldValue);
    // Whether the row an edit of `stored` started from is gone or marked deleted; for an
    // occurrence, the row of its series. A frequent suggestion has no row to lose.
    bool isDeletedElsewhere(const Transaction& stored);
    // Saves an edited occurrence: this one apart from its series (span 0), or this and the
    // following ones (span 1: the whole series from its first occurrence, else the series
    // ends the day before and a new one starts here). Any other span does nothing (true).
    bool saveTransaction(const TransactionPtr& occurrence, uint64_t span);
    // Deletes an occurrence for this one only (span 0) or this and the following ones (span
    // 1); any other transaction as deleteTransaction(transaction).
    bool deleteTransaction(const TransactionPtr& transaction, uint64_t span);
    // A detached row or an occurrence stays as a row marked deleted; any other goes for good.
    // The account bound to a bank keeps the bank's balance through its adjustment.
    bool deleteTransaction(const TransactionPtr& transaction);
    // Whether a delete keeps the bound account at the bank's balance through its adjustment
    // (a person deleting a row), or leaves the figures to its caller (a bank import, which
    // sets the adjustment once after all its changes).
    enum class BankBalanceAdjustment { Keep, LeftToCaller };
    bool deleteTransaction(const TransactionPtr& transaction, BankBalanceAdjustment adjustment);
    // Sum from the split lines, banking rounding, attachments and the fields the type does
    // not use.
    void prepareDataBeforeSavingTransaction(const TransactionPtr& transaction,
                                            const TransactionPtr& oldValue);
    // Empties the fields the transaction's type does not use and marks it cleared when none
    // of its accounts is reconciled.
    static void clearDataBeforeSavingTransaction(Transaction& transaction);
    // The account's balance as it stands (0 without one).
    double getSumForBalance(const std::shared_ptr<Balance>& account);
    // After the caller toggled `isCleared`: the flag is written and journaled on a background
    // queue and the reconciled accounts' cleared sums move on this thread, each by what
    // registration moves it; recounts wait until both are done (a FiguresChange). When the
    // write fails the record's flag is put back and its reconciled accounts are recounted
    // from the rows, on the main thread.
    void saveChangeCleared(const TransactionPtr& transaction);
    // Edits the row with the transaction's key, or adds one; false when the write failed or
    // the profile is closed.
    bool saveObject(const TransactionPtr& transaction);

    // MARK: Save pipeline (TransactionSavePipeline.cpp)
    //
    // The checks and copies of the editor's and the quick add's save: a transaction is checked
    // (checkDataBeforeSaving), copied into the record that is stored with its lines and amounts
    // rounded to the currencies' places (insertDataBeforeSaving), emptied of what its type
    // does not use (clearDataBeforeSavingTransaction) and stored; it is registered on the
    // account figures and its choices remembered only once its row has committed.

    // What a save needs: the accounts of the type (online-banking accounts standing in for a
    // missing first account; an imported transfer may lack a side), and no split-line category
    // that has subcategories (read afresh; the "ParentCategoryUseError" alert is shown) or of
    // the other flow (refused without an alert). A transfer needs no category.
    bool checkDataBeforeSaving(const TransactionPtr& transaction);
    // Copies the edited source into the stored target: type, lines (each rounded to the
    // places of the source's currency, the sum their total; a loan payment's sum is its three
    // parts, carried by its last line), accounts, class type, amounts with banking rounding,
    // date, the repeat rule's fields (the target's rule keeps its key), the texts, flags and
    // user; a registered target's attachments follow the source's. The target keeps its plan
    // link, import and online-banking fields, adjustment key, hidden flag and app-action mark.
    // A split kind without lines first gets one line of its sum.
    void insertDataBeforeSaving(const TransactionPtr& target, const TransactionPtr& source);
    // Whether the edited value differs from the stored one in a field that matters (amounts
    // within kZeroAmount; split lines by key and category, not by sum; no attachments).
    // True without a stored value.
    static bool checkIsDataChangedTransaction(const TransactionPtr& stored,
                                              const TransactionPtr& edited);
    // Adds (registered when class 0) or edits (registered when class 0 or 3) the transaction,
    // journaled without telling the observers; the registration and the remembered choices
    // follow once the row has committed. False when the write failed (nothing registered or
    // remembered).
    bool registerTransactionAndSaveSettigns(const TransactionPtr& transaction, bool editing,
                                            bool withSendICloud);
    bool registerTransactionAndSaveSettigns(const TransactionPtr& transaction, bool editing);
    // The quick save of the Today extension and the watch: false (nothing stored) when the
    // edited value fails checkDataBeforeSaving. In test mode the save runs at once and its
    // outcome is answered; otherwise it runs on the default global queue and true is answered.
    bool saveTransactionEditValue(const TransactionPtr& oldValue, const TransactionPtr& editValue);
    // The quick save's worker. Without an old value the edited value is stored as a new row
    // under its key; with one, the stored old value is replaced as the plan rules say (one
    // savepoint; the old value comes off the figures before it and goes back on when it fails).
    // Then the planner lists, the observers, the last-import review, the automatic
    // registration and the overdue recount. False when nothing was stored.
    bool saveToBaseTransaction(const TransactionPtr& oldValue, const TransactionPtr& editValue,
                               bool withSendICloud);
    // Saves one occurrence apart from its series: the series is cut around it (a copy of the
    // master goes on one step after it) and the edited value is stored once-only without plan
    // link; one savepoint.
    bool saveToBaseCurrentPlanTransaction(const TransactionPtr& occurrence,
                                          const TransactionPtr& editingItem);
    // Ends the occurrence's series 43,200 s before it and stores the edited value as the master
    // of a new series; one savepoint.
    bool saveToBaseFuturePlanTransactionWithChangeClassType(const TransactionPtr& occurrence,
                                                            const TransactionPtr& editingItem);
    // Check the edited value, then run the matching operation above on the background global
    // queue; the check's result is answered at once.
    bool saveCurrentPlanTransaction(const TransactionPtr& occurrence,
                                    const TransactionPtr& editingItem);
    bool saveFuturePlanTransactionWithChangeClassType(const TransactionPtr& occurrence,
                                                      const TransactionPtr& editingItem);
    // Prepares an edit against the old value: false without one. A registered old value comes
    // off the figures; an edited plan whose old value is registered deletes the old row (plan
    // of class 1: answers whether the edited value's plan can be read) or marks it deleted
    // (plan of class 2: false); an edited registered value of an unregistered old value with a
    // plan link takes its date as plan date (false), without one true; otherwise the edited
    // value takes the old key, is reloaded from its row, and true is answered.
    bool checkEditingValue(const TransactionPtr& editValue, const TransactionPtr& oldValue,
                           bool withSendICloud);
    // 0 when `needClose` is off or the edited value is not a plan, 2 for a plan without data
    // change; a changed plan whose two rules are once-only takes its plan key and is reloaded
    // (0); otherwise the series ends one second before the earlier of the two dates and the
    // edited value becomes a new plan with a new key and cleared defaults (1).
    int64_t needCloseAfterCheckTransaction(bool needClose, const TransactionPtr& editValue,
                                           const TransactionPtr& oldValue, bool dataChange,
                                           bool withSendICloud);

    // MARK: Ledger maintenance (TransactionMaintenance.cpp)

    // The most planned dates one duplicate query binds (two values each).
    static constexpr size_t kDuplicateDateChunk = 990;

    // Removes registered occurrences of a plan that were made twice around a daylight-saving
    // change: for every due date with two or more rows of the plan within 21,600 s, the rows
    // equal to the plan (amounts within 2^-52, dated within 21,600 s of their planned date,
    // as many split lines, the same six references) go, each unregistered and deleted in its
    // own savepoint (journal action 3); when all of them are equal the latest by date stays.
    // Ends early, keeping what it removed, once the profile is closed; the observers hear once
    // when anything went. Answers the number of rows removed.
    int64_t removeDuplicateTransactionSummerTime();
    // Moves every split line of `from` to `to`: the transactions are edited (journaled,
    // without observers), lines of `from` left over are deleted and online banking's
    // category matches repointed, all in one savepoint, so a failure changes nothing and
    // answers the error. More than three transactions show the wait view with the
    // category's name and the percentage done. Nothing without both categories.
    fnd::Status replaceInTransactionsCategory(const std::shared_ptr<Categories>& from,
                                              const std::shared_ptr<Categories>& to);
    // Multiplies every amount of the transactions and their split lines by the rate, rounded
    // to whole numbers as SQLite's round does (half away from zero), in one savepoint; no
    // journal entries, no cache update, no observers.
    fnd::Status updateAmountByCurrencyRate(double rate);
    // Adds the difference to the account's opening balance (journaled, without observers) and
    // recounts its sums; nothing without an opening balance.
    fnd::Status updateOpenningTransactionForBalance(const std::shared_ptr<Balance>& account,
                                                    double difference);
    // Replaces descriptions, check numbers, line amounts and amounts by neutral values. Every
    // step runs even when one fails; a failed step makes the answer a failure, so that an
    // anonymised copy that may still hold personal data is not used.
    fnd::Status depersonalizeTransactions();
    void depersonalizeData() override { (void)depersonalizeTransactions(); }
    fnd::Status depersonalizeDataChecked() override { return depersonalizeTransactions(); }
    // Reports how many were added and whether it finished.
    using GenerationStatus = std::function<void(int32_t count, bool finished)>;
    // On the background queue: adds `count` one-day-apart income transactions of 1.0 (not
    // registered, journaled), reporting every tenth and the end on the main queue. Without an
    // account or an income category it logs and adds nothing (and reports nothing).
    void generateNewTransactions(int32_t count, GenerationStatus status);

    // MARK: Attachments (TransactionAttachments.cpp)

    // Writes the pictures a received transaction brought into its folder, each under a free
    // name and journaled, then lists the folder again.
    void writeAttachment(const std::shared_ptr<Transaction>& transaction);

    // MARK: Queries by account, type and period (TransactionQueries.cpp)
    //
    // Read-only lists of stored transactions. Account keys and dates are bound, never written
    // into the statement. "Newest first" sorts by date descending with the key ascending among
    // equal dates. Rows come through the row reader (cached records are shared).

    using AccountList = std::vector<std::shared_ptr<Balance>>;
    // Receives the filtered query page by page; `last` is true on the final, empty page.
    using TransactionPageReader = std::function<void(const TransactionList& page, bool last)>;

    // Registered transactions (classes 0 and 3, system types included, hidden ones left out)
    // touching any of the accounts, from <= date < to + 86399 when both dates are given; each
    // once, newest first, with calculateBalance off. No statement runs for no accounts.
    TransactionList getTransactionsForBalances(const AccountList& accounts,
                                               std::optional<fnd::Date> fromDate,
                                               std::optional<fnd::Date> toDate);
    // The register of one account, with the account's pending line first while now lies in
    // the period's days and the bank reports a pending amount (never stored).
    TransactionList getTransactionArrayByBalance(const std::shared_ptr<Balance>& account,
                                                 std::optional<fnd::Date> from,
                                                 std::optional<fnd::Date> to,
                                                 bool showPendingBalance);
    // The account's latest registered transactions from `location` on: up to length + 1 of
    // them (hidden ones included), newest first.
    TransactionList getLastTransactionArrayByBalance(const std::shared_ptr<Balance>& account,
                                                     uint64_t length, uint64_t location);
    // getTransactionsForBalances over the listed accounts of balance types 0 to 3, of 0 and 2,
    // of 1 and 3, and of one type.
    TransactionList getAllTransactionArrayForBalanceFrom(std::optional<fnd::Date> from,
                                                         std::optional<fnd::Date> to);
    TransactionList getAllAssetsFrom(std::optional<fnd::Date> from, std::optional<fnd::Date> to);
    TransactionList getAllLiabilitiesFrom(std::optional<fnd::Date> from,
                                          std::optional<fnd::Date> to);
    TransactionList getAllTransactionArrayByBalanceType(int32_t balanceType,
                                                        std::optional<fnd::Date> beginDate,
                                                        std::optional<fnd::Date> endDate);

    // The filtered query (transaction_queries::filteredQuery), prepared and bound; the caller
    // finalises it.
    StatementPtr statementTransactionArrayOfTypes(const TransactionFilter& filter, int32_t limit,
                                                  int32_t offset, bool onlyCount);
    // Its transactions newest first; with planned or automatic classes asked for, masters come
    // back as their occurrences up to the to date (from the distant past when the period
    // starts by today, so overdue ones are included). A limit of 0 reads every row.
    TransactionList getTransactionArrayOfTypes(const TransactionFilter& filter, int32_t limit = 0,
                                               int32_t offset = 0);
    // The same handed to `reader`: counted first; below 1,000 rows in one call (last true),
    // else in pages of 1,000 oldest first, each page newest first, then an empty page with
    // last true. Pages leave the object cache as it was.
    void transactionArrayOfTypes(const TransactionFilter& filter,
                                 const TransactionPageReader& reader);

    // Live, visible transactions of the classes (all classes for none) dated from `from`
    // through the last second of `to`'s day, system types left out unless asked for.
    StatementPtr statementTransactionArrayOfTypes(const std::vector<int32_t>& classTypes,
                                                  std::optional<fnd::Date> from,
                                                  std::optional<fnd::Date> to,
                                                  bool showSystemTransactions);
    // Its transactions less those of hidden first accounts, newest first.
    TransactionList getTransactionArrayOfTypes(const std::vector<int32_t>& classTypes,
                                               std::optional<fnd::Date> from,
                                               std::optional<fnd::Date> to,
                                               bool showSystemTransactions = false);
    // The same statement of one class key, hidden rows and accounts included.
    TransactionList getTransactionArrayOfTypes(const std::vector<int32_t>& classTypes,
                                               std::optional<fnd::Date> from,
                                               std::optional<fnd::Date> to,
                                               bool showSystemTransactions,
                                               const std::string& classTypePrimaryKey);
    // Live transactions of one class dated from `from` through the last second of
    // `to`'s day, newest first.
    TransactionList getTransactionArrayOfType(int32_t classType, std::optional<fnd::Date> from,
                                              std::optional<fnd::Date> to,
                                              bool showSystemTransactions = false);
    // Live registered transactions from `from`, and planned ones of any earlier date, all
    // before `to`, newest first. `condition` is further SQL of the caller, ANDed on; its
    // values are bound after the two dates.
    TransactionList getTransactionArrayForBalanceOfCondition(
        const std::string& condition, std::optional<fnd::Date> from, std::optional<fnd::Date> to,
        const std::vector<fnd::Value>& conditionValues = {});
    // Whether any row (deleted ones too) stands for the plan's occurrence within 21600 seconds
    // of `date`.
    bool isPlannedTransactionExists(const std::string& planPrimaryKey, fnd::Date date);
    // Live non-system transactions of every class in the report period (begin <= date < end),
    // newest first; none without a report period.
    TransactionList getTransactionArrayForReport();
    // The master's occurrence at `date`.
    TransactionPtr childTransaction(const TransactionPtr& master, fnd::Date date);

    // MARK: Plan and overdue occurrences (TransactionOverdue.cpp)
    //
    // A plan (class 1 or 2) has its dates counted from its first date: the n-th date is always
    // the n-th step from the start. A date is paid when a registered row of the plan (deleted
    // ones too) carries a plan date within 21600 seconds of it.

    // The plan's dates in the range that are due: past ones with `onlyOverdue`, else present
    // and future ones (an automatic plan keeps its past dates too). A recurring plan walks to
    // the end of the to date's day (now without a to date) and stops after its end date; a
    // once-only plan must lie between the from date and the to date itself.
    std::vector<fnd::Date> datePossibleRegisteredTransactionByPlan(const TransactionPtr& plan,
                                                                   std::optional<fnd::Date> from,
                                                                   std::optional<fnd::Date> to,
                                                                   bool onlyOverdue);
    // Those dates, ascending, less the paid ones (one ranged statement, one merge pass).
    std::vector<fnd::Date> onlyPlanDateArray(const TransactionPtr& plan,
                                             std::optional<fnd::Date> from,
                                             std::optional<fnd::Date> to, bool onlyOverdue);
    // The plan's generated occurrences up to the to date (none without one), from the distant
    // past with `onlyOverdue`.
    TransactionList arrayChildPlanTransaction(const TransactionPtr& plan,
                                              std::optional<fnd::Date> from,
                                              std::optional<fnd::Date> to, bool onlyOverdue);
    // Stored live, visible plans dated up to the one bound date.
    static std::string sqlForPlanOrOverdueTransactions(bool onlyPlanned, bool onlyAuto);
    // Planned transactions and unpaid occurrences up to `to`, ascending: from `from`, or every
    // one however old with `onlyOverdue`.
    TransactionList arrayPlanOrOverdueTransaction(std::optional<fnd::Date> from, fnd::Date to,
                                                  bool onlyOverdue);
    TransactionList arrayPlannedTransaction(std::optional<fnd::Date> from, fnd::Date endDate);
    // A copy of the overdue list (loaded on first read), oldest first; every read sets
    // overdueTransactionsCount and refreshes the badge and the reminders.
    TransactionList arrayAllOverdue();
    // Drops the items dated before now from the planned lists.
    void removeOverdueTransactions();
    // Reads the overdue list again; replaces the cached one (and tells the observers when one
    // existed) only when the number of items changed. One recount at a time: a call while one
    // runs returns at once.
    void recalculateOverdueTransactionArray();
    // Whether a past planned (class 1) transaction is missing from the cached overdue list,
    // itself or as an entry of the same plan and date; recalculateOverdueTransactionsIfNeed
    // then recounts on a background queue.
    bool isOverdueRecountNeeded(const TransactionPtr& transaction);
    // The plan's next date from now without a stored occurrence; none once the series ended.
    std::optional<fnd::Date> nearestPlanChildDateFor(const TransactionPtr& plan);
    // Whether the object is a transaction not yet registered.
    static bool showRegisteredButton(const fnd::ObjectPtr& object);

    // Gives the OFX-imported rows of the old import id the new one.
    void replaceFitId(const std::optional<std::string>& oldImportId,
                      const std::optional<std::string>& newImportId);

    // MARK: Automatic transactions (TransactionAutomatic.cpp)
    //
    // An automatic plan (class 2) books each of its due dates that has no stored row of its
    // series yet as a registered transaction (class 0): a recurring plan adds the occurrence
    // keyed "{plan}.{yyyyMMdd}", a once-only plan becomes registered in place. The rows are
    // journaled as added, dated like the plan's own entry, and go on the account figures only
    // when their write succeeded. Plans bound to online banking are never booked.

    // Queues a full pass on "AutoTransactions" and returns; dropped while a pass or a single
    // registration runs.
    void registerAutomaticTransactions();
    // The full pass over the due automatic plans, newest first, on the calling thread. It runs
    // rounds while an edit of one of its plans asks for another, blocks reminder reloads while
    // it books, leaves before its next plan once a stop is requested and tells the observers
    // once when anything was booked.
    void registerAutomaticTransactionsInBackground();
    // Books the plan's due dates as one run of its own (runRegisterAuto set meanwhile).
    void registerAutomaticTransactionInBackground(const TransactionPtr& plan, bool perform);
    // Books the plan's due dates; true when a date was handled (booked, or already paid) and
    // the provider still serves the profile. With `perform`, reminder reloads are blocked
    // while it books and the observers told at the end.
    bool registerAutomaticTransaction(const TransactionPtr& plan, bool perform);
    // The registered row that books the plan's date, not stored: an occurrence of a recurring
    // plan, the plan itself when it is once-only.
    TransactionPtr automaticTransactionAtDate(const TransactionPtr& plan, fnd::Date date);
    // The date the journal entries of the plan's booked rows carry: the date of the plan's own
    // entry, else the plan's date.
    std::optional<fnd::Date> automaticJournalDate(const Transaction& plan);

    // MARK: Conducting and rolling back planned occurrences (TransactionConducting.cpp)
    //
    // An occurrence here is a transaction with a plan key and a plan date. Each operation
    // answers the transaction it was given (none for none).

    // In memory: an occurrence becomes registered and once-only (a past planned one leaves the
    // overdue count); in a shared profile the signed-in user becomes its owner.
    TransactionPtr prepareConductTransaction(const TransactionPtr& transaction);
    // Adds the occurrence with registration unless a registered row of its plan date exists.
    TransactionPtr conductTransactionAfterPrepare(const TransactionPtr& transaction);
    TransactionPtr conductTransaction(const TransactionPtr& transaction);
    // In memory: an occurrence becomes planned.
    TransactionPtr prepareRollbackTransaction(const TransactionPtr& transaction);
    // Takes the paid occurrence off the figures, then in one savepoint removes its row (a
    // planned plan) or keeps it marked deleted (an automatic plan) and, unless the occurrence
    // returns to an open planned series, adds it as a once-only planned transaction. Answers
    // the planned occurrence; none when the writes failed (then rolled back, the paid row put
    // back on the figures and the transaction reloaded from it).
    TransactionPtr rollbackTransactionAfterPrepare(const TransactionPtr& transaction);
    TransactionPtr rollbackTransaction(const TransactionPtr& transaction);

    // MARK: State and queues

    void clearArrays() override;
    // Stops a running automatic registration before its next plan, drops the queued ones and
    // waits for it to end; stopRegisterAuto is 0 again afterwards.
    void stopAllOperations() override;
    // The "AutoTransactions" queue, one operation at a time; made on first use.
    std::shared_ptr<fnd::OperationQueue> getAutoTransactionsQueue();
    // The "SearchTransactionsQueue" queue, one search at a time; made on first use.
    std::shared_ptr<fnd::OperationQueue> searchTransactionsQueue();
    // Waits until the automatic registration queue is idle (at once from inside it).
    virtual void waitUntilRegisterAutoTransactions();
    // Guards the cached planner lists.
    std::recursive_mutex& getTransactionLock() { return transactionLock_; }

    // The automatic plans of the running pass; none between passes. The pointer changes under
    // getTransactionLock.
    ObjectArrayPtr autoTransactionsArray;
    std::atomic<bool> needRegisterAutoTransactions{false};
    std::atomic<bool> runRegisterAuto{false};
    std::atomic<int> stopRegisterAuto{0};
    std::atomic<bool> runRecalculateTransactions{false};

    std::string className() const override { return "TransactionLogic"; }

protected:
    // The row and the record's split lines.
    fnd::Status insertRow(const std::shared_ptr<BaseObject>& record) override;
    // A row made for its add (WriteOptions::newRecord): its rule and lines are inserted without
    // looking for stored ones.
    fnd::Status insertNewRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateRow(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status updateClearedFlag(const std::shared_ptr<BaseObject>& record) override;
    fnd::Status deleteRow(const std::shared_ptr<BaseObject>& record) override;

private:
    // The rows of the query, as records (cached when `cash`).
    TransactionList transactionsOf(const std::string& sql, const std::vector<fnd::Value>& values,
                                   bool cash);
    // The same for a query whose text is one of a few fixed ones (every value bound): its
    // statement is prepared once a connection and kept in the provider's statement cache. The
    // import's look-ups run these once or twice per loaded transaction.
    TransactionList cachedTransactionsOf(const std::string& sql,
                                         const std::vector<fnd::Value>& values, bool cash);
    TransactionPtr firstTransactionOf(const std::string& sql, const std::vector<fnd::Value>& values,
                                      bool cash);
    // The date in the first column of the query's first row; none without a row or for 0.
    std::optional<fnd::Date> firstDateOf(const std::string& sql,
                                         const std::vector<fnd::Value>& values);
    // The rows of a query read without the object cache growing; split lines of the records
    // made here come in one statement. With `rowids`, the row id (the column "rowid" the query
    // adds) is kept for each row; with `complete`, whether the query ran to its end.
    TransactionList pageOf(const std::string& sql, const std::vector<fnd::Value>& values,
                           std::vector<int64_t>* rowids, RowRecords& records,
                           bool* complete = nullptr);
    // The row's columns, without split lines.
    void fillRowColumns(Transaction& transaction, const StatementPtr& statement);
    // Reads the row of `key` into the record; false without a row.
    bool refill(Transaction& transaction, const std::string& key);
    // The row with its rule and lines; `newRow` as for insertNewRow.
    fnd::Status insertRowOf(const std::shared_ptr<BaseObject>& record, bool newRow);
    // The row's cleared flag alone, the record's other values being the stored ones.
    fnd::Status writeClearedFlag(BaseProvider& owner, const Transaction& transaction);
    // Saves the periodicity and the split lines of a written row and makes its class the
    // default (only when it differs, with `compareDefault`). `newRow`: the row was just added
    // with a rule and lines made for it, which are inserted without looking for stored ones.
    fnd::Status writeRelated(BaseProvider& owner, const std::shared_ptr<Transaction>& transaction,
                             bool compareDefault, bool newRow = false);
    // Sets the provider's default class from the table again after a failed change.
    void rereadDefaultClass(const Transaction& transaction);
    // Runs the work on the main queue while the logic lives.
    void onMainQueue(std::function<void(const std::shared_ptr<TransactionLogic>&)> work);
    // Publishes the committed change of the transaction's row (LedgerChanges), with the
    // change's notification for a registered transaction, posted on this thread.
    void postChange(LedgerChange::Action action, const std::shared_ptr<Transaction>& transaction);
    // Tells the observers once the change commits.
    void noticeObservers();
    // The cached lists, categories and recount marks after a received change is written.
    void refreshListsForReceived(const std::shared_ptr<Transaction>& received,
                                 const std::shared_ptr<Transaction>& existing, uint64_t action);

    // One user save: the transaction, its previous value, and what the save keeps of them.
    struct SaveStep;
    // Saves the steps' rows in one savepoint, with the figures, the online-banking adjustment,
    // the reminders and the overdue list around it.
    bool saveSteps(std::vector<SaveStep> steps);
    // Deletes the master's live stored planned occurrences (only those whose day is not one of
    // the series' when asked) in one savepoint.
    bool deleteStoredPlannedOccurrences(const TransactionPtr& master, bool onlyOutsideSeries);
    // Makes the transaction's periodicity once-only (a new one when it has none).
    static void makeOnceOnly(Transaction& transaction);
    // A cleared toggle's write not run yet. It runs once: on the background queue, or first
    // within the next edit or reload of the same record (flushClearedWrites), so that it never
    // lands over that edit nor is missed by that reload. `written` holds while the row has the flag
    // (a rollback clears it again).
    struct ClearedWrite {
        TransactionPtr copy;
        bool written = false;
    };
    // The cleared toggle's write: the row's cleared flag alone and the record's edit journal
    // entry (sent), in one savepoint; nothing for a row that is gone, nor when it was written.
    fnd::Status writeCleared(const std::shared_ptr<ClearedWrite>& write);
    // Runs the cleared writes of the record still waiting, before an edit of its row or a
    // read of it back into a record.
    void flushClearedWrites(const std::string& primaryKey);
    // After the cleared write of `unwritten` failed: the record's flag back as the row holds
    // it (unless toggled again since) and its reconciled accounts recounted.
    void undoClearedToggle(const TransactionPtr& record, const Transaction& unwritten);
    // The overdue recount on the background queue; the automatic registration on its queue.
    void queueOverdueRecount();
    void queueAutomaticRegistration();
    // The quick save's steps (TransactionSavePipeline.cpp): the edited value stored as a new
    // row under its key, with its plan link when asked (none when the write failed); the save
    // over a stored old value; and, once the change commits, the planner lists (`leftLists`
    // taken out first), the observers (lightly with `lite`), the last-import review, the
    // automatic registration and the overdue recount.
    TransactionPtr storeAsNewTransaction(const TransactionPtr& editValue, bool withSendICloud,
                                         bool keepPlanLink);
    bool saveOverOldValue(const TransactionPtr& oldValue, const TransactionPtr& editValue,
                          bool withSendICloud);
    void finishQuickSave(const TransactionPtr& stored, const std::vector<TransactionPtr>& leftLists,
                         bool overdue, bool lite);

public:
    // Other assets count only from their latest sale on, so an amount taken off one when a
    // transaction is unregistered may never have counted: such an asset is noted and recounted
    // from its rows once the change is written (the next registration, or the delete).
    void noteAssetsToRecount(const Transaction& transaction);
    void recountNotedAssets();

private:
    std::mutex assetsToRecountMutex_;
    std::set<std::string> assetsToRecount_;

    // The cleared writes not run yet, by record key, in toggle order.
    std::mutex clearedWritesMutex_;
    std::map<std::string, std::vector<std::shared_ptr<ClearedWrite>>> clearedWrites_;

    std::recursive_mutex transactionLock_;
    std::mutex queuesMutex_;
    std::shared_ptr<fnd::OperationQueue> autoTransactionsQueue_;
    std::shared_ptr<fnd::OperationQueue> searchTransactionsQueue_;
};

}  // namespace orv
