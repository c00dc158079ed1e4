#pragma once

// The account session of the cloud service: signs a user up and in against the user pool (with
// the password and, when on, an authenticator code), completes every sign-in with the cloud
// service ("/sync/signin"), keeps the signed-in user record in the sync engine's store, resumes
// the stored session at launch, signs out on the server and on the device, and carries the
// account operations the account screens need.
//
// Threads: the flows and the controller's state live on the main thread (an operation called
// elsewhere moves there first); every completion reaches its caller asynchronously on the main
// queue. isLoggedIn, needsReLogIn, userId and user may be read from any thread: they read a
// copy of the controller's state kept under a lock. Passwords, codes and tokens never reach
// the log.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/domain/account/session/OVCognitoAuthenticationController.h"
#include "app/domain/sync/cloud/api/CloudAccountSession.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "platform/aws/CognitoIdentityUserPool.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Object.h"

namespace aws {
class CognitoCredentialsProvider;
}

namespace orv {

class OVAPIClientProtocol;
class OVCSyncLocalStore;
class OVCSyncManager;
class OVCognitoRegistrationController;
class OVKestrixUserIdHelper;
class OVOrvaneCloudService;

// Where a code went: the medium (0 unknown, 1 SMS, 2 e-mail), the destination as the user pool
// shows it, and the attribute it verifies.
struct OVCCodeDeliveryDetails {
    int64_t deliveryMedium = 0;
    std::string destination;
    std::string attributeName;
    bool operator==(const OVCCodeDeliveryDetails&) const = default;
};

class OVCAuth : public fnd::Object,
                public CloudAccountSession,
                public OVCognitoSignInDelegate,
                public OVCognitoUpdateSessionDelegate {
public:
    static constexpr const char* kAuthChangedNotification = "OVCAuthChangedNotification";
    static constexpr const char* kIsLoggedInChangedNotification = "OVCIsLoggedInChangedNotification";
    static constexpr const char* kNeedsReloginNotification = "OVCAuthNeedsReloginNotification";
    static constexpr const char* kAuthenticatorDestination = "Authenticator";
    static constexpr const char* kIssuer = "Orvane";

    using Completion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;
    using StartMFAHandler = std::function<void(const OVCCodeDeliveryDetails& details)>;
    using DeliveryCompletion = std::function<void(const std::optional<OVCCodeDeliveryDetails>& details,
                                                  const std::optional<fnd::Error>& error)>;
    using DeliveryListCompletion =
        std::function<void(const std::optional<std::vector<OVCCodeDeliveryDetails>>& details,
                           const std::optional<fnd::Error>& error)>;
    using AssociateCompletion =
        std::function<void(bool success, const std::optional<fnd::Error>& error,
                           const std::optional<std::string>& secret,
                           const std::optional<std::string>& link)>;

    // The process's session, made once (from any thread) over the shared cloud service's user
    // pool and credentials provider.
    static std::shared_ptr<OVCAuth> sharedInstance();
    // A session over `userPool` and `credentialsProvider`, sending its requests through
    // `service`'s interface client (the shared service when null). Call on the main thread.
    static std::shared_ptr<OVCAuth> initWithCognitoIdentityUserPool(
        std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
        std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider,
        OVOrvaneCloudService* service = nullptr);
    ~OVCAuth() override;

    std::string className() const override { return "OVCAuth"; }

    // MARK: State

    // The interface client of the cloud service the session sends through (the shared one in
    // the program), as that service holds it at the call.
    std::shared_ptr<OVAPIClientProtocol> apiClient() const;

    const std::shared_ptr<OVCognitoAuthenticationController>& authenticationController() const {
        return authenticationController_;
    }
    // The controller's state as last seen on the main thread.
    unsigned authenticationState() const;
    bool isCognitoLoggedIn() const;
    bool isLoggedIn() const override;
    bool needsReLogIn() const;
    std::optional<std::string> userId() const override;
    // The current record: none while the user pool is signed out; the stored record of
    // `userId` (the last signed-in record when the id is empty), else an unsaved new one.
    std::shared_ptr<OVCUser> user() const;

    std::shared_ptr<OVCUser> fetchUserFromStore(const std::optional<std::string>& userId) const;
    std::shared_ptr<OVCUser> fetchUserFromStore(const std::optional<std::string>& userId,
                                                bool useCache) const;
    std::shared_ptr<OVCUser> fetchLastUserFromStore() const;
    void saveUserToStore(const std::shared_ptr<OVCUser>& user) const;
    void postAuthChangedNotification();

    std::shared_ptr<OVKestrixUserIdHelper> KestrixUserIdHelper() const;
    void setKestrixUserIdHelper(std::shared_ptr<OVKestrixUserIdHelper> helper);
    std::shared_ptr<OVCSyncManager> syncManager() const;
    void setSyncManager(const std::weak_ptr<fnd::Object>& syncManager) override;
    bool isInitialized() const { return initialized_; }
    bool isResumeSessionCompletionHandlerCalled() const { return resumeCompletionCalled_; }
    bool isMFAStarted() const { return mfaStarted_; }
    // The user pool's code challenge of the e-mail sign-in now waiting for a code ("" when
    // none waits): it proves that sign-in's password step to the two-factor disable request.
    // Main thread; cleared with the sign-in helpers. Never logged.
    const std::string& pendingMFASession() const { return pendingMFASession_; }

    // MARK: Sign-in and sign-out

    void signInWithEmail(const std::string& email, const std::string& password,
                         StartMFAHandler startMFAHandler, Completion completion);
    void signInWithMFACode(const std::string& code, Completion completion);
    // Signs in again after the state became 2, as the stored record's user only.
    void updateSessionWithEmail(const std::string& email, const std::string& password,
                                StartMFAHandler startMFAHandler, Completion completion);
    // Signs the stored record's user in anew with `password` (the e-mail of the record), whatever
    // tokens the session holds, for what the identity service allows only after a recent
    // sign-in. With two-factor sign-in on, the start handler asks for a code, answered by
    // reauthenticateWithMFACode. The completion gets the outcome once; the tokens held stay in
    // use meanwhile, and stay after a failure. Another account's sign-in ends as for the update.
    void reauthenticateWithPassword(const std::string& password, StartMFAHandler startMFAHandler,
                                    Completion completion);
    // The code the re-authentication asked for. `stepCompletion` hears a refused code (the start
    // handler then asks again); the outcome goes to the re-authentication's completion.
    void reauthenticateWithMFACode(const std::string& code, Completion stepCompletion);
    // Ends a re-authentication under way; its completion is not called.
    void cancelReauthentication();
    void signInWithApple(Completion completion);
    void signInWithGoogle(Completion completion);
    void completeSigninWithUser(const std::shared_ptr<OVCUser>& user, Completion completion);
    void awsAuthFinishWithSuccess(bool success, const std::optional<fnd::Error>& error,
                                  Completion completion);
    // Refreshes `user` (when given) from the user pool's details; the handler runs on the
    // thread the details arrive on.
    void updateUserFromCognito(const std::shared_ptr<OVCUser>& user, Completion completion);
    void signOut(Completion completion);
    void localSignOut(Completion completion);
    void localSignOut(std::function<void()> completion) override;
    void invalidateCredentials(Completion completion);
    void handleUserDeletedError(const fnd::Error& error, DeletedUserCompletion completion) override;
    void resumeSessionWithCompletionHandler(Completion completion);
    // Takes up the last signed-in Apple or Google user while the federated client keeps its
    // session (the user pool has none of its own); part of resuming the session.
    void resumeFederatedSession();
    bool interceptApplicationDidFinishLaunching();
    bool interceptApplicationOpenURL();
    void applicationProtectedDataDidBecomeAvailable(const fnd::Notification& notification);
    void cleanLastCognitoSessions();
    void cleanUpSignInHelpers();

    // MARK: Account operations

    void signUpWithUser(const std::shared_ptr<OVCUser>& user, const std::string& password,
                        Completion completion);
    void requestForgotPasswordForUserEmail(const std::string& email, DeliveryCompletion completion);
    void confirmForgotPasswordForUserEmail(const std::string& email, const std::string& code,
                                           const std::string& password, Completion completion);
    void changePassword(const std::string& password, const std::string& proposedPassword,
                        Completion completion);
    void requestEmailVerificationCode(DeliveryCompletion completion);
    void verifyEmailCode(const std::string& code, Completion completion);
    void requestPhoneNumberVerificationCode(DeliveryCompletion completion);
    void verifyPhoneNumberCode(const std::string& code, Completion completion);
    void requestAttributeVerificationCode(const std::string& attributeName,
                                          DeliveryCompletion completion);
    void verifyAttribute(const std::string& attributeName, const std::string& code,
                         Completion completion);
    void updateUser(const std::shared_ptr<OVCUser>& user, DeliveryListCompletion completion);
    void updateUser(const std::shared_ptr<OVCUser>& user, bool needsSynchronize,
                    DeliveryListCompletion completion);
    void updateUserAttributes(const std::vector<aws::CognitoIdentityUserAttributeType>& attributes,
                              DeliveryListCompletion completion);
    void setMFAEnabled(bool enabled, Completion completion);
    void mfaAssociateSoftwareToken(AssociateCompletion completion);
    // "otpauth://totp/Orvane:<e-mail>?secret=<secret>&issuer=Orvane", the e-mail and the
    // secret percent-encoded; none for an empty secret.
    std::optional<std::string> proсessAuthenticationAppCodeBeforeCreateQR(const std::string& secret) const;
    void mfaVerifySoftwareToken(const std::string& code, Completion completion);
    void validateEmailOnServer(const std::string& email, Completion completion);

    // RFC 3986: every byte but the unreserved ones as %XX.
    static std::string percentEncoded(const std::string& text);

    // MARK: The controller's calls (main thread)

    void authenticationControllerStartPasswordAuthentication(
        OVCognitoAuthenticationController& controller) override;
    void authenticationControllerStartMultiFactorAuthentication(
        OVCognitoAuthenticationController& controller) override;
    void authenticationControllerDidCompleteWithError(OVCognitoAuthenticationController& controller,
                                                      const std::optional<fnd::Error>& error) override;
    void authenticationControllerDidCompleteSignInWithUserAttributes(
        OVCognitoAuthenticationController& controller, const fnd::Value::Dictionary& attributes) override;
    void authenticationControllerDidCompleteUpdateSession(
        OVCognitoAuthenticationController& controller) override;

private:
    OVCAuth(std::shared_ptr<aws::CognitoIdentityUserPool> userPool,
            std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider,
            OVOrvaneCloudService* service);
    std::shared_ptr<OVCAuth> self();
    std::shared_ptr<OVCSyncLocalStore> store() const;
    // Copies the controller's state and user id for the readers on other threads.
    void mirrorControllerState();
    void stateChanged(unsigned newState);
    static void completeOnMain(const Completion& completion, bool success,
                               const std::optional<fnd::Error>& error);
    void finishUpdateSession(bool success, const std::optional<fnd::Error>& error,
                             Completion completion);
    void signInWithFederated(bool apple, Completion completion);
    void reportFlowResult(bool success, const std::optional<fnd::Error>& error);
    static constexpr double kEarlierFlowPollSeconds = 0.05;
    static constexpr int kEarlierFlowTries = 200;
    void afterEarlierFlowEnded(std::function<void()> start, int tries = 0);

    std::shared_ptr<aws::CognitoIdentityUserPool> userPool_;
    std::shared_ptr<aws::CognitoCredentialsProvider> credentialsProvider_;
    OVOrvaneCloudService* service_ = nullptr;
    std::shared_ptr<OVCognitoAuthenticationController> authenticationController_;
    std::shared_ptr<OVCognitoRegistrationController> registrationController_;
    int authenticationStateObserver_ = 0;
    std::optional<fnd::NotificationObserverToken> protectedDataObserver_;

    mutable std::mutex mutex_;
    unsigned state_ = 0;
    std::string controllerUserId_;
    // The same id as the store's key (none while empty), shared by the readers of user().
    std::shared_ptr<const std::optional<std::string>> controllerUserKey_ =
        std::make_shared<const std::optional<std::string>>();
    std::shared_ptr<OVKestrixUserIdHelper> kestrixUserIdHelper_;
    std::weak_ptr<OVCSyncManager> syncManager_;

    // Main thread only.
    std::atomic<bool> initialized_{false};
    std::atomic<bool> resumeCompletionCalled_{true};
    std::optional<aws::CognitoIdentityPasswordAuthenticationDetails> passwordAuthenticationDetails_;
    Completion passwordAuthenticationCompletionHandler_;
    Completion multiFactorAuthenticationCompletionHandler_;
    StartMFAHandler startMFAHandler_;
    bool mfaStarted_ = false;
    std::string pendingMFASession_;
};

}  // namespace orv
