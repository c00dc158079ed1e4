/*
 * Loads, stores and changes transactions, with the split lines, repeat rule and class that belong
 * to them. Reading goes from a statement through the provider's object cache: a key already cached
 * answers its record, and any other row becomes a new record with its type and lines filled in.
 * Writing goes through addTransaction, editTransaction and deleteTransaction, which let
 * BaseSyncLogic do the write using the row methods here, and only after success run the hooks and
 * publish the change. The deletions of plans and registered transactions sit on top of these; some
 * keep the row and mark it deleted, because the row still stands for a day of its plan.
 */
#include "app/domain/ledger/transactions/TransactionLogic.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateTexts.h"
#include "app/core/foundation/objects/HookParts.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/ClassTypeLogic.h"
#include "app/domain/ledger/accounts/LedgerChanges.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/PeriodicityLogic.h"
#include "app/domain/ledger/transactions/SplitTransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/OnlineBankAccount.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/StoredColumns.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/LogicFactory.h"
#include "app/domain/ledger/transactions/ImportLookupWindow.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

namespace transaction_rows {

constexpr const char* kSelectByKey = "SELECT * FROM `transactions` WHERE `primaryKey`=?";
// Writes the one column, so other changes made to the record but not yet saved stay out of the
// database.
constexpr const char* kUpdateCleared =
    "UPDATE `transactions` SET `isCleared` = ? WHERE `primaryKey` = ?";

// The kind is stored as its type's identifier, and the type record comes from the type logic:
// the one column the logic reads and writes itself.
constexpr const char* kTypeColumn = "transactionType";

// The row of a transaction, made from its declared columns.
const StoredColumns& columns() {
    // Built once, on the first call. The function given here supplies the type's value for
    // writing; reading the type is left to fillRow and its callers.
    static const StoredColumns made = StoredColumns::of<Transaction>(
        "transactions",
        {{kTypeColumn}, [](const Transaction& t) {
             return std::vector<fnd::Value>{fnd::Value(t.transactionTypeIdentifier())};
         }});
    return made;
}

// The type of the identifier, from its logic when there is one.
std::shared_ptr<TransactionType> typeOf(TransactionTypeLogic* types, int32_t identifier) {
    // Without the type logic, the type is made from its identifier alone.
    return types ? types->getTransactionTypeByIdentifier(identifier)
                 : TransactionType::typeWithIdentifier(identifier);
}

// The row's columns but the key and the type (the caller has set the key); answers the type's
// identifier.
int32_t fillRow(Transaction& t, const StatementRow& row) {
    // The type's identifier is handed back instead of being set, because each caller has its own
    // way to turn it into a type record.
    const StoredColumns& stored = columns();
    stored.readAllButKey(t, row);
    return row.int32(stored.position(row, kTypeColumn));
}

}  // namespace transaction_rows

namespace trows = transaction_rows;

// The parts receive a reference to a logic that is still being built: in their constructors they
// may keep it but must not call anything on it.
TransactionLogic::TransactionLogic(const std::shared_ptr<BaseProvider>& provider,
                                   const std::string& objectClass)
    : BaseSyncLogic(provider, objectClass),
      TransactionSearch(*this),
      TransactionFeeds(*this),
      TransactionReminders(*this),
      TransactionDeveloperTools(*this),
      TransactionSuggestions(*this),
      TransactionImportMatching(*this),
      TransactionPlanner(*this) {}

TransactionLogic::~TransactionLogic() = default;

void TransactionLogic::registerLogic() {
    LogicFactory::shared().registerLogic<TransactionLogic>("TransactionLogic");
}

// MARK: Loading and the object cache

const StoredColumns& TransactionLogic::storedColumns() {
    return trows::columns();
}

// Asks the cache first and the database second. The flag decides only whether a record read from
// the database is then cached; a record already cached is answered in either case.
std::shared_ptr<BaseObject> TransactionLogic::getObject(const std::string& key, bool cash) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    if (auto cached =
            std::dynamic_pointer_cast<Transaction>(owner->getObject(key, "Transaction"))) {
        return cached;
    }
    return firstTransactionOf(trows::kSelectByKey, {fnd::Value(key)}, cash);
}

// Loads with caching on, so as long as the record stays in the cache, later look-ups of the key
// share this object and its changes.
TransactionLogic::TransactionPtr TransactionLogic::getTransaction(const std::string& key) {
    return std::dynamic_pointer_cast<Transaction>(getObject(key, true));
}

// Reads the stored row past the cache into a record of its own. Changes to it do not show in the
// cached record, and unsaved changes of the cached one do not show here. No key, no provider or no
// row all answer null.
TransactionLogic::TransactionPtr TransactionLogic::getObjectFromBase(
    const std::optional<std::string>& key) {
    auto owner = provider();
    if (!key || !owner) {
        return nullptr;
    }
    TransactionPtr found;
    CachedStatement statement(*owner, trows::kSelectByKey);
    if (statement && statement.get()->bindValues({fnd::Value(*key)}) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        found = Transaction::createClear();
        // The key is set separately, since filling the columns leaves it alone, and it is in place
        // before the split lines are asked for.
        found->setPrimaryKey(trows::columns().key(statement.get()));
        getObjectFromDatabase(*found, statement.get());
    }
    return found;
}

std::shared_ptr<BaseObject> TransactionLogic::getObjectWithStatement(const StatementPtr& statement,
                                                                     bool cash) {
    return transactionWithStatement(statement, cash);
}

// For a single row. Methods that read many rows keep one RowRecords for the whole loop, so that
// its empty record and the types found are used again.
TransactionLogic::TransactionPtr TransactionLogic::transactionWithStatement(
    const StatementPtr& statement, bool cash) {
    RowRecords records(*this);
    return transactionWithStatement(statement, cash, records);
}

// Answers the cached record, a newly made one, or null when the row could not be read. Only a new
// one gets its split lines and is offered to the cache; a cached one keeps the state it has in
// memory, even where the row differs.
TransactionLogic::TransactionPtr TransactionLogic::transactionWithStatement(
    const StatementPtr& statement, bool cash, RowRecords& records) {
    auto owner = provider();
    if (!statement || !owner) {
        return nullptr;
    }
    bool made = false;
    // The key is read on its own first, so a row whose record is cached costs no reading of its
    // other columns.
    TransactionPtr transaction =
        records.cachedOrMade(*owner, statement, trows::columns().key(statement), made);
    if (!made) {
        return transaction;  // the cached record, or none when the row could not be read
    }
    if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
        lines->fillSplitArrayFor(*transaction);
    }
    // Comes after the lines are filled, so that the cache and the lists receive a complete record.
    if (cash) {
        owner->setObject(transaction, transaction->primaryKey());
        checkContainsObject(transaction);
    }
    return transaction;
}

