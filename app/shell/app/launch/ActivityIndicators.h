#pragma once

namespace orv {

// The status bar's network indicator and the count of running sync activities, callable from
// any thread: each moves its work to the main queue (at once when called there, for the two
// network ones).

// Shows or hides the application's network activity indicator.
void showNetworkActivityIndicator();
void hideNetworkActivityIndicator();

// One more or one less running sync activity on the application delegate's
// indicatorShowSyncRun (never below 0); its iCloud indicator delegate is told after each change.
void beginSyncActivity();
void endSyncActivity();

}  // namespace orv
