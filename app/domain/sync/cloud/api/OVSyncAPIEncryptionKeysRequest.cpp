/*
 * Turns a list of profile ids into the request's body and the reply's payload, keyed by those ids,
 * into a map of keys.
 */
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKeysRequest.h"

#include "app/core/foundation/mapping/OVJSON.h"
#include "app/domain/sync/cloud/api/OVSyncAPIEncryptionKey.h"

namespace orv {

fnd::Value::Dictionary OVSyncAPIEncryptionKeysRequest::parameters() const {
    fnd::Value::Array ids;
    for (const std::string& id : profileIds_) {
        ids.emplace_back(id);
    }
    return {{"ProfileIds", fnd::Value(std::move(ids))}};
}

OVAPIResponseClass OVSyncAPIEncryptionKeysRequest::responseClass() const {
    return responseClassOf<OVSyncAPIEncryptionKeysResponse>();
}

void OVSyncAPIEncryptionKeysResponse::initWithJSON(const std::shared_ptr<OVJSON>& json) {
    // Cleared before the early return below, so a failed reply leaves an empty map and not the
    // keys of an earlier one.
    encryptionKeysByProfileId_.clear();
    OVAPIResponse::initWithJSON(json);
    if (isFailed() || status() != 0 || !responseJSON()) {
        return;
    }
    for (const std::string& profileId : responseJSON()->allKeys()) {
        // Members that give no object are skipped, so the map holds no null keys.
        if (auto key = responseJSON()->objectOfClass<OVSyncAPIEncryptionKey>(profileId)) {
            encryptionKeysByProfileId_.emplace(profileId, std::move(key));
        }
    }
}

}  // namespace orv
