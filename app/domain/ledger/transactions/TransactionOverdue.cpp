// The dates of planned transactions: a plan's dates in a range, the unpaid ones, the planned
// and overdue lists up to a date, the cached overdue list with its recount, and a plan's next
// unpaid date.

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/core/model/ModelArray.h"
#include "app/core/model/Periodicity.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/foundation/DispatchQueue.h"

namespace orv {

namespace plan_occurrence_dates {

// Floors instead of casting directly, so instants before 1970 round the same way as later ones:
// -0.5 becomes -1, where a plain cast would give 0.
int64_t wholeSeconds(fnd::Date date) {
    return static_cast<int64_t>(std::floor(date.timeIntervalSince1970()));
}

fnd::Date wholeDate(fnd::Date date) {
    return fnd::Date(static_cast<double>(wholeSeconds(date)));
}

// Two missing keys do not match, so transactions without a plan are not taken for occurrences of
// one plan.
bool samePlanKey(const std::optional<std::string>& left, const std::optional<std::string>& right) {
    return left && right && *left == *right;
}

// Equality at whole-second precision: 10.2 and 10.9 match, 10.9 and 11.0 do not. A missing date
// matches nothing, not even another missing one.
bool sameSeconds(const std::optional<fnd::Date>& left, const std::optional<fnd::Date>& right) {
    return left && right && wholeSeconds(*left) == wholeSeconds(*right);
}

// Clears the recount's guard however the recount ends.
class RecountGuard {
public:
    // Does not set the flag itself. The caller must have claimed it first, and the flag must
    // outlive the guard.
    explicit RecountGuard(std::atomic<bool>& flag) : flag_(flag) {}
    ~RecountGuard() { flag_.store(false); }
    // A copy would clear the flag at its own end, while the recount was still running.
    RecountGuard(const RecountGuard&) = delete;
    RecountGuard& operator=(const RecountGuard&) = delete;

private:
    std::atomic<bool>& flag_;
};

}  // namespace plan_occurrence_dates

namespace pod = plan_occurrence_dates;

// Walks the rule from the plan's start up to the end bound and keeps the dates that pass the due
// check. Paid occurrences are still included here; onlyPlanDateArray removes them. A plan that is
// null or undated gives an empty list.
std::vector<fnd::Date> TransactionLogic::datePossibleRegisteredTransactionByPlan(
    const TransactionPtr& plan, std::optional<fnd::Date> from, std::optional<fnd::Date> to,
    bool onlyOverdue) {
    std::vector<fnd::Date> dates;
    if (!plan || !plan->date()) {
        return dates;
    }
    const fnd::Date now = fnd::Date::now();
    // With a to date the whole of that day counts; without one the walk ends at the current
    // instant.
    const fnd::Date endBound = to ? OVDateBounds::endOfDay(*to) : now;
    const fnd::Date start = pod::wholeDate(*plan->date());
    if (start > endBound) {
        return dates;
    }
    auto rule = plan->periodicity();
    const int64_t type = rule ? rule->periodicityType() : 0;
    // The n-th date is always counted from the series' start, so month ends do not drift.
    int64_t n = 0;
    fnd::Date candidate = start;
    if (rule && from) {
        // The rule also reports the index of the date it found in n. That date may still lie
        // before from, and then one more step reaches the first date inside the range.
        candidate = rule->nearestDate(start, *from, &n);
        if (candidate < *from) {
            ++n;
            candidate = rule->nextDate(start, static_cast<int32_t>(n));
        }
    }
    const bool automatic = plan->transactionClassType() == Transaction::kClassAutomatic;
    // Overdue is strictly before now, so a date equal to now counts as planned. Automatic plans
    // keep their past dates when planned ones are asked for.
    const auto due = [&](fnd::Date date) {
        return onlyOverdue ? date < now : (date >= now || automatic);
    };
    if (type != 0 && rule) {
        const std::optional<fnd::Date> end = rule->endDate();
        while (candidate <= endBound) {
            // The end date is inclusive: an occurrence exactly on it is kept, and one a second
            // later stops the walk.
            if (end && candidate > *end) {
                break;
            }
            if (due(candidate)) {
                dates.push_back(candidate);
            }
            ++n;
            const fnd::Date next = rule->nextDate(start, static_cast<int32_t>(n));
            if (next <= candidate) {
                break;  // a rule without a unit does not move on
            }
            candidate = next;
        }
        return dates;
    }
    // Once: bounded by the to date itself, not the end of its day.
    const bool inRange =
        (!from && !to) || (to && (!from || candidate >= *from) && candidate <= *to);
    // With only a from date inRange is false, so nothing is returned. With neither date the plan's
    // date is in range, but the endBound check above has already dropped it if it lies after now.
    if (inRange && due(candidate)) {
        dates.push_back(candidate);
    }
    return dates;
}

// Removes the paid dates by walking two ascending sequences side by side, the computed dates and
// the stored plan dates. If the provider is missing or binding fails, the dates come back as
// unpaid.
std::vector<fnd::Date> TransactionLogic::onlyPlanDateArray(const TransactionPtr& plan,
                                                           std::optional<fnd::Date> from,
                                                           std::optional<fnd::Date> to,
                                                           bool onlyOverdue) {
    std::vector<fnd::Date> dates =
        datePossibleRegisteredTransactionByPlan(plan, from, to, onlyOverdue);
    // The merge below and the front and back bounds of the query both depend on ascending order.
    std::sort(dates.begin(), dates.end());
    auto owner = provider();
    if (dates.empty() || !owner) {
        return dates;
    }
    // The paid occurrences near the range, deleted ones too (a deleted occurrence is a deleted
    // registered row), merged with the dates in one pass: one row pays at most one date.
    std::vector<fnd::Date> unpaid;
    size_t cursor = 0;
    StatementPtr statement = owner->prepareStatement(
        "SELECT `planDate` FROM `transactions` WHERE transactionClassType = 0 AND "
        "`planPrimaryKey`=? AND `planDate`>=? AND `planDate`<=? ORDER BY `planDate` ASC");
    const StatementPtr keep = statement;
    // The query range is widened by this much at both ends, so a row planned slightly outside it
    // can still pay the first or last date.
    const double tolerance = static_cast<double>(kPlanDateTolerance);
    if (statement &&
        statement->bindValues({fnd::Value(plan->primaryKey()),
                               fnd::Value(dates.front().timeIntervalSince1970() - tolerance),
                               fnd::Value(dates.back().timeIntervalSince1970() + tolerance)}) ==
            SQLITE_OK) {
        while (cursor < dates.size() && owner->sqlite3_step(statement) == SQLITE_ROW) {
            const double paid = statementColumnDouble(keep, 0);
            // Dates too early for this row cannot be paid by a later row either, because the rows
            // ascend, so they are settled as unpaid now.
            while (cursor < dates.size() &&
                   dates[cursor].timeIntervalSince1970() < paid - tolerance) {
                unpaid.push_back(dates[cursor++]);
            }
            // Moving the cursor uses up the date. With a tolerance of six hours, rows one and two
            // hours after the same date pay it once: the second row meets the next date, finds it
            // out of reach and pays nothing.
            if (cursor < dates.size() &&
                dates[cursor].timeIntervalSince1970() <= paid + tolerance) {
                ++cursor;
            }
        }
    }
    owner->sqlite_finalize(keep);
    // Dates left when the rows run out have no payment.
    unpaid.insert(unpaid.end(), dates.begin() + static_cast<std::ptrdiff_t>(cursor), dates.end());
    return unpaid;
}

// Returns nothing without a plan or a to date. onlyOverdue makes the from date irrelevant, since
// the start then moves to the distant past.
TransactionLogic::TransactionList TransactionLogic::arrayChildPlanTransaction(
    const TransactionPtr& plan, std::optional<fnd::Date> from, std::optional<fnd::Date> to,
    bool onlyOverdue) {
    if (!plan || !to) {
        return {};
    }
    const fnd::Date start = onlyOverdue || !from ? fnd::Date::distantPast() : *from;
    return generateOccurrenceOfTransaction(plan, start, *to);
}

// onlyPlanned wins if both flags are set. The text holds one placeholder, the latest plan date,
// which the caller has to bind.
std::string TransactionLogic::sqlForPlanOrOverdueTransactions(bool onlyPlanned, bool onlyAuto) {
    const char* classes = onlyPlanned ? "`transactionClassType` = 1"
                          : onlyAuto  ? "`transactionClassType` = 2"
                                     : "(`transactionClassType` = 1 OR `transactionClassType` = 2)";
    return std::string("SELECT * FROM `transactions` WHERE ") + classes +
           "  AND `date`<=? AND isDeleted = 0 AND isHidden = 0";
}

TransactionLogic::TransactionList TransactionLogic::arrayPlanOrOverdueTransaction(
    std::optional<fnd::Date> from, fnd::Date to, bool onlyOverdue) {
    if (onlyOverdue) {
        return fetchAllFromDate(fnd::Date::distantPast(), to, kFetchOverdue);
    }
    return fetchAllFromDate(from.value_or(fnd::Date::distantPast()), to, kFetchPlanned);
}

TransactionLogic::TransactionList TransactionLogic::arrayPlannedTransaction(
    std::optional<fnd::Date> from, fnd::Date endDate) {
    return arrayPlanOrOverdueTransaction(from, endDate, false);
}

// Returns a sorted copy, so callers can change it without touching the cache. Each call also
// publishes the count and refreshes the badge and the notifications, which is why the recount ends
// by calling it.
TransactionLogic::TransactionList TransactionLogic::arrayAllOverdue() {
    ObjectArrayPtr list = plannerList(&TransactionLogic::arrayAllOverdue_);
    if (!list) {
        // Read without holding the lock: writers take it inside their savepoints.
        TransactionList loaded =
            arrayPlanOrOverdueTransaction(std::nullopt, fnd::Date::now(), true);
        // Take these two locks in this order, as the recount does; the opposite order in one place
        // could deadlock.
        std::lock_guard lock(transactionLock_);
        std::lock_guard pointers(plannerListsMutex_);
        // Checked again because another thread may have filled the list while this one was
        // loading; its list is then kept and the loaded rows are dropped.
        if (!arrayAllOverdue_) {
            arrayAllOverdue_ = std::make_shared<ObjectArray>(
                std::vector<fnd::ObjectPtr>(loaded.begin(), loaded.end()));
        }
        list = arrayAllOverdue_;
    }
    TransactionList copy;
    {
        std::lock_guard lock(transactionLock_);
        copy = ModelArray::sortedByDateAscending(transactionsOfList(list), true);
    }
    overdueTransactionsCount.store(static_cast<int>(copy.size()));
    updateIconBundgeNumber();
    reloadNotificationsIfNeed();
    return copy;
}

// Trims the two cached planned lists in place, keeping entries dated now or later. Undated entries
// and objects that are not transactions are dropped too, and a list not yet loaded is skipped.
void TransactionLogic::removeOverdueTransactions() {
    const double now = fnd::Date::now().timeIntervalSince1970();
    for (auto field : {&TransactionLogic::arrayPlannedOfPeriod_,
                       &TransactionLogic::arrayPlannedOfLeftPanelPeriod_}) {
        ObjectArrayPtr list = plannerList(field);
        if (!list) {
            continue;
        }
        try {
            list->withLock([now](std::vector<fnd::ObjectPtr>& items) {
                std::vector<fnd::ObjectPtr> kept;
                kept.reserve(items.size());
                for (const auto& item : items) {
                    auto transaction = std::dynamic_pointer_cast<Transaction>(item);
                    if (transaction && transaction->date() &&
                        transaction->date()->timeIntervalSince1970() >= now) {
                        kept.push_back(item);
                    }
                }
                items.swap(kept);
            });
        } catch (const std::exception& exception) {
            OV_LOG_DEBUG(std::string("CRASH ") + exception.what());
            return;
        }
    }
}

// Reloads the overdue rows and replaces the cached list only if the number of entries differs.
// Equal counts with different entries leave the cache as it is.
void TransactionLogic::recalculateOverdueTransactionArray() {
    bool idle = false;
    if (!runRecalculateTransactions.compare_exchange_strong(idle, true)) {
        return;  // one recount at a time; it reads the newest rows anyway
    }
    // Created only after the flag was claimed; before the check, an early return would clear the
    // flag of the recount still running.
    pod::RecountGuard guard(runRecalculateTransactions);
    TransactionList fresh = arrayPlanOrOverdueTransaction(std::nullopt, fnd::Date::now(), true);
    bool existed = false;
    bool changed = false;
    {
        // The refill is serialised with the readers of the list.
        std::lock_guard lock(transactionLock_);
        std::lock_guard pointers(plannerListsMutex_);
        existed = arrayAllOverdue_ != nullptr;
        changed = fresh.size() != (existed ? arrayAllOverdue_->size() : 0);
        if (changed) {
            if (!existed) {
                arrayAllOverdue_ = std::make_shared<ObjectArray>();
            }
            arrayAllOverdue_->setElements(std::vector<fnd::ObjectPtr>(fresh.begin(), fresh.end()));
        }
    }
    if (changed) {
        removeOverdueTransactions();
        // Observers hear only of a change to an existing list; the first fill is silent.
        if (existed) {
            perform();
        }
    }
    // Runs after both locks are released, because it takes them itself. If no list existed and
    // nothing is overdue, this call creates the empty list.
    arrayAllOverdue();
}

// True for a dated planned transaction strictly in the past that the cached list lacks. It may
// match by object, or by plan and date for a separate copy.
bool TransactionLogic::isOverdueRecountNeeded(const TransactionPtr& transaction) {
    if (!transaction || !transaction->date() || !(*transaction->date() < fnd::Date::now()) ||
        transaction->transactionClassType() != Transaction::kClassPlanned) {
        return false;
    }
    const bool keyless = !transaction->hasPlanTransaction();
    for (const auto& entry : transactionsOfList(plannerList(&TransactionLogic::arrayAllOverdue_))) {
        if (entry == transaction) {
            return false;
        }
        // Two transactions without a plan are compared by their own keys, since their plan keys
        // cannot match.
        const bool samePlan =
            keyless && !entry->hasPlanTransaction()
                ? entry->primaryKey() == transaction->primaryKey()
                : pod::samePlanKey(entry->planPrimaryKey(), transaction->planPrimaryKey());
        if (samePlan && pod::sameSeconds(entry->date(), transaction->date())) {
            return false;
        }
    }
    return true;
}

void TransactionLogic::recalculateOverdueTransactionsIfNeed(const TransactionPtr& transaction) {
    if (!isOverdueRecountNeeded(transaction)) {
        return;
    }
    // The queued block holds a weak pointer, so it does not keep the object alive and does nothing
    // once the object is gone. shared_from_this needs a shared_ptr to own this object already.
    std::weak_ptr<TransactionLogic> weak =
        std::static_pointer_cast<TransactionLogic>(shared_from_this());
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background).async([weak] {
        if (auto self = weak.lock()) {
            self->recalculateOverdueTransactionArray();
        }
    });
}

