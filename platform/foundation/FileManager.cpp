/*
 * Carries out file operations with POSIX calls and std::filesystem, and turns their failures into
 * errors that hold a code, the path and a readable sentence. Errno values pass through one mapping
 * that depends on whether the operation was reading or writing. Beside the disk stands a
 * process-wide table of protection classes, guarded by its own mutex; operations update it only
 * after the disk work has succeeded, so a failed step leaves the earlier entries alone. Files are
 * written by filling a temporary neighbour and renaming it over the target.
 */
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fnd {
namespace {

namespace fs = std::filesystem;

constexpr const char* kFilePathKey = "NSFilePath";
constexpr const char* kPosixErrorDomain = "NSPOSIXErrorDomain";

enum class Access { Read, Write };

// Only the last path component is shown to the user. A code without a case of its own gets the
// general save wording, so a new read code needs its own case here.
std::string describe(int64_t code, const fs::path& path) {
    const std::string name = "\u201c" + path.filename().string() + "\u201d";
    switch (code) {
        case kFileNoSuchFileError:
            return "The file " + name + " doesn\u2019t exist.";
        case kFileReadNoSuchFileError:
            return "The file " + name + " couldn\u2019t be opened because there is no such file.";
        case kFileReadNoPermissionError:
            return "The file " + name +
                   " couldn\u2019t be opened because you don\u2019t have permission to view it.";
        case kFileWriteNoPermissionError:
            return "You don\u2019t have permission to save the file " + name + ".";
        case kFileWriteFileExistsError:
            return "The file " + name +
                   " couldn\u2019t be saved because a file with the same name already exists.";
        case kFileWriteOutOfSpaceError:
            return "The file " + name +
                   " couldn\u2019t be saved because there isn\u2019t enough space.";
        case kFileWriteVolumeReadOnlyError:
            return "The file " + name + " couldn\u2019t be saved because the volume is read only.";
        case kFileReadUnknownError:
            return "The file " + name + " couldn\u2019t be opened.";
        default:
            return "The file " + name + " couldn\u2019t be saved.";
    }
}

// A posixError of 0 means that no errno is known, and the error then has no underlying error.
Error fileError(int64_t code, const fs::path& path, int posixError = 0) {
    Value::Dictionary info;
    info[kFilePathKey] = path.string();
    info[kLocalizedDescriptionKey] = describe(code, path);
    Error error(kFileErrorDomain, code, std::move(info));
    if (posixError != 0) {
        error.setUnderlyingError(Error(kPosixErrorDomain, posixError));
    }
    return error;
}

// Maps an errno to the platform's code for a read or a write.
Error errnoError(int error, const fs::path& path, Access access) {
    const bool read = access == Access::Read;
    // The same errno gives different codes by access: ENOENT is 260 for a read and 4 for a write.
    // Existing files, full disks and read-only volumes have codes for writes only, so a read
    // reports them as 256 and keeps the errno as the underlying error.
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return fileError(read ? kFileReadNoSuchFileError : kFileNoSuchFileError, path, error);
        case EACCES:
        case EPERM:
            return fileError(read ? kFileReadNoPermissionError : kFileWriteNoPermissionError, path,
                             error);
        case EEXIST:
        case ENOTEMPTY:
            return fileError(read ? kFileReadUnknownError : kFileWriteFileExistsError, path, error);
        case ENOSPC:
        case EDQUOT:
            return fileError(read ? kFileReadUnknownError : kFileWriteOutOfSpaceError, path, error);
        case EROFS:
            return fileError(read ? kFileReadUnknownError : kFileWriteVolumeReadOnlyError, path,
                             error);
        default:
            return fileError(read ? kFileReadUnknownError : kFileWriteUnknownError, path, error);
    }
}

// The value is an errno only in the generic and system categories. Any other category passes 0,
// which ends in the unknown read or write error without an underlying one.
Error errorCodeError(const std::error_code& ec, const fs::path& path, Access access) {
    return errnoError(
        ec.category() == std::generic_category() || ec.category() == std::system_category()
            ? ec.value()
            : 0,
        path, access);
}

// MARK: Protection classes

// The protection class of each item, keyed by its canonical path. The item
// itself is not resolved when it is a symbolic link: the key names the link.
struct ProtectionTable {
    // Guards entries. It is not recursive, so a function holding it must not call another one that
    // locks the table.
    std::mutex mutex;
    std::map<std::string, std::string> entries;
};

// Never destroyed: background writers (settings files written on worker queues) may still
// create files while the process runs its exit handlers.
ProtectionTable& protectionTable() {
    static auto* table = new ProtectionTable;
    return *table;
}

// Different spellings of one item must give one key, or a class recorded under one spelling would
// be missed under another. The path is made absolute and normal, then links in the parent folders
// are resolved while the last component stays as written.
std::string protectionKey(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec).lexically_normal();
    // A trailing slash survives normalisation and leaves an empty file name: "/x/dir/" becomes
    // "/x/dir" here. The second test leaves the root "/" alone.
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();
    }
    // The weak form also accepts a parent that does not exist yet; on any other failure the
    // unresolved parent is used.
    fs::path parent = fs::weakly_canonical(absolute.parent_path(), ec);
    if (ec) {
        parent = absolute.parent_path();
    }
    return (parent / absolute.filename()).string();
}

