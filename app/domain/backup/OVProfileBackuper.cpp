#include "app/domain/backup/OVProfileBackuper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <latch>
#include <limits>
#include <map>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFaultPoints.h"
#include "app/domain/backup/BackupFileInfo.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVBackupProfileInfo.h"
#include "app/domain/backup/OVBackupSettings.h"
#include "app/core/foundation/dates/OVDateFormatters.h"
#include "app/core/foundation/files/OVFilesUtils.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/DatabaseBackupServices.h"
#include "app/core/storage/DatabaseLayout.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUpdater.h"
#include "app/core/storage/SQLiteConnection.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/VolumeCapacity.h"

namespace fs = std::filesystem;

namespace orv {
namespace {

constexpr const char* kInfoEntryPath = "info.plist";
constexpr const char* kDatabaseFileName = "database.sql";
// How many of the restored files are flushed at once.
constexpr size_t kRestoreSyncThreads = 16;

void fill(fnd::Error* out, const fnd::Error& error) {
    if (out) {
        *out = error;
    }
}

std::string describe(const fnd::Error& error) {
    return error.localizedDescription();
}

// A name that may be one path component: what a profile key must be to name a folder.
bool isPlainComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string lowercasedText(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

void postBackupListChanged() {
    fnd::DispatchQueue::main().async([] {
        fnd::NotificationCenter::defaultCenter().post(
            notifications::kBackupListChangedNotification);
    });
}

fnd::Error nilProfileError() {
    return GeneralErrors::ov_invalidParameterErrorWithDescription("`profile` can't be nil");
}

// The info entry of an open container: none without one; an error text when it cannot be read.
struct InfoReading {
    OVBackupProfileInfoPtr info;
    bool failed = false;
    std::string failure;
    std::optional<fnd::Error> error;
};

// Parsed info entries by their bytes. The list screen lists the same backups again on every
// change of its period and after each backup or deletion; a parse depends on nothing but the
// bytes, so an info already parsed is taken from here. Bounded: emptied when it grows past
// kParsedInfoLimit.
class ParsedInfos {
public:
    static constexpr size_t kParsedInfoLimit = 1024;

    static ParsedInfos& shared() {
        static ParsedInfos* instance = new ParsedInfos();
        return *instance;
    }

    OVBackupProfileInfoPtr find(const fnd::Data& bytes) {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto found = infos_.find(key(bytes));
        return found == infos_.end() ? nullptr : found->second;
    }

    void add(const fnd::Data& bytes, OVBackupProfileInfoPtr info) {
        std::lock_guard<std::mutex> guard(mutex_);
        if (infos_.size() >= kParsedInfoLimit) {
            infos_.clear();
        }
        infos_.emplace(key(bytes), std::move(info));
    }

    void clear() {
        std::lock_guard<std::mutex> guard(mutex_);
        infos_.clear();
    }

private:
    static std::string_view key(const fnd::Data& bytes) {
        return {reinterpret_cast<const char*>(bytes.bytes()), bytes.length()};
    }

    std::mutex mutex_;
    std::map<std::string, OVBackupProfileInfoPtr, std::less<>> infos_;
};

InfoReading readInfoEntry(OVBackupFile& file) {
    InfoReading reading;
    const auto& entries = file.entries();
    const auto entry = std::find_if(entries.begin(), entries.end(), [](const OVBackupFileEntry& e) {
        return e.path() == kInfoEntryPath;
    });
    if (entry == entries.end()) {
        return reading;
    }
    fnd::Error error;
    const std::optional<fnd::Data> data = file.readDataOfEntry(*entry, &error);
    if (!data) {
        reading.failed = true;
        reading.failure = "Failed to read data of info entry. Error: " + describe(error);
        reading.error = error;
        return reading;
    }
    if (OVBackupProfileInfoPtr parsed = ParsedInfos::shared().find(*data)) {
        reading.info = std::move(parsed);
        return reading;
    }
    const fnd::Result<fnd::Value> plist = fnd::PropertyList::read(*data);
    if (!plist.ok()) {
        reading.failed = true;
        reading.failure = "Failed to read info property list. Error: " + describe(plist.error());
        reading.error = plist.error();
        return reading;
    }
    const fnd::Value::Dictionary* dictionary = plist.value().dictionary();
    reading.info =
        dictionary ? OVBackupProfileInfo::backupProfileInfoFromDictionary(*dictionary) : nullptr;
    if (!reading.info) {
        reading.failed = true;
        reading.failure = "Failed to parse profile info";
        return reading;
    }
    ParsedInfos::shared().add(*data, reading.info);
    return reading;
}

// Where an entry lands below `root`: the entry's path with the profile folder's name cut off
// (sought without regard to case in the first key length + 2 characters), normalised. None
// when it would leave the root, names the root itself or holds a NUL.
std::optional<fs::path> restoredPathOfEntry(const std::string& entryPath, const std::string* key,
                                            const fs::path& root) {
    if (entryPath.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    std::string relative = entryPath;
    if (key && !key->empty()) {
        const size_t window = std::min(entryPath.size(), key->size() + 2);
        const std::string head = lowercasedText(entryPath.substr(0, window));
        const size_t found = head.find(lowercasedText(*key));
        if (found != std::string::npos) {
            relative = entryPath.substr(found + key->size());
        }
    }
    while (!relative.empty() && relative.front() == '/') {
        relative.erase(relative.begin());
    }
    if (relative.empty()) {
        return std::nullopt;
    }
    const fs::path joined = (root / relative).lexically_normal();
    const fs::path inside = joined.lexically_relative(root);
    if (inside.empty() || inside == "." || *inside.begin() == ".." || joined.filename().empty()) {
        return std::nullopt;
    }
    return joined;
}

// Whether an entry lands below the root (what restoredPathOfEntry answers, without building the
// path). A path of plain names ("a/b.jpg": no empty, "." or ".." part) always does, so only
// other paths go through the full normalisation.
bool entryPathStaysInside(const std::string& entryPath, const std::string* key) {
    std::string_view relative = entryPath;
    if (key && !key->empty()) {
        const size_t window = std::min(entryPath.size(), key->size() + 2);
        const std::string head = lowercasedText(entryPath.substr(0, window));
        const size_t found = head.find(lowercasedText(*key));
        if (found != std::string::npos) {
            relative.remove_prefix(found + key->size());
        }
    }
    while (!relative.empty() && relative.front() == '/') {
        relative.remove_prefix(1);
    }
    bool plain = !relative.empty() && relative.find('\0') == std::string_view::npos;
    for (size_t start = 0; plain && start <= relative.size();) {
        const size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view part = relative.substr(start, end - start);
        plain = !part.empty() && part != "." && part != "..";
        start = end + 1;
    }
    if (plain) {
        return true;
    }
    return restoredPathOfEntry(entryPath, key, "/restore-root").has_value();
}

// The schema version the database's service row holds; 0 without one.
int64_t storedSchemaVersion(const fs::path& database) {
    SQLiteConnection::configureSerializedMode();
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return std::numeric_limits<int64_t>::max();
    }
    int64_t version = 0;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT versionNumber FROM service LIMIT 1", -1, &statement,
                           nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    sqlite3_close_v2(db);
    return version;
}

// The first trigger, view or (with `tablesToo`) table of the database that no profile database
// has; "the schema cannot be read" when it cannot be opened.
std::optional<std::string> foreignObjectOf(const fs::path& database, bool tablesToo) {
    SQLiteConnection::configureSerializedMode();
    sqlite3* db = nullptr;
    std::optional<std::string> foreign;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        foreign = std::string("the schema cannot be read");
    } else {
        foreign = DatabaseLayout::profileDatabase()->foreignObjectIn(db, tablesToo);
    }
    sqlite3_close_v2(db);
    return foreign;
}

// Whether a restored file is the database of the staging folder, a journal beside it, or the
// repair's scratch file: what the database's test and repair read and write.
bool isDatabaseFileOfFolder(const fs::path& path, const fs::path& folder) {
    if (path.parent_path() != folder) {
        return false;
    }
    const std::string name = path.filename().string();
    return name.rfind(kDatabaseFileName, 0) == 0 || name.rfind("repairedDatabase.sql", 0) == 0;
}

// Whether the file starts with an SQLite database header SQLite can read: the format text and a
// page size of a power of two from 512 to 65,536 (1 standing for 65,536). Anything else SQLite
// refuses as "not a database", so the restore need not open it to know.
bool hasDatabaseHeader(const fs::path& database) {
    const int fd = ::open(database.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    unsigned char header[100];
    const ssize_t read = ::pread(fd, header, sizeof header, 0);
    ::close(fd);
    static constexpr char kFormat[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    if (read != static_cast<ssize_t>(sizeof header) ||
        std::memcmp(header, kFormat, sizeof kFormat) != 0) {
        return false;
    }
    const unsigned pageSize = (static_cast<unsigned>(header[16]) << 8) | header[17];
    return pageSize == 1 ||
           (pageSize >= 512 && pageSize <= 32768 && (pageSize & (pageSize - 1)) == 0);
}

// The restored database's checks before the swap, its repair when they fail, and its schema
// version: nothing when it may be swapped in, else why not. The checks are the header and
// SQLite's quick test (every b-tree walked, the page accounting, the constraints), whose time
// grows with the file's size alone; what only the full test finds (an index out of step with
// its table) is looked for once the folder is in place, by the full test every opening of a
// profile runs on the profile's load queue (DatabaseProvider::checkDatabaseIntegrity), which
// repairs the file or shows the damaged-profile alert as it does for any profile.
std::optional<fnd::Error> checkRestoredDatabase(const fs::path& database) {
    if (!BackupFaultPoints::reach("restore.check") ||
        (!(hasDatabaseHeader(database) &&
           DatabaseBackupServices::testQuickIntegrityAtPath(database, true)) &&
         !Backuper::repairDatabase(database))) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. The database cannot be repaired");
        return profileBackuperError(kProfileBackuperErrorDamagedDatabase,
                                    "CantRepearedDatabaseMessage");
    }
    const int64_t version = storedSchemaVersion(database);
    if (version > DatabaseUpdater::kCurrentVersion) {
        OV_LOG_ERROR(
            "ProfileBackuper: Failed to restore backup. The database is from a newer "
            "edition");
        return profileBackuperError(kProfileBackuperErrorNewerDatabase,
                                    "BackupNewerDatabaseMessage");
    }
    // What a profile database holds is known: a trigger, a view, or (at the schema version this
    // build writes, whose tables resources/schema lists) a table of no profile database came
    // from elsewhere and would run or stay in the restored profile. An older database may still
    // hold the tables of its version until it is migrated.
    if (auto foreign = foreignObjectOf(database, version == DatabaseUpdater::kCurrentVersion)) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. " + *foreign);
        return profileBackuperError(kProfileBackuperErrorDamagedDatabase,
                                    "CantRepearedDatabaseMessage");
    }
    return std::nullopt;
}

// Starts writing the file's data to the disk without waiting for it (nor for its size and
// place, which only a flush writes): a later flush of the file then waits for less.
void startWritingBack(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
}

// Flushes what a restore wrote into its staging folder to the disk before the folder is renamed
// into place: each file, then each folder (deepest first, the folder itself last), so that the
// names inside them last too. Only what the restore wrote is waited for, not the other writers
// on the volume. Each flush mostly waits for the disk, so several run at once (the flushes that
// arrive together are served together).
//
// The files are flushed in two rounds: those of the entries first, while the database is still
// being tested (and perhaps rebuilt) on another thread, leaving out the database's own files;
// then, once that has ended, the database's files and any file added after the test, and then
// the folders.
class RestoredFolderFlush {
public:
    explicit RestoredFolderFlush(fs::path folder) : folder_(std::move(folder)) {}

