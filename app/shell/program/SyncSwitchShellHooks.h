#pragma once

namespace orv {

// The sync-service switch (`OVCloudSyncManager`) as the program's hooks read it: the switch is
// given the process's iCloud manager and the cloud service's engine, and from then on every
// hook that asks for the active service or for sharing answers from it: the records' profile
// sharing, the account store's user key of a shared profile, the backups' invited profiles,
// the profile screens' service, invited profiles and sharing line, the More menu's service
// name and the settings' `isCurrentProfileShared`. Once, at start-up, on the main thread, after
// the iCloud hooks are registered.
void registerSyncSwitchShellHooks();

}  // namespace orv
