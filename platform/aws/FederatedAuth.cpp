/*
 * Signs users in through the Cognito hosted web page with the authorization-code grant and PKCE,
 * keeps the resulting tokens in the keychain, and answers questions about the session. A part is
 * added first, then `configure` succeeds once, and later calls read that configuration. Sign-in
 * passes from the presenter's page to the token endpoint and on to the keychain; session, login
 * and attribute calls start from those kept tokens and renew them when they are close to expiry.
 * The shared `State` holds the lock, the queue and the lazily built clients, and callbacks hold it
 * strongly, so running work outlives the public object.
 */
#include "platform/aws/FederatedAuth.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <nlohmann/json.hpp>

#include <iostream>
#include <regex>

#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/aws/Region.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/URLSession.h"

namespace aws {

namespace federated_auth {

using json = nlohmann::json;

// The keychain item of an app client's tokens.
constexpr const char* kKeychainService = "orvane.aws.FederatedAuth";
// Tokens are renewed this long before they expire.
constexpr double kRenewalMarginSeconds = 5 * 60;

// Turns standard base64 into the URL-safe alphabet and drops the padding, so the text can stand in
// a query without escaping. Bytes FB FF encode as "+/8=" and come out as "-_8".
std::string base64URL(const unsigned char* bytes, size_t length) {
    std::string text = fnd::base64EncodedString(fnd::Data(bytes, length));
    for (auto& c : text) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// `count` bytes of the system's secure random source, base64url.
std::optional<std::string> randomText(size_t count) {
    // Sign-in asks for 32 bytes for the verifier, which gives 43 characters, the shortest length
    // PKCE allows, and 16 bytes for the state, which gives 22.
    std::vector<unsigned char> bytes(count);
    // RAND_bytes returns 1 only on success. On failure the buffer must not be used, so the caller
    // gets no text and gives up the sign-in.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) return std::nullopt;
    return base64URL(bytes.data(), bytes.size());
}

// The S256 challenge of a verifier (RFC 7636 §4.2).
std::string challengeOf(const std::string& verifier) {
    // The hash is taken over the verifier's characters as they are sent later, not over the random
    // bytes behind them; the server hashes the same characters to compare. A 32-byte digest gives
    // a 43-character challenge.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64URL(digest, length);
}

// The claims of a JWT's payload (the token came over verified TLS from the token endpoint; the
// services check its signature wherever it proves something).
json claimsOf(const std::string& token) {
    // The payload lies between the first two dots: in "a.b.c" they are at 1 and 3, so one
    // character is taken from position 2. With no first dot the second search starts at npos and
    // finds nothing, so one test covers both cases.
    const auto first = token.find('.');
    const auto second = token.find('.', first == std::string::npos ? first : first + 1);
    if (first == std::string::npos || second == std::string::npos) return json::object();
    // Undoes the URL-safe alphabet and restores the padding that JWTs leave out, since the input
    // must be standard base64 again. A part of 18 characters gets two '=' to reach 20.
    std::string part = token.substr(first + 1, second - first - 1);
    for (auto& c : part) {
        if (c == '-') c = '+';
        else if (c == '_') c = '/';
    }
    while (part.size() % 4 != 0) part.push_back('=');
    const auto data = fnd::dataWithBase64EncodedString(part);
    if (!data) return json::object();
    // The `false` makes a parse failure return a discarded value instead of throwing. Such a value
    // is not an object, so bad input ends as an empty object and later lookups simply find
    // nothing.
    auto claims = json::parse(data->toString(), nullptr, false);
    return claims.is_object() ? claims : json::object();
}

// Used both for the body of token requests and for the query of the authorize and logout URLs.
// Names and values are escaped separately, so an '&' or '=' inside a value cannot split a field;
// the fields keep their given order.
std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += fnd::URLComponents::percentEncodeUnreserved(name) + '=' +
               fnd::URLComponents::percentEncodeUnreserved(value);
    }
    return out;
}

// A missing key and a value of another type both read as an empty string, so callers need a single
// `empty()` test for replies that are incomplete or malformed.
std::string text(const json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Follows the keys one level at a time and stops at the first that is not found. The empty result
// lets `configure` look up all its values first and check them together.
std::string stringAt(const fnd::Value& tree, std::initializer_list<const char*> path) {
    const fnd::Value* node = &tree;
    for (const char* key : path) {
        node = node->find(key);
        if (!node) return {};
    }
    return node->stringOr({});
}

// What one successful grant yields, and the shape of the keychain item.
struct Tokens {
    std::string idToken;
    std::string accessToken;
    std::string refreshToken;
    // Seconds since 1970, worked out from the reply's lifetime when it arrives. Zero lies in the
    // past, so an item without this value is renewed before it is used.
    double expiration = 0;
};

}  // namespace federated_auth

namespace fa = federated_auth;

// The value of the `identity_provider` query field, which sends the user straight to that
// provider. Whatever is not `apple` becomes "Google", so a further provider needs its own case
// here.
std::string identityProviderName(FederatedAuthProvider provider) {
    return provider == FederatedAuthProvider::apple ? "SignInWithApple" : "Google";
}

// The kind's numeric value becomes the error code, and `kindOf` casts it back. Changing the enum's
// numbers therefore changes the codes callers see.
fnd::Error FederatedAuthErrors::make(FederatedAuthErrorKind kind, const std::string& description) {
    return fnd::Error(kErrorDomain, static_cast<int64_t>(kind),
                      {{fnd::kLocalizedDescriptionKey, fnd::Value(description)}});
}

// Keeps the lower-level cause next to the public kind, so callers can branch on the kind and still
// reach the reason beneath it.
fnd::Error FederatedAuthErrors::make(FederatedAuthErrorKind kind, const std::string& description,
                                     fnd::Error underlying) {
    auto error = make(kind, description);
    error.setUnderlyingError(std::move(underlying));
    return error;
}

// Null for errors of other domains and for codes outside 1 to 8; code 9 gives null rather than a
// value the enum does not have. A kind added above 8 needs this bound raised too.
std::optional<FederatedAuthErrorKind> FederatedAuthErrors::kindOf(const fnd::Error& error) {
    if (error.domain != kErrorDomain || error.code < 1 || error.code > 8) return std::nullopt;
    return static_cast<FederatedAuthErrorKind>(error.code);
}

namespace federated_auth {

using Kind = FederatedAuthErrorKind;

// Serves two cases: `configure` was given an incomplete tree, or a call came before any successful
// `configure`.
fnd::Error notConfigured() {
    return FederatedAuthErrors::make(Kind::configuration, "The cloud account is not configured.");
}

// Builds the inner error that says how the hosted service or its page ended the attempt. It is
// passed as the underlying error of a `FederatedAuthErrors` one. The "error" entry is left out
// when there is no text for it, so its presence means the service gave one.
fnd::Error hostedError(int64_t code, const std::string& description, const std::string& error) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(description)}};
    if (!error.empty()) info["error"] = fnd::Value(error);
    return fnd::Error(FederatedAuthErrors::kHostedErrorDomain, code, std::move(info));
}