    // Every file below the folder except the database's files (which may change meanwhile);
    // notes the folders for flushFolders().
    bool flushEntryFiles(fnd::Error* error) {
        folders_ = {folder_};
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::recursive_directory_iterator it(folder_, ec), end; !ec && it != end;
             it.increment(ec)) {
            // The test's repair may rename the database's files away meanwhile.
            const bool databaseFile = isDatabaseFileOfFolder(it->path(), folder_);
            std::error_code typeError;
            const fs::file_type type = it->symlink_status(typeError).type();
            if (typeError) {
                if (databaseFile) {
                    continue;
                }
                ec = typeError;
                break;
            }
            if (type == fs::file_type::directory) {
                folders_.push_back(it->path());
            } else if (type == fs::file_type::regular && !databaseFile) {
                files.push_back(it->path());
            }
        }
        if (ec) {
            fill(error, backupSystemError(ec.value(), folder_));
            return false;
        }
        return flushFiles(files, error);
    }

    // The database's files at the top of the folder, and `added` when given.
    bool flushDatabaseFiles(const std::optional<fs::path>& added, fnd::Error* error) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            if (isDatabaseFileOfFolder(it->path(), folder_) &&
                it->symlink_status(ec).type() == fs::file_type::regular) {
                files.push_back(it->path());
            }
        }
        if (ec) {
            fill(error, backupSystemError(ec.value(), folder_));
            return false;
        }
        if (added) {
            files.push_back(*added);
        }
        return flushFiles(files, error);
    }

    bool flushFolders(fnd::Error* error) {
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) {
            if (!flushOne(*it, true)) {
                break;
            }
        }
        return succeeded(error);
    }

