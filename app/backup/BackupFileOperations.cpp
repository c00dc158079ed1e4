/*
 * Wraps POSIX and std::filesystem calls that flush, copy, rename and delete files. Failure is
 * reported as false, and all operations but the removal can also fill the caller's optional error
 * from errno and a path. No state is kept between calls. The copy flushes the content it wrote,
 * but neither it nor the rename flushes the parent directory, so a caller that needs the new name
 * to survive a crash syncs that directory afterwards.
 */
#include "app/backup/BackupFileOperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <system_error>
#include <vector>

#include "app/backup/BackupErrors.h"

namespace orv {
namespace {

void fillError(fnd::Error* out, int code, const std::filesystem::path& path) {
    if (out) {
        *out = backupSystemError(code, path);
    }
}

bool syncPath(const std::filesystem::path& path, int flags, fnd::Error* error) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) {
        fillError(error, errno, path);
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    // Saved before close, which may overwrite errno; the value has meaning only when fsync failed.
    const int code = errno;
    ::close(fd);
    if (!ok) {
        fillError(error, code, path);
    }
    return ok;
}

}  // namespace

bool BackupFileOperations::syncFile(const std::filesystem::path& path, fnd::Error* error) {
    return syncPath(path, O_RDONLY, error);
}

bool BackupFileOperations::syncDirectory(const std::filesystem::path& path, fnd::Error* error) {
    // O_DIRECTORY makes open fail with ENOTDIR when the path is something other than a directory.
    return syncPath(path, O_RDONLY | O_DIRECTORY, error);
}

bool BackupFileOperations::renameItem(const std::filesystem::path& from,
                                      const std::filesystem::path& to, bool noReplace,
                                      fnd::Error* error) {
    int result = 0;
    if (noReplace) {
        // With RENAME_NOREPLACE the kernel checks and renames in one step, failing with EEXIST
        // when the target exists.
        result = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD,
                                            to.c_str(), RENAME_NOREPLACE));
        if (result != 0 && (errno == ENOSYS || errno == EINVAL)) {
            // A file system without the flag: look first, then rename.
            std::error_code ec;
            // symlink_status does not follow links, so a dangling link at the target still counts
            // as an existing item.
            if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
                // Set by hand so that the shared failure path below reports the same code the
                // kernel would have given.
                errno = EEXIST;
                result = -1;
            } else {
                result = ::rename(from.c_str(), to.c_str());
            }
        }
    } else {
        result = ::rename(from.c_str(), to.c_str());
    }
    if (result != 0) {
        fillError(error, errno, to);
        return false;
    }
    return true;
}

bool BackupFileOperations::copyFileSynced(const std::filesystem::path& from,
                                          const std::filesystem::path& to, fnd::Error* error) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        fillError(error, errno, from);
        return false;
    }
    // Mode 0600 applies only when the file is created; an existing one is emptied and keeps its
    // permissions.
    const int destination = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (destination < 0) {
        fillError(error, errno, to);
        ::close(source);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    bool ok = true;
    while (ok) {
        const ssize_t n = ::read(source, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            fillError(error, errno, from);
            ok = false;
            break;
        }
        if (n == 0) {
            break;
        }
        // A write may take fewer bytes than asked: if 1,048,576 were read and 1,000,000 written,
        // the next pass sends the remaining 48,576.
        ssize_t done = 0;
        while (done < n) {
            const ssize_t w =
                ::write(destination, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w < 0) {
                fillError(error, errno, to);
                ok = false;
                break;
            }
            done += w;
        }
    }
    if (ok && ::fsync(destination) != 0) {
        fillError(error, errno, to);
        ok = false;
    }
    ::close(source);
    ::close(destination);
    return ok;
}

bool BackupFileOperations::removeItemIfExists(const std::filesystem::path& path) {
    std::error_code ec;
    // A directory goes with its contents, and a missing path is no error, so it yields true.
    std::filesystem::remove_all(path, ec);
    return !ec;
}

}  // namespace orv
