/*
 * Reads, writes and lists the accounts kept in `balance` rows. A row becomes one cached Balance
 * record, and checkContainsObject files that record into the active, deleted or hidden list that
 * fits its flags and type. The lists are filled on first read and then kept up by saves; readers
 * get sorted copies. Saves go through BaseSyncLogic and end in writeRow, which also brings the
 * system transactions and the currency's favorite flag in line. The list mutex is let go before
 * SQL runs to fill a list, and the account state lock is taken before a record is read again.
 */
#include "app/domain/ledger/accounts/BalanceLogic.h"

#include <sqlite3.h>

#include <algorithm>

#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Currency.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/settings/SettingsHandler.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace balance_rows {

// A missing date is stored as the integer 0, while textValue stores a missing text as NULL. Both
// the bound and the unbound branch of computedValues keep to this.
fnd::Value dateValue(const std::optional<fnd::Date>& date) {
    return date ? fnd::Value(*date) : fnd::Value(int64_t(0));
}

fnd::Value textValue(const std::optional<std::string>& text) {
    return text ? fnd::Value(*text) : fnd::Value(nullptr);
}

// The columns the logic reads and writes itself: the stored sum (written, never read: the sum
// is recounted from the transactions), the currency (looked up, with the default currency in
// place of a missing one) and the bound bank account's values (the bank account is made by
// online banking from them).
const std::vector<std::string> kComputedColumns = {"sum",
                                                   "currencyKey",
                                                   "obAccountIdentifier",
                                                   "obAccountName",
                                                   "obAccountType",
                                                   "obBankName",
                                                   "obBankCode",
                                                   "obSource",
                                                   "obContainer",
                                                   "obCreatedDate",
                                                   "obDetailAccountName",
                                                   "needEnterCode",
                                                   "isFinished",
                                                   "obCustomerHash",
                                                   "loadedSum",
                                                   "loadDate",
                                                   "isCalculated",
                                                   "pendingSum",
                                                   "showRunningBalance",
                                                   "loginId",
                                                   "obAccountOwnerUserId"};

// The values of the computed columns, in their order.
std::vector<fnd::Value> computedValues(const Balance& a) {
    // The values are matched to kComputedColumns by position alone: two here, then nineteen from
    // either branch, 21 in all. A column added to the list needs a value at the same place in both
    // branches, or each value after it lands in the wrong column.
    std::vector<fnd::Value> values = {fnd::Value(a.sum()), fnd::Value(a.currencyKey())};
    const OBAccount* bank = a.onlineBankAccount();
    if (bank) {
        // The bank is held in a local pointer so that its name, code and source come from the same
        // object. An account without a bank writes NULL, NULL and 0 for them, and `obContainer` is
        // written as NULL in either case.
        std::shared_ptr<OBBank> owner = bank->bank();
        values.insert(
            values.end(),
            {textValue(bank->identifier()), textValue(bank->name()), textValue(bank->type()),
             owner ? fnd::Value(owner->name()) : fnd::Value(nullptr),
             owner ? fnd::Value(owner->bankCode()) : fnd::Value(nullptr),
             fnd::Value(owner ? owner->source() : 0), fnd::Value(nullptr),
             dateValue(bank->createdDate()), textValue(bank->accountName()),
             fnd::Value(bank->needEnterCode() ? 1 : 0), fnd::Value(bank->isFinished() ? 1 : 0),
             textValue(bank->customerHash()), fnd::Value(bank->loadedSum()),
             dateValue(bank->loadDate()), fnd::Value(bank->isCalculated() ? 1 : 0),
             fnd::Value(bank->pendingSum()), fnd::Value(bank->showRunningBalance() ? 1 : 0),
             textValue(bank->loginId()), textValue(bank->accountOwnerUserId())});
    } else {
        // With no bank account bound, texts become NULL and flags, sums and dates become zero.
        // Counting from 0, the first plain 0 is value 7, `obSource`, and the two int64 zeros are
        // values 9 and 15, `obCreatedDate` and `loadDate`.
        values.insert(values.end(),
                      {fnd::Value(nullptr), fnd::Value(nullptr), fnd::Value(nullptr),
                       fnd::Value(nullptr), fnd::Value(nullptr), fnd::Value(0), fnd::Value(nullptr),
                       fnd::Value(int64_t(0)), fnd::Value(nullptr), fnd::Value(0), fnd::Value(0),
                       fnd::Value(nullptr), fnd::Value(0.0), fnd::Value(int64_t(0)), fnd::Value(0),
                       fnd::Value(0.0), fnd::Value(0), fnd::Value(nullptr), fnd::Value(nullptr)});
    }
    return values;
}

