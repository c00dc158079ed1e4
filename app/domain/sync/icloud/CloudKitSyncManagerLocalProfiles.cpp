/*
 * Applies to this device what the cloud's profile records say about a profile: download it, edit
 * it, replace it or delete it. Download and replace run as chained operations: a fetch on the
 * private database, then a step on the profiles queue that puts the files in place and updates the
 * profile store. The caller's completion operation is made to depend on that last step, and errors
 * travel in the pass's operation context. Edit and delete finish their own work before they
 * return. File paths taken from records go through one placement check before anything is written
 * to them.
 */
#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/core/foundation/files/FaultPoints.h"
#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/objects/OVDispatch.h"
#include "app/core/model/Currency.h"
#include "app/core/model/UserAccount.h"
#include "app/core/settings/InterfaceLanguage.h"
#include "app/core/storage/AccountDataProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/DatabaseUserInterface.h"
#include "app/domain/backup/BackupErrors.h"
#include "app/domain/backup/BackupFileOperations.h"
#include "app/domain/backup/Backuper.h"
#include "app/domain/backup/OVProfileBackuper.h"
#include "app/domain/backup/ProfileFolderSwap.h"
#include "app/domain/ledger/accounts/CurrencyLogic.h"
#include "app/domain/ledger/accounts/ProfileStoreHooks.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/CloudKitSyncDispatcher.h"
#include "app/domain/sync/icloud/CloudKitSyncManager.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ProfileRecordContents.h"
#include "platform/cloudkit/Database.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/KeyedUnarchiver.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/UnicodeString.h"

