#pragma once

namespace ui::testing {

// Runs every main-queue task that is ready, including the windows' layout
// passes and animation completions; answers how many ran.
int runUntilIdle();

// Moves the installed manual clock (see EnvironmentScope) on by `seconds`,
// which queues the delayed tasks that fall due, then runs until idle. Tasks
// those tasks schedule count from the new time: advance in steps to follow a
// chain of delays.
void advance(double seconds);

}  // namespace ui::testing
