/*
 * Keeps the app's account session: signing in by email, Apple or Google, signing out, resuming at
 * launch, and the operations on the Cognito account. The authentication controller owns the state;
 * a copy of its state and user id is kept under mutex_ for the getters, so a change made through
 * the controller must be followed by mirrorControllerState(). An email sign-in goes from the
 * controller's delegate calls through reportFlowResult() to completeSigninWithUser(), where the
 * cloud service accepts or refuses the user; Apple and Google join at that last step. The flow's
 * handlers are one shared set, and callers hear outcomes on the main thread.
 */
#include "app/domain/account/session/OVCAuth.h"

#include <cmath>
#include <cstdio>

#include "app/core/foundation/log/OVLog.h"
#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/domain/account/federated/FederatedLoginSource.h"
#include "app/domain/account/federated/FederatedSignIn.h"
#include "app/domain/account/session/OVCognitoRegistrationController.h"
#include "app/domain/account/session/OVTaskCompletionState.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIMailingSubscribeRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/domain/sync/cloud/api/OVOrvaneCloudService.h"
#include "app/domain/sync/cloud/api/OVSyncAPISigninRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPISignoutRequest.h"
#include "app/domain/sync/cloud/api/OVSyncAPIUser.h"
#include "app/domain/sync/cloud/engine/CloudSyncServiceSwitching.h"
#include "app/domain/sync/cloud/engine/DeviceInfo.h"
#include "app/domain/sync/cloud/engine/OVCSyncManager.h"
#include "app/domain/sync/cloud/engine/OVKestrixUserIdHelper.h"
#include "app/domain/sync/cloud/store/OVCSyncLocalStore.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/aws/FederatedAuth.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

namespace ovc_auth_detail {

// Runs `fn` on the main thread: at once when already there, else on a later turn.
void onMainThread(std::function<void()> fn) {
    // On the main thread `fn` has finished when this returns; from another thread it may not even
    // have started, so code after the call must not count on its effects.
    if (fnd::isMainThread()) {
        fn();
    } else {
        fnd::DispatchQueue::main().async(std::move(fn));
    }
}

// No error stays no error. requestForgotPasswordForUserEmail() uses this form, so a task that
// ended without an error of its own is answered there with neither details nor error.
std::optional<fnd::Error> mapped(const std::optional<fnd::Error>& error) {
    if (!error) return std::nullopt;
    return GeneralErrors::ovErrorWithAWSError(*error);
}

// For failures that must carry an error: a step that failed without giving one, such as a
// cancelled task, is reported as the user pool's internal error, so the caller doesn't get a bare
// false.
fnd::Error mappedOrInternal(const std::optional<fnd::Error>& error) {
    return GeneralErrors::ovErrorWithAWSError(
        error ? *error : fnd::Error(aws::CognitoIdentityUserPool::kErrorDomain,
                                    aws::CognitoIdentityUserPool::kErrorInternal));
}

const char* yesNo(bool value) { return value ? "YES" : "NO"; }

// The unit of localModificationDate. Rounds to the nearest millisecond instead of cutting off:
// 12.3456 seconds become 12345.6 and then 12346.
int64_t nowMilliseconds() {
    return static_cast<int64_t>(std::llround(fnd::Date::now().timeIntervalSince1970() * 1000.0));
}

// A missing key reads as empty text, so callers that must tell "absent" from "given" test for
// empty, as the sign-in does for the phone number.
std::string textOf(const fnd::Value::Dictionary& attributes, const char* key) {
    const auto found = attributes.find(key);
    return found == attributes.end() ? std::string() : found->second.stringOr("");
}

// A missing key counts as false, so an address or number the pool says nothing about is taken as
// not verified.
bool flagOf(const fnd::Value::Dictionary& attributes, const char* key) {
    const auto found = attributes.find(key);
    return found != attributes.end() && found->second.boolValue();
}

// Turns the pool's medium names into the app's numbers: "SMS" becomes 1, "EMAIL" becomes 2, and
// another or empty name becomes 0, the number the authenticator-app step uses too.
OVCCodeDeliveryDetails deliveryOf(const aws::CognitoIdentityCodeDeliveryDetails& details) {
    OVCCodeDeliveryDetails made;
    made.deliveryMedium = details.deliveryMedium == "SMS" ? 1 : details.deliveryMedium == "EMAIL" ? 2 : 0;
    made.destination = details.destination;
    made.attributeName = details.attributeName;
    return made;
}

// Copies name and value pairs in their order into the app's own attribute type, the form
// OVCUser::updateWithUserAttributes() is given.
std::vector<OVCUserAttribute> userAttributesOf(const std::vector<aws::CognitoIdentityUserAttributeType>& list) {
    std::vector<OVCUserAttribute> attributes;
    attributes.reserve(list.size());
    for (const auto& attribute : list) attributes.push_back({attribute.name, attribute.value});
    return attributes;
}

// The domain is compared along with the code, because -2 may mean something else in another
// domain. completeSigninWithUser() uses the answer to renew the credentials before it reports the
// refusal.
bool isDeviceLimitError(const std::optional<fnd::Error>& error) {
    return error && error->domain == kOrvaneMessageErrorDomain && error->code == -2;
}

}  // namespace ovc_auth_detail

namespace oad = ovc_auth_detail;

// MARK: - Creation and state

std::shared_ptr<OVCAuth> OVCAuth::sharedInstance() {
    // The initializer runs once, on first use. The shared pointer lives on the heap and is not
    // deleted, so the session isn't torn down among other statics when the process exits.
    static std::shared_ptr<OVCAuth>* shared = [] {
        auto* made = new std::shared_ptr<OVCAuth>();
        auto& service = OVOrvaneCloudService::sharedInstance();
        const auto build = [&] {
            *made = initWithCognitoIdentityUserPool(service.userPool(), service.credentialsProvider(), &service);
        };
        // The session is built on the main thread. Another thread waits for that with sync(); the
        // main thread has to build directly, since a sync() onto its own queue would wait for
        // itself.
        if (fnd::isMainThread()) {
            build();
        } else {
            fnd::DispatchQueue::main().sync(build);
        }
        return made;
    }();
    return *shared;
}

// Stores the parts and no more. Observers need a weak pointer to the session, which exists only
// once a shared pointer owns it, so the rest of the setup is in initWithCognitoIdentityUserPool().
OVCAuth::OVCAuth(std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
                 std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider,
                 OVOrvaneCloudService* service)
    : userPool_(std::move(userPool)), credentialsProvider_(std::move(credentialsProvider)), service_(service) {}

std::shared_ptr<OVCAuth> OVCAuth::initWithCognitoIdentityUserPool(
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider, OVOrvaneCloudService* service) {
    std::shared_ptr<OVCAuth> session(new OVCAuth(std::move(userPool), std::move(credentialsProvider), service));
    session->authenticationController_ =
        OVCognitoAuthenticationController::initWithUserPool(session->userPool_, session->credentialsProvider_);
    session->registrationController_ = std::make_shared<OVCognitoRegistrationController>(session->userPool_);
    // The evaluation the controller made while it was being made posts nothing.
    session->mirrorControllerState();
    // The observers hold the session weakly. The session owns the controller and the controller
    // keeps the callback, so a strong pointer here would form a cycle and the destructor, which
    // removes the observers, would not run.
    std::weak_ptr<OVCAuth> weak = session;
    session->authenticationStateObserver_ =
        session->authenticationController_->addAuthenticationStateObserver([weak](unsigned, unsigned state) {
            if (auto self = weak.lock()) self->stateChanged(state);
        });
    // The notice may be posted from another thread, while the resume it can start works on
    // main-thread state, hence the hop. The session is looked up again after the hop because it
    // may have gone meanwhile.
    session->protectedDataObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::kProtectedDataDidBecomeAvailableNotification, [weak](const fnd::Notification& notification) {
            oad::onMainThread([weak, notification] {
                if (auto self = weak.lock()) self->applicationProtectedDataDidBecomeAvailable(notification);
            });
        });
    return session;
}

OVCAuth::~OVCAuth() {
    if (protectedDataObserver_) fnd::NotificationCenter::defaultCenter().removeObserver(*protectedDataObserver_);
    // The controller is missing when the object was constructed but its setup didn't get that far;
    // there is no observer to remove then.
    if (authenticationController_) authenticationController_->removeAuthenticationStateObserver(authenticationStateObserver_);
}

std::shared_ptr<OVCAuth> OVCAuth::self() {
    return std::static_pointer_cast<OVCAuth>(shared_from_this());
}

// Copies the controller's state and id in one locked step, so that user() can't pair a new state
// with an old id. It runs after sign-in, sign-out, authorization and resume steps, before anything
// reads the getters.
void OVCAuth::mirrorControllerState() {
    std::lock_guard lock(mutex_);
    state_ = authenticationController_->authenticationState();
    const std::string id = authenticationController_->userId();
    // The key is rebuilt only when the id changes, and by replacing the pointer, not by changing
    // the value in place: a reader that copied the pointer under the lock can go on using its
    // value after unlocking. An empty id is stored as no id.
    if (id != controllerUserId_) {
        controllerUserId_ = id;
        controllerUserKey_ = std::make_shared<const std::optional<std::string>>(
            id.empty() ? std::nullopt : std::optional<std::string>(id));
    }
}

