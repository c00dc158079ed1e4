// TransactionPlanner: the cached lists of the bills period and the left-panel period, loaded on
// first read and then kept in step with every transaction that is read, saved or deleted.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/PlannerListIndex.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/ModelArray.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

namespace planner_lists {

// Rounds down instead of cutting toward zero, so a time before 1970 keeps its order: -0.5 becomes
// -1, not 0. A missing date also yields 0, the same as the first second of 1970, so callers that
// must tell the two apart test the optional as well.
int64_t wholeSeconds(const std::optional<fnd::Date>& date) {
    return date ? static_cast<int64_t>(std::floor(date->timeIntervalSince1970())) : 0;
}

// Two missing dates do not count as the same. For setBillsPeriod this means that setting an empty
// period over an empty one is still treated as a change.
bool sameDate(const std::optional<fnd::Date>& left, const std::optional<fnd::Date>& right) {
    return left && right && *left == *right;
}

// A transaction without a date is never past. The comparison is made against the moment of the
// call, so the same record can turn from planned to overdue between two filings.
bool isPast(const Transaction& transaction) {
    return transaction.date() && *transaction.date() < fnd::Date::now();
}

// These types are kept out of the registered list of the bills period: fileInto does not add them
// there, and checkContainsObjects hands them to the base logic as well.
bool isSystemType(const Transaction& transaction) {
    const int32_t type = transaction.transactionTypeIdentifier();
    return type == Transaction::kOpeningBalance || type == Transaction::kBalanceAdjustment;
}

std::vector<fnd::ObjectPtr> objectsOf(const TransactionPlanner::TransactionList& transactions) {
    return {transactions.begin(), transactions.end()};
}

void appendTo(TransactionPlanner::TransactionList& list,
              const TransactionPlanner::TransactionList& more) {
    list.insert(list.end(), more.begin(), more.end());
}

// The listed items that may be the plan `transaction` pays or stands for
// (item.isEqualToPlanedTransaction(transaction)): their plan key is the transaction's plan key
// ("" for none) or its key, their date its date or its plan date; or, between plans, the item
// of its key.
TransactionPlanner::TransactionList planCandidates(const Transaction& transaction,
                                                   const PlannerListIndex& items) {
    // The look-ups only narrow the search, and the caller still runs the exact test on each
    // candidate. One item can be found by several look-ups, so the result may hold it more than
    // once.
    TransactionPlanner::TransactionList candidates = items.withKey(transaction.primaryKey());
    const std::string planKey = transaction.planPrimaryKey().value_or(std::string());
    for (const std::string& key : {planKey, transaction.primaryKey()}) {
        appendTo(candidates, items.withPlanKeyAt(key, transaction.date()));
        appendTo(candidates, items.withPlanKeyAt(key, transaction.planDate()));
    }
    return candidates;
}

// Removes every listed item the test picks; an item is tested once.
template <typename Picks>
void removePicked(const TransactionPlanner::TransactionList& candidates, PlannerListIndex& items,
                  Picks picks) {
    // Raw pointers are enough to mark an item as tested, because the candidate list shares
    // ownership of the items until the loop ends. The loop walks that separate list, so removing
    // from the index does not disturb it.
    std::unordered_set<const Transaction*> tested;
    for (const auto& item : candidates) {
        if (item && tested.insert(item.get()).second && picks(*item, item)) {
            items.remove(item);
        }
    }
}

// The transaction and every item with its key leave the list.
void removeEqual(const TransactionPlanner::TransactionPtr& transaction, PlannerListIndex& items) {
    if (!transaction || !items.exists()) {
        return;
    }
    items.remove(transaction);
    items.removeKey(transaction->primaryKey());
}

// The transaction, the registered items and the planned item it pays leave the list.
void removePaidPlan(const TransactionPlanner::TransactionPtr& transaction,
                    PlannerListIndex& items) {
    if (!transaction || !items.exists()) {
        return;
    }
    // Registered items need their own look-up, since their keys need not have anything to do with
    // this transaction. The test below picks them whatever plan they belong to, because a
    // registered item has no place in a list of plans.
    TransactionPlanner::TransactionList candidates = items.registered();
    appendTo(candidates, planCandidates(*transaction, items));
    removePicked(candidates, items,
                 [&transaction](const Transaction& item,
                                const TransactionPlanner::TransactionPtr& object) {
                     // A paid occurrence is stored under its occurrence's key.
                     return item.isRegistered() || object == transaction ||
                            item.primaryKey() == transaction->primaryKey() ||
                            item.isEqualToPlanedTransaction(*transaction);
                 });
}

// The transaction and every item of the same plan leave the list.
void removePlanChildren(const TransactionPlanner::TransactionPtr& transaction,
                        PlannerListIndex& items) {
    if (!transaction || !items.exists()) {
        return;
    }
    items.remove(transaction);
    TransactionPlanner::TransactionList candidates;
    // planPrimaryKey may be dereferenced only after hasPlanTransaction has said yes. For an
    // occurrence the candidates are the items of its plan and those planned under its own key;
    // otherwise they are just the items with its key. The final word is
    // isChaildOfPlanedTransaction's.
    if (transaction->hasPlanTransaction()) {
        candidates = items.withPlanKey(*transaction->planPrimaryKey());
        appendTo(candidates, items.withPlanKey(transaction->primaryKey()));
    } else {
        candidates = items.withKey(transaction->primaryKey());
    }
    removePicked(candidates, items,
                 [&transaction](const Transaction& item, const TransactionPlanner::TransactionPtr&) {
                     return item.isChaildOfPlanedTransaction(*transaction);
                 });
}

// Whether the list holds the transaction's plan (TransactionPlanner::onePlan), or the
// registered list its payment.
bool planExists(const Transaction& transaction, const PlannerListIndex& items,
                const PlannerListIndex& registered) {
    // The three look-ups mirror the three ways onePlan can match: the same key, an item whose plan
    // is this transaction, and an item that is this transaction's plan. An item that could match
    // in another way would have to be looked up here too.
    TransactionPlanner::TransactionList candidates = items.withKey(transaction.primaryKey());
    appendTo(candidates, items.withPlanKeyAt(transaction.primaryKey(), transaction.date()));
    if (transaction.hasPlanTransaction()) {
        appendTo(candidates, items.withKey(*transaction.planPrimaryKey()));
    }
    for (const auto& item : candidates) {
        if (TransactionPlanner::onePlan(*item, transaction)) {
            return true;
        }
    }
    // Without this second search a paid occurrence, which has already left the plan lists, would
    // look new and be filed as unpaid again.
    for (const auto& paid : planCandidates(transaction, registered)) {
        if (paid->isEqualToPlanedTransaction(transaction)) {
            return true;
        }
    }
    return false;
}

}  // namespace planner_lists

