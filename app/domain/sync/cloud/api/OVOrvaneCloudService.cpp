/*
 * Builds the AWS clients from one configuration and hands them out as shared pointers under a
 * mutex. The constructor and reload() both call build(), which fills a local Stack and leaves the
 * members alone; the caller then moves the parts in. The order inside build() follows the
 * dependencies: user pool, identity provider manager, credentials provider, then the gateway and
 * transfer clients that use those credentials, and last the interface client. The user pool and
 * the transfer client also pass through static registries under kRegistryKey, so each build
 * registers both again under the same key.
 */
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"

#include "app/domain/sync/cloud/api/OVAPIClient.h"
#include "app/domain/sync/cloud/api/OVAPILoggingFilter.h"
#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudServiceConfiguration.h"
#include "platform/aws/APIGatewayClient.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/aws/S3TransferUtility.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Keychain.h"

namespace orv {

// The parts of one build, kept together until all are made: if build() throws during reload(), the
// members still hold the earlier set.
struct OVOrvaneCloudService::Stack {
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider;
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool;
    std::shared_ptr<aws::APIGatewayClient> apiGatewayClient;
    std::shared_ptr<aws::S3TransferUtility> s3TransferUtility;
    std::shared_ptr<OVAPIClientProtocol> apiClient;
};

// The configuration is read at the first call. Settings changed after that do not reach this
// instance, not even through reload(), which builds from the stored configuration_ again.
OVOrvaneCloudService& OVOrvaneCloudService::sharedInstance() {
    static OVOrvaneCloudService shared(OVOrvaneCloudServiceConfiguration::defaultServerConfiguration());
    return shared;
}

OVOrvaneCloudService::OVOrvaneCloudService(
    std::shared_ptr<OVOrvaneCloudServiceConfiguration> configuration)
    : configuration_(std::move(configuration)) {
    // No lock is needed here: other threads cannot reach the object before its constructor is
    // done.
    Stack stack = build();
    credentialsProvider_ = std::move(stack.credentialsProvider);
    userPool_ = std::move(stack.userPool);
    apiGatewayClient_ = std::move(stack.apiGatewayClient);
    s3TransferUtility_ = std::move(stack.s3TransferUtility);
    apiClient_ = std::move(stack.apiClient);
}

// Reads only configuration_, which is set in the constructor and not replaced by reload(), so it
// can run without the mutex.
OVOrvaneCloudService::Stack OVOrvaneCloudService::build() const {
    const OVOrvaneCloudServiceConfiguration& settings = *configuration_;
    Stack stack;
    // Registration has to come before the lookup below, which finds the pool by key alone. On a
    // reload the new pool takes the place of the earlier one under that key.
    aws::CognitoIdentityUserPool::registerCognitoIdentityUserPoolWithConfiguration(
        settings.userPoolRegion(),
        {settings.userPoolAppClientId(), settings.userPoolAppClientSecret(), settings.userPoolId()},
        kRegistryKey);
    stack.userPool = aws::CognitoIdentityUserPool::CognitoIdentityUserPoolForKey(kRegistryKey);
    // The credentials provider and the interface client get this same manager, so both work with
    // the user pool of this build.
    auto identityProviderManager = std::make_shared<OVIdentityProviderManager>(stack.userPool);
    // The identity id is kept in the data folder's keychain, as the user pool's tokens are: a
    // signed-in user is known by it from the first moment of the next launch.
    stack.credentialsProvider = std::make_shared<aws::CognitoCredentialsProvider>(
        settings.identityPoolRegion(), settings.identityPoolId(), identityProviderManager,
        aws::ServiceEndpoint::cloudServices(), fnd::Keychain::defaultKeychain());

    // The interface's endpoint; its authority is the cloud services' one.
    aws::ServiceEndpoint endpoint{settings.endpointURL(),
                                  aws::CloudServices::value(aws::CloudServices::kCAFileKey)};
    while (!endpoint.url.empty() && endpoint.url.back() == '/') {
        endpoint.url.pop_back();
    }
    auto gatewayConfiguration = std::make_shared<aws::ServiceConfiguration>(
        settings.endpointRegion(), endpoint, stack.credentialsProvider);
    stack.apiGatewayClient = std::make_shared<aws::APIGatewayClient>(gatewayConfiguration);

    // Unlike the gateway client, the transfer client works in the identity pool's region and
    // against the cloud services' endpoint; the two share only the credentials provider.
    auto s3Configuration = std::make_shared<aws::ServiceConfiguration>(
        settings.identityPoolRegion(), aws::ServiceEndpoint::cloudServices(),
        stack.credentialsProvider);
    aws::S3TransferUtility::registerS3TransferUtilityWithConfiguration(s3Configuration,
                                                                       kRegistryKey);
    stack.s3TransferUtility = aws::S3TransferUtility::S3TransferUtilityForKey(kRegistryKey);

    stack.apiClient = std::make_shared<OVAPIClient>(stack.apiGatewayClient,
                                                    identityProviderManager,
                                                    stack.credentialsProvider,
                                                    std::make_shared<OVAPILoggingFilter>());
    return stack;
}

void OVOrvaneCloudService::reload() {
    // Built before the lock is taken, so readers go on getting the earlier parts while the new
    // ones are made.
    Stack stack = build();
    std::lock_guard lock(mutex_);
    // The delegate moves over before the new client is stored, so no caller of apiClient() can get
    // the new client without it.
    if (apiClient_) {
        stack.apiClient->setDelegate(apiClient_->delegate());
    }
    // The five parts change under one lock, but each getter locks for itself: two getter calls
    // with a reload between them return parts of different builds.
    credentialsProvider_ = std::move(stack.credentialsProvider);
    userPool_ = std::move(stack.userPool);
    apiGatewayClient_ = std::move(stack.apiGatewayClient);
    s3TransferUtility_ = std::move(stack.s3TransferUtility);
    apiClient_ = std::move(stack.apiClient);
}

// The returned copy is an owner of its own, so the object stays alive for the caller after
// reload() drops the member's reference. The other getters work the same way.
std::shared_ptr<aws::CognitoCredentialsProvider> OVOrvaneCloudService::credentialsProvider() const {
    std::lock_guard lock(mutex_);
    return credentialsProvider_;
}
std::shared_ptr<aws::CognitoIdentityUserPool> OVOrvaneCloudService::userPool() const {
    std::lock_guard lock(mutex_);
    return userPool_;
}
std::shared_ptr<aws::APIGatewayClient> OVOrvaneCloudService::apiGatewayClient() const {
    std::lock_guard lock(mutex_);
    return apiGatewayClient_;
}
std::shared_ptr<aws::S3TransferUtility> OVOrvaneCloudService::s3TransferUtility() const {
    std::lock_guard lock(mutex_);
    return s3TransferUtility_;
}
std::shared_ptr<OVOrvaneCloudServiceConfiguration> OVOrvaneCloudService::configuration() const {
    std::lock_guard lock(mutex_);
    return configuration_;
}
std::shared_ptr<OVAPIClientProtocol> OVOrvaneCloudService::apiClient() const {
    std::lock_guard lock(mutex_);
    return apiClient_;
}

}  // namespace orv
