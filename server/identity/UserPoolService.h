#pragma once

// The user pool: POST "/" with X-Amz-Target "AWSCognitoIdentityProviderService.<Op>"
// (application/x-amz-json-1.1, unsigned), errors HTTP 400 {"__type": "<Name>Exception",
// "message"}. A user's name is its e-mail lower-cased and its `sub` a random UUID; the server
// keeps only the SRP salt and verifier of a password. Sign-in is SRP (USER_SRP_AUTH, then
// PASSWORD_VERIFIER, then SOFTWARE_TOKEN_MFA when an authenticator is on) or a refresh token
// (REFRESH_TOKEN_AUTH). Tokens are RS256 JWTs (UserPoolTokens), the public key served as a
// JWKS at "/<poolId>/.well-known/jwks.json". Codes sent to an address go to
// DIR/outbox/<address>.jsonl. The pool is also a login provider of the identity pool
// (UserPoolLoginProvider). Control routes: POST /control/v1/identity/users,
// POST /control/v1/identity/users/NAME/expire-tokens, DELETE /control/v1/identity/users/NAME,
// PUT /control/v1/identity/policy.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/common/CloudServer.h"
#include "server/identity/LoginProvider.h"
#include "server/identity/SecretSealer.h"
#include "server/identity/UserPoolTokens.h"

namespace orvc {

class HostedSignInService;
class IdentityService;
class SqlStore;
class SqlTransaction;

struct UserPoolClient {
    std::string clientId;
    std::string clientSecret;  // empty: a public client (no SECRET_HASH)
};

// The "userPool" object of DIR/orvane-cloud.json, replaced by PUT /control/v1/identity/policy:
// {"minimumPasswordLength": 8, "requireConfirmation": false, "passwordFailures": 5,
//  "passwordFailureWindowSeconds": 900, "clients": [{"clientId", "clientSecret"}]}.
struct UserPoolPolicy {
    int minimumPasswordLength = 8;
    bool requireConfirmation = false;
    int passwordFailures = 5;
    std::int64_t passwordFailureWindowSeconds = 900;
    std::vector<UserPoolClient> clients;  // besides the pool's own public client

    // Throws std::invalid_argument when it is malformed.
    static UserPoolPolicy fromJson(const nlohmann::json& object);
    // The "userPool" object of the settings text; the defaults without one.
    static UserPoolPolicy fromSettingsJson(const std::string& text);
};

// A code challenge the pool is waiting on: the password step of a sign-in went right and the
// authenticator's code is still to come.
struct PendingCodeChallenge {
    std::string userName;
    std::int64_t startedAt = 0;  // seconds, the server's clock
};

struct UserPoolSettings {
    std::string poolId;    // "<region>_<id>"
    std::string region = "local-1";
    std::string clientId;  // the pool's own app client (public)
};

// A new user as the control endpoint makes one.
struct ControlUser {
    std::string email;
    std::string name;
    std::string phoneNumber;
    std::string password;
    std::string authenticatorSecret;  // base32; on as the user's authenticator when given
    bool emailVerified = false;
};

class UserPoolService {
public:
    static constexpr const char* kTargetPrefix = "AWSCognitoIdentityProviderService.";
    static constexpr std::int64_t kTokenSeconds = 3600;
    static constexpr std::int64_t kRefreshSeconds = 30LL * 24 * 3600;
    static constexpr std::int64_t kSignUpCodeSeconds = 24 * 3600;
    static constexpr std::int64_t kResetCodeSeconds = 3600;
    static constexpr int kCodeTries = 3;
    static constexpr int kSendsPerHour = 5;
    static constexpr std::int64_t kClaimSkewSeconds = 300;
    static constexpr std::int64_t kChallengeSeconds = 300;

    // Migrates the identity tables (the pool's are among them); throws StoreTooNew or SqlError.
    UserPoolService(SqlStore& store, const ServerClock& clock, UserPoolSettings settings,
                    UserPoolPolicy policy, const std::filesystem::path& dataDir);

    // Registers the targets, the JWKS route and the control routes; gives `identity` the
    // pool's login provider, whose identities the control endpoint's delete removes.
    void registerWith(CloudServer& server, IdentityService* identity);
    // Called with the identity id of a user the control endpoint deleted (the sync user goes).
    void onUserDeleted(std::function<void(const std::string& identityId)> hook) {
        userDeleted_ = std::move(hook);
    }

    HttpResponse handle(HttpRequest& request);

    // The subject (`sub`) of a valid id token of this pool: signature, issuer, an app client
    // of the pool as audience, token_use "id", not expired, its sign-in not revoked.
    std::optional<std::string> subjectOfIdToken(const std::string& token) const;
    // The user name of a subject (a federated user's: its e-mail), or nothing.
    std::optional<std::string> userNameOfSubject(const std::string& sub) const;
    // The account of a subject: its user name, attributes and two-factor settings.
    std::optional<LoginAccount> accountOfSubject(const std::string& sub) const;
    // "cognito-idp.<region>.amazonaws.com/<poolId>"
    std::string providerName() const;
    std::string issuer() const;
    const UserPoolTokens& tokens() const { return tokens_; }
    // Makes a user (the control endpoint's POST); answers its sub, or an error reply.
    std::string createUser(const ControlUser& user, std::optional<HttpResponse>& error);

