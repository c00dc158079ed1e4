// The planner's cached lists of the bills period and the left-panel period, loaded on first
// read and then kept in step with every transaction that is read, saved or deleted.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>

#include "app/foundation/dates/OVDateBounds.h"
#include "app/foundation/dates/OVDatePeriods.h"
#include "app/ledger/accounts/LedgerStatements.h"
#include "app/ledger/budgets/CategoryLogic.h"
#include "app/ledger/transactions/TransactionLogic.h"
#include "app/model/Categories.h"
#include "app/model/ModelArray.h"
#include "app/model/SplitTransaction.h"
#include "app/model/Transaction.h"
#include "app/storage/BaseProvider.h"

namespace orv {

namespace planner_lists {

// Rounds down to the second, the grain in which most dates are compared here and bound into SQL. A
// missing date gives 0, the same as the start of 1970, so callers that can meet one have to test
// the date separately.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

// Two missing dates do not count as the same. A call to `setBillsPeriod` with an absent bound
// therefore goes through and drops the lists, even when that bound was absent before.
bool sameDate(const std::optional<fnd::Date>& left, const std::optional<fnd::Date>& right) {
    return left && right && *left == *right;
}

// Compares with the present moment and not with the day: an item due at 9:00 is past at 9:01. One
// without a date is never past.
bool isPast(const Transaction& transaction) {
    return transaction.date() && *transaction.date() < fnd::Date::now();
}

// These are the types the registered list leaves out. `arrayRegisteredTransaction` names them by
// number in its SQL, so the two places have to change together.
bool isSystemType(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    return type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment;
}

std::vector<fnd::ObjectPtr> objectsOf(const TransactionLogic::TransactionList& transactions) {
    return {transactions.begin(), transactions.end()};
}

// Removes the items the test picks in one step, deciding on a copy so the list never changes
// while it is walked.
template <typename Picks>
void removeWhere(const BaseLogic::ObjectArrayPtr& list, Picks picks) {
    if (!list) {
        return;
    }
    try {
        list->withLock([&picks](std::vector<fnd::ObjectPtr>& items) {
            std::vector<fnd::ObjectPtr> kept;
            kept.reserve(items.size());
            for (const auto& item : items) {
                auto transaction = std::dynamic_pointer_cast<Transaction>(item);
                // Items that are not transactions are kept without being shown to the test.
                if (!transaction || !picks(*transaction, item)) {
                    kept.push_back(item);
                }
            }
            // The swap comes last, so when the test throws halfway `items` has not been touched.
            items.swap(kept);
        });
    } catch (...) {
        // A failing test stops the removal; the list stays as it was.
    }
}

}  // namespace planner_lists

namespace pl = planner_lists;

// MARK: Periods

TransactionLogic::ObjectArrayPtr TransactionLogic::plannerList(
    ObjectArrayPtr TransactionLogic::*field) const {
    // The mutex covers only the copying of the pointer. The caller then shares the list with other
    // threads, and if the lists are dropped meanwhile it still holds a live list, though no longer
    // the cached one.
    std::lock_guard lock(plannerListsMutex_);
    return this->*field;
}

// Walks a snapshot, so the caller may change the list while it goes through the result. A list
// that is not loaded gives the same empty answer as one without transactions.
TransactionLogic::TransactionList TransactionLogic::transactionsOfList(const ObjectArrayPtr& list) {
    TransactionList transactions;
    if (!list) {
        return transactions;
    }
    for (const auto& item : list->snapshot()) {
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(item)) {
            transactions.push_back(std::move(transaction));
        }
    }
    return transactions;
}

// Lists that are not loaded are left out, so the caller needs no null test, and an empty answer
// means that nothing is cached to update.
std::vector<TransactionLogic::ObjectArrayPtr> TransactionLogic::plannedAndOverdueLists() const {
    std::lock_guard lock(plannerListsMutex_);
    std::vector<ObjectArrayPtr> lists;
    for (const ObjectArrayPtr& list : {arrayAllOverdue_, arrayPlannedOfPeriod_}) {
        if (list) {
            lists.push_back(list);
        }
    }
    return lists;
}

