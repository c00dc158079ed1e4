#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/Credentials.h"
#include "platform/aws/Region.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/aws/Task.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Keychain.h"

namespace aws {

// Who the user is to the identity pool: provider name → token. Empty for an
// unauthenticated identity.
class IdentityProviderManager {
public:
    virtual ~IdentityProviderManager() = default;
    virtual std::map<std::string, std::string> logins() = 0;
};

using CredentialsCompletion =
    std::function<void(const std::optional<Credentials>& credentials,
                       const std::optional<fnd::Error>& error)>;

// Hands out credentials that sign requests.
class CredentialsProvider {
public:
    virtual ~CredentialsProvider() = default;
    virtual void credentials(CredentialsCompletion completion) = 0;
    // Credentials held and good for now, without asking anyone; none when they would have to
    // be fetched (or renewed) first, which `credentials` does.
    virtual std::optional<Credentials> currentCredentials() { return std::nullopt; }
};

// Temporary credentials of the identity pool: GetId once (the identity id is kept), then
// GetCredentialsForIdentity, with the identity provider manager's logins when it has any.
// Callers asking while a request runs wait for that same request; the credentials are kept
// until five minutes before they expire. Completions run on the provider's session queue.
// Neither the credentials nor the logins' tokens are ever logged.
class CognitoCredentialsProvider : public CredentialsProvider {
public:
    static constexpr const char* kErrorDomain = "com.amazonaws.AWSCognitoIdentityErrorDomain";
    // The codes callers react to; anything else is kErrorUnknown.
    static constexpr int64_t kErrorUnknown = 0;
    // Not authorised, or the login's token expired or is unknown: new credentials are needed.
    static constexpr int64_t kErrorNotAuthorized = 8;
    // The identity or login is not known.
    static constexpr int64_t kErrorResourceNotFound = 10;
    static constexpr int64_t kErrorInvalidParameter = 13;
    static constexpr int64_t kErrorTooManyRequests = 18;
    // Credentials are renewed this long before they expire.
    static constexpr double kRenewalMarginSeconds = 5 * 60;

    // On the configured cloud services (ServiceEndpoint::cloudServices()).
    CognitoCredentialsProvider(RegionType region, std::string identityPoolId,
                               std::shared_ptr<IdentityProviderManager> identityProviderManager);
    CognitoCredentialsProvider(RegionType region, std::string identityPoolId,
                               std::shared_ptr<IdentityProviderManager> identityProviderManager,
                               ServiceEndpoint endpoint);
    // Keeps the identity id in `keychain` (sealed, under the pool's id), so that it outlives
    // the process: a provider made again on the same keychain starts with it.
    CognitoCredentialsProvider(RegionType region, std::string identityPoolId,
                               std::shared_ptr<IdentityProviderManager> identityProviderManager,
                               ServiceEndpoint endpoint, fnd::Keychain keychain);
    ~CognitoCredentialsProvider() override;

    void credentials(CredentialsCompletion completion) override;
    std::optional<Credentials> currentCredentials() override;
    // Forgets the kept credentials (the identity id stays): the next call asks again.
    void clearCredentials();
    void invalidateCachedTemporaryCredentials() { clearCredentials(); }
    // Forgets the credentials and the identity id, here and in the keychain.
    void clearKeychain();
    // The identity id: at once while credentials are kept, else once credentials came (the
    // identity the current logins have).
    Task<std::string> getIdentityId();
    // The identity id once known, "" before.
    std::string identityId() const;
    RegionType regionType() const { return region_; }

    struct State;

private:
    static void fetch(const std::shared_ptr<State>& state,
                      const std::shared_ptr<IdentityProviderManager>& manager,
                      const std::string& url, const std::string& poolId);

    RegionType region_;
    std::string poolId_;
    std::shared_ptr<IdentityProviderManager> manager_;
    ServiceEndpoint endpoint_;
    std::shared_ptr<State> state_;
    std::optional<fnd::Keychain> keychain_;
};

}  // namespace aws
