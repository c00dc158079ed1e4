/*
 * Runs the sign-in, session update and re-authentication flows of a Cognito user pool and keeps
 * one authentication state that observers are told about. A start method stores the flow's
 * delegate weakly and asks the pool for a session; the pool calls back when it wants a password or
 * an MFA code, the question is parked as a completion source, and setEmail or setMFACode answers
 * it. The session task ends in sessionEnded, which reports to the delegate or, for a sign-in,
 * first fetches the user's details and identity id. Pool callbacks hop to the main thread because
 * the shared fields have no lock, so callers of the public methods belong there too.
 */
#include "app/domain/account/session/OVCognitoAuthenticationController.h"

#include <atomic>

#include "app/domain/account/session/OVTaskCompletionState.h"
#include "platform/aws/CognitoCredentialsProvider.h"
#include "platform/foundation/DispatchQueue.h"
#include "platform/foundation/Sandbox.h"

namespace orv {

namespace authentication_detail {

// Runs `fn` on the main thread and waits: at once when already there.
void onMain(const std::function<void()>& fn) {
    // A synchronous dispatch to the main queue from the main thread would wait for itself. Because
    // both branches finish before returning, callers can pass lambdas that capture locals by
    // reference.
    if (fnd::isMainThread()) {
        fn();
    } else {
        fnd::DispatchQueue::main().sync(fn);
    }
}

}  // namespace authentication_detail

namespace ad = authentication_detail;

// Only stores its collaborators: weak_from_this and shared_from_this work only once a shared_ptr
// owns the object, so the wiring is left to initWithUserPool. The credentials provider may be
// null, the pool may not.
OVCognitoAuthenticationController::OVCognitoAuthenticationController(
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider)
    : userPool_(std::move(userPool)), credentialsProvider_(std::move(credentialsProvider)) {}

OVCognitoAuthenticationController::~OVCognitoAuthenticationController() {
    // The token is set only while the controller still waits for protected data, so usually there
    // is nothing to remove.
    if (protectedDataObserver_) fnd::NotificationCenter::defaultCenter().removeObserver(*protectedDataObserver_);
}

std::shared_ptr<OVCognitoAuthenticationController> OVCognitoAuthenticationController::initWithUserPool(
    std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider) {
    std::shared_ptr<OVCognitoAuthenticationController> controller(
        new OVCognitoAuthenticationController(std::move(userPool), std::move(credentialsProvider)));
    controller->userPool_->setDelegate(controller);
    ad::onMain([&] { controller->initializeAuthenticationState(); });
    return controller;
}

// NeedsReLogIn counts as logged in: the user is still known, only the session can't be refreshed.
// startSignInWithDelegate therefore signs out from that state as well.
bool OVCognitoAuthenticationController::isLoggedIn() const {
    return authenticationState_ == OVCognitoAuthenticationStateSignedIn ||
           authenticationState_ == OVCognitoAuthenticationStateNeedsReLogIn;
}

int OVCognitoAuthenticationController::addAuthenticationStateObserver(StateObserver observer) {
    observers_[nextObserver_] = std::move(observer);
    // The counter only goes up, so the token of a removed observer is not handed out again and
    // can't remove a later one.
    return nextObserver_++;
}

void OVCognitoAuthenticationController::removeAuthenticationStateObserver(int token) {
    observers_.erase(token);
}

void OVCognitoAuthenticationController::setAuthenticationState(unsigned state) {
    // Setting the same state again tells nobody, even when userId_ has changed in the meantime.
    if (state == authenticationState_) return;
    const unsigned old = authenticationState_;
    authenticationState_ = state;
    // Iterating over a copy lets an observer add or remove observers during its call. One removed
    // during a round is still called in that round. The new state is already stored, so isLoggedIn
    // agrees with what observers are told.
    const auto observers = observers_;
    for (const auto& [token, observer] : observers) observer(old, state);
}

// Null when the delegate is gone or when the running flow was started with another kind of
// delegate.
std::shared_ptr<OVCognitoSignInDelegate> OVCognitoAuthenticationController::signInDelegate() const {
    return std::dynamic_pointer_cast<OVCognitoSignInDelegate>(delegate_.lock());
}

std::shared_ptr<OVCognitoUpdateSessionDelegate> OVCognitoAuthenticationController::updateSessionDelegate() const {
    return std::dynamic_pointer_cast<OVCognitoUpdateSessionDelegate>(delegate_.lock());
}

// Reads the stored sign-in if protected data can be read; otherwise it leaves the state alone and
// waits for the notification, whose handler calls this method again.
void OVCognitoAuthenticationController::initializeAuthenticationState() {
    if (fnd::ProtectedData::isAvailable()) {
        const bool signedIn = userPool_->currentUser()->isSignedIn();
        // Set before the state so that observers see the id that goes with it. Without a
        // credentials provider the id stays empty even for a signed-in user.
        userId_ = signedIn && credentialsProvider_ ? credentialsProvider_->identityId() : "";
        setAuthenticationState(signedIn ? OVCognitoAuthenticationStateSignedIn
                                        : OVCognitoAuthenticationStateSignedOut);
        initialized_ = true;
        return;
    }
    // A second call while waiting must not register a second observer, and a state that was read
    // once is kept while the data is locked.
    if (initialized_ || protectedDataObserver_) return;
    std::weak_ptr<OVCognitoAuthenticationController> weak = weak_from_this();
    // The handler holds the controller weakly, so the registration doesn't keep it alive.
    protectedDataObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        fnd::kProtectedDataDidBecomeAvailableNotification, [weak](const fnd::Notification&) {
            ad::onMain([weak] {
                const auto self = weak.lock();
                // An empty token means an earlier notification was already handled.
                if (!self || !self->protectedDataObserver_) return;
                fnd::NotificationCenter::defaultCenter().removeObserver(*self->protectedDataObserver_);
                // Must be empty before the retry: if the data is locked again by then,
                // initializeAuthenticationState registers anew only when no token is held.
                self->protectedDataObserver_.reset();
                self->initializeAuthenticationState();
            });
        });
}