std::vector<TransactionLogic::ObjectArrayPtr> TransactionLogic::planLists() const {
    std::lock_guard lock(plannerListsMutex_);
    std::vector<ObjectArrayPtr> lists;
    for (const ObjectArrayPtr& list :
         {arrayAllOverdue_, arrayPlannedOfPeriod_, arrayOverdueOfLeftPanelPeriod_,
          arrayPlannedOfLeftPanelPeriod_}) {
        if (list) {
            lists.push_back(list);
        }
    }
    return lists;
}

std::optional<fnd::Date> TransactionLogic::beginBillsDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return beginBillsDate_;
}

std::optional<fnd::Date> TransactionLogic::endBillsDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return endBillsDate_;
}

std::optional<fnd::Date> TransactionLogic::beginLeftPanelDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return beginLeftPanelDate_;
}

std::optional<fnd::Date> TransactionLogic::endLeftPanelDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return endLeftPanelDate_;
}

// Returns true when the period was taken over. The left-panel lists are dropped too, because the
// registered and planned ones are cut out of the bills lists and would keep items of the old
// period.
bool TransactionLogic::setBillsPeriod(std::optional<fnd::Date> begin,
                                      std::optional<fnd::Date> end) {
    std::lock_guard lock(plannerListsMutex_);
    if (pl::sameDate(begin, beginBillsDate_) && pl::sameDate(end, endBillsDate_)) {
        return false;
    }
    beginBillsDate_ = begin;
    endBillsDate_ = end;
    dropPlannerLists();
    return true;
}

// Takes no lock itself, so `plannerListsMutex_` has to be held by the caller, as in
// `setBillsPeriod`. An empty field is what makes the next read load its list again.
void TransactionLogic::dropPlannerLists() {
    arrayAllOverdue_.reset();
    arrayPlannedOfPeriod_.reset();
    arrayRegisteredOfPeriod_.reset();
    arrayOverdueOfLeftPanelPeriod_.reset();
    arrayPlannedOfLeftPanelPeriod_.reset();
    arrayRegisteredOfLeftPanelPeriod_.reset();
}

// Only the three panel lists are dropped, as the bills lists do not depend on this period. While
// neither bills bound is set, the panel's bounds are taken for the bills period too, since the
// registered and planned panel lists are drawn from the bills lists and would otherwise come out
// empty.
void TransactionLogic::setLeftPanelPeriod(std::optional<fnd::Date> begin,
                                          std::optional<fnd::Date> end) {
    std::lock_guard lock(plannerListsMutex_);
    beginLeftPanelDate_ = begin;
    endLeftPanelDate_ = end;
    arrayOverdueOfLeftPanelPeriod_.reset();
    arrayPlannedOfLeftPanelPeriod_.reset();
    arrayRegisteredOfLeftPanelPeriod_.reset();
    if (!beginBillsDate_ && !endBillsDate_) {
        beginBillsDate_ = begin;
        endBillsDate_ = end;
    }
}

// A missing bound or date counts as outside. The end bound is stretched by 86399 seconds to take
// in its day: an end at second 864000 admits 950399 but not 950400.
bool TransactionLogic::isInBillsPeriod(const Transaction& transaction) const {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    if (!begin || !end || !transaction.date()) {
        return false;
    }
    const int64_t seconds = pl::wholeSeconds(transaction.date());
    return seconds >= pl::wholeSeconds(begin) && seconds <= pl::wholeSeconds(end) + 86399;
}

// MARK: Loading the lists

TransactionLogic::TransactionList TransactionLogic::arrayRegisteredTransaction(
    fnd::Date from, fnd::Date to, bool withSystemTransactions) {
    // The profile always shows balance adjustments, so only the flag leaves them out.
    std::string sql =
        "SELECT * FROM `transactions` WHERE (`transactionClassType`=0 OR "
        "`transactionClassType`=3) AND `date`>=? AND `date`<=? AND isDeleted=0";
    if (!withSystemTransactions) {
        sql += " AND (`transactionType`<> 7  AND `transactionType`<> 8 )";
    }
    sql += " ORDER BY `date`";
    auto registered = std::make_shared<ObjectArray>();
    for (const auto& transaction :
         transactionsOf(sql,
                        {fnd::Value(pl::wholeSeconds(from)),
                         fnd::Value(pl::wholeSeconds(OVDatePeriods::dateByAddingDays(to, 1)))},
                        true)) {
        // Rows without a cash-flow account are not listed.
        if (transaction->cashFlow()) {
            registered->addObjectIfNeed(transaction);
        }
    }
    return transactionsOfList(registered);
}