// The configured client's values.
struct Configuration {
    RegionType region = RegionType::Unknown;
    std::string userPoolId;
    std::string identityPoolId;
    std::string appClientId;
    // Held without a trailing slash, because paths such as "/oauth2/token" are appended directly.
    std::string webDomain;
    std::string signInRedirectURI;
    std::string signOutRedirectURI;
    // Stays empty unless the REST part was added before `configure`.
    fnd::Value::Dictionary restEndpoints;
};

}  // namespace federated_auth

// Everything the client's methods and their callbacks share. It is held by shared pointer apart
// from the public object, so a reply that arrives after the client is gone still finds its queue,
// keychain and sessions.
struct FederatedAuth::State {
    State(ServiceEndpoint endpoint, fnd::Keychain keychain)
        : endpoint(std::move(endpoint)),
          keychain(std::move(keychain)),
          queue(fnd::DispatchQueue::makeSerial("aws.FederatedAuth")) {}

    ServiceEndpoint endpoint;
    fnd::Keychain keychain;
    std::shared_ptr<fnd::DispatchQueue> queue;

    // Guards the members below it; the three above are set in the constructor and not replaced. It
    // is not recursive, so methods such as `config()`, `log()`, `session()` and `forgetTokens()`
    // must not be called while it is held.
    mutable std::mutex mutex;
    LogLevel level = LogLevel::warn;
    LogSink sink;
    bool authPlugin = false;
    bool restPlugin = false;
    // Set at most once. That is why the pool, built from it on first use, needs no rebuilding.
    std::optional<fa::Configuration> configuration;
    std::shared_ptr<WebAuthenticationPresenter> presenter;
    std::shared_ptr<fnd::URLSession> webSession;
    std::shared_ptr<CognitoIdentityUserPool> pool;
    // Built by `fetchAuthSession` and dropped by `forgetTokens`, since it belongs to the user
    // whose tokens are kept.
    std::shared_ptr<CognitoCredentialsProvider> credentials;

    // Copies the sink under the lock and calls it after release, so a sink may call back into the
    // client, for instance to change the level, without deadlock. Masking happens before either
    // output, so the sink and standard error receive the same masked line.
    void log(LogLevel lineLevel, const std::string& line) {
        LogSink out;
        {
            std::lock_guard lock(mutex);
            if (lineLevel == LogLevel::none || lineLevel > level) return;
            out = sink;
        }
        const std::string masked = "FederatedAuth: " + maskSecrets(line);
        if (out) out(lineLevel, masked);
        else std::cerr << (lineLevel == LogLevel::error ? "ERROR " : "WARN ") << masked << std::endl;
    }

    // Returns a copy, so callers can go on with slow work without holding the lock. Null until
    // `configure` has succeeded.
    std::optional<fa::Configuration> config() const {
        std::lock_guard lock(mutex);
        return configuration;
    }

    // Names the item by pool and app client, as in "pool/client", so tokens of different clients
    // under the same service do not overwrite each other. Loading, storing and removing all build
    // the query here and must keep agreeing on it.
    fnd::KeychainQuery tokensQuery(const fa::Configuration& c) const {
        return {fa::kKeychainService, c.userPoolId + "/" + c.appClientId, std::nullopt,
                fnd::Keychain::kAccessibleAfterFirstUnlock, std::nullopt};
    }

    // Null when the item is absent, is not a JSON object, or holds neither an id token nor a
    // refresh token. An access token alone does not count, as nothing could be renewed or proven
    // with it. Expiry is not checked here; `freshTokens` does that.
    std::optional<fa::Tokens> loadTokens(const fa::Configuration& c) const {
        const auto text = keychain.passwordForQuery(tokensQuery(c));
        if (!text) return std::nullopt;
        const auto parsed = fa::json::parse(*text, nullptr, false);
        if (!parsed.is_object()) return std::nullopt;
        fa::Tokens tokens{fa::text(parsed, "idToken"), fa::text(parsed, "accessToken"),
                          fa::text(parsed, "refreshToken"), parsed.value("expiration", 0.0)};
        if (tokens.idToken.empty() && tokens.refreshToken.empty()) return std::nullopt;
        return tokens;
    }

    // Writes all four values as one item, so an id token and its refresh token are replaced
    // together. Callers must check the status: a sign-in or renewal that could not be stored is
    // reported as failed.
    fnd::Status storeTokens(const fa::Configuration& c, const fa::Tokens& tokens) {
        const fa::json item = {{"idToken", tokens.idToken},
                               {"accessToken", tokens.accessToken},
                               {"refreshToken", tokens.refreshToken},
                               {"expiration", tokens.expiration}};
        return keychain.setPassword(item.dump(), tokensQuery(c), "federated sign-in");
    }

