#pragma once

#include <functional>
#include <memory>

namespace ui {
class NavigationController;
class NavigationControllerDelegate;
}  // namespace ui

namespace orv {

class AccountsTab {
public:
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;

    // Registers the header's layout ("BalanceHorizontalWidget") and the root screens of the
    // accounts tab, each inside its navigation controller so that the tab shows it instead of
    // a placeholder: the phone's ("MainBalanceViewController") and the tablet's
    // ("MainBalanceViewController_iPad").
    static void registerServices();
    // The shell's transition delegate for the navigation controllers the tablet's popovers
    // stand in (the caller keeps it: a navigation controller holds its delegate weakly).
    // Without a maker the platform's transitions stay.
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);
    static std::shared_ptr<ui::NavigationControllerDelegate> makeNavigationDelegate(
        const std::shared_ptr<ui::NavigationController>& navigation);
};

}  // namespace orv
