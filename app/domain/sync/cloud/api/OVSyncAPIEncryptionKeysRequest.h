/*
 * Declares the request for the profiles' file keys together with its reply. The request owns its
 * list of ids and names the reply class through responseClass(), and the reply fills its map in
 * initWithJSON.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/domain/sync/cloud/api/OVAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"

namespace orv {

// Enough here because the map holds shared pointers; code that looks into a key includes the key's
// own header.
class OVSyncAPIEncryptionKey;

// POST "/sync/encryption-keys" {"ProfileIds": [...]}: the file key of each profile.
class OVSyncAPIEncryptionKeysRequest : public OVAPIRequest {
public:
    explicit OVSyncAPIEncryptionKeysRequest(std::vector<std::string> profileIds)
        : profileIds_(std::move(profileIds)) {}

    std::string method() const override { return "POST"; }
    std::string resourcePath() const override { return "/sync/encryption-keys"; }
    fnd::Value::Dictionary parameters() const override;
    OVAPIResponseClass responseClass() const override;

    const std::vector<std::string>& profileIds() const { return profileIds_; }
    void setProfileIds(std::vector<std::string> profileIds) { profileIds_ = std::move(profileIds); }

private:
    std::vector<std::string> profileIds_;
};

// One key per profile id: every member of the reply's payload that is an object.
class OVSyncAPIEncryptionKeysResponse : public OVAPIResponse {
public:
    void initWithJSON(const std::shared_ptr<OVJSON>& json) override;

    const std::map<std::string, std::shared_ptr<OVSyncAPIEncryptionKey>>&
    encryptionKeysByProfileId() const {
        return encryptionKeysByProfileId_;
    }

private:
    // Empty until a successful reply has been read. A requested profile can be missing, so look
    // for the id before using at().
    std::map<std::string, std::shared_ptr<OVSyncAPIEncryptionKey>> encryptionKeysByProfileId_;
};

}  // namespace orv