// The copy is refreshed before anything is posted, so an observer that asks the session in its
// handler reads the new state.
void OVCAuth::stateChanged(unsigned newState) {
    mirrorControllerState();
    // A session that needs a new log-in has its own notification; other states go out as the
    // general auth change. Both are posted on a later main-thread turn.
    if (newState == OVCognitoAuthenticationStateNeedsReLogIn) {
        std::weak_ptr<OVCAuth> weak = self();
        fnd::DispatchQueue::main().async([weak] {
            if (auto session = weak.lock()) {
                fnd::NotificationCenter::defaultCenter().post(kIsLoggedInChangedNotification, session);
            }
        });
    } else {
        postAuthChangedNotification();
    }
}

void OVCAuth::postAuthChangedNotification() {
    // Looked up again when the post runs: if the session has been released by then, nothing is
    // posted, and the queued block doesn't prolong its life.
    std::weak_ptr<OVCAuth> weak = self();
    fnd::DispatchQueue::main().async([weak] {
        if (auto session = weak.lock()) {
            fnd::NotificationCenter::defaultCenter().post(kAuthChangedNotification, session);
        }
    });
}

void OVCAuth::completeOnMain(const Completion& completion, bool success, const std::optional<fnd::Error>& error) {
    // An empty completion is allowed, so callers needn't check before they pass one on.
    if (!completion) return;
    // Queued even when already on the main thread, so a completion doesn't run inside the call
    // that was given it. Code that follows such a call can still finish its own changes first.
    fnd::DispatchQueue::main().async([completion, success, error] { completion(success, error); });
}

unsigned OVCAuth::authenticationState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Covers the state that needs a new log-in as well, so the user's record can still be read through
// user() while the password is being asked for again.
bool OVCAuth::isCognitoLoggedIn() const {
    const unsigned state = authenticationState();
    return state == OVCognitoAuthenticationStateSignedIn || state == OVCognitoAuthenticationStateNeedsReLogIn;
}

bool OVCAuth::needsReLogIn() const {
    return authenticationState() == OVCognitoAuthenticationStateNeedsReLogIn;
}

// The controller's empty id becomes no value, so callers needn't test for empty text.
std::optional<std::string> OVCAuth::userId() const {
    std::lock_guard lock(mutex_);
    if (controllerUserId_.empty()) return std::nullopt;
    return controllerUserId_;
}

// Stricter than isCognitoLoggedIn(): the stored record must carry the logged-in flag too. That
// flag is set when the cloud service accepts the sign-in, so between the pool's yes and the
// service's answer this can be false while the other is true.
bool OVCAuth::isLoggedIn() const {
    // user() answers none outside the two signed-in states.
    const auto current = user();
    return current && current->isLoggedIn();
}

std::shared_ptr<OVCUser> OVCAuth::user() const {
    // The state, the id and the engine in one reading: screens ask this on every redraw.
    std::shared_ptr<const std::optional<std::string>> key;
    std::shared_ptr<OVCSyncManager> engine;
    {
        // The lock covers the copying alone. The store is asked after it is released, so a slow
        // fetch doesn't hold up other readers of the state.
        std::lock_guard lock(mutex_);
        if (state_ != OVCognitoAuthenticationStateSignedIn &&
            state_ != OVCognitoAuthenticationStateNeedsReLogIn) {
            return nullptr;
        }
        key = controllerUserKey_;
        engine = syncManager_.lock();
    }
    // The local `key` keeps this value alive even if mirrorControllerState() installs another one
    // in the meantime.
    const std::optional<std::string>& id = *key;
    // The engine, held here, keeps its store.
    OVCSyncLocalStore* local = engine ? engine->store().get() : nullptr;
    std::shared_ptr<OVCUser> found;
    // Signed in but without an id, the user last kept in the store is the best guess left. With an
    // id, the store is asked for that user and not for the last one, which could be another
    // account.
    if (id) {
        found = local ? local->fetchUserWithUserID(id, true) : nullptr;
    } else {
        OV_LOG_WARN("OVCAuth: User identity id empty. Fetch last user");
        found = local ? local->fetchLastUser() : nullptr;
    }
    if (found) return found;
    OV_LOG_INFO("OVCAuth: Create new user");
    // With no stored record the caller still gets a user that carries the session's id, or an
    // empty id when there is none. It exists in memory only: a caller that wants it kept must save
    // it.
    auto made = std::make_shared<OVCUser>();
    made->setUserId(id.value_or(std::string()));
    return made;
}

std::shared_ptr<OVCSyncLocalStore> OVCAuth::store() const {
    // The store belongs to the sync engine, which is held weakly here. Without a living engine
    // there is no store, and the fetch helpers below answer with no user.
    const auto engine = syncManager();
    return engine ? engine->store() : nullptr;
}

std::shared_ptr<OVCUser> OVCAuth::fetchUserFromStore(const std::optional<std::string>& userId) const {
    return fetchUserFromStore(userId, true);
}

std::shared_ptr<OVCUser> OVCAuth::fetchUserFromStore(const std::optional<std::string>& userId, bool useCache) const {
    const auto local = store();
    return local ? local->fetchUserWithUserID(userId, useCache) : nullptr;
}

std::shared_ptr<OVCUser> OVCAuth::fetchLastUserFromStore() const {
    const auto local = store();
    return local ? local->fetchLastUser() : nullptr;
}

void OVCAuth::saveUserToStore(const std::shared_ptr<OVCUser>& user) const {
    const auto local = store();
    // Does nothing without an engine or a user and reports nothing, so a caller can't learn from
    // this call whether the record was kept.
    if (local && user) local->insertOrUpdateUser(user);
}

std::shared_ptr<OVKestrixUserIdHelper> OVCAuth::KestrixUserIdHelper() const {
    std::lock_guard lock(mutex_);
    return kestrixUserIdHelper_;
}

void OVCAuth::setKestrixUserIdHelper(std::shared_ptr<OVKestrixUserIdHelper> helper) {
    std::lock_guard lock(mutex_);
    kestrixUserIdHelper_ = std::move(helper);
}

std::shared_ptr<OVCSyncManager> OVCAuth::syncManager() const {
    std::lock_guard lock(mutex_);
    return syncManager_.lock();
}

void OVCAuth::setSyncManager(const std::weak_ptr<fnd::Object>& syncManager) {
    // An object of another type fails the cast and leaves no engine set, just as a null pointer
    // does. The engine is held weakly: its owner must keep it alive.
    auto engine = std::dynamic_pointer_cast<OVCSyncManager>(syncManager.lock());
    std::lock_guard lock(mutex_);
    syncManager_ = engine;
}

std::shared_ptr<OVAPIClientProtocol> OVCAuth::apiClient() const {
    // A session made without a service of its own uses the shared one.
    return (service_ ? *service_ : OVOrvaneCloudService::sharedInstance()).apiClient();
}

// MARK: - Sign-in

void OVCAuth::cleanUpSignInHelpers() {
    // The handlers are dropped, not called. A step that still owes its caller an answer must hold
    // the completion elsewhere before this runs, as awsAuthFinishWithSuccess() does with its
    // parameter.
    passwordAuthenticationCompletionHandler_ = nullptr;
    passwordAuthenticationDetails_.reset();
    startMFAHandler_ = nullptr;
    multiFactorAuthenticationCompletionHandler_ = nullptr;
    mfaStarted_ = false;
    pendingMFASession_.clear();
}

void OVCAuth::cleanLastCognitoSessions() {
    // Clears the traces of the previous user: the pool's session, the remembered user name, and
    // the AWS credentials both in the keychain and in memory. A credentials provider is optional,
    // the user pool is not.
    userPool_->currentUser()->signOut();
    userPool_->clearLastKnownUser();
    if (credentialsProvider_) {
        credentialsProvider_->clearKeychain();
        credentialsProvider_->clearCredentials();
    }
}

// Starts the password flow. The helpers are main-thread state without a lock, so a call from
// another thread repeats itself there with the same arguments.
void OVCAuth::signInWithEmail(const std::string& email, const std::string& password,
                              StartMFAHandler startMFAHandler, Completion completion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, email, password, startMFAHandler, completion] {
            session->signInWithEmail(email, password, startMFAHandler, completion);
        });
        return;
    }
    OV_LOG_INFO("OVCAuth: Sign In with email");
    // A completed sign-in answers success at once and no flow is started.
    if (isLoggedIn()) {
        const auto current = user();
        OV_LOG_DEBUG("OVCAuth: Already loggedIn as '" + current->name().value_or("") + "'");
        completeOnMain(completion, true, std::nullopt);
        return;
    }
    // Handlers left by an earlier flow go first, or its late result could be taken for the outcome
    // of this one.
    cleanUpSignInHelpers();
    fnd::DispatchQueue::main().async(
        [] { fnd::NotificationCenter::defaultCenter().post(kNeedsReloginNotification); });
    startMFAHandler_ = startMFAHandler;
    std::weak_ptr<OVCAuth> weak = self();
    // The handler is stored in the session itself, so it holds the session weakly; a strong
    // pointer would keep the session alive through its own member.
    passwordAuthenticationCompletionHandler_ = [weak, completion](bool success, const std::optional<fnd::Error>& error) {
        if (auto session = weak.lock()) session->awsAuthFinishWithSuccess(success, error, completion);
    };
    // The pool has a session but the record isn't logged in, as after a sign-in that stopped
    // before the cloud service accepted it. The old session is signed out locally and the whole
    // call is repeated; that pass replaces the handlers set above. If the sign-out reports
    // failure, the sign-in ends with its error.
    if (isCognitoLoggedIn()) {
        OV_LOG_WARN("OVCAuth: Already loggedIn in cognito");
        OV_LOG_DEBUG("OVCAuth: User name: " + userPool_->currentUsername());
        auto session = self();
        localSignOut(Completion([session, email, password, startMFAHandler, completion](
                                    bool success, const std::optional<fnd::Error>& error) {
            if (success) {
                session->signInWithEmail(email, password, startMFAHandler, completion);
            } else {
                completeOnMain(completion, false, error);
            }
        }));
        return;
    }
    // The password waits here until the controller asks for it through
    // authenticationControllerStartPasswordAuthentication().
    passwordAuthenticationDetails_ = aws::CognitoIdentityPasswordAuthenticationDetails{email, password};
    auto session = self();
    afterEarlierFlowEnded([session] {
        // The clean-up belongs inside the block: run earlier, it would pull the pool's session
        // from under a flow that is still ending.
        session->cleanLastCognitoSessions();
        session->authenticationController_->startSignInWithDelegate(std::weak_ptr<OVCognitoSignInDelegate>(session));
    });
}

