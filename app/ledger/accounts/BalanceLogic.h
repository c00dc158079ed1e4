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

#include "app/ledger/accounts/AccountSystemTransactions.h"
#include "app/ledger/accounts/LastImportedLine.h"
#include "app/model/ModelLogicHooks.h"
#include "app/journal/BaseSyncLogic.h"
#include "app/storage/LogicItem.h"
#include "app/storage/LogicSelector.h"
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

// Told when accounts change (sent on the main thread).
class BalanceLogicDelegate {
public:
    virtual ~BalanceLogicDelegate() = default;
    virtual void balanceChange() = 0;
};

// The `balance` table: the profile's accounts. Rows are read by column name, as the account's
// declared columns give them (the stored sum is written, never read: balances are recomputed
// from the transactions). Accounts are kept in
// per-type lists (active and deleted, types 0 to 3) and a list of hidden accounts, each made on
// its first read and filled from the table then; every read returns a copy sorted by index
// number, name and key. Adds and edits go through the change journal; a failed write leaves no
// row, no entry, no notice, and the lists as the table is.
class BalanceLogic : public BaseSyncLogic, public AccountLogicHooks {
public:
    // The model class this logic serves (BaseProvider::getLogic<BalanceLogic>()).
    static constexpr const char* kModelClass = "Balance";
    using AccountList = std::vector<std::shared_ptr<Balance>>;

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
    fnd::Status addObject(const std::shared_ptr<BaseObject>& record,
                          const WriteOptions& options) override;
    // Tells the delegate afterwards unless `options.sendDelegate` is off.
    fnd::Status editObject(const std::shared_ptr<BaseObject>& record,
                           const WriteOptions& options) override;
    // Writes the index number alone with an edit journal entry sent to iCloud; tells nobody.
    fnd::Status editIndex(const std::shared_ptr<Balance>& account);
    // Puts the new account at position 0 and the other accounts of its type after it, in
    // their order, each saved with a journal entry and no notice; all in one savepoint.
    fnd::Status editIndexOtherForAdd(const std::shared_ptr<Balance>& account);
    // Makes the account's currency a favourite.
    fnd::Status checkCurrencyInFavorite(const Balance& account);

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

    // MARK: Balances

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

    // MARK: Totals (BalanceTotals.cpp)

    // Over the active accounts of the type: each balance before the transaction in the
    // default currency, added up.
    double getSumBeforeTransaction(const std::shared_ptr<Transaction>& transaction,
                                   int32_t forType);
    // Over the accounts (or, without a list, the active cash-flow accounts and cards): each
    // balance before the date, converted into `currency` when one is given, added for assets
    // and taken off for what is owed.
    double getSumForDate(fnd::Date date, const std::optional<AccountList>& cashflowArray,
                         const std::shared_ptr<Currency>& currency);
    double getSumFromDate(fnd::Date date, const std::optional<AccountList>& cashflowArray) {
        return getSumForDate(date, cashflowArray, nullptr);
    }
    // The active accounts' computed balances of the type, in the default currency.
    double getSumByBalanceType(int32_t balanceType);

    // MARK: Running balances (BalanceTotals.cpp)

    // The running balance of a register listed newest first: starting from the balance before
    // the oldest (its own date left out), each transaction's step is added from the oldest on
    // and stored in its `balance`; a sale that leaves an other asset sets it to 0. Stops when
    // the operation is cancelled.
    void setBalanceForTransactionsInArray(const std::vector<std::shared_ptr<Transaction>>& list,
                                          const std::shared_ptr<Balance>& account,
                                          const std::shared_ptr<fnd::Operation>& operation);
    // On the sum queue: each transaction's balance including itself.
    void setBalanceForTransactionsInNotOrderArray(
        const std::vector<std::shared_ptr<Transaction>>& list,
        const std::shared_ptr<Balance>& account);

