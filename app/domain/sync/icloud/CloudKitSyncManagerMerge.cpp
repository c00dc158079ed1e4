#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Categories.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/ledger/budgets/CategoryLogic.h"
#include "app/domain/sync/icloud/CKOperationLogDescription.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/ledger/accounts/LedgerStatements.h"
#include "app/domain/sync/icloud/JournalMergeGroup.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "app/domain/sync/icloud/ProfileRecordContents.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

namespace keys = icloud_record;

constexpr const char* kMergeCloudDataFolder = "CloudData";
constexpr const char* kMergeNotSyncedItemsFolder = "localNotSyncedItems";
constexpr const char* kMergeAlertKey = "CurrentAccountMergeWithiCloud";
constexpr const char* kMergeErrorDomain = "CloudKitSyncManagerMerge";
// How long applying waits for the send queue to confirm the entries it was handed, before the
// folder of saved entries is tidied (the queue confirms once they are on disk).
constexpr auto kMergeSentConfirmationWait = std::chrono::seconds(10);
// Saved entries applied in one transaction of the profile's database at most.
constexpr size_t kMergeGroupSize = 500;
// Saved entries a file at most.
constexpr size_t kMergeSavedEntriesPerFile = 500;

std::string mergeDescribe(const std::optional<fnd::Error>& error) {
    if (!error) {
        return "(null)";
    }
    return GeneralErrors::descriptionOfError(*error) + " " +
           fnd::Value(error->fullUserInfo()).description();
}

fnd::Error mergeFileError(const std::string& message, const std::error_code& ec = {}) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(message)}};
    if (ec) {
        info["code"] = fnd::Value(static_cast<long long>(ec.value()));
        info["message"] = fnd::Value(ec.message());
    }
    return fnd::Error(kMergeErrorDomain, ec ? ec.value() : 0, std::move(info));
}

// What the steps of one merge (or one loading of saved entries) share: the success flag and
// the last error, and whether the files were put in place and the database reopened.
struct MergeState {
    std::mutex mutex;
    bool success = true;
    std::optional<fnd::Error> lastError;
    bool closed = false;
    bool reopened = false;

    void fail(fnd::Error error) {
        std::lock_guard lock(mutex);
        success = false;
        lastError = std::move(error);
    }
    void setSuccess(bool value) {
        std::lock_guard lock(mutex);
        success = value;
    }
    bool succeeded() {
        std::lock_guard lock(mutex);
        return success;
    }
    std::optional<fnd::Error> error() {
        std::lock_guard lock(mutex);
        return lastError;
    }
};

// A block operation whose block hears the operation itself (held weakly, so the block does not
// keep its own operation alive).
std::shared_ptr<fnd::BlockOperation> mergeStep(
    std::function<void(const std::shared_ptr<fnd::Operation>&)> body) {
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto step = fnd::BlockOperation::make([slot, body = std::move(body)] {
        if (auto self = slot->lock()) {
            body(self);
        }
    });
    *slot = step;
    return step;
}

// The file name of a saved entry: its item id when that is one plain name, else the item id's
// bytes in hexadecimal (an id received from another device may hold anything).
std::string mergeEntryFileName(const std::string& itemId) {
    const bool plain = !itemId.empty() && itemId != "." && itemId != ".." &&
                       itemId.size() <= 200 &&
                       itemId.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
                       itemId.front() != '.';
    if (plain) {
        return itemId;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string name = "item-";
    for (unsigned char c : itemId.substr(0, 100)) {
        name += kDigits[c >> 4];
        name += kDigits[c & 15];
    }
    return name;
}

// The name of the `index`th file of saved entries; its digits keep the files in order.
std::string mergeSavedEntriesFileName(size_t index) {
    std::string digits = std::to_string(index);
    return "entries-" + std::string(digits.size() < 6 ? 6 - digits.size() : 0, '0') + digits;
}

bool mergeIsFolder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(fs::symlink_status(path, ec));
}

// Whether the folder holds no entry (true for a folder that is gone).
bool mergeFolderIsEmpty(const fs::path& folder) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(folder, ec))) {
        return true;
    }
    return fs::is_empty(folder, ec) && !ec;
}