// Marks the user as signed in without asking the pool; the id goes first so that observers can
// read it.
void OVCognitoAuthenticationController::authorizeUser(const std::string& userId) {
    userId_ = userId;
    setAuthenticationState(OVCognitoAuthenticationStateSignedIn);
}

void OVCognitoAuthenticationController::startSignInWithDelegate(std::weak_ptr<OVCognitoSignInDelegate> delegate) {
    delegate_ = delegate;
    // Drops what an interrupted flow left behind, so that an old code or flag doesn't steer the
    // questions of this one.
    needsPasswordCall_ = false;
    reauthenticating_ = false;
    needsCodeCall_ = false;
    pendingCode_.reset();
    // The previous user has to go first, or getSession could answer with that user's stored
    // session. Observers see SignedOut before the new flow ends.
    if (isLoggedIn()) signOut();
    std::weak_ptr<OVCognitoAuthenticationController> weak = weak_from_this();
    userPool_->currentUser()->getSession().continueWith(
        [weak](const aws::Task<aws::CognitoIdentityUserSession>& task) {
            ad::onMain([&] {
                if (auto self = weak.lock()) self->sessionEnded(task, true);
            });
        });
}

// Unlike a sign-in, this keeps the current user, and passing false to sessionEnded means a failure
// leaves the state as it is.
void OVCognitoAuthenticationController::startUpdateSessionWithDelegate(
    std::weak_ptr<OVCognitoUpdateSessionDelegate> delegate) {
    delegate_ = delegate;
    needsPasswordCall_ = false;
    reauthenticating_ = false;
    needsCodeCall_ = false;
    pendingCode_.reset();
    std::weak_ptr<OVCognitoAuthenticationController> weak = weak_from_this();
    userPool_->currentUser()->getSession().continueWith(
        [weak](const aws::Task<aws::CognitoIdentityUserSession>& task) {
            ad::onMain([&] {
                if (auto self = weak.lock()) self->sessionEnded(task, false);
            });
        });
}