// Starts at the rule's date nearest to now and steps past stored occurrences. With the next three
// weeks stored, a weekly plan gives the fourth.
std::optional<fnd::Date> TransactionLogic::nearestPlanChildDateFor(const TransactionPtr& plan) {
    if (!plan || !plan->date()) {
        return std::nullopt;
    }
    const fnd::Date now = fnd::Date::now();
    auto rule = plan->periodicity();
    const std::optional<fnd::Date> end = rule ? rule->endDate() : std::nullopt;
    if (end && (*end < now || *end < *plan->date())) {
        return std::nullopt;
    }
    const int64_t type = rule ? rule->periodicityType() : 0;
    // Type -1 is treated like a plan without repetition: its one date is returned unless it is
    // stored already or past.
    if (type == 0 || type == -1 || !rule) {
        if (isPlannedTransactionExists(plan->primaryKey(), *plan->date()) || *plan->date() < now) {
            return std::nullopt;
        }
        return plan->date();
    }
    fnd::Date candidate = rule->nearestDate(*plan->date(), now, rule->isCustom());
    const int32_t step = rule->isCustom() ? 1 : rule->count();
    while (isPlannedTransactionExists(plan->primaryKey(), candidate)) {
        // Stops the search beyond the end date, even if stored occurrences go on.
        if (end && *end < candidate) {
            return std::nullopt;
        }
        const fnd::Date next = rule->nextDate(candidate, step);
        // A rule that does not advance would otherwise loop here forever.
        if (next <= candidate) {
            return std::nullopt;
        }
        candidate = next;
    }
    if (end && *end < candidate) {
        return std::nullopt;
    }
    return candidate;
}

// A null object or one of another type fails the cast and gives false.
bool TransactionLogic::showRegisteredButton(const fnd::ObjectPtr& object) {
    auto transaction = std::dynamic_pointer_cast<Transaction>(object);
    return transaction && !transaction->isRegistered();
}

}  // namespace orv