namespace pl = planner_lists;

// MARK: Periods

TransactionPlanner::ObjectArrayPtr TransactionPlanner::plannerList(
    ObjectArrayPtr TransactionPlanner::*field) const {
    // The lock covers only the copying of the shared pointer. The caller's list stays alive even
    // if the period changes meanwhile, but by then it may no longer be the one the planner holds.
    std::lock_guard lock(plannerListsMutex_);
    return this->*field;
}

// Works on a snapshot, so the result does not change when the list does, though both share the
// same Transaction objects. A list that is not loaded gives an empty result, and entries that are
// not transactions are skipped.
TransactionPlanner::TransactionList TransactionPlanner::transactionsOfList(
    const ObjectArrayPtr& list) {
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

// Only loaded lists are returned, so the result can hold none, one or both, and a caller cannot
// tell from a position which list it has. Both pointers are read under one lock and so belong to
// the same moment.
std::vector<TransactionPlanner::ObjectArrayPtr> TransactionPlanner::plannedAndOverdueLists() const {
    std::lock_guard lock(plannerListsMutex_);
    std::vector<ObjectArrayPtr> lists;
    for (const ObjectArrayPtr& list : {arrayAllOverdue_, arrayPlannedOfPeriod_}) {
        if (list) {
            lists.push_back(list);
        }
    }
    return lists;
}

// Like plannedAndOverdueLists, but with the left panel's overdue and planned lists too. The
// registered lists are left out of both.
std::vector<TransactionPlanner::ObjectArrayPtr> TransactionPlanner::planLists() const {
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

// The four date getters return copies made under the lock, so a caller can go on using a date
// while another thread sets a new period.
std::optional<fnd::Date> TransactionPlanner::beginBillsDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return beginBillsDate_;
}

std::optional<fnd::Date> TransactionPlanner::endBillsDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return endBillsDate_;
}

