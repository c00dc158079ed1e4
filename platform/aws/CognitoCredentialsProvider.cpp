/*
 * Obtains temporary credentials for an identity pool from the Cognito identity service and shares
 * them among callers. credentials() answers from the cache or queues the caller; the first one
 * queued starts fetch() on a global queue, which asks GetId if no identity id is known, then
 * GetCredentialsForIdentity, and gives the one outcome to everyone queued. The changing data sits
 * in a shared State behind its mutex, and requests in flight hold that State rather than the
 * provider. The mutex is released before completions run, so a completion may call the provider
 * again.
 */
#include "platform/aws/CognitoCredentialsProvider.h"

#include <nlohmann/json.hpp>

#include <cmath>

#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/URLSession.h"

namespace aws {

// Shared with the requests in flight, so that a provider destroyed meanwhile is never touched.
struct CognitoCredentialsProvider::State {
    // Null when the endpoint is not configured. Set only during construction, which is why it is
    // read without the mutex.
    std::shared_ptr<fnd::URLSession> session;
    std::mutex mutex;
    // Empty means not known yet, and makes fetch() begin with GetId.
    std::string identityId;
    std::optional<Credentials> cached;
    // Bumped by clearCredentials(): a request started before it does not fill the cache.
    uint64_t generation = 0;
    // True from the moment a caller is queued with no request running until settle() empties the
    // queue. It changes under the same lock as `waiting`.
    bool inFlight = false;
    std::vector<CredentialsCompletion> waiting;
    // Where the identity id is kept across restarts, when the provider was given a keychain.
    std::optional<fnd::Keychain> keychain;
    // Filled only by the constructor that takes a keychain: the reply handlers have no provider to
    // ask, and need it to name the keychain entry.
    std::string poolId;
};

namespace cognito {

constexpr const char* kTargetPrefix = "AWSCognitoIdentityService.";

// The service's type goes into the user info under "__type", since several types share one code.
// Errors made on this side pass an empty type and get no such entry.
fnd::Error identityError(int64_t code, const std::string& type, const std::string& message) {
    fnd::Value::Dictionary info{{fnd::kLocalizedDescriptionKey, fnd::Value(message)}};
    if (!type.empty()) {
        info.emplace("__type", fnd::Value(type));
    }
    return fnd::Error(CognitoCredentialsProvider::kErrorDomain, code, std::move(info));
}

// Compares bare type names, so a namespace prefix must be cut off first. For example
// "ExpiredTokenException" gives 8, the same as "NotAuthorizedException", while
// "InternalErrorException" matches nothing and gives 0.
int64_t codeForType(const std::string& type) {
    if (type == "NotAuthorizedException" || type == "ExpiredTokenException" ||
        type == "InvalidIdentityPoolConfigurationException") {
        return CognitoCredentialsProvider::kErrorNotAuthorized;
    }
    if (type == "ResourceNotFoundException") {
        return CognitoCredentialsProvider::kErrorResourceNotFound;
    }
    if (type == "InvalidParameterException") {
        return CognitoCredentialsProvider::kErrorInvalidParameter;
    }
    if (type == "TooManyRequestsException") {
        return CognitoCredentialsProvider::kErrorTooManyRequests;
    }
    return CognitoCredentialsProvider::kErrorUnknown;
}

// The service's reply as JSON, or its error: transport errors keep their own domain.
using Reply = std::function<void(const std::optional<nlohmann::json>& body,
                                 const std::optional<fnd::Error>& error)>;

// Posts one operation to the service's root path; the X-Amz-Target header, not the URL, selects
// it, as in "AWSCognitoIdentityService.GetId". When the reply callback gets no error, its body is
// a JSON object, and the callers dereference it on that ground.
void call(fnd::URLSession& session, const std::string& url, const std::string& operation,
          const nlohmann::json& body, Reply reply) {
    // Sent without a signature: these operations are the ones that yield the credentials to sign
    // with.
    fnd::URLRequest request = fnd::URLRequest::requestWithURL(url + "/", "POST");
    request.setValue("application/x-amz-json-1.1", "Content-Type");
    request.setValue(std::string(kTargetPrefix) + operation, "X-Amz-Target");
    request.httpBody = fnd::Data::fromString(body.dump());
    session
        .dataTaskWithRequest(
            std::move(request),
            [reply = std::move(reply)](const std::optional<fnd::Data>& data,
                                       const std::optional<fnd::HTTPURLResponse>& response,
                                       const std::optional<fnd::Error>& error) {
                if (error) {
                    reply(std::nullopt, error);
                    return;
                }
                // With exceptions turned off, an empty or malformed body parses to a discarded
                // value, which is no object. An HTML page sent with status 502 thus ends as code 0
                // and "the identity service answered 502".
                const auto json = nlohmann::json::parse(data ? data->toString() : "", nullptr,
                                                        false);
                // A success status alone is not enough: a 200 whose body is not an object is
                // reported as an error as well.
                if (response->statusCode >= 200 && response->statusCode < 300 &&
                    json.is_object()) {
                    reply(json, std::nullopt);
                    return;
                }
                std::string type = json.is_object() ? json.value("__type", "") : "";
                // The type may come with a namespace: "some.service#NotAuthorizedException" is cut
                // after the last '#' to "NotAuthorizedException", which codeForType can match.
                if (const auto hash = type.rfind('#'); hash != std::string::npos) {
                    type = type.substr(hash + 1);
                }
                // Both spellings of the key are accepted; "message" wins when both are there.
                std::string message =
                    json.is_object() ? json.value("message", json.value("Message", "")) : "";
                if (message.empty()) {
                    message = "the identity service answered " +
                              std::to_string(response->statusCode);
                }
                reply(std::nullopt, identityError(codeForType(type), type, message));
            })
        ->resume();
}

// Reading, storing and removing the identity id all go through this query, so a change to the
// service or account name would leave ids stored earlier unfound. The pool id as account gives
// each pool its own entry. The accessibility lets the id be read while the device is locked, once
// it has been unlocked after a start.
fnd::KeychainQuery identityQuery(const std::string& poolId) {
    fnd::KeychainQuery query;
    query.service = "aws.CognitoCredentialsProvider";
    query.account = poolId;
    query.accessibility = fnd::Keychain::kAccessibleAfterFirstUnlock;
    return query;
}

nlohmann::json loginsJSON(const std::map<std::string, std::string>& logins) {
    // Made an object explicitly, because a default json value is null and would be sent as such
    // for an empty map.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [provider, token] : logins) {
        out[provider] = token;
    }
    return out;
}

}  // namespace cognito

