/*
 * Carries one ledger change between the local journal, the server's interface objects and the
 * table of parked objects. A push goes from newWithSync() to apiObjectWithObject(); a pull goes
 * from initWithAPIObject() to sync(), with a stay in the table through the SQLite mapping where
 * needed. The model object travels as JSON text, and objectOfJSONText() and jsonTextOfObject()
 * convert it for all these paths. Decoding needs the record's data type, since the text alone does
 * not tell which class to make.
 */
#include "app/domain/sync/cloud/store/OVCObjectSyncRecord.h"

#include <cctype>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVJSONMappingProtocol.h"
#include "app/core/foundation/mapping/OVMapper.h"
#include "app/core/foundation/mapping/OVJSONSerialization.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/core/journal/SyncLogic.h"
#include "app/core/model/Object.h"
#include "app/core/model/Sync.h"
#include "app/core/model/Transaction.h"
#include "app/core/storage/OnlineImportIdConverter.h"
#include "app/domain/banking/core/OVSaltEdgeImportIdConverter.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"
#include "platform/foundation/KeyValueCoding.h"
#include "app/domain/sync/cloud/store/OVCSyncDates.h"

namespace orv {

// The mappings below refer to these properties by name, so a renamed property has to be renamed
// there too. receivedObjectText_ is not registered: it reaches a row only as the content of
// "object", through objectText().
ORV_CLASS(OVCObjectSyncRecord, fnd::Object) {
    p.add("userId", &OVCObjectSyncRecord::userId_);
    p.add("objectUID", &OVCObjectSyncRecord::objectUID_);
    p.add("profileId", &OVCObjectSyncRecord::profileId_);
    p.add("objectId", &OVCObjectSyncRecord::objectId_);
    p.add("serverModificationDate", &OVCObjectSyncRecord::serverModificationDate_);
    p.add("localRestoreDate", &OVCObjectSyncRecord::localRestoreDate_);
    p.add("dataType", &OVCObjectSyncRecord::dataType_);
    p.add("syncAction", &OVCObjectSyncRecord::syncAction_);
    p.add("version", &OVCObjectSyncRecord::version_);
    p.add("dataUID", &OVCObjectSyncRecord::dataUID_);
    p.add("dataDownloadURL", &OVCObjectSyncRecord::dataDownloadURL_);
    p.add("dataKeyId", &OVCObjectSyncRecord::dataKeyId_);
    p.add("dataKeyData", &OVCObjectSyncRecord::dataKeyData_);
    p.add("dataKeyMD5", &OVCObjectSyncRecord::dataKeyMD5_);
    p.add("localModificationDate", &OVCObjectSyncRecord::localModificationDate_);
    p.add("object", &OVCObjectSyncRecord::object_);
    p.add("lastModifiedUserId", &OVCObjectSyncRecord::lastModifiedUserId_);
    p.add("lastModifiedUserName", &OVCObjectSyncRecord::lastModifiedUserName_);
    p.add("lastModifiedDeviceId", &OVCObjectSyncRecord::lastModifiedDeviceId_);
}

std::string OVCObjectSyncRecord::objectUIDFor(const std::string& profileID,
                                              const std::string& dataType,
                                              const std::string& objectID) {
    return profileID + "." + dataType + "." + objectID;
}

std::shared_ptr<OVCObjectSyncRecord> OVCObjectSyncRecord::newWithSync(const Sync& sync,
                                                                      const std::string& profileID,
                                                                      int64_t localRestoreDate) {
    auto record = std::make_shared<OVCObjectSyncRecord>();
    record->profileId_ = profileID;
    record->localRestoreDate_ = localRestoreDate;
    record->objectId_ = sync.itemId();
    record->syncAction_ = sync.action();
    // The journal table name serves as the data type, from which objectOfJSONText() later finds
    // the model class.
    record->dataType_ = sync.tableName();
    record->localModificationDate_ = syncStoreMillisecondsOfDate(sync.systemDate());
    record->object_ = sync.object();
    // This marker is not an empty string, so apiObjectWithObject() sends it as the file's uid; a
    // record whose dataUID_ is unset sends no uid at all.
    record->dataUID_ = OVStringUtils::emptyValue();
    record->objectUID_ = objectUIDFor(profileID, sync.tableName(), sync.itemId());
    record->version_ = kCurrentVersion;
    return record;
}

std::shared_ptr<OVCObjectSyncRecord> OVCObjectSyncRecord::initWithAPIObject(
    const OVSyncAPIObject* object) {
    if (object == nullptr) {
        return nullptr;
    }
    auto record = std::make_shared<OVCObjectSyncRecord>();
    record->objectUID_ = object->objectUID();
    record->profileId_ = object->profileID();
    record->objectId_ = object->objectID();
    // A date the server leaves out becomes 0 and so compares as older than any date after 1970.
    record->serverModificationDate_ = object->serverModificationDate().value_or(0);
    record->localRestoreDate_ = object->localRestoreDate().value_or(0);
    record->localModificationDate_ = object->localModificationDate().value_or(0);
    record->dataType_ = object->dataType();
    record->syncAction_ = static_cast<uint64_t>(object->syncAction().value_or(0));
    // A missing version becomes 0 and not kCurrentVersion, so the object counts as an old format:
    // its received text is not kept and its import id may be converted below.
    record->version_ = static_cast<int32_t>(object->version().value_or(0));
    // The uid and key id come in one part of the reply, the URL, key data and MD5 in another.
    // Either part may be absent, and its fields then stay unset.
    if (const auto& file = object->encryptedDataUID()) {
        record->dataUID_ = file->uid();
        record->dataKeyId_ = file->keyId();
    }
    if (const auto& download = object->encryptedDataDownloadURL()) {
        record->dataDownloadURL_ = download->url();
        record->dataKeyData_ = download->keyData();
        record->dataKeyMD5_ = download->keyMD5();
    }
    record->lastModifiedUserId_ = object->lastModifiedUserID();
    record->lastModifiedUserName_ = object->lastModifiedUserName();
    record->lastModifiedDeviceId_ = object->lastModifiedDeviceID();
    if (object->objectJSONString()) {
        // dataType_ has to be set by now, because it selects the class that decodes the text.
        record->object_ =
            objectOfJSONText(fnd::Value(*object->objectJSONString()), record->dataType_);
        // The upgrade of an old format may change the object: its text is then written anew.
        if (record->object_ && record->version_ > 1) {
            record->receivedObjectText_ = object->objectJSONString();
        }
    }
    // Comes last because it reads the version, object, profile id and data type set above, and may
    // replace the object id and uid.
    record->upgradeImportIdIfNeeded(OVSaltEdgeImportIdConverter());
    return record;
}

std::shared_ptr<OVSyncAPIObject> OVCObjectSyncRecord::apiObjectWithObject(
    const OVCObjectSyncRecord* record) {
    if (record == nullptr) {
        return nullptr;
    }
    auto object = std::make_shared<OVSyncAPIObject>();
    // The server modification date, the user id and the last-modified fields are not copied into
    // the pushed object.
    object->setObjectUID(record->objectUID_);
    object->setProfileID(record->profileId_);
    object->setDataType(record->dataType_);
    object->setObjectID(record->objectId_);
    object->setLocalModificationDate(record->localModificationDate_);
    object->setLocalRestoreDate(record->localRestoreDate_);
    // Without an object the field stays unset, whereas the table's object column gets "{}" in that
    // case. The text is written from the object here; the received text is used only by the
    // mappings.
    if (record->object_) {
        object->setObjectJSONString(jsonTextOfObject(record->object_));
    }
    // "EMPTY" is a value here: it is sent as the uid.
    if (record->dataUID_ && !record->dataUID_->empty()) {
        object->setEncryptedDataUID(
            std::make_shared<OVSyncAPIEncryptedUID>(record->dataUID_, record->dataKeyId_));
    }
    object->setSyncAction(static_cast<int64_t>(record->syncAction_));
    object->setVersion(record->version_);
    return object;
}

void OVCObjectSyncRecord::upgradeImportIdIfNeeded(const OnlineImportIdConverter& converter) {
    if (version_ > 1 || !object_) {
        return;
    }
    if (auto transaction = std::dynamic_pointer_cast<Transaction>(object_)) {
        // Only the transaction's own property changes here. The record's object id and uid stay as
        // they are, unlike for a category below.
        const auto& importId = transaction->importId();
        if (importId && converter.needsConvertImportId(*importId)) {
            transaction->setImportId(converter.convertImportId(*importId));
        }
        return;
    }
    // The class is tested by its registered name and its key reached through key-value coding, so
    // this code needs no header of that class.
    if (!object_->isKindOf("OBCategoryObject")) {
        return;
    }
    // A bank category is keyed by the import id of its transaction.
    auto key = fnd::valueForKey(*object_, "primaryKey");
    const std::string* text = key && key->isValue() ? key->value().string() : nullptr;
    if (text == nullptr || !converter.needsConvertImportId(*text)) {
        return;
    }
    // The object's key, the object id and the uid have to change together, as the uid contains the
    // id: with profile "p1", data type "t" and converted key "c9" the uid becomes "p1.t.c9".
    const std::string converted = converter.convertImportId(*text);
    fnd::setValueForKey(*object_, "primaryKey", fnd::Value(converted));
    objectId_ = converted;
    objectUID_ = objectUIDFor(profileId_.value_or(""), dataType_.value_or(""), converted);
}

std::shared_ptr<Sync> OVCObjectSyncRecord::sync() const {
    auto entry = std::make_shared<Sync>();
    entry->setItemId(objectId_.value_or(""));
    entry->setAction(syncAction_);
    entry->setTableName(dataType_.value_or(""));
    entry->setSystemDate(syncStoreDateOfMilliseconds(localModificationDate_));
    // The cast passes on the record's own object, not a copy, and gives null when the object is
    // not a BaseObject.
    entry->setObject(std::dynamic_pointer_cast<BaseObject>(object_));
    return entry;
}

namespace object_record_detail {

// Works on the 64-bit difference and returns only its sign, because the difference itself may not
// fit an int: 30 days are 2,592,000,000 milliseconds, above the 32-bit limit of 2,147,483,647.
int signOf(int64_t difference) {
    return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}

// Turns "profileId" into "ProfileId", changing the first character only. The name must not be
// empty. The cast to unsigned char is needed because toupper() is undefined for most negative char
// values.
std::string capitalised(std::string property) {
    property[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(property[0])));
    return property;
}

// Reads a neighbouring entry of the row or dictionary being mapped. A representation that is no
// dictionary, a missing key and an entry that is no string all give none.
std::optional<std::string> textIn(const fnd::Value& representation, const char* key) {
    const fnd::Value::Dictionary* entries = representation.dictionary();
    if (entries == nullptr) {
        return std::nullopt;
    }
    auto found = entries->find(key);
    if (found == entries->end() || !found->second.isString()) {
        return std::nullopt;
    }
    return *found->second.string();
}

// Writes the "object" entry for both mappings. A value that holds no object is passed on as null,
// which jsonTextOfObject() turns into "{}".
fnd::PropertyValue objectText(const fnd::PropertyValue& value, const fnd::Object& owner) {
    // A received object not changed since it was read keeps the text it came in.
    const auto* record = dynamic_cast<const OVCObjectSyncRecord*>(&owner);
    if (record && record->receivedObjectText() && value.isObject() &&
        value.object() == record->object()) {
        // The test above compares pointers, not contents. Code that changes the object in place
        // has to call setObject(), even with the same pointer, so that the old text is dropped and
        // the change is written.
        return fnd::PropertyValue(fnd::Value(*record->receivedObjectText()));
    }
    auto text = OVCObjectSyncRecord::jsonTextOfObject(value.isObject() ? value.object() : nullptr);
    return text ? fnd::PropertyValue(fnd::Value(*text)) : fnd::PropertyValue();
}

fnd::PropertyValue nothingWritten(const fnd::PropertyValue&, const fnd::Object&) {
    return {};
}

}  // namespace object_record_detail

