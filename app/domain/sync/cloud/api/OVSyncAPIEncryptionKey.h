#pragma once

#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// A profile's file key as the interface hands it out: its id, the 32 key bytes as base64 and
// their MD5 digest as base64. Only read.
class OVSyncAPIEncryptionKey : public OVAPIObject {
public:
    OVSyncAPIEncryptionKey() = default;
    OVSyncAPIEncryptionKey(std::optional<std::string> keyId, std::optional<std::string> data,
                           std::optional<std::string> md5);

    // "KeyId", "KeyData", "KeyMD5".
    void initWithJSON(const OVJSON& json) override;

    const std::optional<std::string>& keyId() const { return keyId_; }
    const std::optional<std::string>& data() const { return data_; }
    const std::optional<std::string>& md5() const { return md5_; }

private:
    std::optional<std::string> keyId_;
    std::optional<std::string> data_;
    std::optional<std::string> md5_;
};

}  // namespace orv
