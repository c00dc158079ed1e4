// The shared backup store: listing, the newest backup of a profile, the daily backup, pruning,
// the import of opened files, the silent backups and deletions, the restore over a profile and
// the transfer file.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/core/foundation/dates/OVDateBounds.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVException.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/ledger/accounts/AccountLifecycleHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/core/model/RecordKeys.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/AppWideSettings.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/OldBackupsPruner.h"
#include "app/core/storage/ProfileDatabaseHooks.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/Sandbox.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/VolumeCapacity.h"
#include "platform/ui/Application.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

using BackupList = std::vector<std::shared_ptr<BackupFileInfo>>;

constexpr const char* kTransferFolderName = ".TempTransfer";
constexpr const char* kTransferFileName = "TransferFromOrvane.orvaneTransferFree";

// Callers may pass null when they do not want the reason; the error is then dropped here, so they
// need no check of their own.
void fillStoreError(fnd::Error* out, const fnd::Error& error) {
    if (out) {
        *out = error;
    }
}

std::string describeStoreError(const fnd::Error& error) {
    return error.localizedDescription();
}

// Posted later on the main queue, so observers do not run inside the caller. Several callers still
// hold lock_ at this point, and an observer that lists the backups again would otherwise do so in
// the middle of their work.
void postStoreBackupListChanged() {
    fnd::DispatchQueue::main().async([] {
        fnd::NotificationCenter::defaultCenter().post(Backuper::kBackupListChangedNotification);
    });
}

// The platform's idle timer stays off while backups are written or restored.
void setIdleTimerDisabled(bool disabled) {
    // The main queue runs its blocks in order, so the "off" of a guard is applied before its "on".
    // Without a shared application there is no timer to set and the call does nothing.
    fnd::DispatchQueue::main().async([disabled] {
        if (auto application = ui::Application::sharedApplication()) {
            application->setIdleTimerDisabled(disabled);
        }
    });
}

// Ties the idle timer to a scope, so early returns and exceptions turn it back on too. Copying is
// deleted because each copy would turn the timer on again when it ended.
struct IdleTimerOff {
    IdleTimerOff() { setIdleTimerDisabled(true); }
    ~IdleTimerOff() { setIdleTimerDisabled(false); }
    IdleTimerOff(const IdleTimerOff&) = delete;
    IdleTimerOff& operator=(const IdleTimerOff&) = delete;
};

// The comparison is exact: "a.back" and "a.bak" pass, "a.BACK" does not. A file named just ".back"
// has no extension by the rules of std::filesystem and fails as well.
bool hasBackupExtension(const fs::path& path) {
    const std::string extension = path.extension().string();
    return extension == ".back" || extension == ".bak";
}

std::mutex& profileListMutex() {
    static std::mutex mutex;
    return mutex;
}

// Hands out the stored pointer itself, not a copy, so it may be read or replaced only while
// profileListMutex() is held.
std::shared_ptr<AccountDataProvider>& givenProfileList() {
    static std::shared_ptr<AccountDataProvider> accounts;
    return accounts;
}

// Prefers the list given to setProfileList over the shared one. The pointer is copied under the
// mutex, so the list stays alive for the caller even if another thread replaces it right after.
// The mutex is released before the shared provider is asked.
std::shared_ptr<AccountDataProvider> givenOrSharedProfileList() {
    {
        std::lock_guard<std::mutex> guard(profileListMutex());
        if (givenProfileList()) {
            return givenProfileList();
        }
    }
    return AccountDataProvider::sharedProvider();
}

// Null when there is no profile list or when its account logic is of another type; the callers
// treat both as "no store".
std::shared_ptr<UserAccountSyncLogic> profileStore() {
    auto accounts = givenOrSharedProfileList();
    return accounts ? std::dynamic_pointer_cast<UserAccountSyncLogic>(accounts->accountLogic())
                    : nullptr;
}

std::shared_ptr<UserAccount> profileWithKey(const std::string& key) {
    auto store = profileStore();
    return store ? store->getAccount(key) : nullptr;
}

// A key without a known folder gets a hidden one in the documents folder: "k1" becomes ".k1"
// there. This lets a restore create the folder of a profile that does not exist on this device
// yet.
fs::path profileFolderOfKey(const std::string& key) {
    return DatabaseProvider::accountPathByAccountPrimaryKey(key).value_or(
        BaseProvider::documentsPath() / ("." + key));
}

// A file name with blanks of the profile name as "_" and path characters as "-".
std::string sanitisedName(const std::string& name) {
    return OVStringUtils::sanitizeFileNameString(name);
}

// The record a restore writes for its profile, kept in the restored folder until written.
fnd::Value restoredRecord(const BackupFileInfo& info) {
    // The fraction of the second is dropped: 1700000000.7 is stored as 1700000000.
    const fnd::Date now(std::floor(fnd::Date::now().timeIntervalSince1970()));
    fnd::Value::Dictionary record;
    record["accountPrimaryKey"] = info.accountPrimaryKey();
    record["accountName"] = info.accountName();
    // A missing password is written as an empty string, which applyRecordOfFolder turns back into
    // "no password".
    record["accountHashPassword"] = info.hasPassword() ? info.accountHashPassword() : "";
    record["accountEmail"] = info.accountEmail();
    record["isSimplePassword"] = info.isSimplePassword();
    record["restoreDate"] = now;
    return fnd::Value(std::move(record));
}