// Tells through the flag whether the caller still has to complete the record. The cached record's
// own key is compared too: one whose key was changed after it was cached no longer stands for this
// row.
TransactionLogic::TransactionPtr TransactionLogic::RowRecords::cachedOrMade(
    BaseProvider& owner, const StatementPtr& statement, std::string key, bool& made) {
    made = false;
    if (auto cached = std::dynamic_pointer_cast<Transaction>(owner.getObject(key, "Transaction"));
        cached && cached->primaryKey() == key) {
        return cached;
    }
    TransactionPtr transaction;
    // The key is moved away inside the function, so it must not be used after this. If the row
    // cannot be read the function does not run, the record stays null and the flag stays false.
    statementReadRow(statement,
                     [&](const StatementRow& row) { transaction = make(row, std::move(key)); });
    made = transaction != nullptr;
    return transaction;
}

TransactionLogic::TransactionPtr TransactionLogic::RowRecords::make(const StatementRow& row,
                                                                    std::string key) {
    // The empty record and the type logic are fetched at the first row that needs them; a list
    // answered wholly from the cache never gets here.
    if (!clear_) {
        clear_ = Transaction::createClear();
        // Every copy gets its row's key: the clear record's own new key would only be copied
        // into each record and thrown away (one allocation a record).
        clear_->setPrimaryKey(std::string());
        if (auto owner = logic_.provider()) {
            types_ = owner->getLogic<TransactionTypeLogic>();
        }
    }
    // Copying the empty record replaces building one from scratch for each row; the key and the
    // row's columns then overwrite the copy.
    auto transaction = std::make_shared<Transaction>(*clear_);
    transaction->setPrimaryKey(std::move(key));
    const int32_t identifier = trows::fillRow(*transaction, row);
    if (!types_) {
        transaction->setTransactionType(trows::typeOf(nullptr, identifier));
        return transaction;
    }
    // The logic answers the same record for an identifier; asked once.
    std::shared_ptr<TransactionType>& type = typesFound_[identifier];
    // A new identifier gets an empty entry first, which is then filled. A hundred rows of two
    // types ask the logic twice. If the logic answers null the entry stays empty, and the next row
    // with that identifier asks again.
    if (!type) {
        type = trows::typeOf(types_.get(), identifier);
    }
    transaction->setTransactionType(type);
    return transaction;
}

// Fills an existing record from the current row, then its split lines. The caller sets the key
// beforehand.
void TransactionLogic::getObjectFromDatabase(Transaction& t, const StatementPtr& s) {
    auto owner = provider();
    if (!owner || !s) {
        return;
    }
    fillRowColumns(t, s);
    if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
        lines->fillSplitArrayFor(t);
    }
}

// The columns and the type only, without split lines. The inner call fills the columns and hands
// back the identifier, so the type is set last.
void TransactionLogic::fillRowColumns(Transaction& t, const StatementPtr& s) {
    auto owner = provider();
    if (!owner || !s) {
        return;
    }
    const auto types = owner->getLogic<TransactionTypeLogic>();
    statementReadRow(s, [&](const StatementRow& row) {
        t.setTransactionType(trows::typeOf(types.get(), trows::fillRow(t, row)));
    });
}

// Overwrites a record in place with the stored row of a key, which need not be the record's own:
// the record then takes over that key too. Without such a row it answers false and leaves the
// record as it was.
bool TransactionLogic::refill(Transaction& transaction, const std::string& key) {
    auto owner = provider();
    if (!owner) {
        return false;
    }
    StatementPtr statement = owner->prepareStatement(trows::kSelectByKey);
    // The row is read and the statement finalized through this second handle. Finalizing is
    // reached on every path from here, also when binding fails or no row is found.
    const StatementPtr keep = statement;
    bool found = false;
    if (statement && statement->bindValues({fnd::Value(key)}) == SQLITE_OK &&
        owner->sqlite3_step(statement) == SQLITE_ROW) {
        found = true;
        transaction.setPrimaryKey(trows::columns().key(keep));
        getObjectFromDatabase(transaction, keep);
    }
    owner->sqlite_finalize(keep);
    return found;
}

// Objects that are not transactions are ignored.
void TransactionLogic::reloadObject(const fnd::ObjectPtr& object) {
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(object)) {
        // A cleared toggle of the record still waiting lands first: the record read back
        // keeps it.
        flushClearedWrites(transaction->primaryKey());
        refill(*transaction, transaction->primaryKey());
    }
}

void TransactionLogic::reloadObjectData(const std::string& key) {
    if (auto transaction = getTransaction(key)) {
        transaction->loadImageArray();
    }
}

// MARK: Lookups

TransactionLogic::TransactionList TransactionLogic::transactionsOf(
    const std::string& sql, const std::vector<fnd::Value>& values, bool cash) {
    // Prepares and finalizes a statement of its own on each call. A missing provider, a statement
    // that fails to prepare or bind, and no matching rows all give an empty list, so callers
    // cannot tell them apart.
    TransactionList found;
    auto owner = provider();
    if (!owner) {
        return found;
    }
    StatementPtr statement = owner->prepareStatement(sql);
    const StatementPtr keep = statement;
    RowRecords records(*this);
    if (statement && statement->bindValues(values) == SQLITE_OK) {
        while (owner->sqlite3_step(statement) == SQLITE_ROW) {
            // A row that could not be read is left out, and the loop goes on with the next.
            if (auto transaction = transactionWithStatement(keep, cash, records)) {
                found.push_back(transaction);
            }
        }
    }
    owner->sqlite_finalize(keep);
    return found;
}

// Does the same as transactionsOf, but with a statement kept prepared between calls, which suits
// texts that do not vary. The values must be bound rather than written into the text, or each call
// would add another statement.
TransactionLogic::TransactionList TransactionLogic::cachedTransactionsOf(
    const std::string& sql, const std::vector<fnd::Value>& values, bool cash) {
    TransactionList found;
    auto owner = provider();
    if (!owner) {
        return found;
    }
    // A nested look-up of the same text while this one steps takes another statement of the
    // cache: a busy one is never handed out twice.
    CachedStatement statement(*owner, sql);
    RowRecords records(*this);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK) {
        while (statement.step() == SQLITE_ROW) {
            if (auto transaction = transactionWithStatement(statement.get(), cash, records)) {
                found.push_back(transaction);
            }
        }
    }
    return found;
}

// Reads one row and stops. Where several rows can match, the SQL text has to say by its order
// which comes first.
TransactionLogic::TransactionPtr TransactionLogic::firstTransactionOf(
    const std::string& sql, const std::vector<fnd::Value>& values, bool cash) {
    auto owner = provider();
    if (!owner) {
        return nullptr;
    }
    // The callers' texts are fixed (their values are bound), so each is prepared once a
    // connection: the opening-balance checks run these once per saved transaction.
    TransactionPtr found;
    CachedStatement statement(*owner, sql);
    if (statement && statement.get()->bindValues(values) == SQLITE_OK &&
        statement.step() == SQLITE_ROW) {
        found = transactionWithStatement(statement.get(), cash);
    }
    return found;
}