    // MARK: Recounts on the sum queue (BalanceRecounts.cpp)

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
    // Queues one recount of the accounts not computed yet or marked for a recount (one pass
    // over the rows), then tells the delegate and the light observers on the main thread.
    void calcSumIfNeed(const AccountList& accounts);
    // Queues one recount of every loaded account whose figures are computed: amounts in another
    // currency count by the current rates (amountInAccountCurrency), so a change of rates moves
    // what a recount gives. The currency logic calls it once changed rates are stored.
    void recountAfterRatesChanged();
    // Queues a recount of the account, repeated until one ends with nobody having changed its
    // figures meanwhile; once the queue has drained the light observers hear of it when any
    // balance moved.
    void calcSum(const std::shared_ptr<Balance>& account);
    // Recounts the account on this thread and stores its figures under its lock; answers
    // whether someone changed them meanwhile. A failed count keeps the figures and marks the
    // account for a recount. Called inside a savepoint it waits for the outermost commit
    // (answering false). While a change of figures and rows is open (FiguresChange) the count
    // is not stored: the account is marked and counted again once the last change closes.
    bool calcSumOnQueue(const std::shared_ptr<Balance>& account);
    // Lets the queues go: queued recounts and status computations are dropped, new ones
    // refused.
    void stopAllOperations() override;

    // MARK: Figures, hiding and restoring

    // The profile's shared record of the account (cached and filed, the one the screens show),
    // or none for an empty or unknown key.
    std::shared_ptr<Balance> sharedAccount(const std::string& primaryKey);
    // Opens a change of figures and rows: from before the first figure it moves, or row it
    // writes, to after the last (a commit and the registration that follows it, a figure taken
    // off and the write that follows it, the figures put back after a rollback). While any is
    // open a recount reads rows and figures that may disagree, so it stores nothing; recounts
    // held back run once the last change closes. Changes nest and may run on several threads.
    class FiguresChange {
    public:
        FiguresChange() = default;
        explicit FiguresChange(std::shared_ptr<BalanceLogic> logic);
        ~FiguresChange();
        FiguresChange(FiguresChange&& other) noexcept = default;
        FiguresChange& operator=(FiguresChange&& other) noexcept;
        FiguresChange(const FiguresChange&) = delete;
        FiguresChange& operator=(const FiguresChange&) = delete;

    private:
        std::shared_ptr<BalanceLogic> logic_;
    };
    FiguresChange beginFiguresChange();
    // The same on the account logic of the provider's profile (none without one).
    static FiguresChange beginFiguresChange(const std::shared_ptr<BaseProvider>& provider);

    // An amount of a transaction in `from` (its cash-flow side's currency) as it counts on the
    // account: unchanged in the same currency, else converted by the current rates. Registration,
    // the cleared toggle and the recounts count asset and liability amounts by it alike.
    static double amountInAccountCurrency(double amount, const std::shared_ptr<Currency>& from,
                                          const Balance& account);

    // The re-entrant lock of one account's figures (`sum`, `clearedSum`) and of the decisions
    // to close or reopen it, by account key. Account locks rank before the connection lock:
    // take them outside any savepoint; of two accounts, the smaller key first
    // (AccountFiguresLock). A recount that stores its result takes it too.
    std::recursive_mutex& figuresMutex(const std::string& primaryKey);

    // Closes the account: marked deleted and hidden and saved with its journal entry sent at
    // once and the observers told (its opening balance is marked deleted on the way), then the
    // observers of the transactions are told. A failure leaves the account as its row is.
    fnd::Status hideObject(const std::shared_ptr<Balance>& account);
    // Makes a deleted or hidden account active again: the flags cleared, a recount asked for,
    // saved like hideObject (its system transactions come back on the way).
    fnd::Status restoreObject(const std::shared_ptr<Balance>& account);
    // Marks the account's live opening balances and adjustments (found by the account in the
    // liability, asset or source column) deleted, or its deleted ones live again, each with
    // an edit journal entry of its own whatever `withEditSync` says, in one savepoint. The walk
    // stops when the profile closes meanwhile.
    fnd::Status deleteSystemTransactions(const std::shared_ptr<Balance>& account, bool withEditSync,
                                         const SyncPtr& withSyncFromICloud, bool withSendICloud);
    fnd::Status restoreSystemTransactions(const std::shared_ptr<Balance>& account,
                                          bool withEditSync, const SyncPtr& withSyncFromICloud,
                                          bool withSendICloud);