// The row of an account: its declared columns and the computed ones.
const StoredColumns& columns() {
    // Built on the first call and shared from then on; the language makes this first construction
    // happen once even when several threads arrive together.
    static const StoredColumns made =
        StoredColumns::of<Balance>("balance", {kComputedColumns, computedValues});
    return made;
}

// The same range 0 to 3 is written out in the last loop of checkContainsObject. A new listed type
// has to be added in both places, or an account that changes to or from it stays in its old list.
bool isListedType(int32_t balanceType) {
    return balanceType >= 0 && balanceType <= 3;
}

}  // namespace balance_rows

namespace brows = balance_rows;

namespace balance_edit {

// Whether the system transactions an account edit of this thread walks send their journal
// entries at once: as the edit itself does.
thread_local bool walkSendsICloud = true;

// Remembers the value in force before replacing it, so edits may nest: inside an edit that sends
// nothing (false), a nested edit may set true, and its end brings back false for the rest of the
// outer one. The flag is per thread, so edits on other threads are not touched.
WalkSend::WalkSend(bool sendICloud) : previous_(walkSendsICloud) {
    walkSendsICloud = sendICloud;
}

// Runs on every way out of the scope, early returns included. Nested objects must end in reverse
// order on the thread that made them, which local variables ensure.
WalkSend::~WalkSend() {
    walkSendsICloud = previous_;
}

// Gives the innermost setting of the calling thread, or true when no edit has set one. Work handed
// to another thread does not see the value of the edit that started it.
bool WalkSend::current() {
    return walkSendsICloud;
}

}  // namespace balance_edit

BalanceLogic::BalanceLogic(const std::shared_ptr<BaseProvider>& provider,
                           const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass),
      balanceSumQueue_(fnd::OperationQueue::make("BalanceSumQueue")),
      statusQueue_(fnd::OperationQueue::make("StatusQueue")) {
    // One operation at a time on each queue, so two recounts never overlap on the sum queue, nor
    // two status checks on the status queue. The two queues may still run beside each other.
    balanceSumQueue_->setMaxConcurrentOperationCount(1);
    statusQueue_->setMaxConcurrentOperationCount(1);
}

BalanceLogic::~BalanceLogic() {
    balanceSumQueue_->cancelAllOperations();
    statusQueue_->cancelAllOperations();
}

void BalanceLogic::registerLogic() {
    LogicFactory::shared().registerLogic<BalanceLogic>("BalanceLogic");
}

fnd::Status BalanceLogic::run(const std::string& sql, const std::vector<fnd::Value>& values) {
    return ledger_statements::run(provider(), className(), sql, values);
}

// MARK: Loading

std::shared_ptr<BaseObject> BalanceLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                 bool cash) {
    return getObjectWithStatement(statement, cash, false);
}

// The unnamed last argument has no effect on the record returned. `cash` decides whether a newly
// read record is put into the provider's cache.
std::shared_ptr<Balance> BalanceLogic::getObjectWithStatement(const StatementPtr& statement,
                                                              bool cash, bool /*calcSum*/) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    const std::string key = brows::columns().key(statement);
    // A cached record is returned as it stands, without copying the row's columns into it, so
    // changes held in memory are not overwritten by a list load. reloadObject is the way to take
    // the row's values.
    if (auto cached = std::dynamic_pointer_cast<Balance>(owner->getObject(key, "Balance"))) {
        if (cached->primaryKey() == key) {
            return cached;
        }
    }
    auto account = Balance::create();
    account->setPrimaryKey(key);
    getObjectFromDatabase(*account, statement);
    if (cash) {
        // Another thread may have read the same row meanwhile: the record cached first is the
        // one whose figures everybody changes.
        std::lock_guard<std::mutex> guard(cacheInsertMutex_);
        // The cache is asked a second time because the row was read without the mutex. If threads
        // A and B both miss above and A inserts first, B finds A's record here and drops its own,
        // so both go on with one object.
        if (auto cached = std::dynamic_pointer_cast<Balance>(owner->getObject(key, "Balance"));
            cached && cached->primaryKey() == key) {
            return cached;
        }
        owner->setObject(account, key);
    }
    // Filed after cacheInsertMutex_ is released, so that mutex is not held while the list mutex is
    // taken.
    checkContainsObject(account);
    return account;
}

