#pragma once

#include <chrono>
#include "app/core/foundation/objects/NotificationNames.h"
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

namespace orv {

class AccountDataProvider;
class BackupFileInfo;
class OVBackupFile;
class UserAccount;

// The backups' services on profile files: the database integrity test, the rebuild of a
// damaged database, the consistent copy of a database file, and the cleanup of stray items in
// a profile folder (class operations on the caller's thread); and the shared backup store
// (`sharedBackuper`): listing, the daily and silent backups, pruning, import, the writing of a
// backup to a path, the restore and the deletion of stored backups, and the transfer file.
//
// One re-entrant lock is held around the listing and around every backup written to a path;
// the flags that keep pruning out of a creation or another pruning are read and set under it.
class Backuper {
public:
    // The storage folder's list changed: posted on the main queue after each write of a backup
    // to a path (successful or not) and after each deletion.
    static constexpr NotificationName kBackupListChangedNotification =
        notifications::kBackupListChangedNotification;
    // Automatic backups kept per profile after a write.
    static constexpr size_t kKeptAutomaticBackups = 5;
    // In a restored profile folder until its profile record has been written from it.
    static constexpr const char* kRestoredRecordMarker = ".restoredProfileRecord.plist";
    // A backup handed over by another application is copied into the storage folder under this
    // prefix and a UUID before it is checked and named.
    static constexpr const char* kImportPrefix = ".import-";

    static Backuper& sharedBackuper();
    Backuper(const Backuper&) = delete;
    Backuper& operator=(const Backuper&) = delete;

    // MARK: Store

    // The storage folder (Documents), made when missing; none after logging when unavailable.
    static std::optional<std::filesystem::path> backupPath();
    // Every readable backup ("back" or "bak", top level, hidden files skipped), newest first;
    // none when the folder cannot be listed. A file that fails its check is skipped with a
    // warning and left in place.
    std::optional<std::vector<std::shared_ptr<BackupFileInfo>>> getBackupFileInfoList();
    // The newest backup of the profile (automatic or not) in `info`, null when it has none;
    // false when the list could not be read. Stores the found date as the last-backup date.
    bool getLastBackupFileInfo(std::shared_ptr<BackupFileInfo>* info,
                               const std::shared_ptr<UserAccount>& profile,
                               fnd::Error* error = nullptr);
    std::shared_ptr<BackupFileInfo> lastBackupForProfile(
        const std::shared_ptr<UserAccount>& profile);
    std::optional<fnd::Date> getLastBackupDateForProfile(
        const std::shared_ptr<UserAccount>& profile);
    std::optional<std::string> getLastBackupDateStringForProfile(
        const std::shared_ptr<UserAccount>& profile);
    // True at once when the profile has a backup of today (or of a later day); else whether
    // the automatic backup made now succeeded. Never prunes.
    bool createBackupIfNeed(const std::shared_ptr<UserAccount>& profile);
    // Keeps the newest five automatic backups of each profile (four when `newBackupFollows`);
    // returns at once while a creation or a pruning runs.
    void deleteOldBackups(bool newBackupFollows);
    // The newest backup of all profiles.
    static std::shared_ptr<BackupFileInfo> lastBackup();
    // Streams the file into the storage folder under a hidden name, checks it and gives it a
    // sanitised unique name ending ".back" (never replacing a file); none when it is not a
    // readable backup (the copy is deleted) or cannot be copied.
    static std::optional<std::filesystem::path> importBackupFromURL(
        const std::filesystem::path& url);
    // The item of a readable backup with a profile name and a date; never deletes the file.
    static std::shared_ptr<BackupFileInfo> checkFileForBackup(const std::filesystem::path& path);
    // Adds every file below `folder` to the container, under its path relative to `base`
    // (Documents for the first form): placeholders ".icloud" are deleted, "CloudData" folders
    // skipped, the database copied consistently first.
    static bool addPath(const std::filesystem::path& folder, OVBackupFile& file,
                        fnd::Error* error = nullptr);
    static bool addPath(const std::filesystem::path& folder, const std::filesystem::path& base,
                        OVBackupFile& file, fnd::Error* error = nullptr);
    // The bytes of all files below the folder; 0 for a folder that cannot be listed.
    static uint64_t calculateDirectorySize(const std::filesystem::path& folder);

    // MARK: Flows

