/*
 * Imitates a user pool's hosted sign-in: an OAuth 2.0 authorization-code flow whose Google and
 * Apple sign-ins are answered from a script. authorize stores a checked request under a one-time
 * token, or returns a code at once when the browser's cookie still stands for a session. The
 * provider page or its posted answer uses up that request, finds or makes the federated user and
 * redirects back with a code, which token trades for the pool's tokens. Requests, codes and
 * browser sessions are stored under digests of their secrets, while the script is held in memory
 * behind a mutex.
 */
#include "server/identity/HostedSignInService.h"

#include <stdexcept>

#include "server/common/HtmlReplies.h"
#include "server/identity/UserPoolService.h"
#include "server/store/Digest.h"
#include "server/store/SqlStore.h"

namespace orvc {

namespace hosted_detail {

using nlohmann::json;

// The names a request may ask for. kDefaultScope lists the same names as one string, so a scope
// added here has to be added there too if it should be granted by default.
constexpr const char* kAllScopes[] = {"openid", "email", "phone", "profile",
                                      "aws.cognito.signin.user.admin"};
constexpr const char* kDefaultScope = "openid email phone profile aws.cognito.signin.user.admin";

// std::tolower is undefined for negative values, hence the cast: a byte above 0x7f would be
// negative where char is signed.
std::string lowerText(std::string value) {
    for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return value;
}

// For the cases with no checked redirect URI to send the browser to: an unknown client, provider
// or URI, or a request that is gone. The error code also stands in data-error, where a scripted
// browser can read it without parsing the text.
HttpResponse errorPage(int status, const std::string& error, const std::string& description) {
    return htmlPage(status, "Sign-in error",
                    "<p id=\"error\" data-error=\"" + htmlEscape(error) + "\">" +
                        htmlEscape(description) + "</p>");
}

// The redirect back to the client with `pairs` and the state it sent, when it sent one.
HttpResponse redirectBack(const std::string& redirectUri, const std::string& state,
                          std::vector<std::pair<std::string, std::string>> pairs) {
    // The state goes back unchanged on success and on error alike, because the client uses it to
    // match the answer to its own request.
    if (!state.empty()) pairs.emplace_back("state", state);
    return redirectTo(withQuery(redirectUri, pairs));
}

// An empty description leaves error_description out. no-store keeps the replies of the token and
// user info endpoints out of caches.
HttpResponse oauthError(int status, const std::string& error, const std::string& description) {
    HttpResponse response;
    response.status = status;
    response.headers.emplace("Cache-Control", "no-store");
    json body = {{"error", error}};
    if (!description.empty()) body["error_description"] = description;
    response.body = body.dump();
    return response;
}

// Goes through each Cookie header and takes the first match; no match gives an empty string.
// Cutting at the first '=' keeps later ones in the value: for the name `b`, the header "a=1;
// b=x=y" splits into "a=1" and " b=x=y", the leading space is dropped, and the answer is "x=y".
std::string cookieValue(const HttpRequest& request, const std::string& name) {
    const auto range = request.headers.equal_range("Cookie");
    for (auto it = range.first; it != range.second; ++it) {
        const std::string& header = it->second;
        size_t start = 0;
        while (start < header.size()) {
            size_t end = header.find(';', start);
            if (end == std::string::npos) end = header.size();
            std::string part = header.substr(start, end - start);
            const size_t first = part.find_first_not_of(' ');
            part = first == std::string::npos ? std::string() : part.substr(first);
            const size_t equals = part.find('=');
            if (equals != std::string::npos && part.substr(0, equals) == name) {
                return part.substr(equals + 1);
            }
            start = end + 1;
        }
    }
    return {};
}

// The first field of that name wins. A missing field and an empty one look the same, so callers
// test for an empty string.
std::string formValue(const std::vector<std::pair<std::string, std::string>>& form,
                      const std::string& name) {
    for (const auto& [key, value] : form) {
        if (key == name) return value;
    }
    return {};
}

// Empty text passes, so the caller has to check the length as well, as authorize does.
bool base64UrlText(const std::string& text) {
    for (unsigned char c : text) {
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

// RFC 7636: 43 to 128 characters of A-Z a-z 0-9 - . _ ~
bool validVerifier(const std::string& verifier) {
    if (verifier.size() < 43 || verifier.size() > 128) return false;
    for (unsigned char c : verifier) {
        if (!std::isalnum(c) && c != '-' && c != '.' && c != '_' && c != '~') return false;
    }
    return true;
}

// The S256 challenge of a verifier: BASE64URL(SHA-256(verifier)), 43 characters.
std::string challengeOf(const std::string& verifier) { return base64UrlEncode(sha256(verifier)); }

// The scope list a request asks for, each one known; nothing when one is not. '+' and ' '
// both separate (a query's spaces arrive as either).
std::optional<std::string> requestedScope(const std::string& given) {
    if (given.empty()) return std::string(kDefaultScope);
    std::string out;
    size_t start = 0;
    // For "openid+email" the first pass takes 0 to 6, the second 7 to 12, and start = 13 then ends
    // the loop. Neighbouring separators give empty pieces, which are skipped; a repeated scope is
    // kept twice.
    while (start <= given.size()) {
        size_t end = given.find_first_of(" +", start);
        if (end == std::string::npos) end = given.size();
        const std::string scope = given.substr(start, end - start);
        if (!scope.empty()) {
            bool known = false;
            for (const char* name : kAllScopes) known = known || scope == name;
            if (!known) return std::nullopt;
            if (!out.empty()) out += ' ';
            out += scope;
        }
        start = end + 1;
    }
    // Text made of separators alone, such as "+ +", counts as no scope given.
    if (out.empty()) return std::string(kDefaultScope);
    return out;
}

// The handlers put the provider's name unescaped into paths, page text and user names once this
// has accepted it. A name added here must therefore be made of characters that are plain in each
// of those places.
bool knownProvider(const std::string& provider) {
    return provider == HostedSignInService::kProviderGoogle ||
           provider == HostedSignInService::kProviderApple;
}

// The words must stay those that HostedSignInScript::fromJson reads, so that a scripted client
// sees the answer as it was configured. The return after the switch serves a value outside the
// enumeration.
const char* answerName(ScriptedAnswer answer) {
    switch (answer) {
    case ScriptedAnswer::approve: return "approve";
    case ScriptedAnswer::cancel: return "cancel";
    case ScriptedAnswer::fail: return "fail";
    }
    return "approve";
}

// 32 random bytes become 43 characters that need no escaping in a URL, a form or a cookie. Request
// tokens, codes and cookies come from here; the browser gets the text and the tables get digestOf
// of it.
std::string newSecret() { return base64UrlEncode(randomBytes(32)); }
// No salt: the rows are looked up by this digest, so equal secrets must give equal digests. That
// is enough for 32 random bytes, which cannot be guessed by trial.
std::string digestOf(const std::string& secret) { return hexLower(sha256(secret)); }

// SameSite=Lax lets the cookie come along when another site or an app sends the browser to
// authorize, which the repeated sign-in relies on. A cookie is replaced only under the same name
// and path, so logout builds its expired one here too.
std::string sessionCookie(const std::string& value, std::int64_t maxAge) {
    return std::string(HostedSignInService::kSessionCookie) + "=" + value +
           "; Path=/; Max-Age=" + std::to_string(maxAge) + "; Secure; HttpOnly; SameSite=Lax";
}

// The user pool's tokens in the token endpoint's words (a refresh token when one was made).
json oauthTokens(const json& tokens) {
    // operator[] on a const json requires the key to exist, so these three must be in every token
    // set passed in; RefreshToken may be absent and is tested first.
    json reply = {{"id_token", tokens["IdToken"]},
                  {"access_token", tokens["AccessToken"]},
                  {"expires_in", tokens["ExpiresIn"]},
                  {"token_type", "Bearer"}};
    if (tokens.contains("RefreshToken")) reply["refresh_token"] = tokens["RefreshToken"];
    return reply;
}

// The user's attributes as the user info endpoint answers them.
json userInfoOf(const std::string& userName, const std::string& sub, const json& attributes) {
    json info = {{"sub", sub}, {"username", userName}};
    for (const auto& [name, value] : attributes.items()) {
        // `identities` is a JSON list kept as text inside one attribute (see federatedUser), and
        // it goes out as that text, not as a nested list.
        if (name == "identities") {
            info[name] = value.get<std::string>();
        } else {
            info[name] = value;
        }
    }
    return info;
}

}  // namespace hosted_detail

namespace hsd = hosted_detail;
using nlohmann::json;

// Builds a complete script or throws std::invalid_argument, so a caller never gets half a list.
// Missing members take defaults: no automatic approval, no identities, an empty e-mail and name,
// and the answer "approve". An identity's provider and userId are required.
HostedSignInScript HostedSignInScript::fromJson(const json& object) {
    if (!object.is_object()) throw std::invalid_argument("the hosted sign-in script is not an object");
    HostedSignInScript script;
    try {
        script.autoApprove = object.value("autoApprove", false);
        if (const auto list = object.find("identities"); list != object.end()) {
            if (!list->is_array()) throw std::invalid_argument("identities must be a list");
            for (const auto& item : *list) {
                ScriptedIdentity identity;
                identity.provider = item.at("provider").get<std::string>();
                identity.userId = item.at("userId").get<std::string>();
                identity.email = item.value("email", "");
                identity.name = item.value("name", "");
                const std::string answer = item.value("answer", "approve");
                if (answer == "approve") identity.answer = ScriptedAnswer::approve;
                else if (answer == "cancel") identity.answer = ScriptedAnswer::cancel;
                else if (answer == "fail") identity.answer = ScriptedAnswer::fail;
                else throw std::invalid_argument("an identity's answer is approve, cancel or fail");
                if (!hsd::knownProvider(identity.provider)) {
                    throw std::invalid_argument("an identity's provider is Google or SignInWithApple");
                }
                // The provider's user id becomes part of a user name: letters, digits, - _ . only.
                if (identity.userId.empty() || identity.userId.size() > 128 ||
                    identity.userId.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.") !=
                        std::string::npos) {
                    throw std::invalid_argument("an identity's userId is not valid");
                }
                script.identities.push_back(identity);
            }
        }
    } catch (const json::exception& error) {
        // A missing required member or a value of the wrong type arrives as a json::exception;
        // turning it into std::invalid_argument leaves callers one type to handle. The
        // std::invalid_argument thrown inside the block is not a json::exception and passes
        // through unchanged.
        throw std::invalid_argument(std::string("the hosted sign-in script: ") + error.what());
    }
    return script;
}

// Settings without a hostedSignIn member are valid and give the default script; text that is not a
// JSON object throws. Parsing with exceptions off reports bad text as a discarded value.
HostedSignInScript HostedSignInScript::fromSettingsJson(const std::string& text) {
    const auto settings = json::parse(text, nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        throw std::invalid_argument("the settings are not a JSON object");
    }
    const auto found = settings.find("hostedSignIn");
    if (found == settings.end()) return {};
    return fromJson(*found);
}

HostedSignInService::HostedSignInService(SqlStore& store, const ServerClock& clock,
                                         UserPoolService& pool, HostedSignInScript script)
    : store_(store), clock_(clock), pool_(pool), script_(std::move(script)) {}

// Returns a copy made under the lock, so a request can go on using its script while setScript puts
// another in place. Two calls in one request may see two different scripts.
HostedSignInScript HostedSignInService::script() const {
    std::lock_guard lock(scriptMutex_);
    return script_;
}

void HostedSignInService::setScript(HostedSignInScript script) {
    std::lock_guard lock(scriptMutex_);
    script_ = std::move(script);
}

// Keeps the script's order, because positions in this list are the values of the page's radio
// buttons. providerAnswer builds the list again, so an index is read against the script in force
// when the answer arrives.
std::vector<ScriptedIdentity> HostedSignInService::identitiesOf(const std::string& provider) const {
    std::vector<ScriptedIdentity> found;
    for (const auto& identity : script().identities) {
        if (identity.provider == provider) found.push_back(identity);
    }
    return found;
}

// Compares whole strings, apart from the port of a loopback URI. The flag picks the sign-out pair
// of addresses instead of the callback pair, so one kind is not accepted in place of the other.
bool HostedSignInService::registeredRedirectUri(const std::string& uri, bool logout) {
    const std::string path = logout ? "/out" : "/callback";
    if (uri == (logout ? "ova://out" : "ova://callback")) return true;
    // A loopback redirect takes any port (RFC 8252 section 7.3); the rest must match exactly.
    const std::string loopback = "http://127.0.0.1";
    if (uri.compare(0, loopback.size(), loopback) != 0) return false;
    // Whatever follows the loopback host must be an optional port and then exactly the path. For
    // ":8080/callback" the digits end at 5, the port is "8080" and "/callback" is left to compare.
    // A longer host name leaves text that starts with neither ':' nor the path, and is refused.
    std::string rest = uri.substr(loopback.size());
    if (!rest.empty() && rest[0] == ':') {
        const size_t digits = rest.find_first_not_of("0123456789", 1);
        const std::string port = rest.substr(1, digits == std::string::npos ? std::string::npos : digits - 1);
        // The length is tested before std::stol, which would throw on empty text or on a number
        // too large. Refusing a leading '0' rules out port 0 as well as padded forms such as
        // "0080".
        if (port.empty() || port.size() > 5 || port[0] == '0' || std::stol(port) > 65535) return false;
        rest = digits == std::string::npos ? std::string() : rest.substr(digits);
    }
    return rest == path;
}

// The handlers capture `this`, so the service has to live as long as the server can call them.
// Both provider pages share one wildcard route, and the handlers read the provider's name from the
// path.
void HostedSignInService::registerWith(CloudServer& server) {
    const RouteSpec spec{"hosted-sign-in", "hosted-sign-in", ErrorShape::Gateway, ""};
    server.addRoute("GET", "/oauth2/authorize", spec,
                    [this](HttpRequest& request) { return authorize(request); });
    server.addRoute("GET", "/fake/*", spec,
                    [this](HttpRequest& request) { return providerPage(request); });
    server.addRoute("POST", "/fake/*", spec,
                    [this](HttpRequest& request) { return providerAnswer(request); });
    server.addRoute("POST", "/oauth2/token", spec,
                    [this](HttpRequest& request) { return token(request); });
    server.addRoute("GET", "/oauth2/userInfo", spec,
                    [this](HttpRequest& request) { return userInfo(request); });
    server.addRoute("GET", "/logout", spec, [this](HttpRequest& request) { return logout(request); });
    server.addControlRoute("PUT", "/identity/hosted",
                           [this](HttpRequest& request) { return controlScript(request); });
}

// Checks run from the least to the most trusting reply: until client and redirect URI are known
// errors stay on a page, and after that they go back to the client by redirect.
HttpResponse HostedSignInService::authorize(HttpRequest& request) {
    const auto value = [&](const char* name) { return request.queryValue(name).value_or(""); };
    // A client or redirect URI that is not registered is never redirected to (RFC 6749
    // section 4.1.2.1): the browser stays on an error page.
    const std::string clientId = value("client_id");
    const auto client = pool_.findClient(clientId);
    if (!client) return hsd::errorPage(400, "invalid_client", "The client is not known.");
    const std::string redirectUri = value("redirect_uri");
    if (!registeredRedirectUri(redirectUri, false)) {
        return hsd::errorPage(400, "redirect_mismatch", "The redirect URI is not registered.");
    }
    PendingRequest pending;
    pending.clientId = clientId;
    pending.redirectUri = redirectUri;
    pending.state = value("state");
    pending.provider = value("identity_provider");
    // Holds `pending` by reference and reads its state when called, so the state has to be set
    // before the first refusal.
    const auto refuse = [&](const std::string& error, const std::string& description) {
        return hsd::redirectBack(redirectUri, pending.state,
                                 {{"error", error}, {"error_description", description}});
    };
    if (value("response_type") != "code") {
        return refuse("unsupported_response_type", "response_type must be code");
    }
    if (!hsd::knownProvider(pending.provider)) {
        return refuse("invalid_request", "identity_provider must be SignInWithApple or Google");
    }
    const auto scope = hsd::requestedScope(value("scope"));
    if (!scope) return refuse("invalid_scope", "a scope is not known");
    pending.scope = *scope;
    pending.codeChallenge = value("code_challenge");
    const std::string method = value("code_challenge_method");
    // A client with a secret may leave PKCE out; one without has to use it. A challenge that is
    // sent must be S256 whoever sends it, so "plain" or a missing method is refused. The length is
    // 43 because the 32 bytes of a SHA-256 make 43 base64url characters without padding.
    if (pending.codeChallenge.empty()) {
        if (client->clientSecret.empty()) {
            return refuse("invalid_request", "a public client needs code_challenge (S256)");
        }
    } else if (method != "S256") {
        return refuse("invalid_request", "code_challenge_method must be S256");
    } else if (pending.codeChallenge.size() != 43 || !hsd::base64UrlText(pending.codeChallenge)) {
        return refuse("invalid_request", "code_challenge is not an S256 challenge");
    }

    const std::string cookie = hsd::cookieValue(request, kSessionCookie);
    std::string code;
    std::string requestToken;
    // Outputs captured from outside are cleared at the start, so that a body run again would not
    // keep results of an earlier run. The other writing transactions here that fill captured
    // results follow the same pattern.
    store_.transaction([&](SqlTransaction& tx) {
        code.clear();
        requestToken.clear();
        const std::int64_t now = clock_.nowSeconds();
        // The browser still signed in with this provider goes straight back with a code.
        if (!cookie.empty()) {
            // The session must belong to the provider asked for: a browser signed in with Google
            // still gets the page when it asks for Apple.
            const auto rows = tx.query(
                "SELECT user_name FROM hosted_sessions WHERE cookie_digest = $1 AND provider = $2 "
                "AND expires_at > $3",
                {hsd::digestOf(cookie), pending.provider, now});
            if (!rows.empty()) {
                code = makeCode(tx, pending, sqlText(rows[0][0]));
                return;
            }
        }
        requestToken = hsd::newSecret();
        // Expired requests are removed as new ones arrive. readPending tests the expiry itself, so
        // a row that lingers until the next sweep cannot be used.
        tx.exec("DELETE FROM hosted_requests WHERE expires_at <= $1", {now});
        tx.exec("INSERT INTO hosted_requests (request_digest, client_id, redirect_uri, state, "
                "scope, provider, code_challenge, expires_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
                {hsd::digestOf(requestToken), pending.clientId, pending.redirectUri, pending.state,
                 pending.scope, pending.provider, pending.codeChallenge, now + kRequestSeconds});
    });
    // `code` is filled only when a live browser session was found; otherwise `requestToken` is,
    // and the browser goes on to the provider's page.
    if (!code.empty()) return hsd::redirectBack(redirectUri, pending.state, {{"code", code}});
    return redirectTo("/fake/" + pending.provider + "?request_token=" + requestToken);
}

// Showing the page does not use the request up, so it can be loaded again until it is answered or
// expires. With automatic approval the GET itself is the answer.
HttpResponse HostedSignInService::providerPage(HttpRequest& request) {
    const std::string provider = request.path.substr(std::string("/fake/").size());
    if (!hsd::knownProvider(provider)) return hsd::errorPage(404, "not_found", "No such provider.");
    const std::string requestToken = request.queryValue("request_token").value_or("");
    std::optional<PendingRequest> pending;
    store_.transaction(
        [&](SqlTransaction& tx) { pending = readPending(tx, requestToken, provider); },
        SqlStore::Isolation::ReadOnly);
    if (!pending) {
        return hsd::errorPage(400, "invalid_request",
                              "This sign-in has expired or was used. Start it again.");
    }
    const auto identities = identitiesOf(provider);
    if (script().autoApprove && !identities.empty()) {
        // Taken as the page's answer would be: the request is used up.
        bool taken = false;
        store_.transaction([&](SqlTransaction& tx) {
            // The request was read in an earlier transaction, so two loads can both get this far.
            // The number of rows deleted decides which one goes on; the other gets the error page.
            taken = tx.exec("DELETE FROM hosted_requests WHERE request_digest = $1",
                            {hsd::digestOf(requestToken)}) > 0;
        });
        if (!taken) return hsd::errorPage(400, "invalid_request", "This sign-in was used.");
        // The first identity's scripted answer is passed on as it stands, so "cancel" takes effect
        // here, whereas in providerAnswer the button pressed decides between approving and
        // cancelling.
        return answer(*pending, &identities.front(), identities.front().answer);
    }
    std::string form = "<form id=\"sign-in\" method=\"post\" action=\"/fake/" + provider +
                       "\">\n<input type=\"hidden\" name=\"request_token\" value=\"" +
                       htmlEscape(requestToken) + "\">\n";
    // The value sent back is the identity's position, not its user id. Name and e-mail are escaped
    // because fromJson accepts any text for them, while provider and answer come from fixed sets
    // of words.
    for (size_t i = 0; i < identities.size(); ++i) {
        const auto& identity = identities[i];
        form += "<label><input type=\"radio\" name=\"identity\" value=\"" + std::to_string(i) +
                "\" data-answer=\"" + hsd::answerName(identity.answer) + "\"" +
                (i == 0 ? " checked" : "") + "> " + htmlEscape(identity.name) + " &lt;" +
                htmlEscape(identity.email) + "&gt;</label><br>\n";
    }
    // Without an identity there is nothing to approve, so Cancel is the one button left.
    if (identities.empty()) form += "<p>No identity is set up for this provider.</p>\n";
    else form += "<button type=\"submit\" name=\"action\" value=\"approve\">Approve</button>\n";
    form += "<button type=\"submit\" name=\"action\" value=\"cancel\">Cancel</button>\n</form>";
    return htmlPage(200, "Sign in with " + provider, form);
}

HttpResponse HostedSignInService::providerAnswer(HttpRequest& request) {
    const std::string provider = request.path.substr(std::string("/fake/").size());
    if (!hsd::knownProvider(provider)) return hsd::errorPage(404, "not_found", "No such provider.");
    const auto form = parseForm(request.body);
    const std::string requestToken = hsd::formValue(form, "request_token");
    std::optional<PendingRequest> pending;
    // Reads and uses up the request in one transaction, before the form's choice is looked at. An
    // answer with a bad choice therefore spends the request too, and the client has to start again
    // at authorize.
    store_.transaction([&](SqlTransaction& tx) {
        pending = readPending(tx, requestToken, provider);
        // Single use: a second answer to the same page finds nothing.
        if (pending && tx.exec("DELETE FROM hosted_requests WHERE request_digest = $1",
                               {hsd::digestOf(requestToken)}) == 0) {
            pending.reset();
        }
    });
    if (!pending) {
        return hsd::errorPage(400, "invalid_request",
                              "This sign-in has expired or was used. Start it again.");
    }
    if (hsd::formValue(form, "action") == "cancel") {
        return answer(*pending, nullptr, ScriptedAnswer::cancel);
    }
    const auto identities = identitiesOf(provider);
    const std::string chosen = hsd::formValue(form, "identity");
    // Starts one past the end, so a missing or unreadable choice falls into the error below. At
    // most five digits reach std::stoul, which keeps the number in range. With two identities "1"
    // picks the second, and "2" is refused.
    size_t index = identities.size();
    if (!chosen.empty() && chosen.size() < 6 &&
        chosen.find_first_not_of("0123456789") == std::string::npos) {
        index = std::stoul(chosen);
    }
    if (index >= identities.size()) {
        return hsd::redirectBack(pending->redirectUri, pending->state,
                                 {{"error", "invalid_request"},
                                  {"error_description", "no identity was chosen"}});
    }
    // An identity scripted to fail fails even when approved; one scripted to cancel is taken as
    // the user chose it (its answer is what a scripted client presses).
    const ScriptedIdentity& identity = identities[index];
    return answer(*pending, &identity,
                  identity.answer == ScriptedAnswer::fail ? ScriptedAnswer::fail
                                                          : ScriptedAnswer::approve);
}

// The common end of the scripted and the posted answer; the caller has already used up the
// request. `identity` may be null for a cancelled sign-in, and the first test returns before
// anything reads through it.
HttpResponse HostedSignInService::answer(const PendingRequest& pending,
                                         const ScriptedIdentity* identity, ScriptedAnswer answer) {
    if (answer == ScriptedAnswer::cancel || identity == nullptr) {
        return hsd::redirectBack(pending.redirectUri, pending.state, {{"error", "access_denied"}});
    }
    if (answer == ScriptedAnswer::fail) {
        return hsd::redirectBack(pending.redirectUri, pending.state,
                                 {{"error", "server_error"},
                                  {"error_description", "The identity provider failed to sign in " +
                                                            pending.provider + " user " +
                                                            identity->userId + "."}});
    }
    std::string code;
    std::string cookie;
    bool refused = false;
    // User, code and browser session are written in one transaction, so a code does not exist
    // without its user. A refused identity returns before the first write.
    store_.transaction([&](SqlTransaction& tx) {
        code.clear();
        cookie.clear();
        refused = false;
        const auto userName = federatedUser(tx, *identity);
        if (!userName) {
            refused = true;
            return;
        }
        code = makeCode(tx, pending, *userName);
        cookie = hsd::newSecret();
        const std::int64_t now = clock_.nowSeconds();
        tx.exec("DELETE FROM hosted_sessions WHERE expires_at <= $1", {now});
        tx.exec("INSERT INTO hosted_sessions (cookie_digest, user_name, provider, expires_at) "
                "VALUES ($1, $2, $3, $4)",
                {hsd::digestOf(cookie), *userName, pending.provider, now + kSessionSeconds});
    });
    // An ordinary json object sorts its keys and would put email before message, hence
    // ordered_json.
    if (refused) {
        // In this order: the client reads the object out of the text.
        const nlohmann::ordered_json detail = {
            {"message", "An account with the given email already exists."},
            {"email", identity->email},
            {"provider", identity->provider}};
        return hsd::redirectBack(pending.redirectUri, pending.state,
                                 {{"error", "invalid_request"},
                                  {"error_description", "Already found an entry for username " +
                                                            identity->email + ". " + detail.dump() +
                                                            "."}});
    }
    HttpResponse response =
        hsd::redirectBack(pending.redirectUri, pending.state, {{"code", code}});
    // The cookie's lifetime equals that of its hosted_sessions row, so the browser and the
    // database give up the sign-in at about the same time. The cookie holds the secret, the row
    // its digest.
    response.headers.emplace("Set-Cookie", hsd::sessionCookie(cookie, kSessionSeconds));
    return response;
}

// Finds or makes the user behind a provider identity and answers its name, or nothing when a
// native user holds the e-mail. Google's user "123" becomes "Google_123" with the key
// "federated:Google_123". The e-mail test runs at each sign-in, so a native account made later
// also blocks an existing federated user.
std::optional<std::string> HostedSignInService::federatedUser(SqlTransaction& tx,
                                                              const ScriptedIdentity& identity) {
    // A native user holds its e-mail (lower-cased) as its e-mail key; a federated user's key is
    // its own name behind a prefix, so that it never takes an address from anyone.
    if (!identity.email.empty() &&
        !tx.query("SELECT 1 FROM user_pool_users WHERE email_key = $1",
                  {hsd::lowerText(identity.email)})
             .empty()) {
        return std::nullopt;
    }
    const std::string userName = identity.provider + "_" + identity.userId;
    const std::int64_t now = clock_.nowSeconds();
    const auto rows =
        tx.query("SELECT attributes FROM user_pool_users WHERE user_name = $1", {userName});
    if (!rows.empty()) {
        // Merges into the stored attributes instead of replacing them, so `identities` with its
        // creation date survives. E-mail follows the provider at each sign-in, while a name is
        // overwritten only when the identity has one.
        json attributes = json::parse(sqlText(rows[0][0]));
        attributes["email"] = identity.email;
        attributes["email_verified"] = "true";
        if (!identity.name.empty()) attributes["name"] = identity.name;
        tx.exec("UPDATE user_pool_users SET attributes = $1, updated_at = $2 WHERE user_name = $3",
                {attributes.dump(), now, userName});
        return userName;
    }
    // One list element that describes the provider link. "primary" and "dateCreated" are strings,
    // the latter in milliseconds: 1700000000 seconds become "1700000000000".
    const json identities = json::array({{{"userId", identity.userId},
                                          {"providerName", identity.provider},
                                          {"providerType", identity.provider},
                                          {"issuer", nullptr},
                                          {"primary", "true"},
                                          {"dateCreated", std::to_string(now * 1000)}}});
    // The list is dumped to text so that the attribute is a string like the others; userInfoOf
    // depends on that.
    json attributes = {{"email", identity.email},
                       {"email_verified", "true"},
                       {"identities", identities.dump()}};
    if (!identity.name.empty()) attributes["name"] = identity.name;
    // No password: the salt and verifier stay empty, and the name is never a sign-in name (it
    // is not lower-case), so SRP never finds it.
    tx.exec("INSERT INTO user_pool_users (user_name, sub, email_key, attributes, salt, verifier, "
            "confirmed, mfa_secret, pending_secret, mfa_device, mfa_enabled, last_totp_step, "
            "created_at, updated_at) VALUES ($1, $2, $3, $4, '', '', 1, NULL, NULL, '', 0, -1, "
            "$5, $5)",
            {userName, randomUuid(), "federated:" + userName, attributes.dump(), now});
    return userName;
}

// Answers nothing alike for an unknown token, an expired one and one issued for the other
// provider, so the caller shows the same page for each. A request ends at its expiry second:
// expires_at = 1000 is refused when the clock reads 1000. The row stays; using it up is the
// caller's part.
std::optional<HostedSignInService::PendingRequest> HostedSignInService::readPending(
    SqlTransaction& tx, const std::string& requestToken, const std::string& provider) const {
    const auto rows = tx.query(
        "SELECT client_id, redirect_uri, state, scope, provider, code_challenge FROM "
        "hosted_requests WHERE request_digest = $1 AND expires_at > $2",
        {hsd::digestOf(requestToken), clock_.nowSeconds()});
    if (rows.empty() || sqlText(rows[0][4]) != provider) return std::nullopt;
    const auto& r = rows[0];
    // The initialiser goes by position and every field is text, so the SELECT's columns must keep
    // the order of the struct's fields; the compiler would not notice a swap.
    return PendingRequest{sqlText(r[0]), sqlText(r[1]), sqlText(r[2]),
                          sqlText(r[3]), sqlText(r[4]), sqlText(r[5])};
}

// Runs in the caller's transaction. The code is bound to the client, redirect URI and challenge of
// the request, which token compares again before it gives anything out. The empty session_id means
// that no tokens have been issued for it yet.
std::string HostedSignInService::makeCode(SqlTransaction& tx, const PendingRequest& pending,
                                          const std::string& userName) {
    const std::string code = hsd::newSecret();
    const std::int64_t now = clock_.nowSeconds();
    // Codes stay for one more lifetime after they expire, so that one presented again is still
    // recognised and its session revoked. With a lifetime of k seconds, a code made at t expires
    // at t + k and can be swept from t + 2k.
    tx.exec("DELETE FROM hosted_codes WHERE expires_at <= $1", {now - kCodeSeconds});
    tx.exec("INSERT INTO hosted_codes (code_digest, client_id, redirect_uri, code_challenge, "
            "user_name, scope, expires_at, used, session_id) VALUES ($1, $2, $3, $4, $5, $6, $7, "
            "0, '')",
            {hsd::digestOf(code), pending.clientId, pending.redirectUri, pending.codeChallenge,
             userName, pending.scope, now + kCodeSeconds});
    return code;
}

// Settles who the client is before it looks at the grant, then fills `reply` in a transaction.
// Both grants compare the stored client id with this one, so a code or refresh token is of no use
// to another client.
HttpResponse HostedSignInService::token(HttpRequest& request) {
    const auto form = parseForm(request.body);
    const auto field = [&](const char* name) { return hsd::formValue(form, name); };
    // The client: its id in the body (a public client) or HTTP Basic (one with a secret).
    std::string clientId = field("client_id");
    std::string givenSecret;
    bool basic = false;
    const std::string authorization = request.header("Authorization");
    if (authorization.compare(0, 6, "Basic ") == 0) {
        const auto decoded = base64Decode(authorization.substr(6));
        // Text that does not decode and text without a colon both end as npos and are refused. The
        // split comes before the percent-decoding, so an encoded colon stays in its half:
        // "a%3Ab:s" gives the id "a:b" and the secret "s".
        const size_t colon = decoded ? decoded->find(':') : std::string::npos;
        if (colon == std::string::npos) return hsd::oauthError(401, "invalid_client", "");
        clientId = percentDecode(decoded->substr(0, colon));
        givenSecret = percentDecode(decoded->substr(colon + 1));
        basic = true;
    }
    const auto client = pool_.findClient(clientId);
    // 401 answers a client that tried the Authorization header, as RFC 6749 section 5.2 asks; one
    // named in the body gets 400.
    if (!client) return hsd::oauthError(basic ? 401 : 400, "invalid_client", "");
    // A client with a secret has to send it by Basic; a client_secret field in the body is not
    // read. The comparison takes constant time so that its duration does not tell how much of a
    // guess was right.
    if (!client->clientSecret.empty() &&
        (!basic || !constantTimeEquals(givenSecret, client->clientSecret))) {
        return hsd::oauthError(401, "invalid_client", "");
    }
    const std::string grant = field("grant_type");
    json reply;
    if (grant == "authorization_code") {
        const std::string code = field("code");
        const std::string verifier = field("code_verifier");
        std::string failure;
        std::string revokeSession;
        // Refusals are noted in `failure` and the body returns normally instead of throwing, so
        // that marking the code used and revoking a session are kept even though the client gets
        // an error.
        store_.transaction([&](SqlTransaction& tx) {
            failure.clear();
            revokeSession.clear();
            reply = json();
            const std::string digest = hsd::digestOf(code);
            const auto rows = tx.query(
                "SELECT client_id, redirect_uri, code_challenge, user_name, scope, expires_at, "
                "used, session_id FROM hosted_codes WHERE code_digest = $1",
                {digest});
            if (code.empty() || rows.empty()) {
                failure = "invalid_grant";
                return;
            }
            const auto& r = rows[0];
            // Whatever follows, the code is used: one try, right or wrong (RFC 6749 4.1.2).
            if (tx.exec("UPDATE hosted_codes SET used = 1 WHERE code_digest = $1 AND used = 0",
                        {digest}) == 0) {
                // A code presented again: the sign-in made with it ends too.
                failure = "invalid_grant";
                // Empty when the first try failed before tokens were issued; there is then no
                // session to end.
                revokeSession = sqlText(r[7]);
                if (!revokeSession.empty()) {
                    tx.exec("UPDATE user_pool_sessions SET revoked = 1 WHERE session_id = $1",
                            {revokeSession});
                }
                return;
            }
            const std::string challenge = sqlText(r[2]);
            // The redirect URI must repeat the one given to authorize, and the client must be the
            // one the code was made for. A code is already dead in its expiry second.
            if (sqlInt(r[5]) <= clock_.nowSeconds() || sqlText(r[0]) != clientId ||
                sqlText(r[1]) != field("redirect_uri")) {
                failure = "invalid_grant";
                return;
            }
            // authorize lets an empty challenge through only for a client with a secret, and that
            // client has proved itself above. Otherwise the verifier is checked for its form and
            // then hashed to compare with the stored challenge.
            if (!challenge.empty() &&
                (!hsd::validVerifier(verifier) ||
                 !constantTimeEquals(hsd::challengeOf(verifier), challenge))) {
                failure = "invalid_grant";
                return;
            }
            std::string session;
            const json tokens = pool_.issueTokens(tx, sqlText(r[3]), clientId, "",
                                                  clock_.nowSeconds(), true, sqlText(r[4]),
                                                  &session);
            // Ties the code to the session just opened; without this a code presented again could
            // not find the session to revoke.
            tx.exec("UPDATE hosted_codes SET session_id = $1 WHERE code_digest = $2",
                    {session, digest});
            reply = hsd::oauthTokens(tokens);
        });
        if (!failure.empty()) return hsd::oauthError(400, failure, "");
    } else if (grant == "refresh_token") {
        const std::string refreshToken = field("refresh_token");
        bool refused = false;
        // The session must be unrevoked, unexpired and this client's own. A session ended because
        // its code was presented twice fails here, so its refresh token stops working too.
        store_.transaction([&](SqlTransaction& tx) {
            refused = false;
            const auto rows = tx.query(
                "SELECT session_id, user_name, client_id, auth_time FROM user_pool_sessions "
                "WHERE refresh_digest = $1 AND revoked = 0 AND expires_at > $2",
                {hsd::digestOf(refreshToken), clock_.nowSeconds()});
            if (refreshToken.empty() || rows.empty() || sqlText(rows[0][2]) != clientId) {
                refused = true;
                return;
            }
            // Continues the stored session: its id and original auth_time are passed on, where the
            // code grant passes an empty id and the current time.
            const json tokens =
                pool_.issueTokens(tx, sqlText(rows[0][1]), clientId, sqlText(rows[0][0]),
                                  sqlInt(rows[0][3]), false, hsd::kDefaultScope);
            reply = hsd::oauthTokens(tokens);
        });
        if (refused) return hsd::oauthError(400, "invalid_grant", "");
    } else {
        return hsd::oauthError(400, "unsupported_grant_type", "");
    }
    HttpResponse response;
    response.headers.emplace("Cache-Control", "no-store");
    response.body = reply.dump();
    return response;
}

HttpResponse HostedSignInService::userInfo(HttpRequest& request) {
    const std::string authorization = request.header("Authorization");
    // Each refusal is a 401 with a WWW-Authenticate header, which RFC 6750 section 3 requires of a
    // resource that takes bearer tokens.
    const auto unauthorized = [](const std::string& description) {
        HttpResponse response = hsd::oauthError(401, "invalid_token", description);
        response.headers.emplace("WWW-Authenticate", "Bearer error=\"invalid_token\"");
        return response;
    };
    if (authorization.compare(0, 7, "Bearer ") != 0) return unauthorized("Access token is missing");
    // The pool's own error is dropped, since this endpoint words its refusals in the OAuth form.
    std::optional<HttpResponse> error;
    const auto userName =
        pool_.accessTokenUser(json{{"AccessToken", authorization.substr(7)}}, error);
    if (!userName) return unauthorized("Access token is not valid");
    json info;
    store_.transaction(
        [&](SqlTransaction& tx) {
            const auto rows = tx.query(
                "SELECT sub, attributes FROM user_pool_users WHERE user_name = $1", {*userName});
            // The user may be gone although the token was accepted; `info` is then null and the
            // reply below is the same 401 as for a bad token.
            info = rows.empty() ? json()
                                : hsd::userInfoOf(*userName, sqlText(rows[0][0]),
                                                  json::parse(sqlText(rows[0][1])));
        },
        SqlStore::Isolation::ReadOnly);
    if (info.is_null()) return unauthorized("Access token is not valid");
    HttpResponse response;
    response.body = info.dump();
    return response;
}

// Client and sign-out URI are checked before anything changes, so a refused call leaves the
// browser signed in and is not redirected.
HttpResponse HostedSignInService::logout(HttpRequest& request) {
    const std::string clientId = request.queryValue("client_id").value_or("");
    if (!pool_.findClient(clientId)) {
        return hsd::errorPage(400, "invalid_client", "The client is not known.");
    }
    const std::string logoutUri = request.queryValue("logout_uri").value_or("");
    if (!registeredRedirectUri(logoutUri, true)) {
        return hsd::errorPage(400, "redirect_mismatch", "The sign-out URI is not registered.");
    }
    const std::string cookie = hsd::cookieValue(request, kSessionCookie);
    // Ends this browser's session in the database, so a kept copy of the cookie no longer brings a
    // code from authorize. Tokens already issued are not touched, as they belong to
    // user_pool_sessions.
    if (!cookie.empty()) {
        store_.transaction([&](SqlTransaction& tx) {
            tx.exec("DELETE FROM hosted_sessions WHERE cookie_digest = $1", {hsd::digestOf(cookie)});
        });
    }
    HttpResponse response = redirectTo(logoutUri);
    // An empty value with Max-Age=0 makes the browser drop the cookie. It is sent even when the
    // request carried none.
    response.headers.emplace("Set-Cookie", hsd::sessionCookie("", 0));
    return response;
}

// Replaces the whole script; nothing is merged with the old one. fromJson throws before setScript
// is entered, so a bad body leaves the current script in force. Text that is not JSON parses to a
// discarded value, which fromJson refuses because it is not an object.
HttpResponse HostedSignInService::controlScript(HttpRequest& request) {
    const auto body = json::parse(request.body, nullptr, false);
    setScript(HostedSignInScript::fromJson(body));  // std::invalid_argument: 400
    HttpResponse response;
    response.body = json{{"updated", true}}.dump();
    return response;
}

}  // namespace orvc