// A shared prefix is not enough: with base "/a/b", the key "/a/b/c" has a slash at index 4 and is
// inside, while "/a/bc" has a "c" there and is not. The root needs its own test because its slash
// is already part of the base.
bool isSameOrInside(const std::string& key, const std::string& base) {
    if (key.size() < base.size() || key.compare(0, base.size(), base) != 0) {
        return false;
    }
    return key.size() == base.size() || key[base.size()] == '/' || base == "/";
}

void recordProtection(const fs::path& path, const std::string& protection) {
    ProtectionTable& table = protectionTable();
    std::lock_guard lock(table.mutex);
    table.entries[protectionKey(path)] = protection;
}

// An empty result means that no class was recorded for this item; classes of enclosing folders are
// not consulted.
std::optional<std::string> protectionOf(const fs::path& path) {
    ProtectionTable& table = protectionTable();
    std::lock_guard lock(table.mutex);
    auto it = table.entries.find(protectionKey(path));
    if (it == table.entries.end()) {
        return std::nullopt;
    }
    return it->second;
}

// Drops the entry of the item and of everything below it. It takes a finished key, which the
// caller computes while the item still stands.
void forgetProtection(const std::string& key) {
    ProtectionTable& table = protectionTable();
    std::lock_guard lock(table.mutex);
    // Keys sharing the prefix are contiguous in the sorted map.
    for (auto it = table.entries.lower_bound(key);
         it != table.entries.end() && it->first.compare(0, key.size(), key) == 0;) {
        // A sibling such as "/a/b.txt" shares the prefix "/a/b" and can sort between the item and
        // its contents, so it is stepped over rather than ending the loop.
        it = isSameOrInside(it->first, key) ? table.entries.erase(it) : std::next(it);
    }
}

// Gives every entry at or below `fromKey` to the same place below `toKey`;
// a move drops the source entries, a copy keeps them.
void carryProtection(const std::string& fromKey, const std::string& toKey, bool keepSource) {
    // One lock spans collecting, clearing and inserting, so no other thread sees a half-moved
    // tree. The order matters too: clearing the destination after the insertion would erase the
    // entries just carried over.
    ProtectionTable& table = protectionTable();
    std::lock_guard lock(table.mutex);
    std::vector<std::pair<std::string, std::string>> carried;
    for (auto it = table.entries.lower_bound(fromKey); it != table.entries.end();) {
        if (it->first.compare(0, fromKey.size(), fromKey) != 0) {
            break;
        }
        if (!isSameOrInside(it->first, fromKey)) {
            ++it;
            continue;
        }
        // Only the base is exchanged: moving "/a/b" to "/x" turns "/a/b/c" into "/x" plus "/c",
        // and the item itself, with an empty rest, into "/x".
        carried.emplace_back(toKey + it->first.substr(fromKey.size()), it->second);
        it = keepSource ? std::next(it) : table.entries.erase(it);
    }
    // Whatever stood at the destination before is gone.
    for (auto it = table.entries.lower_bound(toKey); it != table.entries.end();) {
        if (it->first.compare(0, toKey.size(), toKey) != 0) {
            break;
        }
        it = isSameOrInside(it->first, toKey) ? table.entries.erase(it) : std::next(it);
    }
    for (auto& [key, value] : carried) {
        table.entries[std::move(key)] = std::move(value);
    }
}

// MARK: Helpers

Date dateOf(const struct statx_timestamp& ts) {
    // A double holds a present-day time to about a quarter of a microsecond, so the last digits of
    // the nanoseconds are lost.
    return Date(static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9);
}