// Finds the registered transaction that stands for one day of a plan. The date is cut to whole
// seconds and both bounds belong to the range: 1000.7 looks from 1000 less the tolerance to 1000
// plus it. Rows marked deleted are found as well, which is how a deleted occurrence is recognised.
// The record is not put in the cache.
TransactionLogic::TransactionPtr TransactionLogic::getRegisteredPlanObject(
    const std::string& planPrimaryKey, fnd::Date date) {
    const double seconds = std::floor(date.timeIntervalSince1970());
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE `planPrimaryKey`=? AND `planDate` >= ? AND "
        "`planDate` <= ? AND transactionClassType=?",
        {fnd::Value(planPrimaryKey), fnd::Value(seconds - kPlanDateTolerance),
         fnd::Value(seconds + kPlanDateTolerance),
         fnd::Value(int32_t(Transaction::kClassRegistered))},
        false);
}

// Looks for rows whose plan key is the occurrence's own key, so the occurrence passed in must
// carry the key of its plan. When one is found, the occurrence becomes that registered
// transaction, key included; otherwise, or without a date, it is left alone.
void TransactionLogic::registeredPlanObject(Transaction& occurrence) {
    if (!occurrence.date()) {
        return;
    }
    if (auto registered = getRegisteredPlanObject(occurrence.primaryKey(), *occurrence.date())) {
        refill(occurrence, registered->primaryKey());
    }
}

// Uses the same range of dates as getRegisteredPlanObject, but the caller chooses the class, and
// the record found is cached.
TransactionLogic::TransactionPtr TransactionLogic::planTransactionsByPlanPrimaryKey(
    const std::string& planPrimaryKey, fnd::Date planDate, int32_t transactionClassType) {
    const double seconds = std::floor(planDate.timeIntervalSince1970());
    return firstTransactionOf(
        "SELECT * FROM `transactions` WHERE `planPrimaryKey`=? AND (`planDate` BETWEEN ? AND ?) "
        "AND transactionClassType=?",
        {fnd::Value(planPrimaryKey), fnd::Value(seconds - kPlanDateTolerance),
         fnd::Value(seconds + kPlanDateTolerance), fnd::Value(transactionClassType)},
        true);
}

// Newest first, with rows marked deleted included; callers that want a live one have to check.
TransactionLogic::TransactionList TransactionLogic::getObjectsByBalanceAdjasmentPK(
    const std::string& balanceAdjasmentPK, const std::string& balancePrimaryKey) {
    return transactionsOf(
        "SELECT * FROM `transactions` WHERE `balanceAdjasmentPK`=? AND `cashFlowPrimaryKey`=? "
        "ORDER BY `date` DESC",
        {fnd::Value(balanceAdjasmentPK), fnd::Value(balancePrimaryKey)}, false);
}

// Since the list is newest first, this is the newest adjustment of the account under that key that
// is not marked deleted.
TransactionLogic::TransactionPtr TransactionLogic::getObjectByBalanceAdjasmentPK(
    const std::string& balanceAdjasmentPK, const std::string& balancePrimaryKey) {
    for (const auto& transaction :
         getObjectsByBalanceAdjasmentPK(balanceAdjasmentPK, balancePrimaryKey)) {
        if (!transaction->isDeleted()) {
            return transaction;
        }
    }
    return nullptr;
}

// Turns the given record into the stored adjustment with the same adjustment key and account, if
// there is one. Its key changes with it.
void TransactionLogic::objectByBalanceAdjasmentPK(Transaction& transaction) {
    if (auto stored = getObjectByBalanceAdjasmentPK(transaction.balanceAdjasmentPK(),
                                                    transaction.cashFlowPrimaryKey())) {
        refill(transaction, stored->primaryKey());
    }
}

TransactionLogic::TransactionPtr TransactionLogic::getObjectByPeriodicity(
    const std::string& periodicityPrimaryKey) {
    TransactionList found =
        transactionsOf("SELECT * FROM `transactions` WHERE `periodicityPrimaryKey`=?",
                       {fnd::Value(periodicityPrimaryKey)}, true);
    // If several transactions share the rule, the last row read is answered.
    return found.empty() ? nullptr : found.back();
}

// Sorts the records rather than the rows: a cached record counts with the date it has in memory,
// which may not be saved yet.
TransactionLogic::TransactionList TransactionLogic::getArrayOfType(int32_t transactionClassType) {
    return sortTransactionsByDateDesc(transactionsOf(
        "SELECT * FROM `transactions` WHERE `transactionClassType`=? AND isDeleted=0",
        {fnd::Value(transactionClassType)}, true));
}

// Newest first. A missing date counts as 0, so such a transaction comes after any dated later than
// 1970. Transactions of the same date keep their order, because the sort is stable.
TransactionLogic::TransactionList TransactionLogic::sortTransactionsByDateDesc(
    TransactionList transactions) {
    std::stable_sort(transactions.begin(), transactions.end(),
                     [](const TransactionPtr& a, const TransactionPtr& b) {
                         const double left = a->date() ? a->date()->timeIntervalSince1970() : 0;
                         const double right = b->date() ? b->date()->timeIntervalSince1970() : 0;
                         return left > right;
                     });
    return transactions;
}

// The key depends only on the plan and the day in GMT, so the same occurrence gets the same key
// whatever time zone the device is in.
std::string TransactionLogic::occurrencePrimaryKey(const std::string& planPrimaryKey,
                                                   fnd::Date date) {
    return planPrimaryKey + "." + OVDateTexts::GMTDateString(date);
}