std::optional<fnd::Date> TransactionPlanner::beginLeftPanelDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return beginLeftPanelDate_;
}

std::optional<fnd::Date> TransactionPlanner::endLeftPanelDate() const {
    std::lock_guard lock(plannerListsMutex_);
    return endLeftPanelDate_;
}

bool TransactionPlanner::setBillsPeriod(std::optional<fnd::Date> begin,
                                        std::optional<fnd::Date> end) {
    std::lock_guard lock(plannerListsMutex_);
    // An unchanged period keeps the loaded lists, which saves reading them again. The result tells
    // the caller whether they were dropped.
    if (pl::sameDate(begin, beginBillsDate_) && pl::sameDate(end, endBillsDate_)) {
        return false;
    }
    beginBillsDate_ = begin;
    endBillsDate_ = end;
    // The left-panel lists go as well, because the registered and planned ones are cut from the
    // lists of the bills period. Dates and lists change under one lock, so no reader sees the new
    // dates beside the old lists.
    dropPlannerLists();
    return true;
}

// Takes no lock itself: the caller must hold plannerListsMutex_, as setBillsPeriod does. A reset
// list counts as not loaded, which differs from an empty one: the next read loads it again.
void TransactionPlanner::dropPlannerLists() {
    arrayAllOverdue_.reset();
    arrayPlannedOfPeriod_.reset();
    arrayRegisteredOfPeriod_.reset();
    arrayOverdueOfLeftPanelPeriod_.reset();
    arrayPlannedOfLeftPanelPeriod_.reset();
    arrayRegisteredOfLeftPanelPeriod_.reset();
}

void TransactionPlanner::setLeftPanelPeriod(std::optional<fnd::Date> begin,
                                            std::optional<fnd::Date> end) {
    std::lock_guard lock(plannerListsMutex_);
    beginLeftPanelDate_ = begin;
    endLeftPanelDate_ = end;
    // These three are dropped even when the dates are the same as before. The lists of the bills
    // period stay, since they do not depend on the left panel's dates.
    arrayOverdueOfLeftPanelPeriod_.reset();
    arrayPlannedOfLeftPanelPeriod_.reset();
    arrayRegisteredOfLeftPanelPeriod_.reset();
    // The left panel's period serves as the first bills period, because without both bills dates
    // the registered and planned lists come back empty. Once either bills date is set, the left
    // panel no longer touches them.
    if (!beginBillsDate_ && !endBillsDate_) {
        beginBillsDate_ = begin;
        endBillsDate_ = end;
    }
}

bool TransactionPlanner::isInBillsPeriod(const Transaction& transaction) const {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    if (!begin || !end || !transaction.date()) {
        return false;
    }
    const int64_t seconds = pl::wholeSeconds(transaction.date());
    // Adding 86399 seconds makes a period whose end is given as midnight cover that whole last
    // day. With begin 864000 and end 950400, the seconds 864000 to 1036799 are inside and 1036800
    // is not.
    return seconds >= pl::wholeSeconds(begin) && seconds <= pl::wholeSeconds(end) + 86399;
}

// MARK: Loading the lists

