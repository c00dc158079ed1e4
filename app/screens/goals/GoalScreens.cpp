/*
 * Makes the goal screens reachable at startup: it registers their layouts, then hands the type
 * selector factory and the planner objects they can use without depending on these screens
 * directly.
 */
#include "app/screens/goals/GoalScreens.h"

#include "app/goals/GoalLogic.h"
#include "app/screens/goals/GoalReportViewController.h"
#include "app/screens/goals/GoalScreensPlannerHook.h"
#include "app/screens/goals/GoalViewController.h"
#include "app/screens/goals/GoalsTypeSelectorViewModel.h"
#include "app/screens/goals/OVAmountTextFieldWithPeriodViewCell.h"
#include "app/screens/transaction-editor/kit/TypeSelectorViewModelFactory.h"

namespace orv {

void GoalScreens::registerServices() {
    OVAmountTextFieldWithPeriodViewCell::registerLayout();
    GoalViewController::registerLayout();
    GoalReportViewController::registerLayout();
    TypeSelectorViewModelFactory::setGoalViewModelMaker(
        [](const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate,
           const std::shared_ptr<BaseLogic>& goalLogic)
            -> std::shared_ptr<TypeSelectorViewModelProtocol> {
            // The cast yields null when the logic is absent or is not a GoalLogic, and the view
            // model is still made with that null.
            return std::make_shared<GoalsTypeSelectorViewModel>(
                delegate, std::dynamic_pointer_cast<GoalLogic>(goalLogic));
        });
    PlannerGoals::setShared(std::make_shared<GoalScreensPlannerHook>());
}

}  // namespace orv
