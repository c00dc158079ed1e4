#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "app/shared/goals/GoalWidgetModel.h"
#include "app/shared/goals/GoalWidgetReportModel.h"
#include "app/shared/goals/LineChartViewParameters.h"
#include "platform/foundation/Result.h"

namespace orv {

// The JSON of the goal snapshots, the one form the application writes and the widgets read.
// Writing: UTF-8 without whitespace, keys named after the fields, optional fields left out when
// empty (never null), numbers in the shortest form that reads back to the same value, bytes as
// padded standard Base64, enumerations as integers; a number that is not finite fails the whole
// encoding. Reading is strict: a required key missing or of another type, or a colour role
// outside 0 to 7, fails the whole decode; unknown keys are ignored. A ring's width is never
// written and never read.
class GoalWidgetJSON {
public:
    static constexpr const char* kErrorDomain = "GoalWidgetJSON";
    // A number to write is infinite or not a number.
    static constexpr int64_t kErrorNotFinite = 1;

    static fnd::Result<std::string> encode(const std::vector<GoalWidgetModel>& models);
    static fnd::Result<std::string> encode(const GoalWidgetModel& model);
    static fnd::Result<std::string> encode(const GoalWidgetReportModel& model);
    static fnd::Result<std::string> encode(const LineChartViewParameters& parameters);
    static fnd::Result<std::string> encode(const BudgetArcViewModel& model);

    static std::optional<std::vector<GoalWidgetModel>> decodeGoalWidgetModels(
        std::string_view text);
    static std::optional<GoalWidgetModel> decodeGoalWidgetModel(std::string_view text);
    static std::optional<GoalWidgetReportModel> decodeGoalWidgetReportModel(std::string_view text);
    static std::optional<LineChartViewParameters> decodeLineChartViewParameters(
        std::string_view text);
    static std::optional<BudgetArcViewModel> decodeBudgetArcViewModel(std::string_view text);
};

}  // namespace orv