// Returns the cached list, or loads and stores it. The field is tested again under the lock after
// loading, because another thread may have stored its own list meanwhile. That one wins and
// `loaded` is discarded, since other threads may already share it and have filed changes into it.
TransactionLogic::ObjectArrayPtr TransactionLogic::loadedPlannerList(
    ObjectArrayPtr TransactionLogic::*field, const std::function<TransactionList()>& load) {
    if (ObjectArrayPtr list = plannerList(field)) {
        return list;
    }
    // Read without holding a lock: writers file their changes inside their savepoints.
    TransactionList loaded = load();
    std::lock_guard lock(plannerListsMutex_);
    if (!(this->*field)) {
        this->*field = std::make_shared<ObjectArray>(pl::objectsOf(loaded));
    }
    return this->*field;
}

// Without both bounds the answer is empty and nothing is cached, so the list can still be loaded
// once a period is set. Changes are filed into the cached list without regard to order, hence the
// sort on each read.
TransactionLogic::TransactionList TransactionLogic::arrayRegisteredTransactionOfPeriod() {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    if (!begin || !end) {
        return {};
    }
    // System transactions are left out here, just as `fileIntoPlannerLists` leaves them out later.
    // Otherwise the content would depend on whether a record was loaded or filed.
    ObjectArrayPtr list = loadedPlannerList(&TransactionLogic::arrayRegisteredOfPeriod_, [&] {
        return arrayRegisteredTransaction(*begin, *end, false);
    });
    std::lock_guard lock(transactionLock_);
    return ModelArray::sortedByDateAscending(transactionsOfList(list), true);
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransactionOfPeriod() {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    if (!begin || !end) {
        return {};
    }
    ObjectArrayPtr list = loadedPlannerList(&TransactionLogic::arrayPlannedOfPeriod_,
                                            [&] { return arrayPlannedTransaction(*begin, *end); });
    std::lock_guard lock(transactionLock_);
    return ModelArray::sortedByDateAscending(transactionsOfList(list), true);
}

// Takes the bounds in either order and stretches the later one to the end of its day, while the
// earlier one is used as given. Midnight on 5 March and midnight on 3 March keep everything from
// the start of the 3rd to the end of the 5th.
TransactionLogic::TransactionList TransactionLogic::arrayFromArray(const TransactionList& array,
                                                                   fnd::Date first,
                                                                   fnd::Date second) {
    const int64_t lower = pl::wholeSeconds(std::min(first, second));
    const int64_t upper = pl::wholeSeconds(OVDateBounds::endOfDay(std::max(first, second)));
    TransactionList kept;
    for (const auto& transaction : array) {
        const int64_t seconds = pl::wholeSeconds(transaction->date());
        // The date itself is tested as well, because a missing one reads as second 0 and would
        // fall into a range that spans the start of 1970.
        if (transaction->date() && seconds >= lower && seconds <= upper) {
            kept.push_back(transaction);
        }
    }
    return kept;
}

// Narrows a wider list to the panel period. `source` runs only when the field is still empty, and
// may itself load the list it draws on. Without a complete panel period the answer is whatever is
// cached, which may be nothing, and no load is started.
TransactionLogic::TransactionList TransactionLogic::leftPanelList(
    ObjectArrayPtr TransactionLogic::*field, const std::function<TransactionList()>& source,
    bool ascending) {
    const auto begin = beginLeftPanelDate();
    const auto end = endLeftPanelDate();
    if (!begin || !end) {
        return transactionsOfList(plannerList(field));
    }
    ObjectArrayPtr list = loadedPlannerList(field, [&] {
        return ModelArray::sortedByDateAscending(arrayFromArray(source(), *begin, *end), ascending);
    });
    // A copy: other threads file changes into the list while the caller walks it.
    return transactionsOfList(list);
}

// The only panel list with the newest first; the overdue and planned ones run from the oldest.
TransactionLogic::TransactionList TransactionLogic::arrayRegisteredTransactionOfLeftPanelPeriod() {
    return leftPanelList(
        &TransactionLogic::arrayRegisteredOfLeftPanelPeriod_,
        [this] { return arrayRegisteredTransactionOfPeriod(); }, false);
}

TransactionLogic::TransactionList TransactionLogic::arrayOverdueTransactionOfLeftPanelPeriod() {
    return leftPanelList(
        &TransactionLogic::arrayOverdueOfLeftPanelPeriod_, [this] { return arrayAllOverdue(); },
        true);
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransactionOfLeftPanelPeriod() {
    return leftPanelList(
        &TransactionLogic::arrayPlannedOfLeftPanelPeriod_,
        [this] { return arrayPlannedTransactionOfPeriod(); }, true);
}

// MARK: Same-plan tests

bool TransactionLogic::onePlan(const Transaction& item, const Transaction& other) {
    // Both dates have to be there and fall within the same second. Without the null tests two
    // undated records would match, as each reads as second 0.
    if (pl::wholeSeconds(item.date()) != pl::wholeSeconds(other.date()) || !item.date() ||
        !other.date()) {
        return false;
    }
    if (item.primaryKey() == other.primaryKey()) {
        return true;
    }
    const std::string itemPlan = item.planPrimaryKey().value_or(std::string());
    const std::string otherPlan = other.planPrimaryKey().value_or(std::string());
    // Either record may be the plan of the other: plan key "A" on one side matches key "A" on the
    // other. Empty plan keys are ruled out first, so that they link nothing. Two different
    // occurrences that merely share the plan "A" do not match, since neither is the plan itself.
    const bool linked = (!itemPlan.empty() && itemPlan == other.primaryKey()) ||
                        (!otherPlan.empty() && item.primaryKey() == otherPlan);
    return linked && item.transactionClassType() == other.transactionClassType();
}

// Also true when the paid list holds the payment of this occurrence, so that a paid item is not
// filed as due once more. The paid list is consulted only if it is already loaded; nothing is read
// from the database here.
bool TransactionLogic::isPlannedTransactionExists(const Transaction& transaction,
                                                  const ObjectArrayPtr& list) {
    for (const auto& item : transactionsOfList(list)) {
        if (onePlan(*item, transaction)) {
            return true;
        }
    }
    for (const auto& paid :
         transactionsOfList(plannerList(&TransactionLogic::arrayRegisteredOfPeriod_))) {
        if (paid->isEqualToPlanedTransaction(transaction)) {
            return true;
        }
    }
    return false;
}

// MARK: Filing one transaction

void TransactionLogic::removeEqualObject(const TransactionPtr& transaction,
                                         const ObjectArrayPtr& list) {
    if (!transaction || !list) {
        return;
    }
    // Removing by identity alone is not enough: a record read again can be in the list as another
    // object with the same key.
    list->removeObjectIfNeed(transaction);
    list->removeObjectByPrimaryKey(transaction->primaryKey());
}

void TransactionLogic::removeRegisteredObjectFromPlan(const TransactionPtr& transaction,
                                                      const ObjectArrayPtr& list) {
    if (!transaction) {
        return;
    }
    // Every registered item leaves, not just the one given, because these lists hold what is still
    // to be paid. The last test finds the planned occurrence that the transaction pays, even under
    // a different key.
    pl::removeWhere(list, [&transaction](const Transaction& item, const fnd::ObjectPtr& object) {
        // A paid occurrence is stored under its occurrence's key.
        return item.isRegistered() || object == transaction ||
               item.primaryKey() == transaction->primaryKey() ||
               item.isEqualToPlanedTransaction(*transaction);
    });
}

void TransactionLogic::removeRegisteredObjectFromPlanArray(const TransactionPtr& transaction) {
    removeRegisteredObjectFromPlan(transaction, plannerList(&TransactionLogic::arrayAllOverdue_));
    removeRegisteredObjectFromPlan(transaction,
                                   plannerList(&TransactionLogic::arrayPlannedOfPeriod_));
}

void TransactionLogic::removeChildPlanObjectFromPlan(const TransactionPtr& transaction,
                                                     const ObjectArrayPtr& list) {
    if (!transaction || !list) {
        return;
    }
    // The plan goes by identity and its occurrences by the test below, so one call clears a whole
    // series from the list.
    list->removeObjectIfNeed(transaction);
    pl::removeWhere(list, [&transaction](const Transaction& item, const fnd::ObjectPtr&) {
        return item.isChaildOfPlanedTransaction(*transaction);
    });
}

void TransactionLogic::removeChildPlanObjectFromPlanArray(const TransactionPtr& transaction) {
    removeChildPlanObjectFromPlan(transaction, plannerList(&TransactionLogic::arrayAllOverdue_));
    removeChildPlanObjectFromPlan(transaction,
                                  plannerList(&TransactionLogic::arrayPlannedOfPeriod_));
}

// Places one record in the registered, overdue and planned lists by its present state, tested in
// this order: deleted, registered, then planned. A list that is not loaded is passed over, as its
// first read takes the change from the database. The lists are fetched without loading them, so
// filing a change never starts a query for them.
void TransactionLogic::fileIntoPlannerLists(const TransactionPtr& t) {
    ObjectArrayPtr registered = plannerList(&TransactionLogic::arrayRegisteredOfPeriod_);
    if (t->isDeleted()) {
        removeEqualObject(t, registered);
        if (t->isRegistered()) {
            removeRegisteredObjectFromPlanArray(t);
        } else {
            // A deleted plan takes its occurrences out of the overdue and planned lists along with
            // itself.
            removeChildPlanObjectFromPlanArray(t);
        }
        return;
    }
    if (t->isRegistered()) {
        // The planned item it pays leaves the overdue and planned lists.
        removeRegisteredObjectFromPlanArray(t);
        if (registered) {
            // Decided afresh for each change: a record whose date has moved out of the bills
            // period leaves the list here.
            if (isInBillsPeriod(*t) && !pl::isSystemType(*t)) {
                registered->addObjectIfNeed(t);
            } else {
                registered->removeObjectIfNeed(t);
            }
        }
        return;
    }
    // A record that was registered before and no longer is has to leave the paid list before it is
    // filed as due.
    if (registered) {
        registered->removeObjectIfNeed(t);
    }
    ObjectArrayPtr overdue = plannerList(&TransactionLogic::arrayAllOverdue_);
    ObjectArrayPtr planned = plannerList(&TransactionLogic::arrayPlannedOfPeriod_);
    const bool pastPlanned =
        pl::isPast(*t) && t->transactionClassType() == Transaction::kClassPlanned;
    // An occurrence belongs to one of the two lists. A planned one dated yesterday goes to overdue
    // and leaves the planned list; dated tomorrow it leaves overdue and joins the planned list,
    // provided that it lies in the bills period. The existence test before each adding keeps a
    // second object for the same occurrence out.
    if (t->hasPlanTransaction()) {
        if (overdue) {
            if (!pastPlanned) {
                overdue->removeObjectIfNeed(t);
            } else if (!isPlannedTransactionExists(*t, overdue)) {
                overdue->addObjectIfNeed(t);
            }
        }
        if (planned && isInBillsPeriod(*t)) {
            if (pastPlanned) {
                planned->removeObjectIfNeed(t);
            } else if (!isPlannedTransactionExists(*t, planned)) {
                planned->addObjectIfNeed(t);
            }
        }
        return;
    }
    // A series master stands for its occurrences, which are filed apart
    // (checkAddChildTransaction); only a plan of its own is an overdue item itself.
    if (t->transactionClassType() == Transaction::kClassPlanned && !t->isRecurrent() && overdue) {
        // Taken out first and put back only if still past, so a plan whose date was moved into the
        // future does not stay overdue.
        overdue->removeObjectIfNeed(t);
        if (pl::isPast(*t)) {
            overdue->addObjectIfNeed(t);
        }
    }
}

// The filing may run after this logic is gone, so the callback holds it weakly and then does
// nothing, while the transaction is held strongly. The record is filed by the state it has when
// the callback runs, not by the state at the time of the call.
void TransactionLogic::checkContainsObject(const fnd::ObjectPtr& object) {
    auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t) {
        BaseSyncLogic::checkContainsObject(object);
        return;
    }
    // Filed once the change is stored; a change that rolls back is never filed.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    ledger_statements::afterCommit(provider(), [weak, t] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->fileIntoPlannerLists(t);
        // Only opening balances and balance adjustments are passed on to the base class as well;
        // it is called by its qualified name, because a plain call would come back here and queue
        // another filing.
        if (pl::isSystemType(*t)) {
            self->BaseSyncLogic::checkContainsObject(t);
        }
    });
}