namespace orv {

namespace fs = std::filesystem;

namespace local_profiles {

namespace keys = icloud_record;

// Keys of localized texts; the alerts look them up in the interface language when they are shown.
constexpr const char* kReplaceAlertKey = "CurrentAccountReplaceFromiCloud";
constexpr const char* kDeleteAlertKey = "CurrentAccountDeleteFromiCloud";
// Key of the currency code inside the settings dictionary archived in a profile record.
constexpr const char* kDefaultCurrencySettingKey = "defaultCurrencyKey";
// The two download states set here: 1 while the profile waits on the cloud-only list, 2 once its
// files are in place or its settings have been taken over.
constexpr int32_t kBeingDownloaded = 1;
constexpr int32_t kSynchronised = 2;

// The error slot is optional, so a caller interested only in the bool result can pass null.
void fail(fnd::Error* error, int code, const fs::path& path) {
    if (error) {
        *error = backupSystemError(code, path);
    }
}

// Accepts an empty optional, so the log calls can pass whatever error they hold without testing it
// first.
std::string describe(const std::optional<fnd::Error>& error) {
    if (!error) {
        return "(null)";
    }
    return GeneralErrors::descriptionOfError(*error) + " " +
           fnd::Value(error->fullUserInfo()).description();
}

// The settings come from another device, so the shape is tested step by step. An empty result
// means "no wish about the currency", and the edit then leaves the local default alone.
std::optional<std::string> settingsDefaultCurrency(const fnd::ArchiveValue& settings) {
    if (!settings.isDictionary()) {
        return std::nullopt;
    }
    const auto entries = settings.entries();
    const auto found = entries.find(kDefaultCurrencySettingKey);
    if (found == entries.end() || !found->second.isString()) {
        return std::nullopt;
    }
    return found->second.value().stringOr("");
}

// The fetched records in the order the profile record lists them.
std::vector<std::shared_ptr<ck::Record>> fetchedFileRecords(const FetchRecordsOperation& fetch,
                                                            const std::vector<ck::RecordID>& ids) {
    // An id without a fetched record is left out, so the result can be shorter than `ids`, but it
    // holds no null pointers and placeFileRecords can dereference each entry. Both callers look at
    // the fetch error before they call this.
    const auto fetched = fetch.fetchedRecordsByRecordID();
    std::vector<std::shared_ptr<ck::Record>> records;
    for (const auto& id : ids) {
        if (auto found = fetched.find(id); found != fetched.end() && found->second) {
            records.push_back(found->second);
        }
    }
    return records;
}

// Names the record and not the path, which may not even have been readable.
fnd::Error refusedPathError(const ck::Record& record) {
    return fnd::Error(
        "CloudKitSyncManager", EINVAL,
        {{fnd::kLocalizedDescriptionKey,
          fnd::Value("Refused file path of record " + record.recordID().recordName())}});
}

// Writes one file record's file into `folder` unless a file is there already. The bytes go to a
// hidden name beside the profile folders (the restore's staging name, which the start-up step
// removes after a crash) and reach their place by one rename, so a file in the folder is
// always whole.
bool placeFileRecord(const ck::Record& record, const fs::path& folder, fnd::Error* error) {
    // The field holds the path as base64 text. A missing field, a field of another type and a path
    // that leads out of the folder all end in the same refusal below.
    const ck::RecordValue* pathValue = record.objectForKey(keys::kPathKey);
    const auto* path = pathValue ? std::get_if<std::string>(pathValue) : nullptr;
    const auto destination =
        path ? CloudKitSyncManager::destinationForRecordPath(folder, *path) : std::nullopt;
    if (!destination) {
        if (error) {
            *error = refusedPathError(record);
        }
        return false;
    }
    std::error_code ec;
    // symlink_status looks at the name itself and not at what a link points to, so a dangling link
    // also counts as present. Keeping what exists is what lets a repeated download fill in only
    // the missing files. If two records name the same path, the first one placed wins.
    if (fs::exists(fs::symlink_status(*destination, ec))) {
        return true;
    }
    const ck::RecordValue* dataValue = record.objectForKey(keys::kDataKey);
    const auto* asset = dataValue ? std::get_if<ck::Asset>(dataValue) : nullptr;
    // Tested only after the check for an existing file, so a record without data does no harm when
    // its file is already in place.
    if (asset == nullptr) {
        fail(error, ENOENT, *destination);
        return false;
    }
    // create_directories also returns false when the folders are already there, so the error code
    // is tested and not the result. A successful call clears whatever symlink_status left in `ec`.
    fs::create_directories(destination->parent_path(), ec);
    if (ec) {
        fail(error, ec.value(), destination->parent_path());
        return false;
    }
    // For the folder /docs/.p1 the partial file is /docs/.p1, then the marker, then a new UUID,
    // all in /docs. Being a sibling of the folder it can be renamed into place, and the UUID keeps
    // two attempts from sharing a name.
    const fs::path profileFolder = folder.lexically_normal();
    const fs::path partial =
        profileFolder.parent_path() / (profileFolder.filename().string() +
                                       OVProfileBackuper::kStagingMarker + fnd::makeUUIDString());
    // The chain stops at the first step that fails, and whichever it was, the partial file is
    // removed below. A fault point that refuses does not fill `error` by itself.
    if (!FaultPoints::reach("profileDownload.copy") ||
        !BackupFileOperations::copyFileSynced(asset->fileURL(), partial, error) ||
        !FaultPoints::reach("profileDownload.rename") ||
        !BackupFileOperations::renameItem(partial, *destination, true, error)) {
        BackupFileOperations::removeItemIfExists(partial);
        return false;
    }
    // The copy has synced the bytes; this syncs the directory that now holds the new name, so the
    // rename is also on disk.
    BackupFileOperations::syncDirectory(destination->parent_path());
    return true;
}

// Every file record's file in `folder`; stops at the first that fails.
bool placeFileRecords(const std::vector<std::shared_ptr<ck::Record>>& records,
                      const fs::path& folder, fnd::Error* error) {
    // Files placed before a failure stay where they are. A download builds on them at its next
    // attempt, while a replace throws its whole staging folder away.
    for (const auto& record : records) {
        if (!placeFileRecord(*record, folder, error)) {
            return false;
        }
    }
    return true;
}

// A block operation that hands itself to its body (to be cancelled by the rate-limit handler).
std::shared_ptr<fnd::BlockOperation> step(
    std::function<void(const std::shared_ptr<fnd::Operation>&)> body) {
    // The body needs a pointer to an operation that does not exist yet, so it gets a slot that is
    // filled right after the operation is made. The slot is weak because the operation owns the
    // body: a shared pointer there would form a cycle and keep the operation alive for good.
    auto slot = std::make_shared<std::weak_ptr<fnd::BlockOperation>>();
    auto made = fnd::BlockOperation::make([slot, body = std::move(body)] {
        if (auto self = slot->lock()) {
            body(self);
        }
    });
    *slot = made;
    return made;
}

// A failed backup is only logged; the replace or deletion that asked for it goes on.
void silentBackup(const std::shared_ptr<UserAccount>& profile, const std::string& failureText) {
    if (!Backuper::sharedBackuper().createBackupSilentMode(profile)) {
        OV_LOG_WARN(failureText);
    }
}

// The open profile's database provider when it is this profile's.
std::shared_ptr<DatabaseProvider> openProviderOf(const CloudKitSyncManager& manager,
                                                 const std::string& key) {
    // Null when there is no list, when its provider is of another type, or when another profile is
    // open. A non-null result therefore means that this very profile is the open one.
    auto list = manager.profileList();
    auto open = list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider()) : nullptr;
    return open && open->accountPrimaryKey() == key ? open : nullptr;
}

// Does nothing while no user interface is registered.
void showInfoAlert(const char* key) {
    if (auto ui = DatabaseUserInterface::shared()) {
        ui->presentInfoAlert("", InterfaceLanguage::localizedString(key));
    }
}

// The application's steps after the open profile's files were replaced, on the main thread:
// the provider reopens its folder, takes the new database's default currency, and the screens
// hear that the profile's data changed under them.
bool reopenOpenProfile(const CloudKitSyncManager& manager, const std::string& key) {
    // False when another profile is open or the folder cannot be reopened; the caller then falls
    // back to loading the last profile again.
    auto open = openProviderOf(manager, key);
    if (!open || !open->reopenDatabase()) {
        return false;
    }
    // Done before the notification, so that observers who ask the provider for its default
    // currency get the one of the new database.
    if (auto currencies = open->getLogic<CurrencyLogic>()) {
        open->setDefaultCurrency(currencies->getDefaultCurrency());
    }
    fnd::NotificationCenter::defaultCenter().post(DatabaseProvider::kRestoreBackupNotification);
    return true;
}

// The hook may be unset, and then there is nothing to reload.
void reloadLastProfile() {
    if (auto reload = ProfileStoreHooks::current().reloadAccount) {
        reload();
    }
}

}  // namespace local_profiles

