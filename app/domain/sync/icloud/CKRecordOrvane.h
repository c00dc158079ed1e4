#pragma once

#include <memory>
#include <string>

#include "platform/cloudkit/Record.h"

namespace orv {

// The record types of the iCloud channel and the names of their fields.
namespace icloud_record {
inline constexpr const char* kSyncRecordType = "OrvaneSync";
inline constexpr const char* kFileRecordType = "OrvaneFile";
inline constexpr const char* kUserAccountRecordType = "OrvaneUserAccount";

// "OrvaneSync" (and, for the first two, "OrvaneFile").
inline constexpr const char* kProfileIDKey = "profileID";
inline constexpr const char* kSenderIDKey = "senderID";
inline constexpr const char* kActionKey = "action";
inline constexpr const char* kActionDateKey = "actionDate";
inline constexpr const char* kDataTypeKey = "dataType";
inline constexpr const char* kObjectKey = "object";
inline constexpr const char* kDataKey = "data";
inline constexpr const char* kProfileRestoreDateKey = "profileRestoreDate";
inline constexpr const char* kVersionKey = "version";
inline constexpr const char* kPublicModificationDateKey = "publicModificationDate";
// The writing device's identifier, by which two devices' changes of one object in the same
// second are told apart.
inline constexpr const char* kDeviceIDKey = "deviceID";
inline constexpr const char* kSyncDataType = "Sync";
inline constexpr const char* kFileDataType = "File";

// "OrvaneFile".
inline constexpr const char* kPathKey = "path";
inline constexpr const char* kDataLengthKey = "dataLength";
inline constexpr const char* kOwnerSyncKey = "ownerSync";

// "OrvaneUserAccount".
inline constexpr const char* kProfilePKKey = "profilePK";
inline constexpr const char* kChangeDateKey = "changeDate";
inline constexpr const char* kRestoreDateKey = "restoreDate";
inline constexpr const char* kBaseDataKey = "baseData";
}  // namespace icloud_record

// New records named by the forms of CKRecordIDExtensions, and copies of records' values.
class CKRecordOrvane {
public:
    // A new record of the type with the record id of the matching form; null when that form
    // gives none.
    static std::shared_ptr<ck::Record> recordWithRecordType(const std::string& recordType);
    static std::shared_ptr<ck::Record> recordWithRecordType(const std::string& recordType,
                                                            const std::string& profileID);
    static std::shared_ptr<ck::Record> recordWithRecordType(const std::string& recordType,
                                                            const std::string& profileID,
                                                            const std::string& senderID);
    static std::shared_ptr<ck::Record> recordWithRecordType(const std::string& recordType,
                                                            const std::string& profileID,
                                                            const std::string& senderID,
                                                            const std::string& itemID);

    // When both records have the same type, every field of either is set on `receiver` to the
    // value `other` holds, so fields `other` lacks are removed; records of different types are
    // left alone.
    static void copyValuesFromRecord(ck::Record& receiver, const ck::Record& other);
    // A new record with the record's type and id and its values copied that way.
    static std::shared_ptr<ck::Record> recordCopy(const ck::Record& record);
};

}  // namespace orv
