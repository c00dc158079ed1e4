#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"

namespace orv {

class UserAccount;

// The backups' services on profile files: the database integrity test, the rebuild of a
// damaged database, the consistent copy of a database file, and the cleanup of stray items in
// a profile folder. All are class operations that run on the caller's thread.
class Backuper {
public:
    Backuper() = delete;

    // MARK: Integrity and repair

    // True when the file exists, opens and the first row of "pragma integrity_check;",
    // lower-cased, is "ok". A missing file is false and nothing is made.
    static bool testIntegrity(const std::filesystem::path& path);
    // Rebuilds a damaged database from what it can still read: every table whose creation text
    // is one plain CREATE TABLE, and every row readable by rowid ranges, with values of their
    // own types, in one transaction on a fresh copy of the empty resource database. The rebuilt
    // file must pass the integrity test; it is then synced and renamed over the damaged one.
    // False leaves the damaged file as it was (and nothing beside it).
    static bool repairDatabase(const std::filesystem::path& path);
    // "repairedDatabase.sql" beside `path`.
    static std::filesystem::path repearedDatabasePathWithDatabasePath(
        const std::filesystem::path& path);
    // Copies the empty resource database to `path` unless a file is there; failures ignored.
    static void createEmptyDatabaseWithDatabasePath(const std::filesystem::path& path);
    // A consistent copy of the database `from` at `to` (replacing what is there) by SQLite's
    // online backup, read through a read-only connection of its own.
    static bool copyDatabaseFrom(const std::filesystem::path& from, const std::filesystem::path& to,
                                 fnd::Error* error = nullptr);

    // MARK: Clone cleanup

    // Cleans the profile's folder: clones of known items, top-level pdf, csv and qif files,
    // attachments and icons whose names are not UUIDs, percent escapes in names and the archive
    // marker. Never touches the database content.
    static void clearClonedFiles(const UserAccount& profile);
    static void clearClonedFilesOfProfileFolder(const std::filesystem::path& profileFolder);
    static void deleteClonedFilesInDirectory(const std::filesystem::path& directory,
                                             const std::vector<std::string>& checkList,
                                             const std::vector<std::string>& deleteExtensionsList);
    static void deleteNotUUIDFilesInDirectory(const std::filesystem::path& directory);
    static void clearClonedFilesInDirectory(const std::filesystem::path& directory);
    static void deleteLocalArchivePathIfExists(const std::filesystem::path& directory);
    static bool isUUID(const std::string& text);
    static const std::vector<std::string>& directoryCheckListForClones();
    static const std::vector<std::string>& fileExtensionsListForDeleting();

    // Registers the integrity tests and the repair as the storage layer's backup services.
    static void registerDatabaseBackupServices();
};

}  // namespace orv
