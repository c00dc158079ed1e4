/*
 * Keeps an account's records, rows and system transactions in agreement when the account is
 * edited, when a new database gets its first wallet, and when reconciliation is switched off; it
 * also works out the import status. BalanceSetup reaches the rest of the balance code through
 * logic(), which treats the object as the BalanceLogic it belongs to. Writes that belong together
 * run inside a savepoint, so a failure takes them back as a whole, and the records in memory are
 * then put back separately. Clearing transactions gathers the changes to the cleared balances in
 * ClearedMoves and moves the figures only after the outermost commit. Status checks run on a queue
 * of their own and answer on the main queue, and only when the status differs from the one passed
 * in.
 */
#include <sqlite3.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVTextServices.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/BalanceSetup.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/JournalRowEdits.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/journal/TransactionJournalForm.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace balance_setup {

// Fixed keys rather than fresh UUIDs: each database filled by fillNewDatabase gets its wallet and
// its opening transaction under the same two keys. Changing either would make the first wallet of
// new databases a different item from that of existing ones.
constexpr const char* kWalletPrimaryKey = "BC6253CF-1B97-43CD-AACF-6CDC8AC708CC";
constexpr const char* kWalletOpeningPrimaryKey = "CC6253CF-1B97-43CD-AACF-6CDC8AC708CC";

// Bits that countStatus combines with OR, so each has to stay a distinct power of two: an imported
// account that is out of step and has duplicates gets 1 + 2 + 16 = 19.
constexpr uint32_t kStatusImported = 1;
constexpr uint32_t kStatusOutOfStep = 2;
constexpr uint32_t kStatusDuplicates = 16;

int placesOf(const std::shared_ptr<Currency>& currency) {
    // Without a currency, amounts are rounded to two decimal places.
    return currency ? static_cast<int>(currency->decimalPlaces()) : 2;
}

int placesOf(const Balance& account) {
    // The cast yields null when the account has no currency or holds something that is not a
    // Currency; both end in the default of two places.
    return placesOf(std::dynamic_pointer_cast<Currency>(account.currency()));
}

// A new system transaction of the account dated now, with the signed-in user of a shared
// profile (`BalanceSetup::sharedProfileUserKey`, asked by the caller).
std::shared_ptr<Transaction> systemTransaction(const std::shared_ptr<Balance>& account,
                                               int32_t type,
                                               const std::optional<std::string>& userKey) {
    auto made = Transaction::create();
    made->setPrimaryKey(fnd::makeUUIDString());
    made->setTransactionClassType(Transaction::kClassRegistered);
    made->setTransactionTypeIdentifier(type);
    made->setCashFlow(account);
    // Floored to whole seconds: a moment of 1000.75 is stored as 1000.
    made->setDate(fnd::Date(std::floor(fnd::Date::now().timeIntervalSince1970())));
    if (userKey) {
        made->setUserId(*userKey);
    }
    // The record is only built here. The caller still sets the sums and adds it to the transaction
    // logic, and nothing is written before that.
    return made;
}

// A prepared add entry of the record, dated one second after 1970.
SyncPtr firstStartEntry(const std::string& tableName, const std::string& key) {
    auto entry = Sync::create();
    entry->setTableName(tableName);
    entry->setItemId(key);
    entry->setAction(Sync::kActionAdd);
    // By date the entry is older than a change made in normal use, so a comparison of dates puts
    // the first-start records behind real edits.
    entry->setSystemDate(fnd::Date(1));
    return entry;
}

// A page cache large enough for a walk that rewrites thousands of rows in one savepoint, while
// it lives: with the default cache SQLite spills the changed pages to the file long before the
// commit and reads them back. The cache size the connection had comes back afterwards.
class LargerPageCache {
public:
    explicit LargerPageCache(const std::shared_ptr<BaseProvider>& owner) : owner_(owner) {
        previous_ = ledger_statements::firstInteger(owner_, "PRAGMA cache_size");
        // When the present size cannot be read there is nothing to go back to, so the cache is
        // left alone and the destructor does nothing either.
        if (previous_) {
            (void)ledger_statements::run(owner_, "BalanceLogic",
                                         "PRAGMA cache_size = " + std::to_string(kPagesKiB), {});
        }
    }
    ~LargerPageCache() {
        if (previous_) {
            (void)ledger_statements::run(owner_, "BalanceLogic",
                                         "PRAGMA cache_size = " + std::to_string(*previous_), {});
        }
    }
    // A copy would put the old size back when it is destroyed, while the first object still counts
    // on the larger cache.
    LargerPageCache(const LargerPageCache&) = delete;
    LargerPageCache& operator=(const LargerPageCache&) = delete;

private:
    // Negative: a size in KiB rather than in pages.
    static constexpr int64_t kPagesKiB = -65536;
    std::shared_ptr<BaseProvider> owner_;
    std::optional<int64_t> previous_;
};

// What clearing transactions adds to the cleared balances of the reconciled accounts they name,
// gathered by account while the rows are written and moved once they are committed.
class ClearedMoves {
public:
    explicit ClearedMoves(BalanceLogic& balances) : balances_(balances) {}

