#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/kit/services/PlannerHooks.h"

namespace orv {

// What the planner's goals section asks of the goals: the open goals, the logic to observe,
// the goal rows, the hint row (GoalsSectionHintCell) and the section's header
// (GoalsSectionHeaderView); completing, copying and deleting goals and new savings goals. The
// editor and the report come with the goal screens.
class PlannerGoalsHook : public PlannerGoals {
public:
    std::vector<fnd::ObjectPtr> fetchUncompletedGoals(BaseProvider& provider) override;
    std::shared_ptr<BaseLogic> goalLogic(BaseProvider& provider) override;
    std::string goalCellClassName() const override;
    std::string hintCellClassName() const override;
    std::string headerClassName() const override;
    void configureGoalCell(ui::TableViewCell& cell, const fnd::ObjectPtr& goal,
                           ui::ViewController& planner) override;
    void configureHintCell(ui::TableViewCell& cell,
                           const std::shared_ptr<GoalsSectionHintViewModel>& hint) override;
    void configureHeader(ui::HeaderFooterView& header, const GoalsSectionHeaderForm& form) override;
    bool markGoalAsCompleted(BaseProvider& provider, const fnd::ObjectPtr& goal) override;
    fnd::ObjectPtr makeCopyOfGoal(BaseProvider& provider, const fnd::ObjectPtr& goal) override;
    bool deleteGoal(BaseProvider& provider, const fnd::ObjectPtr& goal) override;
    // A new savings goal; whether a goal still waits for its accounts or categories.
    fnd::ObjectPtr createGoal(BaseProvider& provider) override;
    bool needsToSelectItems(const fnd::ObjectPtr& goal) const override;
};

}  // namespace orv