private:
    bool flushFiles(const std::vector<fs::path>& files, fnd::Error* error) {
        const size_t count = std::max<size_t>(1, std::min(kRestoreSyncThreads, files.size()));
        // Every file's writing starts before any flush waits: the disk then takes them as one
        // stream, and each flush finds its data written or on its way.
        std::atomic<size_t> nextStart{0};
        std::latch started(static_cast<std::ptrdiff_t>(count));
        std::atomic<size_t> next{0};
        const auto worker = [&] {
            for (size_t i = nextStart++; i < files.size(); i = nextStart++) {
                startWritingBack(files[i]);
            }
            started.arrive_and_wait();
            for (size_t i = next++; i < files.size(); i = next++) {
                if (!flushOne(files[i], false)) {
                    return;
                }
            }
        };
        {
            std::vector<std::jthread> workers;
            for (size_t i = 1; i < count; ++i) {
                workers.emplace_back(worker);
            }
            worker();
        }
        return succeeded(error);
    }

    bool flushOne(const fs::path& path, bool isFolder) {
        {
            std::lock_guard lock(mutex_);
            if (failure_) {
                return false;
            }
            if (!BackupFaultPoints::reach("restore.sync")) {
                failure_ = backupSystemError(EIO, path);
                return false;
            }
        }
        fnd::Error syncError;
        if (isFolder ? BackupFileOperations::syncDirectory(path, &syncError)
                     : BackupFileOperations::syncFile(path, &syncError)) {
            return true;
        }
        std::lock_guard lock(mutex_);
        if (!failure_) {
            failure_ = syncError;
        }
        return false;
    }

    bool succeeded(fnd::Error* error) {
        std::lock_guard lock(mutex_);
        if (failure_) {
            fill(error, *failure_);
            return false;
        }
        return true;
    }

    fs::path folder_;
    std::vector<fs::path> folders_;
    std::mutex mutex_;  // the fault points, the first failure
    std::optional<fnd::Error> failure_;
};

}  // namespace

// MARK: - The four kinds

bool OVProfileBackuper::createStoredBackup(const std::shared_ptr<UserAccount>& profile,
                                           bool automatic, fnd::Error* error) {
    const std::string kind = automatic ? "auto" : "user";
    if (!profile) {
        OV_LOG_ERROR("ProfileBackuper: End create " + kind + " backup of profile. Profile is nil.");
        fill(error, nilProfileError());
        return false;
    }
    OV_LOG_INFO("ProfileBackuper: Start create " + kind + " backup of profile '" +
                profile->primaryKey() + "'");
    OVBackupSettings settings(profile);
    settings.setProfileInfo(std::make_shared<OVBackupProfileInfo>(*profile, automatic));
    bool ok = false;
    const fnd::Result<fs::path> storage = OVFilesUtils::backupStorageDirectoryWithError();
    if (!storage.ok()) {
        fill(error, storage.error());
    } else {
        settings.setDestinationURL(storage.value() / backupFileNameWithSettings(settings));
        ok = createBackupWithSettings(settings, error).has_value();
    }
    OV_LOG_INFO("ProfileBackuper: End create " + kind + " backup of profile '" +
                profile->primaryKey() + "'");
    if (ok) {
        postBackupListChanged();
    }
    return ok;
}

bool OVProfileBackuper::createUserBackup(const std::shared_ptr<UserAccount>& profile,
                                         fnd::Error* error) {
    return createStoredBackup(profile, false, error);
}

bool OVProfileBackuper::createAutoBackup(const std::shared_ptr<UserAccount>& profile,
                                         fnd::Error* error) {
    return createStoredBackup(profile, true, error);
}