    // The cleared transaction's change to each reconciled account it names, as a recount of
    // the rows counts it (registered and imported transactions only).
    void add(AccountSystemTransactions& steps, const std::shared_ptr<Transaction>& transaction) {
        // Other classes leave the cleared balances alone, so their rows may be cleared without any
        // entry here.
        const int32_t classType = transaction->transactionClassType();
        if (classType != Transaction::kClassRegistered &&
            classType != Transaction::kClassImported) {
            return;
        }
        const Transaction& t = *transaction;
        std::vector<const std::string*> keys;
        for (const std::string* key : {&t.cashFlowPrimaryKey(), &t.secondCashFlowPrimaryKey(),
                                       &t.assetsPrimaryKey(), &t.liabilitiesPrimaryKey()}) {
            // An account named in two roles takes the transaction once, with both.
            bool seen = key->empty();
            // Compares the texts, not the pointers: the four roles are separate strings even when
            // they name the same account. With A as source and A again as second account, only one
            // key remains and A is counted once.
            for (const std::string* other : keys) {
                seen = seen || *other == *key;
            }
            if (!seen) {
                keys.push_back(key);
            }
        }
        for (const std::string* key : keys) {
            if (auto account = reconciled(*key)) {
                // Amounts add up over all transactions of the walk: two cleared expenses of -20
                // and -5 leave one entry of -25 for their account. A transfer between two
                // reconciled accounts adds to both entries, each with its own sum.
                amounts_[account] += steps.transactionSumForBalance(account, transaction);
            }
        }
    }

    // Moves the figures once the outermost savepoint commits (nothing when it rolls back),
    // then lets the figures change end.
    void applyAfterCommit(const std::shared_ptr<BaseProvider>& owner,
                          std::shared_ptr<BalanceLogic::FiguresChange> change) {
        // With nothing to move, the figures change is not handed on and ends when the caller lets
        // go of it.
        if (amounts_.empty()) {
            return;
        }
        // The commit may come long after this call when an outer savepoint is open. The weak
        // pointer keeps the callback from prolonging the life of the logic, and a logic that is
        // gone by then has no figures to move.
        std::weak_ptr<BalanceLogic> weak =
            std::static_pointer_cast<BalanceLogic>(balances_.shared_from_this());
        // The amounts are copied because this object is a local of the clean-up and may be
        // destroyed before the outermost commit. The callback also holds the figures change, which
        // therefore lasts until the figures have been moved.
        ledger_statements::afterCommit(owner, [weak, amounts = amounts_, change] {
            auto balances = weak.lock();
            if (!balances) {
                return;
            }
            for (const auto& [account, amount] : amounts) {
                // Reading, adding and storing happen under one lock, so no other holder of the
                // figures lock can change the sum in between. The amount is added to the current
                // figure rather than replacing it, which keeps changes made since the rows were
                // written.
                AccountFiguresLock lock(*balances, account.get());
                account->setClearedSum(account->clearedSum() + amount);
            }
        });
    }

    // Whether the account of the key reconciles: its cleared balance counts what is cleared.
    bool countsFor(const std::string& key) { return !key.empty() && reconciled(key) != nullptr; }

private:
    // The shared record of the account when it reconciles, looked up once a key.
    std::shared_ptr<Balance> reconciled(const std::string& key) {
        auto found = accounts_.find(key);
        if (found == accounts_.end()) {
            auto account = balances_.sharedAccount(key);
            // An account that is unknown or does not reconcile is remembered as null, so its key
            // costs only one lookup however many rows name it. The setting is therefore read once
            // and stays as it was at that first lookup.
            found = accounts_.emplace(key, account && account->useReconcile() ? account : nullptr)
                        .first;
        }
        return found->second;
    }

    // A plain reference: the BalanceLogic has to outlive this object. Only the commit callback,
    // which can outlive both, goes through a weak pointer.
    BalanceLogic& balances_;
    std::map<std::string, std::shared_ptr<Balance>> accounts_;
    std::map<std::shared_ptr<Balance>, double> amounts_;
};

}  // namespace balance_setup

namespace bsetup = balance_setup;

BalanceLogic& BalanceSetup::logic() {
    // The cast is unchecked, so a BalanceSetup may exist only as part of a BalanceLogic; on any
    // other object the calls through it would be undefined.
    return static_cast<BalanceLogic&>(*this);
}

// MARK: The account editor

