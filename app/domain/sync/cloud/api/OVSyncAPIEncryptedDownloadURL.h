#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/domain/sync/cloud/api/OVAPIObject.h"

namespace orv {

// How to fetch an encrypted file: the address the server made for it and the customer key
// (base64) with its MD5 digest (base64) that the file store must send with the request.
// Only read.
class OVSyncAPIEncryptedDownloadURL : public OVAPIObject {
public:
    OVSyncAPIEncryptedDownloadURL() = default;
    OVSyncAPIEncryptedDownloadURL(std::optional<std::string> url, std::optional<std::string> keyData,
                                  std::optional<std::string> keyMD5);
    // None for an object without members.
    static std::shared_ptr<OVSyncAPIEncryptedDownloadURL> withJSON(const OVJSON& json);
    // The object under `key` of `json`: none when absent, not an object or empty.
    static std::shared_ptr<OVSyncAPIEncryptedDownloadURL> forKey(const OVJSON& json,
                                                                 const std::string& key);

    // "URL" (none when it is not a text), "KeyData", "KeyMD5".
    void initWithJSON(const OVJSON& json) override;

    const std::optional<std::string>& url() const { return url_; }
    const std::optional<std::string>& keyData() const { return keyData_; }
    const std::optional<std::string>& keyMD5() const { return keyMD5_; }

private:
    std::optional<std::string> url_;
    std::optional<std::string> keyData_;
    std::optional<std::string> keyMD5_;
};

}  // namespace orv
