/*
 * Feeds a line chart with the course of one goal. The constructor picks the opening range;
 * reloadData copies the goal and the range, asks the report engine for points on a serial queue,
 * then stores the points and today's index on the main queue and tells the delegate. The chart's
 * questions are answered from those stored points, converted to the goal's currency when asked, so
 * they show the last finished load and not a request still under way. Objects reached from the
 * queued work are held weakly, which lets the model go away at any time.
 */
#include "app/domain/goals/GoalReportViewModel.h"

#include "app/core/foundation/dates/OVCalendar.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalPeriodicity.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/DateReportItem.h"
#include "app/core/model/Currency.h"
#include "app/core/model/RoundingMethods.h"
#include "app/domain/reports/engine/DiagramReportItemLogic.h"
#include "app/domain/reports/engine/ReportGoal.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/storage/BaseProvider.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateComponents.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/OperationQueue.h"

namespace orv {

GoalReportViewModel::GoalReportViewModel(std::shared_ptr<Goal> goal,
                                         std::shared_ptr<BaseProvider> provider)
    : goal_(std::move(goal)),
      provider_(std::move(provider)),
      loadDataQueue_(fnd::OperationQueue::make("GoalReportViewModel")) {
    // One at a time, so results are handed to the main queue in the order of the requests and an
    // older one cannot overwrite a newer one.
    loadDataQueue_->setMaxConcurrentOperationCount(1);
    if (goal_) {
        // Worked out once: a later change of the goal's type or period does not move the range,
        // which then changes through setDateRange.
        std::tie(startDate_, endDate_) = defaultRangeForGoal(*goal_);
    }
}

GoalReportViewModel::~GoalReportViewModel() {
    // Requests still waiting need not run. This does not wait for a running one; that one holds
    // the model weakly and finds it gone.
    loadDataQueue_->cancelAllOperations();
}

std::pair<fnd::Date, fnd::Date> GoalReportViewModel::defaultRangeForGoal(const Goal& goal) {
    const fnd::Date today = OVDateBounds::startOfDay(fnd::Date::now());
    if (isCategoryGoalType(goal.type())) {
        auto periods = GoalPeriodicity::create(goal.periodicityType(), goal.creationDate());
        // Without periods the condition sees an empty optional, and the code falls through to the
        // balance range at the end.
        if (auto period = periods ? periods->dateIntervalForDate(today) : std::nullopt) {
            return {period->startDate, period->endDate};
        }
        // A goal created after today (a clock set back): its first period.
        if (periods) {
            const auto first = periods->initialDateInterval();
            return {first.startDate, first.endDate};
        }
    }
    // Counted in calendar days: 45 days before 10 March 2024 is 25 January, since that February
    // has 29 days. With today included the range touches 46 days.
    const fnd::Date from = OVDateBounds::startOfDay(
        OVDateBounds::dateByAddingCalendarUnit(today, fnd::CalendarUnitDay, -kBalanceGoalDays));
    return {from, OVDateBounds::endOfDay(today)};
}

std::optional<int64_t> GoalReportViewModel::todayIndexForItems(
    const std::vector<std::shared_ptr<DateReportItem>>& items, fnd::Date today) {
    if (items.empty()) {
        return std::nullopt;
    }
    // The points must be in ascending order of date, because the scan stops at the first later
    // one. The index is made signed before the subtraction, so a first point after today gives −1.
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i]->date() > today) {
            return static_cast<int64_t>(i) - 1;
        }
    }
    return static_cast<int64_t>(items.size()) - 1;
}

std::string GoalReportViewModel::labelForItem(const DateReportItem& item) {
    auto calendar = OVCalendar::cachedCurrentCalendar();
    // Counts whole days between the two moments: 5 January 00:00:00 to 23:59:59 gives 0, and to 6
    // January 23:59:59 gives 1, so both take the single date.
    const auto days = calendar->components(fnd::CalendarUnitDay, item.date(), item.endDate());
    if (days.day.value_or(0) <= 1) {
        return OVDateFormatters::dateFormatterMediumDate()->stringFromDate(item.date());
    }
    const auto months = calendar->components(fnd::CalendarUnitMonth, item.date(), item.endDate());
    if (months.month.value_or(0) >= 1) {
        return OVDateFormatters::dateFormatterOnlyMonthShortAndYear()->stringFromDate(item.date());
    }
    auto shortDate = OVDateFormatters::dateFormatterShortDate();
    return shortDate->stringFromDate(item.date()) + " - " +
           shortDate->stringFromDate(item.endDate());
}

// Takes a copy of what the engine needs, so a request keeps the type and sum it was made with even
// if the goal is edited before it runs.
ReportGoal GoalReportViewModel::reportGoalFromGoal(const Goal& goal) {
    ReportGoal report;
    report.type = static_cast<int64_t>(goal.type());
    report.balances = goal.balances();
    report.categories = goal.categories();
    report.isAllCategories = goal.isAllCategories();
    report.sum = goal.sum();
    report.currency = goal.currency();
    report.periodicityType = static_cast<int64_t>(goal.periodicityType());
    return report;
}