CognitoCredentialsProvider::CognitoCredentialsProvider(
    RegionType region, std::string identityPoolId,
    std::shared_ptr<IdentityProviderManager> identityProviderManager)
    : CognitoCredentialsProvider(region, std::move(identityPoolId),
                                 std::move(identityProviderManager),
                                 ServiceEndpoint::cloudServices()) {}

CognitoCredentialsProvider::CognitoCredentialsProvider(
    RegionType region, std::string identityPoolId,
    std::shared_ptr<IdentityProviderManager> identityProviderManager, ServiceEndpoint endpoint)
    : region_(region),
      poolId_(std::move(identityPoolId)),
      manager_(std::move(identityProviderManager)),
      endpoint_(std::move(endpoint)),
      state_(std::make_shared<State>()) {
    // Without an endpoint the session stays null, and credentials() and currentCredentials() take
    // that as "not configured".
    if (endpoint_.isConfigured()) {
        state_->session = endpoint_.makeSession();
    }
}

CognitoCredentialsProvider::CognitoCredentialsProvider(
    RegionType region, std::string identityPoolId,
    std::shared_ptr<IdentityProviderManager> identityProviderManager, ServiceEndpoint endpoint,
    fnd::Keychain keychain)
    : CognitoCredentialsProvider(region, std::move(identityPoolId),
                                 std::move(identityProviderManager), std::move(endpoint)) {
    // The delegated constructor has finished by now, so state_ exists and poolId_ holds the id
    // that was moved out of the parameter. No lock is needed, as nobody else has the State yet.
    state_->keychain = std::move(keychain);
    state_->poolId = poolId_;
    // No stored entry gives "", the same as an id not known yet, so the first fetch asks GetId.
    state_->identityId =
        state_->keychain->passwordForQuery(cognito::identityQuery(poolId_)).value_or("");
}

CognitoCredentialsProvider::~CognitoCredentialsProvider() = default;

// Memory and keychain are cleared under the one lock that the reply handlers hold while storing an
// id, so a store cannot fall between the two.
void CognitoCredentialsProvider::clearKeychain() {
    std::lock_guard lock(state_->mutex);
    state_->cached.reset();
    state_->identityId.clear();
    ++state_->generation;
    if (state_->keychain) (void)state_->keychain->removeItems(cognito::identityQuery(poolId_));
}

