/*
 * Allows loading only while the screen holds its place in the selected tab, and makes itself the
 * delegate of the editor that the add-transaction segue opens.
 */
#include "app/features/budget/MainBudgetViewController.h"

#include "app/kit/uikit/controllers/UIViewControllerOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/StoryboardSegue.h"
#include "platform/ui/TabBarController.h"

namespace orv {

bool MainBudgetViewController::allowLoadArrays() {
    auto tabs = tabBarController();
    auto navigation = navigationController();
    if (!tabs || !navigation) {
        return false;
    }
    const auto& controllers = tabs->viewControllers();
    const int64_t selected = tabs->selectedIndex();
    // The range is checked before the index is used, as a negative value cast to size_t would
    // become a huge one.
    if (selected < 0 || static_cast<size_t>(selected) >= controllers.size() ||
        controllers[static_cast<size_t>(selected)] != navigation) {
        return false;
    }
    // With a screen presented over this one, the visible controller is the other screen but the
    // top one is still this.
    const auto me = self<ui::ViewController>();
    return navigation->visibleViewController() == me || navigation->topViewController() == me;
}

void MainBudgetViewController::viewDidAppear(bool animated) {
    BaseMainBudgetViewController::viewDidAppear(animated);
    // The tablet subclass inherits this method, hence the check of the device.
    if (!ui::Environment::current().isPad()) {
        UIViewControllerOrvane::customShowTabBar(*this);
    }
}

void MainBudgetViewController::prepareForSegue(ui::StoryboardSegue& segue,
                                               const std::shared_ptr<ui::Object>& sender) {
    BaseMainBudgetViewController::prepareForSegue(segue, sender);
    if (segue.identifier() != kAddTransactionSegue) {
        return;
    }
    // A destination of another type is left without a delegate.
    if (auto editor =
            std::dynamic_pointer_cast<ViewController>(segue.destinationViewController())) {
        editor->setDelegate(self<MainBudgetViewController>());
    }
}

}  // namespace orv
