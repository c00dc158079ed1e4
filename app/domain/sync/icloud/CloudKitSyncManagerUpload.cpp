/*
 * Uploads one profile to the user's private CloudKit database, then hands its attachments on to be
 * synced one by one. The upload is a chain of seven queued operations: a fetch of the cloud's
 * profile record, a preparing step that compares dates and copies the profile's folder, a deletion
 * of the old record, a save of the file records, a check, a save of the profile record and a
 * closing step. They share the operation objects, a temporary folder and one flag, and depend on
 * each other for their order. The profile record goes last, so that a failed file save can still
 * call it off.
 */
#include "app/domain/sync/icloud/CloudKitSyncManager.h"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <system_error>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/model/UserAccount.h"
#include "app/core/storage/BaseProvider.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/core/storage/SQLiteConnection.h"
#include "app/domain/ledger/accounts/UserAccountSyncLogic.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CloudKitHelper.h"
#include "app/domain/sync/icloud/FetchRecordsOperation.h"
#include "app/domain/sync/icloud/ModifyRecordsOperation.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UUID.h"
#include "platform/foundation/Value.h"

namespace orv {

namespace upload_detail {

// The keys of a profile record's "object" archive.
constexpr const char* kUploadProfileArchiveKey = "profile";
// Written only when profileArchiveData is asked for the settings.
constexpr const char* kUploadSettingsArchiveKey = "settings";
// A key inside the settings dictionary, not of the archive itself.
constexpr const char* kUploadDefaultCurrencyKey = "defaultCurrencyKey";

// SQLite's files beside a database while it is open; the online copy already holds what they
// carry, and a stale one next to the copy would be applied to it.
constexpr const char* kUploadDatabaseCompanionSuffixes[] = {"-wal", "-shm", "-journal"};

// An error and its user information, as the upload's log lines show them.
std::string uploadErrorText(const fnd::Error& error) {
    return GeneralErrors::descriptionOfError(error) + " " +
           fnd::Value(error.fullUserInfo()).description();
}

// The operations' completion errors are optional; an absent one reads "(null)", so a log line can
// be built without testing first.
std::string uploadErrorText(const std::optional<fnd::Error>& error) {
    return error ? uploadErrorText(*error) : std::string("(null)");
}

// `out` may be null when a caller only needs to know that the call failed, as addCloudProfile does
// with createTempPath.
void fillUploadError(fnd::Error* out, const fnd::Error& error) {
    if (out) {
        *out = error;
    }
}

// Whether the file starts with SQLite's format text: such a file is copied through SQLite.
bool isUploadDatabaseFile(const std::filesystem::path& path) {
    static constexpr char kFormat[] = "SQLite format 3";  // with its terminating zero: 16 bytes
    std::ifstream file(path, std::ios::binary);
    char header[sizeof kFormat] = {};
    // A file shorter than 16 bytes, or one that can't be opened, leaves gcount below the header's
    // size and so counts as an ordinary file.
    file.read(header, sizeof header);
    return file.gcount() == static_cast<std::streamsize>(sizeof header) &&
           std::memcmp(header, kFormat, sizeof kFormat) == 0;
}

// Whether `name` is the journal or shared-memory file of a database in the same folder.
bool isUploadDatabaseCompanion(const std::filesystem::path& folder, const std::string& name) {
    // For "database.sql-wal" the suffix takes 4 of the 16 characters, which leaves "database.sql"
    // to be looked up in the same folder.
    for (const char* suffix : kUploadDatabaseCompanionSuffixes) {
        const size_t length = std::strlen(suffix);
        // The strict comparison drops a name that is nothing but the suffix, since no database
        // name would be left in front of it.
        if (name.size() > length && name.compare(name.size() - length, length, suffix) == 0) {
            const std::filesystem::path database = folder / name.substr(0, name.size() - length);
            std::error_code ec;
            // The database must really be there: a user's file that merely ends in "-wal" is not a
            // companion and is copied like any other.
            if (std::filesystem::is_regular_file(database, ec) && isUploadDatabaseFile(database)) {
                return true;
            }
        }
    }
    return false;
}

// A consistent copy of a database that may be open and written meanwhile: SQLite's online
// backup into a new file, which ends as one whole database file without journal.
fnd::Status copyUploadDatabase(const std::filesystem::path& source,
                               const std::filesystem::path& destination) {
    fnd::Error error;
    const auto reader = SQLiteConnection::openConnectionForReadAtPath(source, &error);
    if (!reader) {
        return error;
    }
    const auto writer = SQLiteConnection::openConnectionForWriteAtPath(destination, &error);
    if (!writer) {
        reader->closeWithError();
        return error;
    }
    // The result is judged only after both connections are closed, so that a failed backup leaves
    // neither of them open.
    const bool copied = reader->backupTo(*writer, &error);
    reader->closeWithError();
    fnd::Error closeError;
    // A copy whose close failed is not reported as good either. When both the backup and the close
    // fail, the backup's error is the one returned, as it came first.
    const bool closed = writer->closeWithError(&closeError);
    if (!copied) {
        return error;
    }
    if (!closed) {
        return closeError;
    }
    return fnd::Status();
}

}  // namespace upload_detail

using namespace upload_detail;  // this file's own helpers

// Only builds and queues the chain; the work itself runs later on profilesOperationQueue_.
// `completionOperation` is made to wait for the last step but is not queued here, so the caller
// queues it after this call. On the early returns below it gets no dependency and may run at once.
// Both it and `operationContext` may be null.
void CloudKitSyncManager::addCloudProfile(const std::shared_ptr<UserAccount>& profile,
                                          const CompletionOperation& completionOperation,
                                          const OperationContext& operationContext) {
    if (!profile) {
        return;
    }
    OV_LOG_INFO("CloudKitSyncManager: Add cloud profile with pk = " + profile->primaryKey());
    // From here on a folder exists that has to be removed again: the branch without a user does so
    // itself, and the queued chain leaves it to its last two block steps.
    const auto tempPath = createTempPath(nullptr);
    if (!tempPath) {
        OV_LOG_ERROR("CloudKitSyncManager: Add cloud profile. Can't create temp path.");
        return;
    }
    const std::string profileID = profileIDForProfilePrimaryKey(profile->primaryKey());
    const std::string senderID = userRecordName();
    const auto profileRecordID = CKRecordIDExtensions::recordIDWithRecordType(
        icloud_record::kUserAccountRecordType, profileID);
    if (senderID.empty() || !profileRecordID) {
        // Without the signed-in user there is no record id to write under.
        OV_LOG_ERROR("CloudKitSyncManager: Add cloud profile. No user record id.");
        std::error_code ec;
        std::filesystem::remove_all(*tempPath, ec);
        if (operationContext) {
            operationContext->setError(
                GeneralErrors::ov_invalidParameterErrorWithDescription("No signed-in iCloud user"));
        }
        return;
    }

    // The three writes start out empty. The preparing step fills them once the fetch has answered,
    // and cancels those that are still empty then.
    auto fetch = FetchRecordsOperation::make({*profileRecordID});
    fetch->setDatabase(privateDatabase_);
    auto deleting = ModifyRecordsOperation::make();
    deleting->setDatabase(privateDatabase_);
    auto savingFiles = ModifyRecordsOperation::make();
    savingFiles->setDatabase(privateDatabase_);
    auto savingProfile = ModifyRecordsOperation::make();
    savingProfile->setDatabase(privateDatabase_);
    // With this policy CloudKit writes the record whatever change tag the server's copy has. The
    // record is built anew on this device, so it has no tag of the server's to match.
    savingProfile->setSavePolicy(ck::RecordSavePolicy::AllKeys);
    auto prepare = std::make_shared<fnd::BlockOperation>();
    auto check = std::make_shared<fnd::BlockOperation>();
    auto complete = std::make_shared<fnd::BlockOperation>();

    // Set by the preparing step when the cloud copy is as new as the local profile.
    auto cloudIsCurrent = std::make_shared<std::atomic<bool>>(false);
    // The blocks run after this call has returned, so they hold the manager weakly and give up
    // when it is gone.
    std::weak_ptr<CloudKitSyncManager> weak = weak_from_this();
    const std::filesystem::path profileFolder = profile->accountPath();
    // An operation owns its block, so a strong pointer to the same operation inside the block
    // would keep both alive. Each block therefore reaches its own operation through a weak
    // pointer, and the other operations, whose results it reads or fills, through strong ones.
    std::weak_ptr<fnd::Operation> weakPrepare = prepare;
    std::weak_ptr<fnd::Operation> weakCheck = check;
    std::weak_ptr<fnd::Operation> weakComplete = complete;

    // Decides whether an upload is needed and fills the writes if it is. The writes are filled
    // only at the very end, so each return before that sends nothing and the cloud keeps the
    // record it had.
    prepare->addExecutionBlock([weak, weakPrepare, fetch, deleting, savingFiles, savingProfile,
                                profile, profileID, senderID, profileFolder, tempPath = *tempPath,
                                cloudIsCurrent, operationContext] {
        auto self = weak.lock();
        auto prepare = weakPrepare.lock();
        if (!self || !prepare) {
            return;
        }
        // Whatever this step leaves out of the writes, they do not send.
        struct CancelEmptyWrites {
            std::vector<std::shared_ptr<ModifyRecordsOperation>> writes;
            ~CancelEmptyWrites() {
                for (const auto& write : writes) {
                    if (write->isCustomEmpty()) {
                        write->cancel();
                    }
                }
            }
        } cancelEmptyWrites{{deleting, savingFiles, savingProfile}};

        const auto fetchError = fetch->fetchCompletionError();
        CloudKitHelper::handleRateLimitedError(fetchError, prepare, [&] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. fetchProfileRecordsOperation error: " +
                uploadErrorText(fetchError));
            if (operationContext) {
                operationContext->setError(*fetchError);
            }
        });
        // Looked at after the rate limit has been dealt with and before the plain error, so that a
        // cancelled step ends with a warning and doesn't report the same error twice.
        if (prepare->isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: Add cloud profile. PrepareRecordsOperation cancelled.");
            return;
        }
        if (fetchError) {
            // Not knowing whether the cloud holds a newer copy, the upload must not write over
            // it: the pass fails and the next one tries again.
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. fetchProfileRecordsOperation error: " +
                uploadErrorText(fetchError));
            if (operationContext) {
                operationContext->setError(*fetchError);
            }
            return;
        }

