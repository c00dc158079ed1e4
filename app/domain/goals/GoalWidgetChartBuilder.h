#pragma once

#include <memory>
#include <optional>

#include "app/shared/goals/GoalWidgetReportModel.h"

namespace fnd {
class DateFormatter;
}

namespace orv {

class Goal;
class GoalWidgetReportLogic;

// The chart of a goal's widget snapshot: the series over the range the goal's report opens
// with, an axis of at most three grid rows that holds the series and the goal line (a debt
// goal's axis reaches down to zero instead), the date texts under its two ends and one label
// per grid line.
class GoalWidgetChartBuilder {
public:
    static constexpr int32_t kMaxGridRows = 3;

    // None when the goal has no points in the range.
    static std::optional<GoalWidgetReportModel> makeReportModel(const Goal& goal,
                                                                GoalWidgetReportLogic& logic);
    // Day and abbreviated month, no year, in the order of the formatter locale.
    static std::shared_ptr<fnd::DateFormatter> makeDayMonthFormatter();
};

}  // namespace orv
