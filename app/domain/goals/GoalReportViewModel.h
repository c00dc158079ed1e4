#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/kit/charts/LineChartViewDataSource.h"
#include "platform/foundation/Date.h"

namespace fnd {
class OperationQueue;
}

namespace orv {

class BaseProvider;
class DateReportItem;
class Goal;
class GoalReportViewModel;
struct ReportGoal;

class GoalReportViewModelDelegate {
public:
    virtual ~GoalReportViewModelDelegate() = default;
    virtual void goalReportViewModelDidReloadData(GoalReportViewModel& viewModel) = 0;
};

// The course of one goal as a line: a balance goal's accounts over the last 45 days, or how a
// category goal's amount builds up through its period. The points are computed by the report
// engine on the model's own serial queue, one request at a time (a newer one cancels those
// still waiting), and applied on the main queue, where the delegate is told. A pending request
// holds the model weakly: a closed screen drops its results.
class GoalReportViewModel : public LineChartViewDataSource,
                            public std::enable_shared_from_this<GoalReportViewModel> {
public:
    static constexpr int64_t kBalanceGoalDays = 45;

    GoalReportViewModel(std::shared_ptr<Goal> goal, std::shared_ptr<BaseProvider> provider);
    ~GoalReportViewModel() override;

    // The range a goal's report opens with, at the current date: from the start of the day
    // 45 days before today to the end of today for balance goals, the period holding today for
    // category goals.
    static std::pair<fnd::Date, fnd::Date> defaultRangeForGoal(const Goal& goal);
    // The point of today: none without points; else the index before the first point dated
    // after `today` (−1 when that is the first), or the last index when none is.
    static std::optional<int64_t> todayIndexForItems(
        const std::vector<std::shared_ptr<DateReportItem>>& items, fnd::Date today);
    // The x-axis label of a point: a medium date for a day, the month and year for a span of a
    // whole month or more, else both short dates.
    static std::string labelForItem(const DateReportItem& item);
    static ReportGoal reportGoalFromGoal(const Goal& goal);

    const std::shared_ptr<Goal>& goal() const { return goal_; }
    const std::shared_ptr<BaseProvider>& provider() const { return provider_; }
    const std::vector<std::shared_ptr<DateReportItem>>& reportItems() const { return reportItems_; }
    const std::optional<int64_t>& todayIndexNumber() const { return todayIndexNumber_; }
    fnd::Date startDate() const { return startDate_; }
    fnd::Date endDate() const { return endDate_; }
    std::shared_ptr<GoalReportViewModelDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GoalReportViewModelDelegate> delegate) {
        delegate_ = std::move(delegate);
    }
    const std::shared_ptr<fnd::OperationQueue>& loadDataQueue() const { return loadDataQueue_; }

    // Stores the range and reloads.
    void setDateRange(fnd::Date from, fnd::Date to);
    // Main thread.
    void reloadData();

    // The point's value in the goal's currency.
    double convertedValueAtIndex(int64_t index) const;

    int64_t numberOfLinesInLineChartView(LineChartView& view) override;
    int64_t numberOfPointsInLineChartView(LineChartView& view) override;
    double valueForLine(LineChartView& view, int64_t line, int64_t pointIndex) override;
    std::string labelForPointIndex(LineChartView& view, int64_t pointIndex) override;
    cg::Color colorForLineIndex(LineChartView& view, int64_t line) override;
    std::string infoStringForLineIndexSet(LineChartView& view, const std::set<int64_t>& lines,
                                          int64_t pointIndex) override;

private:
    std::shared_ptr<Goal> goal_;
    std::shared_ptr<BaseProvider> provider_;
    std::vector<std::shared_ptr<DateReportItem>> reportItems_;
    std::optional<int64_t> todayIndexNumber_;
    fnd::Date startDate_;
    fnd::Date endDate_;
    std::weak_ptr<GoalReportViewModelDelegate> delegate_;
    std::shared_ptr<fnd::OperationQueue> loadDataQueue_;
};

}  // namespace orv