// The user pool runs one flow at a time and keeps a flow that a wrong password left asking for
// another one: a new sign-in cancels that flow and starts once it has ended.
void OVCAuth::afterEarlierFlowEnded(std::function<void()> start, int tries) {
    // A delegate still set on the controller means a flow is running. The count bounds the wait:
    // once `tries` reaches kEarlierFlowTries the new flow starts even though the old one hasn't
    // let go, so the caller isn't left waiting forever.
    if (!authenticationController_->delegate() || tries >= kEarlierFlowTries) {
        start();
        return;
    }
    authenticationController_->cancelSignIn();
    auto session = self();
    // Looks again after a pause instead of blocking, because the old flow may need the main thread
    // to end. The cancel is repeated on each round until the delegate is gone.
    fnd::DispatchQueue::main().asyncAfter(kEarlierFlowPollSeconds, [session, start, tries] {
        session->afterEarlierFlowEnded(start, tries + 1);
    });
}

void OVCAuth::authenticationControllerStartPasswordAuthentication(OVCognitoAuthenticationController& controller) {
    // The details are gone when the flow was cancelled or has been answered meanwhile; the
    // controller's question is then left without an answer.
    if (!passwordAuthenticationDetails_) return;
    std::weak_ptr<OVCAuth> weak = self();
    controller.setEmail(passwordAuthenticationDetails_->username, passwordAuthenticationDetails_->password,
                        [weak](bool success, const std::optional<fnd::Error>& error) {
                            const auto session = weak.lock();
                            // Success is not reported from here: the flow may still ask for a
                            // code, and its end comes through the delegate's completion calls.
                            // Only a refused password is answered at this point.
                            if (!session || success || !session->passwordAuthenticationCompletionHandler_) return;
                            // Taken out of the member before the call, because the handler runs
                            // cleanUpSignInHelpers(), which would otherwise destroy the function
                            // while it is running. The emptied member also keeps a later error
                            // callback of the same flow from answering the caller twice.
                            const Completion handler = std::move(session->passwordAuthenticationCompletionHandler_);
                            session->passwordAuthenticationCompletionHandler_ = nullptr;
                            handler(false, oad::mappedOrInternal(error));
                        });
}

void OVCAuth::authenticationControllerStartMultiFactorAuthentication(OVCognitoAuthenticationController& controller) {
    // The password was accepted and a code is wanted. The flow now rests until signInWithMFACode()
    // or reauthenticateWithMFACode() hands one over.
    mfaStarted_ = true;
    pendingMFASession_ = controller.multiFactorAuthenticationSession();
    if (!startMFAHandler_) return;
    // No message is sent for an authenticator app, so the medium is 0 and the destination is a
    // fixed label the caller can recognise.
    OVCCodeDeliveryDetails details;
    details.deliveryMedium = 0;
    details.destination = kAuthenticatorDestination;
    startMFAHandler_(details);
}

// Second half of an email sign-in whose start asked for a code. The completion given here takes
// over from the one given with the password, since reportFlowResult() prefers the code step's
// handler.
void OVCAuth::signInWithMFACode(const std::string& code, Completion completion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, code, completion] { session->signInWithMFACode(code, completion); });
        return;
    }
    OV_LOG_INFO("OVCAuth: Sign In with email");
    std::weak_ptr<OVCAuth> weak = self();
    // Must be set before the code is handed over: the flow's end may come back at once, and
    // without this handler the result would go to the password step's caller.
    multiFactorAuthenticationCompletionHandler_ = [weak, completion](bool success, const std::optional<fnd::Error>& error) {
        if (auto session = weak.lock()) session->awsAuthFinishWithSuccess(success, error, completion);
    };
    authenticationController_->setMFACode(code, [weak, completion](bool success, const std::optional<fnd::Error>& error) {
        // As with the password, an accepted code is left to the delegate's completion calls. A
        // refused one is reported here, which also clears the helpers, so a second attempt must
        // bring its completion again.
        if (success) return;
        if (auto session = weak.lock()) {
            session->awsAuthFinishWithSuccess(false, oad::mappedOrInternal(error), completion);
        }
    });
}

// The end of a flow: the code step's handler when a code was asked for (and then the password
// step's is dropped), else the password step's.
void OVCAuth::reportFlowResult(bool success, const std::optional<fnd::Error>& error) {
    // Both branches move the handler out and empty the member before they call it, since the
    // handler clears the helpers itself. With neither handler set, as when a refused password was
    // already answered, the result is dropped.
    if (multiFactorAuthenticationCompletionHandler_) {
        const Completion handler = std::move(multiFactorAuthenticationCompletionHandler_);
        multiFactorAuthenticationCompletionHandler_ = nullptr;
        passwordAuthenticationCompletionHandler_ = nullptr;
        handler(success, error);
    }
    if (passwordAuthenticationCompletionHandler_) {
        const Completion handler = std::move(passwordAuthenticationCompletionHandler_);
        passwordAuthenticationCompletionHandler_ = nullptr;
        handler(success, error);
    }
}

void OVCAuth::authenticationControllerDidCompleteSignInWithUserAttributes(
    OVCognitoAuthenticationController&, const fnd::Value::Dictionary& attributes) {
    // Done first so that saving and the lookup through user() in the next step work with the new
    // user's id.
    mirrorControllerState();
    auto made = std::make_shared<OVCUser>();
    made->setName(oad::textOf(attributes, "name"));
    made->setEmail(oad::textOf(attributes, "email"));
    made->setEmailVerified(oad::flagOf(attributes, "email_verified"));
    // The phone number is set only when the pool gave one, so that an account without a number
    // doesn't get an empty one.
    if (const std::string phone = oad::textOf(attributes, "phone_number"); !phone.empty()) made->setPhoneNumber(phone);
    made->setPhoneNumberVerified(oad::flagOf(attributes, "phone_number_verified"));
    // Two ids are kept apart: "userId" is the one the record is looked up by in the store, "sub"
    // the pool's own, which the cloud service's sign-in request carries.
    made->setUserId(oad::textOf(attributes, "userId"));
    made->setCognitoUserId(oad::textOf(attributes, "sub"));
    // Saved before the result is reported, because awsAuthFinishWithSuccess() reads the user back
    // through user() and would otherwise find an older record or a new, bare one.
    saveUserToStore(made);
    reportFlowResult(true, std::nullopt);
}

void OVCAuth::authenticationControllerDidCompleteWithError(OVCognitoAuthenticationController&,
                                                           const std::optional<fnd::Error>& error) {
    mirrorControllerState();
    // An error that was already answered by the password or code step finds no handler left and
    // goes no further.
    reportFlowResult(false, oad::mappedOrInternal(error));
}

void OVCAuth::authenticationControllerDidCompleteUpdateSession(OVCognitoAuthenticationController&) {
    // Ends an update or a re-authentication. No record is written, as the stored one must stay as
    // it was until finishUpdateSession() has checked whose session it now is.
    mirrorControllerState();
    reportFlowResult(true, std::nullopt);
}

// The pool's part of an email sign-in is over. On success the way goes on: mark the record logged
// out, refresh it from the pool, save it, then ask the cloud service. The caller hears success
// after the last of these.
void OVCAuth::awsAuthFinishWithSuccess(bool success, const std::optional<fnd::Error>& error, Completion completion) {
    cleanUpSignInHelpers();
    if (!success) {
        completeOnMain(completion, false, error);
        return;
    }
    // The helper's last value belongs to the previous user; left in place, it could be sent with
    // the new user's sign-in request.
    if (const auto helper = KestrixUserIdHelper()) helper->cleanLastValue();
    auto current = user();
    // The flag is taken back until the cloud service has accepted this sign-in. Should a later
    // step fail, the stored record then doesn't claim a finished log-in, and a resume at launch
    // signs the leftover pool session out.
    if (current && current->isLoggedIn()) {
        current->setLoggedIn(false);
        saveUserToStore(current);
    }
    auto session = self();
    updateUserFromCognito(current, Completion([session, current, completion](bool ok, const std::optional<fnd::Error>& failure) {
        if (!ok) {
            completeOnMain(completion, false, failure);
            return;
        }
        // The pool's answer may arrive on another thread; saving and the next request start from
        // the main thread.
        oad::onMainThread([session, current, completion] {
            session->saveUserToStore(current);
            session->completeSigninWithUser(current, completion);
        });
    }));
}

