/*
 * Fetches the bank list screen from the controller registry, hands it the values kept since
 * construction and pushes it with animation. The list's identifier has to be registered before
 * start() runs: if the registry yields nothing, or a controller of another type, start() returns
 * without pushing.
 */
#include "app/features/banking/saltedge/OVSaltedgeCoordinator.h"

#include "app/features/banking/saltedge/OBSaltedgeBankListViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/WhiteAppearanceView.h"
#include "platform/ui/NavigationController.h"

namespace orv {

OVSaltedgeCoordinator::OVSaltedgeCoordinator(
    std::shared_ptr<ui::NavigationController> navigationController,
    std::shared_ptr<OBConfigurationManager> configurationManager, OBControllerMode mode,
    std::shared_ptr<Balance> balance)
    : configurationManager_(std::move(configurationManager)),
      navigationController_(std::move(navigationController)),
      mode_(mode),
      balance_(std::move(balance)) {}

void OVSaltedgeCoordinator::start() {
    if (!navigationController_) {
        return;
    }
    const auto list = std::dynamic_pointer_cast<OBSaltedgeBankListViewController>(
        ControllerRegistry::instantiate(OBSaltedgeBankListViewController::kStoryboardIdentifier));
    if (!list) {
        return;
    }
    // All settings go in before the push, so the list already has its mode, configuration and
    // balance when the navigation controller takes it.
    list->setMode(mode_);
    list->setObConfigurationManager(configurationManager_);
    list->setClassAppearanceView(AppearanceView::receiver<WhiteAppearanceView>());
    list->setBalance(balance_);
    navigationController_->pushViewController(list, true);
}

}  // namespace orv
