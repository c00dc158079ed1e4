#pragma once

#include <filesystem>

namespace orv {

// File moves of the documents folder when the profile list reorganises it and when a profile
// folder is hidden. Nothing here deletes what it did not move: an item that cannot go where it
// belongs goes to the quarantine folder, where the user or support can still find it.
class ProfileFolderMoves {
public:
    ProfileFolderMoves() = delete;

    // The folder inside the documents folder that holds what was set aside.
    static constexpr const char* kQuarantineFolderName = ".Quarantine";

    // Moves `from` to `to` unless an entry of that name exists already (also one that appears
    // meanwhile: the rename itself refuses to replace). False when nothing moved.
    static bool moveIfFree(const std::filesystem::path& from, const std::filesystem::path& to);

    // Moves `item` into the quarantine folder of `documents` under its own name, or under
    // "<name>.1", "<name>.2", ... when that is taken. False when it could not be moved.
    static bool quarantine(const std::filesystem::path& documents,
                           const std::filesystem::path& item);

    // Ends a folder of an older layout whose content has been moved on: removed when only empty
    // folders are left in it, otherwise quarantined with whatever stayed behind (entries of a
    // kind that had no place to go, names that were taken).
    static void retireFolder(const std::filesystem::path& documents,
                             const std::filesystem::path& folder);
};

}  // namespace orv