// Looks for what the ledger already has for a transaction, from the surest match to the loosest:
// its key, its plan and day, its adjustment key, the opening balance of its account, and last the
// import identifier. The first match wins. The answer can also be an occurrence made on the spot
// from its plan, which has no row of its own.
TransactionLogic::TransactionPtr TransactionLogic::existTransactionByTransaction(
    const Transaction& transaction) {
    // Reads the database and not the cache, so a record that is only in memory does not count as
    // existing.
    if (auto stored = getObjectFromBase(transaction.primaryKey())) {
        return stored;
    }
    if (transaction.hasPlanTransaction()) {
        const std::string planKey = transaction.planPrimaryKey().value_or(std::string());
        TransactionPtr master = getTransaction(planKey);
        if (transaction.isRegistered()) {
            // Looks on the other side of the plan. If the master is missing or itself registered,
            // the planned row for that day is wanted; if the master is of another class, such as
            // planned, the registered row is.
            const int32_t classType =
                !master || master->transactionClassType() == Transaction::kClassRegistered
                    ? Transaction::kClassPlanned
                    : Transaction::kClassRegistered;
            if (transaction.planDate()) {
                if (auto stored = planTransactionsByPlanPrimaryKey(planKey, *transaction.planDate(),
                                                                   classType)) {
                    return stored;
                }
            }
        } else if (master) {
            // An occurrence that is not registered has no row, so it is rebuilt as a copy of the
            // master. The copy takes the key and both dates of the transaction asked about;
            // everything else comes from the plan.
            if (auto occurrence = std::dynamic_pointer_cast<Transaction>(master->copyObject())) {
                occurrence->setPrimaryKey(transaction.primaryKey());
                occurrence->setPlanPrimaryKey(planKey);
                occurrence->setPlanDate(transaction.planDate());
                occurrence->setDate(transaction.date());
                return occurrence;
            }
        }
    }
    const int32_t type = transaction.transactionTypeIdentifier();
    // The check for an empty key matters: without it the query would match rows of the account
    // whose adjustment key is also empty.
    if (type == Transaction::kBalanceAdjustment && !transaction.balanceAdjasmentPK().empty()) {
        if (auto stored = getObjectByBalanceAdjasmentPK(transaction.balanceAdjasmentPK(),
                                                        transaction.cashFlowPrimaryKey())) {
            return stored;
        }
    }
    // Found by account alone, whatever key the opening balance was stored under.
    if (type == Transaction::kOpeningBalance) {
        if (auto stored = openingTransaction(transaction.cashFlowPrimaryKey())) {
            return stored;
        }
    }
    if (transaction.transactionClassType() == Transaction::kClassImported) {
        return getTransactionByOfxId(transaction);
    }
    return nullptr;
}

// MARK: State and queues

void TransactionLogic::clearArrays() {
    BaseSyncLogic::clearArrays();
    // transactionLock_ is taken before plannerListsMutex_. Code that needs both has to keep this
    // order, or two threads could wait for each other.
    std::lock_guard<std::recursive_mutex> guard(transactionLock_);
    std::lock_guard lists(plannerListsMutex_);
    dropPlannerLists();
}

void TransactionLogic::stopAllOperations() {
    BaseSyncLogic::stopAllOperations();
    // Set whether or not a pass runs now: one that starts while the profile closes sees it
    // too. Passes still queued would find the profile closed and are dropped.
    stopRegisterAuto.store(1);
    std::shared_ptr<fnd::OperationQueue> queue;
    {
        // Only the pointer is copied under the lock. Cancelling and waiting happen outside it, so
        // a running pass that asks for a queue is not blocked by the thread waiting for it.
        std::lock_guard<std::mutex> guard(queuesMutex_);
        queue = autoTransactionsQueue_;
    }
    if (queue) {
        queue->cancelAllOperations();
    }
    // The stop mark must stay set until the running pass has ended. It is cleared only after that,
    // so that passes started later can run again.
    waitUntilRegisterAutoTransactions();
    stopRegisterAuto.store(0);
}

// Returns at once if the queue was never made, or if the caller is itself running on it.
void TransactionLogic::waitUntilRegisterAutoTransactions() {
    std::shared_ptr<fnd::OperationQueue> queue;
    {
        std::lock_guard<std::mutex> guard(queuesMutex_);
        queue = autoTransactionsQueue_;
    }
    // From inside the queue the wait would never end.
    if (queue && !queue->isCurrent()) {
        queue->waitUntilAllOperationsAreFinished();
    }
}

// Made on first use, under the lock so that two threads cannot make two queues. With one operation
// at a time, registering passes never overlap.
std::shared_ptr<fnd::OperationQueue> TransactionLogic::getAutoTransactionsQueue() {
    std::lock_guard<std::mutex> guard(queuesMutex_);
    if (!autoTransactionsQueue_) {
        autoTransactionsQueue_ = fnd::OperationQueue::make("AutoTransactions");
        autoTransactionsQueue_->setMaxConcurrentOperationCount(1);
    }
    return autoTransactionsQueue_;
}

// A queue of its own, also one operation at a time, so searches run in the order they were queued
// without waiting for registering passes.
std::shared_ptr<fnd::OperationQueue> TransactionLogic::searchTransactionsQueue() {
    std::lock_guard<std::mutex> guard(queuesMutex_);
    if (!searchTransactionsQueue_) {
        searchTransactionsQueue_ = fnd::OperationQueue::make("SearchTransactionsQueue");
        searchTransactionsQueue_->setMaxConcurrentOperationCount(1);
    }
    return searchTransactionsQueue_;
}

// MARK: Rows

fnd::Status TransactionLogic::insertRow(const std::shared_ptr<BaseObject>& record) {
    return insertRowOf(record, false);
}

fnd::Status TransactionLogic::insertNewRow(const std::shared_ptr<BaseObject>& record) {
    return insertRowOf(record, true);
}

// Writes the transaction's row first and what belongs to it afterwards; a failure in either is
// answered as the failure of the whole insert. The flag is passed on so that a new record's rule
// and lines are inserted without looking for stored ones.
fnd::Status TransactionLogic::insertRowOf(const std::shared_ptr<BaseObject>& record, bool newRow) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    auto owner = provider();
    if (!transaction || !owner) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    fnd::Status status = ledger_statements::runCached(owner, className(), trows::columns().insertSql(),
                                                trows::columns().insertValues(*transaction));
    // The import look-up is told only of rows that were really written.
    if (status.ok()) {
        ImportLookupWindow::noteWritten(*owner, *transaction);
    }
    return status.ok() ? writeRelated(*owner, transaction, true, newRow) : status;
}

// Works like the insert, but with related rows that may already be stored, so they are saved over
// the old ones.
fnd::Status TransactionLogic::updateRow(const std::shared_ptr<BaseObject>& record) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    auto owner = provider();
    if (!transaction || !owner) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    fnd::Status status = ledger_statements::runCached(owner, className(), trows::columns().updateSql(),
                                                trows::columns().updateValues(*transaction));
    if (status.ok()) {
        ImportLookupWindow::noteWritten(*owner, *transaction);
    }
    // With the comparison off, the transaction's class is handed to updateDefaultClassType on
    // every update, even if it is the default already.
    return status.ok() ? writeRelated(*owner, transaction, false) : status;
}

// The narrow counterpart of updateRow: rule, split lines, class and import look-up are not
// touched, as the cleared mark concerns none of them.
fnd::Status TransactionLogic::updateClearedFlag(const std::shared_ptr<BaseObject>& record) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    auto owner = provider();
    if (!transaction || !owner) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    return writeClearedFlag(*owner, *transaction);
}