// Files a plan together with its occurrences in the bills period. A registered transaction has
// none to work out and is filed alone.
void TransactionLogic::checkAddChildTransaction(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    if (t->isRegistered()) {
        checkContainsObject(t);
        return;
    }
    try {
        const auto begin = beginBillsDate();
        const auto end = endBillsDate();
        TransactionList children;
        if (plannerList(&TransactionLogic::arrayPlannedOfPeriod_) && begin && end) {
            children = arrayChildPlanTransaction(t, begin, end, false);
        }
        // The overdue candidates: from the distant past to the end of the bills period, whether
        // the overdue list is loaded or not.
        if (end) {
            TransactionList overdue = arrayChildPlanTransaction(t, begin, end, true);
            children.insert(children.end(), overdue.begin(), overdue.end());
        }
        // The two calls above can both yield the same occurrence, and sorting brings equal dates
        // together for the test below. Children at seconds 100, 100 and 200 end up as two filings.
        children = ModelArray::sortedByDateAscending(children, true);
        // Of the children sharing a date only the first is filed.
        std::optional<int64_t> lastSeconds;
        for (const auto& child : children) {
            const int64_t seconds = pl::wholeSeconds(child->date());
            if (lastSeconds && *lastSeconds == seconds) {
                continue;
            }
            lastSeconds = seconds;
            checkContainsObject(child);
        }
    } catch (...) {
        // Stops where it got; the next recount repairs the lists.
    }
    // Stands outside the try block, so the plan itself is filed even when its occurrences could
    // not be worked out.
    checkContainsObject(t);
}

