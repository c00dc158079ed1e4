/*
 * Adapts the budget screen to the tablet with a painted strip at the bottom of the view and period
 * settings shown in a popover. viewDidLoad builds the strip and then paints it; theme and size
 * changes only repaint it. Opening the settings dims the screen and names this controller as the
 * popover's delegate, and the delegate method undoes the dimming, loads what is due and clears the
 * selection in both grids.
 */
#include "app/features/budget/MainBudgetViewController_iPad.h"

#include "app/features/budget/BudgetCollectionView.h"
#include "app/domain/ledger/budgets/BudgetPeriod.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodNavigationItemTitleView.h"
#include "app/features/budget/period/BudgetSettingsFilterPeriodViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "app/kit/uikit/views/UIKitEnvironment.h"
#include "platform/graphics/Color.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/View.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"

namespace orv {

void MainBudgetViewController_iPad::viewDidLoad() {
    MainBudgetViewController::viewDidLoad();
    addTabBarBackgroundView();
    if (auto title = titleButton()) {
        // The title's own drop-down gives way to the popover.
        title->removeTarget(nullptr, ui::ControlEvent::TouchUpInside);
        // A strong pointer in the action would let the screen's own button keep the screen alive.
        std::weak_ptr<MainBudgetViewController_iPad> weak = self<MainBudgetViewController_iPad>();
        title->addAction(ui::ControlEvent::TouchUpInside, [weak] {
            if (auto screen = weak.lock()) {
                screen->titleButtonClick();
            }
        });
    }
    changeViewForInterfaceOrientation(0);
}

void MainBudgetViewController_iPad::addTabBarBackgroundView() {
    auto root = view();
    // A strip that still exists is kept, so a second call adds neither a view nor constraints.
    if (!root || tabBarBackgroundView_.lock()) {
        return;
    }
    auto bar = UIKitEnvironment::shared()->currentTabBar();
    // A missing or hidden tab bar gives a strip of zero height. The height is read once, here;
    // repainting does not change it.
    const double height = bar && !bar->isHidden() ? bar->frame().height() : 0.0;
    const fnd::Rect bounds = root->bounds();
    auto strip =
        ui::create<ui::View>(fnd::Rect(0, bounds.height() - height, bounds.width(), height));
    strip->setAccessibilityIdentifier("budget.tabBarBackground");
    // The strip is decoration and must not take touches.
    strip->setUserInteractionEnabled(false);
    strip->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Index 0 puts it beneath the subviews already there.
    root->insertSubview(strip, 0);
    using Attribute = ui::LayoutAttribute;
    // Three edges tied to the root and a fixed height define the frame completely, so the strip
    // follows the root's width and bottom edge when the size changes.
    for (const Attribute attribute : {Attribute::Leading, Attribute::Trailing, Attribute::Bottom}) {
        ui::LayoutConstraint::make(strip, attribute, ui::LayoutRelation::Equal, root, attribute, 1,
                                   0)
            ->setActive(true);
    }
    auto heightConstraint =
        ui::LayoutConstraint::make(strip, Attribute::Height, ui::LayoutRelation::Equal, nullptr,
                                   Attribute::NotAnAttribute, 1, height);
    heightConstraint->setActive(true);
    tabBarBackgroundView_ = strip;
    tabBarBackgroundHeight_ = heightConstraint;
}

void MainBudgetViewController_iPad::applyTheme() {
    MainBudgetViewController::applyTheme();
    changeViewForInterfaceOrientation(0);
}

void MainBudgetViewController_iPad::changeViewForInterfaceOrientation(int64_t /*orientation*/) {
    // A theme applied before viewDidLoad has made the strip finds nothing to paint; viewDidLoad
    // paints it at its end.
    auto strip = tabBarBackgroundView();
    if (!strip) {
        return;
    }
    auto picture = UIImageOrvane::tabBarBackgroundImage();
    // Without a picture the strip turns clear, which also removes the pattern of an earlier theme.
    strip->setBackgroundColor(picture ? cg::Color::patternImage(picture) : cg::Color::clear());
}

void MainBudgetViewController_iPad::titleButtonClick() {
    auto title = titleButton();
    auto settings = std::dynamic_pointer_cast<BudgetSettingsFilterPeriodViewController>(
        ControllerRegistry::instantiate(BudgetSettingsFilterPeriodViewController::kClassName));
    // Checked before anything is dimmed or presented, so a failed lookup leaves the screen as it
    // was.
    if (!title || !settings || !period()) {
        return;
    }
    // The settings get their values before they are wrapped in a navigation controller and shown.
    configureFilterPeriodViewController(*settings);
    auto navigation = ui::create<ui::NavigationController>(settings);
    // Dimmed here and restored in popoverPresentationControllerDidDismissPopover, which is why
    // this controller is passed as the delegate.
    UIViewControllerOrvane::setFadeView(*this, true);
    UIViewControllerOrvane::presentPopover(*this, navigation, title, title->bounds(),
                                           ui::PopoverArrowDirections::Up,
                                           self<MainBudgetViewController_iPad>(), true, nullptr);
}

void MainBudgetViewController_iPad::viewWillTransitionToSize(
    const fnd::Size& size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) {
    MainBudgetViewController::viewWillTransitionToSize(size, coordinator);
    changeViewForInterfaceOrientation(0);
    // Lays the view out right away instead of waiting for the next pass.
    if (auto view = this->view()) {
        view->layoutIfNeeded();
    }
    // Both the popover and its content may be absent, in which case there is nothing to close.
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
    // Closing a popover with nothing due costs no load.
    if (needReloadData() != kReloadDone) {
        loadArrays(true);
    }
    // Either grid may be missing; the other is still cleared.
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