    // Removes the tokens and the identity provider built for them, so a later user does not
    // inherit the earlier user's identity. The pointer is moved out under the lock and cleared
    // after it, which leaves the member null for `fetchAuthSession` to rebuild and runs the
    // provider's code unlocked.
    void forgetTokens(const fa::Configuration& c) {
        (void)keychain.removeItems(tokensQuery(c));
        std::shared_ptr<CognitoCredentialsProvider> provider;
        {
            std::lock_guard lock(mutex);
            provider = std::move(credentials);
        }
        if (provider) provider->clearCredentials();
    }

    // Creates the session on first use and shares it afterwards. The check and the creation are
    // under one lock, so two first callers cannot each make one.
    std::shared_ptr<fnd::URLSession> session() {
        std::lock_guard lock(mutex);
        if (!webSession) {
            fnd::URLSessionConfiguration configuration;
            configuration.trustedCertificatesFile = endpoint.trustedCertificatesFile;
            webSession = fnd::URLSession::sessionWithConfiguration(configuration);
        }
        return webSession;
    }

    // Built on first use like the web session. Later calls ignore their argument and get the same
    // pool, which holds because the configuration does not change once set.
    std::shared_ptr<CognitoIdentityUserPool> userPool(const fa::Configuration& c) {
        std::lock_guard lock(mutex);
        if (!pool) {
            pool = std::make_shared<CognitoIdentityUserPool>(
                c.region, CognitoIdentityUserPoolConfiguration{c.appClientId, "", c.userPoolId},
                endpoint, keychain);
        }
        return pool;
    }

    // Finishes `completion` on the client's queue.
    template <typename F>
    void later(F fn) {
        queue->async(std::move(fn));
    }
};

namespace federated_auth {

// The identity pool's logins: the id token kept at the time of asking (renewals included).
class TokenLogins : public IdentityProviderManager {
public:
    // The state is held weakly because it owns the credentials provider that is given this object;
    // a strong pointer back could close a cycle and keep them all alive.
    TokenLogins(std::weak_ptr<FederatedAuth::State> state, Configuration configuration,
                std::string provider)
        : state_(std::move(state)), configuration_(std::move(configuration)),
          provider_(std::move(provider)) {}
    // Reads the keychain on each call instead of remembering a token, so a renewal is seen at
    // once. It does not renew anything itself; `fetchAuthSession` runs `freshTokens` before asking
    // for the identity. With no state or no id token there are no logins.
    std::map<std::string, std::string> logins() override {
        const auto state = state_.lock();
        const auto tokens = state ? state->loadTokens(configuration_) : std::nullopt;
        if (!tokens || tokens->idToken.empty()) return {};
        return {{provider_, tokens->idToken}};
    }

private:
    std::weak_ptr<FederatedAuth::State> state_;
    Configuration configuration_;
    std::string provider_;
};

using TokenCompletion = std::function<void(const fnd::Result<Tokens>&)>;

// POSTs a grant to the token endpoint. A refused grant (400 "invalid_grant") is
// `refusedKind`; anything else a service error with the cause.
void requestTokens(const std::shared_ptr<FederatedAuth::State>& state, const Configuration& c,
                   std::vector<std::pair<std::string, std::string>> fields, Kind refusedKind,
                   std::string previousRefreshToken, TokenCompletion completion) {
    // Shared by the code exchange and the refresh grant, which differ only in their fields, in
    // what a refusal means and in whether there is an earlier refresh token. `completion` runs
    // directly in the web task's callback, so callers that want the client's queue must move there
    // with `later`.
    auto request = fnd::URLRequest::requestWithURL(c.webDomain + "/oauth2/token", "POST");
    request.setValue("application/x-www-form-urlencoded", "Content-Type");
    request.setValue("application/json", "Accept");
    const std::string form = formEncode(fields);
    request.httpBody = fnd::Data(form.data(), form.size());
    state->session()
        ->dataTaskWithRequest(
            std::move(request),
            [state, refusedKind, previousRefreshToken, completion](
                const std::optional<fnd::Data>& body,
                const std::optional<fnd::HTTPURLResponse>& response,
                const std::optional<fnd::Error>& error) {
                // No response means nothing is known about the grant, so this is a service error
                // and not `refusedKind`. `freshTokens` therefore keeps the tokens after a network
                // failure and can try again.
                if (error || !response) {
                    state->log(FederatedAuth::LogLevel::warn,
                               "the token endpoint could not be reached: " +
                                   (error ? error->localizedDescription() : std::string()));
                    completion(FederatedAuthErrors::make(
                        Kind::service, "The sign-in service could not be reached.",
                        error.value_or(fnd::Error(fnd::URLSession::kErrorDomain,
                                                  fnd::URLSession::kErrorUnknown))));
                    return;
                }
                const auto reply = json::parse(body ? body->toString() : "", nullptr, false);
                const std::string code = reply.is_object() ? text(reply, "error") : "";
                // Status 200 is not enough: a reply without both an id token and an access token
                // counts as refused, so a partial set is never stored.
                if (response->statusCode != 200 || !reply.is_object() ||
                    text(reply, "id_token").empty() || text(reply, "access_token").empty()) {
                    state->log(FederatedAuth::LogLevel::warn,
                               "the token endpoint refused (" +
                                   std::to_string(response->statusCode) + ") " + code);
                    // Only "invalid_grant" says that the code or refresh token itself is no good:
                    // `notAuthorized` for a sign-in, `sessionExpired` for a renewal. With any
                    // other code, or none, the cause is described by that code or by the status,
                    // such as "token endpoint 500".
                    const auto kind = code == "invalid_grant" ? refusedKind : Kind::service;
                    completion(FederatedAuthErrors::make(
                        kind,
                        kind == Kind::service ? "The sign-in service refused the sign-in."
                                              : "The sign-in is no longer valid.",
                        hostedError(FederatedAuthErrors::kHostedErrorRefused,
                                    code.empty() ? "token endpoint " +
                                                       std::to_string(response->statusCode)
                                                 : code,
                                    code)));
                    return;
                }
                Tokens tokens;
                tokens.idToken = text(reply, "id_token");
                tokens.accessToken = text(reply, "access_token");
                tokens.refreshToken = text(reply, "refresh_token");
                // A refresh reply may leave out the refresh token, meaning the old one stays in
                // use. Without this line the first renewal would store an empty one and the next
                // would fail as expired. A new sign-in passes an empty string, as it has none to
                // carry over.
                if (tokens.refreshToken.empty()) tokens.refreshToken = previousRefreshToken;
                // Falls back to one hour when the reply gives no numeric lifetime. With the clock
                // at 1,000,000 and a lifetime of 3600, the expiration is 1,003,600, and
                // `freshTokens` starts renewing at 1,003,300.
                const double lifetime =
                    reply.contains("expires_in") && reply["expires_in"].is_number()
                        ? reply["expires_in"].get<double>()
                        : 3600.0;
                tokens.expiration = fnd::Clock::current()->now().timeIntervalSince1970() + lifetime;
                completion(tokens);
            })
        ->resume();
}

// The kept tokens, renewed first when they are about to expire.
void freshTokens(const std::shared_ptr<FederatedAuth::State>& state, const Configuration& c,
                 TokenCompletion completion) {
    // Decides between four outcomes: nothing kept, still fresh, past renewal, or renewable. Those
    // that need no network go through `later`, so `completion` does not run inside the caller's
    // own call; after a renewal it runs in the token request's callback.
    const auto tokens = state->loadTokens(c);
    if (!tokens) {
        state->later([completion] {
            completion(FederatedAuthErrors::make(Kind::signedOut, "No user is signed in."));
        });
        return;
    }
    const double now = fnd::Clock::current()->now().timeIntervalSince1970();
    // The margin keeps a token from running out between this check and its use. With an expiration
    // of 1,003,600 the token is handed out at 1,003,299 but not at 1,003,300, since the comparison
    // is strict.
    if (!tokens->idToken.empty() && tokens->expiration - kRenewalMarginSeconds > now) {
        state->later([completion, tokens] { completion(*tokens); });
        return;
    }
    // An expired set without a refresh token cannot be saved, so the user has to sign in again.
    // The item is left in the keychain in this case.
    if (tokens->refreshToken.empty()) {
        state->later([completion] {
            completion(FederatedAuthErrors::make(Kind::sessionExpired, "The session has expired."));
        });
        return;
    }
    requestTokens(state, c,
                  {{"grant_type", "refresh_token"},
                   {"client_id", c.appClientId},
                   {"refresh_token", tokens->refreshToken}},
                  Kind::sessionExpired, tokens->refreshToken,
                  [state, c, completion](const fnd::Result<Tokens>& renewed) {
                      if (renewed.ok()) {
                          // Stores before reporting success, so a caller is not given tokens that
                          // the next call could not find.
                          if (auto stored = state->storeTokens(c, renewed.value()); !stored.ok()) {
                              completion(FederatedAuthErrors::make(
                                  Kind::unknown, "The session could not be kept.", stored.error()));
                              return;
                          }
                      } else if (FederatedAuthErrors::kindOf(renewed.error()) ==
                                 Kind::sessionExpired) {
                          // Only a refused refresh token clears the session. Other failures, such
                          // as an unreachable endpoint, leave the tokens for a later attempt.
                          state->forgetTokens(c);
                      }
                      completion(renewed);
                  });
}

// The query items of a URL, decoded; none when it has none.
std::map<std::string, std::string> queryOf(const std::string& url) {
    // A URL that cannot be parsed gives an empty map. An item without a value reads as empty, and
    // the first of repeated names wins because `emplace` does not overwrite: "state=a&state=b"
    // gives "a".
    std::map<std::string, std::string> out;
    const auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) return out;
    for (const auto& item : components->queryItems().value_or(std::vector<fnd::URLQueryItem>{})) {
        out.emplace(item.name, item.value.value_or(""));
    }
    return out;
}

