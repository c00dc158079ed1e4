/*
 * Builds change-journal entries, compares them, prints them and moves them to and from archives.
 * applyCreationDefaults fills a new entry from the shared ModelEnvironment, and syncForItem then
 * puts a record's key, table and object on top. Equality and the printed seconds both go through
 * wholeSeconds, so a fraction of a second does not tell two entries apart. Encoding and decoding
 * share the key constants below and swallow exceptions, so the caller may be left with a partial
 * result and sees no error.
 */
#include "app/model/Sync.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>

#include "app/Common/AnyCoder/AnyCoder.h"
#include "app/model/ModelClassTable.h"
#include "app/model/ModelEnvironment.h"

namespace orv {

ORV_CLASS(Sync, Object) {
    p.add("itemId", &Sync::itemId_);
    p.add("tableName", &Sync::tableName_);
    p.add("syncCount", &Sync::syncCount_);
    p.add("systemDate", &Sync::systemDate_);
    p.add("versionDatabase", &Sync::versionDatabase_);
    p.add("object", &Sync::object_);
    p.add("action", &Sync::action_);
    p.add("accountPK", &Sync::accountPK_);
    p.add("sourceID", &Sync::sourceID_);
}

namespace {

// Encoding and decoding both look values up by these texts, so changing one makes the value in
// existing archives unreachable.
constexpr std::string_view kItemIdKey = "itemId";
constexpr std::string_view kTableNameKey = "tableName";
constexpr std::string_view kSyncCountKey = "syncCount";
constexpr std::string_view kSystemDateKey = "systemDate";
constexpr std::string_view kVersionDatabaseKey = "versionDatabase";
constexpr std::string_view kObjectKey = "object";
constexpr std::string_view kActionKey = "action";
constexpr std::string_view kSourceIDKey = "sourceID";

// The platform's date text: "yyyy-MM-dd HH:mm:ss +0000"; "(null)" without a date.
std::string dateText(const std::optional<fnd::Date>& date) {
    if (!date) {
        return "(null)";
    }
    // Rounding down, not toward zero, keeps dates before 1970 in their own second: -0.5 becomes -1
    // and prints as 1969-12-31 23:59:59 +0000, where a plain cast would give 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date->timeIntervalSince1970()));
    std::tm fields{};
    if (gmtime_r(&seconds, &fields) == nullptr) {
        return "(null)";
    }
    char text[64];
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S +0000", &fields);
    return text;
}

}  // namespace

std::shared_ptr<Sync> Sync::syncForItem(const std::shared_ptr<BaseObject>& item) {
    if (!item) {
        return nullptr;
    }
    // create() has already set the add action, the date and the counters, so a caller that
    // journals an edit or a deletion has to set the action afterwards. The entry shares the record
    // with the caller, so later changes to the record show through object().
    auto entry = create();
    entry->itemId_ = item->primaryKey();
    entry->tableName_ = ModelClassTable::tableNameByObject(item.get());
    entry->object_ = item;
    return entry;
}

double Sync::wholeSeconds(const std::optional<fnd::Date>& date) {
    if (!date) {
        return 0;
    }
    double seconds = std::floor(date->timeIntervalSince1970());
    // An infinite or NaN time counts as 0, the same as no date. A NaN let through would make an
    // entry unequal even to itself.
    return std::isfinite(seconds) ? seconds : 0;
}

bool Sync::isEqual(const fnd::Object& other) const {
    const auto* entry = dynamic_cast<const Sync*>(&other);
    return entry != nullptr && isEqualToSync(*entry);
}

bool Sync::isEqualToSync(const Sync& other) const {
    // The record, sourceID and accountPK take no part. Entries dated 10.2 and 10.9 seconds can be
    // equal; entries dated 10.9 and 11.0 cannot.
    return syncCount_ == other.syncCount_ && action_ == other.action_ &&
           wholeSeconds(systemDate_) == wholeSeconds(other.systemDate_) &&
           versionDatabase_ == other.versionDatabase_ && tableName_ == other.tableName_ &&
           itemId_ == other.itemId_;
}

size_t Sync::hash() const {
    // Mixes only fields that isEqualToSync compares, so equal entries hash alike. Entries that
    // differ just in syncCount, date or version share a hash and are told apart by isEqual.
    size_t hash = std::hash<std::string>{}(itemId_);
    hash = hash * 31 + std::hash<std::string>{}(tableName_);
    hash = hash * 31 + std::hash<uint64_t>{}(action_);
    return hash;
}

std::string Sync::description() const {
    char seconds[64];
    std::snprintf(seconds, sizeof(seconds), "%f", wholeSeconds(systemDate_));
    return fnd::Object::description() + " " + itemId_ + " " + tableName_ + " " +
           dateText(systemDate_) + " " + seconds + " " +
           (object_ ? object_->description() : std::string("(null)")) + " " +
           std::to_string(action_) + " " + sourceID_;
}

std::string Sync::descriptionForLogs() const {
    return "Sync: itemId = " + itemId_ + ", tableName = " + tableName_ +
           ", systemDate = " + dateText(systemDate_) + ", action = " + std::to_string(action_) +
           ", sourceID = " + sourceID_ + ", ";
}

void Sync::applyCreationDefaults() {
    Object::applyCreationDefaults();
    std::shared_ptr<ModelEnvironment> environment = ModelEnvironment::shared();
    itemId_.clear();
    tableName_.clear();
    syncCount_ = environment->syncCount();
    systemDate_ = fnd::Date::now();
    versionDatabase_ = environment->versionNumber();
    object_.reset();
    action_ = kActionAdd;
    accountPK_.reset();
    sourceID_ = appSourceID();
}

void Sync::encodeWithAnyCoder(AnyCoder& coder) const {
    try {
        Object::encodeWithAnyCoder(coder);
        coder.encodeString(itemId_, kItemIdKey);
        coder.encodeString(tableName_, kTableNameKey);
        coder.encodeInt32(syncCount_, kSyncCountKey);
        // A missing date or record leaves its key out of the archive; no placeholder is written.
        if (systemDate_) {
            coder.encodeObject(fnd::Value(*systemDate_), kSystemDateKey);
        }
        coder.encodeInt32(versionDatabase_, kVersionDatabaseKey);
        if (object_) {
            coder.encodeObject(fnd::ArchiveValue(object_), kObjectKey);
        }
        coder.encodeInt32(static_cast<int32_t>(action_), kActionKey);
        coder.encodeString(sourceID_, kSourceIDKey);
    } catch (...) {
        // Writing stops at the failing key.
    }
}

// If versionDatabase throws, for example, the object, action and sourceID keep what they held
// before the call: null, 0 and an empty text after the plain constructor.
void Sync::initWithAnyCoder(AnyCoder& coder) {
    try {
        Object::initWithAnyCoder(coder);
        itemId_ = coder.decodeStringForKey(kItemIdKey);
        tableName_ = coder.decodeStringForKey(kTableNameKey);
        syncCount_ = coder.decodeInt32ForKey(kSyncCountKey);
        systemDate_ = coder.decodeDateForKey(kSystemDateKey);
        versionDatabase_ = coder.decodeInt32ForKey(kVersionDatabaseKey);
        object_ = coder.decodeObjectOfClass<BaseObject>(kObjectKey);
        // Action codes are small; a negative stored value is no action.
        int32_t action = coder.decodeInt32ForKey(kActionKey);
        // Cast directly, -1 would become 18446744073709551615.
        action_ = action > 0 ? static_cast<uint64_t>(action) : 0;
        sourceID_ = coder.decodeStringForKey(kSourceIDKey);
    } catch (...) {
        // The fields read so far stay.
    }
}

}  // namespace orv
