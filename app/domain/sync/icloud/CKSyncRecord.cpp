/*
 * Turns a queued item, either a Sync entry or a dictionary describing a file, into the CloudKit
 * records that carry it. The item first gets an id, from which the record name is made; that name
 * is then also passed to the encryption calls, so it has to exist before the contents are
 * prepared. A Sync entry travels as an archive inside one record, while an added file gets a
 * second record holding the asset, and the two records refer to each other. The finished records
 * are kept in a CKSyncRecord, whose accessors share one mutex.
 */
#include "app/domain/sync/icloud/CKSyncRecord.h"

#include <cmath>


#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/Sync.h"
#include "app/core/model/archive/AnyCoder.h"
#include "app/core/storage/DatabaseProvider.h"
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"
#include "app/domain/sync/icloud/CKRecordOrvane.h"
#include "app/domain/sync/icloud/CryptoSymmetricManager.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/FileManager.h"

namespace orv {

namespace sync_record_detail {

// Answers null both for an item that is not a dictionary and for a missing key, so callers need a
// single check.
const fnd::Value* fileItemEntry(const fnd::ArchiveValue& item, std::string_view key) {
    if (!item.isValue() || !item.value().isDictionary()) {
        return nullptr;
    }
    return item.value().find(key);
}

// The time a file was last changed, in whole seconds: its modification date, else its
// creation date, else now.
double fileDate(const fnd::FileAttributes& attributes) {
    // A date at or before 1970 counts as not set, so an attribute left at zero falls through to
    // the next choice.
    if (attributes.modificationDate.timeIntervalSince1970() > 0) {
        return Sync::wholeSeconds(attributes.modificationDate);
    }
    if (attributes.creationDate.timeIntervalSince1970() > 0) {
        return Sync::wholeSeconds(attributes.creationDate);
    }
    return Sync::wholeSeconds(fnd::Date::now());
}

}  // namespace sync_record_detail

// The path is taken relative to the folder of the given profile, so the result does not contain
// this device's own folder. There is no result when the path is missing, empty or not a text, when
// the profile has no folder, or when nothing is left of the path.
std::optional<std::string> CKSyncRecord::relativePathOfFileItem(const fnd::ArchiveValue& item,
                                                                const std::string& profilePK) {
    const fnd::Value* path = sync_record_detail::fileItemEntry(item, icloud_record::kPathKey);
    if (path == nullptr || path->string() == nullptr || path->string()->empty()) {
        return std::nullopt;
    }
    auto profileFolder = DatabaseProvider::accountPathByAccountPrimaryKey(profilePK);
    if (!profileFolder) {
        return std::nullopt;
    }
    std::string relative = OVStringUtils::pathRelativeTo(*path->string(), profileFolder->string());
    if (relative.empty()) {
        return std::nullopt;
    }
    return relative;
}

// A Sync entry brings its own id. For a file the id is the Base64 text of its relative path, so
// "a/b" becomes "YS9i"; Base64 uses no points, and the id therefore adds none to the record name.
std::optional<std::string> CKSyncRecord::itemIDForItem(const fnd::ArchiveValue& item,
                                                       const std::string& senderProfilePK) {
    if (auto entry = item.objectAs<Sync>()) {
        if (entry->itemId().empty()) {
            return std::nullopt;
        }
        return entry->itemId();
    }
    auto relative = relativePathOfFileItem(item, senderProfilePK);
    if (!relative) {
        return std::nullopt;
    }
    return fnd::base64EncodedString(fnd::Data::fromString(*relative));
}

// The name depends only on the ids and the item, so the same item gets the same name each time.
// The sender's profile key is not part of the name; it serves to find the relative path of a file
// item.
std::optional<ck::RecordID> CKSyncRecord::recordIDWithItem(const fnd::ArchiveValue& item,
                                                           const std::string& ownerID,
                                                           const std::string& ownerProfilePK,
                                                           const std::string& senderID,
                                                           const std::string& senderProfilePK) {
    if (ownerID.empty() || ownerProfilePK.empty() || senderID.empty()) {
        return std::nullopt;
    }
    auto itemID = itemIDForItem(item, senderProfilePK);
    if (!itemID) {
        return std::nullopt;
    }
    auto name = CKRecordIDExtensions::recordNameWithItemID(
        std::string(icloud_record::kSyncRecordType) + "." + ownerProfilePK + "." + ownerID + "." +
            senderID + ".",
        *itemID);
    if (!name) {
        return std::nullopt;
    }
    return ck::RecordID(std::move(*name));
}

// There are three outcomes. Null means that no record name could be made; a result whose record()
// is null means that archiving or encrypting failed; otherwise the record is set. Callers must
// check both the result and its record.
std::shared_ptr<CKSyncRecord> CKSyncRecord::syncRecordWithItem(
    const fnd::ArchiveValue& item, const std::string& ownerID, const std::string& ownerProfilePK,
    const std::string& senderID, const std::string& senderProfilePK,
    const std::optional<fnd::Data>& encryptionKey, const std::string& deviceID) {
    using namespace icloud_record;
    auto recordID = recordIDWithItem(item, ownerID, ownerProfilePK, senderID, senderProfilePK);
    if (!recordID) {
        return nullptr;
    }
    auto result = std::make_shared<CKSyncRecord>(item);
    const std::string recordName = recordID->recordName();
    const std::string profileID = ownerProfilePK + "." + ownerID;
    auto record = std::make_shared<ck::Record>(kSyncRecordType, *recordID);
    record->setObject(kProfileIDKey, profileID);
    record->setObject(kSenderIDKey, senderID);
    if (!deviceID.empty()) {
        record->setObject(kDeviceIDKey, deviceID);
    }

    if (auto entry = item.objectAs<Sync>()) {
        record->setObject(kActionKey, static_cast<int64_t>(entry->action()));
        record->setObject(kActionDateKey, Sync::wholeSeconds(entry->systemDate()));
        record->setObject(kDataTypeKey, std::string(kSyncDataType));
        fnd::Result<fnd::Data> archive = AnyCoder::archivedDataWithRootObject(item);
        if (!archive.ok()) {
            // A record without its entry would be applied as nothing on the other devices
            // and taken off the queue here: no record is better.
            OV_LOG_ERROR("CKSyncRecord: Can't archive " + entry->descriptionForLogs() + ": " +
                         archive.error().localizedDescription());
            return result;
        }
        fnd::Data object = std::move(*archive);
        if (encryptionKey) {
            auto sealed = CryptoSymmetricManager::encryptData(object, encryptionKey, recordName);
            // Non-empty data that could not be sealed ends the work without a record, so it is not
            // sent unsealed. Empty data may come back without a result, and an empty object is
            // then stored.
            if (!sealed && object.length() > 0) {
                return result;
            }
            object = sealed.value_or(fnd::Data());
        }
        record->setObject(kObjectKey, std::move(object));
        // The record is handed over only when all its fields are set, so the early returns above
        // leave the result without one.
        result->setRecord(std::move(record));
        return result;
    }

    // A file item: recordIDWithItem found its relative path.
    const std::string relative = *relativePathOfFileItem(item, senderProfilePK);
    // Finding the relative path already required a non-empty path text, so the entry and its
    // string are both present here.
    const std::string path = *sync_record_detail::fileItemEntry(item, kPathKey)->string();
    const fnd::Value* actionValue = sync_record_detail::fileItemEntry(item, kActionKey);
    // An item without an action counts as action 0.
    const int64_t action = actionValue ? actionValue->integerValue() : 0;
    double actionDate = Sync::wholeSeconds(fnd::Date::now());
    if (action == kFileActionAdded) {
        // Zero stays in place when the file is gone or its attributes can't be read. The record is
        // still made in that case, but without a file record.
        actionDate = 0;
        fnd::FileManager& files = fnd::FileManager::defaultManager();
        bool isDirectory = false;
        // A folder is treated like a missing file, since only a plain file can become an asset.
        fnd::Result<fnd::FileAttributes> attributes =
            files.fileExists(path, &isDirectory) && !isDirectory
                ? files.attributesOfItem(path)
                : fnd::Result<fnd::FileAttributes>(
                      fnd::Error(fnd::kFileErrorDomain, fnd::kFileNoSuchFileError));
        if (attributes.ok()) {
            actionDate = sync_record_detail::fileDate(*attributes);
            std::filesystem::path assetFile = path;
            if (encryptionKey) {
                auto sealedCopy = CryptoSymmetricManager::sharedInstance().encryptFile(
                    path, recordName, encryptionKey);
                if (!sealedCopy) {
                    // Neither record has been set yet, so a failed encryption leaves both empty.
                    return result;
                }
                assetFile = *sealedCopy;
            }
            // This form uses a new UUID, so each call names a new file record, unlike the sync
            // record, whose name is repeatable.
            auto fileRecord = CKRecordOrvane::recordWithRecordType(kFileRecordType);
            fileRecord->setObject(kProfileIDKey, profileID);
            fileRecord->setObject(kSenderIDKey, senderID);
            fileRecord->setObject(kPathKey,
                                  fnd::base64EncodedString(fnd::Data::fromString(relative)));
            // The length is that of the original file, not of the encrypted copy that may be
            // uploaded in its place.
            fileRecord->setObject(kDataLengthKey, static_cast<int64_t>(attributes->size));
            fileRecord->setObject(kDataKey, ck::Asset(assetFile));
            // With DeleteSelf, CloudKit deletes the file record when the sync record it refers to
            // is deleted. The reference in the other direction uses None, so deleting the file
            // record does not take the sync record with it.
            fileRecord->setObject(kOwnerSyncKey,
                                  ck::Reference(*recordID, ck::Reference::Action::DeleteSelf));
            record->setObject(kDataKey,
                              ck::Reference(fileRecord->recordID(), ck::Reference::Action::None));
            result->setFileRecord(std::move(fileRecord));
        }
    } else {
        record->removeObjectForKey(kDataKey);
    }
    // A positive date in the item wins over the dates worked out above, including the zero of a
    // missing file. 1700000000.9 is stored as 1700000000; a zero, negative or non-numeric date is
    // ignored.
    if (const fnd::Value* date = sync_record_detail::fileItemEntry(item, kFileItemDateKey);
        date && date->isNumber() && date->doubleValue() > 0) {
        actionDate = std::floor(date->doubleValue());
    }
    record->setObject(kActionKey, action);
    record->setObject(kActionDateKey, actionDate);
    record->setObject(kDataTypeKey, std::string(kFileDataType));
    // For a file the object field holds the relative path as text, whereas for a Sync entry it
    // holds the archive. The data type field tells a reader which of the two to expect.
    record->setObject(kObjectKey, fnd::Data::fromString(relative));
    result->setRecord(std::move(record));
    return result;
}

// The lock covers the pointer, not the record behind it: callers get a shared record, and changes
// to its fields are not guarded by this mutex.
std::shared_ptr<ck::Record> CKSyncRecord::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

void CKSyncRecord::setRecord(std::shared_ptr<ck::Record> record) {
    std::lock_guard lock(mutex_);
    record_ = std::move(record);
}

std::shared_ptr<ck::Record> CKSyncRecord::fileRecord() const {
    std::lock_guard lock(mutex_);
    return fileRecord_;
}

void CKSyncRecord::setFileRecord(std::shared_ptr<ck::Record> fileRecord) {
    std::lock_guard lock(mutex_);
    fileRecord_ = std::move(fileRecord);
}

// Returns the item by value, so the caller's copy is made while the lock is held and a later
// setItem does not replace it.
fnd::ArchiveValue CKSyncRecord::item() const {
    std::lock_guard lock(mutex_);
    return item_;
}

void CKSyncRecord::setItem(fnd::ArchiveValue item) {
    std::lock_guard lock(mutex_);
    item_ = std::move(item);
}

}  // namespace orv