fnd::Status BalanceSetup::saveObject(const std::shared_ptr<Balance>& account,
                                     const std::string& name, const std::string& imageName,
                                     const std::string& description,
                                     const std::shared_ptr<Currency>& currency, double sum,
                                     double limit, bool isNewItem, bool useReconcile,
                                     bool defaultCleared,
                                     const std::function<fnd::Status()>& afterRowWritten) {
    auto owner = logic().provider();
    // Both checks come before the record is touched, so a refused save needs no undoing.
    if (!account || name.empty()) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
    }
    if (!owner) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    auto transactions = logic().transactionLogic();
    std::shared_ptr<Balance> before;
    double oldSum = 0;
    double oldLimit = 0;
    bool reconciles = false;
    {
        // A recount on its queue reads the settings and stores the figures under this lock.
        const AccountStateLock lock(logic(), owner.get(), account.get());
        // The edits below go straight into the caller's record, so a copy is taken first; the
        // failure branch reads the old settings from it.
        before = std::dynamic_pointer_cast<Balance>(account->copyObject());
        oldSum = account->sum();
        oldLimit = account->limit();
        account->setName(name);
        account->setImageName(imageName);
        account->setDescription(description);
        // The places come from the new currency, not from the one the account had: moving to a
        // currency without decimals turns a sum of 10.4 into 10.
        const int places = bsetup::placesOf(currency);
        account->setSum(RoundingMethods::bankingRounding(sum, places));
        account->setLimit(RoundingMethods::bankingRounding(limit, places));
        account->setCurrency(currency);
        // The request for reconciliation holds only for cash accounts that are not online
        // accounts. The cleared default depends on the result, so an account can never end up with
        // defaultCleared on and reconciliation off here.
        reconciles = useReconcile && account->isCashAccount() && !account->onlineAccount();
        account->setUseReconcile(reconciles);
        account->setDefaultCleared(defaultCleared && reconciles);
    }
    std::shared_ptr<Transaction> opening;
    const std::optional<std::string> userKey = sharedProfileUserKey();
    // The account row, the system transaction and the caller's own follow-up share one savepoint:
    // an account cannot be stored without its opening transaction, nor a new sum without the
    // adjustment that explains it.
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        fnd::Status written;
        if (isNewItem) {
            if (reconciles) {
                // The cleared balance of a new reconciled account starts at the full opening sum.
                // Editing an existing account leaves the cleared figure alone.
                account->setClearedSum(account->sum());
            }
            written = addOpenBalanceTransaction(account, userKey);
            if (written.ok()) {
                written = logic().editIndexOtherForAdd(account);
            }
        } else {
            // Perform is held back inside the savepoint and called once after success, so the
            // account's edit is not passed on while it can still be rolled back.
            written = logic().editObject(account, {.perform = false});
            if (written.ok()) {
                // The record already carries the new rounded sum, which is why the old one has to
                // be passed in from the value read before the edit.
                written = addBalanceAdjustmentTransactionIfNeed(account, account->sum(), oldSum,
                                                                oldLimit, userKey);
            }
        }
        // The follow-up runs last and only after successful writes. Its error counts like any
        // other and rolls the account's rows back too; an empty function is allowed.
        return written.ok() && afterRowWritten ? afterRowWritten() : written;
    });
    if (!status.ok()) {
        {
            // The rollback restores rows only, so the record still holds the refused edit. It is
            // restored under the same lock as the edit, so holders of that lock do not see a
            // mixture of old and new settings.
            const AccountStateLock lock(logic(), owner.get(), account.get());
            // The records go back to what their rows say.
            if (before) {
                account->setName(before->name());
                account->setImageName(before->imageName());
                account->setDescription(before->description());
                account->setLimit(before->limit());
                account->setCurrency(before->currency());
                account->setUseReconcile(before->useReconcile());
                account->setDefaultCleared(before->defaultCleared());
                account->setIndexNumber(before->indexNumber());
            }
            // Restored outside the check above because the old sum was read directly and is known
            // even when no copy could be made.
            account->setSum(oldSum);
        }
        if (isNewItem) {
            // Drops the new account from the cache only when the entry is this very object; a
            // different record cached under the same key stays.
            if (auto cached = owner->getObject(account->primaryKey(), "Balance");
                cached == account) {
                owner->removeObjectForKey(account->primaryKey());
            }
            logic().checkRemoveObject(account);
        }
        return status;
    }
    if (isNewItem) {
        logic().perform();
    } else {
        logic().perform();
        logic().reloadObject(account);
        // The mark has to be set before calcSum is called, so that the call finds the sum due for
        // recounting. The reload comes before both and would otherwise work on the record after
        // the recount.
        account->setNeedRecalculateSum(true);
        logic().calcSum(account);
    }
    return status;
}

std::optional<std::string> BalanceSetup::sharedProfileUserKey() {
    const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    // No value when the hook is not installed or when the hook itself reports no user; system
    // transactions are then made without a user id.
    return hooks.currentProfileUserKey ? hooks.currentProfileUserKey() : std::nullopt;
}

fnd::Status BalanceSetup::addOpenBalanceTransaction(const std::shared_ptr<Balance>& account,
                                                    const std::optional<std::string>& userKey) {
    auto transactions = logic().transactionLogic();
    if (!account || !transactions) {
        // A null account is reported as a missing record, a transaction logic that is not
        // available as a closed profile.
        return fnd::Error(BaseSyncLogic::kErrorDomain,
                          account ? BaseSyncLogic::kErrorClosed : BaseSyncLogic::kErrorNoRecord);
    }
    const int places = bsetup::placesOf(*account);
    auto opening = bsetup::systemTransaction(account, Transaction::kOpeningBalance, userKey);
    opening->setSum(RoundingMethods::bankingRounding(account->sum(), places));
    // For a credit card the opening transaction also records the limit, in its second sum. For
    // other account types the second sum is left as the new record had it.
    if (account->balanceType() == Balance::kCreditCard) {
        opening->setSecondSum(RoundingMethods::bankingRounding(account->limit(), places));
    }
    // Saving a new account calls perform itself once its savepoint has succeeded.
    return transactions->addObject(opening, {.perform = false});
}