        std::shared_ptr<ck::Record> fetched;
        // Only one id was asked for, so there is at most one record to pick up. With none, the
        // cloud doesn't hold this profile yet and the comparison below is passed over.
        for (const auto& [recordID, record] : fetch->fetchedRecordsByRecordID()) {
            (void)recordID;
            fetched = record;
        }
        if (fetched) {
            // A record without an integer action counts as 0, which leaves the decision to the
            // dates.
            int64_t action = 0;
            if (const auto* value = fetched->objectForKey(icloud_record::kActionKey)) {
                if (const auto* number = std::get_if<int64_t>(value)) {
                    action = *number;
                }
            }
            // One newer date of the two is enough. Fractions of a second don't count: a local
            // change at 1,700,000,000.9 against a cloud date of 1,700,000,000.5 is equal, not
            // newer.
            const bool localIsNewer =
                wholeSeconds(profile->dateDownloadFile()) >
                    wholeSeconds(recordDate(*fetched, icloud_record::kRestoreDateKey)) ||
                wholeSeconds(profile->dateLastChangeAccount()) >
                    wholeSeconds(recordDate(*fetched, icloud_record::kChangeDateKey));
            // A cloud record with action 3 is replaced even when its dates are as new as the local
            // ones.
            if (action != 3 && !localIsNewer) {
                // The writes stay empty here, just as after a failure. The flag is what lets the
                // closing step tell the two apart and still mark the profile.
                cloudIsCurrent->store(true);
                return;
            }
        }

