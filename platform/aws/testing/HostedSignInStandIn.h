/*
 * Plays the server and browser sides of a hosted sign-in, so a client can be run through it
 * without a network service. The presenter opens the client's start URL, has the pools issue a
 * code bound to that URL's challenge and redirect, and hands back a redirect shaped by the chosen
 * page. The client then redeems the code at the token endpoint of the loopback server, which also
 * answers the identity and user calls by their X-Amz-Target header. Both classes can be called
 * from several threads and guard their records with a mutex.
 */
#pragma once

// The hosted sign-in's scripted stand-ins for tests of the federated client and of what is
// built on it: the web domain and the two pools on a loopback HTTP server, and a page that
// answers as told.

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/FederatedAuth.h"
#include "platform/foundation/Base64.h"
#include "platform/foundation/URLComponents.h"
#include "platform/foundation/testing/LoopbackHTTPServer.h"

namespace aws::testing {

using fnd::testing::LoopbackHTTPServer;

// Base64 in its URL alphabet without padding: the bytes FB FF encode as "+/8=" and come out as
// "-_8".
inline std::string base64URLOf(const std::string& bytes) {
    std::string text = fnd::base64EncodedString(fnd::Data(bytes.data(), bytes.size()));
    for (auto& c : text) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

// RFC 7636's S256, written apart from the client's.
inline std::string s256(const std::string& verifier) {
    // SHA-256 fills all 32 bytes, which make 43 characters once the padding is dropped.
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_Digest(verifier.data(), verifier.size(), digest, &length, EVP_sha256(), nullptr);
    return base64URLOf(std::string(reinterpret_cast<char*>(digest), length));
}

// Reads a whole URL or a bare form body. A repeated name keeps its last value, an item without a
// value maps to an empty string, and text that does not parse gives an empty map.
inline std::map<std::string, std::string> queryItems(const std::string& urlOrQuery) {
    // A body has no '?', so "a=1&b=2" becomes "x:/?a=1&b=2" to let the URL parser split it.
    const std::string url = urlOrQuery.find('?') == std::string::npos ? "x:/?" + urlOrQuery : urlOrQuery;
    std::map<std::string, std::string> out;
    const auto components = fnd::URLComponents::componentsWithString(url);
    if (!components) return out;
    for (const auto& item : components->queryItems().value_or(std::vector<fnd::URLQueryItem>{})) {
        out[item.name] = item.value.value_or("");
    }
    return out;
}

// The hosted domain and the two pools, as scripts: one authorization code at a time, bound to
// its challenge and redirect URI; tokens the client must keep to itself.
class PoolsStandIn {
public:
    // The server is built with a plain 404 answer, and the real handler, which needs this object,
    // is put in once the members exist.
    PoolsStandIn() : server_([](const std::string&) { return LoopbackHTTPServer::Reply{404, ""}; }) {
        server_.setRequestHandler([this](const LoopbackHTTPServer::Request& r) { return answer(r); });
    }

    std::string url() const { return server_.baseURL(); }

    // Issues the code the page redirects with, for the authorize URL the page was opened at.
    std::string issueCode(const std::map<std::string, std::string>& authorize) {
        std::lock_guard lock(mutex_);
        // Each issue replaces the code, challenge and redirect before it, so only the newest code
        // can be redeemed.
        code_ = "authcode-" + std::to_string(++codes_);
        // A missing challenge is kept as empty. No verifier can match that, since s256() gives 43
        // characters even for empty input, so the exchange is then refused.
        challenge_ = authorize.count("code_challenge") ? authorize.at("code_challenge") : "";
        redirect_ = authorize.count("redirect_uri") ? authorize.at("redirect_uri") : "";
        return code_;
    }
    std::vector<LoopbackHTTPServer::Request> requests() const { return server_.receivedRequests(); }
    // Returns the bodies, not the targets, of the requests whose path or X-Amz-Target header
    // contains the text, in the order the server lists them. A test can count calls by the size.
    std::vector<std::string> targetsOf(const std::string& what) const {
        std::vector<std::string> out;
        for (const auto& r : server_.receivedRequests()) {
            if (r.target.find(what) != std::string::npos || r.header("X-Amz-Target").find(what) != std::string::npos) {
                out.push_back(r.body);
            }
        }
        return out;
    }
    void refuseRefresh() { refuseRefresh_ = true; }
    // GetId answers an error from now on.
    void failIdentity() { failIdentity_ = true; }
    void setAttributes(nlohmann::json attributes) {
        std::lock_guard lock(mutex_);
        attributes_ = std::move(attributes);
    }
    static constexpr const char* kAccessToken = "access-SECRET-1";
    static constexpr const char* kRefreshToken = "refresh-SECRET-1";

    // Three parts joined by dots, as in a JWT. The last is constant text, not computed from the
    // other two, so this token suits only a client that does not verify signatures.
    std::string idToken() const {
        return base64URLOf(R"({"alg":"none"})") + "." +
               base64URLOf(R"({"sub":"0f6a-sub","token_use":"id"})") + ".c2lnbmF0dXJl";
    }

private:
    // The generation number ends the access token, so each grant yields a different one, while the
    // id and refresh tokens stay the same. A test can thus tell a refreshed access token from the
    // first.
    LoopbackHTTPServer::Reply tokens(int generation) const {
        nlohmann::json reply = {{"id_token", idToken()},
                      {"access_token", std::string(kAccessToken) + std::to_string(generation)},
                      {"refresh_token", kRefreshToken},
                      {"expires_in", 3600},
                      {"token_type", "Bearer"}};
        return {200, reply.dump(), "application/json"};
    }

    LoopbackHTTPServer::Reply refused(const std::string& error) const {
        return {400, nlohmann::json{{"error", error}}.dump(), "application/json"};
    }

    LoopbackHTTPServer::Reply answer(const LoopbackHTTPServer::Request& r) {
        if (r.method == "POST" && r.target == "/oauth2/token") {
            // The form is a non-const map, so indexing a field the client left out gives an empty
            // string, which the checks below compare like any other value.
            auto form = queryItems(r.body);
            std::lock_guard lock(mutex_);
            if (form["grant_type"] == "refresh_token") {
                if (refuseRefresh_ || form["refresh_token"] != kRefreshToken) return refused("invalid_grant");
                return tokens(++generation_);
            }
            // The empty check matters after a code is spent: code_ is then empty and would equal
            // the code of a form that sent none. Redirect and verifier must match what the
            // authorize URL announced when the code was issued. A refused attempt leaves the code
            // in place, so a correct one can still follow.
            if (form["grant_type"] != "authorization_code" || code_.empty() ||
                form["code"] != code_ || form["redirect_uri"] != redirect_ ||
                s256(form["code_verifier"]) != challenge_) {
                return refused("invalid_grant");
            }
            code_.clear();  // single use
            return tokens(++generation_);
        }
        const std::string target = r.header("X-Amz-Target");
        if (target == "AWSCognitoIdentityService.GetId") {
            if (failIdentity_) {
                return {400, nlohmann::json{{"__type", "ResourceNotFoundException"}, {"message", "no such pool"}}.dump(),
                        "application/x-amz-json-1.1"};
            }
            const auto body = nlohmann::json::parse(r.body);
            // An empty Logins map is refused, so a client that forgets to pass its id token on
            // fails here.
            if (!body["Logins"].is_object() || body["Logins"].empty()) {
                return {400, nlohmann::json{{"__type", "NotAuthorizedException"}, {"message", "no login"}}.dump(),
                        "application/x-amz-json-1.1"};
            }
            return {200, nlohmann::json{{"IdentityId", "local-1:identity-7"}}.dump(), "application/x-amz-json-1.1"};
        }
        if (target == "AWSCognitoIdentityService.GetCredentialsForIdentity") {
            // Names the same identity as GetId. The expiration, read as seconds since 1970, falls
            // in 2096, so a client has no reason to renew these credentials during a test.
            nlohmann::json reply = {{"IdentityId", "local-1:identity-7"},
                          {"Credentials",
                           {{"AccessKeyId", "ASIAEXAMPLEEXAMPLE01"},
                            {"SecretKey", "secret"},
                            {"SessionToken", "session"},
                            {"Expiration", 4'000'000'000.0}}}};
            return {200, reply.dump(), "application/x-amz-json-1.1"};
        }
        if (target == "AWSCognitoIdentityProviderService.GetUser") {
            const auto body = nlohmann::json::parse(r.body);
            // Compares only the start of the token, so access tokens of every generation are
            // accepted, earlier ones included, even after a refresh or a sign-out.
            if (body.value("AccessToken", "").rfind(kAccessToken, 0) != 0) {
                return {400, nlohmann::json{{"__type", "NotAuthorizedException"}, {"message", "Access Token has been revoked"}}.dump(),
                        "application/x-amz-json-1.1"};
            }
            std::lock_guard lock(mutex_);
            return {200, nlohmann::json{{"Username", "Google_42"}, {"UserAttributes", attributes_}}.dump(),
                    "application/x-amz-json-1.1"};
        }
        if (target == "AWSCognitoIdentityProviderService.GlobalSignOut") {
            return {200, "{}", "application/x-amz-json-1.1"};
        }
        return {404, "not here"};
    }

    // Guards the code with its challenge and redirect, both counters and the attributes, which the
    // test and the server's handler may touch at the same time. The two flags are atomic instead,
    // as failIdentity_ is read without the lock.
    mutable std::mutex mutex_;
    std::string code_;
    std::string challenge_;
    std::string redirect_;
    int codes_ = 0;
    int generation_ = 0;
    std::atomic<bool> refuseRefresh_{false};
    std::atomic<bool> failIdentity_{false};
    nlohmann::json attributes_ = nlohmann::json::array({{{"Name", "sub"}, {"Value", "0f6a-sub"}},
                                    {{"Name", "email"}, {"Value", "ann@example.com"}},
                                    {{"Name", "name"}, {"Value", "Ann"}}});
    // Declared last so that it is destroyed first, while the members its handler reads still
    // exist.
    LoopbackHTTPServer server_;
};

// How the scripted page answers.
enum class Page { approve, cancelButton, closeWindow, fail, otherState, noState, refuse, noCode, elsewhere };

// The web-authentication session's stand-in: opens the start URL the client builds, answers
// as scripted, and records what it was shown.
class ScriptedPresenter : public WebAuthenticationPresenter {
public:
    // Only a reference is kept, so the pools must outlive the presenter.
    explicit ScriptedPresenter(PoolsStandIn& pools) : pools_(pools) {}

    // Calls the completion on the caller's thread before returning, exactly once for each page
    // kind.
    void present(WebAuthenticationRequest request, Completion completion) override {
        // "ova://callback" becomes "http://127.0.0.1:<port>/callback", as on the desktop.
        const std::string redirect =
            loopbackPort ? "http://127.0.0.1:" + std::to_string(loopbackPort) + "/" +
                               fnd::URLComponents::componentsWithString(request.configuredRedirectURI)
                                   ->host()
                                   .value_or("")
                         : request.configuredRedirectURI;
        const std::string url = request.startURL(redirect);
        {
            // The lock ends with this block, before the completion runs: a completion that opened
            // another page or read shown() would otherwise block on the same mutex.
            std::lock_guard lock(shownMutex_);
            shown_.push_back(url);
            ephemeral_.push_back(request.prefersEphemeralWebBrowserSession);
        }
        const auto query = queryItems(url);
        const std::string state = query.count("state") ? query.at("state") : "";
        // A sign-out page just returns to the redirect address, whatever page is set to, so a
        // scripted sign-in failure does not affect signing out.
        if (url.find("/logout?") != std::string::npos) return completion(redirect, std::nullopt);
        switch (page) {
            case Page::approve:
                return completion(redirect + "?code=" + pools_.issueCode(query) + "&state=" + state,
                                  std::nullopt);
            case Page::cancelButton:
                return completion(redirect + "?error=access_denied&state=" + state, std::nullopt);
            case Page::closeWindow:
                return completion(std::nullopt, fnd::Error(WebAuthenticationErrors::kErrorDomain,
                                                           WebAuthenticationErrors::kErrorCanceled));
            case Page::fail:
                return completion(std::nullopt, fnd::Error(WebAuthenticationErrors::kErrorDomain,
                                                           WebAuthenticationErrors::kErrorFailed));
            case Page::otherState:
                // The code is a real one that the pools would redeem, so only the client's own
                // check of the state can stop this sign-in. The same holds for noState.
                return completion(redirect + "?code=" + pools_.issueCode(query) + "&state=forged", std::nullopt);
            case Page::noState:
                return completion(redirect + "?code=" + pools_.issueCode(query), std::nullopt);
            case Page::refuse:
                // Encoded because the text may hold spaces or '&', which would otherwise cut the
                // description short or add query items.
                return completion(redirect + "?error=invalid_request&error_description=" +
                                      fnd::URLComponents::percentEncodeUnreserved(refusal) + "&state=" + state,
                                  std::nullopt);
            case Page::noCode:
                return completion(redirect + "?state=" + state, std::nullopt);
            case Page::elsewhere:
                // Code and state are both right here; only the address differs from the redirect
                // the client asked for.
                return completion("https://elsewhere.example/callback?code=" + pools_.issueCode(query) +
                                      "&state=" + state,
                                  std::nullopt);
        }
    }

    // The three settings are not covered by shownMutex_, so set them before the client starts
    // opening pages.
    Page page = Page::approve;
    // Zero leaves the configured redirect as it is; another value swaps it for a loopback address
    // with that port.
    int loopbackPort = 0;
    std::string refusal;
    // The pages opened so far (their URLs) and whether each asked for a private session; the
    // client opens them on its own threads.
    std::vector<std::string> shown() const {
        std::lock_guard lock(shownMutex_);
        return shown_;
    }
    std::vector<bool> ephemeral() const {
        std::lock_guard lock(shownMutex_);
        return ephemeral_;
    }
    // Clears both lists together, so that entry i of each still describes the same page.
    void clearShown() {
        std::lock_guard lock(shownMutex_);
        shown_.clear();
        ephemeral_.clear();
    }

private:
    PoolsStandIn& pools_;
    mutable std::mutex shownMutex_;
    std::vector<std::string> shown_;
    std::vector<bool> ephemeral_;
};

}  // namespace aws::testing