// Fills the record in three steps: the declared columns, the bank account made from the `ob...`
// values, and then the currency. The stored `sum` is not read; the record's figures come from a
// recount.
void BalanceLogic::getObjectFromDatabase(Balance& a, const StatementPtr& s) {
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    const StoredColumns& stored = brows::columns();
    stored.read(a, s);
    std::string currencyKey = stored.text(s, "currencyKey");
    OBAccountValues bank;
    bank.identifier = stored.text(s, "obAccountIdentifier");
    bank.name = stored.text(s, "obAccountName");
    bank.type = stored.text(s, "obAccountType");
    bank.bankName = stored.text(s, "obBankName");
    bank.bankCode = stored.text(s, "obBankCode");
    bank.source = stored.int32(s, "obSource");
    bank.createdDate = stored.date(s, "obCreatedDate");
    bank.accountName = stored.text(s, "obDetailAccountName");
    bank.needEnterCode = stored.int32(s, "needEnterCode") != 0;
    bank.isFinished = stored.int32(s, "isFinished") != 0;
    bank.customerHash = stored.text(s, "obCustomerHash");
    bank.loadedSum = stored.real(s, "loadedSum");
    bank.loadDate = stored.date(s, "loadDate");
    bank.isCalculated = stored.int32(s, "isCalculated") != 0;
    bank.pendingSum = stored.real(s, "pendingSum");
    bank.showRunningBalance = stored.int32(s, "showRunningBalance") != 0;
    bank.loginId = stored.text(s, "loginId");
    bank.accountOwnerUserId = stored.text(s, "obAccountOwnerUserId");
    fnd::ObjectPtr online;
    // All five texts must be present for the row to count as bound. If only the bank code is
    // empty, `online` stays null and the record loses any link it held.
    const bool bound = !bank.identifier.empty() && !bank.name.empty() && !bank.type.empty() &&
                       !bank.bankName.empty() && !bank.bankCode.empty();
    if (bound) {
        if (auto hooks = OnlineBankingHooks::shared()) {
            online = hooks->accountWithValues(bank);
        } else {
            // With online banking off no bank account can be made from the row, which still
            // names one: a record read again keeps the link it holds.
            online = a.onlineAccount();
        }
    }
    a.setOnlineAccount(online);
    // Filling a record asks for no recount by itself. reloadObject turns the flag on again
    // afterwards, so its call has to follow this one.
    a.setCalculateSum(false);
    // The currency after the row's columns: its lookup runs statements of its own.
    auto defaultCurrency =
        owner ? std::dynamic_pointer_cast<Currency>(owner->defaultCurrency()) : nullptr;
    // An empty key is replaced by the default currency's key before the lookup. If the lookup
    // finds nothing, the default currency itself is set, and with no default either the bare key
    // is kept, so that a later save still writes it.
    if (currencyKey.empty() && defaultCurrency) {
        currencyKey = defaultCurrency->key();
    }
    auto currencies = owner ? owner->getLogic<CurrencyLogic>() : nullptr;
    auto currency = currencies ? currencies->getCurrency(currencyKey) : nullptr;
    if (currency) {
        a.setCurrency(currency);
    } else if (defaultCurrency) {
        a.setCurrency(defaultCurrency);
    } else {
        a.setCurrencyKey(currencyKey);
    }
}

// Reads the row into the existing object instead of making a new one, so everyone who holds the
// shared record sees the new values.
void BalanceLogic::reloadObject(const fnd::ObjectPtr& object) {
    auto account = std::dynamic_pointer_cast<Balance>(object);
    auto owner = provider();
    if (!account || !owner) {
        return;
    }
    // Recounts read the record's settings on their queue.
    const AccountStateLock lock(*this, owner.get(), account.get());
    StatementPtr statement =
        owner->prepareStatement("SELECT * FROM `balance` WHERE `primaryKey`=?");
    const StatementPtr keep = statement;
    // If the row is gone or the statement fails, the record keeps its present values and no
    // recount is asked for.
    if (statement && statement->bindValues({fnd::Value(account->primaryKey())}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        getObjectFromDatabase(*account, keep);
        // Must come after getObjectFromDatabase, which clears this flag. The settings just read
        // can change what the sum should be, so the old figure may no longer fit.
        account->setCalculateSum(true);
    }
    owner->sqlite_finalize(keep);
}

// Tells whether the row is there and, on request, hands out its stored `useReconcile` in the same
// query. The output is left untouched when there is no row, so callers set it beforehand, as
// editObject does with 0.
bool BalanceLogic::rowExists(const std::string& primaryKey, int64_t* useReconcile) {
    std::optional<int64_t> stored = ledger_statements::firstInteger(
        provider(), "SELECT `useReconcile` FROM `balance` WHERE `primaryKey`=?",
        {fnd::Value(primaryKey)});
    if (stored && useReconcile) {
        *useReconcile = *stored;
    }
    return stored.has_value();
}

fnd::Status BalanceLogic::saveAccount(const std::shared_ptr<Balance>& account) {
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // The table decides between insert and update, not the record's own state, so a record made
    // elsewhere with the key of an existing row updates that row.
    return rowExists(account->primaryKey(), nullptr) ? editObject(account) : addObject(account);
}

// MARK: Writing

fnd::Status BalanceLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    // A record of another class turns into null in the cast, and writeRow answers it with
    // kErrorNoRecord. updateRow relies on the same check.
    return writeRow(std::dynamic_pointer_cast<Balance>(record), true);
}

