/*
 * Swaps a staged folder into a profile's place by renames inside one parent folder, so no file is
 * copied. A caller gets a staging path, fills that folder and passes it to swap, which flushes the
 * tree, moves the present folder aside, moves the staged one in and disposes of the old one. The
 * steps keep their state in folder names on disk, not in memory. Failures up to the rename that
 * puts the new folder in place are returned to the caller; after it the swap counts as done.
 */
#include "app/domain/backup/ProfileFolderSwap.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>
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

// Threads that flush a staged tree's files.
constexpr size_t kSyncThreads = 8;

// A caller may pass a null error, in which case the code and path are dropped.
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
    // Normalizing keeps a trailing slash, so "/data/P1/" has an empty filename and is refused, as
    // is a bare "P1", which has no parent.
    if (folder.filename().empty() || parent.empty()) {
        profile_folder_swap::fail(error, EINVAL, folder);
        return std::nullopt;
    }
    const fs::path staging = stagingFolderPath(folder);
    std::error_code ec;
    fs::create_directories(parent, ec);
    // create_directory returns false without setting ec when the folder already exists. That case
    // is reported as EEXIST, so a folder with old contents is not taken for an empty one.
    if (ec || !fs::create_directory(staging, ec) || ec) {
        profile_folder_swap::fail(error, ec ? ec.value() : EEXIST, staging);
        return std::nullopt;
    }
    return staging;
}

bool ProfileFolderSwap::syncTree(const fs::path& folder, fnd::Error* error) {
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    std::error_code ec;
    // If the folder cannot be opened, ec is set and the body does not run; an error while
    // advancing also ends the loop. Both are reported by the check after it.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        // The type is that of the entry itself, so symbolic links and special files land in
        // neither list.
        const auto type = it->symlink_status(ec).type();
        if (ec) {
            break;
        }
        if (type == fs::file_type::directory) {
            // A folder is listed before what lies inside it, and the reverse walk further down
            // relies on this order.
            folders.push_back(it->path());
        } else if (type == fs::file_type::regular) {
            files.push_back(it->path());
        }
    }
    if (ec) {
        profile_folder_swap::fail(error, ec.value(), folder);
        return false;
    }
    // Every file's writing starts before any flush waits, and a few threads flush: the disk
    // takes the files as one stream instead of waiting once a file.
    for (const fs::path& file : files) {
        // This pass only starts the writing and waits for nothing, so a file that cannot be opened
        // is passed over here. The syncFile calls below decide the result.
        const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (descriptor >= 0) {
            ::sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
            ::close(descriptor);
        }
    }
    std::mutex failureMutex;
    std::optional<fnd::Error> failure;
    std::atomic<size_t> next{0};
    const auto flush = [&] {
        // The shared counter hands each index to one thread only.
        for (size_t i = next++; i < files.size(); i = next++) {
            fnd::Error flushError;
            if (!BackupFileOperations::syncFile(files[i], &flushError)) {
                std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = flushError;
                }
                // Moving the counter to the end makes the other threads stop after the file they
                // are on. Only the first failure is kept.
                next = files.size();
                return;
            }
        }
    };
    {
        // The calling thread counts as one: 3 files give 2 workers plus this thread, 100 files
        // give 7 plus this thread, and no files give just this thread, whose flush returns at
        // once.
        const size_t threads = std::clamp<size_t>(files.size(), 1, profile_folder_swap::kSyncThreads);
        std::vector<std::jthread> workers;
        for (size_t i = 1; i < threads; ++i) {
            workers.emplace_back(flush);
        }
        flush();
    }
    // The workers were joined when the block above closed, so failure can be read without the
    // lock.
    if (failure) {
        if (error) {
            *error = *failure;
        }
        return false;
    }
    // The folders deepest first, so that the names inside each last before it does; the
    // tree's own folder last.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        if (!BackupFileOperations::syncDirectory(*it, error)) {
            return false;
        }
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
        // With an empty name syncTree was not called, so the error has to be set here; otherwise
        // syncTree has already filled it.
        if (name.empty()) {
            profile_folder_swap::fail(error, EINVAL, target);
        }
        BackupFileOperations::removeItemIfExists(stagingFolder);
        return false;
    }
    const fs::path aside = parent / (name + OVProfileBackuper::kAsideSuffix);
    // The aside name has no UUID, so a folder left from an earlier swap would hold the name needed
    // now.
    BackupFileOperations::removeItemIfExists(aside);
    std::error_code ec;
    // A profile folder that does not exist yet is no failure: the aside step is skipped and the
    // staged folder takes the name.
    const bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    fnd::Error moveError;
    bool moved = true;
    if (hadTarget && (!FaultPoints::reach("profileSwap.aside") ||
                      !BackupFileOperations::renameItem(target, aside, true, &moveError))) {
        moved = false;
    }
    if (moved && (!FaultPoints::reach("profileSwap.in") ||
                  !BackupFileOperations::renameItem(stagingFolder, target, true, &moveError))) {
        // The old folder goes back under its name. The error of the failed rename is kept, since
        // this call is given none to fill.
        if (hadTarget) {
            BackupFileOperations::renameItem(aside, target, true);
        }
        moved = false;
    }
    if (!moved) {
        // A fault point that returns false stops the step before any rename has filled moveError,
        // so EIO stands in for it.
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
        // This rename frees the fixed aside name at once, while the slow deletion goes on under a
        // unique one.
        const fs::path old = parent / (name + OVProfileBackuper::kOldMarker + fnd::makeUUIDString());
        if (FaultPoints::reach("profileSwap.old") &&
            BackupFileOperations::renameItem(aside, old, true)) {
            // If the rename did not happen, the aside folder is deleted right here instead. A
            // failure of that is only logged, because the new profile is already in place.
            BackupFileOperations::removeItemInBackground(old);
        } else if (!BackupFileOperations::removeItemIfExists(aside)) {
            OV_LOG_WARN("ProfileFolderSwap: Failed to remove profile folder '" + aside.string() +
                        "'");
        }
    }
    return true;
}

}  // namespace orv
