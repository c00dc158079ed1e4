/*
 * Replaces the budget title's drop-down with a popover for choosing the period, and keeps the fade
 * over the screen in step with it. A tap on the title leads to titleButtonClick(), which prepares
 * the settings screen, turns the fade on and presents the popover. The settings' handlers turn the
 * fade off after a choice or a close, and so does the dismissal callback, which also reloads
 * outstanding data and clears the selection.
 */
#include "app/screens/budget/MainBudgetViewController_iPad.h"

#include "app/screens/budget/BudgetCollectionView.h"
#include "app/ledger/budgets/BudgetPeriod.h"
#include "app/screens/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/screens/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/uikit/controllers/ControllerRegistry.h"
#include "app/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orv {

void MainBudgetViewController_iPad::viewDidLoad() {
    MainBudgetViewController::viewDidLoad();
    if (auto title = titleButton()) {
        // The title's own drop-down gives way to the popover.
        title->removeTarget(nullptr, ui::ControlEvent::TouchUpInside);
        // The button keeps this closure, so the screen is held weakly; a strong pointer would let
        // the screen and its own button keep each other alive.
        std::weak_ptr<MainBudgetViewController_iPad> weak = self<MainBudgetViewController_iPad>();
        title->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto screen = weak.lock()) {
                screen->titleButtonClick();
            }
        });
    }
}

void MainBudgetViewController_iPad::titleButtonClick() {
    auto title = titleButton();
    auto settings = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
        ControllerRegistry::instantiate(BudgetSettingsFilterPeriodViewController::kClassName));
    // Checked before the fade goes on, so a missing title, settings screen or period leaves the
    // screen as it was.
    if (!title || !settings || !period()) {
        return;
    }
    settings->setPeriod(*period());
    std::weak_ptr<MainBudgetViewController_iPad> weak = self<MainBudgetViewController_iPad>();
    settings->setReturnValueHandler([weak](const BudgetPeriod& picked) {
        auto screen = weak.lock();
        if (!screen) {
            return;
        }
        // The picked period is only a reference to the handler's argument, so the screen is given
        // a new object of its own.
        screen->pickPeriodFromSettings(std::make_shared<BudgetPeriod>(picked));
        if (screen->ovPopoverController()) {
            UIViewControllerOrvane::setFadeView(*screen, false);
        }
    });
    settings->setCloseHandler([weak] {
        auto screen = weak.lock();
        if (screen && screen->ovPopoverController()) {
            UIViewControllerOrvane::setFadeView(*screen, false);
        }
    });
    auto navigation = ui::create<ui::NavigationController>(settings);
    // The fade goes on before the popover appears; each path that ends the popover has to turn it
    // off again, or the screen stays dimmed.
    UIViewControllerOrvane::setFadeView(*this, true);
    UIViewControllerOrvane::presentPopover(*this, navigation, title, title->bounds(),
                                           ui::PopoverArrowDirections::Up,
                                           self<MainBudgetViewController_iPad>(), true, nullptr);
}

void MainBudgetViewController_iPad::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    MainBudgetViewController::viewWillTransitionToSize(size, coordinator);
    if (auto view = this->view()) {
        view->layoutIfNeeded();
    }
    // The info popover is closed without animation, so its dismissal does not run alongside the
    // size transition.
    if (auto popover = infoPopover()) {
        if (auto shown = popover->presentedViewController()) {
            shown->dismissViewControllerAnimated(false, nullptr);
        }
    }
}

void MainBudgetViewController_iPad::popoverPresentationControllerDidDismissPopover(
    ui::PopoverPresentationController&) {
    ++dismissedPopovers_;
    UIViewControllerOrvane::setFadeView(*this, false);
    // Any state other than kReloadDone means the data still has to be loaded, and this is done
    // before the selection is cleared.
    if (needReloadData() != kReloadDone) {
        loadArrays(true);
    }
    // Either grid may be absent. Clearing the selection in both leaves no tile selected once the
    // popover is gone.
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