namespace lp = local_profiles;

// MARK: Downloading

void CloudKitSyncManager::addLocalProfile(const ProfileRecord& profileRecord,
                                          const CompletionOperation& completionOperation,
                                          const OperationContext& operationContext) {
    OV_LOG_INFO("CloudKitSyncManager: AddLocalProfile");
    // A null record gives empty contents and so takes the same way out as a record whose profile
    // cannot be read.
    const ProfileRecordContents archived =
        profileRecord ? ProfileRecordContents::read(*profileRecord) : ProfileRecordContents{};
    if (!archived.profile) {
        OV_LOG_ERROR("CloudKitSyncManager: AddLocalProfile. Can't unarchive profile");
        return;
    }
    const std::shared_ptr<UserAccount> profile = archived.profile;
    // The dereference is sound here because a profile could only be read from a record that is not
    // null.
    const std::vector<ck::RecordID> ids = ProfileRecordContents::fileRecordIDs(*profileRecord);
    // The operations may run long after this method returned. Holding the manager weakly lets it
    // go away meanwhile, and each step then ends without doing anything.
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();

    auto showLoading = lp::step([weak, profile](const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        auto store = self ? self->profileStore() : nullptr;
        if (!store || operation->isCancelled()) {
            return;
        }
        std::vector<UserAccountPtr> cloudOnly = store->arrayOnlyCloudAccount();
        // On a repeated pass the profile is on the list already. The entry of the earlier attempt
        // stays, so the profile is listed once and the targets are not told again.
        for (const auto& each : cloudOnly) {
            if (each && each->primaryKey() == profile->primaryKey()) {
                return;
            }
        }
        profile->setTypeDownloadDatabase(lp::kBeingDownloaded);
        profile->setLoading(true);
        profile->setAllFilesDownload(false);
        cloudOnly.push_back(profile);
        store->setArrayOnlyCloudAccount(std::move(cloudOnly));
        store->perform();
    });

    auto fetch = FetchRecordsOperation::make(ids);
    auto writeFiles = lp::step([weak, profile, fetch, ids, operationContext](
                                   const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        // Reached after the fetch has finished, whether it succeeded or not, so the fetch error
        // has to be read below.
        if (!self || operation->isCancelled()) {
            return;
        }
        const auto fetchError = fetch->fetchCompletionError();
        CloudKitHelper::handleRateLimitedError(fetchError, operation, [fetchError,
                                                                       operationContext] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. fetchBaseFileRecordsOperation "
                "error: " +
                lp::describe(fetchError));
            if (operationContext && fetchError) {
                operationContext->setError(*fetchError);
            }
        });
        std::optional<fnd::Error> failure;
        bool downloaded = !fetchError;
        // A fetch error goes into the context here because `failure` stays empty for it; the log
        // line further down then ends in "(null)".
        if (!downloaded && operationContext) {
            operationContext->setError(*fetchError);
        }
        if (downloaded) {
            // A download writes straight into the profile's own folder and not into a staging
            // folder: no local data can be lost there, and files from a broken attempt are reused.
            fnd::Error error;
            downloaded = lp::placeFileRecords(lp::fetchedFileRecords(*fetch, ids),
                                              profile->accountPath(), &error);
            if (!downloaded) {
                failure = error;
            }
        }
        auto store = self->profileStore();
        // The state is set before the store is asked to add the profile, so what it receives
        // already counts as complete.
        if (downloaded) {
            profile->setTypeDownloadDatabase(lp::kSynchronised);
            profile->setLoading(false);
            profile->setAllFilesDownload(true);
            downloaded = store && store->addAccountFromiCloud(profile);
            if (!downloaded) {
                failure = fnd::Error(
                    "CloudKitSyncManager", EIO,
                    {{fnd::kLocalizedDescriptionKey,
                      fnd::Value("Can't add profile " + profile->primaryKey())}});
            }
        }
        if (downloaded) {
            // Sending starts only now, when the files are in place and the store knows the
            // profile.
            if (auto dispatcher = self->syncDispatcherForAccountPK(profile->primaryKey())) {
                dispatcher->setSuspended(false);
            }
            return;
        }
        OV_LOG_ERROR(
            "CloudKitSyncManager: Added local profile. Process fetched base file records "
            "operation error: " +
            lp::describe(failure));
        // Still on the cloud-only list, loading: the next pass downloads it again.
        if (failure && operationContext) {
            operationContext->setError(*failure);
        }
    });

    // The order across the two queues rests on these dependencies alone. They are set before any
    // operation is queued, because an operation already started would not wait for them.
    fetch->addDependency(showLoading);
    writeFiles->addDependency(fetch);
    // The caller queues its completion operation itself, after this method returned; until then
    // the dependency can still be added.
    if (completionOperation) {
        completionOperation->addDependency(writeFiles);
    }
    // With no file records there is nothing to ask the server for. The cancelled fetch is queued
    // all the same, since an operation has to run through its queue to finish and release the step
    // that depends on it.
    if (ids.empty()) {
        fetch->cancel();
    }
    profilesOperationQueue_->addOperation(showLoading);
    privateDatabase_->addOperation(fetch);
    profilesOperationQueue_->addOperation(writeFiles);
}

