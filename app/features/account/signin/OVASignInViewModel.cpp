/*
 * Holds the entered credentials, decides whether they may be sent, and passes the outcome on.
 * signIn tells the view, calls the service and gets the result back in handleSignInResult; the
 * other actions go straight to the coordinator and do nothing without one.
 */
#include "app/features/account/signin/OVASignInViewModel.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"
#include "platform/foundation/CharacterSet.h"

namespace orv {

// A text of blanks only becomes empty here, which makes allowsSignIn false.
void OVASignInViewModel::setEmail(const std::string& email) {
    email_ = fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(email);
}

bool OVASignInViewModel::allowsSignIn() const {
    return !email_.empty() && !password_.empty() && OVStringUtils::isValidEmail(email_);
}

void OVASignInViewModel::signIn() {
    if (!allowsSignIn()) return;
    // Sent before the service is called, so the start is reported ahead of the result even if the
    // service answers at once.
    if (auto view = viewDelegate()) view->signInViewModelWillSignIn(*this);
    // The weak pointer keeps a pending request from holding the model alive. shared_from_this
    // needs a model owned by a shared_ptr.
    std::weak_ptr<OVASignInViewModel> weak = shared_from_this();
    authenticationService_->signInWithCredentials(
        OVASignInCredentials(email_, password_), [weak](const std::shared_ptr<OVASignInResult>& result) {
            if (auto model = weak.lock(); model && result) model->handleSignInResult(*result);
        });
}

void OVASignInViewModel::handleSignInResult(const OVASignInResult& result) {
    // Comes first for each result, so the view can end its progress display before an error or the
    // coordinator's next step.
    if (auto view = viewDelegate()) view->signInViewModelDidSignIn(*this);
    if (result.type() == OVASignInResult::kFailed) {
        if (auto view = viewDelegate()) view->signInViewModelDidFailSignInWithError(*this, result.error());
        return;
    }
    const auto coordinator = coordinatorDelegate();
    reportSignInResultToCoordinator(result, coordinator.get(), *this);
}

void OVASignInViewModel::resetPassword() {
    if (auto coordinator = coordinatorDelegate()) {
        // A half-typed address is replaced by an empty string, so the reset step starts blank
        // instead of with invalid text.
        coordinator->signInViewModelShowResetPasswordWithEmail(*this, OVStringUtils::isValidEmail(email_) ? email_ : "");
    }
}

void OVASignInViewModel::switchToSignUp() {
    if (auto coordinator = coordinatorDelegate()) coordinator->signInViewModel(*this);
}

void OVASignInViewModel::showTermsOfService() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowTermsOfService(*this);
}

void OVASignInViewModel::showPrivacyPolicy() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowPrivacyPolicy(*this);
}

}  // namespace orv
