#pragma once

#include <memory>
#include <mutex>

#include "app/domain/sync/cloud/api/OVAPIProtocols.h"

namespace aws {
class CognitoCredentialsProvider;
}

namespace orv {

class CloudAccountSession;
class OVAppSessionSettings;

// The application's delegate of the interface client: refuses every call once the interface
// declared this version out of date (until the next launch), renews the identity pool's
// credentials after its "not authorised" error and hands other transport failures to the
// account session (the registered one when none was given).
class OVAPIClientDelegateImpl : public OVAPIClientDelegate {
public:
    // How long a renewal of credentials may hold the gateway thread.
    static constexpr double kCredentialsRenewalSeconds = 60;

    OVAPIClientDelegateImpl(std::shared_ptr<OVAppSessionSettings> settings,
                            std::shared_ptr<CloudAccountSession> auth,
                            std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider);

    bool apiClientShouldSendRequest(OVAPIClientProtocol& client,
                                    const OVAPIRequestProtocol& request,
                                    std::optional<fnd::Error>& error) override;
    void apiClientDidFailSendRequestWithError(OVAPIClientProtocol& client,
                                              const fnd::Error& error) override;
    void apiClientDidReceiveAPIError(OVAPIClientProtocol& client,
                                     const std::shared_ptr<OVAPIError>& error) override;

    std::shared_ptr<OVAppSessionSettings> settings() const;
    void setSettings(std::shared_ptr<OVAppSessionSettings> settings);
    std::shared_ptr<CloudAccountSession> auth() const;
    void setAuth(std::shared_ptr<CloudAccountSession> auth);
    std::shared_ptr<aws::CognitoCredentialsProvider> cognitoCredentialsProvider() const;
    void setCognitoCredentialsProvider(std::shared_ptr<aws::CognitoCredentialsProvider> provider);

private:
    mutable std::mutex fieldsMutex_;
    // Held around the test-and-set of the deprecated flag: concurrent replies post once.
    std::mutex deprecationMutex_;
    std::shared_ptr<OVAppSessionSettings> settings_;
    std::shared_ptr<CloudAccountSession> auth_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider_;
};

}  // namespace orv