        std::vector<std::pair<std::filesystem::path, std::filesystem::path>> copies;
        fnd::Error copyError;
        // The records will point to these copies, so later changes in the live folder don't reach
        // the upload. A failed copy is only logged: the context gets no error, and the pass as a
        // whole does not fail because of it.
        if (!copyAndAddContentPathsOfDirectoryAtPath(profileFolder, tempPath, copies, &copyError)) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Add cloud profile. PrepareRecordsOperation copy content to "
                "temp dir error: " +
                uploadErrorText(copyError));
            return;
        }
        std::vector<ProfileRecord> fileRecords;
        for (const auto& [source, copy] : copies) {
            // The path is stored relative to the profile's folder and with forward slashes: a file
            // at accountPath()/Notes/a.txt is stored as Notes/a.txt, independent of where this
            // device keeps the folder.
            auto fileRecord = fileRecordWithProfileID(
                profileID, senderID, source.lexically_relative(profileFolder).generic_string(),
                copy, nullptr);
            if (!fileRecord) {
                // No profile record may point to a part of the folder: nothing is saved.
                return;
            }
            fileRecords.push_back(std::move(fileRecord));
        }
        // The list shares its record objects with `fileRecords`. The owner references that
        // profileRecordWithProfile sets just below are therefore sent too, as the save can't start
        // before this block has ended.
        savingFiles->setRecordsToSave(fileRecords);
        if (fetched) {
            // Asked for only now that each file has its copy and its record; a failure further up
            // leaves the old cloud record standing.
            deleting->setRecordIDsToDelete({fetched->recordID()});
        }
        if (auto record = self->profileRecordWithProfile(profile, profileID, fileRecords)) {
            savingProfile->setRecordsToSave({record});
        }
    });

    // Decides whether the profile record may be saved. A failed deletion is reported but doesn't
    // stop the save, which writes over the old record; a failed file save does stop it.
    check->addExecutionBlock([weakCheck, deleting, savingFiles, savingProfile, tempPath = *tempPath,
                              operationContext] {
        auto check = weakCheck.lock();
        if (!check) {
            return;
        }
        const auto deleteError = deleting->modifyCompletionError();
        CloudKitHelper::handleRateLimitedError(deleteError, check, [&] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. deleteProfileRecordsOperation "
                "error: " +
                uploadErrorText(deleteError));
            if (operationContext) {
                operationContext->setError(*deleteError);
            }
        });
        const auto filesError = savingFiles->modifyCompletionError();
        // Single records can be refused, so the list of failed records is looked at as well as the
        // error of the whole operation.
        const bool filesFailed = filesError || !savingFiles->failedRecordsByRecordID().empty();
        if (check->isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: Add cloud profile. SaveBaseFileRecordsOperation cancelled.");
            if (filesFailed) {
                // The profile record must not point to a partial set of files.
                savingProfile->cancel();
            }
            return;
        }
        if (filesError) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Add cloud profile. Saving base file records operation "
                "error: " +
                uploadErrorText(filesError));
            if (operationContext) {
                operationContext->setError(*filesError);
            }
        }
        if (deleteError) {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Add cloud profile. Deleting profile records operation "
                "error: " +
                uploadErrorText(deleteError));
            if (operationContext) {
                operationContext->setError(*deleteError);
            }
        }
        if (filesFailed) {
            savingProfile->cancel();
            // The file save has ended and no later step reads the copies. The closing step then
            // finds no folder and has nothing left to remove.
            std::error_code ec;
            std::filesystem::remove_all(tempPath, ec);
            if (ec) {
                OV_LOG_WARN("CloudKitSyncManager: Add cloud profile. Remove item at path error: " +
                            ec.message());
            }
        }
    });

    // Reports how the save of the profile record ended, marks the profile in the store and starts
    // the attachments. It runs after the upload's six other operations, so their results are final
    // here.
    complete->addExecutionBlock([weak, weakComplete, savingProfile, profile, cloudIsCurrent,
                                 tempPath = *tempPath, operationContext] {
        auto self = weak.lock();
        auto complete = weakComplete.lock();
        // The temporary folder goes on every way out of this step.
        struct RemoveTempFolder {
            std::filesystem::path path;
            ~RemoveTempFolder() {
                std::error_code ec;
                // remove_all reports through `ec`; the comma operator runs it first and then makes
                // that error the value of the condition.
                if (std::filesystem::exists(path, ec) &&
                    (std::filesystem::remove_all(path, ec), ec)) {
                    OV_LOG_ERROR(
                        "CloudKitSyncManager: Add cloud profile. Remove item at path error: " +
                        ec.message());
                }
            }
        } removeTempFolder{tempPath};
        // Tested only once the folder's guard stands, so that the copies are removed even when the
        // manager is gone.
        if (!self || !complete) {
            return;
        }
        const auto saveError = savingProfile->modifyCompletionError();
        CloudKitHelper::handleRateLimitedError(saveError, savingProfile, [&] {
            OV_LOG_ERROR(
                "CloudKitSyncManager: Synchronize profiles. saveProfileRecordsOperation error: " +
                uploadErrorText(saveError));
            if (operationContext) {
                operationContext->setError(*saveError);
            }
        });
        if (complete->isCancelled()) {
            OV_LOG_WARN(
                "CloudKitSyncManager: Add cloud profile. CompleteAddCloudProfileOperation "
                "cancelled.");
            return;
        }
        // False when the preparing step had no profile record to save and cancelled the operation
        // for that reason.
        const bool hadRecord = !savingProfile->isCustomEmpty();
        if (saveError && !savingProfile->isCancelled()) {
            OV_LOG_ERROR("CloudKitSyncManager: Saving profile records operation error: " +
                         uploadErrorText(saveError));
            if (operationContext) {
                operationContext->setError(*saveError);
            }
            complete->cancel();
            return;
        }
        // Synchronised only when the profile record now stands in the cloud, or already stood
        // there as new as the profile: never after a failed copy, an unbuilt file record or a
        // save that was called off.
        bool saved = false;
        if (hadRecord && !savingProfile->isCancelled()) {
            // The absence of an error is not taken as proof: the record's own id has to be among
            // those the server reports as modified.
            for (const auto& record : savingProfile->recordsToSave()) {
                saved = saved ||
                        savingProfile->modifiedRecordsByRecordID().count(record->recordID()) != 0;
            }
        }
        if (!saved && !cloudIsCurrent->load()) {
            return;
        }
        // 2 is the synchronised mark. It is set on the profile object first and then written
        // through the store, if there is one.
        profile->setTypeDownloadDatabase(2);
        if (auto store = self->profileStore()) {
            store->editAccount(profile, false, UserAccountSyncLogic::appSourceID());
        }
        // When the cloud was already current nothing was uploaded, and the attachments are not
        // handed on either.
        if (saved) {
            self->createSyncForAttachmentsAndCustomIconsForProfile(profile);
        }
    });

    // All ties are made before anything is queued, because an operation without dependencies may
    // start as soon as it is added.
    prepare->addDependency(fetch);
    deleting->addDependency(prepare);
    savingFiles->addDependency(prepare);
    // The new file records point to the same profile record id with the delete-self action:
    // saved before the old record's deletion, the server would delete them along with it.
    savingFiles->addDependency(deleting);
    check->addDependency(deleting);
    check->addDependency(savingFiles);
    savingProfile->addDependency(check);
    complete->addDependency(savingProfile);
    if (completionOperation) {
        // Waiting for the last step is enough, since that one waits for the whole chain.
        completionOperation->addDependency(complete);
    }
    for (const auto& operation : std::vector<std::shared_ptr<fnd::Operation>>{
             fetch, prepare, deleting, savingFiles, check, savingProfile, complete}) {
        profilesOperationQueue_->addOperation(operation);
    }
}