TransactionPlanner::TransactionList TransactionPlanner::arrayRegisteredTransaction(
    fnd::Date from, fnd::Date to, bool withSystemTransactions) {
    // The profile always shows balance adjustments, so only the flag leaves them out.
    std::string sql =
        "SELECT * FROM `transactions` WHERE (`transactionClassType`=0 OR "
        "`transactionClassType`=3) AND `date`>=? AND `date`<=? AND isDeleted=0";
    if (!withSystemTransactions) {
        sql += " AND (`transactionType`<> 7  AND `transactionType`<> 8 )";
    }
    sql += " ORDER BY `date`";
    auto registered = std::make_shared<BaseLogic::ObjectArray>();
    for (const auto& transaction : logic_.transactionsOf(
             sql,
             {fnd::Value(pl::wholeSeconds(from)),
              fnd::Value(pl::wholeSeconds(OVDatePeriods::dateByAddingDays(to, 1)))},
             true)) {
        // The query alone does not decide: a row whose cashFlow() tests false is dropped here,
        // after it has been read.
        if (transaction->cashFlow()) {
            registered->addObjectIfNeed(transaction);
        }
    }
    return transactionsOfList(registered);
}

TransactionPlanner::ObjectArrayPtr TransactionPlanner::loadedPlannerList(
    ObjectArrayPtr TransactionPlanner::*field, const std::function<TransactionList()>& load) {
    // A list that was loaded and found empty is still a list, so it is returned here and not read
    // again.
    if (ObjectArrayPtr list = plannerList(field)) {
        return list;
    }
    // Read without holding a lock: writers file their changes inside their savepoints.
    TransactionList loaded = load();
    std::lock_guard lock(plannerListsMutex_);
    // Two threads may load at the same time. The first to get here stores its list and the other
    // drops its own result, so both return the same object and later changes are filed into one
    // list.
    if (!(this->*field)) {
        this->*field = std::make_shared<BaseLogic::ObjectArray>(pl::objectsOf(loaded));
    }
    return this->*field;
}

TransactionPlanner::TransactionList TransactionPlanner::arrayRegisteredTransactionOfPeriod() {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    if (!begin || !end) {
        return {};
    }
    // The false leaves the system types out of the query, which matches fileInto: it does not add
    // them to this list either. Change one and the other must follow, or the content would depend
    // on whether a record was loaded or filed.
    ObjectArrayPtr list = loadedPlannerList(&TransactionPlanner::arrayRegisteredOfPeriod_, [&] {
        return arrayRegisteredTransaction(*begin, *end, false);
    });
    std::lock_guard lock(logic_.transactionLock_);
    // The sorting is done on a copy at each read, so filing does not have to keep the cached list
    // in date order.
    return ModelArray::sortedByDateAscending(transactionsOfList(list), true);
}

TransactionPlanner::TransactionList TransactionPlanner::arrayPlannedTransactionOfPeriod() {
    const auto begin = beginBillsDate();
    const auto end = endBillsDate();
    // Without both dates nothing is read or cached, so the list is still loaded properly once a
    // period has been set.
    if (!begin || !end) {
        return {};
    }
    ObjectArrayPtr list = loadedPlannerList(&TransactionPlanner::arrayPlannedOfPeriod_, [&] {
        return logic_.arrayPlannedTransaction(*begin, *end);
    });
    std::lock_guard lock(logic_.transactionLock_);
    return ModelArray::sortedByDateAscending(transactionsOfList(list), true);
}

// The two dates may come in either order, and the later one is extended to the end of its day.
TransactionPlanner::TransactionList TransactionPlanner::arrayFromArray(const TransactionList& array,
                                                                       fnd::Date first,
                                                                       fnd::Date second) {
    const int64_t lower = pl::wholeSeconds(std::min(first, second));
    const int64_t upper = pl::wholeSeconds(OVDateBounds::endOfDay(std::max(first, second)));
    TransactionList kept;
    for (const auto& transaction : array) {
        const int64_t seconds = pl::wholeSeconds(transaction->date());
        // The date itself must be tested too: a missing one counts as second 0 and would pass for
        // any range that spans the start of 1970.
        if (transaction->date() && seconds >= lower && seconds <= upper) {
            kept.push_back(transaction);
        }
    }
    return kept;
}

