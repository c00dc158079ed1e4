/*
 * Turns a goal's report points into what the widget needs to draw: values, axis, labels and goal
 * line. The report logic supplies the points for the range the goal's report opens with. Their
 * lowest and highest values, widened by the goal's type, fix the axis, and the axis in turn fixes
 * the grid labels.
 */
#include "app/domain/goals/GoalWidgetChartBuilder.h"

#include <algorithm>

#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/dates/OVLocale.h"
#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalReportViewModel.h"
#include "app/domain/goals/GoalWidgetReportLogic.h"
#include "app/domain/ledger/budgets/DateReportItem.h"
#include "app/kit/charts/LineChartViewLogic.h"
#include "platform/foundation/Calendar.h"
#include "platform/foundation/DateFormatter.h"

namespace orv {

std::optional<GoalWidgetReportModel> GoalWidgetChartBuilder::makeReportModel(
    const Goal& goal, GoalWidgetReportLogic& logic) {
    const auto [from, to] = GoalReportViewModel::defaultRangeForGoal(goal);
    const auto items = logic.reportDataForGoal(goal, from, to);
    std::vector<double> values;
    values.reserve(items.size());
    for (const auto& item : items) {
        if (item) {
            values.push_back(item->value());
        }
    }
    // Besides giving no chart, this guards the steps below: minmax_element needs a value to point
    // at, and first and last are non-null only if some item exists.
    if (values.empty()) {
        return std::nullopt;
    }
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    double low = *lowest;
    double high = *highest;
    if (goal.type() == GoalTypeLiabilities) {
        // Points of 300, 120 and 50 give an axis from 0 to 300, whatever the target; points of
        // -400 and -250 keep -400.
        low = std::min(low, 0.0);
    } else {
        // Points from 100 to 200 with a target of 1000 give 100 to 1000, so the goal line fits on
        // the chart.
        low = std::min(low, goal.sum());
        high = std::max(high, goal.sum());
    }
    const LineChartViewLogic lineLogic;
    const LineChartViewParameters parameters =
        lineLogic.calculateDisplayValueForYAxis(low, high, kMaxGridRows);

    const DateReportItem* first = nullptr;
    const DateReportItem* last = nullptr;
    for (const auto& item : items) {
        if (item) {
            first = first ? first : item.get();
            last = item.get();
        }
    }
    auto calendar = fnd::Calendar::currentCalendar();
    // Compares the start of the first point with the end of the last, the same two dates that are
    // printed, so the year appears as soon as the labels differ in it.
    const bool sameYear = calendar->component(fnd::CalendarUnitYear, first->date()) ==
                          calendar->component(fnd::CalendarUnitYear, last->endDate());
    const auto formatter =
        sameYear ? makeDayMonthFormatter() : OVDateFormatters::dateFormatterMediumDate();

    std::vector<std::string> yLabels;
    // Labels run from the lowest line upwards, one grid step apart, and share the axis's rounding
    // factor.
    for (int64_t row = 0; row < parameters.numberOfGridRows(); ++row) {
        yLabels.push_back(lineLogic.compressedStringFromValue(
            parameters.minGridLineValue() + parameters.gridRowValue() * static_cast<double>(row),
            parameters.roundingFactor()));
    }
    return GoalWidgetReportModel{std::move(values),
                                 formatter->stringFromDate(first->date()),
                                 formatter->stringFromDate(last->endDate()),
                                 std::move(yLabels),
                                 parameters,
                                 goal.sum()};
}

std::shared_ptr<fnd::DateFormatter> GoalWidgetChartBuilder::makeDayMonthFormatter() {
    const fnd::Locale locale = OVLocale::localeForFormatter();
    auto formatter = std::make_shared<fnd::DateFormatter>();
    formatter->setLocale(locale);
    formatter->setLocalizedDateFormatFromTemplate("ddMMM");
    return formatter;
}

}  // namespace orv
