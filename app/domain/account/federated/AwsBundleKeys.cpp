/*
 * Maps the cloud account's keys to their texts by position in a table, and back by a linear search
 * over the cases.
 */
#include "app/domain/account/federated/AwsBundleKeys.h"

namespace orv {

namespace {

// Indexed by the enumerator's value, so the order has to match the enum: `region` is 1 and finds
// "AWS_REGION". A new case needs an entry here and in allAwsBundleKeys.
constexpr std::array<std::string_view, 9> kAwsBundleKeyTexts = {
    "AWS_S3_BUCKET",        "AWS_REGION",          "AWS_IDENTITY_POOL_ID",
    "AWS_USER_POOL_ID",     "AWS_USER_POOL_APP_CLIENT_ID", "AWS_USER_POOL_APP_CLIENT_SECRET",
    "AWS_ENDPOINT_URL",     "AWS_PINPOINT_APP_ID", "AWS_WEB_DOMAIN",
};

}  // namespace

const std::array<AwsBundleKeys, 9>& allAwsBundleKeys() {
    static const std::array<AwsBundleKeys, 9> cases = {
        AwsBundleKeys::s3Bucket,      AwsBundleKeys::region,          AwsBundleKeys::identityPoolId,
        AwsBundleKeys::userPoolId,    AwsBundleKeys::appClientId,     AwsBundleKeys::appClientSecret,
        AwsBundleKeys::endpointUrl,   AwsBundleKeys::pinpointAppId,   AwsBundleKeys::webDomain,
    };
    return cases;
}

// The index is not checked, so `key` must be a declared case.
std::string_view rawValue(AwsBundleKeys key) {
    return kAwsBundleKeyTexts[static_cast<size_t>(key)];
}

std::optional<AwsBundleKeys> awsBundleKeysFromRawValue(std::string_view text) {
    for (const auto key : allAwsBundleKeys()) {
        if (rawValue(key) == text) return key;
    }
    return std::nullopt;
}

}  // namespace orv