void OVCognitoAuthenticationController::startReauthenticationWithDelegate(
    std::weak_ptr<OVCognitoUpdateSessionDelegate> delegate) {
    delegate_ = delegate;
    needsPasswordCall_ = false;
    needsCodeCall_ = false;
    pendingCode_.reset();
    // Limits the flow to one password, see getPasswordAuthenticationDetails; sessionEnded clears
    // it again.
    reauthenticating_ = true;
    std::weak_ptr<OVCognitoAuthenticationController> weak = weak_from_this();
    userPool_->currentUser()->signInAgain().continueWith(
        [weak](const aws::Task<aws::CognitoIdentityUserSession>& task) {
            ad::onMain([&] {
                if (auto self = weak.lock()) self->sessionEnded(task, false);
            });
        });
}

// Ends all three flows. The delegate is held in a local and delegate_ is cleared before it is
// called, so it can start a new flow from its callback without that flow's delegate being wiped.
void OVCognitoAuthenticationController::sessionEnded(const aws::Task<aws::CognitoIdentityUserSession>& task,
                                                     bool signIn) {
    const auto state = ov_completionState(task);
    const auto delegate = delegate_.lock();
    reauthenticating_ = false;
    if (!signIn) {
        delegate_.reset();
        if (state == OVTaskCompletionStateFailed) {
            if (delegate) delegate->authenticationControllerDidCompleteWithError(*this, task.error());
        } else if (state == OVTaskCompletionStateSucceeded) {
            // Also lifts an earlier NeedsReLogIn. A cancelled update reaches neither branch: the
            // state stays and the delegate hears nothing.
            setAuthenticationState(OVCognitoAuthenticationStateSignedIn);
            if (auto update = std::dynamic_pointer_cast<OVCognitoUpdateSessionDelegate>(delegate)) {
                update->authenticationControllerDidCompleteUpdateSession(*this);
            }
        }
        return;
    }
    if (state != OVTaskCompletionStateSucceeded) {
        // NeedsReLogIn can be set during the flow, when a password or code question finds the
        // delegate gone and cancels. That state is kept rather than turned into SignedOut.
        if (authenticationState_ != OVCognitoAuthenticationStateNeedsReLogIn) {
            userId_.clear();
            setAuthenticationState(OVCognitoAuthenticationStateSignedOut);
        }
        delegate_.reset();
        // A cancelled sign-in tells nobody.
        if (state == OVTaskCompletionStateFailed && delegate) {
            delegate->authenticationControllerDidCompleteWithError(*this, task.error());
        }
        return;
    }
    // delegate_ stays set here, since the outcome is reported only after the details and the
    // identity id have arrived.
    signInSucceeded();
}

void OVCognitoAuthenticationController::signInSucceeded() {
    // Credentials cached before this sign-in must not be used for the new user.
    if (credentialsProvider_) credentialsProvider_->invalidateCachedTemporaryCredentials();
    // The details and the identity id are asked for together; the second to arrive decides.
    struct Pair {
        // Atomic because the two continuations may run on different threads. The first takes it
        // from 2 to 1 and returns, the second from 1 to 0 and goes on, so exactly one of them
        // reports.
        std::atomic<int> left{2};
        aws::Task<aws::CognitoIdentityUserGetDetailsResponse> details;
        aws::Task<std::string> identity;
    };
    auto pair = std::make_shared<Pair>();
    std::weak_ptr<OVCognitoAuthenticationController> weak = weak_from_this();
    const auto arrive = [pair, weak] {
        if (--pair->left != 0) return;
        ad::onMain([&] {
            const auto self = weak.lock();
            if (!self) return;
            const auto delegate = self->delegate_.lock();
            self->delegate_.reset();
            if (ov_completionState(pair->details) == OVTaskCompletionStateSucceeded &&
                ov_completionState(pair->identity) == OVTaskCompletionStateSucceeded) {
                self->userId_ = *pair->identity.result();
                self->setAuthenticationState(OVCognitoAuthenticationStateSignedIn);
                const auto attributes =
                    userAttributesWithIdentityId(self->userId_, *pair->details.result());
                if (auto signIn = std::dynamic_pointer_cast<OVCognitoSignInDelegate>(delegate)) {
                    signIn->authenticationControllerDidCompleteSignInWithUserAttributes(*self, attributes);
                }
                return;
            }
            // No half sign-in stays behind.
            self->signOutCurrentUserAndClearAll();
            // signOutCurrentUserAndClearAll leaves the state and userId_ alone, so they are
            // brought in line here.
            if (self->authenticationState_ != OVCognitoAuthenticationStateNeedsReLogIn) {
                self->userId_.clear();
                self->setAuthenticationState(OVCognitoAuthenticationStateSignedOut);
            }
            // If both failed, the identity error is the one reported. If a task was merely
            // cancelled there may be no error at all, and the delegate is still called.
            std::optional<fnd::Error> error = pair->identity.error();
            if (!error) error = pair->details.error();
            if (delegate) delegate->authenticationControllerDidCompleteWithError(*self, error);
        });
    };
    pair->details = userPool_->currentUser()->getDetails();
    // Without a provider there is no identity id, so this task fails from the start and the
    // sign-in is rolled back.
    pair->identity = credentialsProvider_ ? credentialsProvider_->getIdentityId()
                                          : aws::Task<std::string>::faulted(fnd::Error("OrvaneErrorDomain", -1));
    // Attached only after both tasks are stored, since the second arrival reads both and may come
    // at once if a task has already ended.
    pair->details.continueWith([arrive](const auto&) { arrive(); });
    pair->identity.continueWith([arrive](const auto&) { arrive(); });
}

