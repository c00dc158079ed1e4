#pragma once

// The user pool's client: sign-up, the signed-in user's session (SRP sign-in with a password
// and, when on, an authenticator code, both asked for through the pool's interactive
// authentication delegate; renewal with the refresh token), and the user's operations. The
// user pool's tokens are kept in the sealed keychain (fnd::Keychain). Calls go to the
// endpoint's POST "/" with X-Amz-Target "AWSCognitoIdentityProviderService.<Op>"; errors are in
// kErrorDomain with the codes of the service's error names. Tasks finish on the session's
// queue. No password, token or code is ever logged or put into an error.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/aws/Region.h"
#include "platform/aws/ServiceConfiguration.h"
#include "platform/aws/Task.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Keychain.h"

namespace aws {

// What a user pool is reached with: its app client and pool id.
struct CognitoIdentityUserPoolConfiguration {
    std::string clientId;
    // Ignored (the client is public and sends no SECRET_HASH); one WARN line says so.
    std::string clientSecret;
    std::string poolId;
};

struct CognitoIdentityUserAttributeType {
    std::string name;
    std::string value;
    bool operator==(const CognitoIdentityUserAttributeType&) const = default;
};

struct CognitoIdentityUserSession {
    std::string idToken;
    std::string accessToken;
    std::string refreshToken;
    fnd::Date expirationTime;
};

struct CognitoIdentityCodeDeliveryDetails {
    std::string destination;
    std::string deliveryMedium;  // "EMAIL" or "SMS"
    std::string attributeName;
};

struct CognitoIdentityUserGetDetailsResponse {
    std::string username;
    std::vector<CognitoIdentityUserAttributeType> userAttributes;
    std::vector<std::string> mfaSettingList;  // "SOFTWARE_TOKEN_MFA" when an authenticator is on
    std::string preferredMfaSetting;
};

class CognitoIdentityUser;

struct CognitoIdentityUserPoolSignUpResponse {
    std::shared_ptr<CognitoIdentityUser> user;
    bool userConfirmed = false;
    std::string userSub;
    std::optional<CognitoIdentityCodeDeliveryDetails> codeDeliveryDetails;
};

struct CognitoIdentityPasswordAuthenticationInput {
    std::string lastKnownUsername;
};
struct CognitoIdentityPasswordAuthenticationDetails {
    std::string username;
    std::string password;
};
struct CognitoIdentityMfaCodeDetails {
    std::string mfaCode;
};

// Answers the pool's request for a password: fill the source (or cancel it); the end of the
// step is reported after.
class CognitoIdentityPasswordAuthentication {
public:
    virtual ~CognitoIdentityPasswordAuthentication() = default;
    virtual void getPasswordAuthenticationDetails(
        const CognitoIdentityPasswordAuthenticationInput& input,
        TaskCompletionSource<CognitoIdentityPasswordAuthenticationDetails> source) = 0;
    virtual void didCompletePasswordAuthenticationStepWithError(
        const std::optional<fnd::Error>& error) = 0;
};

class CognitoIdentityMultiFactorAuthentication {
public:
    virtual ~CognitoIdentityMultiFactorAuthentication() = default;
    virtual void getMultiFactorAuthenticationCode(
        TaskCompletionSource<CognitoIdentityMfaCodeDetails> source) = 0;
    virtual void didCompleteMultifactorAuthenticationStepWithError(
        const std::optional<fnd::Error>& error) = 0;
    // The pool's code challenge ("Session") the code is asked for, before each request for
    // it; it proves the password step to calls that rescue the sign-in. Not for the log.
    virtual void didStartMultiFactorAuthenticationChallenge(const std::string& /*session*/) {}
};

// Asked for the handlers of a sign-in's prompts.
class CognitoIdentityInteractiveAuthenticationDelegate {
public:
    virtual ~CognitoIdentityInteractiveAuthenticationDelegate() = default;
    virtual std::shared_ptr<CognitoIdentityPasswordAuthentication> startPasswordAuthentication() = 0;
    virtual std::shared_ptr<CognitoIdentityMultiFactorAuthentication>
    startMultiFactorAuthentication() = 0;
};

class CognitoIdentityUserPool : public std::enable_shared_from_this<CognitoIdentityUserPool> {
public:
    static constexpr const char* kErrorDomain = "com.amazonaws.AWSCognitoIdentityProviderErrorDomain";
    // The service's error names and their codes; a name outside the table is kErrorInternal.
    static constexpr int64_t kErrorAliasExists = 1;
    static constexpr int64_t kErrorCodeMismatch = 3;
    static constexpr int64_t kErrorEnableSoftwareTokenMFA = 6;
    static constexpr int64_t kErrorExpiredCode = 7;
    static constexpr int64_t kErrorInternal = 9;
    static constexpr int64_t kErrorInvalidParameter = 13;
    static constexpr int64_t kErrorInvalidPassword = 14;
    static constexpr int64_t kErrorLimitExceeded = 18;
    static constexpr int64_t kErrorNotAuthorized = 20;
    static constexpr int64_t kErrorResourceNotFound = 23;
    static constexpr int64_t kErrorTooManyRequests = 27;
    static constexpr int64_t kErrorUserNotConfirmed = 33;
    static constexpr int64_t kErrorUserNotFound = 34;
    static constexpr int64_t kErrorUsernameExists = 37;
    // The code of a service error name ("NotAuthorizedException" or "NotAuthorized"); never 0.
    static int64_t errorCodeForType(const std::string& type);
    // Tokens are renewed this long before they expire.
    static constexpr double kRenewalMarginSeconds = 5 * 60;