std::optional<fs::path> OVProfileBackuper::createTemporaryBackup(
    const std::shared_ptr<UserAccount>& profile, bool needsUpdateDatabase, fnd::Error* error) {
    if (!profile) {
        OV_LOG_ERROR("ProfileBackuper: End create temporary backup of profile. Profile is nil.");
        fill(error, nilProfileError());
        return std::nullopt;
    }
    const std::string flag = needsUpdateDatabase ? "YES" : "NO";
    OV_LOG_INFO("ProfileBackuper: Start create temporary backup of profile '" +
                profile->primaryKey() + "' needsUpdateDatabase '" + flag + "'");
    OVBackupSettings settings(profile);
    settings.setProfileInfo(std::make_shared<OVBackupProfileInfo>(*profile, true));
    settings.setNeedsUpdateDatabase(needsUpdateDatabase);
    auto url = createBackupWithSettings(settings, error);
    OV_LOG_INFO("ProfileBackuper: End create temporary backup of profile '" +
                profile->primaryKey() + "' needsUpdateDatabase '" + flag + "'");
    return url;
}

std::optional<fs::path> OVProfileBackuper::createBackupForCloudKitSharing(
    const std::shared_ptr<UserAccount>& profile, fnd::Error* error) {
    if (!profile) {
        OV_LOG_ERROR(
            "ProfileBackuper: End create iCloud sharing backup of profile. Profile is nil.");
        fill(error, nilProfileError());
        return std::nullopt;
    }
    OV_LOG_INFO("ProfileBackuper: Start create iCloud sharing backup of profile '" +
                profile->primaryKey() + "'");
    OVBackupSettings settings(profile);
    settings.setIncludesProfileDirectoryNameInEntryPath(false);
    auto url = createBackupWithSettings(settings, error);
    OV_LOG_INFO("ProfileBackuper: End create iCloud sharing backup of profile '" +
                profile->primaryKey() + "'");
    return url;
}

// MARK: - Writing

fnd::Result<fs::path> OVProfileBackuper::createTemporaryDirectoryWithError() {
    return OVFilesUtils::URLForTemporaryDirectoryWithPathComponent("Backuper/" +
                                                                   fnd::makeUUIDString());
}

std::optional<fs::path> OVProfileBackuper::createBackupWithSettings(OVBackupSettings& settings,
                                                                    fnd::Error* error) {
    const fnd::Result<fs::path> work = createTemporaryDirectoryWithError();
    if (!work.ok()) {
        OV_LOG_WARN("ProfileBackuper: Failed to create temporary directory. Error: " +
                    describe(work.error()));
        fill(error, work.error());
        return std::nullopt;
    }
    settings.setTemporaryDirectoryURL(work.value());
    const std::optional<fs::path> container = createBackupFileWithSettings(settings, error);
    if (!container) {
        BackupFileOperations::removeItemIfExists(work.value());
        return std::nullopt;
    }
    if (!settings.destinationURL()) {
        return container;
    }
    fs::path stored;
    const bool moved = moveIntoStorage(*container, *settings.destinationURL(), stored, error);
    BackupFileOperations::removeItemIfExists(work.value());
    if (!moved) {
        return std::nullopt;
    }
    return stored;
}

bool OVProfileBackuper::moveIntoStorage(const fs::path& container, const fs::path& destination,
                                        fs::path& stored, fnd::Error* error) {
    const fs::path folder = destination.parent_path();
    fnd::Error moveError;
    // A name taken meanwhile by another writer is never replaced: the next free one is taken.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path target = OVFilesUtils::appendCopyIndexIfNeededToFilePath(destination);
        const bool sameVolume = BackupFaultPoints::reach("writer.sameVolume");
        if (sameVolume) {
            if (!BackupFaultPoints::reach("writer.rename")) {
                moveError = backupSystemError(EIO, target);
                break;
            }
            if (BackupFileOperations::renameItem(container, target, true, &moveError)) {
                BackupFileOperations::syncDirectory(folder);
                stored = target;
                return true;
            }
            if (moveError.underlyingError() && moveError.underlyingError()->code == EEXIST) {
                continue;
            }
            if (!moveError.underlyingError() || moveError.underlyingError()->code != EXDEV) {
                break;
            }
        }
        // Another volume: a whole copy under a hidden name first, so that the folder never
        // shows a backup that is still being written.
        const fs::path hidden = folder / ("." + target.filename().string() + kPartialSuffix);
        if (!BackupFileOperations::copyFileSynced(container, hidden, &moveError) ||
            !BackupFaultPoints::reach("writer.copied")) {
            BackupFileOperations::removeItemIfExists(hidden);
            break;
        }
        if (BackupFileOperations::renameItem(hidden, target, true, &moveError)) {
            BackupFileOperations::syncDirectory(folder);
            stored = target;
            return true;
        }
        BackupFileOperations::removeItemIfExists(hidden);
        if (!moveError.underlyingError() || moveError.underlyingError()->code != EEXIST) {
            break;
        }
    }
    OV_LOG_WARN("ProfileBackuper: Failed to move backup file to location '" + folder.string() +
                "'. Error: " + describe(moveError));
    fill(error, moveError);
    return false;
}