// Whether `url` is `redirectURI` with a query (same scheme, host, port and path).
bool isRedirectTo(const std::string& url, const std::string& redirectURI) {
    const auto a = fnd::URLComponents::componentsWithString(url);
    const auto b = fnd::URLComponents::componentsWithString(redirectURI);
    return a && b && a->scheme() == b->scheme() && a->host() == b->host() &&
           a->port() == b->port() && a->path() == b->path();
}

}  // namespace federated_auth

std::shared_ptr<FederatedAuth> FederatedAuth::shared() {
    // The language guarantees that a local static is initialised once even when threads race here,
    // so all callers get the same client.
    static std::shared_ptr<FederatedAuth> client = std::make_shared<FederatedAuth>(
        ServiceEndpoint::cloudServices(), fnd::Keychain::defaultKeychain());
    return client;
}

FederatedAuth::FederatedAuth(ServiceEndpoint endpoint, fnd::Keychain keychain)
    : state_(std::make_shared<State>(std::move(endpoint), std::move(keychain))) {}

// Cancels nothing: pending callbacks hold the state themselves, and their completions still run.
FederatedAuth::~FederatedAuth() = default;

void FederatedAuth::setLogLevel(LogLevel level) {
    std::lock_guard lock(state_->mutex);
    state_->level = level;
}

FederatedAuth::LogLevel FederatedAuth::logLevel() const {
    std::lock_guard lock(state_->mutex);
    return state_->level;
}

void FederatedAuth::setLogSink(LogSink sink) {
    std::lock_guard lock(state_->mutex);
    state_->sink = std::move(sink);
}

