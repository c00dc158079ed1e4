#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/Task.h"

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
// is signed in, and the logins that make the credentials that user's (the pool's id token,
// renewed when needed). A login source, when one is registered, speaks instead of the pool.
// Tokens are never logged.
class OVIdentityProviderManager : public aws::IdentityProviderManager {
public:
    explicit OVIdentityProviderManager(std::shared_ptr<aws::CognitoIdentityUserPool> userPool);

    static void setLoginSource(std::shared_ptr<OVIdentityLoginSource> source);
    static std::shared_ptr<OVIdentityLoginSource> loginSource();

    using Logins = std::map<std::string, std::string>;
    static constexpr double kLoginsWaitSeconds = 30;

    bool isSignedIn();
    // Signed in: the pool's own logins task; otherwise a task already completed with no result.
    aws::Task<std::optional<Logins>> loginsTask();
    // The logins when signed in, else none; waits for the pool's task (kLoginsWaitSeconds at
    // most: none after that).
    Logins logins() override;

    const std::shared_ptr<aws::CognitoIdentityUserPool>& userPool() const { return userPool_; }

private:
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
};

}  // namespace orv
