/*
 * Opens the goal editor or the transaction editor in place of the screen on top of the navigation
 * stack. Both start methods build their editor first, have stackWithTopReplacedBy make the new
 * stack and tell the editor its root, and set that stack last. When something they check for is
 * absent, they return with the stack untouched.
 */
#include "app/features/goals/GoalsCoordinator.h"

#include <functional>

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/features/goals/GoalViewController.h"
#include "app/features/goals/GoalViewModel.h"
#include "app/kit/uikit/controllers/ControllerRegistry.h"
#include "app/kit/uikit/controllers/TransactionEditorHooks.h"
#include "app/kit/uikit/controllers/ViewController.h"
#include "platform/ui/NavigationController.h"

namespace orv {

void GoalsCoordinator::startGoalsViewController() {
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    auto goals = provider ? provider->getLogic<GoalLogic>() : nullptr;
    if (!goals || !navigationController()) {
        return;
    }
    auto currencies = provider->getLogic<CurrencyLogic>();
    auto goal = goals->createGoalWithType(GoalTypeSavings);
    auto model = std::make_shared<GoalViewModel>(
        goal, GoalViewModelActionNew, goals, provider->getLogic<BalanceLogic>(),
        provider->getLogic<CategoryLogic>(),
        currencies ? currencies->getDefaultCurrency() : nullptr);
    model->setAnalyticsDataSource(analyticsDataSource_);
    auto editor = ui::create<GoalViewController>(model);
    // Set once the screen exists: the model builds its table for it here and keeps only a weak
    // pointer, so the stack that receives editor is what keeps the screen alive.
    model->setViewDelegate(editor);
    auto stack = stackWithTopReplacedBy(
        editor, [&editor](const ViewControllerPtr& root) { editor->setRootViewController(root); });
    if (analyticsDataSource_) {
        analyticsDataSource_->didSelectNewGoal();
    }
    navigationController()->setViewControllers(std::move(stack), false);
}

void GoalsCoordinator::startTransactionsViewControllerWithType(
    const fnd::ObjectPtr& categoryOrType) {
    auto screen = ControllerRegistry::instantiate(TransactionEditing::kControllerID);
    // Null when screen is null or is no transaction editor. screen owns the object, so this raw
    // pointer needs screen to stay in scope.
    auto* editor = dynamic_cast<TransactionEditing*>(screen.get());
    if (!editor || !navigationController()) {
        return;
    }
    editor->setCategoryOrTransactionType(categoryOrType);
    auto stack = stackWithTopReplacedBy(
        screen, [editor](const ViewControllerPtr& root) { editor->setRootViewController(root); });
    navigationController()->setViewControllers(std::move(stack), false);
}

std::vector<GoalsCoordinator::ViewControllerPtr> GoalsCoordinator::stackWithTopReplacedBy(
    const ViewControllerPtr& editor, const std::function<void(const ViewControllerPtr&)>& setRoot) {
    // Works on a copy: [A, B] becomes [A, editor] with A as root. With one screen or none, nothing
    // lies beneath the editor and the root is null.
    auto stack = navigationController()->viewControllers();
    if (!stack.empty()) {
        stack.pop_back();
    }
    setRoot(stack.empty() ? nullptr : stack.back());
    stack.push_back(editor);
    return stack;
}

}  // namespace orv
