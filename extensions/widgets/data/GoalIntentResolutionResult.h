#pragma once

#include <memory>
#include <vector>

#include "extensions/widgets/data/GoalIntent.h"
#include "platform/intents/ObjectResolutionResult.h"

namespace orv::widgets {

// How the intent's "goal" was settled. Only the typed forms are offered: a goal is never
// resolved to an object of another type.
class GoalIntentResolutionResult : public in::ObjectResolutionResult {
public:
    static std::shared_ptr<GoalIntentResolutionResult> successWithResolvedGoalIntent(
        std::shared_ptr<GoalIntent> resolved);
    static std::shared_ptr<GoalIntentResolutionResult> disambiguationWithGoalIntentsToDisambiguate(
        std::vector<std::shared_ptr<GoalIntent>> goals);
    static std::shared_ptr<GoalIntentResolutionResult> confirmationRequiredWithGoalIntentToConfirm(
        std::shared_ptr<GoalIntent> goal);

    static std::shared_ptr<ObjectResolutionResult> successWithResolvedObject(
        std::shared_ptr<in::Object>) = delete;
    static std::shared_ptr<ObjectResolutionResult> disambiguationWithObjectsToDisambiguate(
        std::vector<std::shared_ptr<in::Object>>) = delete;
    static std::shared_ptr<ObjectResolutionResult> confirmationRequiredWithObjectToConfirm(
        std::shared_ptr<in::Object>) = delete;

    // The settled goals, in order.
    std::vector<std::shared_ptr<GoalIntent>> goals() const;

private:
    GoalIntentResolutionResult(Kind kind, std::vector<std::shared_ptr<in::Object>> objects)
        : ObjectResolutionResult(kind, std::move(objects)) {}
};

}  // namespace orv::widgets
