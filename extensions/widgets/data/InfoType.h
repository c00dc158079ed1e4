#pragma once

namespace orv::widgets {

// What a goal widget shows in place of a goal.
enum class InfoType {
    // The current profile has no goals: the widget offers to add one.
    noGoals,
    // The widget's chosen goal is gone while others remain: the user is asked to choose again.
    selectGoal,
    // The widgets may not show the current profile's data: the widget offers to grant access.
    grantAccess,
};

}  // namespace orv::widgets