// Writes the record of a restored folder into the profile list and removes the marker; false
// when no profile store is there or the record cannot be read (the marker then stays).
bool applyRecordOfFolder(const fs::path& folder) {
    const fs::path marker = folder / Backuper::kRestoredRecordMarker;
    auto store = profileStore();
    if (!store) {
        return false;
    }
    const fnd::Result<fnd::Value> read = fnd::PropertyList::readFile(marker);
    if (!read.ok()) {
        OV_LOG_WARN("Backuper: Failed to read the restored profile record at path '" +
                    marker.string() + "'. Error: " + describeStoreError(read.error()));
        return false;
    }
    const fnd::Value& record = read.value();
    const std::string key = record["accountPrimaryKey"].stringOr("");
    // Without a key the record can belong to no profile. Its marker is deleted so that
    // applyPendingProfileRecords does not pick the folder up again at every call.
    if (key.empty()) {
        BackupFileOperations::removeItemIfExists(marker);
        return false;
    }
    const fnd::Date restored =
        record["restoreDate"].date() ? *record["restoreDate"].date() : fnd::Date::now();
    const std::string hash = record["accountHashPassword"].stringOr("");
    auto existing = store->getAccount(key);
    // A known profile is changed in place and an unknown one is created. Both then take the same
    // values from the record, so what the backup says replaces the name, password hash and e-mail
    // the list held before.
    auto profile = existing ? existing : UserAccount::create();
    profile->setPrimaryKey(key);
    profile->setName(record["accountName"].stringOr(""));
    profile->setPasswordHash(hash.empty() ? std::nullopt : std::optional<std::string>(hash));
    profile->setEmail(record["accountEmail"].stringOr(""));
    profile->setDateDownloadFile(restored);
    profile->setTypeDownloadDatabase(2);
    profile->setIsSimplePassword(record["isSimplePassword"].boolValue());
    bool written = false;
    if (existing) {
        profile->setDateLastChangeAccount(restored);
        written = store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    } else {
        written = store->addAccount(profile, false, false);
    }
    OV_LOG_INFO("Backuper restore account = " + key +
                " hasPassword = " + (hash.empty() ? "0" : "1"));
    // The marker goes only after the list has been written. If the app dies in between, the marker
    // is still there and the record is applied once more, which finds the profile by its key and
    // writes the same values again.
    if (written) {
        BackupFileOperations::removeItemIfExists(marker);
        BackupFileOperations::syncDirectory(folder);
    }
    return written;
}

// A given name is used as it is, with ".back" added. Otherwise the name is built from the profile
// and the current time: "My Home" at 14:07:09 on 5 March 2024 gives "My_Home_20240305140709.back",
// as long as sanitising changes nothing in it.
std::string fileNameForBackup(const UserAccount& profile, const std::optional<std::string>& name) {
    if (name) {
        return sanitisedName(*name + ".back");
    }
    std::string profileName = profile.name();
    std::replace(profileName.begin(), profileName.end(), ' ', '_');
    const std::string time = OVDateFormatters::dateFormatterWithFormat("yyyyMMddHHmmss")
                                 ->stringFromDate(fnd::Date::now());
    return sanitisedName(profileName + "_" + time + ".back");
}

// A free name in `folder` for `name` ("x.back", "x (1).back", ...), or none.
std::optional<fs::path> freeNameIn(const fs::path& folder, const std::string& name) {
    // The result holds only for the moment of the check, because another writer can take the name
    // afterwards. The caller therefore has to rename without replacing and be ready to ask again.
    const fs::path candidate = OVFilesUtils::appendCopyIndexIfNeededToFilePath(folder / name);
    std::error_code ec;
    if (fs::exists(fs::symlink_status(candidate, ec))) {
        return std::nullopt;
    }
    return candidate;
}

}  // namespace

// MARK: - Shared instance and listing

Backuper& Backuper::sharedBackuper() {
    // The instance is never deleted, so it and its lock stay usable while other static objects are
    // being destroyed at exit.
    static Backuper* instance = new Backuper();
    return *instance;
}

// The reason for a failure is logged here; callers see none and report an error of their own.
std::optional<fs::path> Backuper::backupPath() {
    const fnd::Result<fs::path> storage = OVFilesUtils::backupStorageDirectoryWithError();
    if (!storage.ok()) {
        OV_LOG_ERROR("Backuper: Failed to get backup storage directory. Error: " +
                     describeStoreError(storage.error()));
        return std::nullopt;
    }
    return storage.value();
}

std::optional<BackupList> Backuper::getBackupFileInfoList() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return listLocked();
}

// Must be called with lock_ held. Each file with a backup extension is opened and checked, so the
// cost grows with the number of backups. Returns none if the folder cannot be read, and an empty
// list if it merely holds no readable backup.
std::optional<BackupList> Backuper::listLocked() {
    const std::optional<fs::path> storage = backupPath();
    if (!storage) {
        return std::nullopt;
    }
    // The folder's own entries, hidden ones skipped. The kind of each entry comes with the
    // folder's listing, so a file is opened without being looked up first.
    std::error_code ec;
    fs::directory_iterator entries(*storage, ec);
    BackupList list;
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
        const fs::directory_entry& entry = *entries;
        const fs::path& item = entry.path();
        if (item.filename().string().starts_with(".") || !hasBackupExtension(item)) {
            continue;
        }
        std::error_code typeError;
        if (entry.is_directory(typeError)) {
            continue;
        }
        OVProfileBackuper backuper;
        std::shared_ptr<BackupFileInfo> info;
        fnd::Error error;
        if (!backuper.checkBackupAtURL(item, &info, &error)) {
            // A file that cannot be read now (a read error, a format of a newer edition, a file
            // deleted meanwhile) may still be a good backup: it is left where it is.
            OV_LOG_WARN("Backuper: Failed to get info from backup file at path '" + item.string() +
                        "'. Error: " + describeStoreError(error));
            continue;
        }
        // A check can succeed and still leave no info, and the code after the loop uses every item
        // without testing it for null.
        if (info) {
            list.push_back(std::move(info));
        }
    }
    // A listing that broke off gives no list at all, because a shortened one could make an older
    // backup look like the newest.
    if (ec) {
        OV_LOG_ERROR("Backuper: Failed to enumerate backup files. Error: " + ec.message());
        return std::nullopt;
    }
    // Newest first. Other methods depend on this order: getLastBackupFileInfo stops at the first
    // match and deleteOldBackups deletes from an index onwards. A backup without a date counts as
    // 0, the start of 1970, and so sorts behind the dated ones; equal dates keep the order of the
    // folder.
    std::stable_sort(list.begin(), list.end(), [](const auto& a, const auto& b) {
        const double left = a->creationDate() ? a->creationDate()->timeIntervalSince1970() : 0;
        const double right = b->creationDate() ? b->creationDate()->timeIntervalSince1970() : 0;
        return left > right;
    });
    return list;
}

