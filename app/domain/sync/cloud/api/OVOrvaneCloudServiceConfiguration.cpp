/*
 * Reads the "AWS_" settings into a plain value object for the cloud service to build from. Each
 * call of defaultServerConfiguration() looks the keys up afresh, so its result reflects the
 * settings in force at that moment.
 */
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"

#include "platform/aws/ServiceConfiguration.h"

namespace orv {

std::shared_ptr<OVOrvaneCloudServiceConfiguration>
OVOrvaneCloudServiceConfiguration::defaultServerConfiguration() {
    auto value = [](const char* key) { return aws::CloudServices::value(key); };
    // One key serves the identity pool, the user pool and the endpoint alike; when it is missing,
    // all three regions are Unknown.
    const aws::RegionType region = aws::regionTypeFromString(value(kRegionKey));
    return std::make_shared<OVOrvaneCloudServiceConfiguration>(
        region, value(kIdentityPoolIdKey), region, value(kUserPoolIdKey),
        value(kUserPoolAppClientIdKey), value(kUserPoolAppClientSecretKey), region,
        value(kEndpointURLKey), value(kPinpointAppIdKey));
}

// Six of the nine arguments are strings, three of them side by side, so a swapped pair still
// compiles: keep to the order.
OVOrvaneCloudServiceConfiguration::OVOrvaneCloudServiceConfiguration(
    aws::RegionType identityPoolRegion, std::string identityPoolId,
    aws::RegionType userPoolRegion, std::string userPoolId, std::string clientId,
    std::string clientSecret, aws::RegionType endpointRegion, std::string endpointURL,
    std::string pinpointAppId)
    : identityPoolRegion_(identityPoolRegion),
      identityPoolId_(std::move(identityPoolId)),
      userPoolRegion_(userPoolRegion),
      userPoolId_(std::move(userPoolId)),
      userPoolAppClientId_(std::move(clientId)),
      userPoolAppClientSecret_(std::move(clientSecret)),
      endpointRegion_(endpointRegion),
      endpointURL_(std::move(endpointURL)),
      pinpointAppId_(std::move(pinpointAppId)) {}

}  // namespace orv
