/*
 * Fills a key record from its JSON object and keeps the three texts as they come: the base64 is
 * not decoded here and the digest is not compared with the key.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"

namespace orv {

OVSyncAPIEncryptionKey::OVSyncAPIEncryptionKey(std::optional<std::string> keyId,
                                               std::optional<std::string> data,
                                               std::optional<std::string> md5)
    : keyId_(std::move(keyId)), data_(std::move(data)), md5_(std::move(md5)) {}

void OVSyncAPIEncryptionKey::initWithJSON(const OVJSON& json) {
    keyId_ = json.stringForKey("KeyId");
    data_ = json.stringForKey("KeyData");
    md5_ = json.stringForKey("KeyMD5");
}

}  // namespace orv