TransactionPlanner::TransactionList TransactionPlanner::leftPanelList(
    ObjectArrayPtr TransactionPlanner::*field, const std::function<TransactionList()>& source,
    bool ascending) {
    const auto begin = beginLeftPanelDate();
    const auto end = endLeftPanelDate();
    // With no complete period there is nothing to cut by, so the list is returned as it stands, or
    // an empty one if it is not loaded. The source is not called.
    if (!begin || !end) {
        return transactionsOfList(plannerList(field));
    }
    // The source may load a bills list through loadedPlannerList in turn, which takes
    // plannerListsMutex_ again. This works because the load function runs while that mutex is
    // free. Unlike the bills lists, this list is sorted when it is loaded, not at each read.
    ObjectArrayPtr list = loadedPlannerList(field, [&] {
        return ModelArray::sortedByDateAscending(arrayFromArray(source(), *begin, *end), ascending);
    });
    // A copy: other threads file changes into the list while the caller walks it.
    return transactionsOfList(list);
}

TransactionPlanner::TransactionList
TransactionPlanner::arrayRegisteredTransactionOfLeftPanelPeriod() {
    // The source is the list of the bills period, so the left panel cannot show more than that
    // period holds. With bills from 1 to 31 March and a left panel from 20 March to 10 April, the
    // load gives 20 to 31 March. This list is sorted with ascending false, the other two with
    // true.
    return leftPanelList(
        &TransactionPlanner::arrayRegisteredOfLeftPanelPeriod_,
        [this] { return arrayRegisteredTransactionOfPeriod(); }, false);
}

TransactionPlanner::TransactionList TransactionPlanner::arrayOverdueTransactionOfLeftPanelPeriod() {
    // The source here is the full overdue list from logic_, so this code does not limit the result
    // to the bills period.
    return leftPanelList(
        &TransactionPlanner::arrayOverdueOfLeftPanelPeriod_,
        [this] { return logic_.arrayAllOverdue(); }, true);
}

TransactionPlanner::TransactionList TransactionPlanner::arrayPlannedTransactionOfLeftPanelPeriod() {
    return leftPanelList(
        &TransactionPlanner::arrayPlannedOfLeftPanelPeriod_,
        [this] { return arrayPlannedTransactionOfPeriod(); }, true);
}

// MARK: Same-plan tests

bool TransactionPlanner::onePlan(const Transaction& item, const Transaction& other) {
    // Fractions of a second are ignored: 100.2 and 100.9 are the same time here, 100.9 and 101.0
    // are not. The date tests keep two undated records from matching through their shared 0.
    if (pl::wholeSeconds(item.date()) != pl::wholeSeconds(other.date()) || !item.date() ||
        !other.date()) {
        return false;
    }
    if (item.primaryKey() == other.primaryKey()) {
        return true;
    }
    const std::string itemPlan = item.planPrimaryKey().value_or(std::string());
    const std::string otherPlan = other.planPrimaryKey().value_or(std::string());
    // One record must be the plan of the other. Two occurrences of the same plan with keys of
    // their own are not linked, even at the same second. The tests for empty keep a record without
    // a plan from being linked through a blank key.
    const bool linked = (!itemPlan.empty() && itemPlan == other.primaryKey()) ||
                        (!otherPlan.empty() && item.primaryKey() == otherPlan);
    return linked && item.transactionClassType() == other.transactionClassType();
}

bool TransactionPlanner::isPlannedTransactionExists(const Transaction& transaction,
                                                    const ObjectArrayPtr& list) {
    // The given list is searched for the plan itself, and the registered list of the bills period
    // for a payment of it. Either one makes the answer true.
    PlannerListIndex items(list, false);
    PlannerListIndex registered(plannerList(&TransactionPlanner::arrayRegisteredOfPeriod_), false);
    return pl::planExists(transaction, items, registered);
}

// MARK: Filing one transaction

void TransactionPlanner::removeEqualObject(const TransactionPtr& transaction,
                                           const ObjectArrayPtr& list) {
    if (!transaction || !list) {
        return;
    }
    list->removeObjectIfNeed(transaction);
    list->removeObjectByPrimaryKey(transaction->primaryKey());
}

