/*
 * Converts a cloud profile record between its in-memory fields, a row of table "profile", the
 * interface object exchanged with the server and the keyed form of the default mapping. A local
 * profile enters through newWithProfile and later changes through updateWithProfile; a received
 * one enters through initWithAPIObject, and apiObjectWithObject builds what is sent. These paths
 * share the helpers in profile_record_detail, so a profile has the same JSON form in each. The
 * mappings find fields by the names registered in ORV_CLASS, so registration, columns and mappings
 * must stay in step.
 */
#include "app/domain/sync/cloud/store/OVCProfileSyncRecord.h"

#include <cctype>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/mapping/OVJSONStringToObjectTransformer.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/model/Sync.h"
#include "app/core/model/UserAccount.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIProfile.h"
#include "app/domain/sync/cloud/store/OVCSyncDates.h"

namespace orv {

// Registration alone stores nothing: backupKeyData, backupKeyMD5 and sharedUserIDs are registered
// here but have no column, so they do not survive a trip through the table.
ORV_CLASS(OVCProfileSyncRecord, fnd::Object) {
    p.add("userId", &OVCProfileSyncRecord::userId_);
    p.add("profileId", &OVCProfileSyncRecord::profileId_);
    p.add("syncAction", &OVCProfileSyncRecord::syncAction_);
    p.add("profile", &OVCProfileSyncRecord::profile_);
    p.add("backupUID", &OVCProfileSyncRecord::backupUID_);
    p.add("backupDownloadURL", &OVCProfileSyncRecord::backupDownloadURL_);
    p.add("backupKeyId", &OVCProfileSyncRecord::backupKeyId_);
    p.add("backupKeyData", &OVCProfileSyncRecord::backupKeyData_);
    p.add("backupKeyMD5", &OVCProfileSyncRecord::backupKeyMD5_);
    p.add("localRestoreDate", &OVCProfileSyncRecord::localRestoreDate_);
    p.add("localModificationDate", &OVCProfileSyncRecord::localModificationDate_);
    p.add("serverModificationDate", &OVCProfileSyncRecord::serverModificationDate_);
    p.add("sharedRoot", &OVCProfileSyncRecord::sharedRoot_);
    // Registered through accessors, because the field is a vector of strings while the mapping
    // works with a fnd::Value array.
    p.add("sharedUserIDs", &OVCProfileSyncRecord::sharedUserIDsArray,
          &OVCProfileSyncRecord::setSharedUserIDsArray);
    p.add("version", &OVCProfileSyncRecord::version_);
    p.add("lastReceivedObjectServerModificationDate",
          &OVCProfileSyncRecord::lastReceivedObjectServerModificationDate_);
    // Seen by the mappings as text; the accessors convert to and from SyncItemsPageIdentifier, so
    // the field itself never holds an unparsed string.
    p.add("nextItemsPageIdentifier", &OVCProfileSyncRecord::pageIdentifierText,
          &OVCProfileSyncRecord::setPageIdentifierText);
    p.add("sourceID", &OVCProfileSyncRecord::sourceID_);
    p.add("lastSentLocalModificationDate", &OVCProfileSyncRecord::lastSentLocalModificationDate_);
}

namespace profile_record_detail {

// The single source of the profile's JSON conversion, used in both directions, so what profileText
// writes is what profileOfText expects.
std::shared_ptr<OVJSONStringToObjectTransformer> profileTransformer() {
    return OVJSONStringToObjectTransformer::transformerForClass<UserAccount>();
}

// The profile column: the profile's JSON text; no profile writes nothing.
fnd::PropertyValue profileText(const fnd::PropertyValue& value, const fnd::Object&) {
    if (!value.isObject()) {
        return {};
    }
    return profileTransformer()->reverseTransformedValue(value);
}

// Anything but a string reads as no profile, so a row with an empty profile column gives a record
// without one.
fnd::PropertyValue profileOfText(const fnd::PropertyValue& value, const fnd::Value&) {
    if (!value.value().isString()) {
        return {};
    }
    return profileTransformer()->transformedValue(value);
}

// The sharing root as JSON text: "{}" for anything but a dictionary.
fnd::PropertyValue sharedRootText(const fnd::PropertyValue& value, const fnd::Object&) {
    fnd::Value root(fnd::Value::Dictionary{});
    if (value.isValue() && value.value().isDictionary()) {
        root = value.value();
    }
    // Serialisation can fail; the error is logged and nothing is written, rather than a partial
    // text.
    auto text = OVJSONSerialization::stringWithJSONObject(root);
    if (!text) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(text.error()));
        return {};
    }
    return fnd::Value(*text);
}