// Builds the record from the local profile under the same id as the one in the cloud. It also
// changes the given file records by making the new record their owner, so it has to run before
// they are sent.
CloudKitSyncManager::ProfileRecord CloudKitSyncManager::profileRecordWithProfile(
    const std::shared_ptr<UserAccount>& profile, const std::string& profileID,
    const std::vector<ProfileRecord>& baseFileRecords) {
    if (!profile || profileID.empty()) {
        return nullptr;
    }
    auto record =
        CKRecordOrvane::recordWithRecordType(icloud_record::kUserAccountRecordType, profileID);
    if (!record) {
        return nullptr;
    }
    record->setObject(icloud_record::kProfilePKKey, profile->primaryKey());
    record->setObject(icloud_record::kActionKey, static_cast<int64_t>(profile->action()));
    // A date the profile doesn't have is left out of the record instead of being written as zero.
    if (auto date = profile->dateLastChangeAccount()) {
        record->setObject(icloud_record::kChangeDateKey, *date);
    }
    if (auto date = profile->dateDownloadFile()) {
        record->setObject(icloud_record::kRestoreDateKey, *date);
    }
    record->removeObjectForKey(icloud_record::kVersionKey);
    record->setObject(icloud_record::kObjectKey,
                      profileArchiveData(profile, isLastAccount(profile)));
    std::vector<ck::Reference> baseData;
    for (const auto& fileRecord : baseFileRecords) {
        if (!fileRecord) {
            continue;
        }
        // The two references differ on purpose. The file's one makes the server delete the file
        // record together with the profile record; the profile's one, in `baseData`, only lists
        // the file and deletes nothing.
        fileRecord->setObject(icloud_record::kOwnerSyncKey,
                              ck::Reference(record->recordID(), ck::Reference::Action::DeleteSelf));
        baseData.emplace_back(fileRecord->recordID(), ck::Reference::Action::None);
    }
    record->setObject(icloud_record::kBaseDataKey, std::move(baseData));
    return record;
}