void TransactionPlanner::removeRegisteredObjectFromPlan(const TransactionPtr& transaction,
                                                        const ObjectArrayPtr& list) {
    PlannerListIndex items(list, false);
    pl::removePaidPlan(transaction, items);
}

void TransactionPlanner::removeRegisteredObjectFromPlanArray(const TransactionPtr& transaction) {
    removeRegisteredObjectFromPlan(transaction, plannerList(&TransactionPlanner::arrayAllOverdue_));
    removeRegisteredObjectFromPlan(transaction,
                                   plannerList(&TransactionPlanner::arrayPlannedOfPeriod_));
}

void TransactionPlanner::removeChildPlanObjectFromPlan(const TransactionPtr& transaction,
                                                       const ObjectArrayPtr& list) {
    PlannerListIndex items(list, false);
    pl::removePlanChildren(transaction, items);
}

void TransactionPlanner::removeChildPlanObjectFromPlanArray(const TransactionPtr& transaction) {
    removeChildPlanObjectFromPlan(transaction, plannerList(&TransactionPlanner::arrayAllOverdue_));
    removeChildPlanObjectFromPlan(transaction,
                                  plannerList(&TransactionPlanner::arrayPlannedOfPeriod_));
}

void TransactionPlanner::fileIntoPlannerLists(const TransactionPtr& t) {
    if (t) {
        fileIntoPlannerLists(TransactionList{t});
    }
}

void TransactionPlanner::fileIntoPlannerLists(const TransactionList& transactions) {
    // Each list is indexed once for a run of several records, on its first look-up; a single
    // record walks the lists instead.
    const bool run = transactions.size() > 1;
    std::optional<PlannerListIndex> registeredIndex, overdueIndex, plannedIndex;
    const auto indexed = [this, run](std::optional<PlannerListIndex>& index,
                                     ObjectArrayPtr TransactionPlanner::*field) -> PlannerListIndex& {
        // One index serves the whole run, so a record added early in the run has to be visible to
        // the duplicate tests of the later ones. Filing does not load a list: one that is not
        // loaded is left for its first reader.
        if (!index) {
            index.emplace(plannerList(field), run);
        }
        return *index;
    };
    for (const TransactionPtr& t : transactions) {
        if (!t) {
            continue;
        }
        PlannerListIndex& registered =
            indexed(registeredIndex, &TransactionPlanner::arrayRegisteredOfPeriod_);
        PlannerListIndex& overdue = indexed(overdueIndex, &TransactionPlanner::arrayAllOverdue_);
        PlannerListIndex& planned =
            indexed(plannedIndex, &TransactionPlanner::arrayPlannedOfPeriod_);
        fileInto(t, registered, overdue, planned);
    }
}

void TransactionPlanner::fileInto(const TransactionPtr& t, PlannerListIndex& registered,
                                  PlannerListIndex& overdue, PlannerListIndex& planned) {
    // What leaves the plan lists depends on the kind of record. A deleted payment takes out the
    // planned item it paid, while a deleted plan or occurrence takes out the items of its plan.
    if (t->isDeleted()) {
        pl::removeEqual(t, registered);
        if (t->isRegistered()) {
            pl::removePaidPlan(t, overdue);
            pl::removePaidPlan(t, planned);
        } else {
            pl::removePlanChildren(t, overdue);
            pl::removePlanChildren(t, planned);
        }
        return;
    }
    if (t->isRegistered()) {
        // The planned item it pays leaves the overdue and planned lists.
        pl::removePaidPlan(t, overdue);
        pl::removePaidPlan(t, planned);
        // The else branch matters after an edit: a payment whose date was moved out of the bills
        // period has to leave the list it was filed into before.
        if (isInBillsPeriod(*t) && !pl::isSystemType(*t)) {
            registered.add(t);
        } else {
            registered.remove(t);
        }
        return;
    }
    // Covers a record that was registered before and no longer is.
    registered.remove(t);
    const bool pastPlanned =
        pl::isPast(*t) && t->transactionClassType() == Transaction::kClassPlanned;
    // An occurrence belongs to one list at a time. Dated yesterday, it is added to the overdue
    // list and, if inside the bills period, taken out of the planned one; dated tomorrow, the
    // other way round. planExists stops a second copy and an occurrence that is already paid.
    if (t->hasPlanTransaction()) {
        if (overdue.exists()) {
            if (!pastPlanned) {
                overdue.remove(t);
            } else if (!pl::planExists(*t, overdue, registered)) {
                overdue.add(t);
            }
        }
        if (planned.exists() && isInBillsPeriod(*t)) {
            if (pastPlanned) {
                planned.remove(t);
            } else if (!pl::planExists(*t, planned, registered)) {
                planned.add(t);
            }
        }
        return;
    }
    // A series master stands for its occurrences, which are filed apart
    // (checkAddChildTransaction); only a plan of its own is an overdue item itself.
    if (t->transactionClassType() == Transaction::kClassPlanned && !t->isRecurrent() &&
        overdue.exists()) {
        // Removed first in both cases: a plan moved to a future date is then gone from the overdue
        // list, and one that is still past is not listed twice.
        overdue.remove(t);
        if (pl::isPast(*t)) {
            overdue.add(t);
        }
    }
}

