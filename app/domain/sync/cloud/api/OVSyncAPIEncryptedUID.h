#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// Where an encrypted file lies in the file store and which profile key encrypts it:
// {"UID", "KeyId"}.
class OVSyncAPIEncryptedUID : public OVAPIObject {
public:
    OVSyncAPIEncryptedUID() = default;
    OVSyncAPIEncryptedUID(std::optional<std::string> uid, std::optional<std::string> keyId);
    // None for an object without members (how the interface says "no file").
    static std::shared_ptr<OVSyncAPIEncryptedUID> withJSON(const OVJSON& json);
    // The object under `key` of `json` (none when absent, not an object or empty), and the
    // other direction: an absent object is written as {}.
    static std::shared_ptr<OVSyncAPIEncryptedUID> forKey(const OVJSON& json,
                                                         const std::string& key);
    static void setForKey(OVJSON& json, const std::shared_ptr<OVSyncAPIEncryptedUID>& value,
                          const std::string& key);

    void initWithJSON(const OVJSON& json) override;
    std::shared_ptr<OVJSON> json() const override;

    const std::optional<std::string>& uid() const { return uid_; }
    void setUid(std::optional<std::string> uid) { uid_ = std::move(uid); }
    const std::optional<std::string>& keyId() const { return keyId_; }
    void setKeyId(std::optional<std::string> keyId) { keyId_ = std::move(keyId); }

private:
    std::optional<std::string> uid_;
    std::optional<std::string> keyId_;
};

}  // namespace orv
