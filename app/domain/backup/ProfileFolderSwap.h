#pragma once

#include <filesystem>
#include <optional>

#include "platform/foundation/Error.h"

namespace orv {

// Replacing a profile folder as a whole from files gathered elsewhere, as a restore does, so
// that BackupRecovery finishes or undoes a swap a crash cut off: a new empty folder beside the
// profile folder under the restore's staging name, filled by the caller, then put in place by
// renames (the profile folder aside under the restore's aside name, the staging folder in, the
// parent synced, the old folder renamed to the restore's old name and removed in the
// background). Its fault points are "profileSwap.aside", "profileSwap.in",
// "profileSwap.synced" and "profileSwap.old".
class ProfileFolderSwap {
public:
    ProfileFolderSwap() = delete;

    // "<folder>.restore-staging-<UUID>" beside the profile folder, made empty; none (with the
    // error) when it cannot be made.
    static std::optional<std::filesystem::path> makeStagingFolder(
        const std::filesystem::path& profileFolder, fnd::Error* error);
    // The staging name beside the profile folder, not made: a restore unpacks into it.
    static std::filesystem::path stagingFolderPath(const std::filesystem::path& profileFolder);
    // Flushes the staged tree, then swaps it in. A failure leaves the profile folder as it was
    // (a folder set aside goes back) and removes the staging folder.
    static bool swap(const std::filesystem::path& stagingFolder,
                     const std::filesystem::path& profileFolder, fnd::Error* error);
    // fsync of every file and folder of a tree, the tree's own folder last.
    static bool syncTree(const std::filesystem::path& folder, fnd::Error* error);
};

}  // namespace orv
