/*
 * Builds the list of duplicates for one account and pushes it, then pushes the transaction editor
 * for the entry the user picks. The pushed screen owns the view model, and the view model reports
 * a pick back here through a weak delegate, so a pick has an effect only while someone else keeps
 * this coordinator alive. Both pushes stop quietly once the navigation controller is gone.
 */
#include "app/features/banking/matching/OVOBDuplicateTransactionsCoordinator.h"

#include "app/core/model/Transaction.h"
#include "app/domain/ledger/transactions/OBTransaction.h"
#include "app/features/banking/matching/OVOBDuplicateTransactionsViewController.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/ui/NavigationController.h"

namespace orv {

OVOBDuplicateTransactionsCoordinator::OVOBDuplicateTransactionsCoordinator(
    const std::shared_ptr<ui::NavigationController>& navigationController,
    std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic)
    : navigationController_(navigationController),
      obCommonProvidersLogic_(std::move(obCommonProvidersLogic)) {}

std::shared_ptr<OVOBDuplicateTransactionsCoordinator>
OVOBDuplicateTransactionsCoordinator::initWithNavigationController(
    const std::shared_ptr<ui::NavigationController>& navigationController,
    std::shared_ptr<OBCommonProvidersLogic> obCommonProvidersLogic) {
    return std::make_shared<OVOBDuplicateTransactionsCoordinator>(
        navigationController, std::move(obCommonProvidersLogic));
}

void OVOBDuplicateTransactionsCoordinator::startWithBalance(const std::shared_ptr<Balance>& balance) {
    auto navigation = navigationController();
    if (!navigation) {
        return;
    }
    auto viewModel = OVOBDuplicateTransactionsViewModel::create(obCommonProvidersLogic_, balance);
    // The delegate is stored weakly, so model and coordinator form no ownership cycle.
    // shared_from_this() needs the coordinator to be owned by a shared_ptr already, which the
    // factory's make_shared gives.
    viewModel->setCoordinatorDelegate(
        std::static_pointer_cast<OVOBDuplicateTransactionsViewModelCoordinatorDelegate>(
            shared_from_this()));
    auto screen = OVOBDuplicateTransactionsViewController::instantiate();
    // Must come before the push: viewDidLoad attaches and starts the model only if it is already
    // set.
    screen->setViewModel(viewModel);
    navigation->pushViewController(screen, true);
}

void OVOBDuplicateTransactionsCoordinator::obDuplicateTransactionsViewModelDidSelectTransaction(
    OVOBDuplicateTransactionsViewModel&, const std::shared_ptr<OBTransaction>& transaction) {
    auto navigation = navigationController();
    if (!navigation || !transaction) {
        return;
    }
    auto editor = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // The cast gives null both for a missing controller and for one that cannot edit transactions,
    // so one check covers the two.
    auto* editing = dynamic_cast<TransactionEditing*>(editor.get());
    if (!editing) {
        return;
    }
    editing->setItem(transaction->transaction());
    editing->setOnlineTransaction(transaction);
    navigation->pushViewController(editor, true);
}

}  // namespace orv