// True with a null info means the profile has no backup; false means the question could not be
// answered, because the profile was null or the backups could not be listed.
bool Backuper::getLastBackupFileInfo(std::shared_ptr<BackupFileInfo>* info,
                                     const std::shared_ptr<UserAccount>& profile,
                                     fnd::Error* error) {
    if (!profile) {
        fillStoreError(error, GeneralErrors::ov_invalidParameterErrorWithDescription(
                                  "`profile` can't be nil"));
        return false;
    }
    const std::optional<BackupList> list = getBackupFileInfoList();
    if (!list) {
        fillStoreError(error, backupSystemError(EIO, BaseProvider::documentsPath()));
        return false;
    }
    std::shared_ptr<BackupFileInfo> newest;
    for (const auto& item : *list) {
        if (item->accountPrimaryKey() == profile->primaryKey()) {
            // The list is sorted newest first, so the first match is the one wanted.
            newest = item;
            break;
        }
    }
    // A lookup also refreshes the date kept in the settings. When no backup is left the date is
    // cleared, so it does not go on naming a deleted file.
    AppWideSettings::setLastBackupDate(newest ? newest->creationDate() : std::nullopt,
                                       profile->primaryKey());
    if (info) {
        *info = newest;
    }
    return true;
}

// Null stands both for "no backup" and for "lookup failed"; the second case is only told apart in
// the log. The two date getters below inherit this.
std::shared_ptr<BackupFileInfo> Backuper::lastBackupForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    std::shared_ptr<BackupFileInfo> info;
    fnd::Error error;
    if (!getLastBackupFileInfo(&info, profile, &error)) {
        OV_LOG_ERROR("Backuper: Failed to get last backup file info for profile '" +
                     (profile ? profile->primaryKey() : std::string()) +
                     "'. Error: " + describeStoreError(error));
        return nullptr;
    }
    return info;
}

std::optional<fnd::Date> Backuper::getLastBackupDateForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    auto info = lastBackupForProfile(profile);
    return info ? info->creationDate() : std::nullopt;
}

std::optional<std::string> Backuper::getLastBackupDateStringForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    auto info = lastBackupForProfile(profile);
    return info ? std::optional<std::string>(info->detailStringWithoutSizeAndAuto()) : std::nullopt;
}

// The newest backup of any profile, since the list is not filtered by key.
std::shared_ptr<BackupFileInfo> Backuper::lastBackup() {
    const auto list = sharedBackuper().getBackupFileInfoList();
    return list && !list->empty() ? list->front() : nullptr;
}

// MARK: - Daily backup and pruning

bool Backuper::createBackupIfNeed(const std::shared_ptr<UserAccount>& profile) {
    // Calendar days are compared, not 24-hour spans: a backup from 23:50 yesterday is out of date
    // at 00:10 today, while one from 00:05 today still counts at 23:00. A backup dated in the
    // future counts as today's as well. A failed lookup looks like "no backup" here, so a backup
    // is then attempted.
    if (const std::optional<fnd::Date> newest = getLastBackupDateForProfile(profile)) {
        const auto today = static_cast<int64_t>(
            std::floor(OVDateBounds::startOfDay(fnd::Date::now()).timeIntervalSince1970()));
        const auto backupDay = static_cast<int64_t>(
            std::floor(OVDateBounds::startOfDay(*newest).timeIntervalSince1970()));
        if (today <= backupDay) {
            return true;
        }
    }
    OVProfileBackuper backuper;
    fnd::Error error;
    const bool made = backuper.createAutoBackup(profile, &error);
    if (!made) {
        OV_LOG_ERROR("Backuper: Failed to create backup for account: " +
                     (profile ? profile->primaryKey() : std::string()) +
                     ". Error: " + describeStoreError(error));
    }
    return made;
}

void Backuper::deleteOldBackups(bool newBackupFollows) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // lock_ is recursive and does not stop the thread that already holds it. The two flags do:
    // pruning cannot start inside a running backup or inside another pruning on the same thread.
    if (startCreate_ || startDeleted_) {
        return;
    }
    startDeleted_ = true;
    const std::optional<BackupList> list = listLocked();
    if (list) {
        std::map<std::string, BackupList> automatic;
        // Backups the user made are left out, so pruning does not touch them. Grouping by key
        // gives each profile its own allowance, and each group keeps the newest-first order of the
        // list.
        for (const auto& item : *list) {
            if (item->autoCreated()) {
                automatic[item->accountPrimaryKey()].push_back(item);
            }
        }
        // One place fewer is kept when the caller is about to add a backup, so the total ends at
        // the limit. Suppose the limit were 5 and a profile had 7 automatic backups: before a new
        // backup 4 are kept and 3 deleted, otherwise 5 are kept and 2 deleted.
        const size_t keep = newBackupFollows ? kKeptAutomaticBackups - 1 : kKeptAutomaticBackups;
        for (auto& [key, items] : automatic) {
            for (size_t i = keep; i < items.size(); ++i) {
                // The result is not looked at. A file that could not be deleted is still in the
                // next listing and is tried again by the next pruning.
                deleteBackupSilentMode(*items[i]);
            }
        }
    }
    startDeleted_ = false;
}

// MARK: - Import and checks

