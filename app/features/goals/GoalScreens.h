#pragma once

namespace orv {

// The goal screens' start-up: their classes and layouts, the goal-type list of the title
// selector, and the planner's goals with the editor and the report. Runs after the goal rows
// (registerGoalRows), whose planner hook it replaces.
class GoalScreens {
public:
    static void registerServices();
};

}  // namespace orv