// Works at once, without waiting for a commit; `checkRemoveObject` calls it from a callback that
// already runs after one. An exception ends the clean-up at the step where it came up and does not
// reach the caller.
void TransactionLogic::checkRemoveObjectLite(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    try {
        BaseSyncLogic::checkRemoveObject(t);
        // Only this record leaves the cache: another one cached under its key since (a
        // received change, a record read again) stays.
        if (auto owner = provider();
            owner && owner->getObject(t->primaryKey(), "Transaction") == t) {
            owner->removeObjectForKey(t->primaryKey());
        }
        // Both removals run whatever the record is: as a payment it takes out the occurrence it
        // pays, as a plan its children.
        removeRegisteredObjectFromPlanArray(t);
        removeChildPlanObjectFromPlanArray(t);
        removeEqualObject(t, plannerList(&TransactionLogic::arrayRegisteredOfPeriod_));
    } catch (...) {
    }
}

void TransactionLogic::removeOtherObjectWithEqualPrimaryKey(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    // The candidates are copied out of all three lists before anything is removed, since
    // `checkRemoveObjectLite` changes those same lists.
    TransactionList candidates =
        transactionsOfList(plannerList(&TransactionLogic::arrayPlannedOfPeriod_));
    for (auto field :
         {&TransactionLogic::arrayAllOverdue_, &TransactionLogic::arrayRegisteredOfPeriod_}) {
        TransactionList more = transactionsOfList(plannerList(field));
        candidates.insert(candidates.end(), more.begin(), more.end());
    }
    const bool plan = t->isPlanned();
    for (const auto& item : candidates) {
        const bool sameKey = item->primaryKey() == t->primaryKey();
        // Removing the plan "P" also removes unregistered items whose plan key is "P". Registered
        // ones stay, because a payment outlives the plan it came from.
        const bool occurrence = plan && !item->isRegistered() &&
                                item->planPrimaryKey().value_or(std::string()) == t->primaryKey();
        if (sameKey || occurrence) {
            checkRemoveObjectLite(item);
        }
    }
}

