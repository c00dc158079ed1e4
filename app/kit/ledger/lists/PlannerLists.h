#pragma once

namespace orv {

// The start-up of the planner's lists: registers the drill-down list's class, its layout (the
// class-named "TransactionsListViewController") and its identifier with the controller
// registry. Called by the application entry (and by the tests) once; calling again changes
// nothing.
class PlannerLists {
public:
    PlannerLists() = delete;
    static void registerServices();
};

}  // namespace orv
