#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/foundation/objects/NotificationNames.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "platform/foundation/Data.h"

namespace aws {
class APIGatewayClient;
class CognitoCredentialsProvider;
struct APIGatewayResponse;
}  // namespace aws

namespace orv {

class OVAPILoggingFilter;
class OVIdentityProviderManager;

// The one door to the maker's interface. A request becomes a call of the gateway client
// (signed with the identity pool's credentials), its request and reply are logged with
// secrets masked, and the reply is read into the request's reply class. The completion runs
// exactly once: on the calling thread for a call refused before it leaves, else on a thread
// of the gateway client (never the main thread).
class OVAPIClient : public fnd::Object,
                    public OVAPIClientProtocol,
                    public OVAPIAuthorizationProviderProtocol {
public:
    static constexpr const char* kErrorDomain = "com.kestrix.OVAPIClientErrorDomain";
    // HTTP 400 to 499, and 500 to 599.
    static constexpr int64_t kErrorClientStatus = 1;
    static constexpr int64_t kErrorServerStatus = 2;
    static constexpr NotificationName kDeprecatedApiNotification =
        notifications::kOVCAPIClientDeprecatedApiNotification;
    // The error of a call made while no endpoint is configured (the URL error "bad URL").
    static constexpr int64_t kErrorNotConfigured = -1000;

    // The keys whose values never reach the log, compared exactly.
    static const std::vector<std::string>& defaultExceptLoggedKeys();

    // What the gateway client is asked to send.
    struct GatewayRequest {
        std::string method;
        std::string urlString;
        std::vector<std::pair<std::string, std::string>> queryParameters;
        std::vector<std::pair<std::string, std::string>> headerParameters;
        fnd::Data body;
    };

    OVAPIClient(std::shared_ptr<aws::APIGatewayClient> gatewayClient,
                std::shared_ptr<OVIdentityProviderManager> identityProviderManager,
                std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider,
                std::shared_ptr<OVAPILoggingFilter> loggingFilter);

    void sendRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                     OVAPICompletion completion) override;
    std::shared_ptr<OVAPIClientDelegate> delegate() const override;
    void setDelegate(const std::shared_ptr<OVAPIClientDelegate>& delegate) override;
    // Whether a user of the pool is signed in.
    bool isAuthorized() const override;

    GatewayRequest gatewayRequestWithAPIRequest(const std::shared_ptr<OVAPIRequestProtocol>& request);
    // The same, leaving the request's parameters (read once) in `parameters`.
    GatewayRequest gatewayRequestWithAPIRequest(const std::shared_ptr<OVAPIRequestProtocol>& request,
                                                fnd::Value& parameters);
    // The reply's JSON object, or null with `error` set (none for a reply without a body and
    // a status outside 400 to 599). The body is read before the status is looked at; outside
    // those statuses it is parsed by `into`, the reply it is read for, when one is given.
    std::shared_ptr<OVJSON> handleGatewayResponse(const aws::APIGatewayResponse& response,
                                                  std::optional<fnd::Error>& error,
                                                  OVAPIResponse* into = nullptr) const;
    std::string logStringForRequest(const OVAPIRequestProtocol& request,
                                    const std::string& requestId) const;
    // The same with the request's parameters as already read.
    std::string logStringForRequest(const OVAPIRequestProtocol& request,
                                    const std::string& requestId,
                                    const fnd::Value& parameters) const;
    std::string logStringForResponse(const OVAPIResponse& response,
                                     const std::string& requestId) const;

    const std::shared_ptr<aws::APIGatewayClient>& apiGatewayClient() const { return gateway_; }
    const std::shared_ptr<OVIdentityProviderManager>& identityProviderManager() const {
        return identityProviderManager_;
    }
    const std::shared_ptr<aws::CognitoCredentialsProvider>& cognitoCredentialsProvider() const {
        return credentialsProvider_;
    }
    const std::shared_ptr<OVAPILoggingFilter>& loggingFilter() const { return loggingFilter_; }
    std::vector<std::string> exceptLoggedKeys() const;
    void setExceptLoggedKeys(std::vector<std::string> keys);

private:
    // Reads the finished call into a reply and completes.
    void finish(const std::shared_ptr<OVAPIResponse>& response, const std::string& requestId,
                double started, const std::optional<aws::APIGatewayResponse>& reply,
                const std::optional<fnd::Error>& error, const OVAPICompletion& completion);

    std::shared_ptr<aws::APIGatewayClient> gateway_;
    std::shared_ptr<OVIdentityProviderManager> identityProviderManager_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider_;
    std::shared_ptr<OVAPILoggingFilter> loggingFilter_;
    mutable std::mutex mutex_;
    std::weak_ptr<OVAPIClientDelegate> delegate_;
    std::vector<std::string> exceptLoggedKeys_;
};

}  // namespace orv