// Fills a staging folder with the profile folder's files, linked (copied where links are
// refused), so that the cloud's files can replace some of them while the rest stays.
bool mergeFillStaging(const fs::path& profileFolder, const fs::path& staging, fnd::Error* error) {
    if (!mergeIsFolder(profileFolder)) {
        return true;
    }
    std::error_code ec;
    for (fs::recursive_directory_iterator it(profileFolder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path target = staging / it->path().lexically_relative(profileFolder);
        std::error_code step;
        const auto type = it->symlink_status(step).type();
        if (!step && type == fs::file_type::directory) {
            fs::create_directories(target, step);
        } else if (!step && type == fs::file_type::regular) {
            fs::create_hard_link(it->path(), target, step);
            if (step) {
                step.clear();
                fs::copy_file(it->path(), target, step);
            }
        } else if (!step && type == fs::file_type::symlink) {
            fs::copy_symlink(it->path(), target, step);
        }
        if (step) {
            *error = mergeFileError("Can't copy " + it->path().string(), step);
            return false;
        }
    }
    if (ec) {
        *error = mergeFileError("Can't read folder " + profileFolder.string(), ec);
        return false;
    }
    return true;
}

// The files of the saved entries: keyed archives whose root "Data" is a list of entries (one
// file for up to kMergeSavedEntriesPerFile of them) or, in folders written before lists, one
// entry as `SyncLogic::readObject` reads it. Each file is written through a hidden name, made
// durable and renamed into place; `sync` then makes the folder's names durable. A few files
// of many entries each keep the saving, the staging of the profile folder and the removals of
// applied entries cheap: a file and its disk sync an entry cost more than the entry's merge.
class MergeSavedEntryFiles {
public:
    fnd::Status write(const fnd::ArchiveValue& entries, const fs::path& path) {
        fnd::KeyedArchiver archiver;
        archiver.encodeObject(entries, "Data");
        fnd::Result<fnd::Data> data = archiver.finishEncoding();
        if (!data.ok()) {
            return fnd::Status(mergeFileError("Can't archive the saved entries " + path.string()));
        }
        const fs::path partial =
            path.parent_path() / ("." + path.filename().string() + ".partial");
        const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            return fnd::Status(mergeFileError("Can't write " + partial.string(),
                                              std::error_code(errno, std::generic_category())));
        }
        const uint8_t* bytes = data->bytes();
        size_t left = data->length();
        int failure = 0;
        while (left > 0 && failure == 0) {
            const ssize_t wrote = ::write(fd, bytes, left);
            if (wrote < 0 && errno != EINTR) {
                failure = errno;
            } else if (wrote > 0) {
                bytes += wrote;
                left -= static_cast<size_t>(wrote);
            }
        }
        if (failure == 0 && ::fdatasync(fd) != 0) {
            failure = errno;
        }
        if (::close(fd) != 0 && failure == 0) {
            failure = errno;
        }
        if (failure == 0 && ::rename(partial.c_str(), path.c_str()) != 0) {
            failure = errno;
        }
        if (failure != 0) {
            ::unlink(partial.c_str());
            return fnd::Status(mergeFileError("Can't write " + path.string(),
                                              std::error_code(failure, std::generic_category())));
        }
        ++written_;
        return {};
    }

    // Makes the names written durable: the folder, then the folder holding it (which may have
    // just been made).
    fnd::Status sync(const fs::path& folder) {
        if (written_ == 0) {
            return {};
        }
        for (const fs::path& each : {folder, folder.parent_path()}) {
            const int fd = ::open(each.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            int failure = fd < 0 ? errno : 0;
            if (failure == 0 && ::fsync(fd) != 0) {
                failure = errno;
            }
            if (fd >= 0) {
                ::close(fd);
            }
            if (failure != 0) {
                return fnd::Status(
                    mergeFileError("Can't flush the saved entries in " + folder.string(),
                                   std::error_code(failure, std::generic_category())));
            }
        }
        return {};
    }

private:
    size_t written_ = 0;
};

// The entries of a saved file in order: its list, or its one entry; none when it cannot be
// read or holds anything else.
std::optional<std::vector<SyncPtr>> mergeReadSavedEntries(const fs::path& file) {
    fnd::Result<fnd::Data> data = fnd::FileManager::defaultManager().contentsOfFile(file);
    if (!data.ok() || data->empty()) {
        return std::nullopt;
    }
    try {
        fnd::Result<fnd::KeyedUnarchiver> unarchiver = fnd::KeyedUnarchiver::unarchiverWithData(*data);
        if (!unarchiver.ok()) {
            return std::nullopt;
        }
        const fnd::ArchiveValue root = unarchiver->decodeObject("Data");
        if (unarchiver->error() != nullptr) {
            return std::nullopt;
        }
        if (auto entry = root.objectAs<Sync>()) {
            return std::vector<SyncPtr>{entry};
        }
        if (!root.isArray()) {
            return std::nullopt;
        }
        std::vector<SyncPtr> entries = root.objectsOf<Sync>();
        if (entries.size() != root.count()) {
            return std::nullopt;
        }
        return entries;
    } catch (...) {
        return std::nullopt;
    }
}

// The logic objects that heard of entries sent unchanged, told to refresh on the main queue.
void mergeRefreshLogics(std::vector<std::shared_ptr<BaseLogic>> logics) {
    dispatchAsyncOnMainQueue([logics = std::move(logics)] {
        try {
            for (const auto& logic : logics) {
                if (auto currencies = std::dynamic_pointer_cast<CurrencyLogic>(logic)) {
                    currencies->checkCurrencySymbols();
                }
                logic->perform();
            }
        } catch (const std::exception& exception) {
            OV_LOG_DEBUG(std::string("CRASH refreshLogicsAfterNotSyncedItems ") +
                         exception.what());
        }
    });
}

}  // namespace

