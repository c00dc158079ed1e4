#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/Date.h"

namespace ck {

// A zone of a database: its name and its owner's user record name ("" for the caller).
class RecordZoneID {
public:
    static constexpr const char* kDefaultZoneName = "_defaultZone";
    static constexpr const char* kCurrentUserDefaultName = "__defaultOwner__";

    RecordZoneID() = default;
    RecordZoneID(std::string zoneName, std::string ownerName = kCurrentUserDefaultName)
        : zoneName_(std::move(zoneName)), ownerName_(std::move(ownerName)) {}
    static RecordZoneID defaultZoneID() { return RecordZoneID(); }

    const std::string& zoneName() const { return zoneName_; }
    const std::string& ownerName() const { return ownerName_; }
    bool isDefaultZone() const { return zoneName_ == kDefaultZoneName; }

    friend bool operator==(const RecordZoneID& a, const RecordZoneID& b) {
        return a.zoneName_ == b.zoneName_;
    }
    friend bool operator<(const RecordZoneID& a, const RecordZoneID& b) {
        return a.zoneName_ < b.zoneName_;
    }

private:
    std::string zoneName_ = kDefaultZoneName;
    std::string ownerName_ = kCurrentUserDefaultName;
};

// A record's name within a zone.
class RecordID {
public:
    RecordID() = default;
    explicit RecordID(std::string recordName, RecordZoneID zoneID = {})
        : recordName_(std::move(recordName)), zoneID_(std::move(zoneID)) {}

    const std::string& recordName() const { return recordName_; }
    const RecordZoneID& zoneID() const { return zoneID_; }

    friend bool operator==(const RecordID& a, const RecordID& b) {
        return a.recordName_ == b.recordName_ && a.zoneID_ == b.zoneID_;
    }
    friend bool operator<(const RecordID& a, const RecordID& b) {
        return a.zoneID_ < b.zoneID_ || (a.zoneID_ == b.zoneID_ && a.recordName_ < b.recordName_);
    }

private:
    std::string recordName_;
    RecordZoneID zoneID_;
};

// A link from one record to another. With deleteSelf, deleting the target deletes the record
// holding the reference too (the service does it, in the same transaction).
class Reference {
public:
    enum class Action : int64_t { None = 0, DeleteSelf = 1 };

    Reference() = default;
    Reference(RecordID recordID, Action action) : recordID_(std::move(recordID)), action_(action) {}

    const RecordID& recordID() const { return recordID_; }
    Action referenceAction() const { return action_; }

    friend bool operator==(const Reference& a, const Reference& b) {
        return a.recordID_ == b.recordID_ && a.action_ == b.action_;
    }

private:
    RecordID recordID_;
    Action action_ = Action::None;
};

// A file attached to a record. To save: a local file, read when the record is saved. Fetched:
// the copy kept in the container's asset cache.
class Asset {
public:
    Asset() = default;
    explicit Asset(std::filesystem::path fileURL) : fileURL_(std::move(fileURL)) {}

    const std::filesystem::path& fileURL() const { return fileURL_; }
    // The service's checksum of the file ("" until saved or fetched).
    const std::string& fileChecksum() const { return checksum_; }
    int64_t size() const { return size_; }
    void setServerFields(std::string checksum, int64_t size) {
        checksum_ = std::move(checksum);
        size_ = size;
    }

    friend bool operator==(const Asset& a, const Asset& b) {
        return a.fileURL_ == b.fileURL_ && a.checksum_ == b.checksum_;
    }

private:
    std::filesystem::path fileURL_;
    std::string checksum_;
    int64_t size_ = 0;
};

// What a record field holds.
using RecordValue =
    std::variant<std::string, int64_t, double, fnd::Date, fnd::Data, Reference, Asset,
                 std::vector<std::string>, std::vector<int64_t>, std::vector<double>,
                 std::vector<fnd::Date>, std::vector<Reference>>;

// A record of a database: its type, id, fields and the system fields the service keeps.
// Setting or removing a field marks it changed; a save sends the changed fields (or all,
// by the save policy), and a saved or fetched record has no changed fields.
class Record {
public:
    Record(std::string recordType, RecordID recordID);
    // A new record named by a new UUID in the zone.
    Record(std::string recordType, const RecordZoneID& zoneID = {});

    const std::string& recordType() const { return recordType_; }
    const RecordID& recordID() const { return recordID_; }

    const RecordValue* objectForKey(const std::string& key) const;
    // None removes the field.
    void setObject(const std::string& key, std::optional<RecordValue> value);
    void removeObjectForKey(const std::string& key) { setObject(key, std::nullopt); }
    std::vector<std::string> allKeys() const;
    // Fields set or removed since the record was made, fetched or saved.
    std::vector<std::string> changedKeys() const;
    const std::map<std::string, RecordValue>& values() const { return values_; }

    // System fields ("" or none until the service answered the record).
    const std::string& recordChangeTag() const { return changeTag_; }
    std::optional<fnd::Date> creationDate() const { return creationDate_; }
    std::optional<fnd::Date> modificationDate() const { return modificationDate_; }
    std::optional<RecordID> creatorUserRecordID() const { return creator_; }
    std::optional<RecordID> lastModifiedUserRecordID() const { return lastModifier_; }

    // The service's side: what it answered for the record. Clears the changed keys.
    struct SystemFields {
        std::string changeTag;
        std::optional<fnd::Date> creationDate;
        std::optional<fnd::Date> modificationDate;
        std::optional<RecordID> creator;
        std::optional<RecordID> lastModifier;
    };
    void setSystemFields(SystemFields fields);
    // Sets a field without marking it changed (records read from the service).
    void setServerValue(const std::string& key, RecordValue value);
    void clearChangedKeys() { changed_.clear(); }

private:
    std::string recordType_;
    RecordID recordID_;
    std::map<std::string, RecordValue> values_;
    std::set<std::string> changed_;
    std::string changeTag_;
    std::optional<fnd::Date> creationDate_;
    std::optional<fnd::Date> modificationDate_;
    std::optional<RecordID> creator_;
    std::optional<RecordID> lastModifier_;
};

}  // namespace ck
