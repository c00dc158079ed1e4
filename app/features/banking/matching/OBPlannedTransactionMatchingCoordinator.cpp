/*
 * Runs the flow that matches a planned transaction with one from online banking. start() pushes or
 * presents the list; a chosen transaction is combined with the planned one by the provider and
 * opened in the editor, and saving there ends the flow through finish(). The list can also start
 * the connect flow, which runs as a child coordinator and reports its result back to the list's
 * view model. This object is the delegate of all three through shared_from_this(), so it must be
 * owned by a shared_ptr before start() is called. The session, configuration and navigation
 * delegate come from process-wide sources that are set separately.
 */
#include "app/features/banking/matching/OBPlannedTransactionMatchingCoordinator.h"

#include "app/core/model/Balance.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/banking/core/OBAccount.h"
#include "app/domain/banking/router/OBPlannedTransactionMatchingProvider.h"
#include "app/domain/ledger/transactions/TransactionLogic.h"
#include "app/features/banking/flow/OnlineBankingCoordinator.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewController.h"
#include "app/kit/uikit/controllers/ActivityManager.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/views/UIColorOrvane.h"
#include "platform/ui/Environment.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PopoverPresentationController.h"

namespace orv {
namespace {

// Kept in a function-local static, like the two below: it is created on first use, so it can be
// set from any start-up code regardless of initialization order. It is empty until set, and
// callers test it before calling.
std::function<std::shared_ptr<OVCAuth>()>& sessionSource() {
    static std::function<std::shared_ptr<OVCAuth>()> source;
    return source;
}

std::function<std::shared_ptr<OBConfigurationManager>()>& configurationSource() {
    static std::function<std::shared_ptr<OBConfigurationManager>()> source;
    return source;
}

OBPlannedTransactionMatchingCoordinator::NavigationDelegateMaker& navigationDelegateMaker() {
    static OBPlannedTransactionMatchingCoordinator::NavigationDelegateMaker maker;
    return maker;
}

}  // namespace

// Applies to navigation controllers made afterwards; a coordinator that already holds a delegate
// keeps it.
void OBPlannedTransactionMatchingCoordinator::setNavigationDelegateMaker(
    NavigationDelegateMaker maker) {
    navigationDelegateMaker() = std::move(maker);
}

// The source is called when a connect flow starts, not here, so each connect flow gets the session
// current at that moment.
void OBPlannedTransactionMatchingCoordinator::setSessionSource(
    std::function<std::shared_ptr<OVCAuth>()> source) {
    sessionSource() = std::move(source);
}

void OBPlannedTransactionMatchingCoordinator::setConfigurationManagerSource(
    std::function<std::shared_ptr<OBConfigurationManager>()> source) {
    configurationSource() = std::move(source);
}

OBPlannedTransactionMatchingCoordinator::OBPlannedTransactionMatchingCoordinator(
    std::shared_ptr<DatabaseProvider> databaseProvider,
    std::shared_ptr<Transaction> plannedTransaction)
    : databaseProvider_(std::move(databaseProvider)),
      plannedTransaction_(std::move(plannedTransaction)) {
    // The parameters have been moved from by now, so the body reads the members. Without a
    // database provider the matching provider is created with null logic.
    auto logic = databaseProvider_ ? databaseProvider_->getLogic<TransactionLogic>() : nullptr;
    provider_ = OBPlannedTransactionMatchingProvider::initWithPlannedTransaction(plannedTransaction_,
                                                                                 logic);
}

OBPlannedTransactionMatchingCoordinator::~OBPlannedTransactionMatchingCoordinator() = default;

// The other overloads all come through here. make_shared gives the object its shared owner,
// without which shared_from_this() would throw std::bad_weak_ptr when the delegates are set.
std::shared_ptr<OBPlannedTransactionMatchingCoordinator>
OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
    std::shared_ptr<DatabaseProvider> databaseProvider,
    std::shared_ptr<Transaction> plannedTransaction) {
    return std::make_shared<OBPlannedTransactionMatchingCoordinator>(std::move(databaseProvider),
                                                                     std::move(plannedTransaction));
}

