/*
 * Turns a planner's request into a ready goal editor or report screen. Each method checks the
 * goal's class, builds a view model from the profile's logic objects and gives it to a new
 * controller. The editor finds the open profile itself, while the report works on the provider it
 * is handed. Both return null when they cannot build a screen, so the caller must check before
 * presenting.
 */
#include "app/features/goals/GoalScreensPlannerHook.h"

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalReportViewModel.h"
#include "app/domain/goals/OVGoalAnalyticsDataSource.h"
#include "app/domain/ledger/accounts/BalanceLogic.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/features/goals/GoalReportViewController.h"
#include "app/features/goals/GoalViewController.h"
#include "app/features/goals/GoalViewModel.h"
#include "app/core/model/ModelEnvironment.h"
#include "app/core/storage/BaseProvider.h"

namespace orv {

std::shared_ptr<ui::ViewController> GoalScreensPlannerHook::goalEditor(
    const fnd::ObjectPtr& goal, int32_t action, ui::ViewController& planner) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto environment = ModelEnvironment::shared();
    auto provider = environment ? environment->openProfileProvider() : nullptr;
    // The range test makes the later cast to GoalViewModelAction valid: 0, 1 and 2 pass, while -1
    // and 3 give null.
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
    // Copying or editing a goal is not counted as choosing a new one.
    if (analytics && action == GoalViewModelActionNew) {
        analytics->didSelectNewGoal();
    }
    auto screen = ui::create<GoalViewController>(model);
    model->setViewDelegate(screen);
    // The planner becomes the editor's delegate only if it implements that interface; otherwise
    // the editor opens without one.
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
    // shared_from_this requires that a shared pointer already owns the provider; a provider on the
    // stack would throw here.
    auto model = std::make_shared<GoalReportViewModel>(
        item, std::static_pointer_cast<BaseProvider>(provider.shared_from_this()));
    return ui::create<GoalReportViewController>(model);
}

}  // namespace orv