// Keeps a fixed set of attributes and drops the others. Flags become numbers: "true" or "1" gives
// 1, and other text such as "false" gives 0. A verified flag the pool didn't send has no key,
// whereas mfaEnabled is present either way.
fnd::Value::Dictionary OVCognitoAuthenticationController::userAttributesWithIdentityId(
    const std::string& identityId, const aws::CognitoIdentityUserGetDetailsResponse& details) {
    fnd::Value::Dictionary attributes;
    attributes["userId"] = fnd::Value(identityId);
    attributes["mfaEnabled"] = fnd::Value(details.mfaSettingList.empty() ? 0 : 1);
    for (const auto& attribute : details.userAttributes) {
        if (attribute.name == "sub" || attribute.name == "name" || attribute.name == "email" ||
            attribute.name == "phone_number") {
            attributes[attribute.name] = fnd::Value(attribute.value);
        } else if (attribute.name == "email_verified" || attribute.name == "phone_number_verified") {
            attributes[attribute.name] = fnd::Value(attribute.value == "true" || attribute.value == "1" ? 1 : 0);
        }
    }
    return attributes;
}

void OVCognitoAuthenticationController::setEmail(const std::string& email, const std::string& password,
                                                 StepHandler completionHandler) {
    auto source = std::move(passwordSource_);
    // A moved-from optional still counts as set, hence the reset. Source and handler are both
    // settled before the result is given, because the pool may react to it at once with a report
    // or a new question.
    passwordSource_.reset();
    passwordHandler_ = std::move(completionHandler);
    if (source) source->trySetResult({email, password});
}

void OVCognitoAuthenticationController::setMFACode(const std::string& code, StepHandler completionHandler) {
    auto source = std::move(codeSource_);
    codeSource_.reset();
    codeHandler_ = std::move(completionHandler);
    if (source) {
        source->trySetResult({code});
    } else {
        // The pool has not asked again yet after a refused code (it reports the refusal first):
        // the code answers its next question.
        pendingCode_ = code;
    }
}

// Clears the stored sign-in but not the state or userId_, which callers update themselves. The
// user is signed out while the pool still knows who it is, before the last known user is
// forgotten.
void OVCognitoAuthenticationController::signOutCurrentUserAndClearAll() {
    if (credentialsProvider_) credentialsProvider_->clearKeychain();
    userPool_->currentUser()->signOut();
    userPool_->clearLastKnownUser();
    userPool_->clearAll();
}

void OVCognitoAuthenticationController::signOut() {
    signOutCurrentUserAndClearAll();
    userId_.clear();
    setAuthenticationState(OVCognitoAuthenticationStateSignedOut);
}

// Withdraws the question that is waiting for the user, if there is one. The source is taken out of
// its field before it is cancelled, as the cancellation may set off further callbacks.
void OVCognitoAuthenticationController::cancelCurretCompletionSource() {
    pendingCode_.reset();
    if (passwordSource_) {
        auto source = std::move(*passwordSource_);
        passwordSource_.reset();
        source.trySetCancelled();
    } else if (codeSource_) {
        auto source = std::move(*codeSource_);
        codeSource_.reset();
        source.trySetCancelled();
    }
}