// Looks at a link itself, not its target, so a dangling link still counts as an item. On false,
// errno is left for the caller to map.
bool lstatPath(const fs::path& path, struct stat& st) {
    return ::lstat(path.c_str(), &st) == 0;
}

// Creates one folder private to the user.
int makeFolder(const fs::path& path) {
    // Returns the errno, or 0 on success, instead of an Error, so that createDirectory can
    // tolerate EEXIST in one of its two modes.
    if (::mkdir(path.c_str(), kPrivateFolderPermissions) != 0) {
        return errno;
    }
    // The umask can only have taken bits away; state the mode exactly.
    ::chmod(path.c_str(), kPrivateFolderPermissions);
    return 0;
}

bool writeAll(int fd, const uint8_t* bytes, size_t length, int& error) {
    // One write may take fewer bytes than offered: if 4 of 10 are taken, the next round offers the
    // remaining 6. A signal before any byte was taken only repeats the call, and empty data
    // succeeds without one.
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            return false;
        }
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Strips group and other bits from everything a copy created.
void makePrivateTree(const fs::path& root) {
    std::error_code ec;
    // The mask keeps the owner's bits and the special bits: 0644 becomes 0600 and 0755 becomes
    // 0700. Links are skipped because chmod would follow them and change a target outside the
    // copy.
    auto restrict = [](const fs::path& p) {
        struct stat st {};
        if (lstatPath(p, st) && !S_ISLNK(st.st_mode)) {
            ::chmod(p.c_str(), st.st_mode & 07700);
        }
    };
    restrict(root);
    struct stat st {};
    if (!lstatPath(root, st) || !S_ISDIR(st.st_mode)) {
        return;
    }
    // The iterator does not descend into linked folders by default, so the walk stays within the
    // tree.
    for (auto it = fs::recursive_directory_iterator(root, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        restrict(it->path());
    }
}

}  // namespace

// Managers have no fields of their own; the protection table is shared by all of them.
FileManager& FileManager::defaultManager() {
    static FileManager manager;
    return manager;
}

bool FileManager::fileExists(const fs::path& path) const {
    return fileExists(path, nullptr);
}

bool FileManager::fileExists(const fs::path& path, bool* isDirectory) const {
    // stat follows links, so a dangling link does not exist here although attributesOfItem can
    // describe it. A path that cannot be examined, for example for lack of permission, also gives
    // false.
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        if (isDirectory) {
            *isDirectory = false;
        }
        return false;
    }
    if (isDirectory) {
        *isDirectory = S_ISDIR(st.st_mode);
    }
    return true;
}

Result<FileAttributes> FileManager::attributesOfItem(const fs::path& path) const {
    // statx is used because plain stat has no birth time. A link is described itself, which
    // matches the protection keys, where the last component is not resolved either.
    struct statx stx {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME,
                &stx) != 0) {
        return errnoError(errno, path, Access::Read);
    }
    FileAttributes attributes;
    attributes.isDirectory = S_ISDIR(stx.stx_mode);
    attributes.isSymbolicLink = S_ISLNK(stx.stx_mode);
    attributes.size = stx.stx_size;
    attributes.permissions = stx.stx_mode & 07777;
    attributes.modificationDate = dateOf(stx.stx_mtime);
    // Not every file system records a birth time; the change time is the
    // closest stand-in then.
    attributes.creationDate = dateOf((stx.stx_mask & STATX_BTIME) ? stx.stx_btime : stx.stx_ctime);
    // The mask tells which fields the kernel really filled in; without this bit, birthDate stays
    // empty.
    if (stx.stx_mask & STATX_BTIME) {
        attributes.birthDate = dateOf(stx.stx_btime);
    }
    attributes.protection = protectionOf(path);
    return attributes;
}

Status FileManager::setAttributes(const fs::path& path, std::optional<std::string> protection,
                                  std::optional<unsigned> permissions) {
    struct stat st {};
    if (!lstatPath(path, st)) {
        return errnoError(errno, path, Access::Write);
    }
    // Permissions go first because they can fail; the class is then not recorded, and the call
    // changes nothing.
    if (permissions) {
        // chmod would follow the link and change its target. A link can still be given a
        // protection class.
        if (S_ISLNK(st.st_mode)) {
            return fileError(kFileWriteUnknownError, path, EOPNOTSUPP);
        }
        if (::chmod(path.c_str(), *permissions & 07777) != 0) {
            return errnoError(errno, path, Access::Write);
        }
    }
    if (protection) {
        recordProtection(path, *protection);
    }
    return {};
}

