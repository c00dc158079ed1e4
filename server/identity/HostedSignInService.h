#pragma once

// The user pool's hosted sign-in on the web domain (the server's own address), with Apple and
// Google played by a fake provider page whose identities and answers are scripted:
//
//   GET  /oauth2/authorize  response_type=code, client_id, redirect_uri, state, scope,
//                           identity_provider (SignInWithApple, Google), code_challenge and
//                           code_challenge_method=S256 (required of a public client); answers a
//                           redirect to the provider's page, or straight back with a code while
//                           the browser's hosted session (a cookie) lasts for that provider.
//   GET  /fake/<provider>   the page: a form with the scripted identities, approve and cancel;
//                           with auto-approve, the first identity's answer at once.
//   POST /fake/<provider>   approving redirects to redirect_uri?code&state, cancelling to
//                           redirect_uri?error=access_denied&state.
//   POST /oauth2/token      authorization_code (single use, 5 minutes, bound to the client, the
//                           redirect URI and the challenge; code_verifier checked) and
//                           refresh_token; the user pool's id, access and refresh tokens.
//   GET  /oauth2/userInfo   the attributes of the user an access token names.
//   GET  /logout            client_id, logout_uri: ends the hosted session, back to logout_uri.
//
// A provider's identity signs in as the federated user "<ProviderType>_<provider user id>"
// ("email_verified" "true", "identities" as JSON text); an identity whose e-mail is a native
// user's is refused. Registered redirect URIs: "ova://callback" and "http://127.0.0.1/callback"
// with any port (RFC 8252 section 7.3); logout URIs: "ova://out" and "http://127.0.0.1/out".
// Control: PUT /control/v1/identity/hosted replaces the script (kept in memory).

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/common/CloudServer.h"

namespace orvc {

class SqlStore;
class SqlTransaction;
class UserPoolService;

// What the fake provider does with an identity: signs it in, cancels, or fails.
enum class ScriptedAnswer { approve, cancel, fail };

struct ScriptedIdentity {
    std::string provider;  // "Google" or "SignInWithApple"
    std::string userId;
    std::string email;
    std::string name;
    ScriptedAnswer answer = ScriptedAnswer::approve;
};

// The "hostedSignIn" object of DIR/orvane-cloud.json, replaced by
// PUT /control/v1/identity/hosted: {"autoApprove": false, "identities": [{"provider",
// "userId", "email", "name", "answer": "approve" | "cancel" | "fail"}]}.
struct HostedSignInScript {
    bool autoApprove = false;
    std::vector<ScriptedIdentity> identities;

    // Throws std::invalid_argument when it is malformed.
    static HostedSignInScript fromJson(const nlohmann::json& object);
    // The "hostedSignIn" object of the settings text; an empty script without one.
    static HostedSignInScript fromSettingsJson(const std::string& text);
};

class HostedSignInService {
public:
    static constexpr std::int64_t kRequestSeconds = 600;  // the provider's page
    static constexpr std::int64_t kCodeSeconds = 300;
    static constexpr std::int64_t kSessionSeconds = 3600;  // the hosted session's cookie
    static constexpr const char* kSessionCookie = "orvane-hosted-session";
    static constexpr const char* kProviderGoogle = "Google";
    static constexpr const char* kProviderApple = "SignInWithApple";

    HostedSignInService(SqlStore& store, const ServerClock& clock, UserPoolService& pool,
                        HostedSignInScript script);

    void registerWith(CloudServer& server);

    HostedSignInScript script() const;
    void setScript(HostedSignInScript script);

    // Whether `uri` is a registered sign-in redirect URI (`logout` false) or sign-out URI.
    static bool registeredRedirectUri(const std::string& uri, bool logout);

private:
    HttpResponse authorize(HttpRequest& request);
    HttpResponse providerPage(HttpRequest& request);
    HttpResponse providerAnswer(HttpRequest& request);
    HttpResponse token(HttpRequest& request);
    HttpResponse userInfo(HttpRequest& request);
    HttpResponse logout(HttpRequest& request);
    HttpResponse controlScript(HttpRequest& request);

    struct PendingRequest {
        std::string clientId;
        std::string redirectUri;
        std::string state;
        std::string scope;
        std::string provider;
        std::string codeChallenge;
    };
    // The answer of the provider for `identity` on `pending`: the redirect back to the client
    // (with a code, or the error), a hosted-session cookie with a code.
    HttpResponse answer(const PendingRequest& pending, const ScriptedIdentity* identity,
                        ScriptedAnswer answer);
    // Makes or refreshes the federated user of `identity`; nothing when the e-mail belongs to
    // a native user.
    std::optional<std::string> federatedUser(SqlTransaction& tx, const ScriptedIdentity& identity);
    // The page request `requestToken` names, when it is still open and of `provider`.
    std::optional<PendingRequest> readPending(SqlTransaction& tx, const std::string& requestToken,
                                              const std::string& provider) const;
    std::string makeCode(SqlTransaction& tx, const PendingRequest& pending,
                         const std::string& userName);
    std::vector<ScriptedIdentity> identitiesOf(const std::string& provider) const;

    SqlStore& store_;
    const ServerClock& clock_;
    UserPoolService& pool_;
    mutable std::mutex scriptMutex_;
    HostedSignInScript script_;
};

}  // namespace orvc