    // For the interface's two-factor routes, inside their transaction:
    // the user name a sign-in name (the user name or its current e-mail) belongs to;
    std::optional<std::string> userNameOfSignInName(SqlTransaction& tx, const std::string& name) const {
        return findUserName(tx, name);
    }
    // the code challenge of a sign-in's "Session", while the pool still waits on it;
    std::optional<PendingCodeChallenge> pendingCodeChallenge(SqlTransaction& tx,
                                                             const std::string& session) const;
    // turns the user's authenticator off (preference off, secret removed) and ends the code
    // challenges waiting for it.
    void turnOffAuthenticator(SqlTransaction& tx, const std::string& userName);
    // Removes the user of a `sub` with its sessions, codes and challenges (the user's own
    // deletion of its account); false when there was none.
    bool removeUserOfSubject(const std::string& sub);

private:
    // The hosted sign-in makes and signs in the pool's federated users.
    friend class HostedSignInService;
    struct Context;
    using Handler = HttpResponse (UserPoolService::*)(const nlohmann::json& body);

    HttpResponse signUp(const nlohmann::json& body);
    HttpResponse confirmSignUp(const nlohmann::json& body);
    HttpResponse resendConfirmationCode(const nlohmann::json& body);
    HttpResponse initiateAuth(const nlohmann::json& body);
    HttpResponse respondToAuthChallenge(const nlohmann::json& body);
    HttpResponse getUser(const nlohmann::json& body);
    HttpResponse updateUserAttributes(const nlohmann::json& body);
    HttpResponse getUserAttributeVerificationCode(const nlohmann::json& body);
    HttpResponse verifyUserAttribute(const nlohmann::json& body);
    HttpResponse forgotPassword(const nlohmann::json& body);
    HttpResponse confirmForgotPassword(const nlohmann::json& body);
    HttpResponse changePassword(const nlohmann::json& body);
    HttpResponse associateSoftwareToken(const nlohmann::json& body);
    HttpResponse verifySoftwareToken(const nlohmann::json& body);
    HttpResponse setUserMfaPreference(const nlohmann::json& body);
    HttpResponse globalSignOut(const nlohmann::json& body);
    HttpResponse deleteUser(const nlohmann::json& body);

    HttpResponse passwordVerifier(const nlohmann::json& body, const UserPoolClient& client);
    HttpResponse softwareTokenMfa(const nlohmann::json& body, const UserPoolClient& client);
    HttpResponse controlCreateUser(HttpRequest& request);
    HttpResponse controlUser(HttpRequest& request);
    HttpResponse controlPolicy(HttpRequest& request);

    UserPoolPolicy policy() const;
    std::optional<UserPoolClient> findClient(const std::string& clientId) const;
    // Nothing when the client and its SECRET_HASH for `userName` are right; else the error.
    std::optional<HttpResponse> checkClient(const nlohmann::json& body,
                                            const std::string& secretHash,
                                            const std::string& userName,
                                            UserPoolClient& client) const;
    // The user name an access token proves, or the error to answer.
    std::optional<std::string> accessTokenUser(const nlohmann::json& body,
                                               std::optional<HttpResponse>& error) const;
    // The user name a sign-in name (the user name or its current e-mail) belongs to.
    std::optional<std::string> findUserName(SqlTransaction& tx, const std::string& name) const;
    // A sign-in's tokens: a new session (with a refresh token) unless `sessionId` names one;
    // `newSession`, when given, receives the session's id. `scope`: the access token's.
    nlohmann::json issueTokens(SqlTransaction& tx, const std::string& userName,
                               const std::string& clientId, const std::string& sessionId,
                               std::int64_t authTime, bool withRefresh,
                               const std::string& scope = "aws.cognito.signin.user.admin",
                               std::string* newSession = nullptr);
    // Makes and sends a code (the caller's transaction); answers CodeDeliveryDetails, or the
    // error (LimitExceeded) in `error`.
    nlohmann::json sendCode(SqlTransaction& tx, const std::string& userName,
                            const std::string& kind, const std::string& attribute,
                            const std::string& destination, std::int64_t lifetime,
                            std::optional<HttpResponse>& error);
    // Checks a code and uses it up when right; the error otherwise.
    std::optional<HttpResponse> takeCode(SqlTransaction& tx, const std::string& userName,
                                         const std::string& kind, const std::string& attribute,
                                         const std::string& code);
    void writeOutbox(const nlohmann::json& entry, const std::string& destination);
    void revokeSessions(SqlTransaction& tx, const std::string& userName);
    void removeUser(SqlTransaction& tx, const std::string& userName);

    SqlStore& store_;
    const ServerClock& clock_;
    UserPoolSettings settings_;
    std::filesystem::path dataDir_;
    SecretSealer sealer_;
    UserPoolTokens tokens_;
    mutable std::mutex policyMutex_;
    UserPoolPolicy policy_;
    std::mutex outboxMutex_;
    IdentityService* identity_ = nullptr;
    std::function<void(const std::string&)> userDeleted_;
};

// The user pool as a login provider of the identity pool: the token is an id token of the
// pool; its subject is `sub`, and the user name is handed on to routes that want it.
class UserPoolLoginProvider final : public LoginProvider {
public:
    explicit UserPoolLoginProvider(const UserPoolService& pool) : pool_(pool) {}
    std::string name() const override { return pool_.providerName(); }
    std::optional<std::string> subjectFor(const std::string& token) const override {
        return pool_.subjectOfIdToken(token);
    }
    std::optional<std::string> userNameFor(const std::string& subject) const override {
        return pool_.userNameOfSubject(subject);
    }
    std::optional<LoginAccount> accountFor(const std::string& subject) const override {
        return pool_.accountOfSubject(subject);
    }

private:
    const UserPoolService& pool_;
};

}  // namespace orvc
