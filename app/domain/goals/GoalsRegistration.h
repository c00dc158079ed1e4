#pragma once

namespace orv {

// The goals' start-up: declares Goal and GoalStorageModel, registers their logics, and hands
// the report engine its goal periods and categories.
void registerGoals();

// The goal rows: the row class made from its layout, and the planner's goals section. Runs
// after the UI kit's cells and the planner have registered theirs.
void registerGoalRows();

}  // namespace orv
