#pragma once

// The one object through which the newer sign-in and sign-up screens act on the account: it
// hands every step to the account session and turns the outcome into one OVASignInResult
// (done, a two-factor code, the device list, or a failure); only turning two-factor sign-in
// off with the recovery key is a request of its own. It keeps the credentials of the last
// e-mail sign-in for the later steps of the same flow.
//
// Threads: no hops of its own; each handler runs where the session or the interface client
// reports (the session's sign-in outcomes on the main thread). The handlers given to the
// session hold the service weakly: a failure reported after the service is gone is dropped,
// a success is delivered regardless.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVASignInCredentials.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"

namespace orv {

class OVAPIClientProtocol;
class OVASignUpData;
class OVCAuth;

class OVAAuthenticationService : public fnd::Object {
public:
    using SignInHandler = std::function<void(const std::shared_ptr<OVASignInResult>& result)>;
    using Completion = std::function<void(bool success, const std::optional<fnd::Error>& error)>;

    static std::shared_ptr<OVAAuthenticationService> initWithAPIClient(
        std::shared_ptr<OVAPIClientProtocol> apiClient, std::shared_ptr<OVCAuth> ovcAuth);

    std::string className() const override { return "OVAAuthenticationService"; }

    // Kept for the flow; no operation sends through it.
    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    // The last credentials given to signInWithCredentials; none until then, never cleared.
    const std::optional<OVASignInCredentials>& credentials() const { return credentials_; }
    void setCredentials(std::optional<OVASignInCredentials> value) { credentials_ = std::move(value); }

    // A new account from the data (e-mail, name, avatar, password); the handler as the
    // session gives it.
    void signUpWithData(const OVASignUpData& data, Completion completionHandler);
    // Stores the credentials, then performSignInWithCredentials.
    void signInWithCredentials(const OVASignInCredentials& credentials, SignInHandler completionHandler);
    // The session's e-mail sign-in: type 2 when the user pool asks for a code, then the final
    // result when the session completes.
    void performSignInWithCredentials(const OVASignInCredentials& credentials,
                                      SignInHandler completionHandler);
    // The e-mail sign-in again with the stored credentials (empty texts without them).
    void retrySignIn(SignInHandler completionHandler);
    void confirmSignInWithMFACode(const std::string& code, SignInHandler completionHandler);
    // POST "/sync/mfa/disable" with the stored e-mail, the key and the session's pending code
    // challenge, through the interface client of the session's cloud service (the shared one
    // in the program) as it is at the call;
    // success is a reply that did not fail with status 0.
    void turnOffMFAWithRecoveryCode(const std::string& recoveryCode, Completion completionHandler);
    // Completes the sign-in held back by the device limit, with the session's current user.
    void completeSignIn(SignInHandler completionHandler);
    void signInWithApple(SignInHandler completionHandler);
    void signInWithGoogle(SignInHandler completionHandler);
    // -2 of "OrvaneErrorDomain" is the device limit (type 3, its "DevicesLimit", 0 without);
    // anything else a failure with the error and the stored credentials' e-mail.
    void handleSignInError(const std::optional<fnd::Error>& error, const SignInHandler& completionHandler);

private:
    OVAAuthenticationService(std::shared_ptr<OVAPIClientProtocol> apiClient, std::shared_ptr<OVCAuth> ovcAuth)
        : apiClient_(std::move(apiClient)), ovcAuth_(std::move(ovcAuth)) {}
    std::weak_ptr<OVAAuthenticationService> weakSelf();
    // The session's completion: success signed in, a failure through handleSignInError while
    // the service exists.
    std::function<void(bool, const std::optional<fnd::Error>&)> finishing(SignInHandler completionHandler);

    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::shared_ptr<OVCAuth> ovcAuth_;
    std::optional<OVASignInCredentials> credentials_;
};

}  // namespace orv
