/*
 * Looks after the application's files: it reads and fixes protection and permissions, names the
 * standard folders, creates, copies and replaces files, and clears leftovers from the temporary
 * folder. Work on items goes through the default FileManager, apart from writePrivateFile, which
 * makes system calls itself and returns their error codes. The methods share no state beyond the
 * file system. Whether the user defaults are available is worked out in steps, from the bundle's
 * support folder to the file's path, its protection and the state of protected data.
 */
#include "app/core/foundation/files/OVFilesUtils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "app/core/foundation/log/OVLog.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/Value.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUserDefaultsFileName = ".userDefaults.plist";
constexpr const char* kURLErrorDomain = "NSURLErrorDomain";
constexpr int64_t kURLErrorCannotCreateFile = -3000;

fnd::FileManager& fileManager() {
    return fnd::FileManager::defaultManager();
}

std::string describe(const fnd::Error& error) {
    return error.domain + " " + std::to_string(error.code) + ": " + error.localizedDescription();
}

std::string describeUserInfo(const fnd::Error& error) {
    return fnd::Value(error.fullUserInfo()).description();
}

std::string describeProtection(const std::optional<std::string>& protection) {
    return protection.value_or("(null)");
}

// Pads to three places with spaces, not zeros: 0600 gives 600, while 0 gives two spaces and a 0.
std::string octal(unsigned permissions) {
    char text[16];
    std::snprintf(text, sizeof text, "%3o", permissions);
    return text;
}

// Whole seconds in UTC, the fraction cut off: 0.9 gives 1970-01-01 00:00:00 +0000. gmtime_r fills
// a local tm instead of the static one that gmtime shares between threads.
std::string describeDate(fnd::Date date) {
    const auto seconds = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// Changes only the ASCII letters A to Z, whatever the locale; other bytes, such as those of UTF-8
// sequences, pass through. B is 66 - 65 + 97 = 98, which is b.
std::string lowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// An item the application leaves in the temporary folder: backups being
// written ("back"), recompressed pictures ("jpeg") and the backup work folder.
bool isApplicationLeftover(const fs::path& name) {
    std::string extension = name.extension().string();
    // The extension carries its dot, which goes first: .JPEG becomes JPEG and then jpeg, a match,
    // while .jpg is none. A file named just .back has a stem and no extension, so it does not
    // match.
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    extension = lowercased(extension);
    return extension == "back" || extension == "jpeg" ||
           lowercased(name.stem().string()) == "backuper";
}

// A relative path of plain names: no root, no "." or ".." that could leave
// the folder it is appended to.
bool isContainedRelativePath(const fs::path& path) {
    // The root test refuses /tmp/x, and the loop refuses a/../b even though that one would stay
    // inside; a/b passes.
    if (path.empty() || path.has_root_path()) {
        return false;
    }
    for (const auto& component : path) {
        if (component == ".." || component == ".") {
            return false;
        }
    }
    return true;
}

// Cleans one folder of the temporary tree; `root` is the temporary folder,
// for the relative paths in the log.
void cleanFolder(const fs::path& root, const fs::path& folder) {
    auto names = fileManager().contentsOfDirectory(folder);
    if (!names) {
        OV_LOG_WARN("FileUtils: Can't read folder: " + folder.lexically_relative(root).string() +
                    ", error: " + describe(names.error()));
        return;
    }
    for (const std::string& name : *names) {
        const fs::path item = folder / name;
        const std::string relative = item.lexically_relative(root).string();
        auto attributes = fileManager().attributesOfItem(item);
        if (!attributes) {
            continue;  // gone since the folder was listed
        }
        const std::string details =
            ", size: " + std::to_string(attributes->size) +
            " bytes, creation date: " + describeDate(attributes->creationDate) +
            ", modification date: " + describeDate(attributes->modificationDate);
        // The name is tested before the type, so a matching folder is handed over for removal as
        // one item and not entered.
        if (isApplicationLeftover(name)) {
            // Removing never follows a link: a link goes, its target stays.
            if (fnd::Status removed = fileManager().removeItem(item); removed) {
                OV_LOG_INFO("FileUtils: Deleted file: " + relative + details);
            } else {
                OV_LOG_WARN("FileUtils: Delete file error: " + relative + details +
                            ", error: " + describe(removed.error()));
            }
            continue;
        }
        OV_LOG_INFO("FileUtils: Skip delete file: " + relative + details);
        // Links to folders are not entered, since they could lead out of the temporary tree.
        if (attributes->isDirectory && !attributes->isSymbolicLink) {
            cleanFolder(root, item);
        }
    }
}

}  // namespace

