/*
 * Runs the sign-up and then the sign-in, with the form's values kept in the shared sign-up data
 * rather than in the model. signUp checks the form and calls the service; a successful answer
 * leads to signInWithData, whose result handleSignInResult passes to the view and then to the
 * coordinator. Both requests use shared_from_this, so the model must be owned by a shared_ptr. The
 * delegates are weak and are looked up again before each call.
 */
#include "app/features/account/signin/OVASignUpViewModel.h"

#include "app/core/foundation/text/OVStringUtils.h"
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"
#include "app/features/account/signin/kit/OVAAuthenticationService.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "app/features/account/signin/kit/OVPasswordSecurityProtocol.h"
#include "platform/foundation/CharacterSet.h"

namespace orv {

// All three must be non-null, as they are used without a check.
OVASignUpViewModel::OVASignUpViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                                       std::shared_ptr<OVASignUpData> signUpData,
                                       std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic)
    : authenticationService_(std::move(authenticationService)),
      signUpData_(std::move(signUpData)),
      passwordSecurityLogic_(std::move(passwordSecurityLogic)) {}

// A name never set reads as empty, which allowsSignUp refuses.
std::string OVASignUpViewModel::name() const { return signUpData_->userName().value_or(""); }

void OVASignUpViewModel::setName(const std::string& name) { signUpData_->setUserName(name); }

std::string OVASignUpViewModel::email() const { return signUpData_->email().value_or(""); }

void OVASignUpViewModel::setEmail(const std::string& email) {
    signUpData_->setEmail(fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(email));
}

std::string OVASignUpViewModel::password() const { return signUpData_->password(); }

void OVASignUpViewModel::setPassword(const std::string& password) {
    signUpData_->setPassword(password);
    // Sent after the store, because the view answers by reading passwordSecurity back.
    if (auto view = viewDelegate()) view->signUpViewModelDidUpdatePasswordSecurity(*this);
}

int64_t OVASignUpViewModel::passwordSecurity() const {
    return passwordSecurityLogic_->checkPasswordSecurity(signUpData_->password());
}

bool OVASignUpViewModel::allowsSignUp() const {
    const std::string address = email();
    // The tests stop at the first failure, so the strength check runs only for a non-empty
    // password and the address check comes last.
    return !name().empty() && !address.empty() && !password().empty() && passwordSecurity() != 0 &&
           OVStringUtils::isValidEmail(address);
}

void OVASignUpViewModel::signUp() {
    if (!allowsSignUp()) return;
    if (auto view = viewDelegate()) view->signUpViewModelWillSignUp(*this);
    // A weak pointer keeps a pending request from holding the model alive. If the model is gone
    // when the answer comes, no sign-in follows.
    std::weak_ptr<OVASignUpViewModel> weak = shared_from_this();
    authenticationService_->signUpWithData(*signUpData_, [weak](bool success, const std::optional<fnd::Error>& error) {
        auto model = weak.lock();
        if (!model) return;
        // Sent for success and failure alike: it marks the end of the request, not a created
        // account.
        if (auto view = model->viewDelegate()) view->signUpViewModelDidSignUp(*model);
        if (!success) {
            if (auto view = model->viewDelegate()) view->signUpViewModelDidFailSignUpWithError(*model, error);
            return;
        }
        model->signInWithData(model->signUpData_);
    });
}

void OVASignUpViewModel::signInWithData(const std::shared_ptr<OVASignUpData>& data) {
    if (auto view = viewDelegate()) view->signUpViewModelWillSignIn(*this);
    std::weak_ptr<OVASignUpViewModel> weak = shared_from_this();
    authenticationService_->signInWithCredentials(
        OVASignInCredentials(data->email().value_or(""), data->password()),
        [weak](const std::shared_ptr<OVASignInResult>& result) {
            if (auto model = weak.lock(); model && result) model->handleSignInResult(*result);
        });
}

// The view first hears that the request has ended, whatever the result. On failure it gets the
// error, and the coordinator is sent to the e-mail sign-in with the address, since after signUp
// the account already exists and only the sign-in is left to repeat.
void OVASignUpViewModel::handleSignInResult(const OVASignInResult& result) {
    if (auto view = viewDelegate()) view->signUpViewModelDidSignIn(*this);
    if (result.type() == OVASignInResult::kFailed) {
        if (auto view = viewDelegate()) view->signUpViewModelDidFailSignInWithError(*this, result.error());
        if (auto coordinator = coordinatorDelegate()) {
            coordinator->signUpViewModelShowSignInWithEmail(*this, result.email().value_or(""));
        }
        return;
    }
    // The local shared pointer keeps the coordinator alive while its raw pointer is in use; it is
    // null if the coordinator is gone.
    const auto coordinator = coordinatorDelegate();
    reportSignInResultToCoordinator(result, coordinator.get(), *this);
}

void OVASignUpViewModel::cancel() {
    if (auto coordinator = coordinatorDelegate()) coordinator->signUpViewModelDidCancel(*this);
}

}  // namespace orv