// JSON text (or, in the JSON form, an object) read back; only a dictionary is kept.
fnd::PropertyValue sharedRootOfText(const fnd::PropertyValue& value, const fnd::Value&) {
    const fnd::Value& raw = value.value();
    if (raw.isDictionary()) {
        return raw;
    }
    if (!raw.isString()) {
        return fnd::Value(fnd::Value::Dictionary{});
    }
    auto parsed = OVJSONSerialization::JSONObjectWithString(*raw.string());
    if (!parsed) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(parsed.error()));
        return {};
    }
    if (!parsed->isDictionary()) {
        OV_LOG_ERROR("SyncLocalStore: sharedRoot is not a dictionary");
        return {};
    }
    return *parsed;
}

// Lets only strings through to setPageIdentifierText, which does the parsing. No writing
// counterpart is needed, since pageIdentifierText already gives text.
fnd::PropertyValue pageMarkOfText(const fnd::PropertyValue& value, const fnd::Value&) {
    return value.value().isString() ? value : fnd::PropertyValue();
}

// Derives a default mapping key from a property name by raising its first letter: "profileId"
// becomes "ProfileId".
std::string capitalised(std::string property) {
    // The cast to unsigned char is required: std::toupper is undefined for negative values other
    // than EOF, which a plain char may hold.
    property[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(property[0])));
    return property;
}

// As the writing half of a mapping, makes a property read-only in that form; nothingRead does the
// reverse. Values set by the server can thus be taken in without being sent back.
fnd::PropertyValue nothingWritten(const fnd::PropertyValue&, const fnd::Object&) {
    return {};
}
fnd::PropertyValue nothingRead(const fnd::PropertyValue&, const fnd::Value&) {
    return {};
}

}  // namespace profile_record_detail

// A null profile still gives a record with the add action, source and version, but with no profile
// id and with both dates at 0.
std::shared_ptr<OVCProfileSyncRecord> OVCProfileSyncRecord::newWithProfile(
    const std::shared_ptr<UserAccount>& profile) {
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->profile_ = profile;
    record->syncAction_ = Sync::kActionAdd;
    record->sourceID_ = Sync::appSourceID();
    record->version_ = 1;
    if (profile) {
        record->profileId_ = profile->primaryKey();
        // Dates become whole milliseconds here, the unit in which the record compares and stores
        // them.
        record->localRestoreDate_ = syncStoreMillisecondsOfDate(profile->dateDownloadFile());
        record->localModificationDate_ =
            syncStoreMillisecondsOfDate(profile->dateLastChangeAccount());
    }
    return record;
}

