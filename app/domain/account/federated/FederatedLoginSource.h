#pragma once

#include <map>
#include <memory>
#include <string>

#include "app/domain/sync/cloud/api/OVIdentityProviderManager.h"

namespace aws {
class FederatedAuth;
}

namespace orv {

// Speaks for an Apple or Google session to the cloud service's identity pool: the federated
// client keeps that session's tokens, not the user pool, so the cloud service's credentials
// take their logins from here while it is registered (OVIdentityProviderManager::setLoginSource).
// Signed in while the client keeps tokens; the logins are the client's user-pool id token,
// renewed when needed, waited for OVIdentityProviderManager::kLoginsWaitSeconds at most (none
// after that, or when the client cannot give them). Tokens are never logged.
class FederatedLoginSource : public OVIdentityLoginSource {
public:
    explicit FederatedLoginSource(std::shared_ptr<aws::FederatedAuth> client);

    bool isSignedIn() override;
    std::map<std::string, std::string> logins() override;

    // Registers a source over FederatedSignIn's client; `on` false puts the user pool back.
    static void registerForFederatedSession(bool on);

private:
    std::shared_ptr<aws::FederatedAuth> client_;
};

}  // namespace orv
