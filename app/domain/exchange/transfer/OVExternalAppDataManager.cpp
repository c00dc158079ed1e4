/*
 * Unpacks a transfer file into a temporary folder, checks it, and moves the profiles it lists into
 * the documents folder. Loading comes first: it fills infoArray_ from the manifest and leaves the
 * unpacked folders on disk, and candidatesOf later pairs the two. The import backs up the local
 * profiles, closes the database, then takes the candidates one at a time, checking each folder in
 * a staging place before it is swapped in. A refused file fails the loading, while a refused
 * profile is recorded in the outcome and the others go on. An import uses up both infoArray_ and
 * the unpacked folder.
 */
#include "app/domain/exchange/transfer/OVExternalAppDataManager.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <atomic>
#include <mutex>
#include <optional>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVBackupFile.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/ProfileFolderSwap.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/VolumeCapacity.h"

namespace fs = std::filesystem;

namespace orv {
namespace external_app_data {

// The codes under this domain follow the order of the checks in loading: 1 for a file that cannot
// be read as a transfer, 2 for a bad path, 3 for a total that overflows, 4 for too little room, 5
// for the folder and 6 for unpacking.
constexpr const char* kTransferErrorDomain = "com.kestrix.ExternalAppDataErrorDomain";

// The reason is logged even when the caller passes no error object, so a refusal leaves a trace in
// either case.
void fail(fnd::Error* error, int64_t code, const std::string& reason) {
    OV_LOG_WARN("ExternalAppDataManager: The transfer is refused: " + reason);
    if (error) {
        *error = fnd::Error(kTransferErrorDomain, code,
                            {{"NSLocalizedDescription", fnd::Value(reason)}});
    }
}

// The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there,
// compare as less than 0x20 and make accented names count as control characters.
bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

// A name that is one path component and nothing more.
bool isPlainName(std::string_view name) {
    // Both dot names are compared whole, so "..." or ".hidden" still pass; profile folders
    // themselves begin with a dot.
    return !name.empty() && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && !hasControlCharacter(name);
}

// An entry's path inside "transferPath": the writer's one leading "/" dropped, then plain names
// only (no empty, "." or ".." part, no NUL or other control character). None when refused.
std::optional<std::string> relativeEntryPath(std::string_view path) {
    // Just one slash is dropped. "//etc/x" becomes "/etc/x", whose first part is empty, and the
    // loop below refuses it.
    if (!path.empty() && path.front() == '/') {
        path.remove_prefix(1);
    }
    if (path.empty()) {
        return std::nullopt;
    }
    // The bound is <= so that a trailing slash is noticed: for "a/" the second round starts at 2,
    // equal to the size, finds an empty part and refuses the path.
    for (size_t start = 0; start <= path.size();) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (!isPlainName(path.substr(start, end - start))) {
            return std::nullopt;
        }
        start = end + 1;
    }
    return std::string(path);
}

// A profile key as profiles are named (UUIDs): letters, digits, "-" and "_" only, so that its
// folder "." + key can never be the profile list, the themes or the restores' own names.
bool isProfileKey(std::string_view key) {
    constexpr size_t kMaximumKeyLength = 64;
    // No dot or slash is accepted, so "accounts.sql" and "../Library" fail here. A plain word such
    // as "themes" passes, and importProfile has to stop it by looking at what lies in its place.
    return !key.empty() && key.size() <= kMaximumKeyLength &&
           std::all_of(key.begin(), key.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which a
// non-ASCII byte gives where char is signed. It is meant for matching ASCII words.
std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The same naming holds in the transfer folder and in the documents folder, so one key finds both
// the source and the target of an import.
fs::path profileFolderIn(const fs::path& folder, const std::string& key) {
    return folder / ("." + key);
}

// Moves the unpacked folder to `to` (a new name in another folder): one rename on one volume,
// else a copy that is removed again when it fails.
bool moveFolder(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (!ec) {
        return true;
    }
    // Only a rename across volumes is retried as a copy. After another error nothing has been
    // copied and the source is still where it was.
    if (ec != std::errc::cross_device_link) {
        return false;
    }
    // The source is deleted only after the whole copy has succeeded, so a failed copy costs
    // nothing but the partial folder at the destination.
    fs::copy(from, to, fs::copy_options::recursive, ec);
    if (ec) {
        BackupFileOperations::removeItemIfExists(to);
        return false;
    }
    BackupFileOperations::removeItemIfExists(from);
    return true;
}

// Threads that unpack a transfer's entries (the copies are the kernel's work, so a few
// threads keep a few processors busy instead of one).
constexpr size_t kUnpackThreads = 4;

// Unpacks every entry of `file` into `folder` at its checked relative path `targets[i]`.
// The entries are shared among a few threads, each reading through a reader of its own on the
// same file (whose entries must be the ones checked); the entries of one target stay on one
// thread in file order, so the last of them wins as when they are unpacked one after another.
// The folders are made first, in file order. False, with the first failure, when any entry
// cannot be unpacked.
bool unpackEntries(OVBackupFile& file, const fs::path& url, const fs::path& folder,
                   const std::vector<std::string>& targets, fnd::Error* error) {
    // The entries and `targets` run in parallel: targets[i] is the checked path of entries[i], so
    // the caller must pass one target per entry in file order.
    const auto& entries = file.entries();
    auto& files = fnd::FileManager::defaultManager();
    std::set<fs::path> folders;
    for (const std::string& target : targets) {
        const fs::path parent = (folder / target).parent_path();
        // The transfer folder itself exists already and is skipped; the set keeps a parent shared
        // by many entries from being made again. Making folders here means the threads below only
        // write files.
        if (parent != folder && folders.insert(parent).second) {
            if (auto made = files.createDirectory(parent, true, std::string(fnd::kFileProtectionNone));
                !made) {
                if (error) {
                    *error = made.error();
                }
                return false;
            }
        }
    }
    // The thread count is at least 1, since hardware_concurrency may return 0, and at most the
    // number of entries. With 8 processors, 2 entries give 2 threads and 10 entries give 4.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1,
                                              std::min(kUnpackThreads, std::max<size_t>(1, entries.size())));
    std::vector<std::vector<size_t>> shares(threads);
    std::unordered_map<std::string, size_t> shareOfTarget;
    for (size_t i = 0; i < entries.size(); ++i) {
        // New targets go round the shares in turn, and a repeated target keeps the share it got
        // first. With 4 threads, targets a, b, a, c go to shares 0, 1, 0, 2, so both writes of a
        // happen on one thread in order.
        const auto [place, added] = shareOfTarget.emplace(targets[i], shareOfTarget.size() % threads);
        shares[place->second].push_back(i);
    }
    // The mutex guards `failure`, which keeps the first error reported. `stop` is atomic because
    // the threads read it without the lock.
    std::mutex failureMutex;
    std::optional<fnd::Error> failure;
    std::atomic<bool> stop{false};
    const auto unpack = [&](size_t share, OVBackupFile& reader) {
        fnd::Error entryError;
        for (const size_t i : shares[share]) {
            // The flag is looked at between entries, so an entry already being written is finished
            // before its thread leaves.
            if (stop.load()) {
                return;
            }
            const OVBackupFileEntry& entry = reader.entries()[i];
            if (!reader.restoreDataOfEntry(entry, folder / targets[i], &entryError)) {
                std::lock_guard lock(failureMutex);
                if (!failure) {
                    failure = entryError;
                }
                stop = true;
                return;
            }
            OV_LOG_DEBUG((folder / targets[i]).string());
        }
    };
    {
        // The vector lives in a block of its own because a jthread joins when destroyed: at the
        // closing brace the workers are done, and `failure` can then be read without the lock.
        std::vector<std::jthread> workers;
        for (size_t share = 1; share < threads; ++share) {
            // `share` is captured by value since the loop changes it while the worker runs; the
            // rest is captured by reference and outlives the workers.
            workers.emplace_back([&, share] {
                fnd::Error openError;
                auto reader = OVBackupFile::backupFileForReadingFromURL(url, &openError);
                // The file is opened again by its path, which may by now lead to other content.
                // Path, offset and length of each entry must match the checked list, otherwise
                // targets[i] would not belong to entry i.
                const bool same =
                    reader && reader->entries().size() == entries.size() &&
                    std::equal(entries.begin(), entries.end(), reader->entries().begin(),
                               [](const OVBackupFileEntry& a, const OVBackupFileEntry& b) {
                                   return a.path() == b.path() && a.offset() == b.offset() &&
                                          a.length() == b.length();
                               });
                if (!same) {
                    std::lock_guard lock(failureMutex);
                    if (!failure) {
                        failure = reader ? fnd::Error(kTransferErrorDomain, 6,
                                                      {{"NSLocalizedDescription",
                                                        fnd::Value("the file changed while read")}})
                                         : openError;
                    }
                    stop = true;
                } else {
                    // An index from `shares` can be used on this reader because the comparison has
                    // shown both entry lists to be the same length and order.
                    unpack(share, *reader);
                }
                if (reader) {
                    reader->closeFile();
                }
            });
        }
        // The calling thread takes share 0 with the reader it already has, so with a single thread
        // no second reader is opened.
        unpack(0, file);
    }
    if (failure) {
        if (error) {
            *error = *failure;
        }
        return false;
    }
    return true;
}

}  // namespace external_app_data

namespace ead = external_app_data;

// The Backuper is held by reference and must outlive the manager. The delegate is held weakly, so
// a pending import does not keep the application object alive.
OVExternalAppDataManager::OVExternalAppDataManager(
    std::shared_ptr<AccountDataProvider> accountDataProvider, Backuper& backuper,
    std::weak_ptr<ExternalAppDataDelegate> appDelegate,
    std::shared_ptr<UserAccountSyncLogic> userAccountSyncLogic)
    : accountDataProvider_(std::move(accountDataProvider)),
      backuper_(backuper),
      appDelegate_(std::move(appDelegate)),
      userAccountSyncLogic_(std::move(userAccountSyncLogic)) {}

// Only the last path component is looked at, so a folder called "budget.dir" gives no name to a
// file "export" inside it.
std::string OVExternalAppDataManager::transferAppNameWithUrl(const fs::path& url) {
    const std::string name = url.filename().string();
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (extension == kOlderEditionExtension) {
        return InterfaceLanguage::localizedString("TransferAppNameClassic");
    }
    if (extension == kFreeEditionExtension) {
        return InterfaceLanguage::localizedString("TransferAppNameLite");
    }
    // The order of the table decides when several words occur: "my-bills-and-debts" is named by
    // "bills", which is tried before "debts".
    static const struct {
        const char* word;
        const char* nameKey;
    } kEditionWords[] = {{"budget", "TransferAppNameBudget"},
                         {"bills", "TransferAppNameBills"},
                         {"debts", "TransferAppNameDebts"}};
    // The whole file name is searched, its extension included.
    const std::string lowered = ead::lowercased(name);
    for (const auto& edition : kEditionWords) {
        if (lowered.find(edition.word) != std::string::npos) {
            return InterfaceLanguage::localizedString(edition.nameKey);
        }
    }
    return "";
}

fs::path OVExternalAppDataManager::transferFolderPath() {
    return BaseProvider::tmpPath() / kTransferFolderName;
}

// The URL is kept even when loading fails, so removeTransferData can still delete a refused file.
// The manifest is emptied on failure, so profiles of an earlier load cannot be imported by
// mistake.
bool OVExternalAppDataManager::loadTransferInfoFromUrl(const fs::path& url, fnd::Error* error) {
    transferDataUrl_ = url;
    transferAppName_ = transferAppNameWithUrl(url);
    auto manifest = loadTransferDataFromOldOrvane(url, error);
    infoArray_ = manifest ? std::move(*manifest) : fnd::Value::Array{};
    return manifest.has_value();
}

std::optional<fnd::Value::Array> OVExternalAppDataManager::loadTransferDataFromOldOrvane(
    const fs::path& url, fnd::Error* error) {
    // The old folder goes before the first check, so a refusal further down cannot leave a former
    // transfer's folders for candidatesOf to find.
    const fs::path folder = transferFolderPath();
    BackupFileOperations::removeItemIfExists(folder);
    // Only a regular file is read: a link may point anywhere, and a pipe or a device would
    // keep the reader waiting.
    std::error_code ec;
    // symlink_status does not follow links, and with an error code it reports a missing file as a
    // status instead of throwing, so that case is refused here too.
    if (!fs::is_regular_file(fs::symlink_status(url, ec))) {
        ead::fail(error, 1, "the transfer file is no regular file");
        return std::nullopt;
    }
    fnd::Error failure;
    auto file = OVBackupFile::backupFileForReadingFromURL(url, &failure);
    if (!file) {
        ead::fail(error, 1, "the file is no transfer file (" + failure.localizedDescription() + ")");
        return std::nullopt;
    }
    // Every path and the total are checked before anything is written.
    std::vector<std::string> targets;
    // The sum counts every entry, including those that write to the same target, so it may be
    // higher than what finally lies on disk but not lower.
    uint64_t total = 0;
    for (const OVBackupFileEntry& entry : file->entries()) {
        auto relative = ead::relativeEntryPath(entry.path());
        if (!relative) {
            ead::fail(error, 2, "an entry's path leaves the transfer folder");
            return std::nullopt;
        }
        // Comparing with what is left below the maximum avoids the overflow: with a total 10 short
        // of the maximum, a length of 11 is refused, whereas adding it would wrap round to 0 and
        // pass the room check.
        if (entry.length() > std::numeric_limits<uint64_t>::max() - total) {
            ead::fail(error, 3, "the entries are larger than any volume");
            return std::nullopt;
        }
        total += entry.length();
        targets.push_back(std::move(*relative));
    }
    // The room is asked for the volume of the temporary folder, which is created first so that the
    // query has an existing path.
    const fs::path temporary = BaseProvider::tmpPath();
    fs::create_directories(temporary, ec);
    const fnd::Result<uint64_t> room = fnd::VolumeCapacity::availableCapacity(temporary);
    // An unknown capacity counts as too little room. A total exactly equal to the free room is
    // accepted.
    if (!room.ok() || room.value() < total) {
        ead::fail(error, 4, "the transfer needs more free room than the volume has");
        return std::nullopt;
    }
    const fnd::Status made = fnd::FileManager::defaultManager().createDirectory(folder, true);
    if (!made) {
        ead::fail(error, 5, "the transfer folder cannot be made");
        return std::nullopt;
    }
    if (!ead::unpackEntries(*file, url, folder, targets, &failure)) {
        file->closeFile();
        // Entries written before the failure are removed with the folder, so a refused transfer
        // leaves no half-unpacked profile behind.
        BackupFileOperations::removeItemIfExists(folder);
        ead::fail(error, 6, "an entry cannot be unpacked (" + failure.localizedDescription() + ")");
        return std::nullopt;
    }
    file->closeFile();
    // The last manifest wins; one that is no array leaves none.
    fnd::Value::Array manifest;
    // The test happens before the decrement, which lets an unsigned index run down to 0: for 3
    // targets it visits 2, 1, 0. Only a manifest at the top level matches, since the full relative
    // path is compared.
    for (size_t i = targets.size(); i-- > 0;) {
        if (targets[i] == kManifestName) {
            auto read = fnd::PropertyList::readFile(folder / targets[i]);
            const fnd::Value::Array* array = read.ok() ? read.value().array() : nullptr;
            // `array` points into `read`, so it is copied before `read` goes out of scope.
            manifest = array ? *array : fnd::Value::Array{};
            break;
        }
    }
    return manifest;
}

// A candidate points at its dictionary inside `manifest`, so that array must stay alive and
// unchanged while the candidates are used. They come in manifest order.
std::vector<OVExternalAppDataManager::Candidate> OVExternalAppDataManager::candidatesOf(
    const fnd::Value::Array& manifest) const {
    std::vector<Candidate> candidates;
    std::set<std::string> seen;
    const fs::path folder = transferFolderPath();
    for (const fnd::Value& info : manifest) {
        const std::string key = info["accountPrimaryKey"].stringOr("");
        std::error_code ec;
        // The first entry of a repeated key wins, so a profile is not imported twice. The folder
        // test does not follow links, so a link in place of the folder is skipped like a missing
        // one.
        if (!ead::isProfileKey(key) || !seen.insert(key).second ||
            !fs::is_directory(fs::symlink_status(ead::profileFolderIn(folder, key), ec))) {
            continue;
        }
        candidates.push_back({key, &info});
    }
    return candidates;
}

// The answer rests on infoArray_ and on the unpacked folders, so it is useful between a successful
// load and the import or removal that clears them.
bool OVExternalAppDataManager::hasExistingProfileInTransferData() const {
    if (!userAccountSyncLogic_) {
        return false;
    }
    for (const Candidate& candidate : candidatesOf(infoArray_)) {
        if (userAccountSyncLogic_->getAccount(candidate.key)) {
            return true;
        }
    }
    return false;
}

void OVExternalAppDataManager::removeTransferData() {
    // Before a first load the URL is empty, and there is no file to delete.
    if (!transferDataUrl_.empty()) {
        BackupFileOperations::removeItemIfExists(transferDataUrl_);
    }
    BackupFileOperations::removeItemIfExists(transferFolderPath());
    infoArray_.clear();
}

void OVExternalAppDataManager::tranferFromOldOrvaneWithCompletionHandler(
    std::function<void(const ExternalAppDataOutcome&)> completion) {
    // The manager must be owned by a shared_ptr, or shared_from_this throws. The copy keeps it
    // alive until the background work is over.
    auto self = shared_from_this();
    fnd::DispatchQueue::global(fnd::DispatchQueue::Priority::Background)
        .async([self, completion = std::move(completion)] {
            // infoArray_ is read and later cleared on the background thread, so callers should
            // leave the manager alone until the completion has run.
            ExternalAppDataOutcome outcome = self->transferFromOldOrvane(self->infoArray_);
            if (completion) {
                // The import has already queued the delegate's call on the main queue by now,
                // which is why the completion comes after it.
                fnd::DispatchQueue::main().async(
                    [completion, outcome = std::move(outcome)] { completion(outcome); });
            }
        });
}

// The manifest is often infoArray_ itself. Clearing that array also empties the parameter and
// leaves the candidates' pointers dangling, so it is done only after their last use.
ExternalAppDataOutcome OVExternalAppDataManager::transferFromOldOrvane(
    const fnd::Value::Array& manifest) {
    ExternalAppDataOutcome outcome;
    const std::vector<Candidate> candidates = candidatesOf(manifest);
    // With nothing to import the method ends before the backups and before the database is closed,
    // so the delegate has nothing to reopen and is not called.
    if (candidates.empty() || !accountDataProvider_) {
        BackupFileOperations::removeItemIfExists(transferFolderPath());
        infoArray_.clear();
        return outcome;
    }
    // From here on the lookups, the row list and the last account go through the logic that the
    // data provider uses now, if it has one of this type.
    if (auto logic = std::dynamic_pointer_cast<UserAccountSyncLogic>(
            accountDataProvider_->accountLogic())) {
        userAccountSyncLogic_ = logic;
    }
    // Every profile is backed up before anything is closed or replaced.
    std::set<std::string> notBackedUp;
    if (auto profiles = userAccountSyncLogic_ ? userAccountSyncLogic_->arrayObject() : nullptr) {
        for (const auto& object : profiles->snapshot()) {
            auto profile = std::dynamic_pointer_cast<UserAccount>(object);
            if (profile && !backuper_.createBackupSilentMode(profile)) {
                // A failed backup does not end the import. The key is remembered, and only the
                // replacement of that profile is refused.
                notBackedUp.insert(profile->primaryKey());
            }
        }
    }
    // The database file may lie in a folder about to be replaced, so it is closed before the first
    // swap.
    if (auto provider = accountDataProvider_->dataProvider()) {
        provider->closeDatabase();
    }
    for (const Candidate& candidate : candidates) {
        // A profile that is new here is not in the set and counts as backed up; importProfile
        // looks at the flag only when the profile exists.
        if (auto refusal = importProfile(candidate, !notBackedUp.count(candidate.key))) {
            OV_LOG_WARN("ExternalAppDataManager: The profile " + candidate.key +
                        " is not transferred: " + *refusal);
            outcome.refused.push_back({candidate.key, *refusal});
        } else {
            outcome.imported.push_back(candidate.key);
        }
    }
    BackupFileOperations::removeItemIfExists(transferFolderPath());
    infoArray_.clear();

    bool restore = false;
    // With two or more profiles imported, no one of them is the obvious choice, so the last
    // account stays as it was and the application just reloads.
    if (outcome.imported.size() == 1 && userAccountSyncLogic_) {
        if (auto profile = userAccountSyncLogic_->getAccount(outcome.imported.front())) {
            accountDataProvider_->setLastAccount(profile);
            userAccountSyncLogic_->saveLastAccount();
            restore = true;
        }
    }
    // The weak pointer is copied so that the queued call does not depend on the manager. It is
    // made even when every candidate was refused, because the database has been closed by then.
    auto delegate = appDelegate_;
    fnd::DispatchQueue::main().async([delegate, restore] {
        if (auto app = delegate.lock()) {
            restore ? app->restoreBackup() : app->reloadAccount();
        }
    });
    return outcome;
}

// Returns the reason for a refusal, or none on success. The checks before staging leave the
// unpacked folder in the transfer folder, which the caller deletes; the later checks delete the
// staged copy themselves.
std::optional<std::string> OVExternalAppDataManager::importProfile(const Candidate& candidate,
                                                                   bool backedUp) {
    const std::string& key = candidate.key;
    const fnd::Value& info = *candidate.info;
    auto existing = userAccountSyncLogic_ ? userAccountSyncLogic_->getAccount(key) : nullptr;
    if (existing && !backedUp) {
        return std::string("its backup failed, so it is not replaced");
    }
    const fs::path target = ead::profileFolderIn(BaseProvider::documentsPath(), key);
    std::error_code ec;
    const fs::file_status present = fs::symlink_status(target, ec);
    // A key like "themes" is spelled well enough to get this far. It is stopped here because a
    // folder is present that no account owns. A link or file in the place of a known profile is
    // refused as well.
    if (fs::exists(present) && (!existing || !fs::is_directory(present))) {
        // Something that is no profile's folder lies there: it is never replaced.
        return std::string("its place holds something else");
    }
    // The row the folder brings: written from the marker once the folder is in place, or at
    // the next start when the import is cut off between the two.
    std::optional<std::string> hash;
    // This flag is kept when the manifest brings no password: the value of the profile here, or
    // that of a fresh account for a new one.
    bool simple = existing ? existing->isSimplePassword() : UserAccount::create()->isSimplePassword();
    if (const std::string* clear = info["accountPassword"].string(); clear && !clear->empty()) {
        // The scratch account is there to hash the password, so the record holds only the digest.
        // A password in clear takes precedence over a digest in the same dictionary.
        auto scratch = UserAccount::create();
        if (!scratch->setPassword(*clear)) {
            return std::string("its password cannot be stored");
        }
        hash = scratch->passwordHash();
        simple = false;
    } else if (const std::string* digest = info["accountHashPassword"].string();
               digest && !digest->empty()) {
        hash = *digest;
        // The flag is taken from the manifest only along with its digest; if it is missing or not
        // a boolean, the password counts as not simple.
        simple = info["isSimplePassword"].isBool() ? info["isSimplePassword"].boolValue() : false;
    }
    // The date is cut to whole seconds, so 1000.75 is stored as 1000. Comparisons with the row's
    // date have to allow for that.
    const fnd::Date now(std::floor(fnd::Date::now().timeIntervalSince1970()));
    // Without a password in the manifest the digest is written empty, so a replaced profile loses
    // the password it had here.
    fnd::Value::Dictionary record{
        {"accountPrimaryKey", fnd::Value(key)},
        {"accountName", fnd::Value(info["accountName"].stringOr(""))},
        {"accountHashPassword", fnd::Value(hash.value_or(""))},
        {"accountEmail", fnd::Value(info["accountEmail"].stringOr(""))},
        {"isSimplePassword", fnd::Value(simple)},
        {"restoreDate", fnd::Value(now)}};

    const fs::path staging = ProfileFolderSwap::stagingFolderPath(target);
    if (!ead::moveFolder(ead::profileFolderIn(transferFolderPath(), key), staging)) {
        // A move that failed halfway may have left something at the staging path, so it is cleared
        // before the refusal.
        BackupFileOperations::removeItemIfExists(staging);
        return std::string("its folder cannot be staged");
    }
    const fs::path database = staging / DatabaseProvider::databaseFileName();
    // The link itself is examined, not its target, so a database that is a link to some other file
    // is refused.
    if (!fs::is_regular_file(fs::symlink_status(database, ec))) {
        BackupFileOperations::removeItemIfExists(staging);
        return std::string("its folder holds no database");
    }
    if (auto refused = OVProfileBackuper::checkStagedDatabase(database)) {
        BackupFileOperations::removeItemIfExists(staging);
        return refused->localizedDescription();
    }
    // The unpacked folder may hold an item with the marker's name. It is removed first, so that
    // the record applied later is the one built above.
    BackupFileOperations::removeItemIfExists(staging / Backuper::kRestoredRecordMarker);
    // The record is written inside the staged folder, so the swap brings folder and record into
    // place together.
    if (!fnd::PropertyList::writeFile(fnd::Value(std::move(record)),
                                      staging / Backuper::kRestoredRecordMarker)) {
        BackupFileOperations::removeItemIfExists(staging);
        return std::string("its record cannot be written");
    }
    fnd::Error swapError;
    if (!ProfileFolderSwap::swap(staging, target, &swapError)) {
        return "its folder cannot be swapped in (" + swapError.localizedDescription() + ")";
    }
    // This must follow the swap, since it reads the marker from the folder now lying at the
    // target.
    if (!Backuper::applyRestoredProfileRecord(target)) {
        return std::string("its row cannot be written");
    }
    return std::nullopt;
}

}  // namespace orv
