/*
 * Moves profile files and folders out of the way, giving a quarantined item a numbered name when
 * its own is taken. Links are judged as links and not followed, so what they point to stays
 * untouched.
 */
#include "app/core/storage/ProfileFolderMoves.h"

#include <string>
#include <system_error>
#include <vector>

#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The file manager's code for a destination that exists already.

// Removes the empty folders inside `folder`, deepest first, and then `folder` itself when it
// is empty. Files are never touched.
void removeEmptyFolders(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> folders;
    // The subfolders are collected first, so that nothing is removed while the directory is still
    // being read.
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::error_code typeError;
        if (entry.is_directory(typeError) && !entry.is_symlink(typeError)) {
            folders.push_back(entry.path());
        }
    }
    for (const fs::path& inner : folders) {
        removeEmptyFolders(inner);
    }
    if (fs::is_empty(folder, ec) && !ec) {
        fs::remove(folder, ec);
    }
}

}  // namespace

bool ProfileFolderMoves::moveIfFree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    // Looks at the link itself, so a link whose target is gone still counts as present.
    if (!fs::exists(fs::symlink_status(from, ec))) {
        return false;
    }
    return fnd::FileManager::defaultManager().moveItem(from, to).ok();
}

bool ProfileFolderMoves::quarantine(const fs::path& documents, const fs::path& item) {
    const fs::path folder = documents / kQuarantineFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    const std::string name = item.filename().string();
    fs::path target = folder / name;
    for (int index = 1;; ++index) {
        fnd::Status moved = fnd::FileManager::defaultManager().moveItem(item, target);
        if (moved.ok()) {
            return true;
        }
        // Only a taken name is worth another try; any other error would repeat for every name and
        // the loop would never end. With "Old" and "Old.1" taken, the item lands at "Old.2".
        if (moved.error().code != fnd::kFileWriteFileExistsError) {
            return false;
        }
        target = folder / (name + "." + std::to_string(index));
    }
}

void ProfileFolderMoves::retireFolder(const fs::path& documents, const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) {
        return;
    }
    removeEmptyFolders(folder);
    // A folder that is still there holds something other than empty folders, so it is quarantined
    // whole.
    if (fs::exists(fs::symlink_status(folder, ec))) {
        quarantine(documents, folder);
    }
}

}  // namespace orv
