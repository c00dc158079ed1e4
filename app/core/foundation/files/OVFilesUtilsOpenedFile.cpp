// Copying a file handed to the application into its documents folder (OVFilesUtils).

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/URLComponents.h"

namespace orv {
namespace opened_file {

constexpr const char* kErrorDomain = "OVFilesUtils";
// Opened files are named by their last path component; this one stands in for a name that has
// nothing left once made safe.
constexpr const char* kFallbackFileName = "Imported file";
constexpr int kMaximumNameTries = 10000;
constexpr size_t kMaximumNameBytes = 200;

fnd::Error failure(int64_t code, const std::string& cause) {
    return fnd::Error(kErrorDomain, code, {{"NSLocalizedDescription", fnd::Value(cause)}});
}

// The last component of a URL's path, its percent escapes removed (an escaped separator stays in
// the name, to be made safe).
std::string lastPathComponent(const fnd::URLComponents& components) {
    std::string path = components.percentEncodedPath();
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    const size_t slash = path.rfind('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    return fnd::URLComponents::removingPercentEncoding(last).value_or(last);
}

std::string pathExtension(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot + 1);
}

// A name that stays a plain file of the folder: separators and control characters become "_",
// leading dots go (no hidden files, never "." or "..").
std::string safeFileName(const std::string& name) {
    std::string safe;
    safe.reserve(name.size());
    for (unsigned char c : name) {
        safe.push_back(c == '/' || c == '\\' || c < 0x20 || c == 0x7f ? '_' : static_cast<char>(c));
    }
    const size_t first = safe.find_first_not_of('.');
    safe = first == std::string::npos ? std::string() : safe.substr(first);
    // Names longer than the file system allows are cut, keeping the extension.
    if (safe.size() > kMaximumNameBytes) {
        const std::string extension = pathExtension(safe);
        const bool keepExtension = !extension.empty() && extension.size() < kMaximumNameBytes / 2;
        size_t keep = keepExtension ? kMaximumNameBytes - extension.size() - 1 : kMaximumNameBytes;
        // Never cut through a multi-byte character.
        while (keep > 0 && (static_cast<unsigned char>(safe[keep]) & 0xC0) == 0x80) {
            --keep;
        }
        safe = safe.substr(0, keep) + (keepExtension ? "." + extension : "");
    }
    return safe.empty() ? std::string(kFallbackFileName) : safe;
}

// The name with `extension` in place of its own (kept when it is the same in any letter case).
std::string withExtension(const std::string& name, const std::optional<std::string>& extension) {
    if (!extension || extension->empty()) {
        return name;
    }
    auto lower = [](std::string text) {
        for (char& c : text) {
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        return text;
    };
    const std::string own = pathExtension(name);
    if (lower(own) == lower(*extension)) {
        return name;
    }
    const std::string stem = own.empty() ? name : name.substr(0, name.size() - own.size() - 1);
    return stem + "." + *extension;
}

// The n-th candidate for `name`: the name itself, then "stem 1.ext", "stem 2.ext", ...
std::string candidateName(const std::string& name, int n) {
    if (n == 0) {
        return name;
    }
    const std::string extension = pathExtension(name);
    const std::string stem =
        extension.empty() ? name : name.substr(0, name.size() - extension.size() - 1);
    return stem + " " + std::to_string(n) + (extension.empty() ? "" : "." + extension);
}

// Writes the whole of `source`, a regular file, into the open file `fd`.
bool copyContents(const std::filesystem::path& source, int fd) {
    // Not blocking: a link to a pipe must not hang the caller before it is refused.
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) {
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(in, &info) == 0 && S_ISREG(info.st_mode);
    if (!ok) {
        errno = EISDIR;
    }
    char buffer[64 * 1024];
    while (ok) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        for (ssize_t written = 0; ok && written < got;) {
            const ssize_t put = ::write(fd, buffer + written, static_cast<size_t>(got - written));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            ok = put > 0;
            written += put > 0 ? put : 0;
        }
    }
    const int error = errno;
    ::close(in);
    errno = error;
    return ok && ::fsync(fd) == 0;
}

}  // namespace opened_file

std::string OVFilesUtils::openedFileName(const std::string& url) {
    const auto components = fnd::URLComponents::componentsWithString(url);
    return components ? opened_file::lastPathComponent(*components) : std::string();
}

std::string OVFilesUtils::safeOpenedFileName(const std::string& name) {
    return opened_file::safeFileName(name);
}

fnd::Result<std::filesystem::path> OVFilesUtils::copyOpenedFile(
    const std::string& url, const std::optional<std::filesystem::path>& folder,
    const std::optional<std::string>& extension) {
    using namespace opened_file;
    const auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) {
        return failure(EINVAL, "the address cannot be read");
    }
    const std::filesystem::path source = components->path();
    const std::string name = withExtension(safeFileName(lastPathComponent(*components)), extension);
    const std::filesystem::path directory = folder ? *folder : fnd::Sandbox::documents();

    // The copy is written under a temporary name and then takes the place reserved for it, so
    // no half-written file ever carries the name.
    std::string temporary = (directory / ".opened-XXXXXX").string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        const int error = errno;
        return failure(error, name + ": " + std::strerror(error));
    }
    const bool copied = copyContents(source, fd) && FaultPoints::reach("opened.copied");
    const int copyError = errno;
    ::close(fd);
    if (!copied) {
        ::unlink(temporary.c_str());
        return failure(copyError, name + ": " + std::strerror(copyError));
    }
    for (int n = 0; n < kMaximumNameTries; ++n) {
        const std::filesystem::path target = directory / candidateName(name, n);
        // link() never replaces an existing file: a taken name moves on to the next one.
        if (::link(temporary.c_str(), target.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return target;
        }
        if (errno != EEXIST) {
            const int linkError = errno;
            ::unlink(temporary.c_str());
            return failure(linkError, name + ": " + std::strerror(linkError));
        }
    }
    ::unlink(temporary.c_str());
    return failure(EEXIST, name + ": no free name");
}

}  // namespace orv
