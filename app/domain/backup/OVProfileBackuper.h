#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/files/OVFileEnumerator.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Result.h"

namespace orv {

class BackupFileInfo;
class OVBackupSettings;
class UserAccount;

// Turns one profile's files into a backup container, and reads containers back: the check that
// describes a backup, and the restore that puts a backup in place of a profile folder.
//
// Writing: the database is copied consistently by SQLite's online backup through a read-only
// connection of its own (the open profile stays usable), the settings file, the custom icons
// and the attachments are streamed after it, all in a work folder of its own (a UUID-named
// folder in "Backuper" of the temporary folder). A kept backup reaches the storage folder by
// one rename (across volumes: a copy to a hidden name, then a rename), so the folder only ever
// holds whole backups.
//
// Restoring: the backup is checked (format version, entry paths, the profile key, free room)
// before anything is written, unpacked into a staging folder beside the target, its database
// checked (its header and SQLite's quick test; rebuilt when it fails them) while the other
// entries are unpacked, and refused when it comes from a newer edition or is past repair; then
// the target is renamed aside, the staging folder renamed in,
// the parent synced and the old folder renamed once more and deleted in the background after the
// restore returns. A failure leaves the target untouched; a crash leaves the old or the restored
// folder, which BackupRecovery sorts out at the next start. The full integrity test of the
// restored database is the one every opening of a profile runs on its load queue
// (DatabaseProvider::checkDatabaseIntegrity): at the reopening after the restore, or at the next
// opening of a profile that was not open.
class OVProfileBackuper {
public:
    // One file to store.
    struct ContentInfo {
        std::filesystem::path url;
        std::string path;
        uint64_t length = 0;
        bool removeAfterBackup = false;
    };

    // Restores leave these beside the target while they run.
    static constexpr const char* kStagingMarker = ".restore-staging-";
    static constexpr const char* kAsideSuffix = ".restore-aside";
    // After the swap the old folder is renamed to "<folder>.restore-old-<UUID>" and deleted in
    // the background (BackupFileOperations::removeItemInBackground).
    static constexpr const char* kOldMarker = ".restore-old-";
    // A backup being copied into the storage folder from another volume.
    static constexpr const char* kPartialSuffix = ".partial";

    // MARK: Writing

    bool createUserBackup(const std::shared_ptr<UserAccount>& profile, fnd::Error* error = nullptr);
    bool createAutoBackup(const std::shared_ptr<UserAccount>& profile, fnd::Error* error = nullptr);
    // The backup stays in its work folder, which the caller then owns.
    std::optional<std::filesystem::path> createTemporaryBackup(
        const std::shared_ptr<UserAccount>& profile, bool needsUpdateDatabase,
        fnd::Error* error = nullptr);
    std::optional<std::filesystem::path> createBackupForCloudKitSharing(
        const std::shared_ptr<UserAccount>& profile, fnd::Error* error = nullptr);

    std::optional<std::filesystem::path> createBackupWithSettings(OVBackupSettings& settings,
                                                                  fnd::Error* error = nullptr);
    fnd::Result<std::filesystem::path> createTemporaryDirectoryWithError();
    std::optional<std::filesystem::path> createBackupFileWithSettings(OVBackupSettings& settings,
                                                                      fnd::Error* error = nullptr);
    std::optional<std::vector<ContentInfo>> contentInfosWithSettings(OVBackupSettings& settings,
                                                                     fnd::Error* error = nullptr);
    std::optional<ContentInfo> databaseContentInfoWithSettings(OVBackupSettings& settings,
                                                               fnd::Error* error = nullptr);
    std::optional<std::vector<ContentInfo>> contentInfosOfDirectoryAtURL(
        const std::filesystem::path& directory, const OVBackupSettings& settings,
        DirectoryEnumerationOptions options, fnd::Error* error = nullptr);
    std::optional<ContentInfo> contentInfoOfURL(const std::filesystem::path& url,
                                                const std::string& path, bool removeAfterBackup,
                                                fnd::Error* error = nullptr);
    static bool skipURL(const std::filesystem::path& url);
    // "<name with blanks as _>_<yyyyMMddHHmmss>.back", file-name characters sanitised.
    static std::string backupFileNameWithSettings(const OVBackupSettings& settings);

    // MARK: Checking and restoring

    // True for a well-formed backup with a non-empty database; `info` describes it (null for a
    // backup without an info entry).
    bool checkBackupAtURL(const std::filesystem::path& url, std::shared_ptr<BackupFileInfo>* info,
                          fnd::Error* error = nullptr);
    // A check parses an info entry only once for the same bytes (the list screen lists the same
    // backups again and again); this drops what was kept, so the next check parses again.
    static void forgetParsedInfos();
    bool restoreBackupAtURL(const std::filesystem::path& url,
                            const std::filesystem::path& profileFolder,
                            fnd::Error* error = nullptr);
    bool restoreBackupWithBackupFileInfo(const BackupFileInfo& info, fnd::Error* error = nullptr);
    // The restore's checks of a database unpacked into a staging folder, before the folder is
    // swapped in: its header and SQLite's quick test (rebuilt in place when either fails), then
    // a schema newer than this build's, a trigger, a view or a foreign table refused. Nothing
    // when it may be swapped in, else the error the restore gives.
    static std::optional<fnd::Error> checkStagedDatabase(const std::filesystem::path& database);
    // A file the next restore writes into the restored folder before it is swapped in, so the
    // folder and the file arrive together (or neither does).
    void setFileToAddBeforeSwap(std::string name, std::string bytes) {
        fileBeforeSwap_ = std::make_pair(std::move(name), std::move(bytes));
    }

private:
    std::optional<std::pair<std::string, std::string>> fileBeforeSwap_;

    bool createStoredBackup(const std::shared_ptr<UserAccount>& profile, bool automatic,
                            fnd::Error* error);
    bool moveIntoStorage(const std::filesystem::path& container,
                         const std::filesystem::path& destination, std::filesystem::path& stored,
                         fnd::Error* error);
};

}  // namespace orv
