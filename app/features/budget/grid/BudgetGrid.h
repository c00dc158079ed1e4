#pragma once

namespace orv {

// What the draggable grid kit registers at start-up: its classes, the
// category tile's layout, and the category grid under its own name and as
// "CategoryCollectionView". Again does nothing new.
class BudgetGrid {
public:
    BudgetGrid() = delete;
    static void registerServices();
};

}  // namespace orv