Task<std::string> CognitoCredentialsProvider::getIdentityId() {
    {
        // Known, with credentials that prove it: at once. Otherwise the credentials are asked
        // for, which also settles which identity the current logins have.
        std::lock_guard lock(state_->mutex);
        if (!state_->identityId.empty() && state_->cached) {
            return Task<std::string>::completed(state_->identityId);
        }
    }
    TaskCompletionSource<std::string> source;
    // The completion captures the State and not the provider, which may be gone by the time it
    // runs.
    std::shared_ptr<State> state = state_;
    credentials([source, state](const std::optional<Credentials>&,
                                const std::optional<fnd::Error>& error) mutable {
        std::string id;
        {
            std::lock_guard lock(state->mutex);
            // Read from the State because the credentials do not carry the id. The reply handlers
            // store a new id before they settle, so this already sees an identity the service has
            // just switched to.
            id = state->identityId;
        }
        if (!id.empty()) source.setResult(id);
        else if (error) source.setError(*error);
        else source.setError(cognito::identityError(kErrorUnknown, "", "no identity id"));
    });
    return source.task();
}

std::string CognitoCredentialsProvider::identityId() const {
    std::lock_guard lock(state_->mutex);
    return state_->identityId;
}

// Leaves the queue and the running request alone: callers already waiting still get that request's
// outcome, but it is not cached. If fetch() noted generation 4 and this makes it 5, settle() sees
// the difference and skips the store.
void CognitoCredentialsProvider::clearCredentials() {
    std::lock_guard lock(state_->mutex);
    state_->cached.reset();
    ++state_->generation;
}

void CognitoCredentialsProvider::credentials(CredentialsCompletion completion) {
    if (!state_->session) {
        // Nothing to ask: fail at once, but never on the caller's own stack.
        fnd::DispatchQueue::global().async([completion = std::move(completion)] {
            completion(std::nullopt, notConfiguredError(kErrorDomain, kErrorUnknown));
        });
        return;
    }
    // The decision is made under the lock and carried out after it, so nothing is dispatched while
    // the mutex is held.
    std::optional<Credentials> ready;
    bool start = false;
    {
        std::lock_guard lock(state_->mutex);
        // With an expiry at second 1000 and the margin of 300, the cached credentials are handed
        // out while now is below 700; from 700 on they are renewed.
        const double now = fnd::Date::now().timeIntervalSince1970();
        if (state_->cached &&
            state_->cached->expiration.timeIntervalSince1970() - kRenewalMarginSeconds > now) {
            ready = state_->cached;
        } else {
            // Queueing and claiming the request happen in one locked step, as do the reset and the
            // emptying of the queue in settle(). A caller is therefore either in the list that
            // settle() takes or finds inFlight false and starts a new request; nobody is left
            // waiting without one.
            state_->waiting.push_back(std::move(completion));
            start = !state_->inFlight;
            state_->inFlight = true;
        }
    }
    if (ready) {
        // A cached answer goes through the queue too, so the completion does not run inside this
        // call, whichever way the credentials were found.
        state_->session->delegateQueue().async(
            [completion = std::move(completion), ready] { completion(ready, std::nullopt); });
        return;
    }
    // Only the caller that found no request running starts one. The task gets copies of what it
    // needs, so the provider may be destroyed before it runs.
    if (start) {
        // The logins may wait for a user pool's renewal: asked for off the caller's thread, so
        // that a caller on the main thread never waits for a prompt the main thread must show.
        fnd::DispatchQueue::global().async(
            [state = state_, manager = manager_, url = endpoint_.url, poolId = poolId_] {
                fetch(state, manager, url, poolId);
            });
    }
}

std::optional<Credentials> CognitoCredentialsProvider::currentCredentials() {
    if (!state_->session) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    const double now = fnd::Date::now().timeIntervalSince1970();
    // The same test as `credentials`: what is about to expire is renewed there, not taken here.
    if (state_->cached &&
        state_->cached->expiration.timeIntervalSince1970() - kRenewalMarginSeconds > now) {
        return state_->cached;
    }
    return std::nullopt;
}

