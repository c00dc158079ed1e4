#pragma once

// Stands between the account session and the user pool: keeps the authentication state the
// application reads, runs the sign-in and session-update flows, and turns the pool's prompts
// (a password, an authenticator code) into calls on a delegate on the main thread. Its state
// (the state, `userId`, the call flags, the kept completion sources and step handlers) is read
// and written on the main thread only: the pool's prompts and reports hop there synchronously.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Value.h"

namespace aws {
class CognitoCredentialsProvider;
}

namespace orv {

enum OVCognitoAuthenticationState : unsigned {
    OVCognitoAuthenticationStateUnknown = 0,
    OVCognitoAuthenticationStateSignedIn = 1,
    OVCognitoAuthenticationStateNeedsReLogIn = 2,
    OVCognitoAuthenticationStateSignedOut = 3,
};

class OVCognitoAuthenticationController;

class OVCognitoAuthenticationControllerDelegate {
public:
    virtual ~OVCognitoAuthenticationControllerDelegate() = default;
    virtual void authenticationControllerStartPasswordAuthentication(
        OVCognitoAuthenticationController& controller) = 0;
    virtual void authenticationControllerStartMultiFactorAuthentication(
        OVCognitoAuthenticationController& controller) = 0;
    virtual void authenticationControllerDidCompleteWithError(
        OVCognitoAuthenticationController& controller, const std::optional<fnd::Error>& error) = 0;
};

class OVCognitoSignInDelegate : public virtual OVCognitoAuthenticationControllerDelegate {
public:
    virtual void authenticationControllerDidCompleteSignInWithUserAttributes(
        OVCognitoAuthenticationController& controller, const fnd::Value::Dictionary& attributes) = 0;
};

class OVCognitoUpdateSessionDelegate : public virtual OVCognitoAuthenticationControllerDelegate {
public:
    virtual void authenticationControllerDidCompleteUpdateSession(
        OVCognitoAuthenticationController& controller) = 0;
};

class OVCognitoAuthenticationController
    : public aws::CognitoIdentityInteractiveAuthenticationDelegate,
      public aws::CognitoIdentityPasswordAuthentication,
      public aws::CognitoIdentityMultiFactorAuthentication,
      public std::enable_shared_from_this<OVCognitoAuthenticationController> {
public:
    using StepHandler = std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    using StateObserver = std::function<void(unsigned oldState, unsigned newState)>;

    // Makes the controller the pool's interactive-authentication delegate and evaluates the
    // state on the main thread before it returns.
    static std::shared_ptr<OVCognitoAuthenticationController> initWithUserPool(
        std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
        std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider);
    ~OVCognitoAuthenticationController() override;

    const std::shared_ptr<aws::CognitoIdentityUserPool>& userPool() const { return userPool_; }
    const std::shared_ptr<aws::CognitoCredentialsProvider>& credentialsProvider() const {
        return credentialsProvider_;
    }

    unsigned authenticationState() const { return authenticationState_; }
    // Observers hear only changes, on the main thread.
    int addAuthenticationStateObserver(StateObserver observer);
    void removeAuthenticationStateObserver(int token);
    const std::string& userId() const { return userId_; }
    bool initialized() const { return initialized_; }
    bool isLoggedIn() const;
    bool needsCallDelegateStartPasswordAuthentication() const { return needsPasswordCall_; }
    bool needsCallDelegateStartMultiFactorAuthentication() const { return needsCodeCall_; }

    std::shared_ptr<OVCognitoAuthenticationControllerDelegate> delegate() const { return delegate_.lock(); }
    std::shared_ptr<OVCognitoSignInDelegate> signInDelegate() const;
    std::shared_ptr<OVCognitoUpdateSessionDelegate> updateSessionDelegate() const;

    // Called by the session (on the main thread).
    void authorizeUser(const std::string& userId);
    void startSignInWithDelegate(std::weak_ptr<OVCognitoSignInDelegate> delegate);
    void startUpdateSessionWithDelegate(std::weak_ptr<OVCognitoUpdateSessionDelegate> delegate);
    // Like the session update, but always a new password sign-in (and code), whatever tokens are
    // kept; those stay when it fails or is cancelled.
    void startReauthenticationWithDelegate(std::weak_ptr<OVCognitoUpdateSessionDelegate> delegate);
    void setEmail(const std::string& email, const std::string& password, StepHandler completionHandler);
    void setMFACode(const std::string& code, StepHandler completionHandler);
    void signOut();
    void cancelSignIn() { cancelCurretCompletionSource(); }
    void cancelUpdateSession() { cancelCurretCompletionSource(); }

    // The user pool's side.
    std::shared_ptr<aws::CognitoIdentityPasswordAuthentication> startPasswordAuthentication() override;
    std::shared_ptr<aws::CognitoIdentityMultiFactorAuthentication> startMultiFactorAuthentication() override;
    void getPasswordAuthenticationDetails(
        const aws::CognitoIdentityPasswordAuthenticationInput& input,
        aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails> source) override;
    void didCompletePasswordAuthenticationStepWithError(const std::optional<fnd::Error>& error) override;
    void getMultiFactorAuthenticationCode(
        aws::TaskCompletionSource<aws::CognitoIdentityMfaCodeDetails> source) override;
    void didCompleteMultifactorAuthenticationStepWithError(const std::optional<fnd::Error>& error) override;
    void didStartMultiFactorAuthenticationChallenge(const std::string& session) override;
    // The code challenge of the sign-in now asking for a code; "" when none asks.
    const std::string& multiFactorAuthenticationSession() const { return mfaSession_; }

    // Internal, open for the tests.
    void initializeAuthenticationState();
    void setAuthenticationState(unsigned state);
    static fnd::Value::Dictionary userAttributesWithIdentityId(
        const std::string& identityId, const aws::CognitoIdentityUserGetDetailsResponse& details);

private:
    OVCognitoAuthenticationController(std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
                                      std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider);
    void signOutCurrentUserAndClearAll();
    void cancelCurretCompletionSource();
    void sessionEnded(const aws::Task<aws::CognitoIdentityUserSession>& task, bool signIn);
    void signInSucceeded();

    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider_;
    unsigned authenticationState_ = OVCognitoAuthenticationStateUnknown;
    std::string userId_;
    bool initialized_ = false;
    std::weak_ptr<OVCognitoAuthenticationControllerDelegate> delegate_;
    bool reauthenticating_ = false;
    // A code given before the pool asked for it again; never logged.
    std::optional<std::string> pendingCode_;
    bool needsPasswordCall_ = false;
    bool needsCodeCall_ = false;
    std::optional<aws::TaskCompletionSource<aws::CognitoIdentityPasswordAuthenticationDetails>> passwordSource_;
    StepHandler passwordHandler_;
    std::optional<aws::TaskCompletionSource<aws::CognitoIdentityMfaCodeDetails>> codeSource_;
    StepHandler codeHandler_;
    std::string mfaSession_;
    std::map<int, StateObserver> observers_;
    int nextObserver_ = 1;
    std::optional<fnd::NotificationObserverToken> protectedDataObserver_;
};

}  // namespace orv