void TransactionPlanner::checkContainsObject(const fnd::ObjectPtr& object) {
    auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t) {
        logic_.BaseSyncLogic::checkContainsObject(object);
        return;
    }
    checkContainsObjects({t});
}

void TransactionPlanner::checkContainsObjects(const TransactionList& transactions) {
    if (transactions.empty()) {
        return;
    }
    // Filed once the change is stored; a change that rolls back is never filed.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    ledger_statements::afterCommit(logic_.provider(), [weak, transactions] {
        auto self = weak.lock();
        if (!self) {
            return;
        }
        self->fileIntoPlannerLists(transactions);
        for (const TransactionPtr& t : transactions) {
            if (t && pl::isSystemType(*t)) {
                self->BaseSyncLogic::checkContainsObject(t);
            }
        }
    });
}

void TransactionPlanner::checkAddChildTransaction(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    // A registered record is filed as it is, with no occurrences to work out.
    if (t->isRegistered()) {
        logic_.checkContainsObject(t);
        return;
    }
    try {
        const auto begin = beginBillsDate();
        const auto end = endBillsDate();
        TransactionList children;
        // Occurrences for the planned list are worked out only if that list is loaded; otherwise
        // its first read will find them.
        if (plannerList(&TransactionPlanner::arrayPlannedOfPeriod_) && begin && end) {
            children = logic_.arrayChildPlanTransaction(t, begin, end, false);
        }
        // The overdue candidates: from the distant past to the end of the bills period, whether
        // the overdue list is loaded or not.
        if (end) {
            TransactionList overdue = logic_.arrayChildPlanTransaction(t, begin, end, true);
            children.insert(children.end(), overdue.begin(), overdue.end());
        }
        // The loop below compares a child only with the one before it, so equal dates must stand
        // next to each other. Children at seconds 500, 700 and 500 become 500, 500, 700, and the
        // second 500 is skipped.
        children = ModelArray::sortedByDateAscending(children, true);
        // Of the children sharing a date only the first is filed.
        std::optional<int64_t> lastSeconds;
        for (const auto& child : children) {
            const int64_t seconds = pl::wholeSeconds(child->date());
            if (lastSeconds && *lastSeconds == seconds) {
                continue;
            }
            lastSeconds = seconds;
            logic_.checkContainsObject(child);
        }
    } catch (...) {
        // Stops where it got; the next recount repairs the lists.
    }
    // Reached even when working out the children failed, so the plan itself is still filed.
    logic_.checkContainsObject(t);
}

