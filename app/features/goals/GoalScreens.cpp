/*
 * Wires the goal screens into the program by registering layouts and handing shared services their
 * goal versions. Once this has run, the title selector and the planner reach these screens through
 * a factory and a hook.
 */
#include "app/features/goals/GoalScreens.h"

#include "app/domain/goals/GoalLogic.h"
#include "app/features/goals/GoalReportViewController.h"
#include "app/features/goals/GoalScreensPlannerHook.h"
#include "app/features/goals/GoalViewController.h"
#include "app/features/goals/GoalsTypeSelectorViewModel.h"
#include "app/features/goals/OVAmountTextFieldWithPeriodViewCell.h"
#include "app/kit/ledger/editing/TypeSelectorViewModelFactory.h"

namespace orv {

void GoalScreens::registerServices() {
    OVAmountTextFieldWithPeriodViewCell::registerLayout();
    GoalViewController::registerLayout();
    GoalReportViewController::registerLayout();
    TypeSelectorViewModelFactory::setGoalViewModelMaker(
        [](const std::shared_ptr<TypeSelectorViewModelUIDelegate>& delegate,
           const std::shared_ptr<BaseLogic>& goalLogic)
            -> std::shared_ptr<TypeSelectorViewModelProtocol> {
            // A logic of another class casts to null, and the view model is then built with a null
            // goal logic.
            return std::make_shared<GoalsTypeSelectorViewModel>(
                delegate, std::dynamic_pointer_cast<GoalLogic>(goalLogic));
        });
    PlannerGoals::setShared(std::make_shared<GoalScreensPlannerHook>());
}

}  // namespace orv
