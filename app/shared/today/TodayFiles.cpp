/*
 * Reads and writes the property-list arrays kept in a shared container and passes request entries
 * from a side that appends to a side that claims. A request goes through appendRequest into a
 * file, claimRequests moves that file to its claimed name and answers its entries, and finishClaim
 * removes it once they are applied. Those three take the same per-folder lock file, so their read
 * and rewrite steps do not interleave across processes. Plain list reading takes no lock and
 * relies on files being replaced by rename. Warnings go through one process-wide handler guarded
 * by a mutex.
 */
#include "app/shared/today/TodayFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "app/shared/today/TodayContract.h"
#include "platform/foundation/FileLock.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"

namespace orv {
namespace today_files {

namespace fs = std::filesystem;

constexpr const char* kTodayFilesErrorDomain = "TodayFilesErrorDomain";
// The request lock could not be taken: the folder is missing or not writable.
constexpr int64_t kRequestsLockUnavailable = 1;

// A function-local static is built on first use, so a warning raised during another file's static
// initialisation still finds a live mutex. Hold it for every access to warningHandler().
std::mutex& warningMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void(const std::string&)>& warningHandler() {
    static std::function<void(const std::string&)> handler;
    return handler;
}

fnd::Error lockError(const fs::path& folder) {
    return fnd::Error(kTodayFilesErrorDomain, kRequestsLockUnavailable,
                      {{"NSLocalizedDescription",
                        fnd::Value("The request files of " + folder.string() +
                                   " cannot be locked")}});
}

// Uses lstat, so a symbolic link counts as an item even when its target is gone. Any failure of
// lstat, not just a missing item, answers false.
bool itemExists(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0;
}

// The array of a request file: none when it is missing, an error when it cannot be read.
fnd::Result<fnd::Value::Array> readRequestFile(const fs::path& file) {
    if (!itemExists(file)) {
        return fnd::Value::Array{};
    }
    auto value = fnd::PropertyList::readFile(file);
    if (!value) {
        return value.error();
    }
    // A well-formed property list with another root, such as a dictionary, falls through to the
    // corrupt-file error below, so callers handle it like broken XML.
    if (const auto* array = value->array()) {
        return *array;
    }
    return fnd::Error(fnd::kPropertyListErrorDomain, fnd::kPropertyListReadCorruptError,
                      {{"NSLocalizedDescription", fnd::Value("The root is not an array")}});
}

// A request file that cannot be read is kept aside for recovery by hand, so that the next
// append or claim starts afresh instead of failing for ever or dropping it silently.
void setAside(const fs::path& file, const fnd::Error& error) {
    // The moved result holds the new path on success, and the warning names it so the data can be
    // found. Request callers hold the folder's lock here, so the warning handler runs under that
    // lock.
    auto moved = fnd::FileManager::defaultManager().moveItemAside(file, "unreadable");
    TodayFiles::warn(file.string() + " cannot be read (" + error.localizedDescription() + ")" +
                     (moved ? ": kept as " + moved->string() : ": left in place"));
}

fnd::Result<fnd::Value::Array> readOrSetAside(const fs::path& file) {
    auto entries = readRequestFile(file);
    if (entries) {
        return entries;
    }
    setAside(file, entries.error());
    // Still present means the move failed. Answering an error then stops appendRequest from
    // writing a fresh array over the data that could not be read. Only when the file is really
    // gone may the caller go on with an empty array.
    if (itemExists(file)) {
        return entries.error();
    }
    return fnd::Value::Array{};
}

}  // namespace today_files

using today_files::itemExists;
using today_files::readOrSetAside;

fnd::Value::Array TodayFiles::readArray(const std::filesystem::path& file) {
    if (!itemExists(file)) {
        return {};
    }
    // Unlike readOrSetAside, this leaves an unreadable file where it is, so each later read warns
    // again.
    auto entries = today_files::readRequestFile(file);
    if (!entries) {
        warn(file.string() + " cannot be read (" + entries.error().localizedDescription() +
             "): read as empty");
        return {};
    }
    return std::move(entries).value();
}

fnd::Status TodayFiles::writeArray(const fnd::Value::Array& array,
                                   const std::filesystem::path& file) {
    return fnd::PropertyList::writeFile(fnd::Value(array), file);
}

// Works in two passes over the same indexes: the first fills a temporary file for each list, the
// second flushes and renames them. An entry whose descriptor is still -1 after the first pass has
// failed and already has its status. If one path is given twice, both are renamed in order and the
// later array stays.
std::vector<fnd::Status> TodayFiles::writeArrays(
    const std::vector<std::pair<std::filesystem::path, fnd::Value::Array>>& files) {
    struct Pending {
        std::filesystem::path temporary;
        int descriptor = -1;
    };
    std::vector<fnd::Status> results(files.size());
    std::vector<Pending> pending(files.size());
    // Undoes whatever exists at the point of failure: an open descriptor, a temporary file, both
    // or neither. The error number is passed by value, so callers' errno is taken before close and
    // unlink can change it.
    const auto failed = [&](size_t i, int error) {
        if (pending[i].descriptor >= 0) {
            ::close(pending[i].descriptor);
            pending[i].descriptor = -1;
        }
        if (!pending[i].temporary.empty()) {
            ::unlink(pending[i].temporary.c_str());
            pending[i].temporary.clear();
        }
        results[i] = fnd::Error("NSPOSIXErrorDomain", error,
                                {{"NSFilePath", fnd::Value(files[i].first.string())}});
    };
    // Every file's data first, its writing to the disk started without waiting.
    for (size_t i = 0; i < files.size(); ++i) {
        const std::filesystem::path& file = files[i].first;
        auto data = fnd::PropertyList::write(fnd::Value(files[i].second));
        if (!data) {
            results[i] = data.error();
            continue;
        }
        // Rejects an empty path or one ending in a slash, such as "lists/", which names no file to
        // replace.
        if (!file.has_filename()) {
            failed(i, ENOENT);
            continue;
        }
        // Replacing keeps the mode the file had; a new file is private.
        mode_t mode = 0600;
        struct stat existing {};
        if (::stat(file.c_str(), &existing) == 0) {
            // A folder is refused before a temporary file is made, as a file cannot be renamed
            // over it.
            if (S_ISDIR(existing.st_mode)) {
                failed(i, EISDIR);
                continue;
            }
            mode = existing.st_mode & 07777;
        }
        const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
        // The temporary file sits in the target's own folder because rename cannot cross file
        // systems. For "/c/balance.xml" the pattern is "/c/.balance.xml.tmp-XXXXXX".
        std::string pattern = (folder / ("." + file.filename().string() + ".tmp-XXXXXX")).string();
        pending[i].descriptor = ::mkstemp(pattern.data());
        if (pending[i].descriptor < 0) {
            failed(i, errno);
            continue;
        }
        // mkstemp has replaced the X characters in place, so the pattern is now the real name. It
        // is stored only after success, so a failed mkstemp leaves nothing to unlink.
        pending[i].temporary = pattern;
        const uint8_t* bytes = data->bytes();
        size_t left = data->length();
        int error = 0;
        // A write may take only part of the data: with 10000 bytes left and 4096 written, the next
        // turn starts 4096 further on with 5904 left. An interrupted write (EINTR) matches neither
        // branch and is tried again.
        while (left > 0 && error == 0) {
            const ssize_t written = ::write(pending[i].descriptor, bytes, left);
            if (written < 0 && errno != EINTR) {
                error = errno;
            } else if (written > 0) {
                bytes += written;
                left -= static_cast<size_t>(written);
            }
        }
        // mkstemp already creates the file as 0600, so only another mode needs setting. It is set
        // before the rename, so readers do not see the new file with the wrong mode.
        if (error == 0 && mode != 0600 && ::fchmod(pending[i].descriptor, mode) != 0) {
            error = errno;
        }
        if (error != 0) {
            failed(i, error);
            continue;
        }
        ::sync_file_range(pending[i].descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
    // Then each flushed and renamed into place, and each folder flushed once.
    std::vector<std::filesystem::path> folders;
    for (size_t i = 0; i < files.size(); ++i) {
        if (pending[i].descriptor < 0) {
            continue;
        }
        // The data must reach the disk before the rename, or a power loss could leave the final
        // name on an incomplete file.
        if (::fsync(pending[i].descriptor) != 0) {
            failed(i, errno);
            continue;
        }
        const int closed = ::close(pending[i].descriptor);
        // Cleared whatever close answered, so that failed does not close the same number again,
        // which another thread may have been given meanwhile.
        pending[i].descriptor = -1;
        // A failed close skips the rename, so the old file stays and failed removes the temporary
        // one.
        if (closed != 0 || ::rename(pending[i].temporary.c_str(), files[i].first.c_str()) != 0) {
            failed(i, errno);
            continue;
        }
        const std::filesystem::path folder =
            files[i].first.has_parent_path() ? files[i].first.parent_path() : std::filesystem::path(".");
        if (std::find(folders.begin(), folders.end(), folder) == folders.end()) {
            folders.push_back(folder);
        }
    }
    for (const std::filesystem::path& folder : folders) {
        // Flushing the folder makes the renames themselves durable. The statuses are already
        // settled here and do not depend on this step.
        const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor >= 0) {
            ::fsync(descriptor);
            ::close(descriptor);
        }
    }
    return results;
}

fnd::Status TodayFiles::appendRequest(const std::filesystem::path& profileFolder,
                                      const std::string& fileName, const fnd::Value& entry) {
    // The folder comes first because the lock file lives inside it.
    if (auto made = fnd::FileManager::defaultManager().createDirectory(profileFolder, true);
        !made) {
        return made;
    }
    fnd::FileLock lock(profileFolder / TodayContract::kRequestsLockFile);
    if (!lock.isLocked()) {
        return today_files::lockError(profileFolder);
    }
    const auto file = profileFolder / fileName;
    // Read after the lock is taken, so the array includes what other processes appended before.
    // The lock object lives until the function returns and so covers the rewrite too.
    auto entries = readOrSetAside(file);
    if (!entries) {
        return entries.error();
    }
    auto array = std::move(entries).value();
    array.push_back(entry);
    return writeArray(array, file);
}

fnd::Result<fnd::Value::Array> TodayFiles::claimRequests(
    const std::filesystem::path& profileFolder, const std::string& fileName) {
    // No folder means nothing was ever requested. Answering early also avoids a lock error, since
    // the lock file could not be made there.
    if (!itemExists(profileFolder)) {
        return fnd::Value::Array{};
    }
    fnd::FileLock lock(profileFolder / TodayContract::kRequestsLockFile);
    if (!lock.isLocked()) {
        return today_files::lockError(profileFolder);
    }
    const auto file = profileFolder / fileName;
    const auto claimed = profileFolder / (fileName + TodayContract::kClaimedSuffix);
    // With no new requests, the claimed file alone decides: entries of an unfinished claim are
    // answered again, and a missing file gives an empty array.
    if (!itemExists(file)) {
        return readOrSetAside(claimed);
    }
    if (!itemExists(claimed)) {
        if (::rename(file.c_str(), claimed.c_str()) != 0) {
            return fnd::Error("NSPOSIXErrorDomain", errno);
        }
        return readOrSetAside(claimed);
    }
    // An earlier claim was not finished: its entries come first, then the newer ones, in one
    // file written before the newer one goes.
    auto earlier = readOrSetAside(claimed);
    if (!earlier) {
        return earlier.error();
    }
    auto later = readOrSetAside(file);
    if (!later) {
        return later.error();
    }
    auto joined = std::move(earlier).value();
    for (auto& entry : *later) {
        joined.push_back(std::move(entry));
    }
    if (auto written = writeArray(joined, claimed); !written) {
        return written.error();
    }
    // The file may already be gone, because readOrSetAside moves an unreadable one away. Checking
    // first keeps that case from ending in an ENOENT error after the join was written.
    if (itemExists(file) && ::unlink(file.c_str()) != 0) {
        return fnd::Error("NSPOSIXErrorDomain", errno);
    }
    return joined;
}

fnd::Status TodayFiles::finishClaim(const std::filesystem::path& profileFolder,
                                    const std::string& fileName) {
    if (!itemExists(profileFolder)) {
        return fnd::Status::success();
    }
    // Under the lock too, so that a claim joining an unfinished one never loses its file.
    fnd::FileLock lock(profileFolder / TodayContract::kRequestsLockFile);
    if (!lock.isLocked()) {
        return today_files::lockError(profileFolder);
    }
    const auto claimed = profileFolder / (fileName + TodayContract::kClaimedSuffix);
    // A claim that found nothing leaves no claimed file, so ENOENT counts as success and callers
    // may finish every claim alike.
    if (::unlink(claimed.c_str()) != 0 && errno != ENOENT) {
        return fnd::Error("NSPOSIXErrorDomain", errno);
    }
    return fnd::Status::success();
}

bool TodayFiles::isFileDataAvailable(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0 || S_ISDIR(status.st_mode)) {
        return false;
    }
    // O_NONBLOCK keeps the open from waiting for a writer when the path is a named pipe.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Other failures, such as running out of descriptors, say nothing about permission and so
        // count as available.
        return errno != EACCES && errno != EPERM;
    }
    ::close(fd);
    return true;
}

bool TodayFiles::isPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) {
        return false;
    }
    for (const char c : name) {
        // Where char is signed, UTF-8 bytes from 0x80 up would be negative and pass for control
        // characters. As unsigned bytes, "é" (0xC3 0xA9) is accepted.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::filesystem::path TodayFiles::profileFolder(const std::filesystem::path& container,
                                                const std::string& profileKey) {
    // A key of "../P1" contains a slash and so gives the fallback folder, which keeps the result
    // directly below the container.
    return container / (isPlainName(profileKey) ? profileKey : TodayContract::kNoProfileFolder);
}

void TodayFiles::setWarningHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard<std::mutex> guard(today_files::warningMutex());
    today_files::warningHandler() = std::move(handler);
}

void TodayFiles::warn(const std::string& text) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard<std::mutex> guard(today_files::warningMutex());
        // The handler is copied under the mutex and called outside it, so it may itself call warn
        // or setWarningHandler without deadlock. A call already under way can still use the old
        // handler after it was replaced.
        handler = today_files::warningHandler();
    }
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "WARN %s\n", text.c_str());
}

}  // namespace orv