// A missing item counts as not protected. An existing one is protected when it has a protection
// value other than the none value, or when its attributes cannot be read.
bool OVFilesUtils::isProtectedItemAtPath(const fs::path& path) {
    if (path.empty() || !fileManager().fileExists(path)) {
        OV_LOG_WARN("Files Utils: File path empty or file does not exists! (file path: " +
                    path.string() + ")");
        return false;
    }
    bool isProtected = true;
    auto attributes = fileManager().attributesOfItem(path);
    if (!attributes) {
        // Unreadable attributes: callers must not assume the item is readable.
        OV_LOG_ERROR("Files Utils: Can't get attributes of file. Error: " +
                     describeUserInfo(attributes.error()));
    } else {
        isProtected = attributes->protection && *attributes->protection != fnd::kFileProtectionNone;
    }
    OV_LOG_INFO("Is protected item at path: " + path.string() +
                ", result: " + std::to_string(isProtected ? 1 : 0));
    return isProtected;
}

// Returns true when nothing is there to fix, when the item is already right, and after a
// successful change; false means that attributes could not be read or set. Reading them again
// after the change serves only the log.
bool OVFilesUtils::fixProtectionAndPermissionAtPath(const fs::path& path) {
    bool isDirectory = false;
    if (path.empty() || !fileManager().fileExists(path, &isDirectory)) {
        OV_LOG_WARN("File path empty or file does not exists! (file path: " + path.string() + ")");
        return true;
    }
    // The recursion ends after one step because the parent is a folder. Its result is dropped, so
    // the file is still tried when the folder fails.
    if (!isDirectory && path.has_parent_path()) {
        // Only the immediate folder: a file must be reachable, but the fix
        // does not climb further up the tree.
        fixProtectionAndPermissionAtPath(path.parent_path());
    }

    auto attributes = fileManager().attributesOfItem(path);
    if (!attributes) {
        OV_LOG_ERROR("Error getting attributes " + path.string() + " (" +
                     describe(attributes.error()) + ")");
        return false;
    }
    // Nothing we write is readable by other users.
    const unsigned privatePermissions =
        isDirectory ? fnd::kPrivateFolderPermissions : fnd::kPrivateFilePermissions;
    // Both values must match to leave early; an item with no protection value at all goes on to
    // the change.
    if (attributes->protection == fnd::kFileProtectionNone &&
        attributes->permissions == privatePermissions) {
        return true;
    }

    const std::string name = path.filename().string();
    OV_LOG_INFO(name + " before: " + describeProtection(attributes->protection) + " " +
                octal(attributes->permissions));
    fnd::Status changed = fileManager().setAttributes(path, std::string(fnd::kFileProtectionNone),
                                                      privatePermissions);
    if (!changed) {
        OV_LOG_ERROR("Failed change file attributes: " + describeUserInfo(changed.error()));
        return false;
    }
    auto after = fileManager().attributesOfItem(path);
    if (!after) {
        OV_LOG_ERROR("Failed to get attributes " + describe(after.error()));
    } else {
        OV_LOG_INFO(name + " after: " + describeProtection(after->protection) + " " +
                    octal(after->permissions));
    }
    return true;
}

// What it creates at a free path is a folder; an item already there, file or folder, only has its
// attributes fixed. The answer tells whether the item is there, not whether the fix succeeded.
bool OVFilesUtils::createFileWithFixProtection(const fs::path& path) {
    if (fileManager().fileExists(path)) {
        fixProtectionAndPermissionAtPath(path);
        return true;
    }
    OV_LOG_INFO("Attempt create file: " + path.string());
    fnd::Status created =
        fileManager().createDirectory(path, true, std::string(fnd::kFileProtectionNone));
    if (!created) {
        OV_LOG_ERROR("Error creating file: " + describe(created.error()));
        return false;
    }
    OV_LOG_INFO("Success created");
    fixProtectionAndPermissionAtPath(path);
    return true;
}

