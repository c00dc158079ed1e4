#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

// The information-list keys of the cloud account, each case's raw value the key's text, in
// declaration order. Cases compare and hash as their raw values do (one case per value).
enum class AwsBundleKeys {
    s3Bucket,
    region,
    identityPoolId,
    userPoolId,
    appClientId,
    appClientSecret,
    endpointUrl,
    pinpointAppId,
    webDomain,
};

// Every case, in declaration order.
const std::array<AwsBundleKeys, 9>& allAwsBundleKeys();
// The key's text ("AWS_REGION" for `region`).
std::string_view rawValue(AwsBundleKeys key);
// The case whose raw value is exactly `text` (case matters), or none.
std::optional<AwsBundleKeys> awsBundleKeysFromRawValue(std::string_view text);

}  // namespace orv
