/*
 * Registers the budget grid's cells, decoration view and layouts by class name so that they can be
 * looked up at run time. Base classes come before the classes derived from them, such as the
 * draggable cell before the category cell.
 */
#include "app/screens/budget/grid/BudgetGrid.h"

#include "app/screens/budget/grid/BudgetDecorationCollectionView.h"
#include "app/screens/budget/grid/BudgetLayout.h"
#include "app/screens/budget/grid/CategoryCollectionViewCell.h"
#include "app/screens/budget/grid/CollectionViewDraggableCell.h"
#include "app/screens/budget/grid/CollectionViewFlowDraggableLayout.h"
#include "app/screens/budget/grid/CollectionViewHorisontalFlowDraggableLayout.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
template <typename T, typename Super>
void registerGridClassOnce() {
    // A name already in the registry is left alone, so calling registerServices() again does not
    // register a class twice; registerLayout() at its end still runs on each call.
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void BudgetGrid::registerServices() {
    registerGridClassOnce<CollectionViewDraggableCell, ui::CollectionViewCell>();
    registerGridClassOnce<CategoryCollectionViewCell, CollectionViewDraggableCell>();
    registerGridClassOnce<BudgetDecorationCollectionView, ui::CollectionReusableView>();
    registerGridClassOnce<CollectionViewFlowDraggableLayout, ui::CollectionViewFlowLayout>();
    registerGridClassOnce<CollectionViewHorisontalFlowDraggableLayout,
                          CollectionViewFlowDraggableLayout>();
    registerGridClassOnce<BudgetLayout, ui::CollectionViewFlowLayout>();
    CategoryCollectionViewCell::registerLayout();
}

}  // namespace orv