fs::path OVFilesUtils::applicationSupportDirectory() {
    return fnd::Sandbox::applicationSupport();
}

fs::path OVFilesUtils::applicationSupportDirectoryForBundle() {
    fs::path directory =
        applicationSupportDirectory() / fnd::Bundle::mainBundle().bundleIdentifier();
    OV_LOG_INFO("Application Support directory for bundle: " + directory.string());
    return directory;
}

fs::path OVFilesUtils::userDefaultsPath() {
    return applicationSupportDirectoryForBundle() / kUserDefaultsFileName;
}

// Unavailable takes both a protected file and protected data that is not available now. A file
// that does not exist counts as unprotected and so as available, and ProtectedData is then not
// asked.
bool OVFilesUtils::isUserDefaultsAvailable() {
    const bool available =
        !(isProtectedItemAtPath(userDefaultsPath()) && !fnd::ProtectedData::isAvailable());
    OV_LOG_INFO(available ? "User defaults file available" : "User defaults file unavailable");
    return available;
}

// Creates the documents folder when it is missing, so the caller gets either its path or the error
// that prevented it.
fnd::Result<fs::path> OVFilesUtils::backupStorageDirectoryWithError() {
    fs::path documents = fnd::Sandbox::documents();
    if (isDirectoryExistsAtPath(documents)) {
        return documents;
    }
    fnd::Status created = fileManager().createDirectory(documents, true);
    if (!created) {
        OV_LOG_ERROR("FilesUtils: Failed to get url for document directory. Error: " +
                     describe(created.error()));
        return created.error();
    }
    return documents;
}

bool OVFilesUtils::isFileExistsAtPath(const fs::path& path) {
    bool isDirectory = false;
    return fileManager().fileExists(path, &isDirectory) && !isDirectory;
}

bool OVFilesUtils::isDirectoryExistsAtPath(const fs::path& path) {
    bool isDirectory = false;
    return fileManager().fileExists(path, &isDirectory) && isDirectory;
}

fnd::Result<fs::path> OVFilesUtils::URLForTemporaryDirectoryWithPathComponent(
    const std::string& pathComponent) {
    const fs::path component(pathComponent);
    // Checked before the join because appending an absolute path with / replaces the left side:
    // the temporary folder joined with /data would give just /data.
    if (!isContainedRelativePath(component)) {
        fnd::Error error(
            fnd::kFileErrorDomain, fnd::kFileWriteInvalidFileNameError,
            {{"NSFilePath", fnd::Value(pathComponent)},
             {fnd::kLocalizedDescriptionKey, fnd::Value("The folder name is not valid.")}});
        OV_LOG_ERROR("FilesUtils: Failed to create temporary directory with pathComponent '" +
                     pathComponent + "'. Error: " + describe(error));
        return error;
    }
    fs::path directory = fnd::Sandbox::temporary() / component;
    fnd::Status created =
        fileManager().createDirectory(directory, true, std::string(fnd::kFileProtectionNone));
    if (!created) {
        OV_LOG_ERROR("FilesUtils: Failed to create temporary directory with pathComponent '" +
                     pathComponent + "'. Error: " + describe(created.error()));
        return created.error();
    }
    return directory;
}

