#include "app/domain/backup/BackupFileOperations.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "platform/foundation/UnicodeString.h"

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
    const int code = errno;
    ::close(fd);
    if (!ok) {
        fillError(error, code, path);
    }
    return ok;
}

// The removals asked for and the one thread that carries them out. Never destroyed: the thread
// may still be removing when the process exits, and whatever it leaves is a leftover for the
// next start.
class BackgroundRemovals {
public:
    static BackgroundRemovals& shared() {
        static BackgroundRemovals* instance = new BackgroundRemovals();
        return *instance;
    }

    void add(std::filesystem::path path) {
        std::lock_guard lock(mutex_);
        pending_.push_back(std::move(path));
        ++asked_;
        if (!running_) {
            running_ = true;
            std::thread([this] { run(); }).detach();
        }
        changed_.notify_all();
    }

    void wait() {
        std::unique_lock lock(mutex_);
        const uint64_t until = asked_;
        changed_.wait(lock, [&] { return done_ >= until; });
    }

private:
    void run() {
        std::unique_lock lock(mutex_);
        while (!pending_.empty()) {
            const std::filesystem::path path = std::move(pending_.front());
            pending_.pop_front();
            lock.unlock();
            // A removal the fault handler refuses stays where it is, as after a crash.
            if (BackupFaultPoints::reach("removal.start")) {
                BackupFileOperations::removeItemIfExists(path);
            }
            lock.lock();
            ++done_;
            changed_.notify_all();
        }
        running_ = false;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::filesystem::path> pending_;
    uint64_t asked_ = 0;
    uint64_t done_ = 0;
    bool running_ = false;
};

}  // namespace

bool BackupFileOperations::syncFile(const std::filesystem::path& path, fnd::Error* error) {
    return syncPath(path, O_RDONLY, error);
}

bool BackupFileOperations::syncDirectory(const std::filesystem::path& path, fnd::Error* error) {
    return syncPath(path, O_RDONLY | O_DIRECTORY, error);
}

bool BackupFileOperations::renameItem(const std::filesystem::path& from,
                                      const std::filesystem::path& to, bool noReplace,
                                      fnd::Error* error) {
    int result = 0;
    if (noReplace) {
        result = static_cast<int>(::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD,
                                            to.c_str(), RENAME_NOREPLACE));
        if (result != 0 && (errno == ENOSYS || errno == EINVAL)) {
            // A file system without the flag: look first, then rename.
            std::error_code ec;
            if (std::filesystem::exists(std::filesystem::symlink_status(to, ec))) {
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

namespace {

// Copies the open `source` into a new file at `to` (replacing any file there) and syncs it. With
// `exactly`, the source must give that many bytes, no more and no fewer.
bool copyDescriptorSynced(int source, const std::filesystem::path& from,
                          const std::filesystem::path& to, std::optional<uint64_t> exactly,
                          fnd::Error* error) {
    const int destination = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (destination < 0) {
        fillError(error, errno, to);
        return false;
    }
    std::vector<char> buffer(1 << 20);
    uint64_t copied = 0;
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
        copied += static_cast<uint64_t>(n);
        if (exactly && copied > *exactly) {
            // The file grew while it was copied: not the file that was looked at.
            fillError(error, EFBIG, from);
            ok = false;
            break;
        }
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
    if (ok && exactly && copied != *exactly) {
        fillError(error, EIO, from);
        ok = false;
    }
    if (ok && ::fsync(destination) != 0) {
        fillError(error, errno, to);
        ok = false;
    }
    ::close(destination);
    return ok;
}

}  // namespace

bool BackupFileOperations::copyFileSynced(const std::filesystem::path& from,
                                          const std::filesystem::path& to, fnd::Error* error) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        fillError(error, errno, from);
        return false;
    }
    const bool ok = copyDescriptorSynced(source, from, to, std::nullopt, error);
    ::close(source);
    return ok;
}

bool BackupFileOperations::copyHandedFileSynced(const std::filesystem::path& from,
                                                const std::filesystem::path& to,
                                                uint64_t maximumBytes, fnd::Error* error) {
    // The name itself is looked at, never what a link leads to: a link (to a device, a pipe or
    // any file), a folder, a pipe or a device is refused before anything is opened, so nothing
    // can block or copy without end.
    struct stat named {};
    if (::lstat(from.c_str(), &named) != 0) {
        fillError(error, errno, from);
        return false;
    }
    if (!S_ISREG(named.st_mode)) {
        fillError(error, S_ISLNK(named.st_mode) ? ELOOP : EINVAL, from);
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(named.st_size);
    if (size > maximumBytes) {
        fillError(error, EFBIG, from);
        return false;
    }
    const int source = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (source < 0) {
        fillError(error, errno, from);
        return false;
    }
    // The file opened must be the one looked at, not one put in its place meanwhile.
    struct stat opened {};
    if (::fstat(source, &opened) != 0 || !S_ISREG(opened.st_mode) ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        fillError(error, EINVAL, from);
        ::close(source);
        return false;
    }
    const bool ok = copyDescriptorSynced(source, from, to, size, error);
    ::close(source);
    return ok;
}

bool BackupFileOperations::removeItemIfExists(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    return !ec;
}

void BackupFileOperations::removeItemInBackground(const std::filesystem::path& path) {
    BackgroundRemovals::shared().add(path);
}

void BackupFileOperations::waitForBackgroundRemovals() {
    BackgroundRemovals::shared().wait();
}

std::optional<std::filesystem::path> BackupFileOperations::placeInsideFolder(
    const std::filesystem::path& folder, const std::string& text) {
    namespace fs = std::filesystem;
    if (text.empty() || !fnd::UnicodeString::isValidUtf8(text) ||
        text.find('\0') != std::string::npos || text.find('\\') != std::string::npos) {
        return std::nullopt;
    }
    const fs::path relative(text);
    if (relative.is_absolute() || relative.has_root_path()) {
        return std::nullopt;
    }
    for (const auto& component : relative) {
        if (component == "..") {
            return std::nullopt;
        }
    }
    // After dropping "." and doubled separators the path must still name a file strictly
    // inside the folder: not the folder itself ("." or "a/.") nor a folder ("a/").
    const fs::path normal = relative.lexically_normal();
    if (normal.empty() || normal == "." || !normal.has_filename()) {
        return std::nullopt;
    }
    const fs::path destination = (folder / normal).lexically_normal();
    const fs::path back = destination.lexically_relative(folder.lexically_normal());
    if (back.empty() || back.begin()->string() == "..") {
        return std::nullopt;
    }
    return destination;
}

}  // namespace orv