// MARK: Flags and paths

CloudKitSyncManager::MergeFlags CloudKitSyncManager::mergeFlags(
    const UserAccount& profile, const std::optional<fnd::Date>& changeDate) {
    const int64_t cloudChange = wholeSeconds(changeDate);
    const int64_t localChange = wholeSeconds(profile.dateLastChangeAccount());
    const bool sent = profile.dateLastSendiCloud().has_value();
    MergeFlags flags;
    flags.firstMerge = !profile.dateDownloadFile().has_value() && !sent;
    flags.saveRecord = cloudChange < localChange && sent;
    flags.takeCloudSettings = cloudChange > localChange || (cloudChange < localChange && !sent);
    return flags;
}

std::filesystem::path CloudKitSyncManager::localNotSyncedItemsDirectoryPath(
    const std::shared_ptr<UserAccount>& profile) {
    if (!profile) {
        return {};
    }
    return profile->accountPath() / kMergeCloudDataFolder / kMergeNotSyncedItemsFolder;
}

// MARK: Reloading after a replacement

bool CloudKitSyncManager::reopenOpenProfileDatabase() {
    auto list = profileList();
    auto provider =
        list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider()) : nullptr;
    if (!provider || !provider->reopenDatabase()) {
        return false;
    }
    // The cloud's database may name another default currency; the screens hear that the
    // profile's data changed under them.
    if (auto currencies = provider->getLogic<CurrencyLogic>()) {
        provider->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    return true;
}

void CloudKitSyncManager::reloadLastProfile() {
    if (auto reload = ProfileStoreHooks::current().reloadAccount) {
        reload();
    }
}

// MARK: Applying saved entries

namespace {

// The files of saved entries a run reads, and which of their entries are done: applied and
// stored, or held on disk by the send queue. A file goes once all its entries are done; at the
// end of a run a file with some of them done is written again with the rest, so that the next
// loading neither applies nor sends an entry twice. The send queue tells of its entries from
// its own thread.
class MergeSavedFiles {
public:
    void add(const fs::path& file, std::vector<SyncPtr> entries) {
        std::lock_guard lock(mutex_);
        files_[file].entries = std::move(entries);
    }

    void finish(const fs::path& file, const Sync* entry) {
        std::lock_guard lock(mutex_);
        auto found = files_.find(file);
        if (found == files_.end()) {
            return;
        }
        found->second.done.insert(entry);
        if (found->second.done.size() >= found->second.entries.size()) {
            std::error_code ec;
            fs::remove(file, ec);
            files_.erase(found);
        }
    }

