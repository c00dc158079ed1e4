#pragma once

#include <memory>

#include "app/features/banking/matching/OVOBDuplicateTransactionsViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"

namespace ui {
class NavigationController;
}  // namespace ui

namespace orv {

class Balance;
class OBCommonProvidersLogic;
class OVOBDuplicateTransactionsViewController;

// Shows the provider's duplicates of an account on the account editor's navigation stack and
// opens a chosen entry in the transaction editor ("TransactionViewController"), where it can be
// unflagged. The account editor keeps one for its life; each start makes a new list. The
// navigation controller is held weakly: the stack it belongs to outlives the flow, not the
// other way round. Main thread only.
class OVOBDuplicateTransactionsCoordinator
    : public OVCoordinator,
      public OVOBDuplicateTransactionsViewModelCoordinatorDelegate,
      public std::enable_shared_from_this<OVOBDuplicateTransactionsCoordinator> {
public:
    static std::shared_ptr<OVOBDuplicateTransactionsCoordinator> initWithNavigationController(
        const std::shared_ptr<ui::NavigationController>& navigationController,
        std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic);

    std::shared_ptr<ui::NavigationController> navigationController() const {
        return navigationController_.lock();
    }
    const std::shared_ptr<OBCommonProvidersLogic>& obCommonProvidersLogic() const {
        return obCommonProvidersLogic_;
    }

    // The list is started for an account (startWithBalance); nothing to show without one.
    void start() override {}
    // Pushes a new list of the account's duplicates, animated.
    void startWithBalance(const std::shared_ptr<Balance>& balance);

    // OVOBDuplicateTransactionsViewModelCoordinatorDelegate: pushes the editor on the entry's
    // ledger transaction with the entry as its bank transaction; nothing while no editor is
    // registered.
    void obDuplicateTransactionsViewModelDidSelectTransaction(
        OVOBDuplicateTransactionsViewModel& viewModel,
        const std::shared_ptr<OBTransaction>& transaction) override;

    OVOBDuplicateTransactionsCoordinator(
        const std::shared_ptr<ui::NavigationController>& navigationController,
        std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic);

private:
    std::weak_ptr<ui::NavigationController> navigationController_;
    std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic_;
};

}  // namespace orv
