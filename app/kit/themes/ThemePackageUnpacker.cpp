/*
 * Turns a zip archive into a theme folder in steps: checks on the identifier and the archive's
 * entry count, then a walk that writes accepted entries into a temporary folder, then a rename to
 * the final name. `unpack` drives this, and `Unpack` does the walk, asking `entryPath` where each
 * entry may go before it creates anything. Entries that fail the name or type checks are logged
 * and passed over, while damage, excess size or a failed write ends the walk with an error. Two
 * scope-bound owners, one for the zip handle and one for the temporary folder, clean up on every
 * return, so the steps can simply return early.
 */
#include "app/kit/themes/ThemePackageUnpacker.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unzip.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/kit/themes/ThemePackageWriter.h"
#include "platform/foundation/FileManager.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr size_t kEntryNameBufferSize = 1024;
constexpr size_t kReadChunkSize = 64 * 1024;
constexpr unsigned kHostUnix = 3;
constexpr uint32_t kUnixTypeMask = 0170000;
constexpr uint32_t kUnixRegularFile = 0100000;
constexpr uint32_t kUnixFolder = 0040000;

fnd::Error unpackError(ThemePackageErrorCode code, const fs::path& package,
                       const std::string& what) {
    return fnd::Error(kThemePackageErrorDomain, code,
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(what)},
                       {"NSFilePath", fnd::Value(package.string())}});
}

// Closes the archive (and an entry left open) on every way out.
class OpenPackage {
public:
    // When the archive can't be opened the handle is null, and the caller must check `get()`
    // before any other call; the destructor copes with null itself.
    explicit OpenPackage(const fs::path& path) : zip_(unzOpen64(path.c_str())) {}
    ~OpenPackage() {
        if (zip_ != nullptr) {
            if (entryOpen_) {
                unzCloseCurrentFile(zip_);
            }
            unzClose(zip_);
        }
    }
    OpenPackage(const OpenPackage&) = delete;
    OpenPackage& operator=(const OpenPackage&) = delete;

    unzFile get() const { return zip_; }
    // Remembers whether an entry is open so that the destructor can close it when the caller
    // returns before `closeEntry`.
    bool openEntry() {
        entryOpen_ = unzOpenCurrentFile(zip_) == UNZ_OK;
        return entryOpen_;
    }
    // The flag is cleared first so that the destructor doesn't close the entry a second time. The
    // result matters: minizip reports a checksum mismatch here, not while reading.
    int closeEntry() {
        entryOpen_ = false;
        return unzCloseCurrentFile(zip_);
    }

private:
    unzFile zip_;
    bool entryOpen_ = false;
};