// Returns null for an empty argument without touching `error`; only a file whose attributes can't
// be read fills it. Callers have to test the record, not the error.
CloudKitSyncManager::ProfileRecord CloudKitSyncManager::fileRecordWithProfileID(
    const std::string& profileID, const std::string& senderID, const std::string& relativePath,
    const std::filesystem::path& fileURL, fnd::Error* error) {
    if (profileID.empty() || senderID.empty() || relativePath.empty() || fileURL.empty()) {
        return nullptr;
    }
    const auto attributes = fnd::FileManager::defaultManager().attributesOfItem(fileURL);
    if (!attributes) {
        OV_LOG_ERROR("CloudKitSyncManager: File record with profileId error:" +
                     uploadErrorText(attributes.error()));
        fillUploadError(error, attributes.error());
        return nullptr;
    }
    auto record = CKRecordOrvane::recordWithRecordType(icloud_record::kFileRecordType);
    if (!record) {
        return nullptr;
    }
    record->setObject(icloud_record::kProfileIDKey, profileID);
    record->setObject(icloud_record::kSenderIDKey, senderID);
    // Base64 keeps the field plain ASCII whatever the file is called: "Notes/a.txt" becomes
    // "Tm90ZXMvYS50eHQ=".
    record->setObject(icloud_record::kPathKey,
                      fnd::base64EncodedString(fnd::Data::fromString(relativePath)));
    // Measured on the very file the asset points to. For a database that is the backup, whose size
    // may differ from the live file's.
    record->setObject(icloud_record::kDataLengthKey, static_cast<int64_t>(attributes->size));
    record->setObject(icloud_record::kDataKey, ck::Asset(fileURL));
    return record;
}

