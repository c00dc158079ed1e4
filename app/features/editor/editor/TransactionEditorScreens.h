#pragma once

#include <functional>
#include <memory>

namespace ui {
class NavigationController;
class NavigationControllerDelegate;
class ViewController;
}  // namespace ui

namespace orv {

// Start-up of the editor: its classes, the controller "TransactionViewController" of the
// interface registry and the segue "TransactionViewControllerEdit" that the register, voice
// entry and the planner perform (the editor pushed onto the opener's navigation controller).
// Called once by the application entry and the editor's test main; again does nothing new.
//
// The add flow ("TransactionViewController_v3", "TodayAddTransactionViewController", the segue
// "TransactionViewControllerAdd") and the category pickers ("CategoryCollectionView", the
// planner's "CategoryPickerViewController") are registered here too. The navigation controller
// the tablet's add flow stands in takes the shell's transition delegate, which the application
// hands in (setNavigationDelegateMaker); without one it keeps the platform's transitions.
class TransactionEditorScreens {
public:
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;

    static void registerServices();
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);
    // `screen` in a new navigation controller whose delegate the maker makes (kept with it).
    static std::shared_ptr<ui::NavigationController> wrapInNavigationController(
        const std::shared_ptr<ui::ViewController>& screen);
};

}  // namespace orv
