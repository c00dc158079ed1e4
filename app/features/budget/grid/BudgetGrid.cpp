/*
 * Makes the grid's views, layout and controllers known by name. The shared collection services are
 * registered first, then the grid's classes, the tile and subcategory layouts, and lastly the
 * builders through which the category grid can be requested by either of two names.
 */
#include "app/features/budget/grid/BudgetGrid.h"

#include "app/features/budget/grid/BudgetDecorationCollectionView.h"
#include "app/features/budget/grid/BudgetLayout.h"
#include "app/features/budget/grid/CategoryCollectionViewCell.h"
#include "app/features/budget/grid/CategoryCollectionViewController_v2.h"
#include "app/features/budget/grid/CategoryGridInfoFooter.h"
#include "app/features/budget/grid/SubCategoryCollectionViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/collections/CollectionViewDraggableCell.h"
#include "app/kit/uikit/collections/UIKitCollections.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/ui/ClassRegistration.h"

namespace orv {

namespace {
// Looks the name up first, so a repeated call leaves an existing registration alone. T supplies
// the name through its kClassName, and Super is the parent recorded for it.
template <typename T, typename Super>
void registerGridClassOnce() {
    if (!fnd::ClassRegistry::shared().classNamed(T::kClassName)) {
        ui::registerClass<T, Super>(T::kClassName);
    }
}
}  // namespace

void BudgetGrid::registerServices() {
    UIKitCollections::registerServices();
    registerGridClassOnce<CategoryCollectionViewCell, CollectionViewDraggableCell>();
    registerGridClassOnce<BudgetDecorationCollectionView, ui::CollectionReusableView>();
    registerGridClassOnce<BudgetLayout, ui::CollectionViewFlowLayout>();
    registerGridClassOnce<CategoryGridInfoFooter, ui::CollectionReusableView>();
    registerGridClassOnce<CategoryCollectionViewController_v2, ViewController>();
    registerGridClassOnce<SubCategoryCollectionViewController, ViewController>();
    CategoryCollectionViewCell::registerLayout();
    SubCategoryCollectionViewController::registerLayout();
    // Builds a new controller on each call. The return type is spelled out because ui::create
    // gives a pointer to the derived class.
    const auto makeGrid = []() -> std::shared_ptr<ui::ViewController> {
        return ui::create<CategoryCollectionViewController_v2>();
    };
    ControllerRegistry::add(CategoryCollectionViewController_v2::kClassName, makeGrid);
    ControllerRegistry::add(CategoryCollectionViewController_v2::kSegueIdentifier, makeGrid);
}

}  // namespace orv