void TransactionLogic::checkRemoveObject(const fnd::ObjectPtr& object) {
    auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t) {
        BaseSyncLogic::checkRemoveObject(object);
        return;
    }
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    // The given record goes first, then the other objects that share its key or are its open
    // occurrences; the second step finds them only in lists that are loaded.
    ledger_statements::afterCommit(provider(), [weak, t] {
        if (auto self = weak.lock()) {
            self->checkRemoveObjectLite(t);
            self->removeOtherObjectWithEqualPrimaryKey(t);
        }
    });
}

void TransactionLogic::checkRemoveChildTransaction(const TransactionPtr& t) {
    checkRemoveObject(t);
}

// MARK: Sync operations

fnd::Status TransactionLogic::replaceTransactionRows(const std::string& oldKey,
                                                     const std::string& newKey) {
    auto owner = provider();
    if (!owner) {
        return fnd::Error(kErrorDomain, kErrorClosed);
    }
    // Empty keys are refused before any write: an empty old key would match rows whose plan link
    // is an empty string and tie them all to the new key.
    if (oldKey.empty() || newKey.empty()) {
        return fnd::Error(kErrorDomain, kErrorNoRecord);
    }
    const std::string domain = className() + ".replaceTransaction";
    // The keys of the row, its occurrences' links and its split lines change together or not
    // at all.
    return ledger_statements::inSavepoint(owner, domain, [&] {
        // One pair of values serves the three statements, because each sets the new key first and
        // then asks for the old one. A statement added here has to keep that order.
        const std::vector<fnd::Value> keys{fnd::Value(newKey), fnd::Value(oldKey)};
        for (const char* sql :
             {"UPDATE `transactions` SET `planPrimaryKey`=? WHERE `planPrimaryKey`=?",
              "UPDATE `transactions` SET `primaryKey`=? WHERE `primaryKey`=?",
              "UPDATE `splitTransaction` SET `transactionsPrimaryKey`=? WHERE "
              "`transactionsPrimaryKey`=?"}) {
            fnd::Status step = ledger_statements::run(owner, domain, sql, keys);
            // The failed status has to leave the savepoint body, as that is how the savepoint
            // learns that the statements before it must not stand.
            if (!step.ok()) {
                return step;
            }
        }
        return fnd::Status();
    });
}