// MARK: Editing

void CloudKitSyncManager::editLocalProfile(const std::shared_ptr<UserAccount>& profile,
                                           const ProfileRecord& profileRecord,
                                           const CompletionOperation& /*completionOperation*/,
                                           const OperationContext& /*operationContext*/) {
    // An edit takes over settings only and fetches no files, so it needs neither the completion
    // operation nor the context.
    if (!profile) {
        return;
    }
    OV_LOG_INFO("CloudKitSyncManager: EditLocalProfile with pk = " + profile->primaryKey());
    const ProfileRecordContents archived =
        profileRecord ? ProfileRecordContents::read(*profileRecord) : ProfileRecordContents{};
    if (!archived.profile) {
        OV_LOG_ERROR("CloudKitSyncManager: EditLocalProfile. Can't unarchive profile");
        return;
    }
    // Changes the caller's own object first; the store is told at the end, once the download state
    // is set as well.
    copyPropertiesFromAccount(*archived.profile, *profile);
    if (isLastAccount(profile)) {
        auto open = lp::openProviderOf(*this, profile->primaryKey());
        auto currencies = open ? open->getLogic<CurrencyLogic>() : nullptr;
        // With settings naming USD and a current default of EUR, USD is looked up, made the
        // default in the database and then in the open provider. A code the profile has no
        // currency for, absent settings or a code equal to the current one change nothing.
        auto code = lp::settingsDefaultCurrency(archived.settings);
        CurrencyRecordPtr current = open ? open->defaultCurrency() : nullptr;
        // The provider may not have a default currency loaded yet; the database is asked before
        // the two codes are compared.
        if (!current && currencies) {
            current = currencies->getDefaultCurrency();
        }
        if (currencies && code && (!current || current->key() != *code)) {
            if (auto currency = currencies->getCurrency(*code)) {
                // The change came from the cloud, so it is made without a journal entry; otherwise
                // it would be sent back as a change of this device.
                fnd::Status changed = currencies->editDefaultCurrencyWithoutSync(currency);
                if (changed.ok()) {
                    // `open` cannot be null here, because `currencies` was obtained from it.
                    open->setDefaultCurrency(currency);
                } else {
                    OV_LOG_ERROR("CloudKitSyncManager: EditLocalProfile. Can't set default "
                                 "currency " +
                                 *code + ": " + changed.error().localizedDescription());
                }
            }
        }
    }
    profile->setTypeDownloadDatabase(lp::kSynchronised);
    if (auto store = profileStore()) {
        store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
    }
}

