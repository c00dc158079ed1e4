#pragma once

#include <memory>
#include <mutex>

namespace aws {
class APIGatewayClient;
class CognitoCredentialsProvider;
class CognitoIdentityUserPool;
class S3TransferUtility;
}  // namespace aws

namespace orv {

class OVAPIClientProtocol;
class OVIdentityProviderManager;
class OVOrvaneCloudServiceConfiguration;

// The platform clients through which the application reaches the maker's cloud: the user
// pool and the identity pool's credentials, the gateway client whose calls are signed, the
// object store's transfer client, and the interface client over them. One shared instance a
// process; reload() builds everything again after a federated sign-in.
class OVOrvaneCloudService {
public:
    // The key the user pool and the transfer client are registered under.
    static constexpr const char* kRegistryKey = "OrvaneCloud";

    // Made on first use from the default server configuration, once, from any thread.
    static OVOrvaneCloudService& sharedInstance();

    explicit OVOrvaneCloudService(std::shared_ptr<OVOrvaneCloudServiceConfiguration> configuration);

    // Builds the stack again from the stored configuration and replaces every field. The new
    // interface client takes over the earlier one's delegate, so refusals of an out-of-date
    // version and credential renewal go on. Holders of the earlier objects keep them.
    void reload();

    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider() const;
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool() const;
    std::shared_ptr<aws::APIGatewayClient> apiGatewayClient() const;
    std::shared_ptr<aws::S3TransferUtility> s3TransferUtility() const;
    std::shared_ptr<OVOrvaneCloudServiceConfiguration> configuration() const;
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;

private:
    struct Stack;
    Stack build() const;

    // Readers take their copies under the lock: reload may run on another thread.
    mutable std::mutex mutex_;
    std::shared_ptr<OVOrvaneCloudServiceConfiguration> configuration_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider_;
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
    std::shared_ptr<aws::APIGatewayClient> apiGatewayClient_;
    std::shared_ptr<aws::S3TransferUtility> s3TransferUtility_;
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
};

}  // namespace orv
