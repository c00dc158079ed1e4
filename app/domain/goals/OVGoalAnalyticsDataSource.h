#pragma once

#include <memory>

#include "app/shared/goals/GoalType.h"

namespace orv {

// Where the goal screens report how goals are made: a new goal opened, its accounts chosen,
// a new goal saved, a goal deleted. The analytics registers its source at start-up; while none is registered
// the screens send nothing.
class OVGoalAnalyticsDataSource {
public:
    virtual ~OVGoalAnalyticsDataSource() = default;

    virtual void didSelectNewGoal() = 0;
    virtual void didSelectBalanceForNewGoal() = 0;
    virtual void didSaveNewGoalWithType(GoalType type) = 0;
    // The user confirmed deleting a goal.
    virtual void didConfirmDeletionOfGoalWithType(GoalType /*type*/) {}

    static std::shared_ptr<OVGoalAnalyticsDataSource> shared();
    // Main thread, at start-up (an empty one removes it).
    static void setShared(std::shared_ptr<OVGoalAnalyticsDataSource> source);
};

}  // namespace orv
