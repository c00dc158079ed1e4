/*
 * Keeps a record's fields in one map and the names of locally changed fields in a separate set.
 * Local edits go through setObject(), which marks the key; values from the service go through
 * setServerValue(), which does not.
 */
#include "platform/cloudkit/Record.h"

#include "platform/foundation/UUID.h"

namespace ck {

Record::Record(std::string recordType, RecordID recordID)
    : recordType_(std::move(recordType)), recordID_(std::move(recordID)) {}

Record::Record(std::string recordType, const RecordZoneID& zoneID)
    : Record(std::move(recordType), RecordID(fnd::makeUUIDString(), zoneID)) {}

const RecordValue* Record::objectForKey(const std::string& key) const {
    const auto found = values_.find(key);
    return found == values_.end() ? nullptr : &found->second;
}

void Record::setObject(const std::string& key, std::optional<RecordValue> value) {
    if (value) {
        values_.insert_or_assign(key, std::move(*value));
    } else {
        values_.erase(key);
    }
    // Removed keys are marked too: the field is gone from values_, and this entry is what lets a
    // save tell the service about the removal.
    changed_.insert(key);
}

std::vector<std::string> Record::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(values_.size());
    for (const auto& entry : values_) {
        keys.push_back(entry.first);
    }
    return keys;
}

std::vector<std::string> Record::changedKeys() const {
    return {changed_.begin(), changed_.end()};
}

// Ends a save or fetch: pending changes are forgotten, so edits made before this call no longer
// count as changed.
void Record::setSystemFields(SystemFields fields) {
    changeTag_ = std::move(fields.changeTag);
    creationDate_ = fields.creationDate;
    modificationDate_ = fields.modificationDate;
    creator_ = std::move(fields.creator);
    lastModifier_ = std::move(fields.lastModifier);
    changed_.clear();
}

void Record::setServerValue(const std::string& key, RecordValue value) {
    values_.insert_or_assign(key, std::move(value));
}

}  // namespace ck