// Expects inFlight to be set by the caller already. Each way through must end in one call of
// settle(): without it inFlight would stay true, and every later caller without usable cached
// credentials would queue for good.
void CognitoCredentialsProvider::fetch(const std::shared_ptr<State>& state,
                                       const std::shared_ptr<IdentityProviderManager>& manager,
                                       const std::string& url, const std::string& poolId) {
    // Asked before the mutex is taken: logins() may block for long, and holding the lock would
    // stall identityId() and clearCredentials() meanwhile. Without a manager the map is empty and
    // the identity is unauthenticated.
    const std::map<std::string, std::string> logins =
        manager ? manager->logins() : std::map<std::string, std::string>{};
    uint64_t generation;
    std::string knownId;
    {
        std::lock_guard lock(state->mutex);
        // Remembered so that settle() can tell whether the credentials were cleared while the
        // request ran.
        generation = state->generation;
        knownId = state->identityId;
    }
    // Every caller waiting hears the one outcome.
    const auto settle = [state, generation](const std::optional<Credentials>& credentials,
                                            const std::optional<fnd::Error>& error) {
        std::vector<CredentialsCompletion> waiting;
        {
            std::lock_guard lock(state->mutex);
            // An outcome from before a clear still goes to those waiting but is not kept. A
            // failure stores nothing either, so the next caller asks again.
            if (credentials && generation == state->generation) {
                state->cached = credentials;
            }
            state->inFlight = false;
            waiting.swap(state->waiting);
        }
        // Called with the lock released, since a completion may call credentials() again and the
        // mutex is not recursive.
        for (const auto& completion : waiting) {
            completion(credentials, error);
        }
    };
    // Used both directly, when the id is known, and from the GetId handler. It captures by value
    // because it outlives this function inside that handler.
    auto getCredentials = [state, url, logins, settle](const std::string& identityId) {
        nlohmann::json body = {{"IdentityId", identityId}};
        if (!logins.empty()) {
            body["Logins"] = cognito::loginsJSON(logins);
        }
        cognito::call(
            *state->session, url, "GetCredentialsForIdentity", body,
            [settle, state](const std::optional<nlohmann::json>& reply,
                            const std::optional<fnd::Error>& error) {
                if (error) {
                    settle(std::nullopt, error);
                    return;
                }
                const auto& given = (*reply)["Credentials"];
                // The session token is not demanded and becomes "" if absent. The check that the
                // expiration is a number keeps its conversion to double below from throwing.
                if (!given.is_object() || !given.value("AccessKeyId", "").size() ||
                    !given.value("SecretKey", "").size() || !given.contains("Expiration") ||
                    !given["Expiration"].is_number()) {
                    settle(std::nullopt,
                           cognito::identityError(kErrorUnknown, "",
                                                  "the identity service's credentials are "
                                                  "incomplete"));
                    return;
                }
                // The service may answer another identity (an unauthenticated one given a
                // login that has its own): that one is the identity from now on.
                if (const std::string answered = reply->value("IdentityId", ""); !answered.empty()) {
                    // Stored before settle() runs, so that getIdentityId() reads the new id, and
                    // in a scope of its own, because settle() takes the same mutex. The keychain
                    // is written only when the id really changed, not at each renewal.
                    std::lock_guard lock(state->mutex);
                    if (answered != state->identityId) {
                        state->identityId = answered;
                        if (state->keychain) {
                            (void)state->keychain->setPassword(
                                answered, cognito::identityQuery(state->poolId));
                        }
                    }
                }
                Credentials credentials;
                credentials.accessKey = given.value("AccessKeyId", "");
                credentials.secretKey = given.value("SecretKey", "");
                credentials.sessionKey = given.value("SessionToken", "");
                credentials.expiration = fnd::Date(given["Expiration"].get<double>());
                settle(credentials, std::nullopt);
            });
    };
    // A known id, from the keychain or an earlier fetch, saves the GetId: a renewal costs one
    // request instead of two.
    if (!knownId.empty()) {
        getCredentials(knownId);
        return;
    }
    nlohmann::json body = {{"IdentityPoolId", poolId}};
    // Logins go along here as well, so that the service picks the identity that belongs to them
    // and not a new unauthenticated one.
    if (!logins.empty()) {
        body["Logins"] = cognito::loginsJSON(logins);
    }
    cognito::call(*state->session, url, "GetId", body,
                  [state, settle, getCredentials](const std::optional<nlohmann::json>& reply,
                                                  const std::optional<fnd::Error>& error) {
                      if (error) {
                          settle(std::nullopt, error);
                          return;
                      }
                      const std::string id = reply->value("IdentityId", "");
                      // An empty id would read as "not known yet" in the State, so a successful
                      // reply without one is treated as a failure.
                      if (id.empty()) {
                          settle(std::nullopt, cognito::identityError(
                                                   kErrorUnknown, "",
                                                   "the identity service gave no identity id"));
                          return;
                      }
                      {
                          std::lock_guard lock(state->mutex);
                          state->identityId = id;
                          if (state->keychain) {
                              // Kept for the next start; a keychain that cannot be written
                              // only costs a GetId then.
                              (void)state->keychain->setPassword(id, cognito::identityQuery(state->poolId));
                          }
                      }
                      // Runs after the block above has released the mutex; the callers stay queued
                      // until this second request settles them.
                      getCredentials(id);
                  });
}

}  // namespace aws
