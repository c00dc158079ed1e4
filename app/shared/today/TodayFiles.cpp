#include "app/shared/today/TodayFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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
    if (const auto* array = value->array()) {
        return *array;
    }
    return fnd::Error(fnd::kPropertyListErrorDomain, fnd::kPropertyListReadCorruptError,
                      {{"NSLocalizedDescription", fnd::Value("The root is not an array")}});
}

// A request file that cannot be read is kept aside for recovery by hand, so that the next
// append or claim starts afresh instead of failing for ever or dropping it silently.
void setAside(const fs::path& file, const fnd::Error& error) {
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

fnd::Status TodayFiles::appendRequest(const std::filesystem::path& profileFolder,
                                      const std::string& fileName, const fnd::Value& entry) {
    if (auto made = fnd::FileManager::defaultManager().createDirectory(profileFolder, true);
        !made) {
        return made;
    }
    fnd::FileLock lock(profileFolder / TodayContract::kRequestsLockFile);
    if (!lock.isLocked()) {
        return today_files::lockError(profileFolder);
    }
    const auto file = profileFolder / fileName;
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
    if (!itemExists(profileFolder)) {
        return fnd::Value::Array{};
    }
    fnd::FileLock lock(profileFolder / TodayContract::kRequestsLockFile);
    if (!lock.isLocked()) {
        return today_files::lockError(profileFolder);
    }
    const auto file = profileFolder / fileName;
    const auto claimed = profileFolder / (fileName + TodayContract::kClaimedSuffix);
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
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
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
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::filesystem::path TodayFiles::profileFolder(const std::filesystem::path& container,
                                                const std::string& profileKey) {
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
        handler = today_files::warningHandler();
    }
    if (handler) {
        handler(text);
        return;
    }
    std::fprintf(stderr, "WARN %s\n", text.c_str());
}

}  // namespace orv