// Acts at once, without waiting for a commit; checkRemoveObject calls it from its callback after
// the commit. An exception ends the remaining steps and does not reach the caller.
void TransactionPlanner::checkRemoveObjectLite(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    try {
        logic_.BaseSyncLogic::checkRemoveObject(t);
        // Only this record leaves the cache: another one cached under its key since (a
        // received change, a record read again) stays.
        if (auto owner = logic_.provider();
            owner && owner->getObject(t->primaryKey(), "Transaction") == t) {
            owner->removeObjectForKey(t->primaryKey());
        }
        // Both removals run whatever the record is, unlike in fileInto, which chooses by
        // isRegistered. The record may have been a payment, a plan or an occurrence, and its
        // traces as each of them must go.
        removeRegisteredObjectFromPlanArray(t);
        removeChildPlanObjectFromPlanArray(t);
        removeEqualObject(t, plannerList(&TransactionPlanner::arrayRegisteredOfPeriod_));
    } catch (...) {
    }
}

void TransactionPlanner::removeOtherObjectWithEqualPrimaryKey(const TransactionPtr& t) {
    if (!t) {
        return;
    }
    // The candidates are copied out of the lists first, because checkRemoveObjectLite changes
    // those same lists while the loop runs.
    TransactionList candidates =
        transactionsOfList(plannerList(&TransactionPlanner::arrayPlannedOfPeriod_));
    for (auto field :
         {&TransactionPlanner::arrayAllOverdue_, &TransactionPlanner::arrayRegisteredOfPeriod_}) {
        TransactionList more = transactionsOfList(plannerList(field));
        candidates.insert(candidates.end(), more.begin(), more.end());
    }
    const bool plan = t->isPlanned();
    for (const auto& item : candidates) {
        const bool sameKey = item->primaryKey() == t->primaryKey();
        // Removing a plan with key A also removes its unpaid occurrences, the items whose plan key
        // is A. Registered payments of that plan stay, since they are transactions in their own
        // right.
        const bool occurrence = plan && !item->isRegistered() &&
                                item->planPrimaryKey().value_or(std::string()) == t->primaryKey();
        if (sameKey || occurrence) {
            checkRemoveObjectLite(item);
        }
    }
}

void TransactionPlanner::checkRemoveObject(const fnd::ObjectPtr& object) {
    auto t = std::dynamic_pointer_cast<Transaction>(object);
    if (!t) {
        logic_.BaseSyncLogic::checkRemoveObject(object);
        return;
    }
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(logic_.shared_from_this());
    // The record itself goes first, then whatever else the lists still hold under its key or its
    // plan.
    ledger_statements::afterCommit(logic_.provider(), [weak, t] {
        if (auto self = weak.lock()) {
            self->checkRemoveObjectLite(t);
            self->removeOtherObjectWithEqualPrimaryKey(t);
        }
    });
}

void TransactionPlanner::checkRemoveChildTransaction(const TransactionPtr& t) {
    logic_.checkRemoveObject(t);
}

void TransactionPlanner::reloadCategory(const std::shared_ptr<Categories>& category) {
    auto owner = logic_.provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    if (!category || !categories) {
        return;
    }
    // Reloaded before its parent is read, so the family below follows the parent found after the
    // reload.
    categories->reloadObject(category);
    auto parent = category->parentCategory();
    // The family is named by the key of the top category: the parent's key, or the category's own
    // if it has no parent.
    const std::string family = parent ? parent->primaryKey() : category->primaryKey();
    TransactionList cached = transactionsOfList(plannerList(&TransactionPlanner::arrayAllOverdue_));
    for (auto field : {&TransactionPlanner::arrayPlannedOfPeriod_,
                       &TransactionPlanner::arrayRegisteredOfPeriod_}) {
        TransactionList more = transactionsOfList(plannerList(field));
        cached.insert(cached.end(), more.begin(), more.end());
    }
    for (const auto& transaction : cached) {
        for (const auto& line : transaction->splitArray()) {
            auto lineCategory = line ? line->category() : nullptr;
            if (!lineCategory) {
                continue;
            }
            auto lineParent = lineCategory->parentCategory();
            // For a subcategory, its siblings on cached split lines are reloaded too; for a top
            // category, its children are. A line set directly to the parent does not match when a
            // subcategory is reloaded, because the parent's key is compared only with the parents
            // of line categories.
            if (lineCategory == category || (lineParent && lineParent->primaryKey() == family)) {
                categories->reloadObject(lineCategory);
            }
        }
    }
}

}  // namespace orv
