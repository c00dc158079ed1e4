/*
 * Replaces and reads whole files through plain POSIX calls. A write fills a randomly named
 * sibling, syncs it, and only then renames it to the target, so whoever opens the path gets the
 * old bytes or the new ones. Until that rename succeeds the target is untouched, and a step that
 * fails after the sibling was created unlinks it before throwing. Reading opens the file once and
 * loops to its end.
 */
#include "server/store/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "server/store/Digest.h"

namespace orvc {

namespace atomic_file_detail {

[[noreturn]] void failWith(const std::string& what, const std::filesystem::path& path) {
    throw std::runtime_error(what + " " + path.string() + ": " + std::strerror(errno));
}

}  // namespace atomic_file_detail

void writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode) {
    using atomic_file_detail::failWith;
    // A bare "a.txt" has no parent path, so "." stands in. The sibling shares the target's folder
    // because rename cannot cross file systems.
    const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::create_directories(folder);
    std::string name = ".";
    // Six random bytes become 12 hex digits, which keeps simultaneous writers of one path on
    // separate siblings; O_EXCL below refuses a name already taken.
    name.append(path.filename().string()).append(".").append(hexLower(randomBytes(6))).append(".tmp");
    const auto temporary = folder / name;
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        failWith("cannot create", temporary);
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            failWith("cannot write", temporary);
        }
        written += static_cast<size_t>(n);
    }
    // The umask can strip bits from the mode given to open, so fchmod sets it exactly. The sync
    // must precede the rename, or a crash could leave the target's name on incomplete data.
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) {
        ::close(fd);
        ::unlink(temporary.c_str());
        failWith("cannot flush", temporary);
    }
    ::close(fd);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        failWith("cannot replace", path);
    }
    // The rename is a change to the folder, which needs its own sync. The target is already
    // replaced here, so a failure is not reported.
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path) {
    // One open decides: a file that is not there is none, any other failure an error. (A
    // check after a failed open could find the file made meanwhile and call it unreadable.)
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw std::runtime_error("cannot read " + path.string());
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        // A folder can be opened read-only, but reading it fails with EISDIR and so ends in the
        // throw below.
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0) {
            text.append(buffer, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            throw std::runtime_error("cannot read " + path.string());
        }
    }
    ::close(fd);
    return text;
}

}  // namespace orvc
