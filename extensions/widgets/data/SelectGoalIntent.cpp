/*
 * Keeps the chosen goal as a generic intent parameter and casts it back on reading, so an absent
 * parameter or an object of another type reads as null.
 */
#include "extensions/widgets/data/SelectGoalIntent.h"

namespace orv::widgets {

std::shared_ptr<GoalIntent> SelectGoalIntent::goal() const {
    return std::dynamic_pointer_cast<GoalIntent>(parameter(kGoalParameter));
}

void SelectGoalIntent::setGoal(std::shared_ptr<GoalIntent> goal) {
    setParameter(kGoalParameter, std::move(goal));
}

std::shared_ptr<in::Object> SelectGoalIntent::makeParameterObject(const std::string& name) const {
    if (name != kGoalParameter) {
        return nullptr;
    }
    return std::make_shared<GoalIntent>();
}

}  // namespace orv::widgets
