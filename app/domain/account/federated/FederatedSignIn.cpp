/*
 * Takes a person through the hosted sign-in page and turns the resulting session and attributes
 * into a user object. One shared SignInCall travels through startSignIn, webSignIn and
 * loadUserData, and each step starts the next from the client's callback. Failures leave through
 * handleSignInError for the page and failLoading for the data. The two flags in SignInCall are
 * what stops the loops back to an earlier step, so they must be set before the step is repeated.
 * Between calls only the client pointer is kept, behind a mutex.
 */
#include "app/domain/account/federated/FederatedSignIn.h"

#include <nlohmann/json.hpp>

#include <mutex>

#include "app/core/foundation/log/OVLogServiceFacade.h"
#include "app/domain/account/federated/FederatedSignInError.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace orv {

namespace {

using aws::FederatedAuth;
using aws::FederatedAuthErrorKind;
using aws::FederatedAuthErrors;
using aws::FederatedAuthProvider;
using Completion = FederatedSignIn::Completion;

// Guards the pointer alone: client() hands out a copy, so the lock is never held while the client
// works.
std::mutex federatedClientMutex;
// Null until setClient() is given one; client() then falls back to the process's shared client.
std::shared_ptr<FederatedAuth> federatedClient;

void logInfo(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::logInfoWithMethodName(method, line, "FederatedSignIn: " + text);
}

void logError(const char* method, int line, const std::string& text) {
    OVLogServiceFacade::logErrorWithMethodName(method, line, "FederatedSignIn: " + text);
}

// Used for log lines only; every value other than apple reads as "google".
std::string providerName(FederatedAuthProvider provider) {
    return provider == FederatedAuthProvider::apple ? "apple" : "google";
}

// Posts the completion to the main queue. The completion, user and error are held by the queued
// block, so the client's callback that led here may have returned by then.
void completeOnMain(const Completion& completion, std::shared_ptr<OVCUser> user,
                    std::optional<fnd::Error> error) {
    fnd::DispatchQueue::main().async(
        [completion, user = std::move(user), error = std::move(error)] { completion(user, error); });
}

// One sign-in call: what it has already retried.
struct SignInCall {
    FederatedAuthProvider provider;
    Completion completion;
    // Set before the open session is signed out. If startSignIn finds a session again with this
    // set, the call ends with kErrorSessionStillOpen instead of looping.
    bool signedOutStaleSession = false;
    // Set before the page is shown again, so a second invalid state falls through to the final
    // completion in handleSignInError.
    bool restartedAfterInvalidState = false;
};

void startSignIn(std::shared_ptr<SignInCall> call);

// Fills `user` from the pool's attributes, in the order received.
void applyAttributes(OVCUser& user, const aws::FederatedUserAttributes& attributes) {
    for (const auto& [key, value] : attributes) {
        if (key == "email") {
            user.setEmail(value);
        } else if (key == "name") {
            user.setName(value);
        } else if (key == "email_verified") {
            // Only the exact text "true" counts as verified; "True" or "1" gives false.
            user.setEmailVerified(value == "true");
        } else if (key == "identities") {
            // The value is itself JSON text, an array of which only the first entry is read. For
            // example [{"providerType":"Google","userId":"10821"}] sets the Google authentication
            // type and the Cognito user id "Google_10821".
            nlohmann::json identities;
            try {
                identities = nlohmann::json::parse(value);
            } catch (const nlohmann::json::exception& error) {
                // Unreadable text costs only this attribute: the loop goes on, and loadUserData
                // later falls back to the session's userSub for the id.
                logError("applyAttributes()", 202,
                         std::string("FetchUserAttribures (providerType) failed with error ") +
                             error.what());
                continue;
            }
            // The array test has to come first: indexing a JSON object or string by number throws,
            // and this line is outside the try above.
            if (!identities.is_array() || identities.empty() || !identities[0].is_object()) continue;
            const auto& first = identities[0];
            const auto type = first.find("providerType");
            if (type == first.end() || !type->is_string()) continue;
            const std::string providerType = type->get<std::string>();
            if (providerType == "SignInWithApple") {
                user.setAuthenticationType(OVCUser::kAuthenticationTypeApple);
            } else if (providerType == "Google") {
                user.setAuthenticationType(OVCUser::kAuthenticationTypeGoogle);
            } else {
                // A provider type other than these two sets neither the type nor the id, so the id
                // again comes from userSub.
                continue;
            }
            const auto userId = first.find("userId");
            if (userId != first.end() && userId->is_string()) {
                user.setCognitoUserId(providerType + "_" + userId->get<std::string>());
            }
        }
    }
}

// An error of the user's data: an invalid state also ends the federated session, and nothing
// is tried again.
void failLoading(const std::shared_ptr<SignInCall>& call, const fnd::Error& error) {
    if (FederatedAuthErrors::kindOf(error) == FederatedAuthErrorKind::invalidState) {
        // Started but not waited for, and its outcome is dropped; the caller gets the error that
        // led here, not one from the sign-out.
        FederatedSignIn::client()->signOut(true, false, [](const std::optional<fnd::Error>&) {});
    }
    completeOnMain(call->completion, nullptr, error);
}

// Fetches the session first and the attributes second, carrying the session by value into the
// second callback. A session that is ok can still hold an error in userSub or identityId, since
// each is a result of its own, so both are checked where they are used.
void loadUserData(std::shared_ptr<SignInCall> call) {
    logInfo("loadUserData()", 122, "Start load user data");
    auto client = FederatedSignIn::client();
    // Capturing the client keeps it alive and makes both fetches use the same one, even if
    // setClient() replaces it in between.
    client->fetchAuthSession([call, client](const fnd::Result<aws::FederatedAuthSession>& session) {
        if (!session.ok()) {
            logError("loadUserData()", 130,
                     "Load user data: Fetch auth session failed with error - " +
                         session.error().localizedDescription());
            return failLoading(call, session.error());
        }
        client->fetchUserAttributes([call, session = session.value()](
                                        const fnd::Result<aws::FederatedUserAttributes>& attributes) {
            if (!attributes.ok()) {
                logError("fetchUserAttributes()", 211,
                         "Fetch user attributes failed with error: " +
                             attributes.error().localizedDescription());
                return failLoading(call, attributes.error());
            }
            auto user = std::make_shared<OVCUser>();
            applyAttributes(*user, attributes.value());
            // Captures `call` by reference, which holds because it is called only before this
            // callback returns. It must not be handed to a queue.
            const auto identityFailed = [&call](const fnd::Error& error) {
                logError("loadUserData()", 149,
                         "Load user data: Get identity provider user info error: " +
                             error.localizedDescription());
                failLoading(call, error);
            };
            // userSub is needed only when the attributes gave no id, so its error matters only in
            // that case.
            if (!user->cognitoUserId() || user->cognitoUserId()->empty()) {
                if (!session.userSub.ok()) return identityFailed(session.userSub.error());
                user->setCognitoUserId(session.userSub.value());
            }
            // The identity id has no fallback: without it the whole sign-in fails, even though the
            // page and both fetches succeeded.
            if (!session.identityId.ok()) return identityFailed(session.identityId.error());
            user->setUserId(session.identityId.value());
            fnd::DispatchQueue::main().async([call, user] {
                logInfo("loadUserData()", 156, "End load user data");
                call->completion(user, std::nullopt);
            });
        });
    });
}

// The outcome of a failed page, by its kind.
void handleSignInError(std::shared_ptr<SignInCall> call, std::shared_ptr<void> window,
                       const fnd::Error& error);

// Shows the page and splits on its result. The window stays captured so that a restart after an
// invalid state uses the same one.
void webSignIn(std::shared_ptr<SignInCall> call, std::shared_ptr<void> window) {
    aws::FederatedSignInOptions options;
    options.scopes = {"openid", "email", "profile", "aws.cognito.signin.user.admin"};
    // The platform's systems are 14 or later: a private browser session is always asked for.
    options.preferPrivateSession = true;
    FederatedSignIn::client()->signInWithWebUI(
        call->provider, window, options, [call, window](const fnd::Result<bool>& result) {
            if (result.ok()) {
                logInfo("signIn()", 93,
                        "Sign in succeeded with provider: " + providerName(call->provider));
                return loadUserData(call);
            }
            logError("signIn()", 106,
                     "Sign in with provider '" + providerName(call->provider) +
                         "' failed: " + result.error().localizedDescription());
            // handleSignInError calls the completion directly and may open the page again, so it
            // is moved to the main queue here.
            fnd::DispatchQueue::main().async(
                [call, window, error = result.error()] { handleSignInError(call, window, error); });
        });
}

// Each branch calls the completion once and returns, except the restart, which passes that duty on
// to webSignIn.
void handleSignInError(std::shared_ptr<SignInCall> call, std::shared_ptr<void> window,
                       const fnd::Error& error) {
    const auto kind = FederatedAuthErrors::kindOf(error);
    const fnd::Error* underlying = error.underlyingError();
    if (kind == FederatedAuthErrorKind::service) {
        // Domain and code are compared together, as a code has a meaning only within its domain. A
        // cancelled page then gives neither a user nor an error.
        if (underlying && underlying->domain == FederatedAuthErrors::kHostedErrorDomain &&
            underlying->code == FederatedAuthErrors::kHostedErrorUserCancelled) {
            return call->completion(nullptr, std::nullopt);
        }
        return call->completion(nullptr, error);
    }
    if (kind == FederatedAuthErrorKind::unknown) {
        // The pool's refusal text, if there is one, sits in the underlying error. When fromError
        // cannot read it, the client's own error is passed on unchanged.
        if (underlying) {
            if (auto refusal = FederatedSignInError::fromError(*underlying)) {
                return call->completion(nullptr, refusal->error());
            }
        }
        return call->completion(nullptr, error);
    }
    if (kind == FederatedAuthErrorKind::invalidState && !call->restartedAfterInvalidState) {
        call->restartedAfterInvalidState = true;
        // The sign-out's error is ignored and the page is shown again either way, without a new
        // start delay.
        FederatedSignIn::client()->signOut(
            true, false, [call, window](const std::optional<fnd::Error>&) { webSignIn(call, window); });
        return;
    }
    // Reached by a second invalid state and by the kinds not handled above.
    call->completion(nullptr, error);
}

void startSignIn(std::shared_ptr<SignInCall> call) {
    fnd::DispatchQueue::main().asyncAfter(FederatedSignIn::kStartDelaySeconds, [call] {
        // Looked up after the delay, so the window used is the front one at that moment, not the
        // one at the time of the call.
        const auto& windows = ui::Application::sharedApplication()->windows();
        // Without a window the client answers a configuration error, so that the caller's
        // wait ends.
        std::shared_ptr<void> window = windows.empty() ? nullptr : windows.front();
        auto client = FederatedSignIn::client();
        if (!client->isSignedIn()) return webSignIn(call, window);
        // True only on the second pass: the sign-out reported no error, yet the client still says
        // it is signed in.
        if (call->signedOutStaleSession) {
            return call->completion(
                nullptr, fnd::Error(FederatedSignIn::kErrorDomain, FederatedSignIn::kErrorSessionStillOpen,
                                    {{fnd::kLocalizedDescriptionKey,
                                      fnd::Value("An earlier sign-in could not be ended.")}}));
        }
        call->signedOutStaleSession = true;
        client->signOut(true, false, [call](const std::optional<fnd::Error>& error) {
            // A sign-out that fails is not repeated; its error ends the call.
            if (error) return call->completion(nullptr, error);
            // The whole call again, its delay counted on the main queue like the first.
            fnd::DispatchQueue::main().async([call] { startSignIn(call); });
        });
    });
}

// Makes a new SignInCall each time, so both retry flags start false and are not shared between
// calls.
void signIn(FederatedAuthProvider provider, Completion completion) {
    auto call = std::make_shared<SignInCall>();
    call->provider = provider;
    call->completion = std::move(completion);
    startSignIn(std::move(call));
}

}  // namespace