    // On the configured cloud services and the default keychain.
    CognitoIdentityUserPool(RegionType region, CognitoIdentityUserPoolConfiguration configuration);
    CognitoIdentityUserPool(RegionType region, CognitoIdentityUserPoolConfiguration configuration,
                            ServiceEndpoint endpoint, fnd::Keychain keychain);
    ~CognitoIdentityUserPool();

    static void registerCognitoIdentityUserPoolWithConfiguration(
        RegionType region, const CognitoIdentityUserPoolConfiguration& configuration,
        const std::string& key);
    // The pool registered under `key`, or null.
    static std::shared_ptr<CognitoIdentityUserPool> CognitoIdentityUserPoolForKey(
        const std::string& key);
    static void removeCognitoIdentityUserPoolForKey(const std::string& key);

    RegionType regionType() const { return region_; }
    const CognitoIdentityUserPoolConfiguration& configuration() const { return configuration_; }
    // "cognito-idp.<region>.amazonaws.com/<poolId>": the identity pool's name for its logins.
    std::string identityProviderName() const;

    // Whether the last known user holds a refresh token on this device.
    bool isSignedIn() const;
    // The last known user (a user without a name when none).
    std::shared_ptr<CognitoIdentityUser> currentUser();
    std::shared_ptr<CognitoIdentityUser> getUser(const std::string& username);
    std::string currentUsername() const;
    void clearLastKnownUser();
    // Forgets every user's tokens and the last known user.
    void clearAll();

    void setDelegate(std::weak_ptr<CognitoIdentityInteractiveAuthenticationDelegate> delegate);
    std::shared_ptr<CognitoIdentityInteractiveAuthenticationDelegate> delegate() const;

    Task<CognitoIdentityUserPoolSignUpResponse> signUp(
        const std::string& username, const std::string& password,
        const std::vector<CognitoIdentityUserAttributeType>& userAttributes,
        const std::vector<CognitoIdentityUserAttributeType>& validationData = {});
    // The current user's id token under identityProviderName(), after renewing its session when
    // needed; no result while signed out.
    Task<std::map<std::string, std::string>> logins();

    // The service call (a JSON object's text); answers the reply's text or the error.
    Task<std::string> call(const std::string& operation, const std::string& bodyJson);

    struct Shared;

private:
    friend class CognitoIdentityUser;

    RegionType region_;
    CognitoIdentityUserPoolConfiguration configuration_;
    ServiceEndpoint endpoint_;
    std::shared_ptr<Shared> shared_;
};

// A user of the pool. The session runs one flow at a time: callers asking while one runs get
// its task.
class CognitoIdentityUser : public std::enable_shared_from_this<CognitoIdentityUser> {
public:
    CognitoIdentityUser(std::shared_ptr<CognitoIdentityUserPool> pool, std::string username);

    const std::string& username() const { return username_; }
    bool isSignedIn() const;

    // The kept tokens while they are good; else renewed with the refresh token; else a sign-in
    // through the pool's delegate.
    Task<CognitoIdentityUserSession> getSession();
    // A new interactive sign-in through the pool's delegate (password, then a code when asked),
    // whatever tokens are kept: they stay in use until the new ones replace them, and stay when
    // the sign-in fails or is cancelled. For operations that need a recent sign-in.
    Task<CognitoIdentityUserSession> signInAgain();
    Task<CognitoIdentityUserGetDetailsResponse> getDetails();
    // Forgets the user's tokens on this device.
    void signOut();
    // Ends every sign-in of the user (the service revokes its refresh tokens), then signOut().
    Task<bool> globalSignOut();

    Task<bool> confirmSignUp(const std::string& confirmationCode);
    Task<CognitoIdentityCodeDeliveryDetails> resendConfirmationCode();
    Task<CognitoIdentityCodeDeliveryDetails> forgotPassword();
    Task<bool> confirmForgotPassword(const std::string& confirmationCode, const std::string& password);
    Task<bool> changePassword(const std::string& currentPassword, const std::string& proposedPassword);
    Task<std::vector<CognitoIdentityCodeDeliveryDetails>> updateAttributes(
        const std::vector<CognitoIdentityUserAttributeType>& attributes);
    Task<CognitoIdentityCodeDeliveryDetails> getAttributeVerificationCode(const std::string& attributeName);
    Task<bool> verifyAttribute(const std::string& attributeName, const std::string& code);
    // The authenticator's secret (base32).
    Task<std::string> associateSoftwareToken();
    Task<bool> verifySoftwareToken(const std::string& userCode, const std::string& friendlyDeviceName);
    Task<bool> setUserMfaPreference(bool enabled, bool preferred);
    Task<bool> deleteUser();

private:
    struct Flow;
    // Runs `operation` with the session's access token in "AccessToken".
    Task<std::string> authenticatedCall(const std::string& operation, const std::string& bodyJson);
    void attempt(std::string operation, std::string bodyJson, TaskCompletionSource<std::string> source,
                 bool mayRetry);
    void startInteractive(TaskCompletionSource<CognitoIdentityUserSession> source);
    void askPassword(std::shared_ptr<Flow> flow);
    void askCode(std::shared_ptr<Flow> flow, std::string session);

    std::shared_ptr<CognitoIdentityUserPool> pool_;
    std::string username_;
};

}  // namespace aws