// Fetches the pool's details and writes them into `user` without saving it. The completion runs
// wherever the task finishes, unlike most others here, so the caller makes its own way to the main
// thread.
void OVCAuth::updateUserFromCognito(const std::shared_ptr<OVCUser>& user, Completion fromCognito) {
    userPool_->currentUser()->getDetails().continueWith(
        [user, fromCognito](const aws::Task<aws::CognitoIdentityUserGetDetailsResponse>& task) {
            if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
                const auto error = task.error();
                OV_LOG_ERROR("OVCAuth: Get user details from cognito error: " +
                             (error ? error->localizedDescription() : std::string("cancelled")));
                fromCognito(false, oad::mappedOrInternal(error));
                return;
            }
            // A missing user is no error: the fetch then just confirms that the pool still accepts
            // the session.
            if (user) {
                const auto details = *task.result();
                user->updateWithUserAttributes(oad::userAttributesOf(details.userAttributes), details.mfaSettingList);
            }
            fromCognito(true, std::nullopt);
        });
}

// Runs the password flow again to renew the session, without signing out first. It differs from
// signInWithEmail() in its end: finishUpdateSession() compares the pool's user with the stored
// record, and the cloud service is not asked to sign in again.
void OVCAuth::updateSessionWithEmail(const std::string& email, const std::string& password,
                                     StartMFAHandler startMFAHandler, Completion completion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, email, password, startMFAHandler, completion] {
            session->updateSessionWithEmail(email, password, startMFAHandler, completion);
        });
        return;
    }
    OV_LOG_INFO("OVCAuth: Update session with email");
    cleanUpSignInHelpers();
    startMFAHandler_ = startMFAHandler;
    std::weak_ptr<OVCAuth> weak = self();
    passwordAuthenticationCompletionHandler_ = [weak, completion](bool success, const std::optional<fnd::Error>& error) {
        OV_LOG_INFO(std::string("OVCAuth: Update session completed. Result: ") + oad::yesNo(success) +
                    ", error: " + (error ? error->localizedDescription() : std::string("(null)")));
        if (auto session = weak.lock()) {
            session->finishUpdateSession(success, error, completion);
        } else {
            completeOnMain(completion, success, error);
        }
    };
    // A code step reports through the same road as the password step.
    multiFactorAuthenticationCompletionHandler_ = nullptr;
    // Set after cleanUpSignInHelpers(), which would wipe them, and before the flow starts, since
    // the controller may ask for them at once.
    passwordAuthenticationDetails_ = aws::CognitoIdentityPasswordAuthenticationDetails{email, password};
    auto session = self();
    afterEarlierFlowEnded([session] {
        session->authenticationController_->startUpdateSessionWithDelegate(
            std::weak_ptr<OVCognitoUpdateSessionDelegate>(session));
    });
}

// Confirms the signed-in user's password, for instance before a delicate account change. The email
// comes from the stored record, not from the caller, so that a password for another address isn't
// tried.
void OVCAuth::reauthenticateWithPassword(const std::string& password, StartMFAHandler startMFAHandler,
                                         Completion completion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, password, startMFAHandler, completion] {
            session->reauthenticateWithPassword(password, startMFAHandler, completion);
        });
        return;
    }
    OV_LOG_INFO("OVCAuth: Re-authenticate the signed-in user");
    const auto record = user();
    const std::string email = record && record->email() ? *record->email() : std::string();
    // Without an address, a password or a finished log-in no flow is started, and the caller gets
    // the same "not authorized" error a wrong password gives.
    if (email.empty() || password.empty() || !isLoggedIn()) {
        completeOnMain(completion, false,
                       GeneralErrors::ovErrorWithAWSError(fnd::Error(aws::CognitoIdentityUserPool::kErrorDomain,
                                                                     aws::CognitoIdentityUserPool::kErrorNotAuthorized)));
        return;
    }
    cleanUpSignInHelpers();
    startMFAHandler_ = startMFAHandler;
    std::weak_ptr<OVCAuth> weak = self();
    passwordAuthenticationCompletionHandler_ = [weak, completion](bool success, const std::optional<fnd::Error>& error) {
        OV_LOG_INFO(std::string("OVCAuth: Re-authentication completed. Result: ") + oad::yesNo(success));
        auto session = weak.lock();
        if (!session) {
            completeOnMain(completion, success, error);
            return;
        }
        session->finishUpdateSession(success, error, completion);
    };
    multiFactorAuthenticationCompletionHandler_ = nullptr;
    passwordAuthenticationDetails_ = aws::CognitoIdentityPasswordAuthenticationDetails{email, password};
    auto session = self();
    afterEarlierFlowEnded([session] {
        session->authenticationController_->startReauthenticationWithDelegate(
            std::weak_ptr<OVCognitoUpdateSessionDelegate>(session));
    });
}

// The code step of an update or a re-authentication. `stepCompletion` hears only whether the code
// was taken; the outcome of the whole goes to the completion given with the password.
// signInWithMFACode() doesn't fit here, as its success would run a full sign-in.
void OVCAuth::reauthenticateWithMFACode(const std::string& code, Completion stepCompletion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, code, stepCompletion] {
            session->reauthenticateWithMFACode(code, stepCompletion);
        });
        return;
    }
    // The outcome goes through the password step's road, as for the update.
    authenticationController_->setMFACode(code, [stepCompletion](bool success, const std::optional<fnd::Error>& error) {
        // The error is dropped on success, so a caller may test either argument.
        completeOnMain(stepCompletion, success, success ? std::nullopt : std::optional(oad::mappedOrInternal(error)));
    });
}

void OVCAuth::cancelReauthentication() {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session] { session->cancelReauthentication(); });
        return;
    }
    // The helpers go before the controller is told to cancel. The error the cancelled flow ends
    // with then finds no handler, and the caller that gave the password hears nothing more.
    cleanUpSignInHelpers();
    authenticationController_->cancelSignIn();
}

// The pool's session now belongs to whoever's password was given: it must be the stored
// record's user, or the record would be paired with another account's tokens.
void OVCAuth::finishUpdateSession(bool success, const std::optional<fnd::Error>& error, Completion completion) {
    // Clears the flow's helpers, the password among them, before the check that follows. `error`
    // and `completion` are parameters, so they outlive the clearing.
    cleanUpSignInHelpers();
    if (!success) {
        completeOnMain(completion, false, error);
        return;
    }
    const auto record = user();
    // Read before the pool is asked. A record without a pool id gives an empty text, which is
    // treated as a mismatch further down.
    const std::string expected = record && record->cognitoUserId() ? *record->cognitoUserId() : std::string();
    auto session = self();
    userPool_->currentUser()->getDetails().continueWith(
        [session, expected, completion](const aws::Task<aws::CognitoIdentityUserGetDetailsResponse>& task) {
            // Both stay empty when the details couldn't be fetched, so a failed fetch ends as a
            // mismatch and not as a match.
            std::string sub;
            std::string username;
            if (const auto details = task.result()) {
                username = details->username;
                for (const auto& attribute : details->userAttributes) {
                    if (attribute.name == "sub") sub = attribute.value;
                }
            }
            // Either the "sub" attribute or the pool's user name may match, since the user name
            // can be the same id. The test for empty matters: two empty texts would otherwise
            // count as equal. With "abc" expected, sub "abc" passes, while an empty sub and user
            // name "xyz" are refused.
            const bool same = !expected.empty() && (sub == expected || username == expected);
            oad::onMainThread([session, same, completion, task] {
                if (same) {
                    completeOnMain(completion, true, std::nullopt);
                    return;
                }
                const fnd::Error refused = task.isFaulted() && task.error()
                                               ? GeneralErrors::ovErrorWithAWSError(*task.error())
                                               : GeneralErrors::ovErrorWithAWSError(fnd::Error(
                                                     aws::CognitoIdentityUserPool::kErrorDomain,
                                                     aws::CognitoIdentityUserPool::kErrorNotAuthorized));
                OV_LOG_WARN("OVCAuth: Update session signed in another user. Sign out!");
                // The pool's tokens may be another account's by now, so the session is ended here
                // and the caller is told afterwards, whatever the sign-out itself reported.
                session->localSignOut(Completion([completion, refused](bool, const std::optional<fnd::Error>&) {
                    // Whatever the refusal was, the caller hears wrong credentials.
                    completeOnMain(completion, false,
                                   GeneralErrors::ovErrorWithAWSError(fnd::Error(
                                       aws::CognitoIdentityUserPool::kErrorDomain,
                                       refused.code == aws::CognitoIdentityUserPool::kErrorNotAuthorized
                                           ? refused.code
                                           : aws::CognitoIdentityUserPool::kErrorNotAuthorized)));
                }));
            });
        });
}

void OVCAuth::signInWithApple(Completion completion) { signInWithFederated(true, std::move(completion)); }

