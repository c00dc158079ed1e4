#pragma once

namespace orv {

// Registers the sharing screens' layouts and their registry ids under "OVCSyncSharing" (called
// by the program at start-up and by the tests; a second call does nothing).
void registerSyncSharingScreens();

}  // namespace orv
