/*
 * Answers the request for selectable goals from the shared suite: it loads the goals, checks
 * access for the first goal's profile and hands the completion either nothing or one option per
 * goal.
 */
#include "extensions/widgets/data/IntentHandler.h"

#include "extensions/widgets/data/GoalsWidgetDataProvider.h"

namespace orv::widgets {

void IntentHandler::provideGoalOptionsCollection(const SelectGoalIntent&,
                                                 const OptionsCompletion& completion) {
    // Without a receiver there is no one to answer, so the suite is not read.
    if (!completion) {
        return;
    }
    auto provider = GoalsWidgetDataProvider::make();
    // Without a provider the list is empty, and the empty test below then short-circuits before
    // the provider is dereferenced.
    const std::vector<GoalWidgetModel> goals =
        provider ? provider->loadGoals() : std::vector<GoalWidgetModel>{};
    // Every goal of the list belongs to the profile that was open when they were written.
    if (goals.empty() || !provider->isAccessGranted(goals.front().profileId)) {
        completion(nullptr, std::nullopt);
        return;
    }
    std::vector<std::shared_ptr<GoalIntent>> options;
    options.reserve(goals.size());
    for (const GoalWidgetModel& goal : goals) {
        auto option = std::make_shared<GoalIntent>(goal.identifier, goal.name);
        option->setProfileId(goal.profileId);
        options.push_back(std::move(option));
    }
    completion(std::make_shared<in::ObjectCollection<GoalIntent>>(std::move(options)),
               std::nullopt);
}

}  // namespace orv::widgets