// Works in four passes and keeps the name before each secret, so a line stays readable:
// "?code=abc&scope=x" becomes "?code=***&scope=x". A new secret field must be added to the pattern
// of each form it can appear in, query or JSON.
std::string FederatedAuth::maskSecrets(const std::string& text) {
    // Query and form fields, JSON members, then header lines.
    static const std::regex field(
        R"re(((?:^|[?&\s"'])(?:code|code_verifier|id_token|access_token|refresh_token|token|)re"
        R"re(client_secret|password)=)[^&\s"']*)re",
        std::regex::icase);
    // Matches camel-case and snake-case names, since the token endpoint, the Cognito calls and the
    // stored item spell them differently. The value may be a string, with escaped quotes skipped
    // correctly, or a flat object such as `Logins`, which is replaced whole.
    static const std::regex member(
        R"re(("(?:code|code_verifier|codeVerifier|id_token|idToken|access_token|accessToken|)re"
        R"re(refresh_token|refreshToken|token|IdToken|AccessToken|RefreshToken|Logins|)re"
        R"re(client_secret)"\s*:\s*)("(?:[^"\\]|\\.)*"|\{[^}]*\}))re",
        std::regex::icase);
    // Masks the rest of the line, because cookies and authorization values can contain spaces and
    // several parts.
    static const std::regex header(R"re(((?:set-cookie|cookie|authorization)\s*:\s*)[^\r\n]*)re",
                                   std::regex::icase);
    // Catches a bearer token quoted outside a header line, which the pass before does not see.
    static const std::regex bearer(R"re(\b(Bearer\s+)[A-Za-z0-9._~+/=-]+)re");
    std::string out = std::regex_replace(text, field, "$1***");
    out = std::regex_replace(out, member, "$1\"***\"");
    out = std::regex_replace(out, header, "$1***");
    return std::regex_replace(out, bearer, "$1***");
}

namespace federated_auth {

// Adds the part whose flag is `added` once, before the configuration.
fnd::Status addPart(FederatedAuth::State& state, bool FederatedAuth::State::*added,
                    const std::string& name) {
    // The pointer to member lets both parts share the check and the update under one lock. Parts
    // must come first because `configure` reads the flags once: a REST part added afterwards would
    // have no endpoints.
    std::lock_guard lock(state.mutex);
    if (state.*added) {
        return FederatedAuthErrors::make(FederatedAuthErrorKind::configuration,
                                         "The " + name + " part is already added.");
    }
    if (state.configuration) {
        return FederatedAuthErrors::make(FederatedAuthErrorKind::configuration,
                                         "Parts cannot be added once the client is configured.");
    }
    state.*added = true;
    return {};
}

}  // namespace federated_auth

fnd::Status FederatedAuth::addAuthPlugin() {
    return fa::addPart(*state_, &State::authPlugin, "authentication");
}

fnd::Status FederatedAuth::addRestPlugin() {
    return fa::addPart(*state_, &State::restPlugin, "REST");
}

bool FederatedAuth::hasAuthPlugin() const {
    std::lock_guard lock(state_->mutex);
    return state_->authPlugin;
}

bool FederatedAuth::hasRestPlugin() const {
    std::lock_guard lock(state_->mutex);
    return state_->restPlugin;
}

fnd::Status FederatedAuth::configure(const fnd::Value& tree) {
    using fa::stringAt;
    // The lock is held from the first check to the final store, so of two concurrent calls only
    // one can configure the client.
    std::lock_guard lock(state_->mutex);
    if (state_->configuration) {
        return FederatedAuthErrors::make(FederatedAuthErrorKind::configuration,
                                         "The client is already configured.");
    }
    if (!state_->authPlugin) {
        return FederatedAuthErrors::make(FederatedAuthErrorKind::configuration,
                                         "The authentication part is missing.");
    }
    // Values are gathered in a local and stored only once complete. A failed call leaves the
    // client unconfigured, and it can be called again with a better tree.
    fa::Configuration c;
    const fnd::Value& auth = tree["auth"];
    const std::string region = stringAt(auth, {"CognitoUserPool", "Default", "Region"});
    c.region = regionTypeFromString(region);
    c.userPoolId = stringAt(auth, {"CognitoUserPool", "Default", "PoolId"});
    c.appClientId = stringAt(auth, {"Auth", "Default", "OAuth", "AppClientId"});
    c.identityPoolId = stringAt(auth, {"CredentialsProvider", "CognitoIdentity", "Default", "PoolId"});
    c.webDomain = stringAt(auth, {"Auth", "Default", "OAuth", "WebDomain"});
    while (!c.webDomain.empty() && c.webDomain.back() == '/') c.webDomain.pop_back();
    // The user pool names its hosted domain without a scheme; it is only ever reached by https.
    if (!c.webDomain.empty() && c.webDomain.find("://") == std::string::npos) {
        c.webDomain = "https://" + c.webDomain;
    }
    c.signInRedirectURI = stringAt(auth, {"Auth", "Default", "OAuth", "SignInRedirectURI"});
    c.signOutRedirectURI = stringAt(auth, {"Auth", "Default", "OAuth", "SignOutRedirectURI"});
    // One test for all the required values, since `stringAt` returned an empty string for whatever
    // was missing. The region must also be one that `regionTypeFromString` knows.
    if (region.empty() || c.region == RegionType::Unknown || c.userPoolId.empty() ||
        c.appClientId.empty() || c.identityPoolId.empty() || c.webDomain.empty() ||
        c.signInRedirectURI.empty() || c.signOutRedirectURI.empty()) {
        return fa::notConfigured();
    }
    if (state_->restPlugin) {
        // The REST section is optional even when its part was added; without it, `restEndpoint`
        // finds no names.
        if (const auto* endpoints = tree["api"].dictionary()) c.restEndpoints = *endpoints;
    }
    state_->configuration = std::move(c);
    return {};
}

bool FederatedAuth::isConfigured() const {
    std::lock_guard lock(state_->mutex);
    return state_->configuration.has_value();
}

// Null covers three cases alike: not configured, no REST part when configured, or an unknown name.
std::optional<fnd::Value> FederatedAuth::restEndpoint(const std::string& name) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->configuration) return std::nullopt;
    const auto it = state_->configuration->restEndpoints.find(name);
    if (it == state_->configuration->restEndpoints.end()) return std::nullopt;
    return it->second;
}