fnd::Status TransactionLogic::writeClearedFlag(BaseProvider& owner,
                                               const Transaction& transaction) {
    // Kept prepared: a clean-up of reconciliation writes it for thousands of rows in a row.
    CachedStatement statement(owner, trows::kUpdateCleared);
    if (!statement) {
        return fnd::Error(className(), SQLITE_ERROR);
    }
    // The result of binding and then of stepping runs through one variable, and only SQLITE_DONE
    // counts as success. A key without a row also ends that way, so success does not prove that a
    // row was changed.
    int rc = statement.get()->bindValues({fnd::Value(int64_t(transaction.isCleared() ? 1 : 0)),
                                          fnd::Value(transaction.primaryKey())});
    if (rc == SQLITE_OK) {
        rc = statement.step();
    }
    return rc == SQLITE_DONE ? fnd::Status() : fnd::Error(className(), rc);
}

// Saves the repeat rule, the split lines and the class in this order and stops at the first
// failure. A logic that is not available skips its step without counting as a failure.
fnd::Status TransactionLogic::writeRelated(BaseProvider& owner,
                                           const std::shared_ptr<Transaction>& transaction,
                                           bool compareDefault, bool newRow) {
    fnd::Status status;
    if (auto periodicity = transaction->periodicity()) {
        if (auto rules = owner.getLogic<PeriodicityLogic>()) {
            // A new row's rule was made with it: nothing is stored under its key.
            status = newRow ? rules->insertPeriodicity(periodicity)
                            : rules->savePeriodicity(periodicity);
        }
    }
    if (status.ok()) {
        if (auto lines = owner.getLogic<SplitTransactionLogic>()) {
            // A new row has no stored lines to replace.
            status = newRow ? lines->insertSplitFor(*transaction) : lines->saveSplitFor(*transaction);
        }
    }
    if (status.ok()) {
        if (auto classType = transaction->classType()) {
            auto classes = owner.getLogic<ClassTypeLogic>();
            // On an insert a class that is the default already is left alone, which saves a write
            // for each transaction added with the usual class.
            if (classes && !(compareDefault && classes->isDefault(*classType))) {
                status = classes->updateDefaultClassType(classType);
            }
        }
    }
    return status;
}

// Deletes the row, then its rule, its import records and its split lines. Every step runs only
// while all before it have succeeded, so the first failure is the one answered.
fnd::Status TransactionLogic::deleteRow(const std::shared_ptr<BaseObject>& record) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    auto owner = provider();
    if (!transaction || !owner) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    fnd::Status status = ledger_statements::run(owner, className(),
                                                "DELETE FROM `transactions` WHERE `primaryKey`=?",
                                                {fnd::Value(transaction->primaryKey())});
    if (status.ok()) {
        if (auto periodicity = transaction->periodicity()) {
            if (auto rules = owner->getLogic<PeriodicityLogic>()) {
                status = rules->deletePeriodicity(periodicity);
            }
        }
    }
    const TransactionWriteHooks hooks = writeHooks();
    const std::string importId = transaction->importId().value_or(std::string());
    // The line of the OFX file goes only with a transaction that is still an imported one. One of
    // class registered keeps its line, even if its import identifier is set.
    if (status.ok() && !importId.empty() && transaction->importType() == Transaction::kImportOFX &&
        transaction->transactionClassType() == Transaction::kClassImported && hooks.deleteOfxLine) {
        status = hooks.deleteOfxLine(*owner, importId);
    }
    // Unlike the line above, this is asked for every deleted transaction, whatever its origin.
    if (status.ok() && hooks.deleteImportLog) {
        status = hooks.deleteImportLog(*owner, transaction->primaryKey());
    }
    if (status.ok()) {
        if (auto lines = owner->getLogic<SplitTransactionLogic>()) {
            status = lines->deleteSplitFor(*transaction);
        }
    }
    return status;
}

// MARK: Adding, editing and deleting

namespace {

// A static inside a function is made on the first call, so hooks can be added from other files
// during start-up without depending on the order in which globals are built.
HookParts<TransactionWriteHooks>& transactionWriteHookParts() {
    static HookParts<TransactionWriteHooks> parts;
    return parts;
}

}  // namespace

// Joins the hooks added by several owners into one set. Each hook names its own way of joining:
// calls that only tell something go to all parts, questions take the first answer, and calls that
// can fail stop at the first failure. A new hook must be listed here too; otherwise it stays empty
// in the merged set and the callers skip it.
TransactionWriteHooks TransactionWriteHooks::merge(
    const std::vector<TransactionWriteHooks>& parts) {
    using namespace hook_parts;
    using H = TransactionWriteHooks;
    TransactionWriteHooks merged;
    merged.reminderAdded = everyOne(parts, &H::reminderAdded);
    merged.reminderEdited = everyOne(parts, &H::reminderEdited);
    merged.reminderDeleted = everyOne(parts, &H::reminderDeleted);
    merged.deleteOfxLine = everyOneUntilFailure(parts, &H::deleteOfxLine);
    merged.deleteImportLog = everyOneUntilFailure(parts, &H::deleteImportLog);
    merged.updateBalanceAdjustment = everyOne(parts, &H::updateBalanceAdjustment);
    merged.deleteAttachments = everyOne(parts, &H::deleteAttachments);
    merged.getOnlineCategory = firstAnswer(parts, &H::getOnlineCategory);
    merged.getOfxLine = firstAnswer(parts, &H::getOfxLine);
    merged.deleteOnlineCategory = everyOneUntilFailure(parts, &H::deleteOnlineCategory);
    merged.reloadAllReminders = everyOne(parts, &H::reloadAllReminders);
    merged.renewReminderBadgeNumbers = everyOne(parts, &H::renewReminderBadgeNumbers);
    merged.canChangeApplicationBadge = firstAnswer(parts, &H::canChangeApplicationBadge);
    merged.setApplicationBadgeNumber = everyOne(parts, &H::setApplicationBadgeNumber);
    merged.checkTransactionIfContainsLastImported =
        everyOne(parts, &H::checkTransactionIfContainsLastImported);
    merged.repointOnlineCategoryMatches =
        everyOneUntilFailure(parts, &H::repointOnlineCategoryMatches);
    return merged;
}

void TransactionLogic::addWriteHooks(const std::string& owner, TransactionWriteHooks part) {
    transactionWriteHookParts().add(owner, std::move(part));
}

void TransactionLogic::setWriteHooks(TransactionWriteHooks hooks) {
    transactionWriteHookParts().reset(std::move(hooks));
}

// Answers a copy. Callers that use more than one hook fetch it once and keep it, so the set cannot
// change in the middle of their work.
TransactionWriteHooks TransactionLogic::writeHooks() {
    return transactionWriteHookParts().merged();
}

