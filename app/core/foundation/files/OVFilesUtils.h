#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "app/core/foundation/files/OVFileEnumerator.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace orv {

// Stateless file services shared by the settings stores, database providers,
// backups and imports. Every failure is logged (context 1) and reported by the
// result; nothing throws.
class OVFilesUtils {
public:
    OVFilesUtils() = delete;

    // True when the item's protection class is present and not none. An item
    // whose attributes cannot be read counts as protected; a missing item (or
    // an empty path) does not.
    static bool isProtectedItemAtPath(const std::filesystem::path& path);

    // Gives the item protection none and private permissions (files 0600,
    // folders 0700); for a file, its folder is fixed first. True when the item
    // ends that way or does not exist.
    static bool fixProtectionAndPermissionAtPath(const std::filesystem::path& path);

    // Makes a folder (with intermediate folders, protection none) at `path`
    // unless something exists there; either way the item is then fixed.
    static bool createFileWithFixProtection(const std::filesystem::path& path);

    static std::filesystem::path applicationSupportDirectory();
    // The application-support folder followed by the bundle identifier.
    static std::filesystem::path applicationSupportDirectoryForBundle();
    // The app-wide settings file, ".userDefaults.plist" in the folder above.
    static std::filesystem::path userDefaultsPath();
    // False only when the settings file is protected and protected data is
    // unavailable.
    static bool isUserDefaultsAvailable();

    // The documents folder, created when missing.
    static fnd::Result<std::filesystem::path> backupStorageDirectoryWithError();

    // Something exists at `path` and it is not a folder.
    static bool isFileExistsAtPath(const std::filesystem::path& path);
    // Something exists at `path` and it is a folder.
    static bool isDirectoryExistsAtPath(const std::filesystem::path& path);

    // Makes the folder `pathComponent` (a relative path that stays inside the
    // temporary folder) in the temporary folder, with protection none.
    static fnd::Result<std::filesystem::path> URLForTemporaryDirectoryWithPathComponent(
        const std::string& pathComponent);

    // Creates an empty file (replacing any file there) with protection none,
    // after creating its folder.
    static fnd::Status createFileAtURL(const std::filesystem::path& location);

    static std::shared_ptr<OVFileEnumerator> fileEnumeratorAtURL(
        const std::filesystem::path& directory, std::optional<std::vector<std::string>> keys,
        DirectoryEnumerationOptions options, OVFileEnumerator::ErrorHandler errorHandler);

    // `path` when no file is there, else the first free "name (n).ext" beside it.
    static std::filesystem::path appendCopyIndexIfNeededToFilePath(
        const std::filesystem::path& path);

    // The last path component of a URL, its percent escapes removed ("" when it is no URL): the
    // name an opened file arrives under, not yet safe to use as a file name.
    static std::string openedFileName(const std::string& url);
    // `name` made a plain file name of a folder as `copyOpenedFile` names its copies (no
    // separators or control characters, no leading dots, at most 200 bytes keeping the
    // extension, "Imported file" when nothing is left).
    static std::string safeOpenedFileName(const std::string& name);

    // Copies the file of a file URL (a regular file; its path's escapes decoded) into `folder`
    // (the documents folder when not given) under its last path component made safe (no
    // separators or control characters, no leading dots, at most 200 bytes keeping the
    // extension) and free there ("stem 1.ext", "stem 2.ext", ... when taken). The copy is
    // written to a temporary file of the folder and then linked to its name, so no name ever
    // holds a half-written file and no existing file is replaced; a failure leaves nothing
    // behind and answers an error whose description names the cause. With `extension`, the
    // copy's name takes it in place of its own (what the file turned out to be).
    static fnd::Result<std::filesystem::path> copyOpenedFile(
        const std::string& url, const std::optional<std::filesystem::path>& folder = std::nullopt,
        const std::optional<std::string>& extension = std::nullopt);

    // Copies `source` to `destination` (to a free copy-indexed name when
    // `needsResolveFileNameCollision` is set and a file is there) and gives the
    // file name used.
    static fnd::Result<std::string> copyItemAtURL(const std::filesystem::path& source,
                                                  const std::filesystem::path& destination,
                                                  bool needsResolveFileNameCollision);

    // Removes the application's leftovers (extension "back" or "jpeg", or the
    // name "backuper", in any letter case) from the temporary folder, at any
    // depth. Symbolic links are never followed: a matching link is removed as
    // a link, and a link to a folder is not walked into.
    static void cleanTemporaryDirectoryOfAppFiles();

    // Writes `bytes` as the whole file at `path`, private to the user (0600, whatever the
    // umask and whatever mode a file there had): into "<path>.partial" first, then renamed over
    // the path, so that no reader ever sees half a file. A failure removes the partial file and
    // answers why.
    static std::error_code writePrivateFile(const std::filesystem::path& path,
                                            std::string_view bytes);

    // The start-up clean-up of what this program's writes leave when the process is stopped
    // halfway: below `root` (the data folder), every regular file named as those writes name
    // their unfinished files (copies of opened files, files written whole before their rename,
    // exports being written; see OVFilesUtilsLeftovers.cpp) and last written before `before`.
    // Links are neither followed nor removed. Answers how many files went.
    static size_t removeLeftoversOfInterruptedWrites(const std::filesystem::path& root,
                                                     std::filesystem::file_time_type before);
};

}  // namespace orv
