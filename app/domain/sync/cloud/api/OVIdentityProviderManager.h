#pragma once

#include <map>
#include <memory>
#include <string>

#include "platform/aws/CognitoCredentialsProvider.h"

namespace aws {
class CognitoIdentityUserPool;
}

namespace orv {

// Where the signed-in state and the logins come from while the user pool cannot sign in by
// itself: the account session registers one (process-wide, replaceable; null goes back to
// the pool).
class OVIdentityLoginSource {
public:
    virtual ~OVIdentityLoginSource() = default;
    virtual bool isSignedIn() = 0;
    // Provider name → token.
    virtual std::map<std::string, std::string> logins() = 0;
};

// The identity provider manager of the identity-pool credentials: whether a user of the pool
// is signed in, and the logins that make the credentials that user's. Tokens are never logged.
class OVIdentityProviderManager : public aws::IdentityProviderManager {
public:
    explicit OVIdentityProviderManager(std::shared_ptr<aws::CognitoIdentityUserPool> userPool);

    static void setLoginSource(std::shared_ptr<OVIdentityLoginSource> source);
    static std::shared_ptr<OVIdentityLoginSource> loginSource();

    bool isSignedIn();
    // The logins when signed in, else none.
    std::map<std::string, std::string> logins() override;

    const std::shared_ptr<aws::CognitoIdentityUserPool>& userPool() const { return userPool_; }

private:
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
};

}  // namespace orv