std::shared_ptr<OVCProfileSyncRecord> OVCProfileSyncRecord::initWithAPIObject(
    const OVSyncAPIProfile* object) {
    if (object == nullptr) {
        return nullptr;
    }
    auto record = std::make_shared<OVCProfileSyncRecord>();
    record->profileId_ = object->profileID();
    // Absent numbers fall back to 0, which for dates means none. The version does the same further
    // down, so a received record without one has version 0, not the 1 of a new record.
    record->syncAction_ = static_cast<uint64_t>(object->syncAction().value_or(0));
    record->localRestoreDate_ = object->localRestoreDate().value_or(0);
    record->localModificationDate_ = object->localModificationDate().value_or(0);
    record->serverModificationDate_ = object->serverModificationDate().value_or(0);
    record->lastReceivedObjectServerModificationDate_ =
        object->lastReceivedObjectServerModificationDate().value_or(0);
    if (object->profileJSONString()) {
        fnd::PropertyValue profile =
            profile_record_detail::profileOfText(fnd::Value(*object->profileJSONString()), {});
        // The cast yields null if the decoded object is not a UserAccount; the record is then kept
        // without a profile, and the block below is skipped.
        record->profile_ =
            profile.isObject() ? std::dynamic_pointer_cast<UserAccount>(profile.object()) : nullptr;
    }
    if (record->profile_) {
        // The record's id is the profile's key on this device. A shared profile's record holds
        // the profile as its last writer wrote it, under that user's key: the owner and each
        // member know one shared profile by keys of their own (a member's is the one it chose
        // on accepting the invitation).
        if (record->profileId_ && !record->profileId_->empty()) {
            record->profile_->setPrimaryKey(*record->profileId_);
        }
        // The record's dates replace those carried in the JSON, so the profile and its record
        // start out agreeing and a later updateWithProfile compares against the same moments.
        record->profile_->setDateDownloadFile(
            syncStoreDateOfMilliseconds(record->localRestoreDate_));
        record->profile_->setDateLastChangeAccount(
            syncStoreDateOfMilliseconds(record->localModificationDate_));
    }
    // The uid and its key id are taken together, as they are sent together in apiObjectWithObject.
    if (const auto& backup = object->encryptedBackupUID()) {
        record->backupUID_ = backup->uid();
        record->backupKeyId_ = backup->keyId();
    }
    if (const auto& download = object->encryptedBackupDownloadURL()) {
        record->backupDownloadURL_ = download->url();
        record->backupKeyData_ = download->keyData();
        record->backupKeyMD5_ = download->keyMD5();
    }
    // The server names only the owner's id; it is wrapped as a "UserId" entry so that
    // sharedRootUserId can find it. Without an owner the root stays unset.
    if (!OVStringUtils::isNilOrEmpty(object->ownerUserID())) {
        record->sharedRoot_ =
            fnd::Value::Dictionary{{"UserId", fnd::Value(*object->ownerUserID())}};
    }
    record->sharedUserIDs_ = object->sharedUserIDs().value_or(std::vector<std::string>{});
    record->version_ = static_cast<int32_t>(object->version().value_or(0));
    return record;
}

