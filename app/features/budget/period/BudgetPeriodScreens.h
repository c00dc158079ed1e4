#pragma once

namespace orv {

// Start-up of the budget period screens: their classes, interface layouts,
// controllers and the list's segue to the settings screen.
class BudgetPeriodScreens {
public:
    static void registerServices();
};

}  // namespace orv
