#pragma once

namespace orv {

// The transfer from older editions in the program: ShellHooks::dataTransfer makes an
// OVExternalAppDataManager over the shared profile list and backup store, told to reopen or
// reload the profile through the application delegate. Once, at start-up, on the main thread.
void registerTransferShellHooks();

}  // namespace orv