fnd::Status OVFilesUtils::createFileAtURL(const fs::path& location) {
    const fs::path folder = location.parent_path();
    fnd::Status folderCreated =
        fileManager().createDirectory(folder, true, std::string(fnd::kFileProtectionNone));
    if (!folderCreated) {
        OV_LOG_ERROR("FilesUtils: Failed to create directory at path '" + folder.string() +
                     "'. Error: " + describe(folderCreated.error()));
        return folderCreated.error();
    }
    fnd::Status created =
        fileManager().createFile(location, fnd::Data(), std::string(fnd::kFileProtectionNone));
    // The manager's own error is replaced by one fixed code, so callers see the same error for
    // every failed file creation; a failure to create the folder above keeps its own.
    if (!created) {
        OV_LOG_ERROR("FilesUtils: Failed to create file at path '" + location.string() + "'");
        return fnd::Error(
            kURLErrorDomain, kURLErrorCannotCreateFile,
            {{fnd::kLocalizedDescriptionKey, fnd::Value("The file cannot be created")}});
    }
    return {};
}

std::shared_ptr<OVFileEnumerator> OVFilesUtils::fileEnumeratorAtURL(
    const fs::path& directory, std::optional<std::vector<std::string>> keys,
    DirectoryEnumerationOptions options, OVFileEnumerator::ErrorHandler errorHandler) {
    return std::make_shared<OVFileEnumerator>(directory, std::move(keys), options,
                                              std::move(errorHandler));
}

fs::path OVFilesUtils::appendCopyIndexIfNeededToFilePath(const fs::path& path) {
    if (!isFileExistsAtPath(path)) {
        return path;
    }
    const fs::path folder = path.parent_path();
    const std::string baseName = path.stem().string();
    const std::string extension = path.extension().string();  // with its dot, or empty
    for (int64_t index = 1;; ++index) {
        fs::path candidate = folder / (baseName + " (" + std::to_string(index) + ")" + extension);
        if (!isFileExistsAtPath(candidate)) {
            return candidate;
        }
    }
}

fnd::Result<std::string> OVFilesUtils::copyItemAtURL(const fs::path& source,
                                                     const fs::path& destination,
                                                     bool needsResolveFileNameCollision) {
    // Files given by other applications need no scoped access on this
    // platform: the process may read whatever path it was handed.
    fs::path target = destination;
    if (needsResolveFileNameCollision) {
        target = appendCopyIndexIfNeededToFilePath(target);
    }
    fnd::Status copied = fileManager().copyItem(source, target);
    if (!copied) {
        return copied.error();
    }
    return target.filename().string();
}

// Writes to a neighbour whose name ends in .partial and renames it over the path at the end, so a
// reader finds either the old content or the complete new one, and a failure on the way leaves the
// old file as it was. Both names lie in one folder because rename does not work across file
// systems. The first error stops the later steps except the closing and is the one returned.
std::error_code OVFilesUtils::writePrivateFile(const fs::path& path, std::string_view bytes) {
    fs::path partial = path;
    partial += ".partial";
    // O_TRUNC drops what an earlier run left, O_NOFOLLOW refuses a link at the partial name
    // instead of writing through it, and O_CLOEXEC closes the descriptor in programs started by
    // exec.
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0) {
        return std::error_code(errno, std::generic_category());
    }
    int error = 0;
    // A partial file left by an earlier run keeps its mode when opened: it is set exactly.
    if (::fchmod(fd, 0600) != 0) {
        error = errno;
    }
    for (size_t done = 0; error == 0 && done < bytes.size();) {
        // write may take fewer bytes than offered, so the loop goes on from done: if 4 of 10 bytes
        // were taken, the next call offers 6. An interrupted call wrote nothing and is repeated.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = errno;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // close can report a delayed write error, so it is checked before the rename. It runs after a
    // failed write too, but does not overwrite the earlier error.
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && ::rename(partial.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    // The code was saved from errno beforehand, so the unlink cannot change what is returned.
    if (error != 0) {
        ::unlink(partial.c_str());
        return std::error_code(error, std::generic_category());
    }
    return {};
}

void OVFilesUtils::cleanTemporaryDirectoryOfAppFiles() {
    const fs::path temporary = fnd::Sandbox::temporary();
    OV_LOG_INFO("FileUtils: Start clean temporary dir: " + temporary.string());
    // The temporary folder serves as both root and starting folder, so it is kept itself and only
    // what lies in it is examined.
    cleanFolder(temporary, temporary);
    OV_LOG_INFO("FileUtils: End clean temporary dir");
}

}  // namespace orv
