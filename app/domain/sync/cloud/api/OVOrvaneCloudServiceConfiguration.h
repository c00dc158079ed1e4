#pragma once

#include <memory>
#include <string>

#include "platform/aws/Region.h"

namespace orv {

// The settings the cloud service stack is built from: the "AWS_" keys, read from the app-wide
// settings first and then from the information list, so that two instances on one machine
// differ only in their settings. A missing key gives an empty field; nothing is checked here.
class OVOrvaneCloudServiceConfiguration {
public:
    static constexpr const char* kRegionKey = "AWS_REGION";
    static constexpr const char* kIdentityPoolIdKey = "AWS_IDENTITY_POOL_ID";
    static constexpr const char* kUserPoolIdKey = "AWS_USER_POOL_ID";
    static constexpr const char* kUserPoolAppClientIdKey = "AWS_USER_POOL_APP_CLIENT_ID";
    static constexpr const char* kUserPoolAppClientSecretKey = "AWS_USER_POOL_APP_CLIENT_SECRET";
    static constexpr const char* kEndpointURLKey = "AWS_ENDPOINT_URL";
    static constexpr const char* kPinpointAppIdKey = "AWS_PINPOINT_APP_ID";

    static std::shared_ptr<OVOrvaneCloudServiceConfiguration> defaultServerConfiguration();

    OVOrvaneCloudServiceConfiguration(aws::RegionType identityPoolRegion,
                                      std::string identityPoolId,
                                      aws::RegionType userPoolRegion, std::string userPoolId,
                                      std::string clientId, std::string clientSecret,
                                      aws::RegionType endpointRegion, std::string endpointURL,
                                      std::string pinpointAppId);

    aws::RegionType identityPoolRegion() const { return identityPoolRegion_; }
    const std::string& identityPoolId() const { return identityPoolId_; }
    aws::RegionType userPoolRegion() const { return userPoolRegion_; }
    const std::string& userPoolId() const { return userPoolId_; }
    const std::string& userPoolAppClientId() const { return userPoolAppClientId_; }
    const std::string& userPoolAppClientSecret() const { return userPoolAppClientSecret_; }
    aws::RegionType endpointRegion() const { return endpointRegion_; }
    const std::string& endpointURL() const { return endpointURL_; }
    const std::string& pinpointAppId() const { return pinpointAppId_; }

    bool operator==(const OVOrvaneCloudServiceConfiguration&) const = default;

private:
    aws::RegionType identityPoolRegion_;
    std::string identityPoolId_;
    aws::RegionType userPoolRegion_;
    std::string userPoolId_;
    std::string userPoolAppClientId_;
    std::string userPoolAppClientSecret_;
    aws::RegionType endpointRegion_;
    std::string endpointURL_;
    std::string pinpointAppId_;
};

}  // namespace orv
