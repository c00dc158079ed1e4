#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/cloudkit/Record.h"

namespace orv {

// The record names the iCloud channel writes. Every name begins with its record type and a
// point and is at most kMaxRecordNameLength characters long; a form answers none when one of
// its parts is missing or empty. In the forms that end with an item id, the text around the
// item id is kept whole and a long item id loses its front.
class CKRecordIDExtensions {
public:
    static constexpr size_t kMaxRecordNameLength = 255;

    // "type.<new UUID>" ("OrvaneFile" records).
    static std::optional<ck::RecordID> recordIDWithRecordType(const std::string& recordType);
    // "type.profileID" ("OrvaneUserAccount" records).
    static std::optional<ck::RecordID> recordIDWithRecordType(const std::string& recordType,
                                                              const std::string& profileID);
    // "type.profileID.senderID".
    static std::optional<ck::RecordID> recordIDWithRecordType(const std::string& recordType,
                                                              const std::string& profileID,
                                                              const std::string& senderID);
    // "type.profileID.senderID.itemID".
    static std::optional<ck::RecordID> recordIDWithRecordType(const std::string& recordType,
                                                              const std::string& profileID,
                                                              const std::string& senderID,
                                                              const std::string& itemID);
    // "type.profilePK.ownerID.senderID.itemID.resenderID".
    static std::optional<ck::RecordID> recordIDWithRecordType(
        const std::string& recordType, const std::string& profilePK, const std::string& ownerID,
        const std::string& senderID, const std::string& itemID, const std::string& resenderID);
    // The type followed, without a point, by the name the service's client gives a new record.
    static std::optional<ck::RecordID> recordIDWithType(const std::string& recordType);

    // `prefix` + `itemID` + `suffix`, the item id cut at its front so that the whole stays
    // within kMaxRecordNameLength bytes (never inside a UTF-8 character); none when the
    // prefix and suffix leave no room for any of it, or a part is empty.
    static std::optional<std::string> recordNameWithItemID(std::string_view prefix,
                                                           std::string_view itemID,
                                                           std::string_view suffix = {});

    // The part of the record name before its first point; none without a point.
    static std::optional<std::string> recordType(const ck::RecordID& recordID);
};

}  // namespace orv