std::optional<fs::path> Backuper::importBackupFromURL(const fs::path& url) {
    const std::optional<fs::path> storage = backupPath();
    if (!storage) {
        OV_LOG_ERROR("Backuper: ImportBackup: Failed to backup storage directory. Error: none");
        return std::nullopt;
    }
    // Streamed to a hidden name first: the listing never sees a file still being copied, and
    // nothing already stored is replaced.
    const fs::path hidden = *storage / (std::string(Backuper::kImportPrefix) + fnd::makeUUIDString());
    fnd::Error copyError;
    std::error_code ec;
    // An empty regular file is refused before copying, and the flag also picks the text for the
    // log, as copyError holds nothing in that case.
    const bool empty = fs::is_regular_file(fs::symlink_status(url, ec)) &&
                       fs::file_size(url, ec) == 0;
    // Only a regular file that fits into the storage folder's volume is taken: a link, a pipe
    // or a device could copy without end or block the copy for good.
    const fnd::Result<uint64_t> room = fnd::VolumeCapacity::availableCapacity(*storage);
    // A capacity that cannot be read counts as no room, so the import is refused and not started
    // blindly.
    const uint64_t fits = room.ok() ? room.value() : 0;
    if (empty || !BackupFileOperations::copyHandedFileSynced(url, hidden, fits, &copyError) ||
        !BackupFaultPoints::reach("import.copied")) {
        BackupFileOperations::removeItemIfExists(hidden);
        OV_LOG_ERROR(
            "Backuper: ImportBackup: Failed to read data from url '" + url.string() +
            "'. Error: " + (empty ? std::string("empty file") : describeStoreError(copyError)));
        return std::nullopt;
    }
    OVProfileBackuper backuper;
    std::shared_ptr<BackupFileInfo> info;
    fnd::Error checkError;
    // The copy is checked, not the source: what passes the check is then exactly what gets stored,
    // even if the source changes in the meantime.
    if (!backuper.checkBackupAtURL(hidden, &info, &checkError) || !info) {
        BackupFileOperations::removeItemIfExists(hidden);
        OV_LOG_ERROR("Backuper: ImportBackup: The file at url '" + url.string() +
                     "' is not a backup. Error: " + describeStoreError(checkError));
        return std::nullopt;
    }
    std::string stem = url.filename().string();
    const std::string extension = url.extension().string();
    // Only the last extension is cut: "Home.2024.bak" leaves "Home.2024". Since ".back" is added
    // below, an imported ".bak" file is stored with the extension ".back".
    if (!extension.empty()) {
        stem.resize(stem.size() - extension.size());
    }
    stem = sanitisedName(stem);
    // A leading point would hide the file from the list.
    while (!stem.empty() && stem.front() == '.') {
        stem.erase(stem.begin());
    }
    // A name made up only of points has nothing left by now and gets a plain name instead.
    if (stem.empty()) {
        stem = "Backup";
    }
    // Finding a free name and taking it are two steps, so another writer can get in between. The
    // rename then fails with EEXIST and the next round looks for a new name. Any other error ends
    // the loop, and the limit of 100 keeps it from running forever.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::optional<fs::path> target = freeNameIn(*storage, stem + ".back");
        if (!target) {
            continue;
        }
        fnd::Error renameError;
        if (!BackupFaultPoints::reach("import.rename")) {
            break;
        }
        if (BackupFileOperations::renameItem(hidden, *target, true, &renameError)) {
            // Syncing the folder makes the new name itself survive a power loss; the contents were
            // synced when they were copied.
            BackupFileOperations::syncDirectory(*storage);
            postStoreBackupListChanged();
            return *target;
        }
        if (!renameError.underlyingError() || renameError.underlyingError()->code != EEXIST) {
            OV_LOG_ERROR("Backuper: ImportBackup: Failed to write data to url '" +
                         target->string() + "'. Error: " + describeStoreError(renameError));
            break;
        }
    }
    // Reached when the loop gave up. If the app dies before this line, BackupRecovery finds the
    // hidden copy by its prefix and UUID at the next start.
    BackupFileOperations::removeItemIfExists(hidden);
    return std::nullopt;
}

std::shared_ptr<BackupFileInfo> Backuper::checkFileForBackup(const fs::path& path) {
    OVProfileBackuper backuper;
    std::shared_ptr<BackupFileInfo> info;
    fnd::Error error;
    if (!backuper.checkBackupAtURL(path, &info, &error)) {
        OV_LOG_ERROR("Backuper: Failed to check backup file at path '" + path.string() +
                     "'. Error: " + describeStoreError(error));
        return nullptr;
    }
    // Stricter than the listing: a file that passes the check but has no profile name or no
    // creation date is also answered with null.
    if (!info || info->accountName().empty() || !info->creationDate()) {
        return nullptr;
    }
    return info;
}

// Entry names are taken relative to the documents folder, so the name of the profile's folder is
// part of each of them.
bool Backuper::addPath(const fs::path& folder, OVBackupFile& file, fnd::Error* error) {
    return addPath(folder, BaseProvider::documentsPath(), file, error);
}

// Adds a folder tree to the archive, calling itself for subfolders. `folder` moves down with each
// call while `base` stays the same: with base "/D", the file "/D/.k1/img/a.png" becomes the entry
// "/.k1/img/a.png". The first file that cannot be added ends the whole walk with false. Empty
// folders get no entry.
bool Backuper::addPath(const fs::path& folder, const fs::path& base, OVBackupFile& file,
                       fnd::Error* error) {
    std::error_code ec;
    // The entries are collected first because the loop below deletes some of them, and a directory
    // iterator need not cope with changes to its folder.
    std::vector<fs::directory_entry> items;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        items.push_back(*it);
    }
    if (ec) {
        fillStoreError(error, backupSystemError(ec.value(), folder));
        return false;
    }
    for (const fs::directory_entry& item : items) {
        const fs::path path = item.path();
        // iCloud leaves such placeholders for files whose contents are not on the device. They are
        // deleted from the profile's folder as well as kept out of the archive; a deletion that
        // fails is ignored.
        if (path.extension() == ".icloud") {
            fs::remove(path, ec);
            continue;
        }
        std::error_code statError;
        // Links are not followed. They count as neither folder nor regular file and are passed
        // over below, so the walk cannot run in circles or leave the folder through a link. An
        // entry that vanished since the listing is skipped without an error.
        const fs::file_status status = fs::symlink_status(path, statError);
        if (statError || !fs::exists(status)) {
            continue;
        }
        if (fs::is_directory(status)) {
            if (path.filename() == "CloudData") {
                continue;
            }
            if (!addPath(path, base, file, error)) {
                return false;
            }
            continue;
        }
        if (!fs::is_regular_file(status)) {
            continue;
        }
        const std::string entryPath = "/" + path.lexically_relative(base).string();
        // The database is not added directly: copyDatabaseFrom first makes a copy in a temporary
        // folder, and that copy goes into the archive under the path of the original. The UUID in
        // the folder's name keeps simultaneous calls apart.
        if (path.filename() == DatabaseProvider::databaseFileName()) {
            const fs::path copy = BaseProvider::tmpPath() / ("transfer-" + fnd::makeUUIDString()) /
                                  DatabaseProvider::databaseFileName();
            fs::create_directories(copy.parent_path(), ec);
            const bool added = copyDatabaseFrom(path, copy, error) &&
                               file.writeEntryWithContentsOfURL(copy, entryPath, error);
            // Removed before the result is looked at, so a failed copy does not leave its folder
            // behind either.
            BackupFileOperations::removeItemIfExists(copy.parent_path());
            if (!added) {
                return false;
            }
            continue;
        }
        if (!file.writeEntryWithContentsOfURL(path, entryPath, error)) {
            return false;
        }
    }
    return true;
}

