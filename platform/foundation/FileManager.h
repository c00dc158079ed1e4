#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Result.h"

namespace fnd {

// Data-protection classes. This platform has no per-file encryption: the class
// is kept as an attribute of the file manager (so code that tests and fixes
// protection behaves as on a phone), and files stay private to the user.
inline constexpr const char* kFileProtectionNone = "NSFileProtectionNone";
inline constexpr const char* kFileProtectionComplete = "NSFileProtectionComplete";
inline constexpr const char* kFileProtectionCompleteUnlessOpen =
    "NSFileProtectionCompleteUnlessOpen";
inline constexpr const char* kFileProtectionCompleteUntilFirstUserAuthentication =
    "NSFileProtectionCompleteUntilFirstUserAuthentication";

// Permission bits our files and folders get: nothing for group and others.
inline constexpr unsigned kPrivateFilePermissions = 0600;
inline constexpr unsigned kPrivateFolderPermissions = 0700;

inline constexpr const char* kFileErrorDomain = "NSCocoaErrorDomain";

// The platform's file error codes (in kFileErrorDomain).
inline constexpr int64_t kFileNoSuchFileError = 4;
inline constexpr int64_t kFileReadUnknownError = 256;
inline constexpr int64_t kFileReadNoPermissionError = 257;
inline constexpr int64_t kFileReadNoSuchFileError = 260;
inline constexpr int64_t kFileWriteUnknownError = 512;
inline constexpr int64_t kFileWriteNoPermissionError = 513;
inline constexpr int64_t kFileWriteInvalidFileNameError = 514;
inline constexpr int64_t kFileWriteFileExistsError = 516;
inline constexpr int64_t kFileWriteOutOfSpaceError = 640;
inline constexpr int64_t kFileWriteVolumeReadOnlyError = 642;

struct FileAttributes {
    bool isDirectory = false;
    bool isSymbolicLink = false;
    uint64_t size = 0;
    unsigned permissions = 0;  // the low 12 bits of the mode
    // The birth time, or the change time where the file system keeps no birth time.
    Date creationDate;
    // The birth time alone: none where the file system keeps none.
    std::optional<Date> birthDate;
    Date modificationDate;
    std::optional<std::string> protection;  // absent when never set
};

// File operations over std::filesystem, with errors as fnd::Error of
// kFileErrorDomain (codes follow the platform: 4 no such file, 260 no such
// file for reading, 256 other read failure, 257 no permission to read, 512
// other write failure, 513 no permission to write, 516 file exists, 640 out of
// space, 642 read-only volume). The user info holds "NSFilePath" and an
// "NSLocalizedDescription"; when the system gave an errno, it is the
// underlying error (domain "NSPOSIXErrorDomain").
//
// Protection classes live in a process-wide table keyed by the item's
// canonical path: moving an item carries its entries (and those of everything
// inside a folder) along, copying duplicates them, removing drops them.
// Folders we create get 0700 and files 0600; a copy loses group and other bits.
class FileManager {
public:
    static FileManager& defaultManager();

    bool fileExists(const std::filesystem::path& path) const;
    bool fileExists(const std::filesystem::path& path, bool* isDirectory) const;

    Result<FileAttributes> attributesOfItem(const std::filesystem::path& path) const;
    // Sets the protection class (when given) and the permission bits (when given).
    Status setAttributes(const std::filesystem::path& path, std::optional<std::string> protection,
                         std::optional<unsigned> permissions);

    Status createDirectory(const std::filesystem::path& path, bool withIntermediates,
                           std::optional<std::string> protection = std::nullopt);
    // Creates (or replaces) a file holding `contents`, written atomically.
    Status createFile(const std::filesystem::path& path, const Data& contents,
                      std::optional<std::string> protection = std::nullopt);
    Status removeItem(const std::filesystem::path& path);
    // Copying and moving never replace: an existing `to` fails with 516.
    Status copyItem(const std::filesystem::path& from, const std::filesystem::path& to);
    Status moveItem(const std::filesystem::path& from, const std::filesystem::path& to);
    // Moves the item to "<name>.<reason>-<seconds since 1970>" beside it (e.g.
    // a file that could not be read is kept as "<name>.unreadable-<seconds>"
    // for recovery by hand) and returns that new path.
    Result<std::filesystem::path> moveItemAside(const std::filesystem::path& path,
                                                const std::string& reason);
    // Names of the folder's entries, sorted bytewise.
    Result<std::vector<std::string>> contentsOfDirectory(const std::filesystem::path& path) const;

    Result<Data> contentsOfFile(const std::filesystem::path& path) const;
    // Writes through a temporary file beside the target (fsync'ed, then
    // renamed), so a reader never sees a half-written file. New files get
    // 0600; a replaced file keeps its mode.
    Status writeAtomically(const std::filesystem::path& path, const Data& data);
};

}  // namespace fnd