void OVCAuth::signInWithGoogle(Completion completion) { signInWithFederated(false, std::move(completion)); }

// Apple and Google share everything but the call that starts them. The user pool's flow isn't
// used: the federated client answers with a finished user, who then goes through the same
// cloud-service sign-in as an email user.
void OVCAuth::signInWithFederated(bool apple, Completion completion) {
    auto session = self();
    auto done = [session, completion](const std::shared_ptr<OVCUser>& made, const std::optional<fnd::Error>& error) {
        // No user counts as failure even without an error; the caller then gets false and no
        // error.
        if (error || !made) {
            completeOnMain(completion, false, error);
            return;
        }
        // A session the cloud service refuses speaks for nobody afterwards.
        const Completion finished = [completion](bool success, const std::optional<fnd::Error>& failure) {
            // Undoes the registration made below when the cloud service refuses the user, so that
            // later credentials are not asked for in the name of that federated session.
            if (!success) FederatedLoginSource::registerForFederatedSession(false);
            if (completion) completion(success, failure);
        };
        oad::onMainThread([session, made, completion = finished] {
            // The federated client holds this session's tokens: the cloud service's credentials
            // speak for it until the sign-out.
            FederatedLoginSource::registerForFederatedSession(true);
            (session->service_ ? *session->service_ : OVOrvaneCloudService::sharedInstance()).reload();
            // Saved before the request goes out, so the store knows the user whatever happens
            // next; on success the service's version of the record is saved over it.
            session->saveUserToStore(made);
            // The controller learns of this user inside the call: with no pool session behind a
            // federated sign-in, authorizeUser() there is what makes the state signed in.
            session->completeSigninWithUser(made, completion);
        });
    };
    if (apple) {
        FederatedSignIn::signInWithAppleWithCompletionHandler(done);
    } else {
        FederatedSignIn::signInWithGoogleWithCompletionHandler(done);
    }
}

// Last step of both kinds of sign-in: registers user and device with the cloud service, then makes
// the user it answers the current one. Any failure before that leaves the stored record without
// the logged-in flag from this call.
void OVCAuth::completeSigninWithUser(const std::shared_ptr<OVCUser>& user, Completion completion) {
    const auto engine = syncManager();
    auto helper = KestrixUserIdHelper();
    // The session's own helper comes first, then the engine's. With neither, the id goes out as
    // empty text, and without an engine the request carries no device.
    if (!helper && engine) helper = engine->KestrixUserIdHelper();
    const std::string kestrixUserId = helper ? helper->KestrixUserId() : std::string();
    const auto request = std::make_shared<OVSyncAPISigninRequest>(
        user && user->cognitoUserId() ? *user->cognitoUserId() : std::string(), kestrixUserId,
        engine ? engine->currentDevice() : nullptr);
    auto session = self();
    apiClient()->sendRequest(request, [session, completion](const std::shared_ptr<OVAPIResponse>& response) {
        const auto reply = std::dynamic_pointer_cast<OVSyncAPISigninResponse>(response);
        // A missing answer and one of the wrong type both end as a null `reply`, so one test
        // covers them along with a failed request and a status other than 0.
        const bool failed = !reply || reply->isFailed() || reply->status() != 0;
        const std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
        auto made = failed ? nullptr : OVCUser::initWithAPIObject(reply->user().get());
        // An answer without a user id is refused even when its status is 0, because the record is
        // stored and the session authorized under that id.
        if (failed || !made || !made->userId() || made->userId()->empty()) {
            if (oad::isDeviceLimitError(error)) {
                // The identity's credentials were made for the refused device: new ones before
                // the caller offers to remove a device and tries again.
                oad::onMainThread([session, completion, error] {
                    session->invalidateCredentials(
                        Completion([completion, error](bool, const std::optional<fnd::Error>&) {
                            // The error goes on unchanged so that the caller can still recognise
                            // the device limit. How the renewal of the credentials ended makes no
                            // difference to it.
                            completeOnMain(completion, false, error);
                        }));
                });
                return;
            }
            // A refusal that brought no error gets a general connection message, so the user has
            // something to read.
            completeOnMain(completion, false,
                           error ? error : GeneralErrors::ovErrorWithMessage(localizedText("ErrorDirectConnectHeader")));
            return;
        }
        oad::onMainThread([session, made, completion] {
            made->setLoggedIn(true);
            made->setLoggedInDate(fnd::Date::now().timeIntervalSince1970());
            // A record without an edit date gets 1: above zero, yet older than a stamp
            // updateUser() takes from the clock, so the user's next edit counts as newer.
            if (made->localModificationDate() <= 0) made->setLocalModificationDate(1);
            // Read before authorizeUser(), which may change the state; afterwards the answer would
            // no longer tell whether the controller had announced anything new.
            const bool wasSignedIn =
                session->authenticationController_->authenticationState() == OVCognitoAuthenticationStateSignedIn;
            // The order matters: the record is saved first, then the id is authorized, then the
            // copy refreshed. Observers told of the change look the user up by that id and must
            // find the logged-in record.
            session->saveUserToStore(made);
            session->authenticationController_->authorizeUser(*made->userId());
            session->mirrorControllerState();
            // The pool's sign-in set state 1 already: the completed sign-in is announced all the
            // same, so that the engine meets its new user.
            if (wasSignedIn) session->postAuthChangedNotification();
            // The mailing choices are fetched for verified addresses only. Without one the sign-in
            // is complete here.
            if (!made->isEmailVerified()) {
                completeOnMain(completion, true, std::nullopt);
                return;
            }
            session->apiClient()->sendRequest(
                std::make_shared<OVAPIMailingSubscribeRequest>(),
                [session, completion](const std::shared_ptr<OVAPIResponse>& answer) {
                    const auto flags = std::dynamic_pointer_cast<OVAPIMailingSubscribeResponse>(answer);
                    if (flags && !flags->isFailed() && flags->status() == 0) {
                        OV_LOG_INFO(std::string("OVCAuth: Successfully get endpoint with tipsAndRecommendations: '") +
                                    oad::yesNo(flags->tipsAndRecommendations) + "', salesAndPromotions: '" +
                                    oad::yesNo(flags->salesAndPromotions) + "'");
                        const bool tips = flags->tipsAndRecommendations;
                        const bool promotions = flags->salesAndPromotions;
                        oad::onMainThread([session, completion, tips, promotions] {
                            // Asked anew, because the session may have changed while the request
                            // was under way; with no user left the choices are dropped and the
                            // sign-in still reports success.
                            if (auto current = session->user()) {
                                current->setTipsAndRecommendations(tips);
                                current->setSalesAndPromotions(promotions);
                            }
                            completeOnMain(completion, true, std::nullopt);
                        });
                        return;
                    }
                    const auto failure = answer ? answer->error() : std::nullopt;
                    if (failure) {
                        OV_LOG_ERROR("OVCAuth: Get endpoint error " + failure->localizedDescription());
                    } else {
                        OV_LOG_ERROR("OVCAuth: Get endpoint undefined error");
                    }
                    // The sign-in itself is already done and saved, so a failed fetch of the
                    // mailing choices is logged and not handed to the caller.
                    completeOnMain(completion, true, std::nullopt);
                });
        });
    });
}

// MARK: - Sign-out

void OVCAuth::signOut(Completion completion) {
    // Signs out at the cloud service first and on this device afterwards. If the service can't be
    // reached or refuses, the local session stays as it was and the caller can try again;
    // localSignOut() is the way that doesn't ask the service.
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, completion] { session->signOut(completion); });
        return;
    }
    OV_LOG_INFO("OVCAuth: SignOut from account");
    // Nothing to sign out of: the caller gets false without an error. The last stored user is
    // fetched for the log line alone, since user() has no answer in this state.
    if (!isCognitoLoggedIn()) {
        const auto current = fetchLastUserFromStore();
        OV_LOG_DEBUG("OVCAuth: Already loggout '" + (current ? current->name().value_or("") : std::string()) + "'");
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    const auto engine = syncManager();
    auto session = self();
    // Must go out while the session's credentials still exist, so the local clean-up waits for the
    // answer.
    apiClient()->sendRequest(std::make_shared<OVSyncAPISignoutRequest>(engine ? engine->currentDevice() : nullptr),
                             [session, completion](const std::shared_ptr<OVAPIResponse>& response) {
                                 if (!response || response->isFailed() || response->status() != 0) {
                                     completeOnMain(completion, false, response ? response->error() : std::nullopt);
                                     return;
                                 }
                                 oad::onMainThread([session, completion] {
                                     // The old credentials are cleared before localSignOut() asks
                                     // the provider for credentials, so that it isn't served with
                                     // the signed-out user's cached ones.
                                     session->cleanLastCognitoSessions();
                                     session->localSignOut(completion);
                                 });
                             });
}

void OVCAuth::localSignOut(std::function<void()> completion) {
    // For callers that want to know when it is over but not how: the result and the error are
    // dropped.
    localSignOut(Completion([completion](bool, const std::optional<fnd::Error>&) {
        if (completion) completion();
    }));
}

