#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/foundation/Error.h"

namespace orv {

// Error domains of the backups.
inline constexpr const char* kBackupFileErrorDomain = "com.kestrix.BackupFileErrorDomain";
inline constexpr const char* kProfileBackuperErrorDomain = "com.kestrix.ProfileBackuperErrorDomain";
inline constexpr const char* kBackuperErrorDomain = "com.kestrix.BackuperErrorDomain";

// The one code of the container's domain.
inline constexpr int64_t kBackupFileErrorInvalidFileFormat = 0;
inline constexpr const char* kInvalidFileFormatDescription = "Invalid File Format";

// Codes of the profile backuper's domain.
// The volume has less free room than the backup needs.
inline constexpr int64_t kProfileBackuperErrorNoFreeSpace = 0;
// The backup's info says a format version this build does not read.
inline constexpr int64_t kProfileBackuperErrorUnsupportedVersion = 1;
// The backup's database comes from a newer edition (its schema is above the newest known).
inline constexpr int64_t kProfileBackuperErrorNewerDatabase = 2;
// The backup's database is damaged and could not be rebuilt.
inline constexpr int64_t kProfileBackuperErrorDamagedDatabase = 3;

// "Invalid File Format" of the container's domain.
fnd::Error backupInvalidFileFormatError();
// An error of the profile backuper's domain with the localised text of `key`.
fnd::Error profileBackuperError(int64_t code, const std::string& localizedKey);
// A file-domain error for a failed system call (`code` being errno) on `path`, with the POSIX
// error beneath it.
fnd::Error backupSystemError(int code, const std::filesystem::path& path);

}  // namespace orv
