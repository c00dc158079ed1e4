#pragma once

#include <memory>

#include "extensions/widgets/data/GoalIntent.h"
#include "platform/intents/Intent.h"

namespace orv::widgets {

// The goal widget's configuration: the one parameter "goal", absent until the user chooses.
class SelectGoalIntent : public in::Intent {
public:
    static constexpr const char* kGoalParameter = "goal";

    std::shared_ptr<GoalIntent> goal() const;
    void setGoal(std::shared_ptr<GoalIntent> goal);

protected:
    std::shared_ptr<in::Object> makeParameterObject(const std::string& name) const override;
};

}  // namespace orv::widgets