std::shared_ptr<OBPlannedTransactionMatchingCoordinator>
OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
    std::shared_ptr<DatabaseProvider> databaseProvider,
    std::shared_ptr<Transaction> plannedTransaction,
    std::shared_ptr<ui::NavigationController> navigationController) {
    auto flow = initWithDatabaseProvider(std::move(databaseProvider), std::move(plannedTransaction));
    if (navigationController) {
        // Remembers the stack as it was before the flow, so that finish() can return to it however
        // many screens the flow has pushed. It must be read before the pointer is moved into the
        // member below.
        flow->navigationControllerInitialStack_ = navigationController->viewControllers();
    }
    flow->navigationController_ = std::move(navigationController);
    return flow;
}

std::shared_ptr<OBPlannedTransactionMatchingCoordinator>
OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
    std::shared_ptr<DatabaseProvider> databaseProvider,
    std::shared_ptr<Transaction> plannedTransaction,
    std::shared_ptr<ui::ViewController> presentingViewController) {
    // No navigation controller is set here; start() makes one when it presents.
    auto flow = initWithDatabaseProvider(std::move(databaseProvider), std::move(plannedTransaction));
    flow->presentingViewController_ = std::move(presentingViewController);
    return flow;
}

std::shared_ptr<OBPlannedTransactionMatchingCoordinator>
OBPlannedTransactionMatchingCoordinator::initWithDatabaseProvider(
    std::shared_ptr<DatabaseProvider> databaseProvider,
    std::shared_ptr<Transaction> plannedTransaction,
    std::shared_ptr<ui::ViewController> popoverPresentingViewController,
    std::shared_ptr<ui::View> sourceView, fnd::Rect sourceRect) {
    auto flow = initWithDatabaseProvider(std::move(databaseProvider), std::move(plannedTransaction),
                                         std::move(popoverPresentingViewController));
    // The source view and rect matter only on a pad, where start() uses them to anchor a popover.
    // Elsewhere the flow is presented as with the overload above.
    flow->sourceView_ = std::move(sourceView);
    flow->sourceRect_ = sourceRect;
    return flow;
}

// MARK: Factories

std::shared_ptr<OBPlannedTransactionMatchingViewController>
OBPlannedTransactionMatchingCoordinator::makePlannedTransactionMatchingViewController() {
    // Each call makes a new view model over the same provider. The member keeps the latest one so
    // that connectFlowEnded() can pass on the connect flow's result.
    viewModel_ = OBPlannedTransactionMatchingViewModel::initWithProvider(provider_);
    viewModel_->setCoordinatorDelegate(
        std::static_pointer_cast<OBPlannedTransactionMatchingViewModelCoordinatorDelegate>(
            shared_from_this()));
    return OBPlannedTransactionMatchingViewController::instantiateWithViewModel(viewModel_);
}

std::shared_ptr<ui::NavigationController>
OBPlannedTransactionMatchingCoordinator::makeNavigationController() {
    auto navigation =
        ui::create<ui::NavigationController>(makePlannedTransactionMatchingViewController());
    if (!ui::Environment::current().isPad()) {
        if (auto background = UIColorOrvane::viewControllerBackgroundColor()) {
            navigation->view()->setBackgroundColor(*background);
        }
    }
    // The delegate is made once, for the first navigation controller, and the member keeps it
    // alive as long as the coordinator. With no maker set, the navigation controller simply gets
    // no delegate.
    if (!navigationControllerDelegate_) {
        if (const auto& maker = navigationDelegateMaker()) {
            navigationControllerDelegate_ = maker(navigation);
        }
    }
    if (navigationControllerDelegate_) {
        navigation->setDelegate(navigationControllerDelegate_);
    }
    return navigation;
}