    // Writes each file with entries done again with the others only; false when one could not
    // be written (it keeps all its entries then).
    fnd::Status keepOnlyOutstanding(const fs::path& folder) {
        std::lock_guard lock(mutex_);
        MergeSavedEntryFiles saved;
        fnd::Status status;
        for (auto& [file, contents] : files_) {
            if (contents.done.empty()) {
                continue;
            }
            std::vector<SyncPtr> rest;
            for (const auto& entry : contents.entries) {
                if (!contents.done.contains(entry.get())) {
                    rest.push_back(entry);
                }
            }
            if (auto written = saved.write(fnd::ArchiveValue(rest), file); !written) {
                status = written;
                continue;
            }
            contents.entries = std::move(rest);
            contents.done.clear();
        }
        if (auto synced = saved.sync(folder); !synced && status) {
            status = synced;
        }
        return status;
    }

private:
    struct Contents {
        std::vector<SyncPtr> entries;
        std::set<const Sync*> done;
    };
    std::mutex mutex_;
    std::map<fs::path, Contents> files_;
};

// One run over the saved entries of a profile: three passes of the journal's merge on the open
// profile, each entry done once it was applied or handed to the send queue, and each file of
// entries removed once all of them are.
class MergeNotSyncedItemsRun {
public:
    MergeNotSyncedItemsRun(CloudKitSyncManager& manager, std::shared_ptr<UserAccount> profile,
                           fs::path folder, std::function<bool()> isOpenProfile,
                           std::shared_ptr<MergeState> state)
        : manager_(manager),
          profile_(std::move(profile)),
          folder_(std::move(folder)),
          isOpenProfile_(std::move(isOpenProfile)),
          state_(std::move(state)),
          pending_(std::make_shared<Pending>()) {}

    // True when the open-profile test stopped the run.
    bool run() {
        if (!mergeIsFolder(folder_)) {
            return false;
        }
        std::vector<fs::path> files;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code typeError;
            if (it->symlink_status(typeError).type() == fs::file_type::regular) {
                files.push_back(it->path());
            }
        }
        if (ec) {
            // A failure of an earlier step (placing the files) keeps the flag cleared.
            state_->fail(mergeFileError("Can't list folder " + folder_.string(), ec));
            return false;
        }
        std::sort(files.begin(), files.end());

        std::vector<SyncPtr> firstHeld;
        for (const auto& file : files) {
            if (!openProfileStill()) {
                break;
            }
            auto entries = mergeReadSavedEntries(file);
            if (!entries || entries->empty()) {
                // Unreadable: it can never be applied, and would keep the folder forever.
                if (!entries) {
                    OV_LOG_WARN("CloudKitSyncManager: Removing unreadable not synced item " +
                                file.filename().string());
                }
                removeFile(file);
                continue;
            }
            saved_->add(file, *entries);
            for (const auto& entry : *entries) {
                if (!openProfileStill()) {
                    break;
                }
                files_[entry.get()] = file;
                prepare(*entry);
                group_.beforeMerge(open_, entry->tableName(), entry->itemId());
                const bool applied = journal_->syncObject(entry, &firstHeld, true, true);
                if (applied) {
                    finishOnceStored(entry);
                } else if (!holds(firstHeld, entry)) {
                    sendUnchanged(entry);
                    remember(entry);
                }
                group_.afterMerge();
            }
        }

        std::vector<SyncPtr> secondHeld;
        for (const auto& entry : firstHeld) {
            if (interrupted_ || !openProfileStill()) {
                break;
            }
            group_.beforeMerge(open_, entry->tableName(), entry->itemId());
            const bool applied = journal_->syncObject(entry, &secondHeld, true, true);
            if (applied) {
                finishOnceStored(entry);
            } else if (!holds(secondHeld, entry)) {
                sendUnchanged(entry);
            }
            group_.afterMerge();
        }

        for (const auto& entry : secondHeld) {
            if (interrupted_ || !openProfileStill()) {
                break;
            }
            group_.beforeMerge(open_, entry->tableName(), entry->itemId());
            if (journal_->syncObject(entry, nullptr, true, true)) {
                finishOnceStored(entry);
            } else {
                sendUnchanged(entry);
            }
            group_.afterMerge();
        }
        if (!group_.commit()) {
            // The applied entries' files stay, for the next loading of saved entries.
            state_->fail(mergeFileError("The profile's database refused the saved entries"));
        }

        if (interrupted_ && !logics_.empty()) {
            mergeRefreshLogics(logics_);
        }
        waitForSentEntries();
        if (auto kept = saved_->keepOnlyOutstanding(folder_); !kept) {
            // The files keep their done entries too: the next loading finds those refused by
            // the date rule and sends them again, which the receivers pass over.
            OV_LOG_WARN("CloudKitSyncManager: Can't keep the outstanding saved entries: " +
                        mergeDescribe(kept.error()));
        }
        return interrupted_;
    }

private:
    struct Pending {
        std::mutex mutex;
        std::condition_variable changed;
        int count = 0;
    };

    // The open-profile test; the journal is the open profile's, taken at the first entry.
    bool openProfileStill() {
        if (!isOpenProfile_() || !(open_ = manager_.openProfileProvider())) {
            interrupted_ = true;
            return false;
        }
        journal_ = open_->getLogic<SyncLogic>();
        if (!journal_) {
            interrupted_ = true;
            return false;
        }
        return true;
    }