void CloudKitSyncManager::copyPropertiesFromAccount(const UserAccount& source,
                                                    UserAccount& destination) {
    // The primary key, the email, the last-opened mark and the download state are left out, since
    // they belong to the local profile. The password hash is copied even when it is empty, so a
    // password removed on another device is removed here too.
    destination.setName(source.name());
    destination.setPasswordHash(source.passwordHash());
    destination.setDateLastChangeAccount(source.dateLastChangeAccount());
    destination.setDateDownloadFile(source.dateDownloadFile());
    destination.setEnableResetPassword(source.enableResetPassword());
    destination.setIsSimplePassword(source.isSimplePassword());
    destination.setUseTouchID(source.useTouchID());
}

// MARK: Replacing

void CloudKitSyncManager::replaceLocalProfile(const std::shared_ptr<UserAccount>& profile,
                                              const ProfileRecord& profileRecord,
                                              const CompletionOperation& completionOperation,
                                              const OperationContext& operationContext) {
    // A replace works in two parts: this thread backs up, closes and suspends what uses the
    // folder, and `finish` swaps the folder and opens everything again once the fetch is over.
    if (!profile) {
        return;
    }
    const std::string key = profile->primaryKey();
    OV_LOG_INFO("CloudKitSyncManager: ReplaceLocalProfile with pk = " + key);
    const ProfileRecordContents archived =
        profileRecord ? ProfileRecordContents::read(*profileRecord) : ProfileRecordContents{};
    // The key must match as well: a record of another profile would otherwise put that profile's
    // files into this one's folder.
    if (!archived.profile || archived.profile->primaryKey() != key) {
        // Nothing is touched: the local profile stays as it is and the pass fails.
        OV_LOG_ERROR("CloudKitSyncManager: ReplaceLocalProfile. Can't unarchive profile");
        if (operationContext) {
            operationContext->setError(fnd::Error(
                "CloudKitSyncManager", EINVAL,
                {{fnd::kLocalizedDescriptionKey,
                  fnd::Value("Can't unarchive profile " + key)}}));
        }
        return;
    }
    const std::shared_ptr<UserAccount> replacement = archived.profile;
    // Kept for `finish`, which has to undo exactly what is done here for an open profile: reopen
    // the database and hide the wait view.
    const bool isCurrent = isLastAccount(profile);
    if (isCurrent) {
        lp::silentBackup(profile, "CloudKitSyncManager: ReplaceLocalProfile. Failed to create "
                                  "backup of profile '" +
                                      profile->name() + "' before replace profile");
        auto open = lp::openProviderOf(*this, key);
        // Runs on the main thread and waits for it, so the database is closed before the steps
        // below go on. The alert comes after the closing, and the wait view stays up until
        // `finish` hides it.
        dispatchSyncOnMainQueue([open] {
            if (open) {
                open->closeDatabase();
            }
            lp::showInfoAlert(lp::kReplaceAlertKey);
            if (auto ui = DatabaseUserInterface::shared()) {
                ui->showWaitView();
            }
        });
    }
    // Held until the outcome is known: the queue is emptied only when the folder was replaced.
    if (auto dispatcher = syncDispatcherForAccountPK(key)) {
        dispatcher->setSuspended(true);
    }
    // The backup the profile store makes before it deletes a profile.
    lp::silentBackup(profile, "UserAccountSyncLogic: Failed to create backup of profile '" + key +
                                  "' before delete");

    // As in a download, the record cannot be null once a profile was read from it.
    const std::vector<ck::RecordID> ids = ProfileRecordContents::fileRecordIDs(*profileRecord);
    auto fetch = FetchRecordsOperation::make(ids);
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    auto finish = lp::step([weak, profile, replacement, fetch, ids, key, isCurrent,
                            operationContext](const std::shared_ptr<fnd::Operation>& operation) {
        auto self = weak.lock();
        if (!self || operation->isCancelled()) {
            return;
        }
        const auto fetchError = fetch->fetchCompletionError();
        CloudKitHelper::handleRateLimitedError(fetchError, operation, [fetchError,
                                                                       operationContext] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. fetchBaseFileRecordsOperation "
                "error: " +
                lp::describe(fetchError));
            if (operationContext && fetchError) {
                operationContext->setError(*fetchError);
            }
        });
        // Starts as the fetch error and is overwritten only if staging or swapping fails, so the
        // context gets the first cause.
        std::optional<fnd::Error> failure = fetchError;
        bool replaced = !fetchError;
        const fs::path folder = profile->accountPath();
        if (replaced) {
            fnd::Error error;
            // The files are gathered in a staging folder first. Until the swap, the profile's
            // folder is untouched, so a refused path or a full disk costs nothing but the staging
            // folder.
            auto staging = makeProfileStagingFolder(folder, &error);
            replaced = staging &&
                       lp::placeFileRecords(lp::fetchedFileRecords(*fetch, ids), *staging, &error);
            if (replaced) {
                replaced = swapProfileFolder(*staging, folder, &error);
            } else if (staging) {
                BackupFileOperations::removeItemIfExists(*staging);
            }
            if (!replaced) {
                failure = error;
            }
        }
        auto store = self->profileStore();
        if (replaced) {
            // The queue of the old folder's entries goes with it.
            self->stopSyncDispatcherForAccountPK(key);
            // Which profile was opened last is a matter of this device, so the mark is carried
            // over from the old profile and not taken from the cloud.
            replacement->setIsLast(profile->isLast());
            replacement->setTypeDownloadDatabase(lp::kSynchronised);
            replacement->setLoading(false);
            replacement->setAllFilesDownload(true);
            if (!store || !store->editAccount(replacement, false,
                                              UserAccountSyncLogic::appSourceID())) {
                OV_LOG_ERROR("CloudKitSyncManager: ReplaceLocalProfile. Can't save profile " +
                             key);
            }
        } else {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Added local profile. Process fetched base file records "
                "operation error: " +
                lp::describe(failure));
            // The context receives the error but the method does not stop here: sending must
            // resume and an open profile must be reopened after a failure too.
            if (operationContext) {
                operationContext->setError(failure.value_or(fnd::Error(
                    "CloudKitSyncManager", EIO,
                    {{fnd::kLocalizedDescriptionKey,
                      fnd::Value("Can't replace profile " + key)}})));
            }
        }
        // After a successful swap the old dispatcher is gone, so this gives a new one with an
        // empty queue. After a failure it is the one suspended at the start, with its waiting
        // entries intact.
        if (auto dispatcher = self->syncDispatcherForAccountPK(key)) {
            dispatcher->setSuspended(false);
        }
        if (replaced && !self->userRecordName().empty()) {
            // Every journal record of the profile is read again onto the new database.
            const std::string profileID = self->profileIDForProfilePrimaryKey(key);
            self->setLastCopiedToPrivateSyncDate(std::nullopt, profileID);
            self->setLastProcessedPrivateSyncDate(std::nullopt, profileID);
        }
        // The rest runs after a failed replace as well: the old folder is then still in place, but
        // its database was closed and the wait view is showing.
        if (!isCurrent) {
            return;
        }
        // The manager is captured as a shared pointer, so it stays alive until the main thread has
        // finished with it.
        dispatchSyncOnMainQueue([self, store, key] {
            auto list = self->profileList();
            if (store) {
                // The profile is read from the store again, because after a successful replace the
                // stored one is no longer the object this method was given.
                if (auto stored = store->getAccount(key)) {
                    stored->setIsLast(true);
                    store->editAccount(stored, false, UserAccountSyncLogic::appSourceID());
                }
            }
            if (auto ui = DatabaseUserInterface::shared()) {
                ui->hideWaitView();
            }
            // The normal way out: the same profile is still open and reopens on whatever folder is
            // now in place, so only the list has to refresh its last account.
            if (lp::reopenOpenProfile(*self, key)) {
                if (list) {
                    list->reloadLastAccount();
                }
                return;
            }
            if (auto open = list ? std::dynamic_pointer_cast<DatabaseProvider>(list->dataProvider())
                                 : nullptr) {
                open->setDontClose(false);
            }
            // The fallback when the reopening failed or another profile is open by now: the
            // application loads its last profile from scratch.
            lp::reloadLastProfile();
        });
    });

    // The same chain as in a download, without the loading step: the profile is already on the
    // list, and its own folder stays until the swap.
    finish->addDependency(fetch);
    if (completionOperation) {
        completionOperation->addDependency(finish);
    }
    if (ids.empty()) {
        fetch->cancel();
    }
    privateDatabase_->addOperation(fetch);
    profilesOperationQueue_->addOperation(finish);
}