std::shared_ptr<ui::ViewController>
OBPlannedTransactionMatchingCoordinator::makeTransactionEditViewControllerWithTransaction(
    const std::shared_ptr<Transaction>& transaction,
    const std::shared_ptr<Transaction>& combinedTransaction) {
    auto controller = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // The registry returns a plain controller, so the editing interface is reached by a cast. It
    // gives null both when there is no controller and when the controller lacks the interface, and
    // the caller then pushes nothing.
    auto* editing = dynamic_cast<TransactionEditing*>(controller.get());
    if (!editing) {
        return nullptr;
    }
    editing->setDelegate(
        std::static_pointer_cast<TransactionViewControllerDelegate>(shared_from_this()));
    // The editor gets two objects: the online banking transaction as the item, and the combined
    // transaction as the version being edited.
    editing->setItem(transaction);
    editing->setItemEditing(combinedTransaction);
    return controller;
}

// MARK: Start and finish

void OBPlannedTransactionMatchingCoordinator::start() {
    // When not presented, the flow lives in the navigation controller it was given, and without
    // one start() does nothing.
    if (!isPresented()) {
        if (navigationController_) {
            navigationController_->pushViewController(makePlannedTransactionMatchingViewController(),
                                                      true);
        }
        return;
    }
    if (!navigationController_) {
        navigationController_ = makeNavigationController();
    }
    // The popover is set up before presenting. As in UIKit, the style must be Popover before the
    // popover controller is asked for, and a popover needs an anchor, hence the check for a source
    // view.
    if (ui::Environment::current().isPad() && sourceView_) {
        navigationController_->setModalPresentationStyle(ui::ModalPresentationStyle::Popover);
        navigationController_->setPreferredContentSize({kPopoverWidth, kPopoverHeight});
        if (auto popover = navigationController_->popoverPresentationController()) {
            popover->setSourceView(sourceView_);
            popover->setSourceRect(sourceRect_);
            popover->setPermittedArrowDirections(ui::PopoverArrowDirections::Left |
                                                 ui::PopoverArrowDirections::Right);
            popover->setBackgroundColor(UIColorOrvane::popoverColor());
        }
    }
    presentingViewController_->presentViewController(navigationController_, true, {});
}

void OBPlannedTransactionMatchingCoordinator::finish() {
    if (completionBlock_) {
        // A completion block takes over the ending completely: nothing is dismissed or popped
        // here. It is called through a copy, so the block may clear or replace completionBlock_
        // without destroying itself while it runs.
        auto block = completionBlock_;
        block(*this);
        return;
    }
    if (!navigationController_) {
        return;
    }
    if (isPresented()) {
        navigationController_->dismissViewControllerAnimated(true, {});
    } else {
        // Restores the remembered stack in one step. If the flow began on [A, B] and now shows [A,
        // B, list, editor], both added screens go at once, where a single pop would remove only
        // the editor.
        navigationController_->setViewControllers(navigationControllerInitialStack_, true);
    }
}

// MARK: The list

void OBPlannedTransactionMatchingCoordinator::plannedTransactionMatchingViewModelDidSelectTransaction(
    OBPlannedTransactionMatchingViewModel&, const std::shared_ptr<Transaction>& transaction) {
    if (!transaction || !navigationController_) {
        return;
    }
    // The provider builds the combined transaction first, and the editor opens on top of the list,
    // so cancelling there leads back to the list.
    auto combined = provider_->combinedPlannedTransactionWithOnlineBankingTransaction(transaction);
    if (auto editor = makeTransactionEditViewControllerWithTransaction(transaction, combined)) {
        navigationController_->pushViewController(editor, true);
    }
}

void OBPlannedTransactionMatchingCoordinator::plannedTransactionMatchingViewModelDidCancel(
    OBPlannedTransactionMatchingViewModel&) {
    if (!navigationController_) {
        return;
    }
    // Cancelling does not go through finish(), so the completion block is not called. When pushed,
    // one pop is enough because the list is the top screen.
    if (isPresented()) {
        navigationController_->dismissViewControllerAnimated(true, {});
    } else {
        navigationController_->popViewControllerAnimated(true);
    }
}

void OBPlannedTransactionMatchingCoordinator::plannedTransactionMatchingViewModelDidSkip(
    OBPlannedTransactionMatchingViewModel&) {
    // Skipping counts as a normal end, so unlike cancelling it does call the completion block.
    finish();
}