Status FileManager::createDirectory(const fs::path& path, bool withIntermediates,
                                    std::optional<std::string> protection) {
    if (path.empty()) {
        return fileError(kFileNoSuchFileError, path, ENOENT);
    }
    // In this mode an existing folder is an error: mkdir gives EEXIST, reported as 516. With
    // intermediates, an existing folder counts as success and keeps its mode.
    if (!withIntermediates) {
        if (int error = makeFolder(path); error != 0) {
            return errnoError(error, path, Access::Write);
        }
    } else {
        // Walk down from the first missing ancestor, creating each level.
        fs::path normal = path.lexically_normal();
        // Drops a trailing slash, which would otherwise yield an empty last component in the loop.
        if (!normal.has_filename() && normal.has_relative_path()) {
            normal = normal.parent_path();
        }
        fs::path current;
        for (const auto& component : normal) {
            current /= component;
            struct stat st {};
            // stat follows links, so a link to a folder is accepted as a level of the path.
            if (::stat(current.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode)) {
                    return fileError(kFileWriteFileExistsError, current, EEXIST);
                }
                continue;
            }
            // EEXIST is tolerated because another process may have made this level since the stat
            // above.
            if (int error = makeFolder(current); error != 0 && error != EEXIST) {
                return errnoError(error, path, Access::Write);
            }
        }
    }
    if (protection) {
        recordProtection(path, *protection);
    }
    return {};
}

Status FileManager::createFile(const fs::path& path, const Data& contents,
                               std::optional<std::string> protection) {
    if (Status written = writeAtomically(path, contents); !written) {
        return written;
    }
    // Replacing a file without giving a class leaves the entry recorded for that path as it was.
    if (protection) {
        recordProtection(path, *protection);
    }
    return {};
}

Status FileManager::removeItem(const fs::path& path) {
    struct stat st {};
    if (!lstatPath(path, st)) {
        return errnoError(errno, path, Access::Write);
    }
    const std::string key = protectionKey(path);
    std::error_code ec;
    // A link is removed without touching its target, and a folder goes with all its contents.
    fs::remove_all(path, ec);
    // A removal that fails half-way returns before the table is touched, so items still on disk
    // keep their classes.
    if (ec) {
        return errorCodeError(ec, path, Access::Write);
    }
    forgetProtection(key);
    return {};
}

Status FileManager::copyItem(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (!lstatPath(from, st)) {
        return errnoError(errno, from, Access::Read);
    }
    // lstat lets even a dangling link at the destination block the copy.
    if (lstatPath(to, st)) {
        return fileError(kFileWriteFileExistsError, to, EEXIST);
    }
    const std::string fromKey = protectionKey(from);
    const std::string toKey = protectionKey(to);
    // Comparing keys rather than the given paths also catches a destination that leads back into
    // the source through a linked parent folder.
    if (isSameOrInside(toKey, fromKey)) {
        // Copying a folder into itself would never finish.
        return fileError(kFileWriteUnknownError, to, EINVAL);
    }
    std::error_code ec;
    // Links are copied as links; following them could pull in files from outside the tree.
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    // The destination was absent at the check above, so the partial copy is taken away. A failure
    // of this cleanup is ignored in favour of the error that caused it.
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return errorCodeError(ec, to, Access::Write);
    }
    makePrivateTree(to);
    carryProtection(fromKey, toKey, /*keepSource=*/true);
    return {};
}

Status FileManager::moveItem(const fs::path& from, const fs::path& to) {
    struct stat st {};
    if (!lstatPath(from, st)) {
        return errnoError(errno, from, Access::Write);
    }
    const std::string fromKey = protectionKey(from);
    // RENAME_NOREPLACE makes "destination exists" part of the rename itself
    // rather than a check that another process could race.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        // Saved at once, since the calls below can overwrite errno.
        const int error = errno;
        if (error == EEXIST) {
            return fileError(kFileWriteFileExistsError, to, error);
        }
        if (error == EINVAL || error == ENOSYS) {
            // The file system cannot refuse to replace; check, then rename.
            if (lstatPath(to, st)) {
                return fileError(kFileWriteFileExistsError, to, EEXIST);
            }
            if (::rename(from.c_str(), to.c_str()) != 0) {
                return errnoError(errno, to, Access::Write);
            }
        } else if (error == EXDEV) {
            // A rename cannot cross file systems, so the item is copied and the source removed
            // afterwards. Such a move also strips group and other bits, as any copy does, whereas
            // a rename keeps the mode.
            if (Status copied = copyItem(from, to); !copied) {
                return copied;
            }
            std::error_code ec;
            fs::remove_all(from, ec);
            // The finished copy stays when the source cannot be removed completely, so no data is
            // lost by the failure.
            if (ec) {
                return errorCodeError(ec, from, Access::Write);
            }
        } else {
            // The source was seen by lstat above, so ENOENT is put down to the destination, whose
            // parent folder may be missing.
            return errnoError(error, error == ENOENT ? to : from, Access::Write);
        }
    }
    // After a copy across file systems the destination already has its entries; this writes them
    // again and drops those of the source.
    carryProtection(fromKey, protectionKey(to), /*keepSource=*/false);
    return {};
}