int OVCObjectSyncRecord::compareByLocalRestoreDate(const OVCObjectSyncRecord& other) const {
    return object_record_detail::signOf(localRestoreDate_ - other.localRestoreDate_);
}

int OVCObjectSyncRecord::compareByLocalModificationDate(const OVCObjectSyncRecord& other) const {
    return object_record_detail::signOf(localModificationDate_ - other.localModificationDate_);
}

int OVCObjectSyncRecord::compareByDates(const OVCObjectSyncRecord& other) const {
    // The modification dates count only on equal restore dates: restore 200 against 100 gives 1,
    // even when the receiver's modification date is the older one.
    const int byRestore = compareByLocalRestoreDate(other);
    return byRestore != 0 ? byRestore : compareByLocalModificationDate(other);
}

fnd::ObjectPtr OVCObjectSyncRecord::objectOfJSONText(const fnd::Value& text,
                                                     const std::optional<std::string>& dataType) {
    if (!text.isString() || !dataType) {
        return nullptr;
    }
    // Two lookups lead from the data type to the class: table name to class name, then class name
    // to the registered class. If either finds nothing, the result is null and the text is not
    // parsed.
    const std::optional<std::string> className = SyncLogic::classByTableName(*dataType);
    const fnd::ClassInfo* objectClass =
        className ? fnd::ClassRegistry::shared().classNamed(*className) : nullptr;
    if (objectClass == nullptr) {
        return nullptr;
    }
    // The object is read as the class's JSON mapping reads it (OVJSONStringToObjectTransformer),
    // with the model's creation defaults applied before the one fill instead of between two:
    // the defaults only set fields, so the keys the text holds replace them either way, and a
    // pull decodes thousands of these.
    const std::string& json = *text.string();
    // Tested before parsing, so that the marker for an empty value does not reach the parser,
    // whose failures are logged as errors.
    if (OVStringUtils::isEmptyValue(json)) {
        return nullptr;
    }
    auto parsed = OVJSONSerialization::JSONObjectWithString(json);
    if (!parsed) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(parsed.error()));
        return nullptr;
    }
    // Valid JSON of another kind, such as an array or a number, gives no object and, unlike a
    // parse failure, no log entry.
    if (!parsed->isDictionary()) {
        return nullptr;
    }
    fnd::ObjectPtr object = objectClass->makeObject();
    auto* mapped = dynamic_cast<OVJSONMappingProtocol*>(object.get());
    if (mapped == nullptr) {
        return nullptr;
    }
    // orv::Object is a model class, not the fnd::Object that the pointer holds. An object of a
    // class not derived from it is filled without creation defaults.
    if (auto* record = dynamic_cast<orv::Object*>(object.get())) {
        record->applyCreationDefaults();
    }
    OVMapper::fillObject(*object, *parsed, mapped->jsonObjectMapping());
    // Runs after the fill and gets the whole parsed dictionary, so the class can take keys that
    // its mapping does not cover.
    mapped->readExtraJSONKeys(*parsed);
    return object;
}