// Removes the temporary folder unless told it was used up.
class TemporaryThemeFolder {
public:
    explicit TemporaryThemeFolder(const fs::path& root) {
        std::string pattern =
            (root / (std::string(ThemePackageUnpacker::kTemporaryFolderPrefix) + "XXXXXX"))
                .string();
        // `mkdtemp` replaces the six X's in place, hence the writable string. On failure `path_`
        // stays empty, which is how the caller notices.
        if (mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    // This also runs after a successful move. By then the theme folder has been renamed out of
    // here, so only what is left around it is removed.
    ~TemporaryThemeFolder() {
        if (!path_.empty()) {
            std::error_code ec;
            fs::remove_all(path_, ec);
        }
    }
    TemporaryThemeFolder(const TemporaryThemeFolder&) = delete;
    TemporaryThemeFolder& operator=(const TemporaryThemeFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The Unix file type an archive made on Unix records for the entry; 0 when
// the archive was made elsewhere or records none.
uint32_t unixFileType(const unz_file_info64& info) {
    // The high byte of `version` names the system that made the archive: 0x031E >> 8 is 3, so
    // Unix. The upper 16 bits of `external_fa` then hold the file mode: 0100644 masked gives
    // 0100000, a regular file, while a link's 0120777 gives 0120000, which `entry` skips.
    if ((info.version >> 8) != kHostUnix) {
        return 0;
    }
    return static_cast<uint32_t>(info.external_fa >> 16) & kUnixTypeMask;
}

// `write` may take fewer bytes than asked, so the loop carries on from where it stopped and
// retries after a signal. On false, `errno` still holds the reason, which the caller puts in its
// message.
bool writeAll(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Moves the finished theme folder into place without replacing one that is
// already there.
bool moveIntoPlace(const fs::path& from, const fs::path& to, bool* alreadyThere) {
    *alreadyThere = false;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    // These two codes mean that the flag or the call itself isn't supported, so they say nothing
    // about the target. Other failures go straight to the check below, which otherwise looks at
    // the `errno` of the plain rename.
    if (errno == EINVAL || errno == ENOSYS) {
        // The file system cannot refuse to replace; a plain rename still
        // refuses to replace a folder that has content.
        if (::rename(from.c_str(), to.c_str()) == 0) {
            return true;
        }
    }
    if (errno == EEXIST || errno == ENOTEMPTY) {
        *alreadyThere = true;
    }
    return false;
}

// Makes `relative` below `base` folder by folder, private to the user; an
// existing item on the way must be a real folder, never a link.
bool createFolders(const fs::path& base, const fs::path& relative) {
    fs::path folder = base;
    for (const auto& component : relative) {
        folder /= component;
        if (::mkdir(folder.c_str(), fnd::kPrivateFolderPermissions) == 0) {
            continue;
        }
        struct stat st {};
        // `lstat` looks at the item itself, so a link to a folder fails the test; `stat` would
        // follow it and let later files land elsewhere. A folder made by an earlier entry passes,
        // so entries may share parents.
        if (errno != EEXIST || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            return false;
        }
    }
    return true;
}

// Best effort: asks for the folder's own list of names to reach the disk, and ignores failure
// because the callers can go on without it.
void syncFolder(const fs::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Keeps references to both paths, so they must outlive it. One object serves one package, since
// `total_` adds up across all its entries.
class Unpack {
public:
    Unpack(const fs::path& package, const fs::path& staging)
        : package_(package), staging_(staging) {}

    fnd::Status run(OpenPackage& zip, const std::string& identifier) {
        int rc = unzGoToFirstFile(zip.get());
        while (rc == UNZ_OK) {
            if (auto status = entry(zip, identifier); !status) {
                return status;
            }
            rc = unzGoToNextFile(zip.get());
        }
        // Any other code means that the walk broke off early. Treating that as the end would
        // install a theme with entries missing.
        if (rc != UNZ_END_OF_LIST_OF_FILE) {
            return unpackError(kThemePackageDamagedError, package_,
                               "The package's list of entries is damaged");
        }
        return {};
    }

private:
    fnd::Status entry(OpenPackage& zip, const std::string& identifier) {
        unz_file_info64 info;
        char nameBuffer[kEntryNameBufferSize];
        if (unzGetCurrentFileInfo64(zip.get(), &info, nameBuffer, sizeof nameBuffer, nullptr, 0,
                                    nullptr, 0) != UNZ_OK) {
            return unpackError(kThemePackageDamagedError, package_,
                               "An entry of the package cannot be read");
        }
        // A name of 1024 bytes or more doesn't fit with its ending NUL, and a cut-off name could
        // point to a different path, so 1023 bytes is the longest accepted.
        if (info.size_filename >= sizeof nameBuffer) {
            OV_LOG_WARN("ThemeManager: Skipped a package entry with a name of " +
                        std::to_string(info.size_filename) + " bytes");
            return {};
        }
        const std::string name(nameBuffer, info.size_filename);
        const bool isFolder = info.compressed_size == 0;
        const uint32_t type = unixFileType(info);
        // A type of 0 passes, because archives made elsewhere record none. The type only decides
        // whether to skip; whether the entry is a folder rests on `isFolder` alone.
        if (type != 0 && type != kUnixRegularFile && type != kUnixFolder) {
            OV_LOG_WARN("ThemeManager: Skipped the package entry \"" + name +
                        "\": links and special files are not unpacked");
            return {};
        }
        const auto relative = ThemePackageUnpacker::entryPath(name, identifier, isFolder);
        if (!relative) {
            OV_LOG_WARN("ThemeManager: Skipped the package entry \"" + name +
                        "\": it would lie outside the theme's folder");
            return {};
        }
        // For a file the parent folders are made here, so the package needs no separate entries
        // for them.
        if (!createFolders(staging_, isFolder ? *relative : relative->parent_path())) {
            return writeError(name, std::strerror(errno));
        }
        if (isFolder) {
            return {};
        }
        return file(zip, name, staging_ / *relative, info.uncompressed_size);
    }

    fnd::Status file(OpenPackage& zip, const std::string& name, const fs::path& target,
                     uint64_t declaredSize) {
        if (!zip.openEntry()) {
            return damaged(name);
        }
        // `O_NOFOLLOW` covers the last component, as `createFolders` did for those before it. With
        // `O_TRUNC`, a second entry of the same name replaces the first one's content.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                              fnd::kPrivateFilePermissions);
        // The zip entry is still open on this return; the `OpenPackage` destructor closes it.
        if (fd < 0) {
            return writeError(name, std::strerror(errno));
        }
        std::vector<char> buffer(kReadChunkSize);
        uint64_t size = 0;
        fnd::Status status;
        for (;;) {
            const int read =
                unzReadCurrentFile(zip.get(), buffer.data(), static_cast<unsigned>(buffer.size()));
            if (read < 0) {
                status = damaged(name);
                break;
            }
            if (read == 0) {
                break;
            }
            size += static_cast<uint64_t>(read);
            total_ += static_cast<uint64_t>(read);
            // Counts bytes actually inflated, before they are written, so what is on disk stays
            // within the limits. An entry of exactly 32 MiB passes, being 512 chunks of 64 KiB;
            // one more byte fails.
            if (size > ThemePackageUnpacker::kMaximumEntrySize ||
                total_ > ThemePackageUnpacker::kMaximumPackageSize) {
                status = unpackError(kThemePackageTooLargeError, package_,
                                     "The package entry " + name + " is too large");
                break;
            }
            if (!writeAll(fd, buffer.data(), static_cast<size_t>(read))) {
                status = writeError(name, std::strerror(errno));
                break;
            }
        }
        // The content must be flushed before the later rename, or a crash could leave the theme in
        // place with incomplete files. From here on `status` is tested first so that the earliest
        // failure is the one reported.
        if (status && ::fsync(fd) != 0) {
            status = writeError(name, std::strerror(errno));
        }
        if (::close(fd) != 0 && status) {
            status = writeError(name, std::strerror(errno));
        }
        // The checksum is checked only when the whole entry was read.
        const int closed = zip.closeEntry();
        if (status && (closed != UNZ_OK || size != declaredSize)) {
            status = damaged(name);
        }
        return status;
    }

    fnd::Error damaged(const std::string& name) const {
        return unpackError(kThemePackageDamagedError, package_,
                           "The package entry " + name + " is damaged or cut short");
    }
    fnd::Error writeError(const std::string& name, const std::string& reason) const {
        return unpackError(kThemePackageUnpackWriteError, package_,
                           "Can't write the package entry " + name + ": " + reason);
    }

    const fs::path& package_;
    const fs::path& staging_;
    uint64_t total_ = 0;
};

}  // namespace

bool ThemePackageUnpacker::isPlainComponent(std::string_view name) {
    // The explicit length of 3 keeps the NUL in the set; without it the view would end before that
    // character.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::optional<fs::path> ThemePackageUnpacker::entryPath(std::string_view name,
                                                        std::string_view identifier,
                                                        bool isFolder) {
    if (!name.empty() && name.back() == '/') {
        if (!isFolder) {
            return std::nullopt;
        }
        name.remove_suffix(1);
    }
    fs::path relative;
    size_t components = 0;
    while (true) {
        const size_t slash = name.find('/');
        const std::string_view component = name.substr(0, slash);
        // Empty components fail here, which rejects "/ocean/a", "ocean//a" and an empty name. For
        // the identifier "ocean", the name "ocean/img/a.png" passes with three components, while
        // "oceans/a" fails at the first.
        if (!isPlainComponent(component) || (components == 0 && component != identifier)) {
            return std::nullopt;
        }
        relative /= std::string(component);
        ++components;
        if (slash == std::string_view::npos) {
            break;
        }
        name.remove_prefix(slash + 1);
    }
    // A file named just "ocean" would take the place of the theme folder itself, so files need at
    // least two components.
    if (!isFolder && components < 2) {
        return std::nullopt;
    }
    return relative;
}

fnd::Status ThemePackageUnpacker::unpack(const fs::path& package, const fs::path& root,
                                         const std::string& identifier) {
    // Must come first: the identifier is joined to `root` below and is what the first component of
    // each entry is compared with.
    if (!isPlainComponent(identifier)) {
        return unpackError(kThemePackageNoThemeError, package,
                           "\"" + identifier + "\" cannot name a theme folder");
    }
    OpenPackage zip(package);
    if (zip.get() == nullptr) {
        return unpackError(kThemePackageOpenError, package, "The package is not a zip archive");
    }
    // The walk through the entries stops at the count the archive declares,
    // so checking it first bounds the work before anything is written.
    unz_global_info64 global;
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) {
        return unpackError(kThemePackageOpenError, package, "The package is not a zip archive");
    }
    if (global.number_entry > kMaximumEntryCount) {
        return unpackError(kThemePackageTooLargeError, package,
                           "The package holds too many entries");
    }
    // Made inside `root` so that the final rename stays within one folder tree; a rename can't
    // cross file systems.
    TemporaryThemeFolder staging(root);
    if (staging.path().empty()) {
        return unpackError(
            kThemePackageUnpackWriteError, package,
            "Can't make a temporary folder in " + root.string() + ": " + std::strerror(errno));
    }
    if (auto status = Unpack(package, staging.path()).run(zip, identifier); !status) {
        return status;
    }
    const fs::path unpacked = staging.path() / identifier;
    std::error_code ec;
    // Catches a package whose entries were all skipped. `symlink_status` doesn't follow links, and
    // with `ec` a missing folder yields false instead of an exception.
    if (!fs::is_directory(fs::symlink_status(unpacked, ec))) {
        return unpackError(kThemePackageNoThemeError, package,
                           "The package holds nothing for " + identifier);
    }
    syncFolder(unpacked);
    bool alreadyThere = false;
    if (!moveIntoPlace(unpacked, root / identifier, &alreadyThere)) {
        // The folder already in place is kept, and this run's copy goes away with `staging`.
        if (alreadyThere) {
            return {};
        }
        return unpackError(
            kThemePackageUnpackWriteError, package,
            "Can't move the theme folder into place: " + std::string(std::strerror(errno)));
    }
    // The rename changed the list of names in `root`, so that folder is flushed as well.
    syncFolder(root);
    return {};
}

}  // namespace orv
