#pragma once

#include <memory>
#include <string>

#include "app/features/budget/MainBudgetViewController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace ui {
class LayoutConstraint;
class View;
}  // namespace ui

namespace orv {

// The tablet's budget tab: the budget screen with the phone's load rule (only as the selected
// tab's visible or top screen), its child screens as popovers over the dimmed screen. A popover
// closed by a tap outside reloads the figures when a reload is due and deselects the tiles; a
// change of size (a rotation, a split) closes the information popover at once. The period
// title opens the period settings in a popover pointing up at it. A strip behind the tab bar
// (`tabBarBackgroundView`, as high as the application's tab bar) shows the theme's tab-bar
// background picture as a pattern, set again with each theme and size change.
class MainBudgetViewController_iPad : public MainBudgetViewController {
public:
    static constexpr const char* kClassName = "MainBudgetViewController_iPad";

    MainBudgetViewController_iPad() = default;

    std::string className() const override { return kClassName; }
    // The title opens the period settings as a popover below it instead of its drop-down.
    void viewDidLoad() override;
    void titleButtonClick();
    void applyTheme() override;
    // Paints the strip behind the tab bar with the theme's tab-bar picture; the orientation
    // plays no part (the picture is the same for both).
    void changeViewForInterfaceOrientation(int64_t orientation);
    std::shared_ptr<ui::View> tabBarBackgroundView() const { return tabBarBackgroundView_.lock(); }
    std::shared_ptr<ui::LayoutConstraint> tabBarBackgroundHeight() const {
        return tabBarBackgroundHeight_.lock();
    }

    void viewWillTransitionToSize(
        const fnd::Size& size,
        const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;
    void popoverPresentationControllerDidDismissPopover(
        ui::PopoverPresentationController& controller) override;
    // Popovers closed since the screen was made (by a tap outside).
    int64_t dismissedPopovers() const { return dismissedPopovers_; }

private:
    // The strip behind the tab bar, at the bottom of the view under everything else.
    void addTabBarBackgroundView();

    int64_t dismissedPopovers_ = 0;
    std::weak_ptr<ui::View> tabBarBackgroundView_;
    std::weak_ptr<ui::LayoutConstraint> tabBarBackgroundHeight_;
};

}  // namespace orv
