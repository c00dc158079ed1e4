/*
 * Maps a changed object to and from JSON by walking two field tables, one for texts and one for
 * numbers. The fields with rules of their own, the version, the empty object text and the file
 * objects, are handled after the tables in both directions.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIObject.h"

#include <array>

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"
#include "app/domain/sync/cloud/api/OVSyncAPIJSONFields.h"

namespace orv {

using sync_api_json::Direction;

// A struct of its own because the tables need pointers to private members; the class names it as a
// friend.
struct OVSyncAPIObjectFields {
    using Text = sync_api_json::TextField<OVSyncAPIObject>;
    // The array size has to match the list: with fewer entries the rest would have a null key and
    // a null member pointer, which readFields and writeFields would then use.
    static const std::array<Text, 8>& texts() {
        static const std::array<Text, 8> fields{{
            {"ObjectUID", &OVSyncAPIObject::objectUID_},
            {"ProfileId", &OVSyncAPIObject::profileID_},
            {"DataType", &OVSyncAPIObject::dataType_},
            {"ObjectId", &OVSyncAPIObject::objectID_},
            {"Object", &OVSyncAPIObject::objectJSONString_},
            {"LastModifiedUserId", &OVSyncAPIObject::lastModifiedUserID_, Direction::ReadOnly},
            {"LastModifiedUserName", &OVSyncAPIObject::lastModifiedUserName_, Direction::ReadOnly},
            {"LastModifiedDeviceId", &OVSyncAPIObject::lastModifiedDeviceID_, Direction::ReadOnly},
        }};
        return fields;
    }
    using Number = sync_api_json::NumberField<OVSyncAPIObject>;
    static const std::array<Number, 5>& numbers() {
        static const std::array<Number, 5> fields{{
            {"LocalModificationDate", &OVSyncAPIObject::localModificationDate_},
            {"LocalRestoreDate", &OVSyncAPIObject::localRestoreDate_},
            {"SyncAction", &OVSyncAPIObject::syncAction_},
            {"Version", &OVSyncAPIObject::version_},
            {"ServerModificationDate", &OVSyncAPIObject::serverModificationDate_,
             Direction::ReadOnly},
        }};
        return fields;
    }
};

void OVSyncAPIObject::initWithJSON(const OVJSON& json) {
    sync_api_json::readFields(*this, json, OVSyncAPIObjectFields::texts());
    sync_api_json::readFields(*this, json, OVSyncAPIObjectFields::numbers());
    // Covers a missing version and one of the wrong type: "Version":"2" is a text, reads as none
    // and becomes 1.
    if (!version_) {
        version_ = 1;
    }
    encryptedDataUID_ = OVSyncAPIEncryptedUID::forKey(json, "EncryptedDataUID");
    encryptedDataDownloadURL_ =
        OVSyncAPIEncryptedDownloadURL::forKey(json, "EncryptedDataDownloadURL");
}

std::shared_ptr<OVJSON> OVSyncAPIObject::json() const {
    auto json = std::make_shared<OVJSON>();
    sync_api_json::writeFields(*this, *json, OVSyncAPIObjectFields::texts());
    sync_api_json::writeFields(*this, *json, OVSyncAPIObjectFields::numbers());
    // Has to follow writeFields, which has already handled "Object" from the table; this replaces
    // it. Reading does not undo the marker, so it comes back as an ordinary text.
    if (!objectJSONString_ || objectJSONString_->empty()) {
        json->setString(OVStringUtils::emptyValue(), "Object");
    }
    // Sets the version again after the table, for an object that was built by setters and never
    // had one.
    sync_api_json::setInteger(*json, version_.value_or(1), "Version");
    OVSyncAPIEncryptedUID::setForKey(*json, encryptedDataUID_, "EncryptedDataUID");
    return json;
}

}  // namespace orv