void OBPlannedTransactionMatchingCoordinator::
    plannedTransactionMatchingViewModelDidSelectCheckOnlineBankingRequirements(
        OBPlannedTransactionMatchingViewModel&) {
    startOnlineBankingCoordinator();
}

// MARK: The editor

void OBPlannedTransactionMatchingCoordinator::transactionViewControllerDidSaveTransaction(
    ui::ViewController&, const fnd::ObjectPtr&, bool) {
    // Done before finish(), because finish() may hand control to the completion block, which
    // should find the provider already updated. The saved object itself is not used here.
    provider_->skipCombineTransactions();
    finish();
}

void OBPlannedTransactionMatchingCoordinator::transactionViewControllerDidCancel(ui::ViewController&) {
    if (navigationController_) {
        navigationController_->popViewControllerAnimated(true);
    }
}

// MARK: The connect flow

void OBPlannedTransactionMatchingCoordinator::startOnlineBankingCoordinator() {
    // The doubled parentheses first fetch the stored function and then call it. An unset source
    // yields null for that argument. The connect flow is presented from this flow's navigation
    // controller.
    auto coordinator = OnlineBankingCoordinator::initWithPresentingViewController(
        navigationController_, sessionSource() ? sessionSource()() : nullptr,
        configurationSource() ? configurationSource()() : nullptr,
        &ActivityManager::sharedInstance(), analyticSystemDataSource_);
    coordinator->setDelegate(
        std::static_pointer_cast<OnlineBankingCoordinatorDelegate>(shared_from_this()));
    // When the provider names a single balance, the connect flow is told of it before it starts.
    // The bank is added only if the online account is an OBAccount; the balance is passed on
    // either way.
    if (const auto& balance = provider_->singleOnlineBankingBalance()) {
        if (auto online = std::dynamic_pointer_cast<banking::OBAccount>(balance->onlineAccount())) {
            coordinator->setBank(std::dynamic_pointer_cast<banking::OBBank>(online->bank()));
        }
        coordinator->setBalance(balance);
    }
    // Added as a child before starting, so that it outlives this method's local pointer and
    // connectFlowEnded() can find it even if the flow ends at once.
    addChildCoordinator(coordinator);
    coordinator->startWithRequirements(OnlineBankingRequirementAccount);
}

void OBPlannedTransactionMatchingCoordinator::connectFlowEnded(OnlineBankingCoordinator& coordinator,
                                                               bool result,
                                                               bool needsReselectAccounts) {
    // The view model is told first and the child removed last, since removal may release the last
    // owner of the coordinator; the reference must not be used after that.
    if (viewModel_) {
        viewModel_->checkOnlineBankingRequirementsCompleteWithResult(result, needsReselectAccounts);
    }
    for (const auto& child : childCoordinators()) {
        // The delegate call brings a reference, not a shared pointer, so the child is found by
        // address. The loop stops right after the removal, because the list it walks has just
        // changed.
        if (child.get() == &coordinator) {
            removeChildCoordinator(child);
            break;
        }
    }
}

void OBPlannedTransactionMatchingCoordinator::onlineBankingCoordinatorDidFinish(
    OnlineBankingCoordinator& coordinator, bool needsReselectAccounts,
    const std::optional<std::string>&) {
    // Passes on success and whether accounts must be chosen again. The matching list stays open;
    // none of the three endings calls finish().
    connectFlowEnded(coordinator, true, needsReselectAccounts);
}

void OBPlannedTransactionMatchingCoordinator::onlineBankingCoordinatorDidCancel(
    OnlineBankingCoordinator& coordinator) {
    // A cancelled connect flow reports failure with nothing to reselect, and is removed from the
    // children like a finished one.
    connectFlowEnded(coordinator, false, false);
}

void OBPlannedTransactionMatchingCoordinator::onlineBankingCoordinatorDidFinishAndNeedsShowAccountList(
    OnlineBankingCoordinator& coordinator) {
    // Counted as a success without reselection; the account list itself is not opened from here.
    connectFlowEnded(coordinator, true, false);
}

}  // namespace orv
