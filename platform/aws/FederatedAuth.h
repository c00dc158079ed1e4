#pragma once

// The federated web sign-in client: the user pool's hosted sign-in with Apple or Google, run as
// an OAuth 2.0 authorization-code grant for a public client (PKCE with S256, a random `state`
// checked on return), then the tokens exchanged at "<web domain>/oauth2/token" and kept sealed
// in the keychain. Its session gives the identity pool's identity id (GetId with the id token)
// and the user pool's subject; the user's attributes come from the user pool's GetUser.
//
// The page itself is shown by a WebAuthenticationPresenter that the application installs (the
// platform's web-authentication session lives above this library). On the desktop the
// presenter listens on the loopback interface and answers its own redirect URI in place of the
// configured "ova://" one; the client sends whichever the presenter chose.
//
// Nothing secret is logged: lines go out at the configured level (warning by default) through
// maskSecrets, which blanks authorization codes, tokens, verifiers and cookies.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/aws/ServiceConfiguration.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/Result.h"
#include "platform/foundation/Value.h"

namespace aws {

enum class FederatedAuthProvider { apple, google };

// The user pool's name of the provider: "SignInWithApple" or "Google".
std::string identityProviderName(FederatedAuthProvider provider);

// What the presenter of the hosted page reports when it fails.
struct WebAuthenticationErrors {
    static constexpr const char* kErrorDomain = "orvane.aws.WebAuthenticationErrorDomain";
    // The user closed the page (or it timed out unanswered).
    static constexpr int64_t kErrorCanceled = 1;
    // The page could not be shown or did not come back.
    static constexpr int64_t kErrorFailed = 2;
};

// One showing of the hosted page.
struct WebAuthenticationRequest {
    // The redirect URI of the configuration ("ova://callback" or "ova://out").
    std::string configuredRedirectURI;
    // Given the redirect URI the presenter will catch (the configured one, or its loopback
    // stand-in on the desktop), answers the page's URL.
    std::function<std::string(const std::string& redirectURI)> startURL;
    // The window the page is shown over, as the presenter knows it.
    std::shared_ptr<void> presentationAnchor;
    // A cookie jar of its own that ends with the page.
    bool prefersEphemeralWebBrowserSession = false;
};

// Shows the hosted page and reports the URL it redirected to (the redirect URI with its
// query), or an error of WebAuthenticationErrors. Reports exactly once, on any thread.
class WebAuthenticationPresenter {
public:
    using Completion = std::function<void(const std::optional<std::string>& callbackURL,
                                          const std::optional<fnd::Error>& error)>;
    virtual ~WebAuthenticationPresenter() = default;
    virtual void present(WebAuthenticationRequest request, Completion completion) = 0;
};

// The kinds of the client's errors (their codes in kErrorDomain). Service and unknown errors
// carry the cause as their underlying error.
enum class FederatedAuthErrorKind : int64_t {
    service = 1,
    unknown = 2,
    invalidState = 3,
    configuration = 4,
    validation = 5,
    notAuthorized = 6,
    signedOut = 7,
    sessionExpired = 8,
};

struct FederatedAuthErrors {
    static constexpr const char* kErrorDomain = "orvane.aws.FederatedAuthErrorDomain";
    // Underlying errors of the hosted sign-in itself.
    static constexpr const char* kHostedErrorDomain = "orvane.aws.HostedSignInErrorDomain";
    // The user cancelled the page (closed it, or chose cancel on it).
    static constexpr int64_t kHostedErrorUserCancelled = 1;
    // The hosted sign-in refused: "error" holds its description (or its error code).
    static constexpr int64_t kHostedErrorRefused = 2;

