#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/cloudkit/Record.h"
#include "platform/foundation/ArchiveValue.h"
#include "platform/foundation/Data.h"

namespace orv {

// The records one queued item travels as: its "OrvaneSync" record and, for a file added, the
// "OrvaneFile" record carrying the file. An item is a journal entry (`Sync`) or a file item,
// a dictionary with "path" (the file's full path), "action" (1 added, 2 changed, 3 removed)
// and, for the file of a journal entry, "date" (the entry's date in whole seconds, which the
// record's "actionDate" then carries in place of the file's date or now).
//
// Record names: "OrvaneSync.<owner profile key>.<owner id>.<sender id>.<item id>", at most 255
// characters (a long item id loses its front). The item id of an entry is its `itemId`; of a
// file, the standard Base64 of its path relative to the sender profile's folder. Any other
// item, or a file item without a path, has no record.
class CKSyncRecord {
public:
    static constexpr int64_t kFileActionAdded = 1;
    static constexpr const char* kFileItemDateKey = "date";

    // The item's records, or null when it has no record name. `encryptionKey`, when given,
    // seals the entry's archive and the file with the record name as associated text; a
    // failed archive or seal leaves the result without `record`. `deviceID` (the writing
    // device's identifier) is stored as "deviceID" when not empty.
    static std::shared_ptr<CKSyncRecord> syncRecordWithItem(
        const fnd::ArchiveValue& item, const std::string& ownerID,
        const std::string& ownerProfilePK, const std::string& senderID,
        const std::string& senderProfilePK, const std::optional<fnd::Data>& encryptionKey,
        const std::string& deviceID);
    // The id of the item's "OrvaneSync" record, or none.
    static std::optional<ck::RecordID> recordIDWithItem(const fnd::ArchiveValue& item,
                                                        const std::string& ownerID,
                                                        const std::string& ownerProfilePK,
                                                        const std::string& senderID,
                                                        const std::string& senderProfilePK);
    // The item id the record name ends with, or none.
    static std::optional<std::string> itemIDForItem(const fnd::ArchiveValue& item,
                                                    const std::string& senderProfilePK);
    // A file item's path relative to the profile's folder; none for another item, a missing
    // or empty path, or a profile key that names no profile folder.
    static std::optional<std::string> relativePathOfFileItem(const fnd::ArchiveValue& item,
                                                             const std::string& profilePK);

    explicit CKSyncRecord(fnd::ArchiveValue item) : item_(std::move(item)) {}

    std::shared_ptr<ck::Record> record() const;
    void setRecord(std::shared_ptr<ck::Record> record);
    std::shared_ptr<ck::Record> fileRecord() const;
    void setFileRecord(std::shared_ptr<ck::Record> fileRecord);
    fnd::ArchiveValue item() const;
    void setItem(fnd::ArchiveValue item);

private:
    mutable std::mutex mutex_;
    std::shared_ptr<ck::Record> record_;
    std::shared_ptr<ck::Record> fileRecord_;
    fnd::ArchiveValue item_;
};

}  // namespace orv