    void prepare(Sync& entry) {
        if (auto info = open_->systemInfo(); info && entry.syncCount() != info->syncCount()) {
            entry.setSyncCount(info->syncCount());
        }
        if (auto transaction = std::dynamic_pointer_cast<Transaction>(entry.object())) {
            transaction->setCreatedByAppAction(true);
        }
    }

    static bool holds(const std::vector<SyncPtr>& held, const SyncPtr& entry) {
        return std::any_of(held.begin(), held.end(), [&](const SyncPtr& other) {
            return other == entry || (other && other->isEqual(*entry));
        });
    }

    fs::path fileOf(const SyncPtr& entry) const {
        auto found = files_.find(entry.get());
        return found == files_.end() ? fs::path() : found->second;
    }

    void removeFile(const fs::path& file) {
        if (file.empty()) {
            return;
        }
        std::error_code ec;
        fs::remove(file, ec);
    }

    // An applied entry is done once the group holding its merge is stored (work of the group's
    // open transaction: dropped when its commit is refused).
    void finishOnceStored(const SyncPtr& entry) {
        const fs::path file = fileOf(entry);
        if (!file.empty()) {
            ledger_statements::afterCommit(open_, [saved = saved_, file, done = entry.get()] {
                saved->finish(file, done);
            });
        }
    }

    // Handed to the profile's send queue as it is; done once the queue holds it on disk.
    void sendUnchanged(const SyncPtr& entry) {
        const fs::path file = fileOf(entry);
        {
            std::lock_guard lock(pending_->mutex);
            ++pending_->count;
        }
        std::weak_ptr<Pending> pending = pending_;
        manager_.sendSyncForProfile(fnd::ArchiveValue(entry), profile_,
                                    [saved = saved_, file, done = entry.get(), pending] {
            if (!file.empty()) {
                saved->finish(file, done);
            }
            if (auto counter = pending.lock()) {
                std::lock_guard lock(counter->mutex);
                --counter->count;
                counter->changed.notify_all();
            }
        });
    }

    void remember(const SyncPtr& entry) {
        auto table = SyncLogic::classByTableName(entry->tableName());
        auto logic = table ? open_->getLogicForType(*table) : nullptr;
        if (logic && std::find(logics_.begin(), logics_.end(), logic) == logics_.end()) {
            logics_.push_back(logic);
        }
    }

    void waitForSentEntries() {
        std::unique_lock lock(pending_->mutex);
        pending_->changed.wait_for(lock, kMergeSentConfirmationWait,
                                   [this] { return pending_->count <= 0; });
    }

    CloudKitSyncManager& manager_;
    std::shared_ptr<UserAccount> profile_;
    fs::path folder_;
    std::function<bool()> isOpenProfile_;
    std::shared_ptr<MergeState> state_;
    std::shared_ptr<Pending> pending_;
    std::shared_ptr<DatabaseProvider> open_;
    std::shared_ptr<SyncLogic> journal_;
    // The file each entry of the run was read from.
    std::map<const Sync*, fs::path> files_;
    std::shared_ptr<MergeSavedFiles> saved_ = std::make_shared<MergeSavedFiles>();
    std::vector<std::shared_ptr<BaseLogic>> logics_;
    bool interrupted_ = false;
    // The merges of the run, a transaction every kMergeGroupSize entries.
    JournalMergeGroup group_{kMergeGroupSize};
};

// Removes the folder of saved entries once none is left in it; its result, or true when
// entries remain for a later pass.
bool mergeRemoveFolderIfDone(const fs::path& folder) {
    if (!mergeFolderIsEmpty(folder)) {
        return true;
    }
    std::error_code ec;
    fs::remove(folder, ec);
    return !ec;
}

}  // namespace

void CloudKitSyncManager::loadLocalNotSyncedItemsForProfile(
    const std::shared_ptr<UserAccount>& profile, const CompletionOperation& completionOperation) {
    if (!profile) {
        return;
    }
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    auto load = mergeStep([weak, profile](const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        if (!self || operation->isCancelled() || !self->isCurrentProfile(profile->primaryKey())) {
            return;
        }
        const fs::path folder = self->localNotSyncedItemsDirectoryPath(profile);
        const std::string key = profile->primaryKey();
        CloudKitSyncManager* manager = self.get();
        MergeNotSyncedItemsRun run(*self, profile, folder,
                                   [manager, key] { return manager->isCurrentProfile(key); },
                                   std::make_shared<MergeState>());
        run.run();
        mergeRemoveFolderIfDone(folder);
    });
    if (completionOperation) {
        completionOperation->addDependency(load);
    }
    profilesOperationQueue_->addOperation(load);
}

