/*
 * Builds the typed resolution results on the general object result and gives their goals back with
 * their own type.
 */
#include "extensions/widgets/data/GoalIntentResolutionResult.h"

namespace orv::widgets {

std::shared_ptr<GoalIntentResolutionResult>
GoalIntentResolutionResult::successWithResolvedGoalIntent(std::shared_ptr<GoalIntent> resolved) {
    // The constructor is private, so std::make_shared could not reach it and the object is made
    // with new.
    return std::shared_ptr<GoalIntentResolutionResult>(
        new GoalIntentResolutionResult(Kind::success, {std::move(resolved)}));
}

std::shared_ptr<GoalIntentResolutionResult>
GoalIntentResolutionResult::disambiguationWithGoalIntentsToDisambiguate(
    std::vector<std::shared_ptr<GoalIntent>> goals) {
    // The range constructor converts each pointer to the base type; the goals themselves are
    // shared, not copied.
    return std::shared_ptr<GoalIntentResolutionResult>(new GoalIntentResolutionResult(
        Kind::disambiguation,
        std::vector<std::shared_ptr<in::Object>>(goals.begin(), goals.end())));
}

std::shared_ptr<GoalIntentResolutionResult>
GoalIntentResolutionResult::confirmationRequiredWithGoalIntentToConfirm(
    std::shared_ptr<GoalIntent> goal) {
    return std::shared_ptr<GoalIntentResolutionResult>(
        new GoalIntentResolutionResult(Kind::confirmationRequired, {std::move(goal)}));
}

std::vector<std::shared_ptr<GoalIntent>> GoalIntentResolutionResult::goals() const {
    std::vector<std::shared_ptr<GoalIntent>> typed;
    for (const auto& object : objects()) {
        // The factories here store only goals, so the cast restores their type; count and order
        // stay the same.
        typed.push_back(std::dynamic_pointer_cast<GoalIntent>(object));
    }
    return typed;
}

}  // namespace orv::widgets