fnd::Status BalanceLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    return writeRow(std::dynamic_pointer_cast<Balance>(record), false);
}

fnd::Status BalanceLogic::writeRow(const std::shared_ptr<Balance>& account, bool insert) {
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // An account that is not deleted is never hidden.
    if (!account->isDeleted()) {
        // This changes the shared record as well as the row. It must come before the values are
        // collected below, or a reopened account would be written as still hidden.
        account->setIsHidden(false);
    }
    const StoredColumns& stored = brows::columns();
    fnd::Status status = insert ? run(stored.insertSql(), stored.insertValues(*account))
                                : run(stored.updateSql(), stored.updateValues(*account));
    if (!status.ok()) {
        return status;
    }
    // Only an update walks the system transactions, so they follow a changed state of the account.
    // The row is written first, and a failed walk makes the whole write fail.
    if (!insert) {
        status = followSystemTransactions(account);
        if (!status.ok()) {
            return status;
        }
    }
    // The result becomes the result of the save, so an account whose currency could not be marked
    // as favorite is reported as not saved.
    return checkCurrencyInFavorite(*account);
}

// Makes the currency of a saved account a favorite one. No currency, a currency that is already a
// favorite or a closed profile counts as success with nothing to do, which also keeps repeated
// saves from writing the currency again.
fnd::Status BalanceLogic::checkCurrencyInFavorite(const Balance& account) {
    auto currency = std::dynamic_pointer_cast<Currency>(account.currency());
    auto owner = provider();
    if (!currency || currency->isFavorite() || !owner) {
        return {};
    }
    auto currencies = owner->getLogic<CurrencyLogic>();
    if (!currencies) {
        return {};
    }
    // Set before the edit because editObject saves the record's current values; taken back on
    // failure so that memory does not claim a flag the row lacks.
    currency->setIsFavorite(true);
    fnd::Status status = currencies->editObject(currency);
    if (!status.ok()) {
        currency->setIsFavorite(false);
    }
    return status;
}

fnd::Status BalanceLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                    const WriteOptions& options) {
    fnd::Status status = BaseSyncLogic::addObject(record, options);
    // Published after the base class reports success, and only for changes that write a journal
    // entry of their own.
    if (status.ok() && options.editSync) {
        LedgerChanges::shared().publish(provider(), {LedgerChange::Object::account,
                                                     LedgerChange::Action::inserted,
                                                     {record->primaryKey()},
                                                     profileKey()});
    }
    return status;
}

// The order matters here: the stored settings are read before the save overwrites them, and lists,
// announcements and the reconcile step follow only after it succeeded.
fnd::Status BalanceLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                     const WriteOptions& options) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    if (!provider()) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    // Asked for before the change's savepoint: the edit's system transactions need it.
    (void)transactionLogic();
    // A named local, so the setting lasts until this method returns and covers the walk that
    // followSystemTransactions makes from inside the save.
    const balance_edit::WalkSend walkSend(options.sendsICloud());
    int64_t storedReconcile = 0;
    const bool stored = rowExists(account->primaryKey(), &storedReconcile);
    // True when this edit is what turns reconciling off. Stored 1 and now off gives true; stored 0
    // and now off gives false, as nothing changes; no row yet and off gives true. After the save
    // the row would show the new value and the change could no longer be seen.
    const bool reconcileOff = !account->useReconcile() && (!stored || storedReconcile == 1);
    fnd::Status status = BaseSyncLogic::editObject(record, options);
    if (!status.ok()) {
        return status;
    }
    // A changed state moves the account between the active, deleted and hidden lists.
    checkContainsObject(account);
    if (options.editSync) {
        // An account is deleted by marking it so.
        LedgerChanges::shared().publish(
            provider(), {LedgerChange::Object::account,
                         account->isDeleted() ? LedgerChange::Action::deleted
                                              : LedgerChange::Action::updated,
                         {account->primaryKey()},
                         profileKey()});
    }
    // Left until the save has succeeded, so a failed edit starts no reconcile work. Its outcome
    // does not alter the status returned.
    if (reconcileOff) {
        offReconcilation(account);
    }
    return status;
}