void TransactionLogic::rereadDefaultClass(const Transaction& transaction) {
    // A rolled-back change may have made its class the default before it failed.
    auto owner = provider();
    if (!owner || !transaction.classType()) {
        return;
    }
    // Called for its effect on the class logic; the answer is not needed.
    if (auto classes = owner->getLogic<ClassTypeLogic>()) {
        classes->getDefaultClassType();
    }
}

// Every change is published, but only a registered transaction also gets a notification. An edit
// that leaves the transaction marked deleted is published as an update while its notification says
// it was deleted, so listeners to the two see different actions.
void TransactionLogic::postChange(LedgerChange::Action action,
                                  const std::shared_ptr<Transaction>& transaction) {
    std::function<void()> notice;
    if (transaction->transactionClassType() == Transaction::kClassRegistered) {
        // Marking a transaction deleted is told as its deletion.
        const char* name = action == LedgerChange::Action::inserted
                               ? notifications::kTransactionWasAddedNotification
                           : action == LedgerChange::Action::deleted || transaction->isDeleted()
                               ? notifications::kTransactionWasDeletedNotification
                               : notifications::kTransactionWasEditedNotification;
        // The function holds the record itself, so it stays alive until the notification is
        // posted, even if the caller has let go of it by then.
        notice = [name, transaction] {
            fnd::UserInfo userInfo;
            userInfo.setObject(fnd::PropertyValue(transaction), "transaction");
            fnd::NotificationCenter::defaultCenter().post(name, nullptr, std::move(userInfo));
        };
    }
    // For other classes the notice is an empty function.
    LedgerChanges::shared().publish(
        provider(),
        {LedgerChange::Object::transaction, action, {transaction->primaryKey()}, profileKey()},
        std::move(notice));
}

// Writes through the base class and does the rest only after success: the cache, the reminder, the
// opening balance and, last, the published change. A failure comes back before any of these.
fnd::Status TransactionLogic::addTransaction(const std::shared_ptr<BaseObject>& record,
                                             const TransactionChangeFlags& flags) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    fnd::Status status;
    {
        // The base class must be named here. This class's own addObject calls addTransaction, so
        // an unqualified call would never end.
        status = BaseSyncLogic::addObject(record, {.editSync = flags.editSync,
                                                   .syncFromICloud = flags.syncFromICloud,
                                                   .perform = flags.perform,
                                                   .sendICloud = flags.sendICloud,
                                                   .newRecord = flags.newRecord});
    }
    if (!status.ok()) {
        rereadDefaultClass(*transaction);
        return status;
    }
    if (auto owner = provider()) {
        // The next lookup reads the stored row; the lists keep the record.
        if (owner->getObject(transaction->primaryKey(), objectClass()) == record) {
            // Reached only if the cache holds this very record; another object cached under the
            // key is left there.
            owner->removeObjectForKey(transaction->primaryKey());
        }
    }
    if (const auto hooks = writeHooks(); hooks.reminderAdded) {
        hooks.reminderAdded(*this, transaction);
    }
    // The provider is asked for again, since the profile may have been closed in the meantime.
    if (flags.checkOpening && provider()) {
        checkOpeningTransaction(transaction);
    }
    postChange(LedgerChange::Action::inserted, transaction);
    return status;
}

// Besides the write, an edit has to keep the automatic registering, the planner lists and the
// occurrences of a shortened series in step, because any field of the transaction may have
// changed.
fnd::Status TransactionLogic::editTransaction(const std::shared_ptr<BaseObject>& record,
                                              const TransactionChangeFlags& flags) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    // Asked before and after the write: the transaction may be in the waiting list at only one of
    // these moments, and either is reason enough to run the registering again.
    checkRegisterAutoTransactionWhileEditItem(*transaction);
    // A cleared toggle made before this edit lands before it, never over it.
    flushClearedWrites(transaction->primaryKey());
    // Calls the base class by name for the same reason as in addTransaction. A cleared-only edit
    // asks for the one-column write instead of the whole row with its related rows.
    fnd::Status status = BaseSyncLogic::editObject(
        record, {.editSync = flags.editSync,
                 .syncFromICloud = flags.syncFromICloud,
                 .perform = flags.perform,
                 .sendICloud = flags.sendICloud,
                 .rowWrite = flags.clearedFlagOnly ? RowWrite::clearedFlag : RowWrite::wholeRow});
    if (!status.ok()) {
        rereadDefaultClass(*transaction);
        return status;
    }
    checkRegisterAutoTransactionWhileEditItem(*transaction);
    // The cached record is refiled only into the base lists by the edit; the planner lists
    // take the edited transaction here.
    checkContainsObject(transaction);
    // Comes after the write, when the rule has its new end date; automatic occurrences already
    // registered beyond that date are then taken out.
    deleteRegisteredAutoTransactionAfterEndDate(*transaction);
    if (flags.checkOpening && provider()) {
        checkOpeningTransaction(transaction);
    }
    if (const auto hooks = writeHooks(); hooks.reminderEdited) {
        hooks.reminderEdited(*this, transaction);
    }
    postChange(LedgerChange::Action::updated, transaction);
    return status;
}

// Registered occurrences past the end of the series go first, while the transaction is still
// stored. Attachments and reminder go only once the deletion has succeeded, so a failed one loses
// nothing of them.
fnd::Status TransactionLogic::deleteTransaction(const std::shared_ptr<BaseObject>& record,
                                                const TransactionChangeFlags& flags) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(record);
    if (!transaction) {
        return fnd::Error("TransactionLogic", SQLITE_MISUSE);
    }
    deleteRegisteredAutoTransactionAfterEndDate(*transaction);
    // A settled online-banking transaction comes back with the next download: its removal
    // travels to no other device.
    const bool journaled =
        transaction->importType() < Transaction::kImportOnlineBanking || transaction->isPending();
    // The sync entry needs both the caller's wish and the test above. A settled transaction with
    // import type kImportOnlineBanking or higher leaves none; a pending one, or one with a lower
    // type, leaves one if the caller asked for it.
    fnd::Status status =
        BaseSyncLogic::deleteObject(record, {.editSync = flags.editSync && journaled,
                                             .syncFromICloud = flags.syncFromICloud,
                                             .perform = flags.perform,
                                             .sendICloud = flags.sendICloud});
    if (!status.ok()) {
        return status;
    }
    const TransactionWriteHooks hooks = writeHooks();
    // The image array can be absent as well as empty; the hook is spared in both cases.
    if (auto owner = provider(); owner && hooks.deleteAttachments && transaction->imageArray() &&
                                 !transaction->imageArray()->empty()) {
        hooks.deleteAttachments(*owner, transaction);
    }
    if (hooks.reminderDeleted) {
        hooks.reminderDeleted(*this, transaction);
    }
    postChange(LedgerChange::Action::deleted, transaction);
    return status;
}

