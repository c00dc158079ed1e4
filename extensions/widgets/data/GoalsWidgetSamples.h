#pragma once

#include <memory>

#include "app/shared/goals/GoalWidgetModel.h"
#include "app/shared/goals/GoalWidgetReportModel.h"

namespace cg {
class Image;
}

namespace orv::widgets {

// The stand-ins for real goals: the gallery's and the placeholder's sample goal ("Save money",
// "$150.00" of "$200.00", three quarters reached) with its sample chart.
GoalWidgetModel makeSampleGoal();
GoalWidgetReportModel makeSampleReport();
// A chart frame without data: four empty grid labels over four rows.
GoalWidgetReportModel makeBlankReport();

// The goal's picture: its bytes decoded when it has any (none when they do not decode), else
// the bundle's "icon-goals".
std::shared_ptr<cg::Image> goalImage(const GoalWidgetModel& goal);
// The bundle's "icon-goals" at the best scale it carries; none when the bundle lacks it.
std::shared_ptr<cg::Image> goalsIcon();

}  // namespace orv::widgets