// Writes the place alone, without the full row update, so no system transactions are walked and no
// ledger change is published. The savepoint joins the row and its journal entry.
fnd::Status BalanceLogic::editIndex(const std::shared_ptr<Balance>& account) {
    auto owner = provider();
    if (!account || !owner) {
        return fnd::Error(kErrorDomain, account ? kErrorClosed : kErrorNoRecord);
    }
    return ledger_statements::inSavepoint(owner, className(), [&] {
        fnd::Status status =
            run("UPDATE `balance` SET indexNumber=? WHERE primaryKey=?",
                {fnd::Value(account->indexNumber()), fnd::Value(account->primaryKey())});
        return status.ok() ? editSyncForObject(account, Sync::kActionEdit, {}) : status;
    });
}

// Puts the account first among those of its type and numbers the others after it in their present
// order. The deleted ones are renumbered too when the settings show deleted records, and then
// follow the active ones.
fnd::Status BalanceLogic::editIndexOtherForAdd(const std::shared_ptr<Balance>& account) {
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!account || !owner) {
        return fnd::Error(kErrorDomain, account ? kErrorClosed : kErrorNoRecord);
    }
    AccountList others = getArrayByBalanceTypeIsList(account->balanceType(), false);
    // The places before the change, kept because the savepoint covers rows and not the shared
    // records in memory. The account is added separately since a new one is not in `others`.
    std::vector<std::pair<std::shared_ptr<Balance>, int32_t>> former;
    for (const auto& other : others) {
        former.emplace_back(other, other->indexNumber());
    }
    former.emplace_back(account, account->indexNumber());
    fnd::Status status = ledger_statements::inSavepoint(owner, className(), [&] {
        account->setIndexNumber(0);
        // `perform = false` goes with each save in the loop as well, so a renumbering of many
        // accounts does not ask for a notice per account.
        fnd::Status written = rowExists(account->primaryKey(), nullptr)
                                  ? editObject(account, {.perform = false})
                                  : addObject(account, {.perform = false});
        // For accounts A, B, C and a new N the places become N 0, A 1, B 2, C 3. Moving the
        // existing B to the front gives B 0, A 1, C 2: B is skipped below and uses up no number.
        int32_t position = 1;
        for (const auto& other : others) {
            if (!written.ok()) {
                break;
            }
            if (other->primaryKey() != account->primaryKey()) {
                other->setIndexNumber(position++);
                written = editObject(other, {.perform = false});
            }
        }
        return written;
    });
    // Every record gets its old place back, including those whose save had gone through before the
    // failure.
    if (!status.ok()) {
        for (const auto& [each, index] : former) {
            each->setIndexNumber(index);
        }
    }
    return status;
}

// MARK: Lists

namespace {

// Whether the listed record is the account: the same record, else one with its key. The key is
// read once by the caller: a record's key is handed out as a copy, and these scans run over every
// listed account for each account read or saved.
bool isListedAs(const std::shared_ptr<Balance>& listed, const std::shared_ptr<Balance>& account,
                const std::string& key) {
    return listed == account || listed->primaryKey() == key;
}

}  // namespace

// A null list means it has not been read yet. It is left alone, because adding a single account
// would make it look loaded and the getters would then never read the rest.
void BalanceLogic::addOnce(const ListPtr& list, const std::shared_ptr<Balance>& account) {
    if (!list) {
        return;
    }
    const std::string key = account->primaryKey();
    auto same = std::find_if(list->begin(), list->end(), [&](const auto& listed) {
        return isListedAs(listed, account, key);
    });
    // An entry with the same key is replaced in its slot, so the list holds the record given last
    // and no key twice.
    if (same == list->end()) {
        list->push_back(account);
    } else {
        *same = account;
    }
}

void BalanceLogic::removeFrom(const ListPtr& list, const std::shared_ptr<Balance>& account) {
    if (!list || list->empty()) {
        return;
    }
    const std::string key = account->primaryKey();
    list->erase(std::remove_if(list->begin(), list->end(),
                               [&](const auto& listed) { return isListedAs(listed, account, key); }),
                list->end());
}

