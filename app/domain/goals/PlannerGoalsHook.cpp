/*
 * Adapts the planner's general objects, cells and headers to the goal classes. Goal data is
 * reached through the GoalLogic of the provider passed to each call, and arguments are cast down
 * to the concrete type before use. A failed cast or an absent logic is not reported as an error:
 * the caller gets an empty list, null or false, or the view stays as it was. The hook itself keeps
 * no state between calls.
 */
#include "app/domain/goals/PlannerGoalsHook.h"

#include "app/domain/goals/Goal.h"
#include "app/domain/goals/GoalLogic.h"
#include "app/domain/goals/GoalTableCellViewModel.h"
#include "app/domain/goals/GoalTableViewCell.h"
#include "app/domain/goals/GoalsSectionHeaderView.h"
#include "app/domain/goals/GoalsSectionHintCell.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "platform/ui/Button.h"
#include "platform/ui/ViewController.h"

namespace orv {

std::vector<fnd::ObjectPtr> PlannerGoalsHook::fetchUncompletedGoals(BaseProvider& provider) {
    std::vector<fnd::ObjectPtr> list;
    // Without a GoalLogic the list stays empty, so the caller cannot tell that case from having no
    // open goals.
    if (auto logic = provider.getLogic<GoalLogic>()) {
        for (auto& goal : logic->fetchUncompletedGoals()) {
            list.push_back(std::move(goal));
        }
    }
    return list;
}

std::shared_ptr<BaseLogic> PlannerGoalsHook::goalLogic(BaseProvider& provider) {
    // Looks the logic up by model class and hands it out as BaseLogic, so the planner can observe
    // it without knowing GoalLogic.
    return provider.getLogicForType(GoalLogic::kModelClass);
}

std::string PlannerGoalsHook::goalCellClassName() const {
    return GoalTableViewCell::kClassName;
}

std::string PlannerGoalsHook::hintCellClassName() const {
    return GoalsSectionHintCell::kClassName;
}

std::string PlannerGoalsHook::headerClassName() const {
    return GoalsSectionHeaderView::kClassName;
}

void PlannerGoalsHook::configureGoalCell(ui::TableViewCell& cell, const fnd::ObjectPtr& goal,
                                         ui::ViewController& planner) {
    // Casting the address rather than the reference makes a cell of another class give null
    // instead of throwing std::bad_cast.
    auto* row = dynamic_cast<GoalTableViewCell*>(&cell);
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    if (!row || !item) {
        return;
    }
    row->configureWithGoalViewModel(std::make_shared<GoalTableCellViewModel>(item), true);
    // The planner runs the swipe buttons.
    if (auto delegate =
            std::dynamic_pointer_cast<NewSwipeTableViewCellDelegate>(planner.shared_from_this())) {
        // Reached only when the planner implements the delegate interface; otherwise the row keeps
        // whatever delegate it had. shared_from_this also requires that the planner is already
        // owned by a shared_ptr.
        row->setDelegate(delegate);
    }
}

void PlannerGoalsHook::configureHintCell(ui::TableViewCell& cell,
                                         const std::shared_ptr<GoalsSectionHintViewModel>& hint) {
    if (auto* row = dynamic_cast<GoalsSectionHintCell*>(&cell)) {
        row->configureWithViewModel(hint);
    }
}

void PlannerGoalsHook::configureHeader(ui::HeaderFooterView& header,
                                       const GoalsSectionHeaderForm& form) {
    auto* goalsHeader = dynamic_cast<GoalsSectionHeaderView*>(&header);
    if (!goalsHeader) {
        return;
    }
    // Each kind uses more of the form than the one before: Title ignores text and action, Badge
    // ignores action, and Action uses all three.
    switch (form.kind) {
        case GoalsSectionHeaderForm::Kind::Title:
            goalsHeader->configureWithTitle(form.title);
            return;
        case GoalsSectionHeaderForm::Kind::Badge:
            goalsHeader->configureWithTitle(form.title, form.text);
            return;
        case GoalsSectionHeaderForm::Kind::Action: {
            // The button is the header's own: held weakly, it never keeps the header alive.
            std::weak_ptr<ui::Button> button = goalsHeader->actionButton;
            // The closure outlives this call, so it takes its own copy of the action instead of
            // referring to the form. The button is locked only when the closure runs; if it is
            // gone by then, the action still runs and receives null.
            goalsHeader->configureWithTitle(form.title, form.text,
                                            [button, action = form.action] {
                                                if (action) {
                                                    action(button.lock());
                                                }
                                            });
            return;
        }
    }
}

bool PlannerGoalsHook::markGoalAsCompleted(BaseProvider& provider, const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    // The order of the tests matters: the logic is called only once both the goal and the logic
    // are known to be non-null. False therefore covers a wrong object, an absent logic and a
    // failed operation alike.
    return item && logic && logic->markGoalAsCompleted(item).ok();
}

fnd::ObjectPtr PlannerGoalsHook::makeCopyOfGoal(BaseProvider& provider,
                                                const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    // The condition groups as (item && logic), so null comes back when either is absent.
    return item && logic ? logic->makeCopyOfGoal(item) : nullptr;
}

bool PlannerGoalsHook::deleteGoal(BaseProvider& provider, const fnd::ObjectPtr& goal) {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    auto logic = provider.getLogic<GoalLogic>();
    return item && logic && logic->deleteGoal(item).ok();
}

fnd::ObjectPtr PlannerGoalsHook::createGoal(BaseProvider& provider) {
    auto logic = provider.getLogic<GoalLogic>();
    // The type is fixed to savings here; the caller must be ready for null when the provider has
    // no GoalLogic.
    return logic ? logic->createGoalWithType(GoalTypeSavings) : nullptr;
}

bool PlannerGoalsHook::needsToSelectItems(const fnd::ObjectPtr& goal) const {
    auto item = std::dynamic_pointer_cast<Goal>(goal);
    // An object that is not a Goal answers false, the same as a goal that needs no selection.
    return item && item->needsToSelectItems();
}

}  // namespace orv
