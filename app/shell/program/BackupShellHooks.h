#pragma once

namespace orv {

// Opened backup files in the program: ShellHooks::backupImport hands a file URL ("file:///…",
// percent-encoded) or a plain path to Backuper::importBackupFromURL. Once, at start-up.
void registerBackupShellHooks();

}  // namespace orv