    // MARK: Opening balance, adjustments, reconciliation and status (BalanceSetup.cpp)

    // The account editor's save: name, icon, description, the balance and limit rounded to
    // the currency's places, the currency; reconciliation only for a cash account not bound to
    // a bank account (cleared by default only with reconciliation). A new account gets its
    // opening balance and position 0 and is added; an existing one is saved with an
    // adjustment for the changed balance and recounted. Each in one savepoint: a failure rolls
    // back and is answered (as is an empty name or no account).
    fnd::Status saveObject(const std::shared_ptr<Balance>& account, const std::string& name,
                           const std::string& imageName, const std::string& description,
                           const std::shared_ptr<Currency>& currency, double sum, double limit,
                           bool isNewItem, bool useReconcile, bool defaultCleared);
    // The account's opening balance: its rounded balance (and a card's rounded limit as
    // `secondSum`), dated now, journaled and sent, no notice.
    fnd::Status addOpenBalanceTransaction(const std::shared_ptr<Balance>& account);
    // An adjustment of the difference when the rounded balances differ; none otherwise.
    fnd::Status addBalanceAdjustmentTransactionIfNeed(const std::shared_ptr<Balance>& account,
                                                      double sumNew, double oldSum,
                                                      double oldLimit);
    // The first account of a new profile, "Wallet", with its opening balance of 0 under fixed
    // keys, both journaled as of one second after 1970.
    fnd::Status fillNewDatabase();
    // Whether the account stops reconciling: it does not now, while its row says it does or
    // there is no row.
    bool needOffRecincile(const std::shared_ptr<Balance>& account);
    // Marks the account's live uncleared transactions (as source or destination) cleared, each
    // journaled and sent, in one savepoint; a failure rolls back. The other reconciling
    // accounts those transactions name are recounted once the change commits.
    void offReconcilation(const std::shared_ptr<Balance>& account);
    fnd::Status offReconcilationStatus(const std::shared_ptr<Balance>& account);
    // offReconcilation for every account stored without reconciliation, all of them in one
    // savepoint: a failure leaves every row, journal entry and record as it was.
    fnd::Status offReconcilationForAllBalanceNotUseReconcilation();
    // Asks for the status of each account that has none yet.
    void calcStatusIfNeed(const AccountList& accounts);
    // On the status queue: the account's status bits (1 imported, 2 out of step with its
    // statement balance, 16 likely duplicates in its last import); on the main thread the
    // completion and the delegate hear of a changed status. Nothing before the balance is
    // computed.
    void calcStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                    std::function<void(uint32_t)> completion) override;
    // The same, only when the balance equals the statement balance.
    void checkOfxStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                        std::function<void(uint32_t)> completion);
    // The newest import date of the account's live imported transactions, or none.
    void reloadOfxLastUpdateDateForBalance(const std::shared_ptr<Balance>& account);
    void liteRefresh() override { litePerform(); }

    // MARK: Deleting (BalanceDeleting.cpp)

    // Whether a transaction other than an opening balance or adjustment names the account
    // (deleted ones too), only live ones, or only live ones that are not imports of another
    // bank account bound to it.
    bool checkForUse(const std::shared_ptr<Balance>& account);
    bool checkForUseNoDelete(const std::shared_ptr<Balance>& account);
    bool checkForUseForOnlineBanking(const std::shared_ptr<Balance>& account);
    // Whether some account row has that deletion mark.
    bool existObjectIsDeleted(bool isDeleted);
    // Removes the row for good when nothing uses the account and the profile has never
    // journaled a change; otherwise marks it deleted (not hidden). Either way its system
    // transactions are marked deleted in the same savepoint; a failure rolls back, leaves
    // the record as its row is and is answered. After it the goals forget the account, a bound
    // account is disconnected and the observers are told.
    using BaseSyncLogic::deleteObject;
    fnd::Status deleteObject(const std::shared_ptr<BaseObject>& record,
                             const WriteOptions& options) override;
    // A silent backup first (a failed one is logged and passed over), then the account's
    // transactions, then the account.
    fnd::Status fullDeleteObject(const std::shared_ptr<Balance>& account);
    // Marks every live transaction of the account deleted, each with an edit journal entry, in
    // one savepoint, except the online-banking imports that convert into plain ones (saved); then
    // the other accounts they named are recounted. A failure rolls all back and is answered.
    fnd::Status deleteTransactions(const std::shared_ptr<Balance>& account, bool withEditSync,
                                   const SyncPtr& withSyncFromICloud, bool withSendICloud);
    // Makes an online-banking import of an asset or liability kind a plain income or expense
    // (by its import flag): a loan's kinds move to the bound liability account as their
    // source, with a split line of the whole sum when they have none; the others keep their
    // bound source. True when converted; anything else is left as it is.
    bool restoreOnlineBankingTransactionType(const std::shared_ptr<Transaction>& transaction);
    // Tells the goals the account is gone.
    void deleteBalanceFromGoals(const std::shared_ptr<Balance>& account);

    // MARK: Bank accounts and the last-import review (BalanceOnlineBanking.cpp)

    // One new account per bank account (objects implementing OBAccount), each bound with
    // setOnlineAccount, after a backup when one is due (a failed one is logged and passed over);
    // the observers are told once. The accounts made, in the given order; one whose save fails
    // is left out.
    AccountList createBalancesWithOnlineBankingAccounts(
        const std::vector<fnd::ObjectPtr>& onlineAccounts);
    // Binds the bank account and saves the account through the editor's save: the bank
    // account's kind, name (displayed) and limit (cards only), the bank's name as description,
    // its currency or else the default one. An account not bound before is saved as new (an
    // opening balance and position 0).
    fnd::Status setOnlineAccount(const fnd::ObjectPtr& onlineAccount,
                                 const std::shared_ptr<Balance>& account);
    // The cash accounts, as the account screens list them, bound to a bank account of the bank
    // (all of them, or only those whose bank account can refresh its transactions).
    AccountList arrayAllAccountForBank(const std::string& bankCode);
    AccountList arrayAllAccountsForBank(const std::string& bankCode);
    // The cash accounts, as the account screens list them, that are bound.
    AccountList arrayAllAccountsWithOnlineBankingAccount();
    bool hasOnlineBankingAccounts();
    // The identifiers of the given bank accounts that stand for an account already bound for
    // the bank (same identifier, else same name), in the order of the ledger accounts.
    std::vector<std::string> arrayAllAccountIdentifiersForBank(
        const std::string& bankCode, const std::vector<fnd::ObjectPtr>& onlineAccounts);
    // After the bank reissued its identifiers: each account bound for the bank takes the
    // identifier of the given bank account of the same name (others keep theirs), saved with
    // its journal entry and no notice; the observers are told once at the end.
    void rebindAccounts(const std::vector<fnd::ObjectPtr>& onlineAccounts,
                        const std::string& bankCode);
    // The first active account whose statement account id is `accountId` (the bank id is not
    // compared); none for an empty id.
    std::shared_ptr<Balance> getCashFlowByOfxAccountId(const std::string& accountId,
                                                       const std::string& bankId);

    bool showLastImportedMode() const;
    void setShowLastImportedMode(bool on);
    std::vector<LastImportedLine> lastImportedArray() const;
    void setLastImportedArray(std::vector<LastImportedLine> lines);
    // After the user saved a transaction of the register: when it is a registered (or
    // registered imported) line of the review, its category goes to the lines that look the
    // same (saved); otherwise the review ends. Whether any line changed.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& transaction);
    // Gives the transaction's category to every uncategorised single-line import of the list
    // that looks the same by the transaction's import kind. With `saveToBase` the changed lines
    // are saved in one savepoint (all or none) and the transaction logic's light observers told
    // once. Whether any line changed.
    bool checkTransactionIfContainsLastImported(const std::shared_ptr<Transaction>& transaction,
                                                const std::vector<LastImportedLine>& lines,
                                                bool saveToBase);
    // Gives the transaction's new kind (with its accounts, a transfer's converted amounts and
    // the asset and liability fields) to every single-line line of the list of the same income
    // flag and description that looks the same. With `saveToBase` the changed lines are taken
    // off their accounts, saved in one savepoint and registered again after it commits; a
    // failure puts every line back as it was, rows, values and figures. Whether any changed.
    bool checkTransactionTypeIfContainsLastImported(const std::shared_ptr<Transaction>& transaction,
                                                    const std::vector<LastImportedLine>& lines,
                                                    bool saveToBase, bool isIncome);
    // Direct connection to banks is not offered: no accounts, never used.
    std::vector<std::shared_ptr<Balance>> getArrayDirectConnect() { return {}; }
    bool existUseDirectConnect() { return false; }
    int64_t getStatisticDirectConnectBalanceCount(int32_t /*balanceType*/) { return 0; }
    // Whether the current locale's country is the United States or Canada.
    static bool isDirectConnectSupported();

    // MARK: Lookups and defaults (BalanceLookups.cpp)

    // The account a new transaction starts with: the settings' default when it is a live cash
    // account, else the account of the newest registered transaction that is one, else
    // getAnyObject.
    std::shared_ptr<Balance> getLastObject();
    // The first active cash account in table order.
    std::shared_ptr<Balance> getAnyObject();
    // The first active cash account other than `account`; `account` itself when there is none.
    std::shared_ptr<Balance> getAnyObjectExeptObjct(const std::shared_ptr<Balance>& account);
    // The account a transaction of the category starts with: its live default account, else the
    // best-scored live visible account of its history, else getLastObject.
    std::shared_ptr<Balance> substituteObjectForCategory(
        const std::shared_ptr<Categories>& category);
    // The category's live default account, else getLastObject; none without a category.
    std::shared_ptr<Balance> getObjectForCategory(const std::shared_ptr<Categories>& category);
    // The account of the best score: the category's seven newest registered transactions weigh
    // 3, 3, 3, 2, 2, 2, 1; the newest ones of the last 420 seconds 10, 7, 5, else of the last
    // 4200 seconds 3, 3, 2, else the newest one 3. A tie goes to the account noted first.
    std::shared_ptr<Balance> getLastObjectByCategory(const std::string& categoryKey);
    // The source-account keys of the newest registered transactions (live, not system ones) on
    // live visible cash accounts, newest first, repeats kept: with a split line in the category
    // when one is given, dated from `sinceDate` (seconds since 1970) when it is above 0.
    // `onlyCurrentUser` does not narrow the list.
    std::vector<std::string> getLastBalancesByCategory(const std::string& categoryKey,
                                                       int64_t count, bool onlyCurrentUser,
                                                       double sinceDate);
    // The source account of the newest registered import on a live cash account.
    std::shared_ptr<Balance> getLastImportObject();
    // The newest live partner of the account's transfers (from it, or into it with `income`),
    // the imported transfers first.
    std::shared_ptr<Balance> getLastTransferObjectWithObject(
        const std::shared_ptr<Balance>& account, bool income);
    // The first active account of the types (in their order, each list sorted) whose name
    // occurs in the text, or equals the name, ignoring case.
    std::shared_ptr<Balance> getBalanceInString(const std::string& text,
                                                const std::vector<int32_t>& balanceTypes);
    std::shared_ptr<Balance> getObjectByName(const std::string& name,
                                             const std::vector<int32_t>& balanceTypes);
    // The lower-cased names of the active accounts of the types; empty names left out.
    std::vector<std::string> getBalanceNameByTypes(const std::vector<int32_t>& balanceTypes);
    // The first active account other than `account` whose name matches one of the LIKE patterns
    // (each bound); with no patterns the first active account other than `account`.
    std::shared_ptr<Balance> searchBalanceLikeMEMO(const std::vector<std::string>& patterns,
                                                   const std::shared_ptr<Balance>& account);
    // Up to `count` cash accounts by name: those of the earliest registered expenses first, then
    // the picker lists' accounts by name.
    AccountList lastUsedBalance(int64_t count);
    // The date of the account's newest live transaction (source or destination) that is not a
    // system one.
    std::optional<fnd::Date> getDateLastTransactions(const std::shared_ptr<Balance>& account);
    // The account kinds a report covers, whether it adds the hidden accounts (by the report
    // settings), and its accounts: per kind the active ones, then the hidden ones by name.
    static std::vector<int32_t> balanceTypesForReportType(int64_t reportType);
    bool showHiddenAccountsForReportType(int64_t reportType);
    AccountList arrayForReportType(int64_t reportType);

    // MARK: Bulk maintenance (BalanceMaintenance.cpp)

    // Renames every account named `oldNames[i]` to `newNames[i]`; moves every account to the
    // currency, its limit multiplied by `rate` and rounded to whole units. Each in one
    // savepoint, without journal or notice; the loaded accounts take the new values.
    fnd::Status updateBalanceName(const std::vector<std::string>& oldNames,
                                  const std::vector<std::string>& newNames);
    fnd::Status updateBalanceCurrency(const std::shared_ptr<Currency>& currency, double rate);
    // Replaces the personal data of every account by neutral values ("Cash 0", ...), saved
    // without journal, notice, iCloud or delegate.
    void depersonalizeData() override;
    void depersonalizeBalance(const std::shared_ptr<Balance>& account, const std::string& name);

    // MARK: Observers of the account order, the delegate and queues

    void addIndexChangedTarget(const fnd::ObjectPtr& target, const LogicSelector& selector);
    void removeIndexChangedTarget(const fnd::ObjectPtr& target);
    void performIndexChangedAction();
    void removeAllTarget() override;
    void sendDelegate();
    BalanceLogicDelegate* delegate() const { return delegate_; }
    void setDelegate(BalanceLogicDelegate* delegate) { delegate_ = delegate; }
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
    // The system transactions follow the account's state (active, hidden, deleted).
    fnd::Status followSystemTransactions(const std::shared_ptr<Balance>& account);
    fnd::Status walkSystemTransactions(const std::shared_ptr<Balance>& account, bool markDeleted,
                                       const SyncPtr& withSyncFromICloud, bool withSendICloud);
    // The rows of the query (?1 the account key) as the transaction logic's records, taken
    // from its cache when there and not added to it (their split lines read in one statement,
    // AccountSystemTransactions::accountTransactionsOf); none when the query fails.
    std::optional<std::vector<std::shared_ptr<Transaction>>> accountTransactions(
        const char* sql, const std::string& accountKey);
    // Marks the live uncleared transactions of the accounts cleared in one savepoint, each
    // edit journaled and sent, the opening balances of the accounts touched checked once at the
    // end; the transaction logic's observers hear of it once it is written.
    fnd::Status clearUnclearedTransactions(const AccountList& accounts);
    // The transaction logic, asked for once outside any savepoint and kept weakly.
    std::shared_ptr<BaseSyncLogic> transactionLogic();
    // Tells the transaction logic's observers once the change commits.
    void noticeTransactions();
    // Saves a closed or reopened account with its journal entry and tells the observers.
    fnd::Status saveState(const std::shared_ptr<Balance>& account);

    std::recursive_mutex listsMutex_;
    Lists lists_;
    std::mutex indexTargetsMutex_;
    std::vector<std::shared_ptr<LogicItem>> indexChangedTargets_;
    bool indexTargetsDropped_ = false;
    BalanceLogicDelegate* delegate_ = nullptr;
    std::shared_ptr<fnd::OperationQueue> balanceSumQueue_;
    std::shared_ptr<fnd::OperationQueue> statusQueue_;
    // Two threads reading the same row keep one record: the first cached wins.
    std::mutex cacheInsertMutex_;
    std::mutex figuresMutexesGuard_;
    std::map<std::string, std::unique_ptr<std::recursive_mutex>, std::less<>> figuresMutexes_;
    // The status bits as they stand now (on the status queue).
    uint32_t countStatus(const std::shared_ptr<Balance>& account);
    void queueStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                     std::function<void(uint32_t)> completion, bool onlyWhenInStep);
    // The stored figures of a recount whose rows were read from `generation` on (see
    // recountMayStart); true when someone changed them meanwhile. Nothing is stored, and the
    // account waits for the open changes to close, when a change opened or closed since.
    enum class Stored { kStored, kChangedMeanwhile, kHeldBack };
    Stored storeFigures(const std::shared_ptr<Balance>& account, const AccountFigures& figures,
                        uint64_t generation);
    // The generation a recount of the accounts reads from, or none (the accounts held back)
    // while a change of figures and rows is open.
    std::optional<uint64_t> recountMayStart(const AccountList& accounts);
    // Marks the account for a recount once the open changes close (changesMutex_ held).
    void holdBack(const std::shared_ptr<Balance>& account);
    void openFiguresChange();
    void closeFiguresChange();
    // The amounts of the statement's rows (the account they are in, the amount) added up in
    // the account's currency; none when the statement fails.
    std::optional<double> sumBySource(const std::string& sql, const std::vector<fnd::Value>& values,
                                      const Balance& account);
    // The currency of the account a transaction's amounts are in ("*": the profile's).
    std::shared_ptr<Currency> currencyOfSource(const std::string& sourceKey);
    // The balance as counted, or none when the statement fails.
    std::optional<double> countSum(const std::shared_ptr<Balance>& account, bool cleared,
                                   bool isHidden);
    // Tells the delegate; with `drained` the light observers too, when the last queued recount
    // has ended and some balance moved.
    void sumsCounted(bool drained);

    // The records of the accounts loaded now (cached or listed), each once.
    AccountList loadedAccounts();
    // The first account of the query's rows that `accept` takes.
    std::shared_ptr<Balance> firstAccount(const std::string& sql,
                                          const std::vector<fnd::Value>& values,
                                          const std::function<bool(const Balance&)>& accept);
    // The account of each key of the query's first column, in row order, until `decide`
    // answers: a found account, or none to stop there.
    std::shared_ptr<Balance> walkAccountKeys(
        const std::string& sql, const std::vector<fnd::Value>& values,
        const std::function<std::optional<std::shared_ptr<Balance>>(
            const std::shared_ptr<Balance>& account)>& decide);

    mutable std::mutex reviewMutex_;
    bool showLastImportedMode_ = false;
    std::vector<LastImportedLine> lastImportedArray_;

    // Open changes of figures and rows, their generation (moved at every opening and closing)
    // and the accounts whose recounts wait for them.
    std::mutex changesMutex_;
    int64_t openChanges_ = 0;
    uint64_t changesGeneration_ = 0;
    std::map<std::string, std::shared_ptr<Balance>> heldBack_;

    std::atomic<bool> queuesStopped_{false};
    std::atomic<int> pendingRecounts_{0};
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

// Holds the figure locks of one or two accounts (both sides of a transfer), taken in key
// order and once for an account named twice; none for a missing account.
class AccountFiguresLock {
public:
    AccountFiguresLock(BalanceLogic& logic, const Balance* first, const Balance* second = nullptr);
    AccountFiguresLock(const AccountFiguresLock&) = delete;
    AccountFiguresLock& operator=(const AccountFiguresLock&) = delete;

private:
    std::vector<std::unique_lock<std::recursive_mutex>> locks_;
};

// The account's figures lock while its settings or flags are rewritten, which recounts on their
// queue read under it; none when this thread already holds the connection, which the figures
// lock ranks before.
class AccountStateLock {
public:
    AccountStateLock(BalanceLogic& logic, const BaseProvider* owner, const Balance* account);
    AccountStateLock(const AccountStateLock&) = delete;
    AccountStateLock& operator=(const AccountStateLock&) = delete;

private:
    std::optional<AccountFiguresLock> lock_;
};

}  // namespace orv