fnd::Status BalanceSetup::addBalanceAdjustmentTransactionIfNeed(
    const std::shared_ptr<Balance>& account, double sumNew, double oldSum, double /*oldLimit*/,
    const std::optional<std::string>& userKey) {
    auto transactions = logic().transactionLogic();
    if (!account || !transactions) {
        return fnd::Error(BaseSyncLogic::kErrorDomain,
                          account ? BaseSyncLogic::kErrorClosed : BaseSyncLogic::kErrorNoRecord);
    }
    const int places = bsetup::placesOf(*account);
    const double newRounded = RoundingMethods::bankingRounding(sumNew, places);
    const double oldRounded = RoundingMethods::bankingRounding(oldSum, places);
    // Both sides went through the same rounding, so comparing them exactly is enough: 10.001 and
    // 10.004 both become 10.00 and need no adjustment. A change of the limit alone does not lead
    // to one either.
    if (newRounded == oldRounded) {
        return {};
    }
    auto adjustment = bsetup::systemTransaction(account, Transaction::kBalanceAdjustment, userKey);
    // The difference is signed: from 100 to 150.25 gives 50.25, from 100 to 80 gives -20. It is
    // rounded once more because subtracting doubles leaves a residue: 100.10 - 100.00 comes out
    // slightly below 0.10.
    adjustment->setSum(RoundingMethods::bankingRounding(newRounded - oldRounded, places));
    adjustment->setSecondSum(0);
    return transactions->addObject(adjustment);
}

fnd::Status BalanceSetup::fillNewDatabase() {
    // The plain provider is not enough here, because the default currency is asked of the
    // DatabaseProvider.
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(logic().provider());
    auto transactions = logic().transactionLogic();
    if (!owner || !transactions) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    auto wallet = Balance::create();
    wallet->setPrimaryKey(bsetup::kWalletPrimaryKey);
    wallet->setName(OVTextServices::shared()->localizedStringForKey("Wallet"));
    wallet->setBalanceType(Balance::kCashFlow);
    wallet->setImageName("488");
    // Without a default currency the wallet keeps whatever its creation gave it.
    if (auto currency = std::dynamic_pointer_cast<Currency>(owner->defaultCurrency())) {
        wallet->setCurrency(currency);
    }
    auto opening =
        bsetup::systemTransaction(wallet, Transaction::kOpeningBalance, sharedProfileUserKey());
    // Replaces the random key given by systemTransaction, so the opening transaction is as fixed
    // as its wallet.
    opening->setPrimaryKey(bsetup::kWalletOpeningPrimaryKey);
    opening->setSum(0);
    opening->setSecondSum(RoundingMethods::bankingRounding(0, bsetup::placesOf(*wallet)));
    // Both adds hand in a prepared journal entry. The savepoint makes them one step: when the
    // wallet cannot be added, the opening transaction added before it goes as well.
    fnd::Status status = ledger_statements::inSavepoint(owner, logic().className(), [&] {
        fnd::Status added =
            transactions->addObject(opening, {.syncFromICloud = bsetup::firstStartEntry(
                                                  Transaction::tableName(), opening->primaryKey()),
                                              .perform = false,
                                              .sendICloud = true});
        if (!added.ok()) {
            return added;
        }
        return logic().addObject(wallet, {.syncFromICloud = bsetup::firstStartEntry(
                                              Balance::tableName(), wallet->primaryKey()),
                                          .perform = false,
                                          .sendICloud = true});
    });
    if (!status.ok()) {
        // The rollback takes the rows away but not what the logics may already hold in memory, so
        // both records are withdrawn. This also runs when the first add failed and the wallet was
        // never tried.
        transactions->checkRemoveObject(opening);
        logic().checkRemoveObject(wallet);
    }
    return status;
}

// MARK: Reconciliation

bool BalanceSetup::needOffRecincile(const std::shared_ptr<Balance>& account) {
    if (!account || account->useReconcile()) {
        return false;
    }
    int64_t stored = 0;
    // For an account with reconciliation off the answer is yes when it has no row yet or when the
    // value handed back for its row is 1. A row with 0 needs nothing.
    return !logic().rowExists(account->primaryKey(), &stored) || stored == 1;
}

void BalanceSetup::offReconcilation(const std::shared_ptr<Balance>& account) {
    // For callers that cannot act on an error: the failure only reaches the log. Those who need
    // the result call offReconcilationStatus.
    const fnd::Status status = offReconcilationStatus(account);
    if (!status.ok()) {
        OV_LOG_WARN("BalanceLogic: clearing the transactions of '" +
                    (account ? account->primaryKey() : std::string()) + "' failed");
    }
}

