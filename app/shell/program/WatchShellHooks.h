#pragma once

namespace orv {

// The watch exchange in the program: its data controller started by the launch (ShellHooks::watch),
// its waits for an open profile through the application delegate, the reminders' actions of the
// open profile, the application's state and the device idiom. Once, at start-up, on the main
// thread.
void registerWatchShellHooks();

// The settings environment's updateApplicationContextIfNeeded: the data controller refreshes the
// watch's context (none on a device that is not a phone).
void updateWatchApplicationContextIfNeeded();

}  // namespace orv
