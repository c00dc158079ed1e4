#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/shared/goals/LineChartViewParameters.h"

namespace orv {

// The chart of one goal in a widget snapshot: the series in date order, the date texts under
// its ends, one label per grid line from the lowest up, the axis and the goal line.
struct GoalWidgetReportModel {
    std::vector<double> values;
    std::string xAxesStartValueLabel;
    std::string xAxesEndValueLabel;
    std::vector<std::string> yAxesLabels;
    LineChartViewParameters parameters;
    std::optional<double> goalValue;

    friend bool operator==(const GoalWidgetReportModel&, const GoalWidgetReportModel&) = default;
};

}  // namespace orv