std::optional<std::string> OVCObjectSyncRecord::jsonTextOfObject(const fnd::ObjectPtr& object) {
    // The empty dictionary remains when the pointer is null, when the class has no JSON form and
    // when jsonObject() returns null; each of these gives "{}".
    fnd::Value json(fnd::Value::Dictionary{});
    if (const auto* mapped = dynamic_cast<const OVJSONMappingProtocol*>(object.get())) {
        fnd::Value written = mapped->jsonObject();
        if (!written.isNull()) {
            json = std::move(written);
        }
    }
    auto text = OVJSONSerialization::stringWithJSONObject(json);
    if (!text) {
        OV_LOG_ERROR(GeneralErrors::descriptionOfError(text.error()));
        return std::nullopt;
    }
    return *text;
}

std::shared_ptr<const OVSQLiteTableDefinition> OVCObjectSyncRecord::classSQLiteTable() {
    static const std::shared_ptr<const OVSQLiteTableDefinition> table = [] {
        auto definition = std::make_shared<OVSQLiteTableDefinition>("object");
        definition->addColumn(syncStoreColumn("userId", OVSQLiteColumnTypeText));
        // The uid alone is the key, so an object has at most one row. As it includes the profile
        // id and data type, equal object ids in two profiles or two tables do not collide.
        definition->addColumn(
            syncStoreColumn("objectUID", OVSQLiteColumnTypeText,
                            OVSQLiteColumnAttributeNotNull | OVSQLiteColumnAttributePrimaryKey));
        definition->addColumn(syncStoreColumn("profileId", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("objectId", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("serverModificationDate", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("localRestoreDate", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("dataType", OVSQLiteColumnTypeText));
        definition->addColumn(syncStoreColumn("syncAction", OVSQLiteColumnTypeInteger));
        definition->addColumn(syncStoreColumn("version", OVSQLiteColumnTypeInteger));
        // dataKeyData and dataKeyMD5 have no column and no entry in either mapping, so a record
        // read back from its row has neither.
        for (const char* text : {"dataUID", "dataKeyId", "dataDownloadURL"}) {
            definition->addColumn(syncStoreColumn(text, OVSQLiteColumnTypeText));
        }
        definition->addColumn(syncStoreColumn("localModificationDate", OVSQLiteColumnTypeInteger));
        for (const char* text :
             {"object", "lastModifiedUserId", "lastModifiedUserName", "lastModifiedDeviceId"}) {
            definition->addColumn(syncStoreColumn(text, OVSQLiteColumnTypeText));
        }
        return definition;
    }();
    return table;
}

std::shared_ptr<const OVMapping> OVCObjectSyncRecord::classSQLiteMapping() {
    static const std::shared_ptr<const OVMapping> mapping = [] {
        auto built = OVMapping::mappingWithObjectClass(&registerClassInfo());
        built->addAttributesFromArray({"userId", "objectUID", "profileId", "objectId",
                                       "serverModificationDate", "localRestoreDate", "dataType",
                                       "syncAction", "version", "dataUID", "dataKeyId",
                                       "dataDownloadURL", "localModificationDate",
                                       "lastModifiedUserId", "lastModifiedUserName",
                                       "lastModifiedDeviceId"});
        // "object" is kept out of the plain list above because its column holds text while the
        // property holds a model object, so it needs a conversion each way.
        built->addAttribute(OVMappingAttribute::mappingOfProperty(
            "object", "object",
            [](const fnd::PropertyValue& value,
               const fnd::Value& representation) -> fnd::PropertyValue {
                // The data type is taken from the row itself and not from the record being filled,
                // so the result does not depend on the order in which the attributes are read.
                return objectOfJSONText(value.value(),
                                        object_record_detail::textIn(representation, "dataType"));
            },
            object_record_detail::objectText));
        return built;
    }();
    return mapping;
}

std::shared_ptr<OVMapping> OVCObjectSyncRecord::classDefaultMapping() {
    using namespace object_record_detail;
    // Unlike the table and the SQLite mapping, this one is built anew on each call and returned
    // non-const, so a caller can change its copy without affecting others.
    auto mapping = OVMapping::mappingWithObjectClass(&registerClassInfo());
    for (const char* property :
         {"userId", "objectUID", "profileId", "objectId", "serverModificationDate",
          "localRestoreDate", "dataType", "syncAction", "version", "dataUID", "dataKeyId",
          "dataDownloadURL", "localModificationDate"}) {
        // The outside names differ from the property names only in the first letter:
        // "serverModificationDate" maps to "ServerModificationDate".
        mapping->addAttributeWithProperty(property, capitalised(property));
    }
    mapping->addAttribute(OVMappingAttribute::mappingOfProperty(
        "object", "Object",
        [](const fnd::PropertyValue& value,
           const fnd::Value& representation) -> fnd::PropertyValue {
            // The key is "DataType" here and "dataType" in the SQLite mapping, because each looks
            // it up under the names of its own representation.
            return objectOfJSONText(value.value(), textIn(representation, "DataType"));
        },
        objectText));
    for (const char* readOnly :
         {"lastModifiedUserId", "lastModifiedUserName", "lastModifiedDeviceId"}) {
        // The writer returns an empty value whatever the property holds, so these three can be
        // read through this mapping but their contents are not written out.
        mapping->addAttribute(OVMappingAttribute::mappingOfProperty(readOnly, capitalised(readOnly),
                                                                    {}, nothingWritten));
    }
    return mapping;
}

}  // namespace orv