namespace {

// A record that comes from sync is not treated as new even if the options say so, because the path
// for new records takes it for granted that no rule or lines are stored under its keys.
TransactionChangeFlags transactionChangeFlagsOf(const WriteOptions& options, bool checkOpening) {
    TransactionChangeFlags flags{options.editSync, options.syncFromICloud, options.perform,
                                 options.sendsICloud(), checkOpening};
    flags.newRecord = options.newRecord && !options.syncFromICloud;
    return flags;
}

}  // namespace

fnd::Status TransactionLogic::addObject(const std::shared_ptr<BaseObject>& record,
                                        const WriteOptions& options) {
    return addTransaction(record, transactionChangeFlagsOf(options, options.checkOpening));
}

fnd::Status TransactionLogic::editObject(const std::shared_ptr<BaseObject>& record,
                                         const WriteOptions& options) {
    return editTransaction(record, transactionChangeFlagsOf(options, options.checkOpening));
}

// A deletion has no opening-balance check, so the flag is passed as false.
fnd::Status TransactionLogic::deleteObject(const std::shared_ptr<BaseObject>& record,
                                           const WriteOptions& options) {
    return deleteTransaction(record, transactionChangeFlagsOf(options, false));
}

// The flags stand for: write a sync entry, no sync source, no perform, send to iCloud, no opening
// check. The cleared mark changes no amount, so the opening balance cannot be affected.
fnd::Status TransactionLogic::saveClearedWithoutOpeningCheck(const TransactionPtr& transaction) {
    TransactionChangeFlags flags{true, nullptr, false, true, false};
    flags.clearedFlagOnly = true;
    return editTransaction(transaction, flags);
}

// Answers whether an edit may have to reach records that the object cache does not hold: cleared
// marks still waiting to be written, or planner lists already loaded. The two locks are taken one
// after the other, never together.
bool TransactionLogic::editsReachRecordsOutsideTheCache() {
    {
        std::lock_guard<std::mutex> guard(clearedWritesMutex_);
        if (!clearedWrites_.empty()) {
            return true;
        }
    }
    // The lists an edited registered transaction is filed into (fileInto).
    std::lock_guard lock(plannerListsMutex_);
    return arrayRegisteredOfPeriod_ || arrayAllOverdue_ || arrayPlannedOfPeriod_;
}

// Only sets the mark that registering is needed; the waiting list itself is not changed. The loop
// runs over a snapshot of the list and stops at the first match, as one is enough.
void TransactionLogic::checkRegisterAutoTransactionWhileEditItem(const Transaction& transaction) {
    std::lock_guard lock(transactionLock_);
    if (!autoTransactionsArray) {
        return;
    }
    for (const auto& waiting : autoTransactionsArray->snapshot()) {
        auto object = std::dynamic_pointer_cast<BaseObject>(waiting);
        if (object && object->primaryKey() == transaction.primaryKey()) {
            needRegisterAutoTransactions = true;
            return;
        }
    }
}

// MARK: Deleting plans, suggestions and registered transactions

namespace {

// A once-only rule for a row that stands for one deleted occurrence.
std::shared_ptr<Periodicity> onceOnlyRule() {
    auto rule = Periodicity::create();
    rule->setPeriodicityType(0);
    rule->setCount(1);
    return rule;
}

// In seconds, twelve hours. Ending a series this long before an occurrence shuts that one out but
// keeps the one of the day before.
constexpr int64_t kSeriesEndBeforeOccurrence = 43200;

// A queued deletion has no caller to answer: a failure (which changed nothing) is logged.
void logQueuedTransactionDeletion(const fnd::Status& status, const char* what) {
    if (!status.ok()) {
        OV_LOG_WARN(std::string("TransactionLogic: ") + what + " failed");
    }
}

}  // namespace

void TransactionLogic::onMainQueue(
    std::function<void(const std::shared_ptr<TransactionLogic>&)> work) {
    // Queued work does not keep the logic alive: if the logic is gone when its turn comes, the
    // work is dropped. While it runs, the locked pointer holds the logic. The logic must itself be
    // owned by a shared pointer for this call to work.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::main().async([weak, work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(self);
        }
    });
}

// Deleting one occurrence adds a row instead of removing one: a registered transaction marked
// deleted, which holds the place of that day in the plan. The occurrence passed in is changed
// itself.
fnd::Status TransactionLogic::deleteCurrentPlanTransactionOnBase(
    const std::shared_ptr<Transaction>& occurrence) {
    occurrence->setTransactionClassType(Transaction::kClassRegistered);
    occurrence->setPeriodicity(onceOnlyRule());
    occurrence->setIsDeleted(true);
    // The plan date is what getRegisteredPlanObject searches by; without it the row would not be
    // found for its day.
    occurrence->setPlanDate(occurrence->date());
    return addObject(occurrence);
}

void TransactionLogic::deleteCurrentPlanTransaction(
    const std::shared_ptr<Transaction>& occurrence) {
    onMainQueue([occurrence](const std::shared_ptr<TransactionLogic>& self) {
        logQueuedTransactionDeletion(self->deleteCurrentPlanTransactionOnBase(occurrence),
                                     "deleting an occurrence");
    });
}

// Deletes an occurrence and those after it. There are three cases: a plan that does not repeat
// loses just this occurrence, the first occurrence takes the whole series with it, and a later one
// ends the series before its day.
void TransactionLogic::deleteAllPlanTransaction(const std::shared_ptr<Transaction>& occurrence) {
    onMainQueue([occurrence](const std::shared_ptr<TransactionLogic>& self) {
        auto master = self->getTransaction(occurrence->planPrimaryKey().value_or(std::string()));
        if (!master) {
            return;
        }
        auto rule = master->periodicity();
        if (!rule || rule->periodicityType() == 0 || rule->periodicityType() == -1) {
            logQueuedTransactionDeletion(self->deleteCurrentPlanTransactionOnBase(occurrence),
                                         "deleting an occurrence");
            return;
        }
        // Dates are compared in whole seconds, with a missing date as 0.
        const auto seconds = [](const std::optional<fnd::Date>& date) {
            return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
        };
        if (seconds(occurrence->date()) == seconds(master->date())) {
            // The end date is set before the deletion because deleteTransaction removes registered
            // automatic occurrences planned after it. With the end at the present moment, those of
            // the past stay in the ledger.
            if (master->isAutomatic()) {
                rule->setEndDate(fnd::Date::now());
            }
            self->checkRemoveChildTransaction(master);
            logQueuedTransactionDeletion(self->deleteObject(master), "deleting a series");
        } else {
            // For an occurrence at 1000000 the series ends at 956800. In a daily series the one
            // before, at 913600, stays inside.
            rule->setEndDate(fnd::Date(
                static_cast<double>(seconds(occurrence->date()) - kSeriesEndBeforeOccurrence)));
            // The occurrences made from the master are taken out and made again so that they
            // follow the new end date; the edit then stores it.
            self->checkRemoveChildTransaction(master);
            self->checkAddChildTransaction(master);
            logQueuedTransactionDeletion(self->editObject(master), "ending a series");
        }
        self->recalculateOverdueTransactionsIfNeed(master);
    });
}