fnd::Status BalanceSetup::offReconcilationStatus(const std::shared_ptr<Balance>& account) {
    // No account means nothing to clear, which counts as success.
    return account ? clearUnclearedTransactions({account}) : fnd::Status();
}

fnd::Status BalanceSetup::offReconcilationForAllBalanceNotUseReconcilation() {
    auto owner = logic().provider();
    if (!owner) {
        return {};
    }
    AccountList accounts;
    {
        // The statement lives in its own block so that its cursor is closed before the clean-up
        // begins to write to the same database.
        CachedStatement statement(*owner, "SELECT * FROM `balance` WHERE `useReconcile` = 0");
        while (statement && statement.step() == SQLITE_ROW) {
            if (auto account = logic().getObjectWithStatement(statement.get(), true, false)) {
                accounts.push_back(account);
            }
        }
    }
    // All accounts go through one clean-up, so an error in one of them also takes back the rows of
    // the others.
    const fnd::Status status = clearUnclearedTransactions(accounts);
    if (!status.ok()) {
        OV_LOG_WARN(
            "BalanceLogic: clearing the transactions of the accounts without "
            "reconciliation failed; nothing of it was kept");
    }
    return status;
}

fnd::Status BalanceSetup::clearUnclearedTransactions(const AccountList& accounts) {
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    if (!owner || !transactions) {
        return {};
    }
    // Null when the transaction logic is of another kind. Each row then goes through a plain edit,
    // without the opening check and without moving cleared balances, since both need this
    // interface.
    auto openings = std::dynamic_pointer_cast<AccountSystemTransactions>(transactions);
    auto journal = owner->getLogic<SyncLogic>();
    // Shared rather than local because the rollback callback keeps it: an outer savepoint may roll
    // back after this function has returned.
    auto changed = std::make_shared<std::vector<std::shared_ptr<Transaction>>>();
    // The rows cleared by one statement, without records, and what the opening check reads of
    // them.
    std::vector<std::string> clearedByStatement;
    std::vector<std::shared_ptr<Transaction>> standIns;
    // From the first row written until the cleared balances have taken the rows in (or the
    // change is dropped), rows and figures disagree: recounts store nothing meanwhile.
    auto figuresChange =
        std::make_shared<BalanceLogic::FiguresChange>(logic().beginFiguresChange());
    bsetup::ClearedMoves moves(logic());
    // Created before the savepoint and destroyed after it, so the larger cache covers the whole
    // walk including its release.
    const bsetup::LargerPageCache pages(owner);
    // A row goes through the edit of its record when the record is held in memory, or when its
    // edit does more than write the flag and the journal entry: a transaction that is neither
    // registered nor imported (plans, automatic series, suggestions: reminders, planner lists,
    // series ends), an opening balance or adjustment (filed into the logic's lists), or any row
    // while the logic keeps lists an edit files into. The others are cleared by one statement.
    const bool byStatement =
        openings && journal && !openings->editsReachRecordsOutsideTheCache();
    // One savepoint for the whole clean-up: each row's edit would otherwise open and release a
    // savepoint of its own, and SQLite gives each one's journal a block of the spill size
    // (8 MiB) taken from and given back to the system once a row. A failure anywhere rolls the
    // whole clean-up back, as before.
    fnd::Status status =
        ledger_statements::inWholeSavepoint(owner, logic().className(), [&]() -> fnd::Status {
            // The records get their flag back with the rows, also when a savepoint around this one
            // rolls back later.
            ledger_statements::onRollback(owner, [changed] {
                // The list is read when the rollback happens, not when the callback is registered,
                // so it includes the records added further down.
                for (const auto& transaction : *changed) {
                    transaction->setIsCleared(false);
                }
            });
            const auto clearRecord = [&](const std::shared_ptr<Transaction>& transaction) {
                // The record is changed and noted before its row is written. If the write fails,
                // the record is already on the list and gets its flag back with the others.
                transaction->setIsCleared(true);
                changed->push_back(transaction);
                // The records were read from their rows: only the flag is written. The flag
                // moves no date: the opening balances are checked once at the end.
                fnd::Status edited = openings
                                         ? openings->saveClearedWithoutOpeningCheck(transaction)
                                         : transactions->editObject(transaction, {.perform = false});
                // Only a row that was really written may move a cleared balance.
                if (edited.ok() && openings) {
                    moves.add(*openings, transaction);
                }
                return edited;
            };
            if (!byStatement) {
                // Each account's query sees the rows written for the accounts before it: a
                // transfer between two accounts of the list is cleared with the first and no
                // longer found with the second.
                for (const auto& account : accounts) {
                    const auto found = logic().accountTransactions(
                        "SELECT * FROM `transactions` WHERE `isCleared` = 0 AND `isDeleted` = 0 "
                        "AND (`cashflowPrimaryKey` = ?1 OR `secondcashflowprimarykey` = ?1) ",
                        account->primaryKey());
                    if (!found) {
                        return fnd::Error(BaseSyncLogic::kErrorDomain,
                                          BaseSyncLogic::kErrorClosed);
                    }
                    for (const auto& transaction : *found) {
                        if (!logic().provider()) {
                            return fnd::Status();  // the profile closed meanwhile: what is done
                                                   // stays
                        }
                        if (fnd::Status edited = clearRecord(transaction); !edited.ok()) {
                            return edited;
                        }
                    }
                }
            } else {
                fnd::Status cleared =
                    clearRowsByStatement(accounts, *openings, *journal, moves, clearRecord,
                                         clearedByStatement, standIns);
                if (!cleared.ok()) {
                    return cleared;
                }
            }
            if (openings && !(changed->empty() && standIns.empty())) {
                std::vector<std::shared_ptr<Transaction>> edited = *changed;
                edited.insert(edited.end(), standIns.begin(), standIns.end());
                openings->checkOpeningTransactions(edited);
            }
            // Registered as the last step, so an earlier failure leaves no figures waiting to be
            // moved.
            moves.applyAfterCommit(owner, figuresChange);
            return fnd::Status();
        });
    // Has to be worked out before the notice below, which moves the keys out of the list and
    // leaves nothing dependable to test.
    const bool anyCleared = !changed->empty() || !clearedByStatement.empty();
    if (status.ok() && !clearedByStatement.empty()) {
        // The records edited one by one have told of themselves.
        auto provider = std::dynamic_pointer_cast<DatabaseProvider>(owner);
        LedgerChanges::shared().publish(
            owner, {LedgerChange::Object::transaction, LedgerChange::Action::updated,
                    std::move(clearedByStatement), provider ? provider->accountPrimaryKey() : ""});
    }
    if (status.ok() && anyCleared) {
        // Once the outermost transaction commits (the profile's fix-up holds one around this).
        logic().noticeTransactions();
    }
    return status;
}