void FederatedAuth::setPresenter(std::shared_ptr<WebAuthenticationPresenter> presenter) {
    std::lock_guard lock(state_->mutex);
    state_->presenter = std::move(presenter);
}

// Checks what it needs, opens the authorize page through the presenter, validates the returned
// address and exchanges its code for tokens. The verifier and the expected state live only in the
// callback's captures, so each attempt is tied to its own answer.
void FederatedAuth::signInWithWebUI(FederatedAuthProvider provider, std::shared_ptr<void> window,
                                    const FederatedSignInOptions& options,
                                    SignInCompletion completion) {
    using Kind = FederatedAuthErrorKind;
    auto state = state_;
    // Early failures are also delivered on the queue, so `completion` does not run before this
    // method returns control on the caller's stack.
    auto fail = [state, completion](fnd::Error error) {
        state->later([completion, error] { completion(error); });
    };
    const auto c = state->config();
    if (!c) return fail(fa::notConfigured());
    if (!window) {
        return fail(FederatedAuthErrors::make(Kind::configuration,
                                              "There is no window to show the sign-in in."));
    }
    std::shared_ptr<WebAuthenticationPresenter> presenter;
    {
        // Copied under the lock and used after it, so the presenter may call back into the client
        // and may be replaced while a page is showing.
        std::lock_guard lock(state->mutex);
        presenter = state->presenter;
    }
    if (!presenter) {
        return fail(FederatedAuthErrors::make(Kind::configuration,
                                              "There is no way to show the sign-in page."));
    }
    if (options.scopes.empty()) {
        return fail(FederatedAuthErrors::make(Kind::validation, "The sign-in asks for no scope."));
    }
    const auto verifier = fa::randomText(32);
    const auto expectedState = fa::randomText(16);
    if (!verifier || !expectedState) {
        return fail(FederatedAuthErrors::make(Kind::unknown, "No secure random bytes."));
    }
    std::string scope;
    // Joins the scopes with single spaces, as OAuth expects: "openid" and "email" become "openid
    // email".
    for (const auto& s : options.scopes) scope += (scope.empty() ? "" : " ") + s;

    // The redirect URI the presenter chose, which the code exchange must name again.
    auto redirect = std::make_shared<std::string>(c->signInRedirectURI);
    WebAuthenticationRequest request;
    request.configuredRedirectURI = c->signInRedirectURI;
    request.presentationAnchor = std::move(window);
    request.prefersEphemeralWebBrowserSession = options.preferPrivateSession;
    // Called by the presenter with the redirect address it will listen on. Recording that address
    // lets the callback compare against it and the token request repeat it. The URL carries only
    // the challenge; the verifier stays in memory until the exchange, where it proves that the
    // same client began the sign-in.
    request.startURL = [c = *c, redirect, scope, provider, challenge = fa::challengeOf(*verifier),
                        st = *expectedState](const std::string& redirectURI) {
        *redirect = redirectURI;
        return c.webDomain + "/oauth2/authorize?" +
               fa::formEncode({{"response_type", "code"},
                               {"client_id", c.appClientId},
                               {"redirect_uri", redirectURI},
                               {"state", st},
                               {"scope", scope},
                               {"identity_provider", identityProviderName(provider)},
                               {"code_challenge", challenge},
                               {"code_challenge_method", "S256"}});
    };
    presenter->present(
        std::move(request),
        [state, c = *c, redirect, verifier = *verifier, expectedState = *expectedState, completion](
            const std::optional<std::string>& callbackURL, const std::optional<fnd::Error>& error) {
            auto finish = [state, completion](fnd::Result<bool> result) {
                state->later([completion, result] { completion(result); });
            };
            if (error || !callbackURL) {
                const auto cause = error.value_or(fnd::Error(WebAuthenticationErrors::kErrorDomain,
                                                             WebAuthenticationErrors::kErrorFailed));
                // Closing the page is not logged as a problem. It is reported in the same form as
                // the "access_denied" answer below, so callers need to recognise only one kind of
                // cancellation.
                if (cause.domain == WebAuthenticationErrors::kErrorDomain &&
                    cause.code == WebAuthenticationErrors::kErrorCanceled) {
                    return finish(FederatedAuthErrors::make(
                        Kind::service, "The sign-in was cancelled.",
                        fa::hostedError(FederatedAuthErrors::kHostedErrorUserCancelled,
                                        "The user cancelled the sign-in.", "")));
                }
                state->log(LogLevel::warn,
                           "the sign-in page failed: " + cause.localizedDescription());
                return finish(FederatedAuthErrors::make(
                    Kind::service, "The sign-in page could not be shown.", cause));
            }
            // The address is checked before its query is read, then the state, and only then the
            // error or the code. Moving the later steps up would act on an answer that does not
            // belong to this attempt.
            if (!fa::isRedirectTo(*callbackURL, *redirect)) {
                state->log(LogLevel::warn, "the sign-in returned to an unexpected address");
                return finish(FederatedAuthErrors::make(
                    Kind::validation, "The sign-in returned to an unexpected address."));
            }
            const auto query = fa::queryOf(*callbackURL);
            const auto stateIt = query.find("state");
            // The state must equal the one generated for this attempt. A missing state is treated
            // like a wrong one, so a code obtained elsewhere is not exchanged.
            if (stateIt == query.end() || stateIt->second != expectedState) {
                state->log(LogLevel::warn, "the sign-in returned with another state");
                return finish(FederatedAuthErrors::make(
                    Kind::invalidState, "The sign-in returned with an unexpected state."));
            }
            if (const auto e = query.find("error"); e != query.end()) {
                if (e->second == "access_denied") {
                    return finish(FederatedAuthErrors::make(
                        Kind::service, "The sign-in was cancelled.",
                        fa::hostedError(FederatedAuthErrors::kHostedErrorUserCancelled,
                                        "The user cancelled the sign-in.", "")));
                }
                const auto d = query.find("error_description");
                // Prefers the service's own description and falls back to the error code: with
                // "error=invalid_request" and no description, the text is "invalid_request".
                const std::string description =
                    d != query.end() && !d->second.empty() ? d->second : e->second;
                state->log(LogLevel::warn, "the sign-in was refused: " + e->second);
                return finish(FederatedAuthErrors::make(
                    Kind::unknown, "The sign-in was refused.",
                    fa::hostedError(FederatedAuthErrors::kHostedErrorRefused, description,
                                    description)));
            }
            const auto code = query.find("code");
            if (code == query.end() || code->second.empty()) {
                return finish(FederatedAuthErrors::make(
                    Kind::service, "The sign-in returned without a code."));
            }
            // The code is exchanged with the verifier and the exact redirect address used for the
            // page; the server checks both. A refusal is reported as `notAuthorized`, since there
            // was no session yet that could have expired.
            fa::requestTokens(state, c,
                              {{"grant_type", "authorization_code"},
                               {"client_id", c.appClientId},
                               {"code", code->second},
                               {"redirect_uri", *redirect},
                               {"code_verifier", verifier}},
                              Kind::notAuthorized, "",
                              [state, c, finish](const fnd::Result<fa::Tokens>& tokens) {
                                  if (!tokens.ok()) return finish(tokens.error());
                                  // Clears the previous user's tokens and identity provider before
                                  // storing the new ones, so the next session fetch asks for the
                                  // new user's identity. If storing then fails, nobody is signed
                                  // in.
                                  state->forgetTokens(c);
                                  if (auto stored = state->storeTokens(c, tokens.value());
                                      !stored.ok()) {
                                      return finish(FederatedAuthErrors::make(
                                          Kind::unknown, "The session could not be kept.",
                                          stored.error()));
                                  }
                                  finish(true);
                              });
        });
}