// The results of the reads are not used; they are made for their effect on the cache and the
// planner lists. The second round has to follow the renaming, since only then do the occurrences
// and the record answer to the new key. After a failure it is skipped and the status returned.
fnd::Status TransactionLogic::replaceTransaction(const std::string& oldKey,
                                                 const std::string& newKey) {
    // The rows are read so that they are cached and filed.
    transactionsOf("SELECT * FROM `transactions` WHERE `planPrimaryKey`=?", {fnd::Value(oldKey)},
                   true);
    fnd::Status status = replaceTransactionRows(oldKey, newKey);
    if (!status.ok()) {
        return status;
    }
    transactionsOf("SELECT * FROM `transactions` WHERE `planPrimaryKey`=?", {fnd::Value(newKey)},
                   true);
    transactionsOf("SELECT * FROM `transactions` WHERE `primaryKey`=?", {fnd::Value(newKey)}, true);
    return status;
}

void TransactionLogic::replaceFitId(const std::optional<std::string>& oldImportId,
                                    const std::optional<std::string>& newImportId) {
    // With equal ids the update would only write the same value back, and a missing id gives
    // nothing to search for or to set.
    if (!oldImportId || !newImportId || *oldImportId == *newImportId) {
        return;
    }
    // Import ids of OFX statements only: other sources' ids are not statement ids.
    (void)ledger_statements::run(
        provider(), className(),
        "UPDATE `transactions` SET `importId`=? WHERE `importId`=? AND `importType`=?",
        {fnd::Value(*newImportId), fnd::Value(*oldImportId), fnd::Value(Transaction::kImportOFX)});
}

// Reloads the category and then the related category objects held by split lines of cached
// transactions, so that those lines show the new data without their transactions being read again.
// Only the overdue, planned and registered bills lists are walked, and none is loaded for it.
void TransactionLogic::reloadCategory(const std::shared_ptr<Categories>& category) {
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!category || !categories) {
        return;
    }
    categories->reloadObject(category);
    auto parent = category->parentCategory();
    // The family is named by the parent's key, or by the category's own key at the top level. If
    // fruit and bread are both under food, reloading fruit gives the family "food", and lines on
    // bread are reloaded as well.
    const std::string family = parent ? parent->primaryKey() : category->primaryKey();
    TransactionList cached = transactionsOfList(plannerList(&TransactionLogic::arrayAllOverdue_));
    for (auto field :
         {&TransactionLogic::arrayPlannedOfPeriod_, &TransactionLogic::arrayRegisteredOfPeriod_}) {
        TransactionList more = transactionsOfList(plannerList(field));
        cached.insert(cached.end(), more.begin(), more.end());
    }
    for (const auto& transaction : cached) {
        for (const auto& line : transaction->splitArray()) {
            // Lines may be null or have no category; both are passed over.
            auto lineCategory = line ? line->category() : nullptr;
            if (!lineCategory) {
                continue;
            }
            auto lineParent = lineCategory->parentCategory();
            if (lineCategory == category || (lineParent && lineParent->primaryKey() == family)) {
                categories->reloadObject(lineCategory);
            }
        }
    }
}

}  // namespace orv
