/*
 * Builds the goal screens that the planner opens, each around a view model, and answers null when
 * the input cannot be used. The editor takes its logics from the open profile, while the report
 * works on the provider its caller passes.
 */
#include "app/screens/goals/GoalScreensPlannerHook.h"

#include "app/goals/Goal.h"
#include "app/goals/GoalLogic.h"
#include "app/goals/GoalReportViewModel.h"
#include "app/goals/OVGoalAnalyticsDataSource.h"
#include "app/ledger/accounts/BalanceLogic.h"
#include "app/ledger/accounts/CurrencyLogic.h"
#include "app/ledger/budgets/CategoryLogic.h"
#include "app/screens/goals/GoalReportViewController.h"
#include "app/screens/goals/GoalViewController.h"
#include "app/screens/goals/GoalViewModel.h"
#include "app/model/ModelEnvironment.h"
#include "app/storage/BaseProvider.h"

namespace orv {

std::shared_ptr<ui::ViewController> GoalScreensPlannerHook::goalEditor(
    const fnd::ObjectPtr& goal, int32_t action, ui::ViewController& planner) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    // The range check comes before the cast to GoalViewModelAction below, so a number outside New
    // to Edit gives no editor rather than an invalid action.
    if (!item || !provider || action < GoalViewModelActionNew || action > GoalViewModelActionEdit) {
        return nullptr;
    }
    auto currencies = provider->getLogic<CurrencyLogic>();
    auto model = std::make_shared<GoalViewModel>(
        item, static_cast<GoalViewModelAction>(action), provider->getLogic<GoalLogic>(),
        provider->getLogic<BalanceLogic>(), provider->getLogic<CategoryLogic>(),
        currencies ? currencies->getDefaultCurrency() : nullptr);
    auto analytics = OVGoalAnalyticsDataSource::shared();
    model->setAnalyticsDataSource(analytics);
    if (analytics && action == GoalViewModelActionNew) {
        analytics->didSelectNewGoal();
    }
    auto screen = ui::create<GoalViewController>(model);
    // The model has to exist before the screen, which is created with it, so the link back to the
    // screen is set afterwards.
    model->setViewDelegate(screen);
    // The planner becomes the delegate only if it implements ViewControllerDelegate;
    // shared_from_this() needs it to be owned by a shared_ptr already.
    if (auto delegate =
            std::dynamic_pointer_cast<ViewControllerDelegate>(planner.shared_from_this())) {
        screen->setDelegate(delegate);
    }
    return screen;
}

std::shared_ptr<ui::ViewController> GoalScreensPlannerHook::goalReport(const fnd::ObjectPtr& goal,
                                                                       BaseProvider& provider) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    if (!item) {
        return nullptr;
    }
    auto model = std::make_shared<GoalReportViewModel>(
        item, std::static_pointer_cast<BaseProvider>(provider.shared_from_this()));
    return ui::create<GoalReportViewController>(model);
}

}  // namespace orv