std::optional<fs::path> OVProfileBackuper::createBackupFileWithSettings(OVBackupSettings& settings,
                                                                        fnd::Error* error) {
    const std::optional<std::vector<ContentInfo>> infos = contentInfosWithSettings(settings, error);
    if (!infos) {
        return std::nullopt;
    }
    const fs::path work = settings.temporaryDirectoryURL().value_or(fs::temp_directory_path());
    uint64_t total = 0;
    for (const ContentInfo& info : *infos) {
        total += info.length;
    }
    const fnd::Result<uint64_t> capacity = fnd::VolumeCapacity::availableCapacity(work);
    if (!capacity.ok()) {
        OV_LOG_WARN("ProfileBackuper: Failed to get volume available capacity. Error: " +
                    describe(capacity.error()));
        fill(error, capacity.error());
        return std::nullopt;
    }
    if (capacity.value() < total) {
        OV_LOG_WARN("ProfileBackuper: Not enough space.");
        fill(error, profileBackuperError(kProfileBackuperErrorNoFreeSpace,
                                         "BackupNoFreeSpaceExceptionMessage"));
        return std::nullopt;
    }
    const fs::path url = work / backupFileNameWithSettings(settings);
    fnd::Error fileError;
    std::unique_ptr<OVBackupFile> file = OVBackupFile::backupFileForWritingToURL(url, &fileError);
    if (!file) {
        OV_LOG_WARN("ProfileBackuper: Failed to create backup file for writing at path '" +
                    work.string() + "'. Error: " + describe(fileError));
        fill(error, fileError);
        return std::nullopt;
    }
    if (settings.profileInfo()) {
        const fnd::Result<fnd::Data> plist =
            fnd::PropertyList::write(fnd::Value(settings.profileInfo()->toDictionary()));
        if (!plist.ok()) {
            OV_LOG_WARN("ProfileBackuper: Failed to serialize info dictionary. Error: " +
                        describe(plist.error()));
            fill(error, plist.error());
            return std::nullopt;
        }
        if (!file->writeEntryWithData(plist.value(), kInfoEntryPath, &fileError)) {
            OV_LOG_WARN("ProfileBackuper: Failed to write data entry path '" +
                        std::string(kInfoEntryPath) + "'. Error: " + describe(fileError));
            fill(error, fileError);
            return std::nullopt;
        }
    }
    for (const ContentInfo& info : *infos) {
        if (!file->writeEntryWithContentsOfURL(info.url, info.path, &fileError)) {
            OV_LOG_WARN("ProfileBackuper: Failed to write contents of file with entry path '" +
                        info.path + "'. Error: " + describe(fileError));
            fill(error, fileError);
            return std::nullopt;
        }
        if (info.removeAfterBackup) {
            std::error_code ec;
            fs::remove(info.url, ec);
        }
    }
    if (!file->synchronizeFile(&fileError) || !BackupFaultPoints::reach("writer.synced")) {
        fill(error, fileError);
        return std::nullopt;
    }
    file->closeFile();
    return url;
}

std::optional<std::vector<OVProfileBackuper::ContentInfo>>
OVProfileBackuper::contentInfosWithSettings(OVBackupSettings& settings, fnd::Error* error) {
    std::vector<ContentInfo> infos;
    const std::optional<ContentInfo> database = databaseContentInfoWithSettings(settings, error);
    if (!database) {
        OV_LOG_WARN("ProfileBackuper: Failed to pepare database for backup");
        return std::nullopt;
    }
    infos.push_back(*database);
    const fs::path folder = settings.profile()->accountPath();
    const fs::path settingsFile = folder / "SettingsData.plist";
    if (OVFilesUtils::isFileExistsAtPath(settingsFile)) {
        const std::optional<ContentInfo> info = contentInfoOfURL(
            settingsFile, settings.appropriateEntryPath("SettingsData.plist"), false, error);
        if (!info) {
            OV_LOG_WARN("ProfileBackuper: Failed to pepare setting files for backup");
            return std::nullopt;
        }
        infos.push_back(*info);
    }
    const auto icons =
        contentInfosOfDirectoryAtURL(folder / "CustomGuideImages", settings,
                                     DirectoryEnumerationSkipsSubdirectoryDescendants, error);
    if (!icons) {
        OV_LOG_WARN("ProfileBackuper: Failed to pepare custom icons files for backup");
        return std::nullopt;
    }
    infos.insert(infos.end(), icons->begin(), icons->end());
    const auto attachments = contentInfosOfDirectoryAtURL(folder / "ObjectsData", settings,
                                                          DirectoryEnumerationNone, error);
    if (!attachments) {
        OV_LOG_WARN("ProfileBackuper: Failed to pepare attachemnts files for backup");
        return std::nullopt;
    }
    infos.insert(infos.end(), attachments->begin(), attachments->end());
    return infos;
}

std::optional<OVProfileBackuper::ContentInfo> OVProfileBackuper::databaseContentInfoWithSettings(
    OVBackupSettings& settings, fnd::Error* error) {
    const fs::path folder = settings.profile()->accountPath();
    const fs::path source = folder / kDatabaseFileName;
    struct stat info {};
    if (::stat(source.c_str(), &info) != 0) {
        fill(error, backupSystemError(errno, source));
        return std::nullopt;
    }
    fnd::Error openError;
    const SQLiteConnectionPtr reader =
        SQLiteConnection::openConnectionForReadAtPath(source, &openError);
    if (!reader) {
        OV_LOG_WARN("ProfileBackuper: Failed to open source database. Error: " +
                    describe(openError));
        fill(error, openError);
        return std::nullopt;
    }
    const fs::path copy =
        settings.temporaryDirectoryURL().value_or(fs::temp_directory_path()) / kDatabaseFileName;
    const SQLiteConnectionPtr writer =
        SQLiteConnection::openConnectionForWriteAtPath(copy, &openError);
    if (!writer) {
        OV_LOG_WARN("ProfileBackuper: Failed to open destination database. Error: " +
                    describe(openError));
        reader->closeWithError();
        fill(error, openError);
        return std::nullopt;
    }
    // The copy is scratch: it is read into the container, which is flushed to the disk, and
    // deleted. Its journal stays in memory (a failed migration still rolls back) and SQLite
    // flushes nothing of it, so the disk is not made to write the whole database twice.
    sqlite3_exec(writer->pDb(), "PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;", nullptr,
                 nullptr, nullptr);
    fnd::Error copyError;
    const bool copied = reader->backupTo(*writer, &copyError);
    reader->closeWithError();
    if (!copied) {
        OV_LOG_WARN("ProfileBackuper: Failed to create sqlite backup of database. Error: " +
                    describe(copyError));
        writer->closeWithError();
        fill(error, copyError);
        return std::nullopt;
    }
    if (settings.needsUpdateDatabase()) {
        bool migrated = false;
        try {
            DatabaseUpdater updater(writer, folder);
            migrated = updater.checkDatabaseVersion() != nullptr;
        } catch (const std::exception& exception) {
            writer->closeWithError();
            fill(error, GeneralErrors::ov_errorWithException(exception));
            return std::nullopt;
        }
        if (!migrated) {
            writer->closeWithError();
            fill(error, profileBackuperError(kProfileBackuperErrorDamagedDatabase,
                                             "CantRepearedDatabaseMessage"));
            return std::nullopt;
        }
    }
    writer->closeWithError();
    return contentInfoOfURL(copy, settings.appropriateEntryPath(kDatabaseFileName), true, error);
}

