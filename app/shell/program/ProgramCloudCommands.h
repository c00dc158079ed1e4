#pragma once

namespace orv {

// The host commands that stand in for the cloud service's account and sync screens
// ("cloud signin EMAIL PASSWORD", "cloud signout", "cloud on", "cloud off", "cloud sync", "cloud status",
// "cloud share PROFILE", "cloud accept CODE PROFILE", "cloud exclude USER PROFILE",
// "cloud devices"; see docs/headless.md). Each answers "error: the
// cloud service is not configured" while the program runs without the cloud services.
void registerCloudCommands();

}  // namespace orv
