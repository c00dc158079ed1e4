#pragma once

namespace orv {

// Registers the analytics as the shell's analytics hook: at launch the Pinpoint system with
// the account session and the widgets' source (handed to the goal widgets' data manager on the
// first resign-active), after each profile opening the sync, online-banking, other and goal
// sources, and the submission in the background task; and as the report screens' and the
// tablet planner's report-opened event.
void registerAnalyticsShellHooks();

}  // namespace orv