// Ends the session on this device without telling the cloud service. Sign-in, resume and the
// deleted-user path use it to get rid of a session that mustn't go on.
void OVCAuth::localSignOut(Completion completion) {
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, completion] { session->localSignOut(completion); });
        return;
    }
    OV_LOG_INFO("OVCAuth: local SignOut from account");
    // Has to come before the controller's sign-out: afterwards user() answers null, and the record
    // would stay marked as logged in.
    if (auto current = user(); current && current->isLoggedIn()) {
        current->setLoggedIn(false);
        saveUserToStore(current);
    }
    // Controller, federated registration and local copy are brought in line before new credentials
    // are asked for, so the request is made for a signed-out session.
    authenticationController_->signOut();
    FederatedLoginSource::registerForFederatedSession(false);
    mirrorControllerState();
    OV_LOG_INFO("OVCAuth: local SignOut get new credentials");
    if (!credentialsProvider_) {
        completeOnMain(completion, true, std::nullopt);
        return;
    }
    credentialsProvider_->credentials([completion](const std::optional<aws::Credentials>&,
                                                   const std::optional<fnd::Error>& error) {
        if (error) {
            OV_LOG_ERROR("OVCAuth: local SignOut get new credentials error: " + error->localizedDescription());
            // The user is signed out by now in any case. False here means that the credentials for
            // the time after it couldn't be had, for example without a network, and
            // signInWithEmail() then stops instead of going on.
            completeOnMain(completion, false, GeneralErrors::ovErrorWithAWSError(*error));
            return;
        }
        completeOnMain(completion, true, std::nullopt);
    });
}

// Throws the cached temporary credentials away and fetches new ones, which also shows whether the
// account still exists. The work starts on a background queue, so the caller's thread doesn't wait
// for the provider.
void OVCAuth::invalidateCredentials(Completion completion) {
    OV_LOG_INFO("OVCAuth: Invalidate credentials");
    auto session = self();
    fnd::DispatchQueue::global().async([session, completion] {
        const auto provider = session->credentialsProvider_;
        if (!provider) {
            completeOnMain(completion, false, std::nullopt);
            return;
        }
        provider->invalidateCachedTemporaryCredentials();
        provider->credentials([session, completion](const std::optional<aws::Credentials>& credentials,
                                                    const std::optional<fnd::Error>& error) {
            OV_LOG_INFO(std::string("OVCAuth: Get credentials end. Has error: ") + (error ? "1" : "0") +
                        ", error: " + (error ? error->localizedDescription() : std::string("(null)")));
            // No error but no credentials either is reported as false without an error. Just the
            // fact that they came is passed on; the credentials themselves stay with the provider.
            const bool came = credentials.has_value();
            fnd::DispatchQueue::main().async([session, completion, came, error] {
                if (!error) {
                    completeOnMain(completion, came, std::nullopt);
                    return;
                }
                // The unmapped error is passed on, because the deleted-user test compares the AWS
                // domains and codes.
                session->handleUserDeletedError(*error, completion);
            });
        });
    });
}

// Tells a deleted account from other failures. Other errors are mapped and reported, with the
// session left alone, so a lost network doesn't sign anyone out; a deleted account is signed out
// here.
void OVCAuth::handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) {
    OV_LOG_INFO("OVCAuth: handle user deleted error");
    // Two sources can report it: the user pool that knows no such user, or the credentials
    // provider that doesn't find the identity. Domain and code must match as a pair, as the code
    // numbers of the two domains are independent.
    const bool gone = (error.domain == aws::CognitoIdentityUserPool::kErrorDomain &&
                       error.code == aws::CognitoIdentityUserPool::kErrorUserNotFound) ||
                      (error.domain == aws::CognitoCredentialsProvider::kErrorDomain &&
                       error.code == aws::CognitoCredentialsProvider::kErrorResourceNotFound);
    if (!gone) {
        completeOnMain(completion, false, GeneralErrors::ovErrorWithAWSError(error));
        return;
    }
    OV_LOG_INFO("OVCAuth: User not found in cognito. Sign out!");
    auto session = self();
    localSignOut(Completion([session, completion](bool success, const std::optional<fnd::Error>& failure) {
        const auto engine = session->syncManager();
        const auto switching = engine ? engine->cloudSyncManager() : nullptr;
        // With the account gone, syncing to the cloud has no target, so the service is switched
        // off if it was the one in use. That path reports true once the switch is made, whatever
        // the sign-out gave; otherwise the sign-out's own result is passed on.
        if (switching && switching->serviceType() == CloudSyncServiceSwitching::kServiceCloud) {
            OV_LOG_INFO("OVCAuth: Disable ovs!");
            switching->setServiceType(CloudSyncServiceSwitching::kServiceNone,
                                      [completion] { completeOnMain(completion, true, std::nullopt); });
            return;
        }
        completeOnMain(completion, success, failure);
    }));
}

// MARK: - Launch and resume

bool OVCAuth::interceptApplicationDidFinishLaunching() {
    // While the device is locked after a restart the stored session may be unreadable, and a
    // resume would take that for "not signed in". The call gives up without marking itself done,
    // and the protected-data notice calls it again.
    if (!fnd::ProtectedData::isAvailable()) {
        OV_LOG_WARN("OVCAuth: Protected data does not available. Skip resume session.");
        return false;
    }
    if (!initialized_) {
        resumeCompletionCalled_ = false;
        std::weak_ptr<OVCAuth> weak = self();
        // Set before the resume starts, not when it ends, so that a launch call and the
        // protected-data notice close together start one resume and not two.
        initialized_ = true;
        resumeSessionWithCompletionHandler([weak](bool, const std::optional<fnd::Error>& error) {
            if (error) OV_LOG_ERROR("OVCAuth: resumeSession error " + error->localizedDescription());
            if (auto session = weak.lock()) session->resumeCompletionCalled_ = true;
        });
    }
    return true;
}

bool OVCAuth::interceptApplicationOpenURL() {
    // Marks the launch work as done: a later interceptApplicationDidFinishLaunching() then starts
    // no resume.
    initialized_ = true;
    return true;
}

void OVCAuth::applicationProtectedDataDidBecomeAvailable(const fnd::Notification&) {
    OV_LOG_INFO("OVCAuth: applicationProtectedDataDidBecomeAvailable");
    // The controller evaluates the stored session on the same notice: read what it found.
    mirrorControllerState();
    // Has an effect only if the launch call found the data locked; once the resume was started,
    // initialized_ makes this a no-op.
    interceptApplicationDidFinishLaunching();
}

// Brings the stored record and the controller's session together at launch. Session without
// logged-in record: sign out locally. Both: renew the credentials, which also finds out about a
// deleted account. Neither: success at once, as being signed out is a valid state to start in.
void OVCAuth::resumeSessionWithCompletionHandler(Completion completion) {
    mirrorControllerState();
    OV_LOG_INFO("OVCAuth: Resume session start");
    // Must run before user() is read: it can put the controller into the signed-in state, and
    // until then user() has no answer for a federated user.
    resumeFederatedSession();
    auto current = user();
    const bool recordLoggedIn = current && current->isLoggedIn();
    OV_LOG_INFO("OVCAuth: is logged in user: " + std::to_string(recordLoggedIn ? 1 : 0) +
                ", is cognito logged in: " + std::to_string(isCognitoLoggedIn() ? 1 : 0));
    // A date of zero, compared with a small margin because it is a floating-point number, means
    // that no log-in time was kept. The present time is stored instead.
    if (isLoggedIn() && std::fabs(current->loggedInDate()) < 0.0005) {
        current->setLoggedInDate(fnd::Date::now().timeIntervalSince1970());
        saveUserToStore(current);
    }
    // Typically an email sign-in that was cut off before the cloud service accepted it:
    // awsAuthFinishWithSuccess() had cleared the flag. The user has to sign in afresh.
    if (!recordLoggedIn && isCognitoLoggedIn()) {
        localSignOut(completion);
        return;
    }
    if (isCognitoLoggedIn()) {
        invalidateCredentials(completion);
        return;
    }
    completeOnMain(completion, true, std::nullopt);
}

void OVCAuth::resumeFederatedSession() {
    // An Apple or Google session is the federated client's, not the user pool's: the pool has
    // no session to find, so the last signed-in user is taken up again while the client still
    // keeps its tokens.
    if (isCognitoLoggedIn()) return;
    // Taken from the store directly, since user() gives nothing while the controller is signed
    // out.
    const auto last = fetchLastUserFromStore();
    const std::string type = last ? last->authenticationType().value_or("") : std::string();
    // The record must be logged in, have an id to authorize and come from Apple or Google. An
    // email user is left out, as the user pool restores that kind of session itself.
    if (!last || !last->isLoggedIn() || !last->userId() || last->userId()->empty() ||
        (type != OVCUser::kAuthenticationTypeApple && type != OVCUser::kAuthenticationTypeGoogle)) {
        return;
    }
    const auto client = FederatedSignIn::client();
    // The stored flag is not enough: without a client that still holds its tokens no credentials
    // could be had for the session, so the user stays signed out.
    if (!client || !client->isSignedIn()) return;
    OV_LOG_INFO("OVCAuth: Resume the federated session");
    // Registered before the state changes, so that whoever reacts to the sign-in already gets
    // credentials for the federated user.
    FederatedLoginSource::registerForFederatedSession(true);
    authenticationController_->authorizeUser(*last->userId());
    mirrorControllerState();
}

// MARK: - Account operations