fnd::Status BalanceSetup::clearRowsByStatement(
    const AccountList& accounts, AccountSystemTransactions& openings, SyncLogic& journal,
    bsetup::ClearedMoves& moves,
    const std::function<fnd::Status(const std::shared_ptr<Transaction>&)>& clearRecord,
    std::vector<std::string>& clearedByStatement,
    std::vector<std::shared_ptr<Transaction>>& standIns) {
    auto owner = logic().provider();
    auto transactions = logic().transactionLogic();
    if (!owner || !transactions) {
        return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
    }
    std::vector<std::string> accountKeys;
    // The list must not hold null records: the single-account call and the query over all accounts
    // both filter them out beforehand.
    for (const auto& account : accounts) {
        accountKeys.push_back(account->primaryKey());
    }
    const fnd::Value accountList = ledger_statements::keyList(accountKeys);
    // Which rows need their records.
    std::vector<std::string> byRecord;
    std::vector<std::string> byStatement;
    {
        // The keys are collected first and the rows changed afterwards, because SQLite does not
        // define whether a running SELECT sees changes made to its own table. A row matching
        // several accounts, or matching on both sides, still comes out once.
        CachedStatement statement(
            *owner,
            "SELECT `primaryKey`, `transactionClassType`, `transactionType` FROM `transactions` "
            "WHERE `isCleared` = 0 AND `isDeleted` = 0 AND "
            "(`cashflowPrimaryKey` IN (SELECT `value` FROM json_each(?1)) OR "
            "`secondcashflowprimarykey` IN (SELECT `value` FROM json_each(?1)))");
        if (!statement || statement.get()->bindValues({accountList}) != SQLITE_OK) {
            return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
        }
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            std::string key = statementColumnString(statement.get(), 0);
            const int32_t classType = statementColumnInt(statement.get(), 1);
            const int32_t type = statementColumnInt(statement.get(), 2);
            // A row goes to the statement only if it passes all of these tests. The last one asks
            // the provider for a record already held: changing just the row of such a transaction
            // would leave that record with the old flag.
            const bool plainRow = (classType == Transaction::kClassRegistered ||
                                   classType == Transaction::kClassImported) &&
                                  type != Transaction::kOpeningBalance &&
                                  type != Transaction::kBalanceAdjustment &&
                                  !owner->getObject(key, "Transaction");
            (plainRow ? byStatement : byRecord).push_back(std::move(key));
        }
        // Any other end means the walk broke off; a partial list would leave rows uncleared
        // without anyone noticing.
        if (rc != SQLITE_DONE) {
            return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
        }
    }
    for (const std::string& key : byRecord) {
        auto transaction = std::dynamic_pointer_cast<Transaction>(transactions->getObject(key, false));
        // The row was found a moment ago, so a record that cannot be loaded is an error and ends
        // the clean-up instead of being skipped.
        if (!transaction) {
            return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorNoRecord);
        }
        if (fnd::Status edited = clearRecord(transaction); !edited.ok()) {
            return edited;
        }
    }
    if (byStatement.empty()) {
        return {};
    }

    // What the opening check reads of the edited transactions: per account, how often and from
    // when it is the source, and from when it is another side.
    struct Roles {
        int asSource = 0;
        std::optional<double> firstAsSource, firstAsOther;
    };
    std::vector<std::string> order;
    std::map<std::string, Roles> roles;
    const auto rolesOf = [&](const std::string& key) -> Roles& {
        auto [found, added] = roles.try_emplace(key);
        if (added) {
            order.push_back(key);
        }
        return found->second;
    };
    const auto earliest = [](std::optional<double>& kept, double date) {
        // Compares whole seconds and keeps the first date within the same second: with 100.7 kept,
        // 100.2 changes nothing, while 99.9 replaces it.
        if (!kept || std::floor(date) < std::floor(*kept)) {
            kept = date;
        }
    };
    // Rows the reconciled accounts on their other side count once cleared.
    std::vector<std::string> moving;
    {
        // RETURNING hands back the dates and account keys of exactly the rows that were changed,
        // so no second query is needed. The conditions on the flags are repeated to pass over a
        // row that was cleared or deleted since the keys were collected.
        CachedStatement statement(
            *owner,
            "UPDATE `transactions` SET `isCleared` = 1 WHERE `primaryKey` IN "
            "(SELECT `value` FROM json_each(?1)) AND `isCleared` = 0 AND `isDeleted` = 0 "
            "RETURNING `primaryKey`, `date`, `cashFlowPrimaryKey`, `secondCashFlowPrimaryKey`, "
            "`assetsPrimaryKey`, `liabilitiesPrimaryKey`");
        if (!statement ||
            statement.get()->bindValues({ledger_statements::keyList(byStatement)}) != SQLITE_OK) {
            return fnd::Error(BaseSyncLogic::kErrorDomain, BaseSyncLogic::kErrorClosed);
        }
        int rc = SQLITE_ROW;
        while ((rc = statement.step()) == SQLITE_ROW) {
            std::string key = statementColumnString(statement.get(), 0);
            const double date = statementColumnDouble(statement.get(), 1);
            const std::string source = statementColumnString(statement.get(), 2);
            bool reconciledSide = moves.countsFor(source);
            if (!source.empty()) {
                Roles& account = rolesOf(source);
                ++account.asSource;
                earliest(account.firstAsSource, date);
            }
            // Columns 3 to 5 are the second account, the assets and the liabilities; for the
            // opening check they all count as another side. An account may be the source of one
            // row and the other side of another, and then keeps a date for each role.
            for (int column = 3; column <= 5; ++column) {
                const std::string other = statementColumnString(statement.get(), column);
                if (!other.empty()) {
                    earliest(rolesOf(other).firstAsOther, date);
                    // The date is noted in every case, while the account lookup is skipped once
                    // one reconciled side is known.
                    reconciledSide = reconciledSide || moves.countsFor(other);
                }
            }
            if (reconciledSide) {
                // Has to copy the key before the next step moves it away.
                moving.push_back(key);
            }
            clearedByStatement.push_back(std::move(key));
        }
        // The rows are already changed at this point, but the error returned here makes the
        // caller's savepoint take them back.
        if (rc != SQLITE_DONE) {
            return fnd::Error(BaseSyncLogic::kErrorDomain, rc);
        }
    }
    auto provider = std::dynamic_pointer_cast<DatabaseProvider>(owner);
    // The loader below holds the transaction logic weakly, and gives no record once that logic is
    // gone or the key cannot be found.
    std::weak_ptr<BaseSyncLogic> weakTransactions = transactions;
    // Covers only the rows of the UPDATE: records changed one by one were saved through their own
    // edit. The entries are written in the same savepoint as the flags, so neither can be kept
    // without the other.
    const JournalRowEdits entries{
        Transaction::tableName(), provider ? provider->accountPrimaryKey() : std::string(),
        clearedByStatement,
        [weakTransactions](const std::string& key,
                           SyncLogic& logic) -> std::shared_ptr<BaseObject> {
            auto rows = weakTransactions.lock();
            auto record = rows ? rows->getObject(key, false) : nullptr;
            return record ? TransactionJournalForm::journalForm(record, logic) : nullptr;
        }};
    if (fnd::Status journaled = entries.write(journal); !journaled.ok()) {
        return journaled;
    }
    // Few rows have a reconciled account on their other side: those are read whole for the
    // amount each account counts.
    for (const std::string& key : moving) {
        // Read after the UPDATE, so the record is loaded from a row that already carries the flag.
        if (auto transaction =
                std::dynamic_pointer_cast<Transaction>(transactions->getObject(key, false))) {
            moves.add(openings, transaction);
        }
    }
    // For the opening check, what it reads of these rows: one stand-in per account and role
    // (two as the source of more than one) with the earliest date.
    const auto standIn = [&](double date) {
        // Holds nothing but a date and, set by the caller, one account key. It is never added to
        // the transaction logic and serves the opening check alone.
        auto made = Transaction::create();
        made->setDate(fnd::Date(date));
        standIns.push_back(made);
        return made;
    };
    for (const std::string& key : order) {
        const Roles& account = roles[key];
        if (account.firstAsSource) {
            for (int n = 0; n < std::min(account.asSource, 2); ++n) {
                standIn(*account.firstAsSource)->setCashFlowPrimaryKey(key);
            }
        }
        if (account.firstAsOther) {
            standIn(*account.firstAsOther)->setSecondCashFlowPrimaryKey(key);
        }
    }
    return {};
}

