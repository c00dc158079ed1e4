#pragma once

#include <functional>
#include <memory>

#include "extensions/widgets/data/GoalIntent.h"
#include "extensions/widgets/data/GoalIntentResolutionResult.h"
#include "extensions/widgets/data/SelectGoalIntent.h"
#include "extensions/widgets/data/SelectGoalIntentResponse.h"
#include "platform/foundation/Error.h"
#include "platform/intents/ObjectCollection.h"

namespace orv::widgets {

// What answers the goal-selection intent. Only the list of options is required; running,
// confirming and a default goal are optional and not offered by default.
class SelectGoalIntentHandling {
public:
    using OptionsCompletion = std::function<void(
        std::shared_ptr<in::ObjectCollection<GoalIntent>>, std::optional<fnd::Error>)>;
    using ResponseCompletion = std::function<void(std::shared_ptr<SelectGoalIntentResponse>)>;

    virtual ~SelectGoalIntentHandling() = default;

    // The goals the user can choose from when editing a widget.
    virtual void provideGoalOptionsCollection(const SelectGoalIntent& intent,
                                              const OptionsCompletion& completion) = 0;

    // Whether the optional operations below are implemented.
    virtual bool handlesSelectGoal() const { return false; }
    virtual void handle(const SelectGoalIntent&, const ResponseCompletion&) {}
    virtual void confirm(const SelectGoalIntent&, const ResponseCompletion&) {}
    virtual std::shared_ptr<GoalIntent> defaultGoal(const SelectGoalIntent&) { return nullptr; }
};

}  // namespace orv::widgets
