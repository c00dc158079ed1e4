/*
 * Turns a goal into chart points, choosing the source by goal type: types 0 and 1 read a merged
 * balance series, while 2 and 3 go through the second reportDataForGoal overload. That overload
 * gathers actual day items period by period, spreads planned occurrences over one slot per
 * calendar day, trims the items to the range and then adds the slots to them by index. The period
 * calculator and the goal's category lookup come from process-wide hooks, kept behind a mutex and
 * copied once per report. Trimming has to come before the addition, because item i and slot i must
 * mean the same day.
 */
#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDatePeriods.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/ledger/budgets/BudgetReportItem.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/domain/ledger/transactions/TransactionTypeLogic.h"
#include "app/core/model/Balance.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Currency.h"
#include "app/core/model/SplitTransaction.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/TransactionType.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"

// The chart data of a goal: the balance of its accounts per day, or its categories' running
// total within each goal period, with the planned amounts still to come.

namespace orv {

namespace goal_report_detail {

std::mutex& hooksMutex() {
    static std::mutex mutex;
    return mutex;
}
// Hands out a reference to the shared hooks, so callers must hold hooksMutex() for as long as they
// use it.
GoalReportHooks& hooksStore() {
    static GoalReportHooks hooks;
    return hooks;
}

// Calendar days from the day of `from` to the day of `to` in the current zone: a 23- or 25-hour
// day still counts as one.
int64_t calendarDays(fnd::Date from, fnd::Date to) {
    return OVDatePeriods::calendarDaysCountBetweenDate(OVDateBounds::startOfDay(from),
                                                       OVDateBounds::startOfDay(to));
}

// The cash-flow account's currency wins; only when it is missing does the asset or liability
// account on the other side decide, according to the transaction type. Returns null when neither
// gives one, which the caller must handle.
std::shared_ptr<Currency> occurrenceCurrency(const Transaction& occurrence) {
    if (auto account = occurrence.cashFlow(); account && account->currency()) {
        return account->currency();
    }
    const int32_t type = occurrence.transactionTypeIdentifier();
    std::shared_ptr<Balance> other;
    if (type == Transaction::kAssetIn || type == Transaction::kAssetOut) {
        other = occurrence.assets();
    } else if (type == Transaction::kLiabilityGrows || type == Transaction::kLiabilityPayment) {
        other = occurrence.liabilities();
    }
    return other ? other->currency() : nullptr;
}

}  // namespace goal_report_detail

// Returns a copy made under the lock, so a report can call its hooks without holding the mutex and
// keeps one consistent set even if setCurrent() runs meanwhile.
GoalReportHooks GoalReportHooks::current() {
    std::lock_guard lock(goal_report_detail::hooksMutex());
    return goal_report_detail::hooksStore();
}

void GoalReportHooks::setCurrent(GoalReportHooks hooks) {
    std::lock_guard lock(goal_report_detail::hooksMutex());
    goal_report_detail::hooksStore() = std::move(hooks);
}

// An empty vector means a known goal type with nothing to show; nullopt is kept for a goal type
// the switch does not handle.
std::optional<std::vector<std::shared_ptr<DateReportItem>>>
DiagramReportItemLogic::reportDataForGoal(const ReportGoal& goal, fnd::Date from, fnd::Date to) {
    std::vector<std::shared_ptr<DateReportItem>> result;
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    switch (goal.type) {
        case 0:
        case 1: {
            if (goal.balances.empty()) {
                return result;
            }
            // The accounts are merged into a single series, which is why only the front item is
            // read below.
            const auto merged = dataMergeFutureBalance(
                dataFutureBalanceForPeriodFrom(from, to, goal.balances, true));
            if (merged.empty()) {
                return result;
            }
            for (const auto& value : merged.front()->valueArray()) {
                // Type 1 goals plot the balance with its sign reversed, so a balance of -300 is
                // drawn as 300. The point itself is changed, not a copy.
                if (goal.type == 1) {
                    value->setValue(-value->value());
                }
                result.push_back(value);
            }
            return result;
        }
        case 2: {
            const auto chosen = goal.isAllCategories && categories
                                    ? categories->flatArrayOfExpenseCategories()
                                    : goal.categories;
            auto defaultOne = defaultCurrency();
            double amount = goal.sum;
            if (defaultOne && goal.currency) {
                amount = defaultOne->convertSum(goal.sum, *goal.currency);
            }
            // A value reads as the part of the goal amount still left.
            for (const auto& day : reportDataForGoal(goal, from, to, chosen, 2)) {
                // Expense totals run downwards from zero: with a goal amount of 500 and a day
                // total of -120, the point becomes 380.
                day->setValue(day->value() + amount);
                result.push_back(day);
            }
            return result;
        }
        case 3: {
            const auto chosen = goal.isAllCategories && categories
                                    ? categories->flatArrayOfIncomeCategories()
                                    : goal.categories;
            for (const auto& day : reportDataForGoal(goal, from, to, chosen, 1)) {
                result.push_back(day);
            }
            return result;
        }
        default:
            return std::nullopt;
    }
}

DiagramReportItemLogic::GoalDays DiagramReportItemLogic::reportDataForGoal(
    const ReportGoal& goal, fnd::Date from, fnd::Date to,
    const std::vector<std::shared_ptr<Categories>>& categoryArray, int64_t flowType) {
    using namespace goal_report_detail;
    GoalDays result;
    auto owner = provider();
    auto categories = owner ? owner->getLogic<CategoryLogic>() : nullptr;
    auto transactions = owner ? owner->getLogic<TransactionLogic>() : nullptr;
    auto types = owner ? owner->getLogic<TransactionTypeLogic>() : nullptr;
    // Categories and transactions are both required, whereas missing type logic only leaves the
    // transaction type filter empty.
    if (!categories || !transactions) {
        return result;
    }
    const auto hooks = GoalReportHooks::current();
    auto goalCurrency = goal.currency ? goal.currency : defaultCurrency();

    // Actual amounts, one item per day, restarting with every goal period.
    CategoryReports::CashFlowGraphFilter filter;
    filter.categories = categoryArray;
    filter.allowEmptyCategory = false;
    if (types) {
        for (const auto& type : types->getArrayByFlowType(flowType)) {
            if (type) {
                filter.transactionTypes.push_back(type->identifier());
            }
        }
    }
    filter.currency = goalCurrency;
    filter.filtrPeriod = CategoryReports::kCashFlowDay;
    filter.clearedTransaction = 0;
    // Without accounts the series counts from zero: the ledger's series would otherwise start
    // from the balance of every account.
    filter.startFromZeroValue = true;
    filter.forGoalReport = true;
    if (hooks.periodCalculator) {
        if (auto calculator = hooks.periodCalculator(goal.periodicityType, from)) {
            // The target is the goal period containing the end of the range. Whole periods are
            // queried from the calculator's initial one through the target, so days outside the
            // range can be collected here and are trimmed later.
            const auto target = calculator->dateIntervalForDate(to);
            GoalDateInterval period = calculator->initialDateInterval();
            for (int64_t n = 1; target && period.endDate <= target->endDate; ++n) {
                // Each period gets its own query, which is what makes the running total restart.
                // Its last item is flagged so that the planned amounts can restart at the same
                // place.
                auto days = categories->getArrayForCashFlowGraphFrom(period.startDate,
                                                                     period.endDate, filter);
                if (!days.empty()) {
                    days.back()->setIsPeriodEnd(true);
                }
                result.insert(result.end(), days.begin(), days.end());
                period = calculator->dateIntervalForPeriodAfterInitial(n);
            }
        }
    }

    // Planned amounts per day of the range, while the range is not wholly past.
    const fnd::Date now = fnd::Date::now();
    const fnd::Date today = OVDateBounds::startOfDay(now);
    const fnd::Date todayEnd = OVDateBounds::endOfDay(now);
    std::vector<double> slots;
    // A range ending today still gets slots. For a wholly past range the vector stays empty, and
    // the size check at the end then leaves the actual values untouched.
    if (today < OVDateBounds::endOfDay(to)) {
        // Both end days count: the 1st to the 10th gives a difference of 9 and therefore 10 slots.
        // A reversed range is clamped to zero slots.
        slots.assign(static_cast<size_t>(std::max<int64_t>(0, calendarDays(from, to) + 1)), 0.0);
        std::vector<std::shared_ptr<Categories>> goalCategories = categoryArray;
        if (hooks.categoriesForGoal) {
            // When the hook is set its answer replaces the passed categories; nullopt becomes an
            // empty list, so no split line matches and no planned amount is added.
            goalCategories =
                hooks.categoriesForGoal(goal).value_or(std::vector<std::shared_ptr<Categories>>{});
        }
        std::unordered_set<std::string> keys;
        for (const auto& category : goalCategories) {
            if (category) {
                keys.insert(category->primaryKey());
            }
        }
        const auto plans = transactions->arrayPlannedTransactionsWithCategories(goalCategories, to);
        // With a range from the 1st to the 30th and today the 10th, no start is passed; if the
        // range begins on the 20th instead, the start is the 20th.
        const std::optional<fnd::Date> start =
            (from > today || today >= to) ? std::optional<fnd::Date>(from) : std::nullopt;
        double overdue = 0;
        for (const auto& occurrence :
             transactions->generateOccurrenceOfTransactions(plans, start, to)) {
            const int32_t type = occurrence->transactionTypeIdentifier();
            if (type == Transaction::kTransfer || type > Transaction::kLiabilityPayment) {
                continue;
            }
            auto currency = occurrenceCurrency(*occurrence);
            if (!currency) {
                OV_LOG(kLogFlagWarning, kOVLogContextGeneral,
                       "ReportDataForGoal: Set default currency because planned transaction "
                       "currency is nil!");
                currency = defaultCurrency();
            }
            double amount = 0;
            // Only split lines in the goal's categories count: an occurrence split into 30 for a
            // goal category and 20 for another adds 30.
            for (const auto& line : occurrence->splitArray()) {
                if (!line || !keys.contains(line->categoryPrimaryKey().value_or(""))) {
                    continue;
                }
                // Amounts are brought into the goal currency before summing; if either currency is
                // unknown, the sum is taken unconverted.
                amount += currency && goalCurrency
                              ? goalCurrency->convertSum(line->sum(), *currency)
                              : line->sum();
            }
            // An occurrence without a date falls into the distant past and so joins the overdue
            // sum, as does one dated today.
            const fnd::Date date = occurrence->date().value_or(fnd::Date::distantPast());
            if (date > todayEnd) {
                const int64_t index = calendarDays(from, date);
                if (index >= 0 && index < static_cast<int64_t>(slots.size())) {
                    slots[static_cast<size_t>(index)] += amount;
                }
            } else {
                overdue += amount;
            }
        }
        // Overdue plans count from the day after today.
        const int64_t index = now < from ? 0 : calendarDays(from, now) + 1;
        if (index >= 0 && index < static_cast<int64_t>(slots.size())) {
            slots[static_cast<size_t>(index)] += overdue;
        }
    }

    // Trim to the range.
    if (!result.empty() && result.front()->date() != from) {
        // Searching backwards finds the last item starting at or before the range start. The base
        // of a reverse iterator points one past its element, so std::prev keeps that item and
        // erases only those before it.
        auto atStart = std::find_if(result.rbegin(), result.rend(),
                                    [&](const auto& day) { return day->date() <= from; });
        // Items that all lie before the start are kept as they are, unless the last one starts
        // with the range.
        const bool allBefore = result.back()->date() <= from && result.back()->date() != from;
        if (atStart != result.rend() && !allBefore) {
            result.erase(result.begin(), std::prev(atStart.base()));
        }
    }
    if (!result.empty() && result.back()->endDate() != to) {
        auto atEnd = std::find_if(result.rbegin(), result.rend(),
                                  [&](const auto& day) { return day->endDate() <= to; });
        // Here the base is used as it is: it points just past the last item ending within the
        // range, and everything from there on is dropped. If no item ends in time, nothing is
        // erased.
        if (atEnd != result.rend()) {
            result.erase(atEnd.base(), result.end());
        }
    }

    // Planned amounts accumulate within a goal period, like the actual totals.
    if (!result.empty() && result.size() == slots.size()) {
        double accumulated = 0;
        for (size_t i = 0; i < result.size(); ++i) {
            // Planned expenses are summed as positive amounts, while the actual expense totals run
            // negative, so the sign is turned before adding.
            if (flowType == 2) {
                slots[i] = -slots[i];
            }
            accumulated += slots[i];
            // The value is updated before the reset, so a period's last day still carries its
            // plans. Slots of 0, 10, 0 and 5 with a period end on the third day add 0, 10, 10 and
            // 5.
            result[i]->setValue(result[i]->value() + accumulated);
            if (result[i]->isPeriodEnd()) {
                accumulated = 0;
            }
        }
    }
    return result;
}

}  // namespace orv