std::optional<std::vector<OVProfileBackuper::ContentInfo>>
OVProfileBackuper::contentInfosOfDirectoryAtURL(const fs::path& directory,
                                                const OVBackupSettings& settings,
                                                DirectoryEnumerationOptions options,
                                                fnd::Error* error) {
    std::vector<ContentInfo> infos;
    if (!OVFilesUtils::isDirectoryExistsAtPath(directory)) {
        return infos;
    }
    std::optional<fnd::Error> walkError;
    const auto enumerator = OVFilesUtils::fileEnumeratorAtURL(
        directory, std::vector<std::string>{"NSURLFileSizeKey"}, options,
        [&walkError](const fs::path&, const fnd::Error& failure) {
            if (!walkError) {
                walkError = failure;
            }
            return false;
        });
    while (const std::optional<fs::path> item = enumerator->nextObject()) {
        if (skipURL(*item)) {
            continue;
        }
        // The last depth + 1 components: the path starts with the folder's own name.
        std::vector<fs::path> components(item->begin(), item->end());
        const size_t keep = std::min<size_t>(components.size(), enumerator->level() + 1);
        fs::path relative;
        for (size_t i = components.size() - keep; i < components.size(); ++i) {
            relative /= components[i];
        }
        const std::optional<ContentInfo> info =
            contentInfoOfURL(*item, settings.appropriateEntryPath(relative.string()), false, error);
        if (!info) {
            return std::nullopt;
        }
        infos.push_back(*info);
    }
    if (walkError) {
        fill(error, *walkError);
        return std::nullopt;
    }
    return infos;
}

std::optional<OVProfileBackuper::ContentInfo> OVProfileBackuper::contentInfoOfURL(
    const fs::path& url, const std::string& path, bool removeAfterBackup, fnd::Error* error) {
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) {
        const fnd::Error failure = backupSystemError(errno, url);
        OV_LOG_WARN("ProfileBackuper: Failed to get file size at path '" + url.string() +
                    "'. Error: " + describe(failure));
        fill(error, failure);
        return std::nullopt;
    }
    return ContentInfo{url, path, static_cast<uint64_t>(info.st_size), removeAfterBackup};
}

bool OVProfileBackuper::skipURL(const fs::path& url) {
    const std::string extension = url.extension().string();
    return extension == ".icloud" || extension == ".ppng";
}

std::string OVProfileBackuper::backupFileNameWithSettings(const OVBackupSettings& settings) {
    std::string name = settings.profile() ? settings.profile()->name() : std::string();
    std::replace(name.begin(), name.end(), ' ', '_');
    name += "_" +
            OVDateFormatters::dateFormatterWithFormat("yyyyMMddHHmmss")
                ->stringFromDate(fnd::Date::now()) +
            ".back";
    return OVStringUtils::sanitizeFileNameString(name);
}

// MARK: - Checking

std::optional<fnd::Error> OVProfileBackuper::checkStagedDatabase(const fs::path& database) {
    return checkRestoredDatabase(database);
}

void OVProfileBackuper::forgetParsedInfos() {
    ParsedInfos::shared().clear();
}

bool OVProfileBackuper::checkBackupAtURL(const fs::path& url, std::shared_ptr<BackupFileInfo>* info,
                                         fnd::Error* error) {
    if (info) {
        *info = nullptr;
    }
    fnd::Error fileError;
    std::unique_ptr<OVBackupFile> file = OVBackupFile::backupFileForReadingFromURL(url, &fileError);
    if (!file) {
        OV_LOG_ERROR(
            "ProfileBackuper: Failed to check backup. Failed to open backup file for reading. "
            "Error: " +
            describe(fileError));
        fill(error, fileError);
        return false;
    }
    const InfoReading reading = readInfoEntry(*file);
    if (reading.failed) {
        OV_LOG_ERROR("ProfileBackuper: Failed to check backup. " + reading.failure);
        if (reading.error) {
            fill(error, *reading.error);
        }
        return false;
    }
    std::shared_ptr<BackupFileInfo> described;
    if (reading.info) {
        const OVBackupProfileInfo& profile = *reading.info;
        if (!isPlainComponent(profile.primaryKey())) {
            OV_LOG_ERROR("ProfileBackuper: Failed to check backup. Failed to parse profile info");
            fill(error, backupInvalidFileFormatError());
            return false;
        }
        described = std::make_shared<BackupFileInfo>();
        described->setAutoCreated(profile.isAutoBackup());
        described->setCreationDate(profile.creationDate());
        described->setAccountPrimaryKey(profile.primaryKey());
        described->setAccountName(profile.name());
        described->setAccountEmail(profile.email().value_or(""));
        described->setBackupVersion(profile.version());
        described->setIsSimplePassword(profile.isSimplePassword());
        described->setAccountHashPassword(profile.passwordHash().value_or(""));
        described->setFilePath(url.string());
        described->setFileName(url.filename().string());
        // The size of the file that was read, which the container's walk took when it opened.
        described->setFileSize(static_cast<int64_t>(file->fileSize()));
    }
    const std::string* key = reading.info ? &reading.info->primaryKey() : nullptr;
    uint64_t databaseLength = 0;
    bool hasDatabase = false;
    // A profile's backup holds each of its files once; repeated paths would only make a restore
    // write the same file again and again.
    std::unordered_set<std::string_view> paths;
    paths.reserve(file->entries().size());
    for (const OVBackupFileEntry& entry : file->entries()) {
        if (!paths.insert(entry.path()).second) {
            OV_LOG_ERROR("ProfileBackuper: Failed to check backup. Repeated entry path");
            fill(error, backupInvalidFileFormatError());
            return false;
        }
        if (entry.path() == kInfoEntryPath) {
            continue;
        }
        if (!entryPathStaysInside(entry.path(), key)) {
            OV_LOG_ERROR("ProfileBackuper: Failed to check backup. Invalid entry path");
            fill(error, backupInvalidFileFormatError());
            return false;
        }
        if (entry.path().find(kDatabaseFileName) != std::string::npos) {
            hasDatabase = true;
            databaseLength += entry.length();
        }
    }
    if (!hasDatabase) {
        OV_LOG_ERROR("ProfileBackuper: Failed to check backup. Failed to get database entries");
        return false;
    }
    if (databaseLength == 0) {
        OV_LOG_ERROR("ProfileBackuper: Failed to check backup. Database is zero length");
        return false;
    }
    if (info) {
        *info = described;
    }
    return true;
}

