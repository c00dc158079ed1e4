#include "app/domain/backup/ProfileFolderSwap.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "platform/foundation/UUID.h"

namespace fs = std::filesystem;

namespace orv {
namespace profile_folder_swap {

void fail(fnd::Error* error, int code, const fs::path& path) {
    if (error) {
        *error = backupSystemError(code, path);
    }
}

}  // namespace profile_folder_swap

fs::path ProfileFolderSwap::stagingFolderPath(const fs::path& profileFolder) {
    const fs::path folder = profileFolder.lexically_normal();
    return folder.parent_path() / (folder.filename().string() + OVProfileBackuper::kStagingMarker +
                                   fnd::makeUUIDString());
}

std::optional<fs::path> ProfileFolderSwap::makeStagingFolder(const fs::path& profileFolder,
                                                             fnd::Error* error) {
    const fs::path folder = profileFolder.lexically_normal();
    const fs::path parent = folder.parent_path();
    if (folder.filename().empty() || parent.empty()) {
        profile_folder_swap::fail(error, EINVAL, folder);
        return std::nullopt;
    }
    const fs::path staging = stagingFolderPath(folder);
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec || !fs::create_directory(staging, ec) || ec) {
        profile_folder_swap::fail(error, ec ? ec.value() : EEXIST, staging);
        return std::nullopt;
    }
    return staging;
}

bool ProfileFolderSwap::syncTree(const fs::path& folder, fnd::Error* error) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const auto type = it->symlink_status(ec).type();
        if (ec) {
            break;
        }
        if (type == fs::file_type::directory) {
            if (!BackupFileOperations::syncDirectory(it->path(), error)) {
                return false;
            }
        } else if (type == fs::file_type::regular) {
            if (!BackupFileOperations::syncFile(it->path(), error)) {
                return false;
            }
        }
    }
    if (ec) {
        profile_folder_swap::fail(error, ec.value(), folder);
        return false;
    }
    return BackupFileOperations::syncDirectory(folder, error);
}

bool ProfileFolderSwap::swap(const fs::path& stagingFolder, const fs::path& profileFolder,
                             fnd::Error* error) {
    const fs::path target = profileFolder.lexically_normal();
    const fs::path parent = target.parent_path();
    const std::string name = target.filename().string();
    // Everything staged reaches the disk before the renames make it the profile.
    if (name.empty() || !syncTree(stagingFolder, error)) {
        if (name.empty()) {
            profile_folder_swap::fail(error, EINVAL, target);
        }
        BackupFileOperations::removeItemIfExists(stagingFolder);
        return false;
    }
    const fs::path aside = parent / (name + OVProfileBackuper::kAsideSuffix);
    BackupFileOperations::removeItemIfExists(aside);
    std::error_code ec;
    const bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    fnd::Error moveError;
    bool moved = true;
    if (hadTarget && (!FaultPoints::reach("profileSwap.aside") ||
                      !BackupFileOperations::renameItem(target, aside, true, &moveError))) {
        moved = false;
    }
    if (moved && (!FaultPoints::reach("profileSwap.in") ||
                  !BackupFileOperations::renameItem(stagingFolder, target, true, &moveError))) {
        if (hadTarget) {
            BackupFileOperations::renameItem(aside, target, true);
        }
        moved = false;
    }
    if (!moved) {
        if (moveError.domain.empty()) {
            moveError = backupSystemError(EIO, target);
        }
        if (error) {
            *error = moveError;
        }
        BackupFileOperations::removeItemIfExists(stagingFolder);
        BackupFileOperations::syncDirectory(parent);
        return false;
    }
    BackupFileOperations::syncDirectory(parent);
    // The old folder goes under a name of its own, removed in the background; a crash before
    // that leaves the aside folder, which the start-up step removes (the new folder is in place).
    if (hadTarget && FaultPoints::reach("profileSwap.synced")) {
        const fs::path old = parent / (name + OVProfileBackuper::kOldMarker + fnd::makeUUIDString());
        if (FaultPoints::reach("profileSwap.old") &&
            BackupFileOperations::renameItem(aside, old, true)) {
            BackupFileOperations::removeItemInBackground(old);
        } else if (!BackupFileOperations::removeItemIfExists(aside)) {
            OV_LOG_WARN("ProfileFolderSwap: Failed to remove profile folder '" + aside.string() +
                        "'");
        }
    }
    return true;
}

}  // namespace orv