// Callers get their own vector, so later list changes do not disturb their loops, but the accounts
// in it are the shared ones. Equal places are ordered by name, then by key: (1, Cash), (0,
// Wallet), (1, Bank) comes out as Wallet, Bank, Cash. A null list gives an empty copy.
BalanceLogic::AccountList BalanceLogic::sortedCopy(const ListPtr& list) {
    // A save may renumber the shared records while this sorts: each place is read once, so the
    // order compares the same values from start to end.
    struct Keyed {
        int32_t index;
        std::shared_ptr<Balance> account;
    };
    std::vector<Keyed> keyed;
    if (list) {
        keyed.reserve(list->size());
        for (const auto& account : *list) {
            keyed.push_back({account->indexNumber(), account});
        }
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.index != b.index) {
            return a.index < b.index;
        }
        if (a.account->name() != b.account->name()) {
            return a.account->name() < b.account->name();
        }
        return a.account->primaryKey() < b.account->primaryKey();
    });
    AccountList copy;
    copy.reserve(keyed.size());
    for (Keyed& each : keyed) {
        copy.push_back(std::move(each.account));
    }
    return copy;
}

// Moves the account to the lists that match its present flags and type, whatever lists it was in
// before. It may be called repeatedly for the same record.
void BalanceLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    auto account = std::dynamic_pointer_cast<Balance>(object);
    if (!account) {
        return;
    }
    BaseSyncLogic::checkContainsObject(object);
    const int32_t type = account->balanceType();
    std::lock_guard<std::recursive_mutex> guard(listsMutex_);
    // Looks up without creating an entry, so a type that was never read stays unread and the add
    // or remove does nothing.
    auto listOf = [](const std::map<int32_t, ListPtr>& lists, int32_t key) {
        auto found = lists.find(key);
        return found == lists.end() ? ListPtr() : found->second;
    };
    // A deleted account is listed under its type and, when hidden too, also in the one hidden list
    // that spans all types. An active account is taken out of both.
    if (account->isDeleted()) {
        removeFrom(listOf(lists_.active, type), account);
        addOnce(listOf(lists_.deleted, type), account);
        if (account->isHidden()) {
            addOnce(lists_.hidden, account);
        } else {
            removeFrom(lists_.hidden, account);
        }
    } else {
        addOnce(listOf(lists_.active, type), account);
        removeFrom(listOf(lists_.deleted, type), account);
        removeFrom(lists_.hidden, account);
    }
    // A changed type leaves the lists of the others.
    for (int32_t other = 0; other <= 3; ++other) {
        if (other != type) {
            removeFrom(listOf(lists_.active, other), account);
            removeFrom(listOf(lists_.deleted, other), account);
        }
    }
}

void BalanceLogic::checkRemoveObject(const fnd::ObjectPtr& object) {
    BaseSyncLogic::checkRemoveObject(object);
    auto account = std::dynamic_pointer_cast<Balance>(object);
    if (!account) {
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(listsMutex_);
    // Goes through every type instead of the record's own, since its type may have changed after
    // it was listed.
    for (auto& [type, list] : lists_.active) {
        removeFrom(list, account);
    }
    for (auto& [type, list] : lists_.deleted) {
        removeFrom(list, account);
    }
    removeFrom(lists_.hidden, account);
}

void BalanceLogic::clearArrays() {
    BaseSyncLogic::clearArrays();
    std::lock_guard<std::recursive_mutex> guard(listsMutex_);
    // Drops the list pointers and not just their contents, so the next getter finds null and reads
    // the rows again.
    lists_ = Lists();
}

// Returns nothing: the rows reach the lists through checkContainsObject, so the list to be filled
// must exist before the call.
void BalanceLogic::loadRows(const std::string& sql, const std::vector<fnd::Value>& values,
                            bool calcSum) {
    auto owner = provider();
    if (!owner) {
        return;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            auto account = getObjectWithStatement(keep, true, calcSum);
            // Needed besides the call inside getObjectWithStatement, which returns a cached record
            // before it gets to the filing. Without this, an account cached earlier would be
            // missing from a list loaded later.
            checkContainsObject(account);
        }
    }
    owner->sqlite_finalize(keep);
}

// Types outside 0 to 3 give an empty result and create no list entry.
BalanceLogic::AccountList BalanceLogic::activeAccounts(int32_t balanceType, bool calcSum) {
    if (!brows::isListedType(balanceType)) {
        return {};
    }
    std::unique_lock<std::recursive_mutex> guard(listsMutex_);
    ListPtr& list = lists_.active[balanceType];
    if (!list) {
        // The empty list is installed first because addOnce skips a null one. The mutex is then
        // released, so this method does not hold it while it waits for the database.
        list = std::make_shared<AccountList>();
        guard.unlock();
        // The query takes deleted rows as well. Filing sorts them out by the record's flags, so
        // they also reach the deleted and hidden lists if those exist by now.
        loadRows("SELECT * FROM `balance` WHERE balanceType=? ORDER BY `indexNumber`",
                 {fnd::Value(balanceType)}, calcSum);
        guard.lock();
    }
    // Looked up again instead of using the reference from above, because clearArrays may have
    // replaced the maps while the mutex was free.
    return sortedCopy(lists_.active[balanceType]);
}