std::optional<std::filesystem::path> CloudKitSyncManager::createTempPath(fnd::Error* error) {
    // A new UUID each time keeps the copies of one upload apart from those of another.
    const std::filesystem::path path = BaseProvider::tmpPath() / fnd::makeUUIDString();
    const auto created = fnd::FileManager::defaultManager().createDirectory(
        path, true, std::string(fnd::kFileProtectionNone));
    if (!created) {
        OV_LOG_ERROR("CloudKitSyncManager: Create temp path error: " +
                     uploadErrorText(created.error()));
        fillUploadError(error, created.error());
        return std::nullopt;
    }
    return path;
}

// Walks the folder tree and appends a source and copy pair for each file; folders get no pair of
// their own. A missing source counts as an empty folder. After a false answer `copies` may still
// hold the pairs made so far, so it must not be used then.
bool CloudKitSyncManager::copyAndAddContentPathsOfDirectoryAtPath(
    const std::filesystem::path& source, const std::filesystem::path& destination,
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& copies,
    fnd::Error* error) {
    auto& files = fnd::FileManager::defaultManager();
    if (!files.fileExists(source)) {
        return true;
    }
    const auto names = files.contentsOfDirectory(source);
    if (!names) {
        fillUploadError(error, names.error());
        return false;
    }
    if (!files.fileExists(destination)) {
        const auto created =
            files.createDirectory(destination, true, std::string(fnd::kFileProtectionNone));
        if (!created) {
            fillUploadError(error, created.error());
            return false;
        }
    }
    for (const auto& name : *names) {
        // Tested at each depth, so an ObjectsData folder inside Notes is passed over as well.
        if (needsSkipContent(name) || isUploadDatabaseCompanion(source, name)) {
            continue;
        }
        const std::filesystem::path from = source / name;
        const std::filesystem::path to = destination / name;
        bool isDirectory = false;
        // The listing was taken earlier, and an entry may have gone since; that is not an error.
        if (!files.fileExists(from, &isDirectory)) {
            continue;
        }
        if (isDirectory) {
            // A sub-folder that fails ends the walk: a later success must not hide it.
            if (!copyAndAddContentPathsOfDirectoryAtPath(from, to, copies, error)) {
                return false;
            }
            continue;
        }
        const fnd::Status copied =
            isUploadDatabaseFile(from) ? copyUploadDatabase(from, to) : files.copyItem(from, to);
        if (!copied) {
            // A file deleted while it was being copied is passed over. Only a file that is still
            // there and can't be copied ends the walk.
            if (!files.fileExists(from)) {
                continue;
            }
            OV_LOG_ERROR("CloudKitSyncManager: Error copy item at path to path " +
                         uploadErrorText(copied.error()));
            OV_LOG_DEBUG("CloudKitSyncManager: Error copy item at path " + from.string() +
                         " to path " + to.string() + " " + uploadErrorText(copied.error()));
            fillUploadError(error, copied.error());
            return false;
        }
        copies.emplace_back(from, to);
    }
    return true;
}

