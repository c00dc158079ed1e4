#pragma once

namespace orv {

// The start-up of the planner's screens: registers the date tile's, the month grid's and the
// planner's classes. Called by the application entry (and by the tests) once; calling again
// changes nothing.
class PlannerScreens {
public:
    PlannerScreens() = delete;
    static void registerServices();
};

}  // namespace orv