// Works like activeAccounts with a query limited to deleted rows. A cached record that has been
// reopened in memory is still filed by its own flags and not by the row.
BalanceLogic::AccountList BalanceLogic::deletedAccounts(int32_t balanceType) {
    if (!brows::isListedType(balanceType)) {
        return {};
    }
    std::unique_lock<std::recursive_mutex> guard(listsMutex_);
    ListPtr& list = lists_.deleted[balanceType];
    if (!list) {
        list = std::make_shared<AccountList>();
        guard.unlock();
        loadRows(
            "SELECT * FROM `balance` WHERE balanceType=? AND isDeleted = 1 ORDER BY `indexNumber`",
            {fnd::Value(balanceType)}, false);
        guard.lock();
    }
    return sortedCopy(lists_.deleted[balanceType]);
}

// Active accounts come first and deleted ones after them, each part sorted by itself; the two are
// not merged by place.
BalanceLogic::AccountList BalanceLogic::allAccounts(int32_t balanceType) {
    AccountList all = activeAccounts(balanceType);
    AccountList deleted = deletedAccounts(balanceType);
    all.insert(all.end(), deleted.begin(), deleted.end());
    return all;
}

// One list serves all types and is read once; `types` filters the result, so an empty `types`
// gives no accounts. The order is by name alone, with equal names left in list order.
BalanceLogic::AccountList BalanceLogic::arrayHiddenBalance(bool calcSum,
                                                           const std::vector<int32_t>& types) {
    std::unique_lock<std::recursive_mutex> guard(listsMutex_);
    if (!lists_.hidden) {
        lists_.hidden = std::make_shared<AccountList>();
        guard.unlock();
        loadRows("SELECT * FROM `balance` WHERE isDeleted = 1 AND isHidden = 1", {}, calcSum);
        guard.lock();
    }
    AccountList hidden;
    for (const auto& account : *lists_.hidden) {
        if (std::find(types.begin(), types.end(), account->balanceType()) != types.end()) {
            hidden.push_back(account);
        }
    }
    std::stable_sort(hidden.begin(), hidden.end(),
                     [](const auto& a, const auto& b) { return a->name() < b->name(); });
    return hidden;
}

BalanceLogic::AccountList BalanceLogic::getArrayByBalanceType(int32_t balanceType,
                                                              bool showDeletedRecords) {
    return showDeletedRecords ? allAccounts(balanceType) : activeAccounts(balanceType);
}

// With `isList` true the deleted accounts are left out whatever the settings say. With false the
// setting decides, and without settings they are left out as well.
BalanceLogic::AccountList BalanceLogic::getArrayByBalanceTypeIsList(int32_t balanceType,
                                                                    bool isList) {
    bool showDeleted = false;
    auto owner = std::dynamic_pointer_cast<DatabaseProvider>(provider());
    if (!isList && owner) {
        if (auto settings = std::dynamic_pointer_cast<SettingsHandler>(owner->settingsHandler())) {
            showDeleted = settings->showDeletedRecords();
        }
    }
    return getArrayByBalanceType(balanceType, showDeleted);
}

// Counts every row of `balance`, deleted ones included, and gives 0 when the query yields no
// value.
int64_t BalanceLogic::reportsCount() {
    return ledger_statements::firstInteger(provider(), "SELECT count(*) FROM `balance`")
        .value_or(0);
}

// Counts rows directly, so unlike the list getters it loads no accounts and accepts any type
// number.
int64_t BalanceLogic::balanceItemCountType(int32_t balanceType, bool activeOnly) {
    return ledger_statements::firstInteger(
               provider(),
               activeOnly ? "SELECT count(*) FROM `balance` WHERE balanceType=? AND isDeleted = 0"
                          : "SELECT count(*) FROM `balance` WHERE balanceType=?",
               {fnd::Value(balanceType)})
        .value_or(0);
}

// MARK: What the collaborators share