// Looks only at the keychain, without network or expiry check. Expired tokens still count, so a
// later call may yet end with `sessionExpired`.
bool FederatedAuth::isSignedIn() const {
    const auto c = state_->config();
    return c && state_->loadTokens(*c).has_value();
}

// Runs up to three steps: revoke the tokens, end the browser session, remove the local item. The
// lambdas are defined last step first because each captures the one that follows it.
void FederatedAuth::signOut(bool global, bool invalidateTokens, SignOutCompletion completion) {
    using Kind = FederatedAuthErrorKind;
    auto state = state_;
    const auto c = state->config();
    if (!c) {
        state->later([completion] { completion(fa::notConfigured()); });
        return;
    }
    // The steps run one after the other; the first failure is the one reported, and the kept
    // tokens go whatever happened.
    auto firstError = std::make_shared<std::optional<fnd::Error>>();
    auto done = [state, c = *c, firstError, completion] {
        // Comes last because revoking needs the kept access token, and runs on every path so that
        // a failed remote step still signs the user out locally. An empty `firstError` tells the
        // caller that nothing failed.
        state->forgetTokens(c);
        completion(*firstError);
    };
    auto hosted = [state, c = *c, global, firstError, done] {
        std::shared_ptr<WebAuthenticationPresenter> presenter;
        {
            std::lock_guard lock(state->mutex);
            presenter = state->presenter;
        }
        // Without `global`, or with no presenter set, the browser step is passed over and the
        // local removal follows directly.
        if (!global || !presenter) return state->later(done);
        WebAuthenticationRequest request;
        request.configuredRedirectURI = c.signOutRedirectURI;
        request.prefersEphemeralWebBrowserSession = true;
        request.startURL = [c](const std::string& redirectURI) {
            return c.webDomain + "/logout?" +
                   fa::formEncode({{"client_id", c.appClientId}, {"logout_uri", redirectURI}});
        };
        presenter->present(std::move(request), [state, firstError, done](
                                                    const std::optional<std::string>&,
                                                    const std::optional<fnd::Error>& error) {
            // Keeps an earlier revocation error if there is one. Either way the chain goes on to
            // `done`.
            if (error && !*firstError) {
                state->log(LogLevel::warn,
                           "the hosted sign-out failed: " + error->localizedDescription());
                *firstError = FederatedAuthErrors::make(
                    Kind::service, "The hosted session could not be ended.", *error);
            }
            state->later(done);
        });
    };
    const auto tokens = state->loadTokens(*c);
    // With no access token there is nothing to send, so the revocation is skipped and does not
    // count as a failure.
    if (!invalidateTokens || !tokens || tokens->accessToken.empty()) {
        state->later(hosted);
        return;
    }
    const fa::json body = {{"AccessToken", tokens->accessToken}};
    // A failure here is recorded and the next step still runs. It is the first step, so it can set
    // `firstError` without checking it.
    state->userPool(*c)->call("GlobalSignOut", body.dump()).continueWith(
        [state, firstError, hosted](const Task<std::string>& call) {
            if (call.isFaulted()) {
                state->log(LogLevel::warn,
                           "revoking the tokens failed: " + call.error()->localizedDescription());
                *firstError = FederatedAuthErrors::make(
                    Kind::service, "The tokens could not be revoked.", *call.error());
            }
            state->later(hosted);
        });
}