    // An automatic backup into the storage folder: no lock, no pruning.
    bool createBackupSilentMode(const std::shared_ptr<UserAccount>& profile);
    // A backup named "<profile name>_<yyyyMMddHHmmss>.back", or "<name>.back", sanitised.
    bool createBackup(const std::shared_ptr<UserAccount>& profile, bool autoCreated,
                      const std::optional<std::string>& name, fnd::Error* error = nullptr);
    // A backup written to `filePath` (an existing file there makes it fail and stays), always
    // marked automatic in its info; under the lock; prunes to five after a successful write.
    bool createBackupAtFilePath(const std::shared_ptr<UserAccount>& profile, bool autoCreated,
                                const std::filesystem::path& filePath, fnd::Error* error = nullptr);
    // Deletes the item's file; true when it is gone (a missing file counts as gone).
    bool deleteBackupSilentMode(const BackupFileInfo& info);
    // Restores the backup over its profile's folder: the open profile's database is closed,
    // the backup swapped in whole (or nothing changes), the profile record written from the
    // backup (its password digest, which a typed password was checked against, never the
    // password itself), the profile made the last one and reopened. On failure the old folder
    // and record stay and the profile reopens as it was.
    bool restoreBackupSilentMode(const BackupFileInfo& info);
    bool restoreBackupSilentModeFromPath(const std::filesystem::path& path,
                                         const std::string& accountPrimaryKey,
                                         fnd::Error* error = nullptr);
    // Writes the records of restored profile folders whose marker is still there (a restore
    // killed between the swap and the record); run at start-up.
    static void applyPendingProfileRecords();
    // Writes the record of one restored folder whose marker is there and removes the marker;
    // false when there is none or it cannot be written (the marker then stays for the start-up).
    static bool applyRestoredProfileRecord(const std::filesystem::path& folder);

    // MARK: Transfer and sharing files

    // A backup of the profile at `path` (an existing file there makes it fail); no lock.
    bool createBackupFileOfAccount(const std::shared_ptr<UserAccount>& profile,
                                   const std::filesystem::path& path, bool updateDatabaseBefore);
    bool restoreBackupFileAtPath(const std::filesystem::path& path,
                                 const std::filesystem::path& directory);
    // A new empty folder named by a UUID in the temporary folder; none when it cannot be made.
    std::optional<std::filesystem::path> tempPathForSharingBackup();
    // The sharing form of the profile's backup (its cloned files cleaned first) at `path` (an
    // existing file there makes it fail); the idle timer is off meanwhile.
    bool createSharingBackup(const std::shared_ptr<UserAccount>& profile,
                             const std::filesystem::path& path, fnd::Error* error = nullptr);
    // Unpacks the backup into the folder of the profile `accountPrimaryKey` by the verified swap
    // (the database tested and, when needed, repaired before the folder is swapped in whole;
    // on failure the old folder stays). The open profile's database is closed meanwhile and
    // reopened after. True when the folder holds a sound database; a known profile is stored
    // as the last one again.
    bool restoreSharingBackup(const std::filesystem::path& path,
                              const std::string& accountPrimaryKey);
    // ".TempTransfer" in Documents (made when missing) and the transfer file in it.
    static std::filesystem::path tempTransferPath();
    static std::filesystem::path transferPath();
    // The chosen profiles in one container, in their order; needs twice their folders' size
    // free. Any failure leaves no transfer file.
    static bool createFileForTransfer(const std::vector<std::shared_ptr<UserAccount>>& profiles,
                                      fnd::Error* error = nullptr);

    // MARK: Registration

    // Registers the store as storage's profile backup services and old-backups pruner and as
    // the accounts' lifecycle backups (the program hands opened backup files to
    // importBackupFromURL itself).
    static void registerStoreServices();
    // The profile list the store reads and writes: the shared one unless one is given (tests).
    static void setProfileList(std::shared_ptr<AccountDataProvider> accounts);
    static std::shared_ptr<AccountDataProvider> profileList();

    // MARK: Integrity and repair

    // True when the file exists, opens and the first row of "pragma integrity_check;",
    // lower-cased, is "ok". A missing file is false and nothing is made. `writtenHere`: the
    // file was just written by this process (the repair's rebuilt one), so the test may read it
    // through a memory map, and runs in parts on several connections at once
    // (DatabaseBackupServices::testIntegrityAtPath).
    static bool testIntegrity(const std::filesystem::path& path, bool writtenHere = false);
    // Rebuilds a damaged database from what it can still read: every table whose creation text
    // is one plain CREATE TABLE, and every row readable by rowid ranges, with values of their
    // own types, in one transaction on a fresh copy of the empty resource database. The rebuilt
    // file must pass the integrity test; it is then synced and renamed over the damaged one.
    // False leaves the damaged file as it was (and nothing beside it). Every walk over a table
    // moves forward, and the whole repair ends within the repair time limit (120 s unless set):
    // a file it cannot rebuild in that time "could not be repaired".
    static bool repairDatabase(const std::filesystem::path& path);
    static void setRepairTimeLimit(std::chrono::steady_clock::duration limit);
    static std::chrono::steady_clock::duration repairTimeLimitValue();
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

private:
    Backuper() = default;
    // The work of getBackupFileInfoList, the lock held.
    std::optional<std::vector<std::shared_ptr<BackupFileInfo>>> listLocked();

    std::recursive_mutex lock_;
    bool startCreate_ = false;
    bool startDeleted_ = false;
};

}  // namespace orv
