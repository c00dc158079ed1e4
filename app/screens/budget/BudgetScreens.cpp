/*
 * Registers the budget screen's view classes by name, and the layouts of three of them. Each of
 * these classes is registered before its layout. BudgetSumView and BudgetCollectionView are
 * registered as classes only.
 */
#include "app/screens/budget/BudgetScreens.h"

#include "app/screens/budget/BudgetCategoryContainer.h"
#include "app/screens/budget/BudgetCollectionHeaderView.h"
#include "app/screens/budget/BudgetCollectionView.h"
#include "app/screens/budget/BudgetCollectionViewCell.h"
#include "app/screens/budget/BudgetSumView.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// A name already in the registry is skipped, so a repeated registerServices() does not register a
// class twice. The registerLayout() calls have no such check here and run each time.
template <typename T, typename Super>
void registerClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void BudgetScreens::registerServices() {
    registerClassOnce<BudgetSumView, ui::View>();
    registerClassOnce<BudgetCollectionHeaderView, ui::CollectionReusableView>();
    registerClassOnce<BudgetCollectionViewCell, CollectionViewDraggableCell>();
    BudgetCollectionHeaderView::registerLayout();
    BudgetCollectionViewCell::registerLayout();
    registerClassOnce<BudgetCategoryContainer, ui::View>();
    BudgetCategoryContainer::registerLayout();
    registerClassOnce<BudgetCollectionView, ui::CollectionView>();
}

}  // namespace orv
