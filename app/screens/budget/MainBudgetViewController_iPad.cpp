#include "app/screens/budget/MainBudgetViewController_iPad.h"

#include "app/screens/budget/BudgetCollectionView.h"
#include "platform/ui/ViewController.h"

namespace orv {

void MainBudgetViewController_iPad::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    MainBudgetViewController::viewWillTransitionToSize(size, coordinator);
    if (auto view = this->view()) {
        view->layoutIfNeeded();
    }
    if (auto popover = infoPopover()) {
        if (auto shown = popover->presentedViewController()) {
            shown->dismissViewControllerAnimated(false, nullptr);
        }
    }
}

void MainBudgetViewController_iPad::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    ++dismissedPopovers_;
    if (needReloadData() != kReloadDone) {
        loadArrays(true);
    }
    for (const auto& grid : {collectionView(), parentCategoryCollectionView()}) {
        if (!grid) {
            continue;
        }
        for (const auto& path : grid->indexPathsForSelectedItems()) {
            grid->deselectItemAtIndexPath(path, false);
        }
    }
}

}  // namespace orv
