/*
 * Builds CloudKit records whose names come from the CKRecordIDExtensions form with the same parts,
 * and copies field values from one record to another. The recordWithRecordType overloads hand the
 * optional id to recordNamed, which turns a missing id into a null record, so callers must check
 * the pointer. recordCopy starts from an empty record of the same type and id and lets
 * copyValuesFromRecord fill it.
 */
#include "app/domain/sync/icloud/CKRecordOrvane.h"

#include <set>

#include "app/domain/sync/icloud/CKRecordIDExtensions.h"

namespace orv {

namespace record_orvane_detail {

std::shared_ptr<ck::Record> recordNamed(const std::string& recordType,
                                        std::optional<ck::RecordID> recordID) {
    if (!recordID) {
        return nullptr;
    }
    return std::make_shared<ck::Record>(recordType, std::move(*recordID));
}

}  // namespace record_orvane_detail

std::shared_ptr<ck::Record> CKRecordOrvane::recordWithRecordType(const std::string& recordType) {
    return record_orvane_detail::recordNamed(
        recordType, CKRecordIDExtensions::recordIDWithRecordType(recordType));
}

std::shared_ptr<ck::Record> CKRecordOrvane::recordWithRecordType(const std::string& recordType,
                                                                 const std::string& profileID) {
    return record_orvane_detail::recordNamed(
        recordType, CKRecordIDExtensions::recordIDWithRecordType(recordType, profileID));
}

std::shared_ptr<ck::Record> CKRecordOrvane::recordWithRecordType(const std::string& recordType,
                                                                 const std::string& profileID,
                                                                 const std::string& senderID) {
    return record_orvane_detail::recordNamed(
        recordType, CKRecordIDExtensions::recordIDWithRecordType(recordType, profileID, senderID));
}

std::shared_ptr<ck::Record> CKRecordOrvane::recordWithRecordType(const std::string& recordType,
                                                                 const std::string& profileID,
                                                                 const std::string& senderID,
                                                                 const std::string& itemID) {
    return record_orvane_detail::recordNamed(
        recordType,
        CKRecordIDExtensions::recordIDWithRecordType(recordType, profileID, senderID, itemID));
}

// The names of both records are gathered before the first write, so no loop runs over the
// receiver's values while setObject changes them. With action, data and object in the receiver and
// action, object and version in the other, four names are visited, and data is set to nullopt.
void CKRecordOrvane::copyValuesFromRecord(ck::Record& receiver, const ck::Record& other) {
    if (&receiver == &other || receiver.recordType() != other.recordType()) {
        return;
    }
    std::set<std::string> keys;
    for (const auto& entry : receiver.values()) {
        keys.insert(entry.first);
    }
    for (const auto& entry : other.values()) {
        keys.insert(entry.first);
    }
    for (const std::string& key : keys) {
        const ck::RecordValue* value = other.objectForKey(key);
        receiver.setObject(key, value ? std::optional<ck::RecordValue>(*value) : std::nullopt);
    }
}

std::shared_ptr<ck::Record> CKRecordOrvane::recordCopy(const ck::Record& record) {
    // The copy has the source's type, so the type check in copyValuesFromRecord lets the values
    // through.
    auto copy = std::make_shared<ck::Record>(record.recordType(), record.recordID());
    copyValuesFromRecord(*copy, record);
    return copy;
}

}  // namespace orv
