/*
 * Maps an encrypted file's reference to and from JSON, with "no file" held as a null pointer in
 * memory and as an empty object in JSON. Reading runs from forKey through withJSON to
 * initWithJSON, and writing from setForKey through json().
 */
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedUID.h"

namespace orv {

OVSyncAPIEncryptedUID::OVSyncAPIEncryptedUID(std::optional<std::string> uid,
                                             std::optional<std::string> keyId)
    : uid_(std::move(uid)), keyId_(std::move(keyId)) {}

std::shared_ptr<OVSyncAPIEncryptedUID> OVSyncAPIEncryptedUID::withJSON(const OVJSON& json) {
    // One member of whatever name is enough to get an object: {"UID":"u"} gives one with a uid and
    // no key id.
    if (json.allKeys().empty()) {
        return nullptr;
    }
    auto object = std::make_shared<OVSyncAPIEncryptedUID>();
    object->initWithJSON(json);
    return object;
}

std::shared_ptr<OVSyncAPIEncryptedUID> OVSyncAPIEncryptedUID::forKey(const OVJSON& json,
                                                                    const std::string& key) {
    const auto nested = json.jsonForKey(key);
    return nested ? withJSON(*nested) : nullptr;
}

void OVSyncAPIEncryptedUID::setForKey(OVJSON& json,
                                      const std::shared_ptr<OVSyncAPIEncryptedUID>& value,
                                      const std::string& key) {
    // The key is written in both cases, so a null value replaces what stood under it instead of
    // leaving it out.
    json.setObject(value ? fnd::Value(value->json()->jsonObject())
                         : fnd::Value(fnd::Value::Dictionary{}),
                   key);
}

void OVSyncAPIEncryptedUID::initWithJSON(const OVJSON& json) {
    uid_ = json.stringForKey("UID");
    keyId_ = json.stringForKey("KeyId");
}

std::shared_ptr<OVJSON> OVSyncAPIEncryptedUID::json() const {
    auto json = std::make_shared<OVJSON>();
    json->setString(uid_, "UID");
    json->setString(keyId_, "KeyId");
    return json;
}

}  // namespace orv
