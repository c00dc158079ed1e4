#pragma once

namespace orv {

// The start-up of the transaction rows: registers their classes by name with their layouts
// (PlannerRowLayouts) and gives the cell factory its kind 6, the transaction row. Called by
// the application entry (and by the tests of the lists) once; calling again changes nothing.
class PlannerRows {
public:
    PlannerRows() = delete;
    static void registerServices();
};

}  // namespace orv