std::shared_ptr<OVSyncAPIProfile> OVCProfileSyncRecord::apiObjectWithObject(
    const OVCProfileSyncRecord* record) {
    if (record == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<OVSyncAPIProfile>();
    object->setProfileID(record->profileId_);
    if (record->profile_) {
        // Uses the table's own profile encoder. If it gives no text, the object goes out without
        // profile JSON instead of failing.
        fnd::PropertyValue text = profile_record_detail::profileText(
            fnd::PropertyValue(fnd::ObjectPtr(record->profile_)), *record);
        if (const std::string* json = text.value().string()) {
            object->setProfileJSONString(*json);
        }
    }
    // "EMPTY" is a value here: it is sent as the uid.
    if (record->backupUID_ && !record->backupUID_->empty()) {
        object->setEncryptedBackupUID(
            std::make_shared<OVSyncAPIEncryptedUID>(record->backupUID_, record->backupKeyId_));
    }
    object->setLastReceivedObjectServerModificationDate(
        record->lastReceivedObjectServerModificationDate_);
    object->setLocalModificationDate(record->localModificationDate_);
    object->setLocalRestoreDate(record->localRestoreDate_);
    object->setSyncAction(static_cast<int64_t>(record->syncAction_));
    object->setVersion(record->version_);
    object->setServerModificationDate(record->serverModificationDate_);
    object->setSharedUserIDs(record->sharedUserIDs_);
    // The counterpart of the wrapping in initWithAPIObject: the owner's id is unwrapped again, and
    // is none when the root names no owner.
    object->setOwnerUserID(record->sharedRootUserId());
    return object;
}

// Keeps what the profile does not determine, such as the server date, version, sharing and journal
// mark. A null profile changes nothing, not even the action.
void OVCProfileSyncRecord::updateWithProfile(const std::shared_ptr<UserAccount>& profile,
                                             uint64_t action) {
    if (!profile) {
        return;
    }
    // Both dates are settled before any field is overwritten, because each is compared with the
    // stored one. With 5730 stored and 5000 in the profile, the result is 5730, so losing the
    // milliseconds does not look like a change.
    const int64_t restored = correctedMillisecondsInDateIfNeeded(
        syncStoreMillisecondsOfDate(profile->dateDownloadFile()), localRestoreDate_);
    const int64_t modified = correctedMillisecondsInDateIfNeeded(
        syncStoreMillisecondsOfDate(profile->dateLastChangeAccount()), localModificationDate_);
    // Must run before localRestoreDate_ is assigned below. With 5730 stored, a profile date of
    // 5000 is corrected to 5730 and the backup stays; 6000 is greater, so the backup is marked
    // stale.
    if (action == Sync::kActionDelete || restored > localRestoreDate_) {
        backupUID_ = OVStringUtils::emptyValue();
    }
    profile_ = profile;
    profileId_ = profile->primaryKey();
    syncAction_ = action;
    localRestoreDate_ = restored;
    localModificationDate_ = modified;
    sourceID_ = profile->sourceID();
}

int64_t OVCProfileSyncRecord::correctedMillisecondsInDateIfNeeded(int64_t a, int64_t b) {
    // Examples: a=5000, b=5730 gives 5730, as both lie in second 5. a=5730, b=5000 gives 5730,
    // since b is earlier. a=5000, b=6000 gives 5000, since the seconds differ.
    return (a / 1000 == b / 1000 && b >= a) ? b : a;
}

namespace profile_record_detail {

// Reduces the difference to its sign instead of casting it to int: a gap of 4294967296 ms, about
// 50 days, would be cut to 0 in 32 bits and read as equal.
int signOf(int64_t difference) {
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

}  // namespace profile_record_detail

// The order of the two records matters, as only the receiver's date is corrected: 5000 against
// 5730 gives 0, but 5730 against 5000 gives 1.
int OVCProfileSyncRecord::compareByLocalRestoreDate(const OVCProfileSyncRecord& other) const {
    const int64_t corrected =
        correctedMillisecondsInDateIfNeeded(localRestoreDate_, other.localRestoreDate_);
    return profile_record_detail::signOf(corrected - other.localRestoreDate_);
}

int OVCProfileSyncRecord::compareByLocalModificationDate(const OVCProfileSyncRecord& other) const {
    const int64_t corrected =
        correctedMillisecondsInDateIfNeeded(localModificationDate_, other.localModificationDate_);
    return profile_record_detail::signOf(corrected - other.localModificationDate_);
}

// The restore date outranks the modification date: a record restored earlier but modified later
// still compares as -1. Modification dates decide only when the restore dates count as equal.
int OVCProfileSyncRecord::compareByDates(const OVCProfileSyncRecord& other) const {
    const int byRestore = compareByLocalRestoreDate(other);
    return byRestore != 0 ? byRestore : compareByLocalModificationDate(other);
}

// None when there is no root, no "UserId" entry, or an entry that is not a string, so callers need
// not check the dictionary's shape.
std::optional<std::string> OVCProfileSyncRecord::sharedRootUserId() const {
    if (!sharedRoot_) {
        return std::nullopt;
    }
    auto found = sharedRoot_->find("UserId");
    if (found == sharedRoot_->end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

std::optional<std::string> OVCProfileSyncRecord::pageIdentifierText() const {
    if (!nextItemsPageIdentifier_) {
        return std::nullopt;
    }
    return nextItemsPageIdentifier_->stringRepresentation();
}

// Absent text clears the mark. Together with pageIdentifierText this forms the round trip through
// the table's text column.
void OVCProfileSyncRecord::setPageIdentifierText(std::optional<std::string> text) {
    nextItemsPageIdentifier_ =
        text ? SyncItemsPageIdentifier::initWithStringRepresentation(*text) : std::nullopt;
}

fnd::Value::Array OVCProfileSyncRecord::sharedUserIDsArray() const {
    fnd::Value::Array ids;
    for (const std::string& id : sharedUserIDs_) {
        ids.emplace_back(id);
    }
    return ids;
}

void OVCProfileSyncRecord::setSharedUserIDsArray(fnd::Value::Array ids) {
    // Replaces the list rather than adding to it. Entries that are not strings are dropped without
    // failing the rest.
    sharedUserIDs_.clear();
    for (const fnd::Value& id : ids) {
        if (const std::string* text = id.string()) {
            sharedUserIDs_.push_back(*text);
        }
    }
}

// One row per profile id, the only key column. A newly stored property needs a column here, an
// entry in classSQLiteMapping and a registration in ORV_CLASS.
std::shared_ptr<const OVSQLiteTableDefinition> OVCProfileSyncRecord::classSQLiteTable() {
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        auto definition = std::make_shared<OVSQLiteTableDefinition>("profile");
        definition->addColumn(syncStoreColumn("userId", OVSQLiteColumnTypeText));
        definition->addColumn(
            syncStoreColumn("profileId", OVSQLiteColumnTypeText,
                            OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey));
        definition->addColumn(syncStoreColumn("syncAction", OVSQLiteColumnTypeInteger));
        for (const char* text : {"profile", "backupUID", "backupKeyId", "backupDownloadURL"}) {
            definition->addColumn(syncStoreColumn(text, OVSQLiteColumnTypeText));
        }
        for (const char* date :
             {"localRestoreDate", "localModificationDate", "serverModificationDate"}) {
            definition->addColumn(syncStoreColumn(date, OVSQLiteColumnTypeInteger));
        }
        definition->addColumn(syncStoreColumn("sharedRoot", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("version", OVSQLiteColumnTypeInteger));
        definition->addColumn(
            syncStoreColumn("lastReceivedObjectServerModificationDate", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("sourceID", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("nextItemsPageIdentifier", OVSQLiteColumnTypeText));
        definition->addColumn(
            syncStoreColumn("lastSentLocalModificationDate", OVSQLiteColumnTypeInteger));
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCProfileSyncRecord::classSQLiteMapping() {
    using namespace profile_record_detail;
    static const std::shared_ptr<const OVMapping> mapping = [] {
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        // These go to columns of the same name with no conversion. The three added below need one,
        // because their column holds text for a value of another kind.
        built->addAttributesFromArray({"userId", "profileId", "syncAction", "backupUID",
                                       "backupKeyId", "backupDownloadURL", "localRestoreDate",
                                       "localModificationDate", "serverModificationDate", "version",
                                       "lastReceivedObjectServerModificationDate", "sourceID",
                                       "lastSentLocalModificationDate"});
        built->addAttribute(OVMappingAttribute::mappingOfProperty("profile", "profile",
                                                                  profileOfText, profileText));
        built->addAttribute(OVMappingAttribute::mappingOfProperty(
            "sharedRoot", "sharedRoot", sharedRootOfText, sharedRootText));
        built->addAttribute(OVMappingAttribute::mappingOfProperty(
            "nextItemsPageIdentifier", "nextItemsPageIdentifier", pageMarkOfText, {}));
        return built;
    }();
    return mapping;
}

// Differs from the table mapping in its capitalised keys and in having some properties that travel
// one way only. Each call builds a new mapping, which the caller may change without affecting
// others.
std::shared_ptr<OVMapping> OVCProfileSyncRecord::classDefaultMapping() {
    using namespace profile_record_detail;
    auto mapping = OVMapping::mappingWithObjectClass(&registerClassInfo());
    for (const char* property : {"userId", "profileId", "localModificationDate", "version",
                                 "syncAction", "localRestoreDate", "serverModificationDate"}) {
        mapping->addAttributeWithProperty(property, capitalised(property));
    }
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "backupUID", "BackupUID",
        [](const fnd::PropertyValue& value, const fnd::Value&) -> fnd::PropertyValue {
            // The placeholder for a stale backup and an empty string both read as no uid, so a
            // record read in this form never carries the placeholder as if it named a file.
            const std::string* text = value.value().string();
            if (text == nullptr || OVStringUtils::isEmptyValue(*text) || text->empty()) {
                return {};
            }
            return value;
        },
        [](const fnd::PropertyValue& value, const fnd::Object&) -> fnd::PropertyValue {
            const std::string* text = value.value().string();
            // The reverse of the reader: a missing or empty uid is written as the placeholder, so
            // the key always carries a non-empty statement about the backup.
            if (text == nullptr || text->empty()) {
                return fnd::Value(OVStringUtils::emptyValue());
            }
            return value;
        }));
    mapping->addAttribute(
        OVMappingAttribute::mappingOfProperty("profile", "Profile", profileOfText, profileText));
    // The root, the shared users and the download URL are accepted when read but never written in
    // this form.
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty("sharedRoot", "SharedRoot",
                                                                sharedRootOfText, nothingWritten));
    mapping->addAttribute(
        OVMappingAttribute::mappingOfProperty("sharedUserIDs", "SharedUsers", {}, nothingWritten));
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "backupDownloadURL", "BackupDownloadURL", {}, nothingWritten));
    // The opposite direction: these two marks are reported but not taken back, so a read through
    // this mapping does not bring in values for them.
    for (const char* writtenOnly :
         {"lastReceivedObjectServerModificationDate", "lastSentLocalModificationDate"}) {
        mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
            writtenOnly, capitalised(writtenOnly), nothingRead, {}));
    }
    return mapping;
}

}  // namespace orv