// Adds up file lengths as far as they can be read: an entry that fails counts as nothing, and a
// folder that cannot be opened gives 0. It also counts files that addPath leaves out, such as
// those in "CloudData", so the sum is an estimate and not the size of the archive.
uint64_t Backuper::calculateDirectorySize(const fs::path& folder) {
    uint64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const uintmax_t size = it->file_size(sizeError);
            if (!sizeError) {
                total += size;
            }
        }
    }
    return total;
}

// MARK: - Writing and deleting

bool Backuper::createBackupSilentMode(const std::shared_ptr<UserAccount>& profile) {
    const std::string key = profile ? profile->primaryKey() : std::string();
    OV_LOG_INFO("Backuper: Create backup silent mode for account: " + key);
    OVProfileBackuper backuper;
    fnd::Error error;
    if (backuper.createAutoBackup(profile, &error)) {
        OV_LOG_INFO("Backuper: Successfully created backup silent mode");
        return true;
    }
    OV_LOG_ERROR("Backuper: Failed to create backup silent mode for account: " + key +
                 ". Error: " + describeStoreError(error));
    return false;
}

// Works out the file name and leaves the writing to createBackupAtFilePath. That method does not
// replace files, so an explicit name that is already taken makes the call fail.
bool Backuper::createBackup(const std::shared_ptr<UserAccount>& profile, bool autoCreated,
                            const std::optional<std::string>& name, fnd::Error* error) {
    if (!profile) {
        fillStoreError(error, GeneralErrors::ov_invalidParameterErrorWithDescription(
                                  "`profile` can't be nil"));
        return false;
    }
    const std::optional<fs::path> storage = backupPath();
    if (!storage) {
        fillStoreError(error, backupSystemError(EIO, BaseProvider::documentsPath()));
        return false;
    }
    return createBackupAtFilePath(profile, autoCreated,
                                  *storage / fileNameForBackup(*profile, name), error);
}

// Writes the backup in a temporary work folder and moves it to its place when it is complete.
// lock_ is held from start to end, so a listing or a pruning from another thread waits until the
// backup is stored or has failed.
bool Backuper::createBackupAtFilePath(const std::shared_ptr<UserAccount>& profile, bool autoCreated,
                                      const fs::path& filePath, fnd::Error* error) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const std::string key = profile ? profile->primaryKey() : std::string();
    const std::string flag = autoCreated ? "YES" : "NO";
    OV_LOG_INFO("Backuper: Creating backup. Profile pk: " + key + ", auto: " + flag);
    startCreate_ = true;
    bool written = false;
    {
        IdleTimerOff idle;
        if (profile) {
            clearClonedFiles(*profile);
        }
        OVProfileBackuper backuper;
        fnd::Error writeError;
        const std::optional<fs::path> temporary =
            backuper.createTemporaryBackup(profile, false, &writeError);
        if (temporary) {
            // An error here is not reported by itself; without the folder the rename below fails
            // and gives the reason.
            std::error_code folderError;
            fs::create_directories(filePath.parent_path(), folderError);
            written = BackupFaultPoints::reach("store.move") &&
                      BackupFileOperations::renameItem(*temporary, filePath, true, &writeError);
            // EXDEV means that the two paths lie on different volumes, where a rename is
            // impossible. Other errors are not retried, since a copy would not help, for instance,
            // when the name is already taken.
            if (!written && writeError.underlyingError() &&
                writeError.underlyingError()->code == EXDEV) {
                // Another volume: a whole copy under a hidden name, then the rename.
                const fs::path hidden =
                    filePath.parent_path() /
                    ("." + filePath.filename().string() + OVProfileBackuper::kPartialSuffix);
                // The copy is synced before it gets its visible name, so a crash leaves either a
                // whole backup or a hidden partial file. After a successful rename nothing is left
                // under the hidden name and the removal does nothing.
                written = BackupFileOperations::copyFileSynced(*temporary, hidden, &writeError) &&
                          BackupFileOperations::renameItem(hidden, filePath, true, &writeError);
                BackupFileOperations::removeItemIfExists(hidden);
            }
            if (written) {
                BackupFileOperations::syncDirectory(filePath.parent_path());
            }
            // The whole work folder goes, whether the backup was moved out of it or not.
            BackupFileOperations::removeItemIfExists(temporary->parent_path());
        }
        if (!written) {
            // A step can fail without filling in an error. A general one is put in its place, so
            // the caller does not get a failure with an empty reason.
            if (writeError.domain.empty()) {
                writeError = backupSystemError(EIO, filePath);
            }
            fillStoreError(error, writeError);
        }
    }
    postStoreBackupListChanged();
    // Has to be cleared before deleteOldBackups is called, which returns at once while this flag
    // is set.
    startCreate_ = false;
    if (!written) {
        OV_LOG_INFO("Backuper: Failed to creating backup. Profile pk: " + key + ", auto: " + flag);
        return false;
    }
    // Pruned only once the new backup is stored, so a failed write never costs an old one.
    deleteOldBackups(false);
    return true;
}

// Success means that the file is gone, not that this call removed it, so a file that was already
// missing counts too. If the state of the path cannot be read, its type is not `not_found` and the
// answer is false.
bool Backuper::deleteBackupSilentMode(const BackupFileInfo& info) {
    std::error_code ec;
    fs::remove(info.filePath(), ec);
    std::error_code statError;
    const bool gone =
        fs::symlink_status(info.filePath(), statError).type() == fs::file_type::not_found;
    if (gone) {
        BackupFileOperations::syncDirectory(fs::path(info.filePath()).parent_path());
    }
    postStoreBackupListChanged();
    return gone;
}

