#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

// The durable file steps the backups build on: a rename is only trusted once the file and the
// folder that holds the new name have reached the disk.
class BackupFileOperations {
public:
    BackupFileOperations() = delete;

    // fsync of a file, or of a folder (which makes renames inside it durable).
    static bool syncFile(const std::filesystem::path& path, fnd::Error* error = nullptr);
    static bool syncDirectory(const std::filesystem::path& path, fnd::Error* error = nullptr);
    // rename(2); fails with EXDEV across volumes. With `noReplace`, an existing target fails.
    static bool renameItem(const std::filesystem::path& from, const std::filesystem::path& to,
                           bool noReplace, fnd::Error* error = nullptr);
    // Copies a file's bytes to a new file (replacing any file there) and syncs it.
    static bool copyFileSynced(const std::filesystem::path& from, const std::filesystem::path& to,
                               fnd::Error* error = nullptr);
    // The same for a file handed over from outside: `from` itself must be a regular file (not a
    // link, a folder, a pipe or a device) of at most `maximumBytes`, and must stay the size it
    // had when looked at while it is copied.
    static bool copyHandedFileSynced(const std::filesystem::path& from,
                                     const std::filesystem::path& to, uint64_t maximumBytes,
                                     fnd::Error* error = nullptr);
    // Removes a file or a whole folder; true also when nothing was there.
    static bool removeItemIfExists(const std::filesystem::path& path);
    // The place inside `folder` of a path another device sent, relative to it; none when the
    // path is empty, absolute, has a ".." component, holds NUL or a backslash, is not UTF-8, or
    // does not name a file strictly inside the folder.
    static std::optional<std::filesystem::path> placeInsideFolder(
        const std::filesystem::path& folder, const std::string& relativePath);
    // Removes a file or a whole folder on a thread of its own, one removal after another in the
    // order asked, so that the caller does not wait for the disk. The caller must have renamed
    // the item to a name nothing else uses: an interrupted removal leaves it to be found again
    // (BackupRecovery removes such leftovers at the next start).
    static void removeItemInBackground(const std::filesystem::path& path);
    // Returns once every removal asked for before the call has ended.
    static void waitForBackgroundRemovals();
};

}  // namespace orv