// MARK: Deleting

void CloudKitSyncManager::deleteLocalProfile(const std::shared_ptr<UserAccount>& profile,
                                             const ProfileRecord& /*profileRecord*/,
                                             const CompletionOperation& /*completionOperation*/,
                                             const OperationContext& /*operationContext*/) {
    // The order below matters: sending stops first, the backup is made while the files are still
    // there, the database closes, and only then does the store delete the profile.
    if (!profile) {
        return;
    }
    const std::string key = profile->primaryKey();
    OV_LOG_INFO("CloudKitSyncManager: DeleteLocalProfile with pk = " + key);
    // Read before the deletion, after which the store could no longer answer for this profile.
    const bool isCurrent = isLastAccount(profile);
    stopSyncDispatcherForAccountPK(key);
    lp::silentBackup(profile, "CloudKitSyncManager: DeleteLocalProfile. Failed to create backup "
                              "of profile '" +
                                  profile->name() + "' before delete profile");
    // The open database closes before its folder goes.
    auto open = isCurrent ? lp::openProviderOf(*this, key) : nullptr;
    if (open) {
        dispatchSyncOnMainQueue([open] { open->closeDatabase(); });
    }
    if (auto store = profileStore()) {
        store->deleteAccount(profile, false, true);
    }
    // Comes after the deletion, so the reload finds a store without the deleted profile. The alert
    // is shown even when no open provider was found to close.
    if (isCurrent) {
        dispatchSyncOnMainQueue([] {
            lp::showInfoAlert(lp::kDeleteAlertKey);
            lp::reloadLastProfile();
        });
    }
}