// MARK: - Restore

bool Backuper::restoreBackupSilentMode(const BackupFileInfo& info) {
    return restoreBackupSilentModeFromPath(info.filePath(), info.accountPrimaryKey());
}

// Replaces the folder of a profile with the contents of a backup and makes that profile the last
// used one. The order is: check the file, close the database if it is open, swap the folder, write
// the profile list, tell the shell. A refused file leaves everything as it was, because nothing
// has been closed or moved by then.
bool Backuper::restoreBackupSilentModeFromPath(const fs::path& path,
                                               const std::string& accountPrimaryKey,
                                               fnd::Error* error) {
    IdleTimerOff idle;
    OVProfileBackuper backuper;
    std::shared_ptr<BackupFileInfo> info;
    // The file is read afresh and its key compared with the one asked for, so a file exchanged
    // since it was listed cannot put another profile's data into this folder.
    if (!backuper.checkBackupAtURL(path, &info, error) || !info ||
        info->accountPrimaryKey() != accountPrimaryKey) {
        // When the check itself passed but the key differs, no error has been set yet.
        if (error && error->domain.empty()) {
            *error = backupInvalidFileFormatError();
        }
        return false;
    }
    const fs::path target = profileFolderOfKey(accountPrimaryKey);
    // The open profile's database is closed while its folder is replaced.
    auto accounts = givenOrSharedProfileList();
    auto open =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    // The database is closed only if it belongs to the profile being restored; another open
    // profile is not affected by the swap.
    const bool closedOpenProfile = open && accounts->lastAccount() &&
                                   accounts->lastAccount()->primaryKey() == accountPrimaryKey;
    if (closedOpenProfile) {
        open->closeDatabase();
    }
    // The profile's record travels inside the restored folder, so folder and record arrive in one
    // step. If the app dies after the swap and before the list is written,
    // applyPendingProfileRecords finds the marker and finishes the job. A record that cannot be
    // encoded stops the restore before the swap.
    const fnd::Result<fnd::Data> record = fnd::PropertyList::write(restoredRecord(*info));
    if (record.ok()) {
        backuper.setFileToAddBeforeSwap(
            kRestoredRecordMarker,
            std::string(reinterpret_cast<const char*>(record.value().bytes()),
                        record.value().length()));
    }
    const bool restored = record.ok() && backuper.restoreBackupAtURL(path, target, error);
    auto shell = ProfileDatabaseHooks::current().shell;
    if (!restored) {
        // After a failure the shell is called only if the database was closed above; otherwise the
        // running app has seen no change.
        if (closedOpenProfile && shell) {
            shell->restoreBackup();
        }
        return false;
    }
    // Has to come before the lookup below: a profile that was not on this device enters the list
    // here, and profileWithKey would not find it earlier. The result is not needed, since a marker
    // that could not be applied stays for applyPendingProfileRecords.
    applyRecordOfFolder(target);
    if (accounts) {
        if (auto profile = profileWithKey(accountPrimaryKey)) {
            accounts->hideAccountFolder(profile);
            // The profile is marked and set as the last one first and saved afterwards, because
            // saveLastAccount gets no profile passed to it.
            profile->setIsLast(true);
            accounts->setLastAccount(profile);
            if (auto store = profileStore()) {
                store->saveLastAccount();
            }
            clearClonedFiles(*profile);
        }
    }
    if (shell) {
        shell->restoreBackup();
    }
    return true;
}

// False also covers the ordinary case of a folder without a marker, so it does not by itself mean
// that something failed.
bool Backuper::applyRestoredProfileRecord(const fs::path& folder) {
    std::error_code ec;
    return fs::exists(folder / kRestoredRecordMarker, ec) && applyRecordOfFolder(folder);
}