Result<fs::path> FileManager::moveItemAside(const fs::path& path, const std::string& reason) {
    // Appending with += extends the file name, where / would start a new component. Names differ
    // only by whole seconds, so a second call for the same path and reason within one second fails
    // with 516 while the first result still stands.
    fs::path aside = path;
    aside += "." + reason + "-" +
             std::to_string(static_cast<long long>(Date::now().timeIntervalSince1970()));
    if (Status moved = moveItem(path, aside); !moved) {
        return moved.error();
    }
    return aside;
}

Result<std::vector<std::string>> FileManager::contentsOfDirectory(const fs::path& path) const {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return errnoError(errno, path, Access::Read);
    }
    if (!S_ISDIR(st.st_mode)) {
        return fileError(kFileReadUnknownError, path, ENOTDIR);
    }
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(path, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // The loop ends on an error as well as at the end of the folder; a partial list is never
    // returned as a success.
    if (ec) {
        return errorCodeError(ec, path, Access::Read);
    }
    // The system gives entries in no fixed order, so sorting makes the result repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

Result<Data> FileManager::contentsOfFile(const fs::path& path) const {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errnoError(errno, path, Access::Read);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fileError(kFileReadUnknownError, path, error);
    }
    std::vector<uint8_t> bytes;
    // The size is only a hint to save reallocations. Reading goes on until read returns 0, so a
    // file that grew or shrank since fstat is taken as it is then.
    bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Kept before close, which may set errno itself.
            const int error = errno;
            ::close(fd);
            return errnoError(error, path, Access::Read);
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return Data(std::move(bytes));
}

Status FileManager::writeAtomically(const fs::path& path, const Data& data) {
    if (path.empty() || !path.has_filename()) {
        return fileError(kFileNoSuchFileError, path, ENOENT);
    }
    // A bare name such as "a.txt" has no parent path; "." stands for the working folder so that it
    // can be opened and synced below.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");

    // Replacing keeps the mode the file had; a new file is private.
    mode_t mode = kPrivateFilePermissions;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        // A file cannot be renamed over a folder, so this is refused before a temporary file is
        // made.
        if (S_ISDIR(existing.st_mode)) {
            return fileError(kFileWriteFileExistsError, path, EISDIR);
        }
        mode = existing.st_mode & 07777;
    }

    // A hidden name in the same folder keeps the rename on one file system;
    // mkstemp makes it unique and creates it 0600, never readable by others.
    std::string pattern = (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        return errnoError(errno, path, Access::Write);
    }
    // Taken after mkstemp, which writes the chosen name over the X's in the pattern.
    const fs::path temporary = pattern;
    // The errno comes in as an argument, read before close and unlink can change it. This helper
    // is for failures while the descriptor is still open.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return errnoError(error, path, Access::Write);
    };
    int error = 0;
    if (!writeAll(fd, data.bytes(), data.length(), error)) {
        return fail(error);
    }
    // mkstemp already gave 0600, so only another mode needs setting. fchmod is not reduced by the
    // umask, so the old file's mode is restored exactly.
    if (mode != kPrivateFilePermissions && ::fchmod(fd, mode) != 0) {
        return fail(errno);
    }
    // The contents must reach the disk before the rename; otherwise a crash could leave the final
    // name on an empty or partial file.
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    // close can report a late write error. The descriptor must not be closed a second time, so
    // this path cleans up without the helper.
    if (::close(fd) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return errnoError(error, path, Access::Write);
    }
    // The rename swaps old for new in one step; if it fails, the target still holds its former
    // contents.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
        ::unlink(temporary.c_str());
        return errnoError(error, path, Access::Write);
    }
    // Make the rename itself durable.
    int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new contents are already in place, so failing to open or sync the folder does not fail
    // the write.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return {};
}

}  // namespace fnd
