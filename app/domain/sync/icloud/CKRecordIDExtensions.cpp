/*
 * Builds record names from a record type and ids joined by points, and reads the type back from
 * such a name. The overloads with a profile are repeatable: equal arguments give an equal name,
 * while the two that take only a type draw a fresh name on each call. Missing parts give nullopt
 * instead of a malformed name. Where there is an item id, it alone is shortened to meet the length
 * limit; the other parts stay whole.
 */
#include "app/domain/sync/icloud/CKRecordIDExtensions.h"

#include "platform/foundation/UUID.h"

namespace orv {

namespace record_id_detail {

bool anyEmpty(std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) {
        if (part.empty()) {
            return true;
        }
    }
    return false;
}

// In UTF-8 the bytes after the first of a character have the form 10xxxxxx. For example 0xA9, the
// second byte of "é", masked with 0xC0 gives 0x80, while its first byte 0xC3 gives 0xC0.
bool isUtf8Continuation(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

}  // namespace record_id_detail

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithRecordType(
    const std::string& recordType) {
    if (recordType.empty()) {
        return std::nullopt;
    }
    return ck::RecordID(recordType + "." + fnd::makeUUIDString());
}

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithRecordType(
    const std::string& recordType, const std::string& profileID) {
    if (record_id_detail::anyEmpty({recordType, profileID})) {
        return std::nullopt;
    }
    const std::string name = recordType + "." + profileID;
    // The size counts bytes, not characters. A name of exactly the limit passes; a longer one is
    // refused, never cut.
    if (name.size() > kMaxRecordNameLength) {
        return std::nullopt;
    }
    return ck::RecordID(name);
}

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithRecordType(
    const std::string& recordType, const std::string& profileID, const std::string& senderID) {
    if (record_id_detail::anyEmpty({recordType, profileID, senderID})) {
        return std::nullopt;
    }
    const std::string name = recordType + "." + profileID + "." + senderID;
    if (name.size() > kMaxRecordNameLength) {
        return std::nullopt;
    }
    return ck::RecordID(name);
}

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithRecordType(
    const std::string& recordType, const std::string& profileID, const std::string& senderID,
    const std::string& itemID) {
    // The item id isn't in this list because recordNameWithItemID refuses an empty one itself.
    if (record_id_detail::anyEmpty({recordType, profileID, senderID})) {
        return std::nullopt;
    }
    auto name = recordNameWithItemID(recordType + "." + profileID + "." + senderID + ".", itemID);
    if (!name) {
        return std::nullopt;
    }
    return ck::RecordID(std::move(*name));
}

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithRecordType(
    const std::string& recordType, const std::string& profilePK, const std::string& ownerID,
    const std::string& senderID, const std::string& itemID, const std::string& resenderID) {
    if (record_id_detail::anyEmpty({recordType, profilePK, ownerID, senderID, resenderID})) {
        return std::nullopt;
    }
    // The resender goes in as the suffix, so it survives whole when a long item id is shortened.
    // The points around the item id belong to prefix and suffix and count towards the limit.
    auto name =
        recordNameWithItemID(recordType + "." + profilePK + "." + ownerID + "." + senderID + ".",
                             itemID, "." + resenderID);
    if (!name) {
        return std::nullopt;
    }
    return ck::RecordID(std::move(*name));
}

std::optional<ck::RecordID> CKRecordIDExtensions::recordIDWithType(const std::string& recordType) {
    if (recordType.empty()) {
        return std::nullopt;
    }
    // The record is made only for the name it generates and is then dropped. Type and name are
    // joined here without a point.
    const ck::Record fresh(recordType);
    return ck::RecordID(recordType + fresh.recordID().recordName());
}

std::optional<std::string> CKRecordIDExtensions::recordNameWithItemID(std::string_view prefix,
                                                                      std::string_view itemID,
                                                                      std::string_view suffix) {
    // Prefix and suffix must leave at least one byte for the item id. This also keeps the unsigned
    // subtraction below from wrapping around.
    if (prefix.empty() || itemID.empty() || prefix.size() + suffix.size() >= kMaxRecordNameLength) {
        return std::nullopt;
    }
    const size_t room = kMaxRecordNameLength - prefix.size() - suffix.size();
    if (itemID.size() > room) {
        // The front of the item id is dropped and its end kept. The cut then moves on past
        // continuation bytes so that no character is split: with room for 4 bytes, "aébcd" has 6,
        // the cut at 2 lands inside "é" and moves to 3, leaving "bcd".
        size_t cut = itemID.size() - room;
        while (cut < itemID.size() && record_id_detail::isUtf8Continuation(itemID[cut])) {
            ++cut;
        }
        itemID.remove_prefix(cut);
        // Nothing is left when the last character alone is wider than the room, such as "é" with
        // room for 1 byte.
        if (itemID.empty()) {
            return std::nullopt;
        }
    }
    std::string name;
    name.reserve(prefix.size() + itemID.size() + suffix.size());
    name.append(prefix).append(itemID).append(suffix);
    return name;
}

// Takes what stands before the first point: "A.b.c" gives "A". A type that itself contains a point
// comes back only up to that point, and a name without one gives nullopt.
std::optional<std::string> CKRecordIDExtensions::recordType(const ck::RecordID& recordID) {
    const std::string& name = recordID.recordName();
    const size_t point = name.find('.');
    if (point == std::string::npos) {
        return std::nullopt;
    }
    return name.substr(0, point);
}

}  // namespace orv
