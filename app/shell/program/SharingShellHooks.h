#pragma once

namespace orv {

// The sharing screens in the program: their layouts, the profile screen's share row opening
// the members screen, and the shell reopening a profile after the open one was left.
void registerSharingShellHooks();

}  // namespace orv