// MARK: Status

void BalanceSetup::calcStatusIfNeed(const AccountList& accounts) {
    for (const auto& account : accounts) {
        if (account) {
            account->refreshStatusIfNeed();
        }
    }
}

void BalanceSetup::reloadOfxLastUpdateDateForBalance(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return;
    }
    // An import counts only while its transaction is not deleted and still names this account as
    // source or second account. Moving the last such transaction elsewhere therefore sets the date
    // back to an earlier import.
    const std::optional<double> newest = ledger_statements::firstDouble(
        logic().provider(),
        "SELECT importedDate FROM importedTransactionLog INNER JOIN transactions ON "
        "transactions.primaryKey = importedTransactionLog.transactionPrimaryKey WHERE "
        "importedTransactionLog.balancePrimaryKey = ?1 AND transactions.isDeleted = 0 AND "
        "(transactions.cashflowPrimaryKey = ?1 OR transactions.secondCashFlowPrimaryKey = ?1) "
        "ORDER BY importedDate DESC LIMIT 1",
        {fnd::Value(account->primaryKey())});
    // Without such an import the date is cleared rather than left at its former value, which
    // countStatus relies on.
    account->setOfxLastUpdateDate(newest ? std::optional<fnd::Date>(fnd::Date(*newest))
                                         : std::nullopt);
}

