#pragma once

namespace ui {

// Runs the main queue while `seconds` of the installed clock's time pass, also from inside a
// task of the loop (a nested run). A manual clock is moved on by that much, so that what falls
// due meanwhile runs at once; the system clock is waited for. Main thread only.
void runMainLoopFor(double seconds);

}  // namespace ui
