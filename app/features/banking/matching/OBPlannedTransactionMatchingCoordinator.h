#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "app/features/banking/flow/OnlineBankingRequirements.h"
#include "app/features/banking/matching/OBPlannedTransactionMatchingViewModel.h"
#include "app/kit/uikit/controllers/OVCoordinator.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "platform/foundation/Geometry.h"

namespace ui {
class NavigationController;
class NavigationControllerDelegate;
class View;
class ViewController;
}  // namespace ui

namespace orv {

class DatabaseProvider;
class OBConfigurationManager;
class OBPlannedTransactionMatchingProvider;
class OBPlannedTransactionMatchingViewController;
class OVAnalyticSystemConnectOnlineBankingDataSource;
class OVCAuth;
class OnlineBankingCoordinator;
class Transaction;

// Pays a planned transaction with a loaded bank transaction: shows the matching list (pushed on
// the caller's stack, presented, or as a popover on a tablet), opens the transaction editor on
// the bank transaction rewritten as the paid plan, and once the editor saved, skips the planned
// occurrence (a one-off plan is deleted) and ends. The list's refresh runs the online-banking
// connect flow for the account requirement. Main thread only.
class OBPlannedTransactionMatchingCoordinator
    : public OVCoordinator,
      public OBPlannedTransactionMatchingViewModelCoordinatorDelegate,
      public TransactionViewControllerDelegate,
      public OnlineBankingCoordinatorDelegate,
      public std::enable_shared_from_this<OBPlannedTransactionMatchingCoordinator> {
public:
    using CompletionBlock = std::function<void(OBPlannedTransactionMatchingCoordinator&)>;
    static constexpr double kPopoverWidth = 375;
    static constexpr double kPopoverHeight = 562;

    // Where the connect flow of the refresh finds the account session and the online-banking
    // configuration; the program sets both at start-up (none in a bare test).
    static void setSessionSource(std::function<std::shared_ptr<OVCAuth>()> source);
    static void setConfigurationManagerSource(
        std::function<std::shared_ptr<OBConfigurationManager>()> source);
    // The application's navigation transitions for a navigation controller the flow makes; the
    // program hands them in. Without one the platform's stay.
    using NavigationDelegateMaker = std::function<std::shared_ptr<ui::NavigationControllerDelegate>(
        const std::shared_ptr<ui::NavigationController>& navigation)>;
    static void setNavigationDelegateMaker(NavigationDelegateMaker maker);

    static std::shared_ptr<OBPlannedTransactionMatchingCoordinator> initWithDatabaseProvider(
        std::shared_ptr<DatabaseProvider> databaseProvider,
        std::shared_ptr<Transaction> plannedTransaction);
    // Pushes on `navigationController`; a finish without a completion restores its stack.
    static std::shared_ptr<OBPlannedTransactionMatchingCoordinator> initWithDatabaseProvider(
        std::shared_ptr<DatabaseProvider> databaseProvider,
        std::shared_ptr<Transaction> plannedTransaction,
        std::shared_ptr<ui::NavigationController> navigationController);
    // Presents modally from `presentingViewController`.
    static std::shared_ptr<OBPlannedTransactionMatchingCoordinator> initWithDatabaseProvider(
        std::shared_ptr<DatabaseProvider> databaseProvider,
        std::shared_ptr<Transaction> plannedTransaction,
        std::shared_ptr<ui::ViewController> presentingViewController);
    // On a tablet a popover at `sourceRect` of `sourceView` (arrows left or right); elsewhere
    // the same modal presentation.
    static std::shared_ptr<OBPlannedTransactionMatchingCoordinator> initWithDatabaseProvider(
        std::shared_ptr<DatabaseProvider> databaseProvider,
        std::shared_ptr<Transaction> plannedTransaction,
        std::shared_ptr<ui::ViewController> popoverPresentingViewController,
        std::shared_ptr<ui::View> sourceView, fnd::Rect sourceRect);
    ~OBPlannedTransactionMatchingCoordinator() override;

    const CompletionBlock& completionBlock() const { return completionBlock_; }
    void setCompletionBlock(CompletionBlock block) { completionBlock_ = std::move(block); }
    const std::shared_ptr<DatabaseProvider>& databaseProvider() const { return databaseProvider_; }
    const std::shared_ptr<Transaction>& plannedTransaction() const { return plannedTransaction_; }
    const std::shared_ptr<OBPlannedTransactionMatchingProvider>& plannedTransactionMatchingProvider()
        const {
        return provider_;
    }
    const std::shared_ptr<OBPlannedTransactionMatchingViewModel>& plannedTransactionMatchingViewModel()
        const {
        return viewModel_;
    }
    const std::shared_ptr<ui::NavigationController>& navigationController() const {
        return navigationController_;
    }
    const std::shared_ptr<ui::ViewController>& presentingViewController() const {
        return presentingViewController_;
    }
    const std::shared_ptr<ui::View>& sourceView() const { return sourceView_; }
    const fnd::Rect& sourceRect() const { return sourceRect_; }

    void start() override;
    void finish() override;

    std::shared_ptr<ui::NavigationController> makeNavigationController();
    std::shared_ptr<OBPlannedTransactionMatchingViewController>
    makePlannedTransactionMatchingViewController();
    // The editor ("TransactionViewController") on the combined transaction; none while no editor
    // is registered.
    std::shared_ptr<ui::ViewController> makeTransactionEditViewControllerWithTransaction(
        const std::shared_ptr<Transaction>& transaction,
        const std::shared_ptr<Transaction>& combinedTransaction);
    void startOnlineBankingCoordinator();

    // OBPlannedTransactionMatchingViewModelCoordinatorDelegate
    void plannedTransactionMatchingViewModelDidSelectTransaction(
        OBPlannedTransactionMatchingViewModel& viewModel,
        const std::shared_ptr<Transaction>& transaction) override;
    void plannedTransactionMatchingViewModelDidCancel(
        OBPlannedTransactionMatchingViewModel& viewModel) override;
    void plannedTransactionMatchingViewModelDidSkip(
        OBPlannedTransactionMatchingViewModel& viewModel) override;
    void plannedTransactionMatchingViewModelDidSelectCheckOnlineBankingRequirements(
        OBPlannedTransactionMatchingViewModel& viewModel) override;

    // TransactionViewControllerDelegate
    void transactionViewControllerDidSaveTransaction(ui::ViewController& editor,
                                                     const fnd::ObjectPtr& transaction,
                                                     bool isNewItem) override;
    void transactionViewControllerDidCancel(ui::ViewController& editor) override;
    bool answersDidCancel() const override { return true; }

    // OnlineBankingCoordinatorDelegate
    void onlineBankingCoordinatorDidFinish(OnlineBankingCoordinator& coordinator,
                                           bool needsReselectAccounts,
                                           const std::optional<std::string>& selectedBankCode) override;
    void onlineBankingCoordinatorDidCancel(OnlineBankingCoordinator& coordinator) override;
    void onlineBankingCoordinatorDidFinishAndNeedsShowAccountList(
        OnlineBankingCoordinator& coordinator) override;

    OBPlannedTransactionMatchingCoordinator(std::shared_ptr<DatabaseProvider> databaseProvider,
                                            std::shared_ptr<Transaction> plannedTransaction);

private:
    bool isPresented() const { return presentingViewController_ != nullptr; }
    void connectFlowEnded(OnlineBankingCoordinator& coordinator, bool result,
                          bool needsReselectAccounts);

    CompletionBlock completionBlock_;
    std::shared_ptr<DatabaseProvider> databaseProvider_;
    std::shared_ptr<Transaction> plannedTransaction_;
    std::shared_ptr<OBPlannedTransactionMatchingProvider> provider_;
    std::shared_ptr<OBPlannedTransactionMatchingViewModel> viewModel_;
    std::shared_ptr<ui::NavigationController> navigationController_;
    std::vector<std::shared_ptr<ui::ViewController>> navigationControllerInitialStack_;
    std::shared_ptr<ui::NavigationControllerDelegate> navigationControllerDelegate_;
    std::shared_ptr<ui::ViewController> presentingViewController_;
    std::shared_ptr<ui::View> sourceView_;
    std::shared_ptr<OVAnalyticSystemConnectOnlineBankingDataSource> analyticSystemDataSource_;
    fnd::Rect sourceRect_;
};

}  // namespace orv