// MARK: - Restoring

bool OVProfileBackuper::restoreBackupWithBackupFileInfo(const BackupFileInfo& info,
                                                        fnd::Error* error) {
    OV_LOG_INFO("ProfileBackuper: Start restore backup of profile '" + info.accountPrimaryKey() +
                "'");
    const std::optional<fs::path> folder =
        DatabaseProvider::accountPathByAccountPrimaryKey(info.accountPrimaryKey());
    bool ok = false;
    if (!folder || !isPlainComponent(info.accountPrimaryKey())) {
        fill(error, backupInvalidFileFormatError());
    } else {
        ok = restoreBackupAtURL(info.filePath(), *folder, error);
    }
    OV_LOG_INFO("ProfileBackuper: End restore backup of profile '" + info.accountPrimaryKey() +
                "'");
    return ok;
}

bool OVProfileBackuper::restoreBackupAtURL(const fs::path& url, const fs::path& profileFolder,
                                           fnd::Error* error) {
    const fs::path target = profileFolder.lexically_normal();
    const fs::path parent = target.parent_path();
    const std::string targetName = target.filename().string();
    OV_LOG_INFO("ProfileBackuper: Start restore backup file of profile '" + targetName + "'");
    fnd::Error fileError;
    std::unique_ptr<OVBackupFile> file = OVBackupFile::backupFileForReadingFromURL(url, &fileError);
    if (!file) {
        OV_LOG_ERROR("ProfileBackuper: Failed to open backup file for reading. Error: " +
                     describe(fileError));
        fill(error, fileError);
        return false;
    }
    const InfoReading reading = readInfoEntry(*file);
    if (reading.failed) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. " + reading.failure);
        return false;
    }
    if (reading.info && !isPlainComponent(reading.info->primaryKey())) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. Invalid profile key");
        fill(error, backupInvalidFileFormatError());
        return false;
    }
    if (reading.info && reading.info->version() != OVBackupProfileInfo::kCurrentVersion) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. Unsupported backup version " +
                     std::to_string(reading.info->version()));
        fill(error, profileBackuperError(kProfileBackuperErrorUnsupportedVersion,
                                         "BackupUnsupportedVersionMessage"));
        return false;
    }
    if (targetName.empty() || parent.empty()) {
        fill(error, backupSystemError(EINVAL, target));
        return false;
    }
    const fs::path staging = parent / (targetName + kStagingMarker + fnd::makeUUIDString());
    // Every entry's place and the room they need are known before anything is written.
    const std::string* key = reading.info ? &reading.info->primaryKey() : nullptr;
    std::vector<std::pair<const OVBackupFileEntry*, fs::path>> plan;
    plan.reserve(file->entries().size());
    std::unordered_set<std::string> destinations;
    destinations.reserve(file->entries().size());
    uint64_t total = 0;
    bool hasDatabase = false;
    for (const OVBackupFileEntry& entry : file->entries()) {
        if (entry.path() == kInfoEntryPath) {
            continue;
        }
        const std::optional<fs::path> destination = restoredPathOfEntry(entry.path(), key, staging);
        if (!destination) {
            OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. Invalid entry path");
            fill(error, backupInvalidFileFormatError());
            return false;
        }
        // Two entries for one file (the same path, or two spellings of it): refused before
        // anything is written, as the check refuses them.
        if (!destinations.insert(destination->string()).second) {
            OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. Repeated entry path");
            fill(error, backupInvalidFileFormatError());
            return false;
        }
        hasDatabase = hasDatabase || *destination == staging / kDatabaseFileName;
        total = total > std::numeric_limits<uint64_t>::max() - entry.length()
                    ? std::numeric_limits<uint64_t>::max()
                    : total + entry.length();
        plan.emplace_back(&entry, *destination);
    }
    if (!hasDatabase) {
        OV_LOG_ERROR("ProfileBackuper: Failed to restore backup. Failed to get database entries");
        fill(error, backupInvalidFileFormatError());
        return false;
    }
    const fnd::Result<uint64_t> capacity = fnd::VolumeCapacity::availableCapacity(parent);
    if (!capacity.ok()) {
        fill(error, capacity.error());
        return false;
    }
    if (capacity.value() < total) {
        OV_LOG_WARN("ProfileBackuper: Not enough space.");
        fill(error, profileBackuperError(kProfileBackuperErrorNoFreeSpace,
                                         "BackupNoFreeSpaceExceptionMessage"));
        return false;
    }

    std::error_code ec;
    fs::create_directories(staging, ec);
    if (ec) {
        const fnd::Error failure = backupSystemError(ec.value(), staging);
        OV_LOG_ERROR("ProfileBackuper: Failed to create temporary directory for restore. Error: " +
                     describe(failure));
        fill(error, failure);
        return false;
    }
    // The database (with any journal beside it, and the repair's scratch file) is unpacked
    // first; its test, and repair when it needs one, then runs on a thread of its own while the
    // other entries are unpacked: they land elsewhere in the staging folder, so the folder ends
    // the same as when every entry is unpacked in file order.
    std::vector<std::pair<const OVBackupFileEntry*, fs::path>> ordered;
    ordered.reserve(plan.size());
    for (const bool databaseFiles : {true, false}) {
        for (const auto& step : plan) {
            if (isDatabaseFileOfFolder(step.second, staging) == databaseFiles) {
                ordered.push_back(step);
            }
        }
    }
    const size_t databaseSteps =
        static_cast<size_t>(std::count_if(plan.begin(), plan.end(), [&](const auto& step) {
            return isDatabaseFileOfFolder(step.second, staging);
        }));
    const fs::path database = staging / kDatabaseFileName;
    std::optional<fnd::Error> checkFailure;
    std::jthread checker;
    bool ok = true;
    for (size_t i = 0; i < ordered.size() && ok; ++i) {
        const auto& [entry, destination] = ordered[i];
        if (!file->restoreDataOfEntry(*entry, destination, &fileError) ||
            !BackupFaultPoints::reach("restore.entry")) {
            OV_LOG_ERROR(
                "ProfileBackuper: Failed to restore backup. Failed to restore data of "
                "entry '" +
                entry->path() + "'");
            fill(error, fileError.domain.empty() ? backupSystemError(EIO, destination) : fileError);
            ok = false;
        } else if (i + 1 == databaseSteps) {
            // The database is the largest file: its writing starts while it is tested and
            // the other entries are unpacked.
            for (size_t j = 0; j < databaseSteps; ++j) {
                startWritingBack(ordered[j].second);
            }
            checker = std::jthread(
                [&checkFailure, database] { checkFailure = checkRestoredDatabase(database); });
        }
    }
    file->closeFile();
    RestoredFolderFlush flush(staging);
    fnd::Error flushError;
    const bool entriesFlushed = ok && flush.flushEntryFiles(&flushError);
    if (checker.joinable()) {
        checker.join();
    }
    if (ok && checkFailure) {
        fill(error, *checkFailure);
        ok = false;
    }
    if (ok && !entriesFlushed) {
        OV_LOG_ERROR(
            "ProfileBackuper: Failed to restore backup. Failed to sync restored content. "
            "Error: " +
            describe(flushError));
        fill(error, flushError);
        ok = false;
    }
    std::optional<fs::path> added;
    if (ok && fileBeforeSwap_) {
        added = staging / fileBeforeSwap_->first;
        std::ofstream out(*added, std::ios::binary | std::ios::trunc);
        out.write(fileBeforeSwap_->second.data(),
                  static_cast<std::streamsize>(fileBeforeSwap_->second.size()));
        out.close();
        if (!out) {
            fill(error, backupSystemError(EIO, *added));
            ok = false;
        }
    }
    if (ok && (!flush.flushDatabaseFiles(added, &flushError) || !flush.flushFolders(&flushError))) {
        OV_LOG_ERROR(
            "ProfileBackuper: Failed to restore backup. Failed to sync restored content. "
            "Error: " +
            describe(flushError));
        fill(error, flushError);
        ok = false;
    }
    if (!ok) {
        BackupFileOperations::removeItemIfExists(staging);
        return false;
    }

    // The swap: the old folder aside, the new one in, the parent synced, the old one gone.
    const fs::path aside = parent / (targetName + kAsideSuffix);
    BackupFileOperations::removeItemIfExists(aside);
    const bool hadTarget = fs::exists(fs::symlink_status(target, ec));
    fnd::Error moveError;
    if (hadTarget && (!BackupFaultPoints::reach("restore.aside") ||
                      !BackupFileOperations::renameItem(target, aside, true, &moveError))) {
        ok = false;
    }
    if (ok && (!BackupFaultPoints::reach("restore.swap") ||
               !BackupFileOperations::renameItem(staging, target, true, &moveError))) {
        if (hadTarget) {
            BackupFileOperations::renameItem(aside, target, true);
        }
        ok = false;
    }
    if (!ok) {
        if (moveError.domain.empty()) {
            moveError = backupSystemError(EIO, target);
        }
        OV_LOG_ERROR(
            "ProfileBackuper: Failed to restore backup. Failed to move restored content "
            "from '" +
            staging.string() + "' to '" + target.string() + "'. Error: " + describe(moveError));
        BackupFileOperations::removeItemIfExists(staging);
        fill(error, moveError);
        return false;
    }
    BackupFileOperations::syncDirectory(parent);
    // The old folder goes after the restore returns: deleting thousands of files waits for the
    // disk, and nothing needs them any more. Renamed first to a name of its own, so that the
    // next restore's aside never meets it; a crash before or during the deletion leaves a
    // folder the start-up step deletes (the restored folder is in place).
    if (BackupFaultPoints::reach("restore.synced") && hadTarget) {
        const fs::path old = parent / (targetName + kOldMarker + fnd::makeUUIDString());
        fnd::Error renameError;
        if (BackupFaultPoints::reach("restore.old") &&
            BackupFileOperations::renameItem(aside, old, true, &renameError)) {
            BackupFileOperations::removeItemInBackground(old);
        } else if (!BackupFileOperations::removeItemIfExists(aside)) {
            OV_LOG_WARN("ProfileBackuper: Failed to remove profile directory '" + aside.string() +
                        "'. Error: " + describe(renameError));
        }
    }
    OV_LOG_INFO("ProfileBackuper: End restore backup file of profile '" + targetName + "'");
    return true;
}

}  // namespace orv
