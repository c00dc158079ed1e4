/*
 * Builds the excess transactions screen and puts it on display. A start call picks a style,
 * initialViewControllerForPresentationStyle creates the matching controller and remembers the list
 * screen inside it, and giveViewModel connects that screen to a view model over the shared
 * service. Only then is the result pushed or presented from the navigation controller given at
 * construction. Each start with a known style makes a new controller, while the service is kept
 * for the coordinator's lifetime.
 */
#include "app/features/excess/ExcessAutoTransactionsCoordinator.h"

#include "app/domain/ledger/transactions/ExcessAutoTransactionsService.h"
#include "app/features/excess/ExcessAutoTransactionsTableViewController.h"
#include "app/features/excess/ExcessAutoTransactionsTableViewModel.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "app/kit/uikit/views/UIImageOrvane.h"
#include "platform/ui/Layouts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"

namespace orv {

std::shared_ptr<ui::ViewController>
ExcessAutoTransactionsStoryboard::instantiateInitialViewController() const {
    return ui::Layouts::firstOfClass<ui::NavigationController>(name_);
}

std::shared_ptr<ui::ViewController>
ExcessAutoTransactionsStoryboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) const {
    return ControllerRegistry::instantiate(identifier);
}

ExcessAutoTransactionsCoordinator::ExcessAutoTransactionsCoordinator(
    std::shared_ptr<ui::NavigationController> navigationController,
    std::shared_ptr<ExcessAutoTransactionsService> service)
    : BaseCoordinatorImpl(std::move(navigationController)), service_(std::move(service)) {
    // The fallback takes the data provider that is current at this moment, and the service keeps
    // it from then on. If there is no shared profile list, or its provider is not a
    // DatabaseProvider, the service is built with a null database.
    if (!service_) {
        auto accounts = AccountDataProvider::sharedProvider();
        service_ = std::make_shared<ExcessAutoTransactionsService>(
            accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider())
                     : nullptr,
            accounts);
    }
}

void ExcessAutoTransactionsCoordinator::start() {
    startWithPresentationStyle(kPresentationStyleModal);
}

void ExcessAutoTransactionsCoordinator::startWithPresentationStyle(int64_t style) {
    auto navigation = navigationController();
    // The controller is built before the navigation controller is checked, so the kept list screen
    // can change even when nothing gets shown. An unknown style yields null here and ends at the
    // check below.
    auto controller = initialViewControllerForPresentationStyle(style);
    if (!navigation || !controller) {
        return;
    }
    if (style == kPresentationStylePush) {
        navigation->pushViewController(controller, true);
    } else if (style == kPresentationStyleModal) {
        navigation->presentViewController(controller, true, nullptr);
    }
}

// Returns the controller to show, which differs from the kept list screen in the modal case: there
// the navigation controller is returned and the list is its top controller. Callers can use this
// without start to place the screen themselves; it comes back with its view model already set.
std::shared_ptr<ui::ViewController>
ExcessAutoTransactionsCoordinator::initialViewControllerForPresentationStyle(int64_t style) {
    std::shared_ptr<ui::ViewController> initial;
    if (style == kPresentationStylePush) {
        initial = storyboard_.instantiateViewControllerWithIdentifier(
            ExcessAutoTransactionsTableViewController::kClassName);
        // If the registry returns another class, the cast leaves the kept screen null and
        // giveViewModel does nothing, but the controller is still returned.
        tableViewController_ =
            std::dynamic_pointer_cast<ExcessAutoTransactionsTableViewController>(initial);
    } else if (style == kPresentationStyleModal) {
        auto navigation = std::dynamic_pointer_cast<ui::NavigationController>(
            storyboard_.instantiateInitialViewController());
        if (navigation) {
            tableViewController_ =
                std::dynamic_pointer_cast<ExcessAutoTransactionsTableViewController>(
                    navigation->topViewController());
            // The screen has its view model before its view loads (the navigation
            // controller's view below loads it).
            giveViewModel();
            const auto& bar = navigation->navigationBar();
            bar->setTintColor(UIColorOrvane::tintColor());
            bar->setBackgroundImage(cg::Image::imageWithPixels(1, 1, {cg::Pixel{}}),
                                    ui::BarMetrics::Default);
            bar->setShadowImage(UIImageOrvane::barShadowImage());
            navigation->view()->setBackgroundColor(UIColorOrvane::popoverColor());
        }
        // Null when the layout gives no navigation controller, in which case
        // startWithPresentationStyle shows nothing.
        initial = navigation;
    }
    // This call serves the pushed screen. In the modal case the screen normally has its view model
    // by now, and the check in giveViewModel turns the second call into a no-op.
    giveViewModel();
    return initial;
}

// A screen that already has a view model keeps it, so repeated calls neither replace its state nor
// redirect its delegate.
void ExcessAutoTransactionsCoordinator::giveViewModel() {
    if (!tableViewController_ || tableViewController_->viewModel()) {
        return;
    }
    auto viewModel = std::make_shared<ExcessAutoTransactionsTableViewModel>(service_);
    tableViewController_->setViewModel(viewModel);
    viewModel->setDelegate(tableViewController_);
}

}  // namespace orv