// A suggestion has no row to delete either, so it is stored as a registered transaction marked
// deleted, dated now.
void TransactionLogic::deleteFrequentTransaction(const std::shared_ptr<Transaction>& suggestion) {
    onMainQueue([suggestion](const std::shared_ptr<TransactionLogic>& self) {
        suggestion->setTransactionClassType(Transaction::kClassRegistered);
        suggestion->setPeriodicity(onceOnlyRule());
        suggestion->setIsDeleted(true);
        suggestion->setDate(fnd::Date::now());
        logQueuedTransactionDeletion(self->addObject(suggestion), "deleting a suggestion");
    });
}

// Takes the amount off the balances first, then either deletes the row or keeps it marked deleted.
// If the write fails the amount is put back.
fnd::Status TransactionLogic::deleteRegisteredTransactionDirect(
    const std::shared_ptr<Transaction>& transaction) {
    // Lives until the method returns, so it spans both the change of the figures and the write.
    const auto change = BalanceLogic::beginFiguresChange(provider());
    // What is taken off goes back on when the write fails.
    const TransactionPtr registered =
        std::dynamic_pointer_cast<Transaction>(transaction->copyObject());
    // The copy has to be taken before this point: an opening balance of 50 is turned into a zero
    // expense below, and registering that again after a failure would put back 0 instead of 50.
    unregisterTransaction(transaction, true);
    fnd::Status status;
    if (transaction->transactionTypeIdentifier() == Transaction::kOpeningBalance) {
        // The opening balance keeps its key: it stays as a deleted zero expense.
        transaction->setTransactionTypeIdentifier(Transaction::kExpense);
        transaction->setIsDeleted(true);
        transaction->setSum(0);
        status = editObject(transaction);
    } else if (transaction->planPrimaryKey() && !transaction->planPrimaryKey()->empty()) {
        // The row of an occurrence is kept, since its plan key and plan date still answer for that
        // day. Removing it would leave the day looking as if it had never been registered.
        transaction->setIsDeleted(true);
        status = editObject(transaction);
    } else {
        status = deleteObject(transaction);
    }
    // Only the balances are restored here; the record passed in keeps the type, sum or deleted
    // mark it was given above.
    if (!status.ok() && registered) {
        registerTransaction(registered, true);
    }
    return status;
}

// Queues the deletion on the main queue, so the transaction is still there when this returns.
void TransactionLogic::deleteRegisteredTransaction(
    const std::shared_ptr<Transaction>& transaction) {
    OV_OB_LOG_INFO("ImportTransactionsLogic: deleteRegisteredTransaction");
    onMainQueue([transaction](const std::shared_ptr<TransactionLogic>& self) {
        (void)self->deleteRegisteredTransactionNow(transaction);
    });
}

fnd::Status TransactionLogic::deleteRegisteredTransactionNow(
    const std::shared_ptr<Transaction>& transaction) {
    auto owner = provider();
    if (!owner || !transaction) {
        return fnd::Error("TransactionLogic", -1);
    }
    auto account = transaction->sourceBalanceWithOnlineAccount();
    auto balances = owner->getLogic<BalanceLogic>();
    // Read before the deletion, as the adjustment hook is given the sum the account had until
    // then. Without the balance logic it is 0.
    const double before = balances ? balances->getSumForBalance(account) : 0;
    const fnd::Status status = deleteRegisteredTransactionDirect(transaction);
    logQueuedTransactionDeletion(status, "deleting a registered transaction");
    if (status.ok()) {
        // Runs only after a successful deletion; after a failure the sum is back where it was and
        // nothing needs adjusting.
        updateBalanceAdjustmentIfNeeded(account, transaction, before);
    }
    return status;
}

void TransactionLogic::updateBalanceAdjustmentIfNeeded(
    const std::shared_ptr<Balance>& account, const std::shared_ptr<Transaction>& transaction,
    double balanceSum) {
    const int32_t type = transaction ? transaction->transactionTypeIdentifier() : 0;
    // Opening balances and adjustments are left out, as they set the account's sum themselves and
    // need no adjusting for it. A missing transaction or account ends here too.
    if (!account || !transaction || type == Transaction::kOpeningBalance ||
        type == Transaction::kBalanceAdjustment) {
        return;
    }
    const TransactionWriteHooks hooks = writeHooks();
    const OBAccount* bankAccount = account->onlineBankAccount();
    OV_OB_LOG_INFO(
        "ImportTransactionsLogic: UpdateBalanceAdjustmentIfNeeded '" +
        (bankAccount ? bankAccount->identifier().value_or(std::string()) : std::string()) + "'");
    if (hooks.updateBalanceAdjustment) {
        hooks.updateBalanceAdjustment(account, balanceSum);
    }
}

// Removes registered occurrences of an automatic series that were planned after its end date.
// Other transactions, and series without an end, are left alone, so calling it for any edited or
// deleted transaction costs no query.
void TransactionLogic::deleteRegisteredAutoTransactionAfterEndDate(const Transaction& master) {
    auto rule = master.periodicity();
    if (!master.isAutomatic() || !rule || !rule->endDate()) {
        return;
    }
    // Cut to whole seconds, and the query asks for later plan dates only, so an occurrence planned
    // exactly at the end stays.
    const auto end = static_cast<int64_t>(std::floor(rule->endDate()->timeIntervalSince1970()));
    const TransactionList registered = transactionsOf(
        "SELECT * FROM `transactions` WHERE `transactionClassType`=? AND `planPrimaryKey` = ? "
        "AND `planDate` > ? AND `isDeleted` = 0",
        {fnd::Value(Transaction::kClassRegistered), fnd::Value(master.primaryKey()),
         fnd::Value(end)},
        false);
    // These rows carry a plan key, so they are marked deleted rather than removed, and the query's
    // last condition passes them over next time.
    for (const auto& occurrence : registered) {
        // Only occurrences registered on their own day and never moved.
        if (occurrence->date() && occurrence->planDate() &&
            occurrence->date()->timeIntervalSince1970() ==
                occurrence->planDate()->timeIntervalSince1970()) {
            // A failure is logged, and the loop goes on with the remaining occurrences.
            logQueuedTransactionDeletion(deleteRegisteredTransactionDirect(occurrence),
                                         "deleting an automatic occurrence after its series");
        }
    }
}

}  // namespace orv
