#pragma once

#include <filesystem>

namespace orv {

// The start-up step of the backups, run before any profile opens: finishes or undoes a restore
// that a crash interrupted and removes what unfinished work left behind.
//
// In the documents folder: a profile folder set aside by a restore goes back when the profile's
// folder is missing (the crash came before the restored one was renamed in) and is deleted
// otherwise (the restored folder is in place); staging folders of restores, old folders whose
// deletion after a restore was cut off, hidden partial copies of backups and hidden copies of
// opened backups not yet checked (".import-<UUID>") are deleted. In the temporary folder: the
// backups' work folders.
class BackupRecovery {
public:
    BackupRecovery() = delete;

    static void recoverInterruptedWork();
    static void recoverInterruptedWorkInFolder(const std::filesystem::path& documents,
                                               const std::filesystem::path& temporary);
};

}  // namespace orv
