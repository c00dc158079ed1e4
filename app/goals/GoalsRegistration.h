#pragma once

namespace orv {

// The goals' start-up: declares Goal and GoalStorageModel, registers their logics, and hands
// the report engine its goal periods and categories.
void registerGoals();

}  // namespace orv
