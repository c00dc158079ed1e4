/*
 * Answers how many bytes are free on a path's volume, from a replaceable process-wide source or,
 * when none is set, from statvfs. setSource and availableCapacity share that source under one
 * mutex, and a failing statvfs comes back as a file-domain error wrapping the POSIX one.
 */
#include "platform/foundation/VolumeCapacity.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/foundation/FileManager.h"

namespace fnd {
namespace {

std::mutex& capacitySourceMutex() {
    static std::mutex mutex;
    return mutex;
}

VolumeCapacity::Source& capacitySource() {
    static VolumeCapacity::Source source;
    return source;
}

Result<uint64_t> statvfsCapacity(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) {
        // Saved at once, because the string and map work below may change errno.
        const int code = errno;
        Value::Dictionary userInfo;
        userInfo["NSFilePath"] = Value(path.string());
        userInfo[kLocalizedDescriptionKey] =
            Value("The volume of \"" + path.string() + "\" cannot be read.");
        Value::Dictionary posixInfo;
        posixInfo[kLocalizedDescriptionKey] = Value(std::string(std::strerror(code)));
        return Error(kFileErrorDomain,
                     code == ENOENT ? kFileReadNoSuchFileError : kFileReadUnknownError,
                     std::move(userInfo), Error("NSPOSIXErrorDomain", code, std::move(posixInfo)));
    }
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

}  // namespace

Result<uint64_t> VolumeCapacity::availableCapacity(const std::filesystem::path& path) {
    // Copied under the lock and called outside it, so a slow source holds up no other caller and a
    // source may itself call setSource without deadlock.
    Source source;
    {
        std::lock_guard<std::mutex> guard(capacitySourceMutex());
        source = capacitySource();
    }
    return source ? source(path) : statvfsCapacity(path);
}

void VolumeCapacity::setSource(Source source) {
    std::lock_guard<std::mutex> guard(capacitySourceMutex());
    capacitySource() = std::move(source);
}

}  // namespace fnd
