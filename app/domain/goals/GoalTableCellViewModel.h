#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/shared/goals/BudgetArcViewModel.h"
#include "app/shared/goals/ColorType.h"

namespace orv {

class Goal;

// The texts, colour roles and ring of one goal row, computed from the goal's current fields on
// every request (nothing cached). The goal widgets take the same texts for their snapshots.
class GoalTableCellViewModel {
public:
    explicit GoalTableCellViewModel(std::shared_ptr<Goal> goal) : goal_(std::move(goal)) {}

    const std::shared_ptr<Goal>& goal() const { return goal_; }
    void setGoal(std::shared_ptr<Goal> goal) { goal_ = std::move(goal); }

    // The target; for a spending goal "Remaining" or "Overspent".
    std::string totalSumStringForNormalState() const;
    // The amount reached; for a spending goal what is left or the overspending.
    std::string currentSumStringForNormalState() const;
    ColorType currentSumColorTypeForNormalState() const;
    // The current period of a category goal; for a balance goal its achievement date, the
    // new-goal text or its change over the last 30 days.
    std::string subtitleString() const;
    // "paid" for a balance goal that is reached.
    std::optional<std::string> subtitleImageName() const;
    BudgetArcViewModel arcViewModel() const;
    ColorType goalImageTintColorType() const;

    // The localised "NewTitle", every word capitalised.
    static std::string newGoalText();

private:
    std::string amountText(double amount) const;
    std::string periodSubtitle() const;
    std::string balanceSubtitle() const;

    std::shared_ptr<Goal> goal_;
};

}  // namespace orv