    static fnd::Error make(FederatedAuthErrorKind kind, const std::string& description);
    static fnd::Error make(FederatedAuthErrorKind kind, const std::string& description,
                           fnd::Error underlying);
    // The kind of a client error, none for another domain.
    static std::optional<FederatedAuthErrorKind> kindOf(const fnd::Error& error);
};

struct FederatedSignInOptions {
    std::vector<std::string> scopes;
    bool preferPrivateSession = false;
};

// The client's session: signed in or not and, once signed in, the two identifiers (each a
// value or the error that kept it).
struct FederatedAuthSession {
    bool isSignedIn = false;
    fnd::Result<std::string> identityId = fnd::Error();
    fnd::Result<std::string> userSub = fnd::Error();
};

using FederatedUserAttributes = std::vector<std::pair<std::string, std::string>>;

class CognitoCredentialsProvider;

class FederatedAuth : public std::enable_shared_from_this<FederatedAuth> {
public:
    enum class LogLevel { none, error, warn, info, debug, verbose };
    using LogSink = std::function<void(LogLevel level, const std::string& line)>;

    using SignInCompletion = std::function<void(const fnd::Result<bool>& signedIn)>;
    using SignOutCompletion = std::function<void(const std::optional<fnd::Error>& error)>;
    using SessionCompletion = std::function<void(const fnd::Result<FederatedAuthSession>&)>;
    using AttributesCompletion = std::function<void(const fnd::Result<FederatedUserAttributes>&)>;

    // The process's client, on the default keychain and the configured cloud services.
    static std::shared_ptr<FederatedAuth> shared();
    // The pools are reached at `endpoint`; the web domain is trusted with its authority file.
    FederatedAuth(ServiceEndpoint endpoint, fnd::Keychain keychain);
    ~FederatedAuth();

    // Log lines below `level` are dropped; every line passes maskSecrets first.
    void setLogLevel(LogLevel level);
    LogLevel logLevel() const;
    // Where lines go (standard error when none).
    void setLogSink(LogSink sink);
    // `text` with authorization codes, tokens, verifiers, cookies and credentials blanked.
    static std::string maskSecrets(const std::string& text);

    // The two parts of the client; each is added once, the REST part after the authentication
    // part, and both before configure().
    fnd::Status addAuthPlugin();
    fnd::Status addRestPlugin();
    bool hasAuthPlugin() const;
    bool hasRestPlugin() const;
    // Takes the configuration tree ({"api": ..., "auth": ...}); once only. A tree without the
    // pools, the app client, the region, the web domain or the redirect URIs is refused with a
    // configuration error and leaves the client unconfigured.
    fnd::Status configure(const fnd::Value& tree);
    bool isConfigured() const;
    // The REST part's endpoint `name` ("endpoint", "region", "authorizationType"), or null.
    std::optional<fnd::Value> restEndpoint(const std::string& name) const;

    void setPresenter(std::shared_ptr<WebAuthenticationPresenter> presenter);

    // Shows the hosted page for `provider` over `window` and, once it returns with a code whose
    // `state` matches, exchanges the code. Completes once, on a thread of the client's.
    void signInWithWebUI(FederatedAuthProvider provider, std::shared_ptr<void> window,
                         const FederatedSignInOptions& options, SignInCompletion completion);
    // Whether tokens are kept on this device.
    bool isSignedIn() const;
    // Ends the session here; `global` also ends the hosted session (its "/logout" page, through
    // the presenter), `invalidateTokens` has the user pool revoke the tokens. The kept tokens
    // are forgotten whatever the outcome.
    void signOut(bool global, bool invalidateTokens, SignOutCompletion completion);
    // The session, with fresh tokens (renewed with the refresh token when needed).
    void fetchAuthSession(SessionCompletion completion);
    // The user pool's attributes of the signed-in user, in the order the pool gives them.
    void fetchUserAttributes(AttributesCompletion completion);
    // The identity pool's logins of the signed-in user ("cognito-idp.<region>.amazonaws.com/
    // <user pool>" → its id token, renewed when needed), for another client of the identity
    // pool to speak for this session; a signed-out client gives the signed-out error.
    using LoginsCompletion = std::function<void(const fnd::Result<std::map<std::string, std::string>>&)>;
    void fetchLogins(LoginsCompletion completion);

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace aws