// MARK: Merge

void CloudKitSyncManager::mergeLocalProfile(const std::shared_ptr<UserAccount>& profile,
                                            const ProfileRecord& profileRecord,
                                            const CompletionOperation& completionOperation,
                                            const OperationContext& operationContext) {
    if (!profile || !profileRecord) {
        return;
    }
    const std::string key = profile->primaryKey();
    OV_LOG_INFO("CloudKitSyncManager: MergeCloudProfile with pk = " + key);

    const auto changeDate = recordDate(*profileRecord, keys::kChangeDateKey);
    const ProfileRecordContents cloud = ProfileRecordContents::read(*profileRecord);
    if (!cloud.profile) {
        OV_LOG_ERROR("CloudKitSyncManager: MergeCloudProfile. Can't unarchive profile");
        return;
    }
    const MergeFlags flags = mergeFlags(*profile, changeDate);
    auto state = std::make_shared<MergeState>();
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    const fs::path folder = localNotSyncedItemsDirectoryPath(profile);

    // K: the local changes saved as files.
    auto keeping = mergeStep([weak, profile, state, folder, key](const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        if (!self || operation->isCancelled()) {
            return;
        }
        if (auto dispatcher = self->syncDispatcherForAccountPK(key)) {
            dispatcher->setSuspended(true);
        }
        if (!Backuper::sharedBackuper().createBackupSilentMode(profile)) {
            OV_LOG_WARN("CloudKitSyncManager: Failed to create backup of profile '" +
                        profile->name() + "' before merge profile");
        }
        auto open = self->openProfileProvider();
        auto journal = open && open->accountPrimaryKey() == key ? open->getLogic<SyncLogic>()
                                                                : nullptr;
        if (!journal) {
            return;
        }
        std::vector<SyncPtr> entries;
        journal->fillArrayEditObject(entries);
        if (entries.empty()) {
            return;
        }
        MergeSavedEntryFiles saved;
        std::error_code ec;
        bool removed = true;
        if (fs::exists(fs::symlink_status(folder, ec))) {
            fs::remove_all(folder, ec);
            removed = !ec;
            if (!removed) {
                state->fail(mergeFileError("Can't remove folder " + folder.string(), ec));
            }
        }
        if (removed) {
            fs::create_directories(folder, ec);
            if (ec) {
                state->fail(mergeFileError("Can't create folder " + folder.string(), ec));
            } else {
                state->setSuccess(true);
            }
        }
        // One saved entry an item (its last), in the order of the names entries once had as
        // files of their own, which is the order they are applied in.
        std::map<std::string, SyncPtr> kept;
        for (const auto& entry : entries) {
            auto table = SyncLogic::classByTableName(entry->tableName());
            auto logic = table ? open->getLogicForType(*table) : nullptr;
            auto item = logic ? std::dynamic_pointer_cast<BaseObject>(
                                    logic->getObject(entry->itemId()))
                              : nullptr;
            entry->setObject(item);
            if (auto category = std::dynamic_pointer_cast<Categories>(item)) {
                if (category->parentCategory() && entry->action() != Sync::kActionDelete) {
                    continue;
                }
                if (auto categories = std::dynamic_pointer_cast<CategoryLogic>(logic)) {
                    categories->fillSync(entry, category);
                }
            }
            if (!item && entry->action() != Sync::kActionDelete) {
                continue;
            }
            if (item && !item->primaryKey().empty() && item->primaryKey() != entry->itemId()) {
                entry->setItemId(item->primaryKey());
            }
            kept[mergeEntryFileName(entry->itemId())] = entry;
        }
        std::vector<SyncPtr> list;
        size_t file = 0;
        for (auto it = kept.begin(); it != kept.end();) {
            list.push_back(it->second);
            if (++it == kept.end() || list.size() == kMergeSavedEntriesPerFile) {
                if (auto written = saved.write(fnd::ArchiveValue(list),
                                               folder / mergeSavedEntriesFileName(file++));
                    !written) {
                    state->fail(written.error());
                }
                list.clear();
            }
        }
        // The local database is replaced after this step: the files must be on disk first.
        if (auto synced = saved.sync(folder); !synced) {
            state->fail(synced.error());
        }
    });

    // F and P: the cloud's files fetched and put in place of the local ones.
    std::shared_ptr<FetchRecordsOperation> fetch;
    std::shared_ptr<fnd::BlockOperation> placing;
    if (flags.firstMerge) {
        fetch = FetchRecordsOperation::make(ProfileRecordContents::fileRecordIDs(*profileRecord));
        placing = mergeStep([weak, profile, state, fetch, operationContext,
                             key](const std::shared_ptr<fnd::Operation>& operation) {
            auto self = weak.lock();
            if (!self || operation->isCancelled()) {
                return;
            }
            const auto fetchError = fetch->fetchCompletionError();
            CloudKitHelper::handleRateLimitedError(
                fetchError, operation, [fetchError, operationContext] {
                    OV_LOG_ERROR(
                        "CloudKitSyncManager: Synchronize profiles. "
                        "fetchBaseFileRecordsOperation error: " +
                        mergeDescribe(fetchError));
                    if (operationContext && fetchError) {
                        operationContext->setError(*fetchError);
                    }
                });
            if (fetchError) {
                OV_LOG_ERROR(
                    "CloudKitSyncManager: Fetching base file records operation error: " +
                    mergeDescribe(fetchError) + " " + logDescription(*fetch));
                if (operationContext) {
                    operationContext->setError(*fetchError);
                }
                operation->cancel();
                return;
            }

            auto list = self->profileList();
            auto provider =
                list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider()) : nullptr;
            dispatchSyncOnMainQueue([&] {
                if (provider && provider->accountPrimaryKey() == key) {
                    provider->closeDatabase();
                }
                if (auto ui = DatabaseUserInterface::shared()) {
                    ui->presentInfoAlert("", InterfaceLanguage::localizedString(kMergeAlertKey));
                    ui->showWaitView();
                }
            });

            const fs::path profileFolder = profile->accountPath();
            fnd::Error error;
            auto staging = makeProfileStagingFolder(profileFolder, &error);
            bool placed = staging && mergeFillStaging(profileFolder, *staging, &error);
            if (placed) {
                for (const auto& [recordID, record] : fetch->fetchedRecordsByRecordID()) {
                    const auto* pathValue = record->objectForKey(keys::kPathKey);
                    const auto* path = pathValue ? std::get_if<std::string>(pathValue) : nullptr;
                    auto destination =
                        path ? destinationForRecordPath(*staging, *path) : std::nullopt;
                    if (!destination) {
                        error = mergeFileError("Refused file path of record " +
                                               recordID.recordName());
                        placed = false;
                        break;
                    }
                    const auto* dataValue = record->objectForKey(keys::kDataKey);
                    const auto* asset = dataValue ? std::get_if<ck::Asset>(dataValue) : nullptr;
                    std::error_code ec;
                    if (fs::exists(fs::symlink_status(*destination, ec))) {
                        fs::remove(*destination, ec);
                        if (ec) {
                            error = mergeFileError("Can't remove " + destination->string(), ec);
                            placed = false;
                            break;
                        }
                    }
                    fs::create_directories(destination->parent_path(), ec);
                    if (ec || asset == nullptr ||
                        !BackupFileOperations::copyFileSynced(asset->fileURL(), *destination,
                                                              &error)) {
                        if (ec) {
                            error = mergeFileError(
                                "Can't create folder " + destination->parent_path().string(), ec);
                        } else if (asset == nullptr) {
                            error = mergeFileError("No file in record " + recordID.recordName());
                        }
                        placed = false;
                        break;
                    }
                    // A journal of the local database must not be replayed into the cloud's.
                    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
                        fs::path companion = *destination;
                        companion += suffix;
                        fs::remove(companion, ec);
                    }
                }
                // The swap removes the staging folder when it fails.
                placed = placed && swapProfileFolder(*staging, profileFolder, &error);
            }
            if (!placed && staging) {
                BackupFileOperations::removeItemIfExists(*staging);
            }
            if (!placed) {
                state->fail(error);
                // The pass fails too: the profile stays unsynchronised until the files can be
                // put in place.
                if (operationContext) {
                    operationContext->setError(error);
                }
                OV_LOG_ERROR(
                    "CloudKitSyncManager: Merge local profile. Process fetched base file "
                    "records operation error: " +
                    mergeDescribe(state->error()));
            }
            // The saved entries are applied to the database now in place.
            bool reopened = false;
            dispatchSyncOnMainQueue([&] { reopened = self->reopenOpenProfileDatabase(); });
            std::lock_guard lock(state->mutex);
            state->closed = true;
            state->reopened = reopened;
        });
    }

    // S: the record saved with the local settings.
    std::shared_ptr<ModifyRecordsOperation> save;
    if (flags.saveRecord) {
        profileRecord->setObject(keys::kActionKey,
                                 ck::RecordValue(static_cast<int64_t>(profile->action())));
        auto asValue = [](const std::optional<fnd::Date>& date) -> std::optional<ck::RecordValue> {
            return date ? std::optional<ck::RecordValue>(*date) : std::nullopt;
        };
        profileRecord->setObject(keys::kChangeDateKey, asValue(profile->dateLastChangeAccount()));
        profileRecord->setObject(keys::kRestoreDateKey, asValue(profile->dateDownloadFile()));
        profileRecord->setObject(keys::kObjectKey,
                                 ck::RecordValue(profileArchiveData(profile, true)));
        save = ModifyRecordsOperation::make({profileRecord});
    }

    // X: the saved entries applied, the profile marked synchronised, sending resumed.
    auto finishing = mergeStep([weak, profile, state, folder, key, flags, fetch, save,
                                cloudProfile = cloud.profile,
                                operationContext](const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        if (!self || operation->isCancelled()) {
            return;
        }
        const auto saveError = save ? save->modifyCompletionError() : std::nullopt;
        CloudKitHelper::handleRateLimitedError(
            saveError, operation, [saveError, operationContext] {
                OV_LOG_ERROR(
                    "CloudKitSyncManager: Synchronize profiles. saveProfileRecordOperation "
                    "error: " +
                    mergeDescribe(saveError));
                if (operationContext && saveError) {
                    operationContext->setError(*saveError);
                }
            });
        if (saveError) {
            OV_LOG_ERROR("CloudKitSyncManager: Saving profile records operation error: " +
                         mergeDescribe(saveError) + " " + save->debugDescription());
        }
        const bool fetchFailed = fetch && fetch->fetchCompletionError().has_value();
        if (!fetchFailed) {
            CloudKitSyncManager* manager = self.get();
            auto isOpen = [manager, key] {
                auto open = manager->openProfileProvider();
                return open && open->accountPrimaryKey() == key;
            };
            MergeNotSyncedItemsRun run(*self, profile, folder, isOpen, state);
            const bool interrupted = run.run();
            if (!interrupted && state->succeeded()) {
                if (flags.takeCloudSettings) {
                    profile->copyPropertyFromObject(*cloudProfile);
                }
                profile->setTypeDownloadDatabase(2);
                profile->setLoading(false);
                profile->setAllFilesDownload(true);
                if (auto store = self->profileStore()) {
                    store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
                }
            }
            if (!mergeRemoveFolderIfDone(folder)) {
                state->setSuccess(false);
            }
        }
        if (flags.firstMerge) {
            bool reload = false;
            {
                std::lock_guard lock(state->mutex);
                reload = state->closed && !state->reopened;
            }
            dispatchSyncOnMainQueue([&] {
                if (auto ui = DatabaseUserInterface::shared()) {
                    ui->hideWaitView();
                }
                if (reload) {
                    auto list = self->profileList();
                    if (auto provider = list ? std::dynamic_pointer_cast<DatabaseProvider>(
                                                   list->dataProvider())
                                             : nullptr) {
                        provider->setDontClose(false);
                    }
                    self->reloadLastProfile();
                }
            });
        }
        self->createSyncForAttachmentsAndCustomIconsForProfile(profile);
        if (auto dispatcher = self->syncDispatcherForAccountPK(key)) {
            dispatcher->setSuspended(false);
        }
    });

    // The order: P after K and F; S after P, else K; X after the last of S, P and K.
    if (placing) {
        placing->addDependency(keeping);
        placing->addDependency(fetch);
    }
    std::shared_ptr<fnd::Operation> last = placing ? std::shared_ptr<fnd::Operation>(placing)
                                                   : std::shared_ptr<fnd::Operation>(keeping);
    if (save) {
        save->addDependency(last);
        last = save;
    }
    finishing->addDependency(last);
    if (completionOperation) {
        completionOperation->addDependency(finishing);
    }

    profilesOperationQueue_->addOperation(keeping);
    if (fetch) {
        privateDatabase_->addOperation(fetch);
        profilesOperationQueue_->addOperation(placing);
    }
    if (save) {
        privateDatabase_->addOperation(save);
    }
    profilesOperationQueue_->addOperation(finishing);
}

}  // namespace orv
