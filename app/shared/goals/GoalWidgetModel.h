#pragma once

#include <optional>
#include <string>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "app/shared/goals/ColorType.h"
#include "app/shared/goals/GoalPeriodicityType.h"
#include "app/shared/goals/GoalType.h"
#include "app/shared/goals/GoalWidgetReportModel.h"
#include "platform/foundation/Data.h"

namespace orv {

// One goal as the widgets see it: every text preformatted, no dates, no database keys but the
// goal's and its profile's.
struct GoalWidgetModel {
    std::string identifier;
    GoalType goalType = GoalTypeSavings;
    GoalPeriodicityType periodicityType = GoalPeriodicityTypeWeek;
    std::string name;
    bool isCompleted = false;
    bool isAchieved = false;
    std::string totalSumString;
    std::string currentSumString;
    ColorType currentSumColorType = ColorType::tint;
    // PNG of the icon at 100 × 100 points; none for the default icon.
    std::optional<fnd::Data> imageData;
    bool isStandardImage = false;
    ColorType goalImageTintColorType = ColorType::tint;
    std::string profileId;
    std::optional<GoalWidgetReportModel> reportModel;
    BudgetArcViewModel arcViewModel{false, false, 0, false, false, false};

    friend bool operator==(const GoalWidgetModel&, const GoalWidgetModel&) = default;
};

}  // namespace orv