std::shared_ptr<aws::CognitoIdentityPasswordAuthentication>
OVCognitoAuthenticationController::startPasswordAuthentication() {
    // Marks a fresh password step, so that the next question calls the delegate. Repeat questions
    // in the same step only park their source. onMain waits, so the flag is set before the pool
    // gets the object back.
    ad::onMain([&] { needsPasswordCall_ = true; });
    return shared_from_this();
}

std::shared_ptr<aws::CognitoIdentityMultiFactorAuthentication>
OVCognitoAuthenticationController::startMultiFactorAuthentication() {
    // Marks a fresh code step: the next question calls the delegate and discards a code parked
    // earlier.
    ad::onMain([&] { needsCodeCall_ = true; });
    return shared_from_this();
}

void OVCognitoAuthenticationController::getPasswordAuthenticationDetails(
    const aws::CognitoIdentityPasswordAuthenticationInput&,
    aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails> source) {
    ad::onMain([&] {
        const auto delegate = delegate_.lock();
        if (!delegate) {
            // Nobody runs a flow: the stored session can no longer be refreshed.
            setAuthenticationState(OVCognitoAuthenticationStateNeedsReLogIn);
            source.trySetCancelled();
            return;
        }
        if (reauthenticating_ && !needsPasswordCall_) {
            // A re-authentication takes one password: the pool asking again after a refused
            // one ends it (the refusal was told with the step).
            source.trySetCancelled();
            return;
        }
        // Parked, and the flag cleared below, before the delegate is called, since it may answer
        // with setEmail straight away.
        passwordSource_ = source;
        if (needsPasswordCall_) {
            needsPasswordCall_ = false;
            delegate->authenticationControllerStartPasswordAuthentication(*this);
        }
    });
}

void OVCognitoAuthenticationController::getMultiFactorAuthenticationCode(
    aws::TaskCompletionSource<aws::CognitoIdentityMfaCodeDetails> source) {
    ad::onMain([&] {
        const auto delegate = delegate_.lock();
        if (!delegate) {
            setAuthenticationState(OVCognitoAuthenticationStateNeedsReLogIn);
            source.trySetCancelled();
            return;
        }
        // Handles a code entered between a refusal and the repeat question: the refusal runs the
        // step handler, setMFACode finds no source and parks the new code, and the repeat question
        // is answered here without the delegate. A fresh step doesn't take this path, as the
        // parked code was meant for an earlier one.
        if (pendingCode_ && !needsCodeCall_) {
            const std::string code = std::move(*pendingCode_);
            pendingCode_.reset();
            source.trySetResult({code});
            return;
        }
        pendingCode_.reset();
        codeSource_ = source;
        if (needsCodeCall_) {
            needsCodeCall_ = false;
            delegate->authenticationControllerStartMultiFactorAuthentication(*this);
        }
    });
}

void OVCognitoAuthenticationController::didCompletePasswordAuthenticationStepWithError(
    const std::optional<fnd::Error>& error) {
    ad::onMain([&] {
        if (!passwordHandler_) return;
        // Taken out before the call so that each handler runs once and may itself call setEmail,
        // whose new handler would otherwise be wiped by the line below. With no error it gets true
        // and an empty error.
        const StepHandler handler = std::move(passwordHandler_);
        passwordHandler_ = nullptr;
        handler(!error, error);
    });
}

void OVCognitoAuthenticationController::didStartMultiFactorAuthenticationChallenge(
    const std::string& session) {
    ad::onMain([&] { mfaSession_ = session; });
}

void OVCognitoAuthenticationController::didCompleteMultifactorAuthenticationStepWithError(
    const std::optional<fnd::Error>& error) {
    ad::onMain([&] {
        // Without a handler there is no submitted code waiting for an answer, so the report is
        // dropped.
        if (!codeHandler_) return;
        const StepHandler handler = std::move(codeHandler_);
        codeHandler_ = nullptr;
        handler(!error, error);
    });
}

}  // namespace orv
