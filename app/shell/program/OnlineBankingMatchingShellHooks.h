#pragma once

namespace orv {

// Paying a planned transaction of an online-banking account in the program: the matching
// list's layout, the session and configuration the list's refresh uses, and the planner's two
// pay actions starting the matching flow (presented over the planner, kept until it ends), and
// the account editor's list of the provider's duplicates (a flow per editor, kept while it lives).
// Once, at start-up, on the main thread, after registerOnlineBankingFlowShellHooks.
void registerOnlineBankingMatchingShellHooks();

}  // namespace orv