// Finishes restores whose folder was swapped in but whose record did not reach the profile list.
// It looks at the folders directly inside the documents folder, which is where profileFolderOfKey
// puts a profile that has no known folder.
void Backuper::applyPendingProfileRecords() {
    const fs::path documents = BaseProvider::documentsPath();
    std::error_code ec;
    std::vector<fs::path> pending;
    for (fs::directory_iterator it(documents, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code markerError;
        if (it->is_directory(markerError) &&
            fs::exists(it->path() / kRestoredRecordMarker, markerError)) {
            pending.push_back(it->path());
        }
    }
    // With nothing to do the method ends here, so the shared profile list is not set up without
    // need.
    if (pending.empty()) {
        return;
    }
    // Without a list applyRecordOfFolder can write nothing and would leave every marker in place,
    // so the shared one is set up first.
    if (!givenOrSharedProfileList()) {
        AccountDataProvider::initSharedProvider();
    }
    for (const fs::path& folder : pending) {
        // Each folder stands alone: one that fails keeps its marker and does not hold up the
        // others.
        applyRecordOfFolder(folder);
    }
}

// MARK: - Files elsewhere

namespace {

// Moves a backup written in its work folder to `path` (never over a file there; across volumes
// through a hidden synced copy) and removes the work folder.
bool moveBackupFromWorkFolder(const std::optional<fs::path>& temporary, const fs::path& path,
                              fnd::Error* error) {
    bool moved = false;
    if (temporary) {
        moved = BackupFileOperations::renameItem(*temporary, path, true, error);
        // The second attempt is chosen by the error's code, so `error` must not be null for it to
        // work; with null a move to another volume simply fails. Both callers pass an error of
        // their own.
        if (!moved && error && error->underlyingError() &&
            error->underlyingError()->code == EXDEV) {
            const fs::path hidden = path.parent_path() / ("." + path.filename().string() +
                                                          OVProfileBackuper::kPartialSuffix);
            moved = BackupFileOperations::copyFileSynced(*temporary, hidden, error) &&
                    BackupFileOperations::renameItem(hidden, path, true, error);
            BackupFileOperations::removeItemIfExists(hidden);
        }
        BackupFileOperations::removeItemIfExists(temporary->parent_path());
    }
    return moved;
}

}  // namespace

// Writes a backup to a path of the caller's choice. Unlike createBackupAtFilePath it takes no
// lock, posts no change of the list and prunes nothing. A file already at that path makes it fail.
bool Backuper::createBackupFileOfAccount(const std::shared_ptr<UserAccount>& profile,
                                         const fs::path& path, bool updateDatabaseBefore) {
    OVProfileBackuper backuper;
    fnd::Error error;
    const std::optional<fs::path> temporary =
        backuper.createTemporaryBackup(profile, updateDatabaseBefore, &error);
    const bool moved = moveBackupFromWorkFolder(temporary, path, &error);
    if (!moved) {
        OV_LOG_ERROR("Backuper: Failed to create backup of account '" +
                     (profile ? profile->primaryKey() : std::string()) +
                     "'. Error: " + describeStoreError(error));
    }
    return moved;
}

// Unpacks a backup into any folder. It neither closes an open database nor writes a profile
// record, so a caller that aims at a profile's folder has to see to both.
bool Backuper::restoreBackupFileAtPath(const fs::path& path, const fs::path& directory) {
    OVProfileBackuper backuper;
    fnd::Error error;
    if (!backuper.restoreBackupAtURL(path, directory, &error)) {
        OV_LOG_ERROR("Backuper: Failed to restore backup file at path '" + path.string() +
                     "'. Error: " + describeStoreError(error));
        return false;
    }
    return true;
}

std::optional<fs::path> Backuper::tempPathForSharingBackup() {
    const fs::path folder = BaseProvider::tmpPath() / fnd::makeUUIDString();
    std::error_code ec;
    // create_directories also returns false when the folder exists already. With a fresh UUID as
    // its name that is not expected, so false counts as a failure even without an error code.
    if (!fs::create_directories(folder, ec) || ec) {
        OV_LOG_ERROR("Backuper: Failed to create the sharing backup folder. Error: " +
                     ec.message());
        return std::nullopt;
    }
    return folder;
}

// Like createBackupFileOfAccount, but the contents come from createBackupForCloudKitSharing.
// Exceptions are caught and turned into `error`, so callers have one way of learning about a
// failure.
bool Backuper::createSharingBackup(const std::shared_ptr<UserAccount>& profile,
                                   const fs::path& path, fnd::Error* error) {
    IdleTimerOff idle;
    const std::string key = profile ? profile->primaryKey() : std::string();
    try {
        if (!fnd::ProtectedData::isAvailable()) {
            OVFilesUtils::fixProtectionAndPermissionAtPath(path);
        }
        if (profile) {
            clearClonedFiles(*profile);
        }
        OVProfileBackuper backuper;
        fnd::Error failure;
        const std::optional<fs::path> temporary =
            backuper.createBackupForCloudKitSharing(profile, &failure);
        if (moveBackupFromWorkFolder(temporary, path, &failure)) {
            return true;
        }
        OV_LOG_ERROR("Backuper: Failed to create sharing backup of account '" + key +
                     "'. Error: " + describeStoreError(failure));
        fillStoreError(error, failure);
    } catch (const std::exception& exception) {
        OV_LOG_ERROR("Backuper: Failed to create sharing backup of account '" + key +
                     "'. Exception: " + exception.what());
        fillStoreError(error, GeneralErrors::ov_errorWithException(
                                  OVException("Exception", exception.what())));
    }
    // The single success returns from inside the try block, so both a failed step and a caught
    // exception end up here.
    return false;
}

// Restores a profile received through sharing. Unlike the ordinary restore it takes the key from
// the caller without comparing it with the one in the file, and it writes no profile record.
bool Backuper::restoreSharingBackup(const fs::path& path, const std::string& accountPrimaryKey) {
    IdleTimerOff idle;
    const std::string context = "Backuper: Failed to restore sharing profile backup at path '" +
                                path.string() + "' with primaryKey '" + accountPrimaryKey + "'. ";
    auto accounts = givenOrSharedProfileList();
    auto open =
        accounts ? std::dynamic_pointer_cast<DatabaseProvider>(accounts->dataProvider()) : nullptr;
    // The key names the folder: a key that is no plain name would reach outside Documents.
    if (!RecordKeys::isFileNameKey(accountPrimaryKey) || accountPrimaryKey.front() == '.') {
        OV_LOG_ERROR(context + "Error: not a profile key");
        return false;
    }
    const bool closedOpenProfile = open && accounts->lastAccount() &&
                                   accounts->lastAccount()->primaryKey() == accountPrimaryKey;
    bool restored = false;
    try {
        const fs::path target = profileFolderOfKey(accountPrimaryKey);
        if (closedOpenProfile) {
            open->closeDatabase();
        }
        // The swap checks the unpacked database (its header and the quick test) and rebuilds it
        // when it must, before the folder is swapped in: a database past repair leaves the old
        // folder where it was. The full test follows here, once the folder is in place.
        fnd::Error error;
        // From the moment this succeeds the new folder is in place, so a false result further down
        // no longer means that the old one is still there.
        if (!OVProfileBackuper().restoreBackupAtURL(path, target, &error)) {
            OV_LOG_ERROR(context + "Error: " + describeStoreError(error));
        } else if (!testIntegrity(target / "database.sql") &&
                   !repairDatabase(target / "database.sql")) {
            OV_LOG_ERROR(context + "Error: the database cannot be repaired");
        } else {
            restored = true;
            if (profileWithKey(accountPrimaryKey)) {
                if (auto store = profileStore()) {
                    store->saveLastAccount();
                }
            }
        }
    } catch (const std::exception& exception) {
        OV_LOG_ERROR(context + "Exception: " + exception.what());
        restored = false;
    }
    // Placed behind the try block so that the shell is called after success, failure and a caught
    // exception alike; the database was closed above in each of these cases.
    if (closedOpenProfile) {
        if (auto shell = ProfileDatabaseHooks::current().shell) {
            shell->restoreBackup();
        }
    }
    return restored;
}

// Creates the folder as a side effect. An error is not reported here; it shows when something is
// written into the folder.
fs::path Backuper::tempTransferPath() {
    const fs::path folder = BaseProvider::documentsPath() / kTransferFolderName;
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder;
}

fs::path Backuper::transferPath() {
    return tempTransferPath() / kTransferFileName;
}

// Packs several profiles into one archive at transferPath(). The list of profiles is written first
// as "info.plist", then the files of each profile follow. The archive is synced before it counts
// as finished, and a failure after it was opened removes it. Null profiles are skipped, both in
// the list and in the files.
bool Backuper::createFileForTransfer(const std::vector<std::shared_ptr<UserAccount>>& profiles,
                                     fnd::Error* error) {
    IdleTimerOff idle;
    uint64_t total = 0;
    fnd::Value::Array infos;
    for (const auto& profile : profiles) {
        if (!profile) {
            continue;
        }
        total += calculateDirectorySize(profile->accountPath());
        fnd::Value::Dictionary info;
        info["creationDate"] = fnd::Date::now();
        info["accountPrimaryKey"] = profile->primaryKey();
        info["accountName"] = profile->name();
        info["accountHashPassword"] = profile->passwordHash().value_or("");
        info["accountEmail"] = profile->email();
        info["isSimplePassword"] = profile->isSimplePassword();
        infos.emplace_back(std::move(info));
    }
    // This also creates the folder, which has to exist before the free room of its volume is asked
    // for.
    const fs::path destination = transferPath();
    const fnd::Result<uint64_t> free =
        fnd::VolumeCapacity::availableCapacity(destination.parent_path());
    const uint64_t available = free.ok() ? free.value() : 0;
    // Room for twice the size of the profiles is required: 3 GB of profiles need 6 GB free. Free
    // room that cannot be read counts as 0, so the transfer is refused unless the profiles add up
    // to nothing.
    if (available < 2 * total) {
        const auto& texts = InterfaceLanguage::localizedBundle();
        fillStoreError(error, GeneralErrors::ov_errorWithException(OVException(
                                  texts.localizedString("BackupNoFreeSpaceExceptionName"),
                                  texts.localizedString("BackupNoFreeSpaceExceptionMessage"))));
        return false;
    }
    fnd::Error failure;
    auto file = OVBackupFile::backupFileForWritingToURL(destination, &failure);
    if (!file) {
        fillStoreError(error, failure);
        return false;
    }
    bool ok = true;
    const fnd::Result<fnd::Data> plist = fnd::PropertyList::write(fnd::Value(std::move(infos)));
    // An empty result is treated like a failed one, so no archive is finished without its list of
    // profiles.
    if (!plist.ok() || plist.value().length() == 0) {
        failure = plist.ok() ? backupSystemError(EIO, destination) : plist.error();
        ok = false;
    }
    ok = ok && file->writeEntryWithData(plist.value(), "info.plist", &failure);
    for (const auto& profile : profiles) {
        // After the first failure the remaining profiles are left out, which keeps `failure` at
        // the error that caused it.
        if (!ok) {
            break;
        }
        if (profile) {
            ok = addPath(profile->accountPath(), BaseProvider::documentsPath(), *file, &failure);
        }
    }
    ok = ok && BackupFaultPoints::reach("transfer.written") && file->synchronizeFile(&failure);
    // Closed on success and on failure, and before the removal below, so no open file is deleted.
    file->closeFile();
    if (!ok) {
        if (!BackupFileOperations::removeItemIfExists(destination)) {
            OV_LOG_WARN("Backuper: Failed to remove transfer backup file on fail. Error: none");
        }
        // As with the stored backups, a step that failed without a reason is given a general one.
        if (failure.domain.empty()) {
            failure = backupSystemError(EIO, destination);
        }
        fillStoreError(error, failure);
        return false;
    }
    return true;
}

// MARK: - Registration

namespace {

// Connects callers that know a profile only by its key with the store, whose methods take a
// profile object.
class StoreProfileBackups : public ProfileBackupServices {
public:
    bool createBackupSilentMode(const std::string& key) override {
        return Backuper::sharedBackuper().createBackupSilentMode(profileOrBare(key));
    }
    bool createBackupIfNeed(const std::string& key) override {
        return Backuper::sharedBackuper().createBackupIfNeed(profileOrBare(key));
    }

private:
    // A key that is missing from the profile list still gets its backup: a new profile object
    // carrying just the key stands in for it. It is not added to the list.
    static std::shared_ptr<UserAccount> profileOrBare(const std::string& key) {
        if (auto profile = profileWithKey(key)) {
            return profile;
        }
        auto bare = UserAccount::create();
        bare->setPrimaryKey(key);
        return bare;
    }
};

class StorePruner : public OldBackupsPruner {
public:
    // The flag is passed on as `newBackupFollows`, so true keeps one automatic backup fewer than
    // the limit, leaving a place for the one to come.
    void deleteOldBackups(bool keepFour) override {
        Backuper::sharedBackuper().deleteOldBackups(keepFour);
    }
};

}  // namespace

// Replaces the list used by the whole store. Passing null goes back to the shared provider.
void Backuper::setProfileList(std::shared_ptr<AccountDataProvider> accounts) {
    std::lock_guard<std::mutex> guard(profileListMutex());
    givenProfileList() = std::move(accounts);
}

std::shared_ptr<AccountDataProvider> Backuper::profileList() {
    return givenOrSharedProfileList();
}

void Backuper::registerStoreServices() {
    auto services = std::make_shared<StoreProfileBackups>();
    // The current hooks are read, changed in one field and set again, so the hooks that others
    // registered, such as the shell, stay in place.
    ProfileDatabaseHooks hooks = ProfileDatabaseHooks::current();
    hooks.backups = services;
    ProfileDatabaseHooks::setCurrent(hooks);
    OldBackupsPruner::setShared(std::make_shared<StorePruner>());
    AccountLifecycleHooks lifecycle;
    // The callbacks hold `services` by shared pointer, so the object lives as long as any of them
    // does.
    lifecycle.createBackupSilentMode = [services](const std::string& key) {
        return services->createBackupSilentMode(key);
    };
    lifecycle.createBackupIfNeed = [services](const std::string& key) {
        return services->createBackupIfNeed(key);
    };
    AccountLifecycleHooks::add("Backuper", lifecycle);
}

}  // namespace orv
