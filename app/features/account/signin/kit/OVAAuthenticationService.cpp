/*
 * Starts sign-ins through the account session and translates its callbacks into sign-in results.
 * Password, code, Apple, Google and held-back sign-ins end in the callback built by finishing,
 * which passes failures to handleSignInError. The later steps lean on credentials_: a retry, the
 * recovery-key request and the e-mail attached to a failure read it, so it has to be set first.
 * Sign-up and the recovery key bypass this path and report a plain success flag with an error.
 */
#include "app/features/account/signin/kit/OVAAuthenticationService.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/domain/account/session/OVCAuth.h"
#include "app/domain/account/session/OVMFADisableAPIRequest.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/store/OVCUser.h"
#include "app/features/account/signin/kit/OVASignUpData.h"

namespace orv {

std::shared_ptr<OVAAuthenticationService> OVAAuthenticationService::initWithAPIClient(
    std::shared_ptr<OVAPIClientProtocol> apiClient, std::shared_ptr<OVCAuth> ovcAuth) {
    // The constructor is private, so std::make_shared could not reach it.
    return std::shared_ptr<OVAAuthenticationService>(
        new OVAAuthenticationService(std::move(apiClient), std::move(ovcAuth)));
}

std::weak_ptr<OVAAuthenticationService> OVAAuthenticationService::weakSelf() {
    // shared_from_this needs an owning shared_ptr, which initWithAPIClient provides; the cast
    // restores the derived type.
    return std::static_pointer_cast<OVAAuthenticationService>(shared_from_this());
}

std::function<void(bool, const std::optional<fnd::Error>&)> OVAAuthenticationService::finishing(
    SignInHandler completionHandler) {
    // The handler is captured by copy, so success needs nothing from the service. Failure reads
    // credentials_ and therefore has to lock first.
    return [weak = weakSelf(), completionHandler](bool success, const std::optional<fnd::Error>& error) {
        if (success) {
            completionHandler(OVASignInResult::signedIn());
            return;
        }
        if (auto service = weak.lock()) service->handleSignInError(error, completionHandler);
    };
}

void OVAAuthenticationService::signUpWithData(const OVASignUpData& data, Completion completionHandler) {
    auto user = std::make_shared<OVCUser>();
    user->setEmail(data.email());
    user->setName(data.userName());
    user->setAvatar(data.userImage());
    // credentials_ is left alone here, so a retrySignIn after a sign-up does not use the new
    // account's password.
    ovcAuth_->signUpWithUser(user, data.password(), std::move(completionHandler));
}

void OVAAuthenticationService::signInWithCredentials(const OVASignInCredentials& credentials,
                                                     SignInHandler completionHandler) {
    // Stored before the attempt and kept when it fails, so the failure result carries this e-mail.
    credentials_ = credentials;
    performSignInWithCredentials(credentials, std::move(completionHandler));
}

void OVAAuthenticationService::performSignInWithCredentials(const OVASignInCredentials& credentials,
                                                            SignInHandler completionHandler) {
    // Both callbacks take a copy of the handler. Argument evaluation order is unspecified, so
    // moving it into one could leave the other with an empty function.
    ovcAuth_->signInWithEmail(
        credentials.email(), credentials.password(),
        [completionHandler](const OVCCodeDeliveryDetails&) {
            completionHandler(OVASignInResult::multiFactorAuthenticationRequires());
        },
        finishing(completionHandler));
}

void OVAAuthenticationService::retrySignIn(SignInHandler completionHandler) {
    performSignInWithCredentials(credentials_.value_or(OVASignInCredentials{}), std::move(completionHandler));
}

void OVAAuthenticationService::confirmSignInWithMFACode(const std::string& code, SignInHandler completionHandler) {
    ovcAuth_->signInWithMFACode(code, finishing(std::move(completionHandler)));
}

void OVAAuthenticationService::turnOffMFAWithRecoveryCode(const std::string& recoveryCode,
                                                          Completion completionHandler) {
    const std::string email = credentials_ ? credentials_->email() : std::string();
    // The pending challenge is read now, so call this after the code was asked for and before the
    // sign-in finishes, which empties it.
    auto request = std::make_shared<OVMFADisableAPIRequest>(email, recoveryCode, ovcAuth_->pendingMFASession());
    // The session's cloud service: the shared one in the program, whose client may have been
    // rebuilt since the flow began.
    const auto client = ovcAuth_->apiClient();
    // This failure reaches the handler before the method returns, unlike a server reply.
    if (!client) {
        completionHandler(false, GeneralErrors::ovErrorWithMessage(std::string()));
        return;
    }
    client->sendRequest(request, [completionHandler](const std::shared_ptr<OVAPIResponse>& response) {
        // A null response counts as a failure and carries no error, so callers must not rely on
        // one being present.
        const bool success = response && !response->isFailed() && response->status() == 0;
        completionHandler(success, response ? response->error() : std::nullopt);
    });
}

void OVAAuthenticationService::completeSignIn(SignInHandler completionHandler) {
    ovcAuth_->completeSigninWithUser(ovcAuth_->user(), finishing(std::move(completionHandler)));
}

void OVAAuthenticationService::signInWithApple(SignInHandler completionHandler) {
    ovcAuth_->signInWithApple(finishing(std::move(completionHandler)));
}

void OVAAuthenticationService::signInWithGoogle(SignInHandler completionHandler) {
    ovcAuth_->signInWithGoogle(finishing(std::move(completionHandler)));
}

void OVAAuthenticationService::handleSignInError(const std::optional<fnd::Error>& error,
                                                 const SignInHandler& completionHandler) {
    // Both code and domain must match. With "DevicesLimit" 1 the result asks for the device list
    // with limit 1, while code -4 falls through to a plain failure.
    if (error && error->code == -2 && error->domain == kOrvaneMessageErrorDomain) {
        int64_t limit = 0;
        if (const auto found = error->userInfo.find("DevicesLimit"); found != error->userInfo.end() &&
                                                                     found->second.isNumber()) {
            limit = found->second.integerValue();
        }
        completionHandler(OVASignInResult::resolveDeviceLimitRequires(limit));
        return;
    }
    // A failed Apple or Google sign-in also carries the e-mail of an earlier password sign-in, if
    // one is stored.
    completionHandler(OVASignInResult::failedWithError(
        error, credentials_ ? std::optional<std::string>(credentials_->email()) : std::nullopt));
}

}  // namespace orv