std::shared_ptr<BaseSyncLogic> BalanceLogic::transactionLogic() {
    std::lock_guard<std::mutex> guard(transactionLogicMutex_);
    // Held weakly, so this logic does not keep the other one alive. Once it is gone, or if it was
    // not found last time, the provider is asked again.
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

// An empty vector means the account has no such transactions, while no value means they could not
// be read. Callers must keep the two apart, or a failed read passes for an account with nothing to
// change.
std::optional<std::vector<std::shared_ptr<Transaction>>> BalanceLogic::accountTransactions(
    const char* sql, const std::string& accountKey) {
    auto owner = provider();
    auto transactions = transactionLogic();
    if (!owner || !transactions) {
        return std::nullopt;
    }
    // A transaction logic that offers this interface does the reading itself; the statement below
    // serves the others.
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
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(
                transactions->getObjectWithStatement(statement.get(), false))) {
            found.push_back(transaction);
        }
    }
    // A walk that ended in an error gives no value, even if rows were collected, so a partial list
    // is never returned as the full one.
    if (rc != SQLITE_DONE) {
        return std::nullopt;
    }
    return found;
}

// With a journal the notice goes through its commit queue; without one the observers are told
// directly.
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

// MARK: Overrides carried out by the collaborators

bool BalanceLogic::deletesSoftly(const BaseObject& record) const {
    // While a row is being removed for good the soft path is switched off; otherwise the base
    // class decides between marking and deleting.
    return removingRow() ? false : BaseSyncLogic::deletesSoftly(record);
}

fnd::Status BalanceLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto account = std::dynamic_pointer_cast<Balance>(record);
    if (!account) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    return run("DELETE FROM `balance` WHERE `primaryKey`=?", {fnd::Value(account->primaryKey())});
}

fnd::Status BalanceLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                       const WriteOptions& options) {
    return deleteAccount(std::dynamic_pointer_cast<Balance>(record), options);
}

void BalanceLogic::calcStatus(const std::shared_ptr<Balance>& account, uint32_t oldStatus,
                              std::function<void(uint32_t)> completion) {
    queueStatus(account, oldStatus, std::move(completion), false);
}

void BalanceLogic::depersonalizeData() {
    BaseSyncLogic::depersonalizeData();
    depersonalizeAccounts();
}

// resumeOperations lowers the flag again but does not bring back the operations cancelled here;
// they have to be asked for anew.
void BalanceLogic::stopAllOperations() {
    BaseSyncLogic::stopAllOperations();
    queuesStopped_.store(true);
    balanceSumQueue_->cancelAllOperations();
    statusQueue_->cancelAllOperations();
}

void BalanceLogic::resumeOperations() {
    BaseSyncLogic::resumeOperations();
    queuesStopped_.store(false);
}

// MARK: Observers

void BalanceLogic::addIndexChangedTarget(const fnd::ObjectPtr& target,
                                         const LogicSelector& selector) {
    // A target that lacks the selector's method is turned away here, so performIndexChangedAction
    // need not check it.
    if (!target || !selector.isImplementedBy(*target)) {
        return;
    }
    std::lock_guard<std::mutex> guard(indexTargetsMutex_);
    // Set by removeAllTarget and not lowered by any method here, so a late registration cannot add
    // a target once all have been dropped.
    if (indexTargetsDropped_) {
        return;
    }
    for (const auto& item : indexChangedTargets_) {
        // The same target with the same selector is kept once; the same target with another
        // selector gets an entry of its own.
        if (item->hasTarget(*target) && item->selector() && *item->selector() == selector) {
            return;
        }
    }
    indexChangedTargets_.push_back(std::make_shared<LogicItem>(target, selector, nullptr));
}

void BalanceLogic::removeIndexChangedTarget(const fnd::ObjectPtr& target) {
    if (!target) {
        return;
    }
    std::lock_guard<std::mutex> guard(indexTargetsMutex_);
    // Removes every entry of the target, whichever selectors it was registered with.
    indexChangedTargets_.erase(
        std::remove_if(indexChangedTargets_.begin(), indexChangedTargets_.end(),
                       [&](const auto& item) { return item->hasTarget(*target); }),
        indexChangedTargets_.end());
}

void BalanceLogic::performIndexChangedAction() {
    setWaitPerform(false);
    std::vector<std::shared_ptr<LogicItem>> items;
    {
        std::lock_guard<std::mutex> guard(indexTargetsMutex_);
        // The targets are called from a copy with the mutex released. It is not re-entrant, so a
        // target that adds or removes itself during its call would otherwise block its own thread.
        items = indexChangedTargets_;
    }
    for (const auto& item : items) {
        // Checked before each target, because the profile may close while the earlier ones run;
        // the remaining ones are then not called.
        if (!provider()) {
            return;
        }
        item->perform();
    }
}

void BalanceLogic::removeAllTarget() {
    BaseSyncLogic::removeAllTarget();
    // The list is cleared and the flag raised under one lock, so no registration can slip in
    // between the two.
    std::lock_guard<std::mutex> guard(indexTargetsMutex_);
    indexChangedTargets_.clear();
    indexTargetsDropped_ = true;
}

}  // namespace orv