// Lists files where they are, without copying. The skip rule is applied to the entries but not to
// `folder` itself, which is what allows a walk to start at CustomGuideImages or ObjectsData.
bool CloudKitSyncManager::addContentPathsOfDirectoryAtPath(
    const std::filesystem::path& folder, std::vector<std::filesystem::path>& files,
    bool searchInSubDirectories, fnd::Error* error) {
    auto& manager = fnd::FileManager::defaultManager();
    if (!manager.fileExists(folder)) {
        return true;
    }
    const auto names = manager.contentsOfDirectory(folder);
    if (!names) {
        fillUploadError(error, names.error());
        return false;
    }
    for (const auto& name : *names) {
        if (needsSkipContent(name)) {
            continue;
        }
        const std::filesystem::path path = folder / name;
        bool isDirectory = false;
        if (!manager.fileExists(path, &isDirectory)) {
            continue;
        }
        if (!isDirectory) {
            files.push_back(path);
        } else if (searchInSubDirectories &&
                   !addContentPathsOfDirectoryAtPath(path, files, true, error)) {
            return false;
        }
    }
    return true;
}

bool CloudKitSyncManager::needsSkipContent(const std::string& entryName) {
    const std::string extension = std::filesystem::path(entryName).extension().string();
    return extension == ".icloud" || extension == ".ppng" || entryName == "CloudData" ||
           entryName == "CustomGuideImages" || entryName == "ObjectsData";
}

// Hands on the files of two folders that the upload's own copy leaves out. The paths are those of
// the live files, so this doesn't depend on the temporary folder, which is about to go.
void CloudKitSyncManager::createSyncForAttachmentsAndCustomIconsForProfile(
    const std::shared_ptr<UserAccount>& profile) {
    if (!profile) {
        return;
    }
    const std::filesystem::path folder = profile->accountPath();
    std::vector<std::filesystem::path> paths;
    fnd::Error error;
    // The icons are read from one level only, the objects with their sub-folders. Both listings
    // must succeed before the first file is handed on; a folder that doesn't exist simply adds
    // nothing.
    if (!addContentPathsOfDirectoryAtPath(folder / "CustomGuideImages", paths, false, &error) ||
        !addContentPathsOfDirectoryAtPath(folder / "ObjectsData", paths, true, &error)) {
        OV_LOG_ERROR(
            "CloudKitSyncManager: Error create sync for attachments and custom icons for "
            "profile: " +
            uploadErrorText(error));
        return;
    }
    for (const auto& path : paths) {
        syncFileAtPath(path.string(), profile->primaryKey(), 1);
    }
}

// Packs the profile, and the settings if asked for, into the bytes of the record's "object" field.
// The default currency comes from the open profile, not from `profile`, so `withSettings` should
// be true only when the two are the same.
fnd::Data CloudKitSyncManager::profileArchiveData(const std::shared_ptr<UserAccount>& profile,
                                                  bool withSettings) {
    fnd::KeyedArchiver archiver;
    archiver.encodeObject(fnd::ArchiveValue(profile), kUploadProfileArchiveKey);
    if (withSettings) {
        // Stays empty without an open profile or a default currency and is written all the same,
        // so a reader can tell this from an archive without settings.
        std::string currencyKey;
        if (auto open = openProfileProvider()) {
            if (auto currency = open->defaultCurrency()) {
                currencyKey = currency->key();
            }
        }
        fnd::ArchiveValue::Dictionary settings;
        settings[kUploadDefaultCurrencyKey] = fnd::Value(currencyKey);
        archiver.encodeObject(fnd::ArchiveValue::dictionary(std::move(settings)),
                              kUploadSettingsArchiveKey);
    }
    auto data = archiver.finishEncoding();
    if (!data) {
        OV_LOG_ERROR("CloudKitSyncManager: Archive profile error: " +
                     GeneralErrors::descriptionOfError(data.error()));
        return {};
    }
    return std::move(data).value();
}

}  // namespace orv