// Gives a session in each case where the client is configured, with the user's subject and
// identity id as separate results, so one can succeed while the other fails. The subject is read
// from the id token, the identity id comes from the identity pool.
void FederatedAuth::fetchAuthSession(SessionCompletion completion) {
    using Kind = FederatedAuthErrorKind;
    auto state = state_;
    const auto c = state->config();
    if (!c) {
        state->later([completion] { completion(fa::notConfigured()); });
        return;
    }
    if (!state->loadTokens(*c)) {
        state->later([completion] {
            FederatedAuthSession session;
            session.identityId = FederatedAuthErrors::make(Kind::signedOut, "No user is signed in.");
            session.userSub = FederatedAuthErrors::make(Kind::signedOut, "No user is signed in.");
            completion(session);
        });
        return;
    }
    fa::freshTokens(state, *c, [state, c = *c, completion](const fnd::Result<fa::Tokens>& tokens) {
        if (!tokens.ok()) {
            // Signed in, but neither identifier can be had.
            FederatedAuthSession session;
            // Only an expired session counts as signed out. After a network failure, for example,
            // the user is still signed in and only the two identifiers are unavailable.
            session.isSignedIn = FederatedAuthErrors::kindOf(tokens.error()) != Kind::sessionExpired;
            session.identityId = tokens.error();
            session.userSub = tokens.error();
            return completion(session);
        }
        const std::string sub = fa::text(fa::claimsOf(tokens->idToken), "sub");
        std::shared_ptr<CognitoCredentialsProvider> provider;
        {
            // The provider is created and copied under the lock, but asked for the identity after
            // it is released: a continuation that runs at once may call `log`, which takes the
            // same lock.
            std::lock_guard lock(state->mutex);
            if (!state->credentials) {
                // The login name must match the issuer of the id token without its scheme, or the
                // identity pool will not accept the token. For region us-east-1 and pool "P" it is
                // "cognito-idp.us-east-1.amazonaws.com/P".
                const std::string loginName =
                    "cognito-idp." + regionName(c.region) + ".amazonaws.com/" + c.userPoolId;
                // Kept in memory only: the keychain's identity id under the pool belongs to the
                // cloud service's own provider, whose user may be another.
                state->credentials = std::make_shared<CognitoCredentialsProvider>(
                    c.region, c.identityPoolId,
                    std::make_shared<fa::TokenLogins>(state, c, loginName), state->endpoint);
            }
            provider = state->credentials;
        }
        provider->getIdentityId().continueWith([state, sub, completion](const Task<std::string>& id) {
            FederatedAuthSession session;
            session.isSignedIn = true;
            if (sub.empty()) {
                session.userSub =
                    FederatedAuthErrors::make(Kind::unknown, "The id token names no subject.");
            } else {
                session.userSub = sub;
            }
            // An empty identity id is treated as a failure as well. A cancelled task may carry no
            // error, hence the fallback cause.
            if (id.isFaulted() || id.isCancelled() || !id.result() || id.result()->empty()) {
                const auto cause = id.error().value_or(fnd::Error(
                    CognitoCredentialsProvider::kErrorDomain, CognitoCredentialsProvider::kErrorUnknown));
                state->log(LogLevel::warn, "the identity id could not be had: " +
                                               cause.localizedDescription());
                session.identityId = FederatedAuthErrors::make(
                    Kind::service, "The identity could not be found.", cause);
            } else {
                session.identityId = *id.result();
            }
            state->later([completion, session] { completion(session); });
        });
    });
}

// Gives the one login an identity pool needs, under the same name that `fetchAuthSession` uses;
// the two must stay alike. The token has been through `freshTokens`, so it has more than the
// renewal margin left or was just renewed.
void FederatedAuth::fetchLogins(LoginsCompletion completion) {
    auto state = state_;
    const auto c = state->config();
    if (!c) {
        state->later([completion] { completion(fa::notConfigured()); });
        return;
    }
    fa::freshTokens(state, *c, [c = *c, completion](const fnd::Result<fa::Tokens>& tokens) {
        if (!tokens.ok()) return completion(tokens.error());
        completion(std::map<std::string, std::string>{
            {"cognito-idp." + regionName(c.region) + ".amazonaws.com/" + c.userPoolId, tokens->idToken}});
    });
}

// Renews the tokens if needed, then asks the user pool with the access token, so the attributes
// come from the service and not from the claims of the id token.
void FederatedAuth::fetchUserAttributes(AttributesCompletion completion) {
    using Kind = FederatedAuthErrorKind;
    auto state = state_;
    const auto c = state->config();
    if (!c) {
        state->later([completion] { completion(fa::notConfigured()); });
        return;
    }
    fa::freshTokens(state, *c, [state, c = *c, completion](const fnd::Result<fa::Tokens>& tokens) {
        if (!tokens.ok()) return completion(tokens.error());
        const fa::json body = {{"AccessToken", tokens->accessToken}};
        state->userPool(c)->call("GetUser", body.dump()).continueWith(
            [state, completion](const Task<std::string>& call) {
                if (call.isFaulted() || call.isCancelled() || !call.result()) {
                    const auto cause = call.error().value_or(fnd::Error(
                        CognitoIdentityUserPool::kErrorDomain, CognitoIdentityUserPool::kErrorInternal));
                    // Separates a rejected access token from other failures, so a caller can ask
                    // for a new sign-in in the first case and retry in the second.
                    const auto kind = cause.domain == CognitoIdentityUserPool::kErrorDomain &&
                                              cause.code == CognitoIdentityUserPool::kErrorNotAuthorized
                                          ? Kind::notAuthorized
                                          : Kind::service;
                    state->log(LogLevel::warn,
                               "the user's attributes could not be had: " + cause.localizedDescription());
                    const auto error = FederatedAuthErrors::make(
                        kind, "The user's attributes could not be read.", cause);
                    return state->later([completion, error] { completion(error); });
                }
                const auto reply = fa::json::parse(*call.result(), nullptr, false);
                // A reply of another shape leaves the list empty and still counts as success.
                // Entries without a name are skipped, a missing value reads as empty, and the
                // service's order is kept.
                FederatedUserAttributes attributes;
                if (reply.is_object() && reply.contains("UserAttributes") &&
                    reply["UserAttributes"].is_array()) {
                    for (const auto& item : reply["UserAttributes"]) {
                        if (!item.is_object()) continue;
                        const std::string name = fa::text(item, "Name");
                        if (!name.empty()) attributes.emplace_back(name, fa::text(item, "Value"));
                    }
                }
                state->later([completion, attributes] { completion(attributes); });
            });
    });
}

}  // namespace aws
