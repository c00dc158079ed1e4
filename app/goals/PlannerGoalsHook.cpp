/*
 * Lets the planner show and change goals without knowing their class: goals cross this boundary as
 * plain object pointers and are cast back to Goal here. The data calls fetch GoalLogic from the
 * provider passed in, so the hook itself keeps no state. A missing logic or an object of another
 * class ends in an empty list, null or false, not in an error.
 */
#include "app/goals/PlannerGoalsHook.h"

#include "app/goals/Goal.h"
#include "app/goals/GoalLogic.h"
#include "app/goals/GoalTableCellViewModel.h"
#include "app/goals/GoalTableViewCell.h"
#include "app/storage/AccountDataProvider.h"
#include "app/storage/BaseProvider.h"
#include "app/uikit/cells/BaseTableCell.h"
#include "app/uikit/cells/SectionHeaderView.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewController.h"

namespace orv {

std::vector<fnd::ObjectPtr> PlannerGoalsHook::fetchUncompletedGoals(BaseProvider& provider) {
    std::vector<fnd::ObjectPtr> list;
    if (auto logic = provider.getLogic<GoalLogic>()) {
        for (auto& goal : logic->fetchUncompletedGoals()) {
            list.push_back(std::move(goal));
        }
    }
    return list;
}

std::shared_ptr<BaseLogic> PlannerGoalsHook::goalLogic(BaseProvider& provider) {
    return provider.getLogicForType(GoalLogic::kModelClass);
}

std::string PlannerGoalsHook::goalCellClassName() const {
    return GoalTableViewCell::kClassName;
}

std::string PlannerGoalsHook::hintCellClassName() const {
    return BaseTableCell::kClassName;
}

std::string PlannerGoalsHook::headerClassName() const {
    return SectionHeaderView::kClassName;
}

void PlannerGoalsHook::configureGoalCell(ui::TableViewCell& cell, const fnd::ObjectPtr& goal,
                                         ui::ViewController& planner) {
    // Both casts must succeed before anything is written; otherwise the cell keeps whatever
    // content it had.
    auto* row = dynamic_cast<GoalTableViewCell*>(&cell);
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    if (!row || !item) {
        return;
    }
    row->configureWithGoalViewModel(std::make_shared<GoalTableCellViewModel>(item), true);
    // The planner runs the swipe buttons.
    if (auto delegate =
            std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(planner.shared_from_this())) {
        // Set only when the planner implements the swipe delegate; for another controller the
        // row's delegate is left as it was. The planner must already be owned by a shared pointer,
        // as shared_from_this needs an owner.
        row->setDelegate(delegate);
    }
}

void PlannerGoalsHook::configureHintCell(ui::TableViewCell& cell,
                                         const GoalsSectionHintViewModel& hint) {
    auto* plain = dynamic_cast<BaseTableCell*>(&cell);
    if (!plain) {
        return;
    }
    if (auto title = plain->titleLabel()) {
        // The hint and its action title are joined by a line break below, so the label has to
        // accept several lines; 0 means no limit, as in UIKit.
        title->setNumberOfLines(0);
        title->setText(hint.hintText() + "\n" + hint.actionTitle());
    }
    plain->setAccessibilityIdentifier("planner.goalsHint");
}

bool PlannerGoalsHook::markGoalAsCompleted(BaseProvider& provider, const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    // The checks short-circuit, so the logic is not called with a null goal. False covers a wrong
    // object, a missing logic and a failed save alike; the caller cannot tell them apart.
    return item && logic && logic->markGoalAsCompleted(item).ok();
}

fnd::ObjectPtr PlannerGoalsHook::makeCopyOfGoal(BaseProvider& provider,
                                                const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    return item && logic ? logic->makeCopyOfGoal(item) : nullptr;
}

bool PlannerGoalsHook::deleteGoal(BaseProvider& provider, const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    return item && logic && logic->deleteGoal(item).ok();
}

fnd::ObjectPtr PlannerGoalsHook::createGoal(BaseProvider& provider) {
    auto logic = provider.getLogic<GoalLogic>();
    return logic ? logic->createGoalWithType(GoalTypeSavings) : nullptr;
}

bool PlannerGoalsHook::needsToSelectItems(const fnd::ObjectPtr& goal) const {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    return item && item->needsToSelectItems();
}

}  // namespace orv
