#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace orv {

// File access to the app-group container both sides use. The lists are written whole and
// atomically, so a reader sees the old or the new file. The two request files of a profile's
// folder ("actions.xml", "addActions.xml") are changed only while holding that folder's lock
// file ".requests.lock": the extension reads, appends and rewrites under it, the application
// claims a file by renaming it under it, so that no entry is lost between a read and an
// emptying. Files are made 0600, folders 0700.
class TodayFiles {
public:
    TodayFiles() = delete;

    // The property-list array of a file: empty when the file is missing; empty with a warning
    // when it cannot be read or its root is not an array.
    static fnd::Value::Array readArray(const std::filesystem::path& file);
    // Writes the array through a temporary file renamed into place; the folder must exist.
    static fnd::Status writeArray(const fnd::Value::Array& array,
                                  const std::filesystem::path& file);
    // Writes several arrays as writeArray does, each through a flushed temporary file renamed
    // into place (keeping the mode of the file it replaces), but together: every file's data
    // is written before the first flush waits, and each folder is flushed once after all the
    // renames. A reader still sees each file old or new; one that cannot be written keeps its
    // old content and does not stop the others. One status a file, in order.
    static std::vector<fnd::Status> writeArrays(
        const std::vector<std::pair<std::filesystem::path, fnd::Value::Array>>& files);

    // Appends one entry to the request file `fileName` of a profile's folder (made with its
    // parents when missing), under the folder's lock; the file is made on first use. Fails,
    // changing nothing, when the lock cannot be taken or the file cannot be written.
    static fnd::Status appendRequest(const std::filesystem::path& profileFolder,
                                     const std::string& fileName, const fnd::Value& entry);
    // Takes over the request file `fileName` of a profile's folder: under the folder's lock it
    // is renamed to "<fileName>.claimed" (joined to what an earlier claim left there unapplied)
    // and the claimed entries are answered. The caller applies them, then calls
    // `finishClaim`; until then a later claim answers them again, so none is lost when the
    // application stops halfway. Fails when the lock cannot be taken or the files moved.
    static fnd::Result<fnd::Value::Array> claimRequests(const std::filesystem::path& profileFolder,
                                                        const std::string& fileName);
    // Removes the claimed file once its entries are applied.
    static fnd::Status finishClaim(const std::filesystem::path& profileFolder,
                                   const std::string& fileName);

    // Whether a file's data can be read now: false for a missing item or a folder, false when
    // opening it for reading fails for want of permission (EACCES, EPERM), true otherwise.
    static bool isFileDataAvailable(const std::filesystem::path& file);
    // Whether a text from the files or the suite may become one component of a path: not empty,
    // ".", or "..", no "/", NUL or other control character, at most 255 bytes.
    static bool isPlainName(const std::string& name);
    // The profile's folder in the container: the profile key when it is a plain name, else
    // the "-" folder.
    static std::filesystem::path profileFolder(const std::filesystem::path& container,
                                               const std::string& profileKey);

    // Where the warnings of reading go (one line each); standard error, prefixed "WARN ", by
    // default. An empty handler restores that.
    static void setWarningHandler(std::function<void(const std::string&)> handler);
    static void warn(const std::string& text);
};

}  // namespace orv
