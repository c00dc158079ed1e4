#pragma once

#include <string>

#include "app/shared/goals/GoalType.h"

namespace orv {

// The localised title of a goal type: the type items of the goal editor, the goal report's
// title, the title of a balance goal without a name.
class GoalTypeStringRepresenter {
public:
    explicit GoalTypeStringRepresenter(GoalType itemType) : itemType_(itemType) {}

    GoalType itemType() const { return itemType_; }
    std::string description() const;

private:
    GoalType itemType_;
};

}  // namespace orv
