/*
 * Carries the goal editor's requests to its screen: reload the table or one row, show or hide the
 * period row, set the Save button, open a list to choose from. GoalViewModel keeps the screen by
 * weak pointer; choices come back through that model's own methods, not as return values.
 */
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/IndexPath.h"

namespace orv {

class Balance;
class Categories;

// What the goal editor's view model asks of its screen. Main thread.
class GoalViewModelViewDelegate {
public:
    virtual ~GoalViewModelViewDelegate() = default;

    virtual void goalViewModelViewDelegateUpdateData() = 0;
    virtual void goalViewModelViewDelegateNeedsOpenCurrencyList() = 0;
    virtual void goalViewModelViewDelegateNeedsOpenBalancesList(
        const std::vector<std::shared_ptr<Balance>>& allBalances,
        const std::vector<std::shared_ptr<Balance>>& selectedBalances) = 0;
    // An empty selectedCategories stands for all categories, not for none.
    virtual void goalViewModelViewDelegateNeedsOpenCategoriesList(
        const std::vector<std::shared_ptr<Categories>>& selectedCategories) = 0;
    virtual void goalViewModelViewDelegateChangeSaveButtonStateWithEnabled(bool enabled) = 0;
    virtual void goalViewModelViewDelegateNeedsShowPeriodCellAtIndexPath(
        const ui::IndexPath& path) = 0;
    virtual void goalViewModelViewDelegateNeedsHidePeriodCellAtIndexPath(
        const ui::IndexPath& path) = 0;
    virtual void goalViewModelViewDelegateNeedsReloadCellAtIndexPath(const ui::IndexPath& path) = 0;
    virtual void goalViewModelViewDelegateNeedsOpenImageList() = 0;
};

}  // namespace orv