void OVCAuth::signUpWithUser(const std::shared_ptr<OVCUser>& user, const std::string& password, Completion completion) {
    // Registers a new account at the user pool. It doesn't sign in: the user still has to confirm
    // and call signInWithEmail(). On success the pool's id is written into the caller's `user`
    // object, which is not saved here.
    if (!fnd::isMainThread()) {
        auto session = self();
        fnd::DispatchQueue::main().async([session, user, password, completion] {
            session->signUpWithUser(user, password, completion);
        });
        return;
    }
    OV_LOG_INFO("OVCAuth: Sign Up with user");
    // Refused with false and no error while someone is fully signed in; the caller has to sign out
    // first.
    if (isLoggedIn()) {
        OV_LOG_DEBUG("OVCAuth: Sign Up: Already loggedIn as '" + this->user()->name().value_or("") + "'");
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    if (!user) {
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    std::string email = user->email().value_or("");
    for (char& c : email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    OVCognitoAttributes attributes = {{"name", user->name().value_or("")}, {"email", email}};
    // Left out when empty, so that the pool isn't asked to check an empty text as a phone number.
    if (!user->isEmptyPhoneNumber()) attributes.emplace_back("phone_number", *user->phoneNumber());
    // A leftover pool session is ended through the full signOut(), which asks the cloud service
    // too, and then the sign-up is repeated from the top. If the service refuses, the sign-up ends
    // with that error.
    if (isCognitoLoggedIn()) {
        OV_LOG_WARN("OVCAuth: Sign Up: Already loggedIn in cognito");
        OV_LOG_DEBUG("OVCAuth: User name: " + userPool_->currentUsername());
        auto session = self();
        signOut(Completion([session, user, password, completion](bool success, const std::optional<fnd::Error>& error) {
            if (success) {
                session->signUpWithUser(user, password, completion);
            } else {
                completeOnMain(completion, false, error);
            }
        }));
        return;
    }
    cleanLastCognitoSessions();
    registrationController_->registerUserWithAttributes(
        attributes, password, [user, completion](const std::optional<std::string>& sub, const std::optional<fnd::Error>& error) {
            // The pool's id is what marks success; without it the attempt counts as failed, and a
            // missing error is replaced by the internal one.
            if (sub) {
                user->setCognitoUserId(*sub);
                completeOnMain(completion, true, std::nullopt);
                return;
            }
            completeOnMain(completion, false, oad::mappedOrInternal(error));
        });
}

void OVCAuth::requestForgotPasswordForUserEmail(const std::string& email, DeliveryCompletion completion) {
    OV_LOG_INFO("OVCAuth: Request forgot password with email");
    // Works by address and not through the current user, because whoever forgot the password is
    // signed out. An empty address gives no target and is answered with neither details nor error.
    const auto target = email.empty() ? nullptr : userPool_->getUser(email);
    const auto reply = [completion](std::optional<OVCCodeDeliveryDetails> details, std::optional<fnd::Error> error) {
        fnd::DispatchQueue::main().async([completion, details, error] { completion(details, error); });
    };
    if (!target) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    target->forgotPassword().continueWith([reply](const aws::Task<aws::CognitoIdentityCodeDeliveryDetails>& task) {
        if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
            reply(std::nullopt, oad::mapped(task.error()));
            return;
        }
        // Details are read only after the task is known to have succeeded; a failed or cancelled
        // task has no result to look into.
        OV_LOG_DEBUG("codeDeliveryDetails: " + task.result()->deliveryMedium);
        reply(oad::deliveryOf(*task.result()), std::nullopt);
    });
}

// Second step after requestForgotPasswordForUserEmail(): the code sent there and the new password
// go to the pool together. Nobody is signed in by it, so the user goes on to signInWithEmail()
// with the new password.
void OVCAuth::confirmForgotPasswordForUserEmail(const std::string& email, const std::string& code,
                                                const std::string& password, Completion completion) {
    const auto target = email.empty() ? nullptr : userPool_->getUser(email);
    if (!target) {
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    target->confirmForgotPassword(code, password).continueWith([completion](const aws::Task<bool>& task) {
        if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
            completeOnMain(completion, false, oad::mappedOrInternal(task.error()));
            return;
        }
        OV_LOG_DEBUG("response: confirmed");
        completeOnMain(completion, true, std::nullopt);
    });
}

void OVCAuth::changePassword(const std::string& password, const std::string& proposedPassword, Completion completion) {
    const auto current = userPool_->currentUser();
    // Needs a finished log-in and a pool user with a name, as the pool changes the password of
    // that user. When either is missing, the answer is false without an error, which tells this
    // case from a refusal by the pool.
    if (!isLoggedIn() || !current || current->username().empty()) {
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    current->changePassword(password, proposedPassword).continueWith([completion](const aws::Task<bool>& task) {
        if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
            completeOnMain(completion, false, oad::mappedOrInternal(task.error()));
            return;
        }
        OV_LOG_DEBUG("response: changed");
        completeOnMain(completion, true, std::nullopt);
    });
}

void OVCAuth::requestEmailVerificationCode(DeliveryCompletion completion) {
    requestAttributeVerificationCode("email", std::move(completion));
}

void OVCAuth::verifyEmailCode(const std::string& code, Completion completion) {
    verifyAttribute("email", code, std::move(completion));
}

void OVCAuth::requestPhoneNumberVerificationCode(DeliveryCompletion completion) {
    requestAttributeVerificationCode("phone_number", std::move(completion));
}

void OVCAuth::verifyPhoneNumberCode(const std::string& code, Completion completion) {
    verifyAttribute("phone_number", code, std::move(completion));
}

// Shared by email and phone number; `attributeName` is the pool's own name, "email" or
// "phone_number". The code that gets sent is checked by verifyAttribute() with the same name.
void OVCAuth::requestAttributeVerificationCode(const std::string& attributeName, DeliveryCompletion completion) {
    const auto reply = [completion](std::optional<OVCCodeDeliveryDetails> details, std::optional<fnd::Error> error) {
        fnd::DispatchQueue::main().async([completion, details, error] { completion(details, error); });
    };
    const auto current = userPool_->currentUser();
    if (!isLoggedIn() || !current || current->username().empty()) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    current->getAttributeVerificationCode(attributeName)
        .continueWith([reply](const aws::Task<aws::CognitoIdentityCodeDeliveryDetails>& task) {
            if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
                reply(std::nullopt, oad::mappedOrInternal(task.error()));
                return;
            }
            OV_LOG_DEBUG("codeDeliveryDetails: " + task.result()->deliveryMedium);
            reply(oad::deliveryOf(*task.result()), std::nullopt);
        });
}

// Checks the code at the pool and then marks the attribute as verified in the stored record, so
// screens show it without fetching the details again.
void OVCAuth::verifyAttribute(const std::string& attributeName, const std::string& code, Completion completion) {
    const auto current = userPool_->currentUser();
    if (!isLoggedIn() || !current || current->username().empty()) {
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    auto session = self();
    current->verifyAttribute(attributeName, code)
        .continueWith([session, attributeName, completion](const aws::Task<bool>& task) {
            if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
                completeOnMain(completion, false, oad::mappedOrInternal(task.error()));
                return;
            }
            oad::onMainThread([session, attributeName, completion] {
                // Fetched by id when the answer is in, not taken along from the start, so edits
                // saved in the meantime are kept. With no stored record the pool's success is
                // still reported.
                if (auto record = session->fetchUserFromStore(session->userId())) {
                    if (attributeName == "email") record->setEmailVerified(true);
                    if (attributeName == "phone_number") record->setPhoneNumberVerified(true);
                    session->saveUserToStore(record);
                }
                OV_LOG_DEBUG("response: verified");
                completeOnMain(completion, true, std::nullopt);
            });
        });
}

void OVCAuth::updateUser(const std::shared_ptr<OVCUser>& user, DeliveryListCompletion completion) {
    updateUser(user, false, std::move(completion));
}

// Sends the changed attributes to the pool first and saves the record only if that worked, so the
// store doesn't run ahead of the account. The sync engine is woken for changes the pool doesn't
// carry, or when the caller asks for it.
void OVCAuth::updateUser(const std::shared_ptr<OVCUser>& user, bool needsSynchronize, DeliveryListCompletion completion) {
    const auto reply = [completion](std::optional<std::vector<OVCCodeDeliveryDetails>> list,
                                    std::optional<fnd::Error> error) {
        fnd::DispatchQueue::main().async([completion, list, error] { completion(list, error); });
    };
    if (!user) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    // Read past the cache: user() hands out the cached record, and a caller who edited that very
    // object might otherwise be compared with itself and show no change.
    const auto stored = fetchUserFromStore(user->userId(), false);
    // Makes sure the edit is newer than what is stored. With 1000 stored, a record still at 1000
    // is stamped with the present time, while one the caller set to 2000 keeps it.
    if (!stored || stored->localModificationDate() >= user->localModificationDate()) {
        user->setLocalModificationDate(oad::nowMilliseconds());
    }
    std::vector<aws::CognitoIdentityUserAttributeType> changed;
    // Collects attributes whose value differs from the stored one, matched by name. With the name
    // changed from "Ann" to "Anna" and the same email, just the name is sent. A value that was
    // removed goes out as empty text.
    if (stored) {
        const auto before = stored->cognitoUserAttributes();
        for (const auto& attribute : user->cognitoUserAttributes()) {
            for (const auto& old : before) {
                if (old.name == attribute.name && old.value != attribute.value) {
                    changed.push_back({attribute.name, attribute.value.value_or("")});
                }
            }
        }
    }
    const auto current = userPool_->currentUser();
    if (!current || current->username().empty()) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    // Compared now and carried along: after the save below the stored record equals the new one
    // and would show no difference.
    const bool avatarChanged = user->avatar() && (!stored || user->avatar() != stored->avatar());
    const bool mailingChanged = !stored || stored->salesAndPromotions() != user->salesAndPromotions() ||
                                stored->tipsAndRecommendations() != user->tipsAndRecommendations();
    auto session = self();
    updateUserAttributes(changed, [session, user, reply, avatarChanged, mailingChanged, needsSynchronize](
                                      const std::optional<std::vector<OVCCodeDeliveryDetails>>& list,
                                      const std::optional<fnd::Error>& error) {
        // A missing list is the sign of failure, an empty one is not: it means that no code had to
        // be sent, or that nothing had changed for the pool. After a failure nothing is saved.
        if (!list) {
            reply(std::nullopt, error);
            return;
        }
        std::vector<OVCCodeDeliveryDetails> kept;
        for (const auto& details : *list) {
            // A number that was just removed needs no code, so the caller shouldn't be led to ask
            // the user for one.
            if (user->isEmptyPhoneNumber() && details.attributeName == "phone_number") continue;
            kept.push_back(details);
        }
        oad::onMainThread([session, user, reply, kept, avatarChanged, mailingChanged, needsSynchronize] {
            session->saveUserToStore(user);
            reply(kept, std::nullopt);
            // Flagged after the save, so that the engine finds the new record when it runs. The
            // reply was merely queued above, so the caller hears of the update after this.
            if (avatarChanged || mailingChanged || needsSynchronize) {
                if (auto engine = session->syncManager()) engine->setNeedsSynchronize();
            }
        });
    });
}

void OVCAuth::updateUserAttributes(const std::vector<aws::CognitoIdentityUserAttributeType>& attributes,
                                   DeliveryListCompletion completion) {
    const auto reply = [completion](std::optional<std::vector<OVCCodeDeliveryDetails>> list,
                                    std::optional<fnd::Error> error) {
        fnd::DispatchQueue::main().async([completion, list, error] { completion(list, error); });
    };
    const auto current = userPool_->currentUser();
    if (!current || current->username().empty()) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    // Nothing to send is a success with an empty list; updateUser() relies on it to save a change
    // that concerns only the avatar or the mailing choices.
    if (attributes.empty()) {
        reply(std::vector<OVCCodeDeliveryDetails>{}, std::nullopt);
        return;
    }
    current->updateAttributes(attributes).continueWith(
        [reply](const aws::Task<std::vector<aws::CognitoIdentityCodeDeliveryDetails>>& task) {
            if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
                reply(std::nullopt, oad::mappedOrInternal(task.error()));
                return;
            }
            std::vector<OVCCodeDeliveryDetails> list;
            // The task answers a copy of its result: kept here for the loop (a range over the
            // copy's contents alone would outlive the copy).
            const auto result = task.result();
            for (const auto& details : *result) list.push_back(oad::deliveryOf(details));
            reply(list, std::nullopt);
        });
}

