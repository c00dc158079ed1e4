/*
 * Builds the one analytic system it knows, type 0, and gives it a function that collects its
 * configuration from the shared cloud service. Other types yield null.
 */
#include "app/domain/privacy/analytics/OVAnalyticsSystemsFactory.h"

#include "app/domain/privacy/analytics/OVAWSAnalyticsSystem.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "platform/aws/CognitoCredentialsProvider.h"

namespace orv {

std::shared_ptr<AnalyticSystemProtocol> OVAnalyticsSystemsFactory::analyticsSystemWithType(
    int64_t type) {
    if (type != 0) {
        return nullptr;
    }
    // The cloud service is read when the system calls this function, not when the system is built.
    // If the service has no settings at that moment, app id and region keep their defaults, while
    // credentials and endpoint are still filled in.
    return std::make_shared<OVAWSAnalyticsSystem>([] {
        auto& service = OVOrvaneCloudService::sharedInstance();
        OVAWSAnalyticsSystemConfiguration configuration;
        if (const auto settings = service.configuration()) {
            configuration.pinpointAppId = settings->pinpointAppId();
            configuration.region = settings->endpointRegion();
        }
        configuration.credentialsProvider = service.credentialsProvider();
        configuration.endpoint = aws::PinpointService::cloudServicesEndpoint();
        return configuration;
    });
}

}  // namespace orv
