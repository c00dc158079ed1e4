/*
 * Gives a reusable collection view the theme's budget fill colour as background when it is
 * initialised.
 */
#include "app/screens/budget/grid/BudgetDecorationCollectionView.h"

#include "app/uikit/views/UIColorOrvane.h"

namespace orv {

void BudgetDecorationCollectionView::didInit() {
    ui::CollectionReusableView::didInit();
    setBackgroundColor(UIColorOrvane::budgetFillColor());
}

}  // namespace orv
