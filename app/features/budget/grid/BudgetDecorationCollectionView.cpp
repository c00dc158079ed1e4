/*
 * Gives the reusable view its budget fill colour once, while it is being initialised.
 */
#include "app/features/budget/grid/BudgetDecorationCollectionView.h"

#include "app/kit/uikit/views/UIColorOrvane.h"

namespace orv {

void BudgetDecorationCollectionView::didInit() {
    ui::CollectionReusableView::didInit();
    setBackgroundColor(UIColorOrvane::budgetFillColor());
}

}  // namespace orv
