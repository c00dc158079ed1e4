#pragma once

namespace orv {

// The sharing screens in the program: their layouts, the profile screen's share row opening
// the members screen, and the shell reopening a profile after the open one was left; the sync
// settings with their device-to-device button, which opens the browser of nearby devices once
// the program's device-to-device sync is registered (before this is called).
void registerSharingShellHooks();

}  // namespace orv