void FederatedSignIn::signInWithAppleWithCompletionHandler(Completion completion) {
    signIn(FederatedAuthProvider::apple, std::move(completion));
}

void FederatedSignIn::signInWithGoogleWithCompletionHandler(Completion completion) {
    signIn(FederatedAuthProvider::google, std::move(completion));
}

void FederatedSignIn::signOutWithCompletionHandler(Completion completion) {
    fnd::DispatchQueue::main().asyncAfter(kStartDelaySeconds, [completion] {
        auto client = FederatedSignIn::client();
        if (!client->isSignedIn()) return completion(nullptr, std::nullopt);
        // The completion is called straight from the client's callback, not posted to the main
        // queue.
        client->signOut(true, false, [completion](const std::optional<fnd::Error>& error) {
            completion(nullptr, error);
        });
    });
}

// Null brings back the shared client. The steps of a running call ask client() again, so replace
// the client before an operation starts.
void FederatedSignIn::setClient(std::shared_ptr<aws::FederatedAuth> client) {
    std::lock_guard lock(federatedClientMutex);
    federatedClient = std::move(client);
}

std::shared_ptr<aws::FederatedAuth> FederatedSignIn::client() {
    std::lock_guard lock(federatedClientMutex);
    return federatedClient ? federatedClient : aws::FederatedAuth::shared();
}

}  // namespace orv