uint32_t BalanceSetup::countStatus(const std::shared_ptr<Balance>& account) {
    // Has to come first: whether the account counts as imported is read below from the date this
    // call sets. The account must not be null here.
    reloadOfxLastUpdateDateForBalance(account);
    const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
    const std::optional<StatementBalance> statement =
        hooks.statementBalance ? hooks.statementBalance(account->primaryKey()) : std::nullopt;
    const bool imported = account->ofxLastUpdateDate().has_value();
    uint32_t status = 0;
    // Without a dated statement balance the account is never out of step. DBL_EPSILON is about
    // 2.2e-16, so from 1 upwards only equal figures pass as in step: 100.00 against 100.01 sets
    // the bit.
    if (statement && statement->ofxBalanceDate &&
        std::fabs(account->sum() - statement->ofxBalance) >= DBL_EPSILON) {
        status |= bsetup::kStatusOutOfStep;
        // Duplicates are looked for only when the sum is already out of step, and the hook is
        // asked last, after the cheaper tests. The duplicates bit therefore never appears alone:
        // the possible results are 0, 1, 2, 3 and 19.
        if (imported && !statement->ignoreDuplicate &&
            hooks.hasLastImportedTransactionsDuplicates &&
            hooks.hasLastImportedTransactionsDuplicates(account)) {
            status |= bsetup::kStatusDuplicates;
        }
    }
    if (imported) {
        status |= bsetup::kStatusImported;
    }
    return status;
}

void BalanceSetup::queueStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                               std::function<void(uint32_t)> completion, bool onlyWhenInStep) {
    // The completion is not called in this case, so a caller must not wait for it.
    if (!account || logic().queuesStopped_.load()) {
        return;
    }
    std::weak_ptr<BalanceLogic> weak =
        std::static_pointer_cast<BalanceLogic>(logic().shared_from_this());
    // The operation keeps the account alive but not the logic, so work still waiting in the queue
    // does not hold a closed profile open.
    logic().statusQueue_->addOperationWithBlock([weak, account, oldStatus, onlyWhenInStep,
                                                 completion = std::move(completion)] {
        auto self = weak.lock();
        // Asked again when the operation runs, since the profile may have closed while it waited.
        // An account that does not calculate its sum has no figure to compare.
        if (!self || !self->provider() || !account->calculateSum()) {
            return;
        }
        if (onlyWhenInStep) {
            const AccountLifecycleHooks hooks = AccountLifecycleHooks::shared();
            const auto statement = hooks.statementBalance
                                       ? hooks.statementBalance(account->primaryKey())
                                       : std::nullopt;
            // No statement balance counts as not in step here and ends the check. The old status
            // then stays as it is, and the completion hears nothing.
            if (!statement || std::fabs(account->sum() - statement->ofxBalance) >= DBL_EPSILON) {
                return;
            }
        }
        const uint32_t status = self->countStatus(account);
        // The status is counted on the queue, but the completion runs on the main queue. The logic
        // is looked up again there because it may have gone in between; an unchanged status is not
        // reported.
        fnd::DispatchQueue::main().async([weak, status, oldStatus, completion] {
            auto owner = weak.lock();
            if (!owner || status == oldStatus) {
                return;
            }
            if (completion) {
                completion(status);
            }
        });
    });
}

void BalanceSetup::checkOfxStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                                  std::function<void(uint32_t)> completion) {
    // Limited to accounts whose sum matches the statement: it can report that an account has come
    // back into step, while a mismatch ends the check before a status is counted.
    queueStatus(account, oldStatus, std::move(completion), true);
}

}  // namespace orv
