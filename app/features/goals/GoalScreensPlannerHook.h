#pragma once

#include "app/domain/goals/PlannerGoalsHook.h"

namespace orv {

// The planner's goals with their screens: the goal editor for an action (0 add, 1 copy,
// 2 edit) and the goal report, made for the open profile. Opening the editor for a new goal
// tells the goal analytics.
class GoalScreensPlannerHook : public PlannerGoalsHook {
public:
    std::shared_ptr<ui::ViewController> goalEditor(const fnd::ObjectPtr& goal, int32_t action,
                                                   ui::ViewController& planner) override;
    std::shared_ptr<ui::ViewController> goalReport(const fnd::ObjectPtr& goal,
                                                   BaseProvider& provider) override;
};

}  // namespace orv
