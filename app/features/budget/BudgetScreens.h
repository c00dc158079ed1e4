#pragma once

namespace orv {

// What the budget screens' views register at start-up: their classes and
// the layouts of the tile, the section header and the category container.
// Again does nothing new.
class BudgetScreens {
public:
    BudgetScreens() = delete;
    static void registerServices();
};

}  // namespace orv