// The dates are stored first because reloadData copies them for its request.
void GoalReportViewModel::setDateRange(fnd::Date from, fnd::Date to) {
    startDate_ = from;
    endDate_ = to;
    reloadData();
}

void GoalReportViewModel::reloadData() {
    // Requests still waiting are superseded; one already running checks its cancellation.
    loadDataQueue_->cancelAllOperations();
    // What the request reads is taken here, on the main thread: the range may change while it
    // runs.
    const ReportGoal goal = reportGoalFromGoal(*goal_);
    const fnd::Date from = startDate_;
    const fnd::Date to = endDate_;
    std::weak_ptr<DiagramReportItemLogic> weakEngine =
        provider_ ? provider_->getLogic<DiagramReportItemLogic>() : nullptr;
    // Needs a model owned by a shared_ptr; otherwise this pointer is empty and the block returns
    // at once.
    std::weak_ptr<GoalReportViewModel> weakSelf = weak_from_this();
    // The block has to see its own operation, which exists only after make returns, so it captures
    // this box, filled below. The pointer inside is weak, or the operation would keep itself alive
    // through its own block.
    auto operation = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto block = fnd::BlockOperation::make([weakSelf, weakEngine, operation, goal, from, to] {
        auto running = operation->lock();
        if (!running || running->isCancelled() || weakSelf.expired()) {
            return;
        }
        std::vector<std::shared_ptr<DateReportItem>> items;
        // A missing engine, or one that answers nothing, gives an empty list: the reload still
        // completes and the chart is cleared.
        if (auto engine = weakEngine.lock()) {
            items = engine->reportDataForGoal(goal, from, to)
                        .value_or(std::vector<std::shared_ptr<DateReportItem>>{});
        }
        // Asked again because a newer request may have come while the engine worked.
        if (running->isCancelled()) {
            return;
        }
        auto today = todayIndexForItems(items, OVDateBounds::startOfDay(fnd::Date::now()));
        fnd::DispatchQueue::main().async([weakSelf, items = std::move(items), today] {
            auto self = weakSelf.lock();
            if (!self) {
                return;
            }
            // Both fields are set before the delegate is told, since it may read them in the call.
            self->reportItems_ = items;
            self->todayIndexNumber_ = today;
            if (auto delegate = self->delegate()) {
                delegate->goalReportViewModelDidReloadData(*self);
            }
        });
    });
    *operation = block;
    // Queued only after the box is filled: a block that started earlier would find it empty and
    // return without a reload.
    loadDataQueue_->addOperation(block);
}

double GoalReportViewModel::convertedValueAtIndex(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(reportItems_.size())) {
        return 0;
    }
    const auto& item = reportItems_[static_cast<size_t>(index)];
    auto from = item->currency();
    // A point without a currency is taken to be in the default one.
    if (!from && provider_) {
        if (auto currencies = provider_->getLogic<CurrencyLogic>()) {
            from = currencies->getDefaultCurrency();
        }
    }
    // With either currency unknown there is no rate to apply, so the value goes out unconverted.
    if (!from || !goal_->currency()) {
        return item->value();
    }
    return goal_->currency()->convertSum(item->value(), *from);
}

int64_t GoalReportViewModel::numberOfLinesInLineChartView(LineChartView&) {
    return reportItems_.empty() ? 0 : 1;
}

int64_t GoalReportViewModel::numberOfPointsInLineChartView(LineChartView&) {
    return static_cast<int64_t>(reportItems_.size());
}

// The line index is ignored, as there is at most one line.
double GoalReportViewModel::valueForLine(LineChartView&, int64_t, int64_t pointIndex) {
    return convertedValueAtIndex(pointIndex);
}

std::string GoalReportViewModel::labelForPointIndex(LineChartView&, int64_t pointIndex) {
    if (pointIndex < 0 || pointIndex >= static_cast<int64_t>(reportItems_.size())) {
        return {};
    }
    return labelForItem(*reportItems_[static_cast<size_t>(pointIndex)]);
}

// Read from the goal at the time of the call, so a changed type shows without a reload.
cg::Color GoalReportViewModel::colorForLineIndex(LineChartView&, int64_t) {
    const GoalType type = goal_->type();
    return type == GoalTypeSavings || type == GoalTypeIncreaseIncome
               ? UIColorOrvane::positiveValueColor()
               : UIColorOrvane::negativeValueColor();
}

std::string GoalReportViewModel::infoStringForLineIndexSet(LineChartView&, const std::set<int64_t>&,
                                                           int64_t pointIndex) {
    return RoundingMethods::bankingRoundingString(
        convertedValueAtIndex(pointIndex), goal_->currency().get(),
        AppWideSettings::alwaysDisplayDecimalFractionPartOnReports());
}

}  // namespace orv