// MARK: File records

std::optional<fs::path> CloudKitSyncManager::destinationForRecordPath(
    const fs::path& profileFolder, const std::string& base64Path) {
    // ZGF0YWJhc2Uuc3Fs decodes to database.sql and, for the folder /docs/.p1, gives
    // /docs/.p1/database.sql. Text that is not base64 gives an empty result, just as a path such
    // as ../.p2/database.sql does.
    auto decoded = fnd::dataWithBase64EncodedString(base64Path);
    if (!decoded) {
        return std::nullopt;
    }
    return destinationForRelativePath(profileFolder, decoded->toString());
}

std::optional<fs::path> CloudKitSyncManager::destinationForRelativePath(
    const fs::path& profileFolder, const std::string& text) {
    // Refuses absolute paths, any ".." component, backslashes and names of folders, so the result
    // lies strictly inside the folder.
    return BackupFileOperations::placeInsideFolder(profileFolder, text);
}

std::optional<fs::path> CloudKitSyncManager::makeProfileStagingFolder(const fs::path& profileFolder,
                                                                      fnd::Error* error) {
    // The caller owns the folder that is returned and has to swap it in or remove it.
    return ProfileFolderSwap::makeStagingFolder(profileFolder, error);
}

bool CloudKitSyncManager::swapProfileFolder(const fs::path& stagingFolder,
                                            const fs::path& profileFolder, fnd::Error* error) {
    // On success the staging folder's content is the profile folder; on failure the old folder is
    // back in place and the staging folder is gone.
    return ProfileFolderSwap::swap(stagingFolder, profileFolder, error);
}

}  // namespace orv
