/*
 * Reads an encrypted file's address and key texts from JSON: forKey() finds the nested object,
 * withJSON() turns an empty one into null, and initWithJSON() fills the fields.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptedDownloadURL.h"

namespace orv {

OVSyncAPIEncryptedDownloadURL::OVSyncAPIEncryptedDownloadURL(std::optional<std::string> url,
                                                             std::optional<std::string> keyData,
                                                             std::optional<std::string> keyMD5)
    : url_(std::move(url)), keyData_(std::move(keyData)), keyMD5_(std::move(keyMD5)) {}

std::shared_ptr<OVSyncAPIEncryptedDownloadURL> OVSyncAPIEncryptedDownloadURL::withJSON(
    const OVJSON& json) {
    // Only an object with no members gives null. With {"URL": 5} an object is made whose url() is
    // none, so callers must check each field.
    if (json.allKeys().empty()) {
        return nullptr;
    }
    auto object = std::make_shared<OVSyncAPIEncryptedDownloadURL>();
    object->initWithJSON(json);
    return object;
}

std::shared_ptr<OVSyncAPIEncryptedDownloadURL> OVSyncAPIEncryptedDownloadURL::forKey(
    const OVJSON& json, const std::string& key) {
    const auto nested = json.jsonForKey(key);
    return nested ? withJSON(*nested) : nullptr;
}

// Assigns all three fields, so a key missing from this JSON clears the value read before.
void OVSyncAPIEncryptedDownloadURL::initWithJSON(const OVJSON& json) {
    url_ = json.stringForKey("URL");
    keyData_ = json.stringForKey("KeyData");
    keyMD5_ = json.stringForKey("KeyMD5");
}

}  // namespace orv
