/*
 * Finds, prepares and uses the local sockets by which processes of one user reach each other. A
 * folder and a hashed name make up a path, ensurePrivateFolder readies the folder, and the last
 * two functions connect and write. Nothing is kept between calls, and the caller owns and closes
 * the descriptor it gets.
 */
#include "platform/foundation/LocalSocket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fnd {

std::filesystem::path runtimeSocketFolder() {
    // A relative value is passed over, so the folder does not hang on the working directory.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        return std::filesystem::path(runtime) / "orvane";
    }
    return std::filesystem::path("/tmp") / ("orvane-" + std::to_string(::geteuid()));
}

std::string dataFolderSocketName(const std::filesystem::path& dataFolder) {
    std::error_code ignored;
    // Spellings such as a/../b and b should hash alike, so dots and links are resolved first.
    const auto absolute =
        std::filesystem::weakly_canonical(std::filesystem::absolute(dataFolder, ignored), ignored);
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : absolute.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return name;
}

bool ensurePrivateFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = "the socket folder cannot be made: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat status {};
    // lstat looks at the entry itself, so a link fails S_ISDIR even when it leads to a folder of
    // this user.
    if (::lstat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        if (error) *error = "the socket folder " + folder.string() + " is not a folder of this user";
        return false;
    }
    // Mode 0755 leaves 055 under the mask and is narrowed; 0700 leaves 0 and skips chmod.
    if ((status.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        if (error) *error = "the socket folder's mode cannot be narrowed";
        return false;
    }
    return true;
}

int connectToUnixSocket(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    // One byte of sun_path must stay for the terminator that memcpy copies too.
    if (text.size() >= sizeof address.sun_path) return -1;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        // close may overwrite the errno that tells why connect failed.
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool sendAllBytes(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        // A send may be partial: 4 of 10 bytes taken leaves 6 for the next round.
        const ssize_t n = ::send(fd, bytes, length, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace fnd