// Switches the pool's MFA preference and, once the pool has agreed, the flag in the stored record.
// The record gets a new modification date along with it, as for another edit by the user.
void OVCAuth::setMFAEnabled(bool enabled, Completion completion) {
    const auto current = userPool_->currentUser();
    if (!current || current->username().empty()) {
        completeOnMain(completion, false, std::nullopt);
        return;
    }
    auto session = self();
    // Common end of both directions. After a failure the record is left alone, so its flag goes on
    // showing what the pool last accepted.
    const auto finish = [session, enabled, completion](const aws::Task<bool>& task) {
        if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
            completeOnMain(completion, false, oad::mappedOrInternal(task.error()));
            return;
        }
        oad::onMainThread([session, enabled, completion] {
            if (auto record = session->user()) {
                record->setMfaEnabled(enabled);
                record->setLocalModificationDate(oad::nowMilliseconds());
                session->saveUserToStore(record);
            }
            completeOnMain(completion, true, std::nullopt);
        });
    };
    // Switching on takes one call, and its result decides. For switching off, the result of the
    // second call decides; `current` is captured so that the pool user lives until then.
    current->setUserMfaPreference(enabled, false).continueWith([current, enabled, finish](const aws::Task<bool>& task) {
        if (enabled) {
            finish(task);
            return;
        }
        // Switching off clears the settings whatever the preference step gave.
        current->setUserMfaPreference(false, false).continueWith(finish);
    });
}

// First of two steps to set up an authenticator app: gets a secret and hands it over as text and
// as a link for a QR code. MFA is not on yet; mfaVerifySoftwareToken() does that once a code from
// the app has been accepted.
void OVCAuth::mfaAssociateSoftwareToken(AssociateCompletion completion) {
    const auto current = userPool_->currentUser();
    auto session = self();
    current->associateSoftwareToken().continueWith([session, completion](const aws::Task<std::string>& task) {
        if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
            const auto error = oad::mappedOrInternal(task.error());
            fnd::DispatchQueue::main().async([completion, error] {
                if (completion) completion(false, error, std::nullopt, std::nullopt);
            });
            OV_LOG_ERROR("OVCAuth: Get associate software token failed " + error.localizedDescription());
            return;
        }
        const std::string secret = *task.result();
        // Made here, before the hop, from the signed-in user's address; the link has no value if
        // the secret is empty.
        const auto link = session->proсessAuthenticationAppCodeBeforeCreateQR(secret);
        fnd::DispatchQueue::main().async([completion, secret, link] {
            if (completion) completion(true, std::nullopt, secret, link);
        });
    });
}

// Encodes byte by byte: letters, digits and - . _ ~ stay, the rest becomes % and two capital hex
// digits. A space turns into %20, @ into %40, and é in UTF-8, being two bytes, into %C3%A9.
std::string OVCAuth::percentEncoded(const std::string& text) {
    std::string encoded;
    // Read as unsigned char: a byte above 127 in a signed char would be negative and print as a
    // long run of F digits.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded.push_back(static_cast<char>(c));
        } else {
            // Room for the percent sign, two digits and the closing zero that snprintf writes.
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            encoded += hex;
        }
    }
    return encoded;
}

std::optional<std::string> OVCAuth::proсessAuthenticationAppCodeBeforeCreateQR(const std::string& secret) const {
    // A link without a secret would be of no use to an authenticator app, so none is made.
    if (secret.empty()) return std::nullopt;
    const auto current = user();
    const std::string email = current ? current->email().value_or("") : std::string();
    return "otpauth://totp/" + percentEncoded(kIssuer) + ":" + percentEncoded(email) +
           "?secret=" + percentEncoded(secret) + "&issuer=" + percentEncoded(kIssuer);
}

// Second step of the set-up: the pool checks a code from the app against the secret given out
// before and remembers the app under this device's name.
void OVCAuth::mfaVerifySoftwareToken(const std::string& code, Completion completion) {
    const auto current = userPool_->currentUser();
    auto session = self();
    current->verifySoftwareToken(code, DeviceInfo::deviceName())
        .continueWith([session, completion](const aws::Task<bool>& task) {
            if (ov_completionState(task) != OVTaskCompletionStateSucceeded) {
                const auto error = oad::mappedOrInternal(task.error());
                OV_LOG_ERROR("OVCAuth: Verify software token failed " + error.localizedDescription());
                completeOnMain(completion, false, error);
                return;
            }
            // An accepted code alone doesn't switch MFA on, so the preference is set next. The
            // caller hears success when both steps have worked; if the second fails, its error is
            // passed on.
            session->setMFAEnabled(true, Completion([completion](bool success, const std::optional<fnd::Error>& error) {
                if (success) {
                    OV_LOG_INFO("OVCAuth: Verify software token success");
                } else {
                    OV_LOG_ERROR("OVCAuth: Verify software token failed " +
                                 (error ? error->localizedDescription() : std::string("(null)")));
                }
                completeOnMain(completion, success, error);
            }));
        });
}

void OVCAuth::validateEmailOnServer(const std::string& email, Completion completion) {
    // Asks the cloud service, not the user pool, so it works without a signed-in user of the pool.
    // Failing to get an answer and getting a refusal are kept apart below.
    apiClient()->sendRequest(std::make_shared<OVAPIVerifyEmailRequest>(email),
                             [email, completion](const std::shared_ptr<OVAPIResponse>& response) {
                                 if (!response || response->isFailed()) {
                                     completeOnMain(completion, false, response ? response->error() : std::nullopt);
                                     return;
                                 }
                                 if (response->status() == 0) {
                                     completeOnMain(completion, true, std::nullopt);
                                     return;
                                 }
                                 // The service answered but turned the address down: the caller
                                 // gets a localized message with the address filled in, where a
                                 // failed request gives the request's own error.
                                 completeOnMain(completion, false,
                                                GeneralErrors::ovErrorWithMessage(formatLocalized(
                                                    localizedText("AWSRegistrationErrorCode2"), {email})));
                             });
}

}  // namespace orv
