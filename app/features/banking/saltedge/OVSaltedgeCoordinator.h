#pragma once

#include <memory>

#include "app/domain/banking/providers/OBLoadTransactionsStatus.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
}

namespace orv {

class Balance;
class OBConfigurationManager;

// Starts adding online accounts through Salt Edge: pushes the Salt Edge bank list
// ("OnlineBanking/SaltedgeBankListViewControllerId") onto its navigation controller with its
// mode (4 to add accounts, 0 to bind `balance`), the configuration and the white appearance.
// Without a navigation controller it does nothing; after `start` it keeps nothing going.
class OVSaltedgeCoordinator : public OVCoordinator {
public:
    OVSaltedgeCoordinator(std::shared_ptr<ui::NavigationController> navigationController,
                          std::shared_ptr<OBConfigurationManager> configurationManager,
                          OBControllerMode mode, std::shared_ptr<Balance> balance);

    const std::shared_ptr<OBConfigurationManager>& configurationManager() const {
        return configurationManager_;
    }
    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    OBControllerMode mode() const { return mode_; }
    const std::shared_ptr<Balance>& balance() const { return balance_; }

    void start() override;

private:
    std::shared_ptr<OBConfigurationManager> configurationManager_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    OBControllerMode mode_;
    std::shared_ptr<Balance> balance_;
};

}  // namespace orv
