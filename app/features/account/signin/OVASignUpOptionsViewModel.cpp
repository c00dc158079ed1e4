/*
 * Holds the typed address, decides whether sign-up may start and turns the result of a remote
 * check into delegate calls. The view delegate hears of progress and errors, the coordinator of
 * where to go next. Both are held weakly and looked up at each use, so a delegate that has gone is
 * skipped. Only signUpWithEmail sends a request; the other actions go straight to the coordinator.
 */
#include "app/features/account/signin/OVASignUpOptionsViewModel.h"

#include "app/core/foundation/mapping/GeneralErrors.h"
#include "app/core/foundation/mapping/OVLocalizedText.h"
#include "app/core/foundation/text/OVStringUtils.h"
#include "app/domain/sync/cloud/api/OVAPIError.h"
#include "app/domain/sync/cloud/api/OVAPIProtocols.h"
#include "app/domain/sync/cloud/api/OVAPIResponse.h"
#include "app/domain/sync/cloud/api/OVAPIVerifyEmailRequest.h"
#include "app/features/account/signin/kit/OVASignUpData.h"
#include "platform/foundation/CharacterSet.h"

namespace orv {

void OVASignUpOptionsViewModel::setEmail(const std::string& email) {
    email_ = fnd::CharacterSet::whitespaceAndNewlineCharacterSet().trimming(email);
}

bool OVASignUpOptionsViewModel::allowsSignUp() const { return !email_.empty() && OVStringUtils::isValidEmail(email_); }

void OVASignUpOptionsViewModel::signUpWithEmail() {
    if (!allowsSignUp()) return;
    if (auto view = viewDelegate()) view->signUpOptionsViewModelWillVerifyEmail(*this);
    // Will-verify has already been sent, so did-verify must follow here too, or the view's
    // activity would go on after the error.
    if (!apiClient_) {
        if (auto view = viewDelegate()) {
            view->signUpOptionsViewModelDidVerifyEmail(*this);
            view->signUpOptionsViewModelDidFailVerifyEmailWithError(*this, GeneralErrors::ovErrorWithMessage(std::string()));
        }
        return;
    }
    // The weak pointer lets a late reply be dropped instead of keeping the model alive.
    // shared_from_this needs a model owned by a shared_ptr; for another one it throws
    // std::bad_weak_ptr.
    std::weak_ptr<OVASignUpOptionsViewModel> weak = shared_from_this();
    // A copy, because email_ can change while the request runs; the result has to name the address
    // that was checked.
    const std::string attempt = email_;
    apiClient_->sendRequest(std::make_shared<OVAPIVerifyEmailRequest>(attempt),
                            [weak, attempt](const std::shared_ptr<OVAPIResponse>& response) {
                                const auto model = weak.lock();
                                if (!model) return;
                                if (auto view = model->viewDelegate()) view->signUpOptionsViewModelDidVerifyEmail(*model);
                                // A missing reply fails this test as well and ends below as a
                                // failure without an error.
                                if (response && !response->isFailed() && response->status() == 0) {
                                    if (auto coordinator = model->coordinatorDelegate()) {
                                        coordinator->signUpOptionsViewModelShowSignUpWithEmail(*model, attempt);
                                    }
                                    return;
                                }
                                std::optional<fnd::Error> error = response ? response->error() : std::nullopt;
                                // A taken address comes as a reply that did not fail, with status
                                // 1 and this type. Its error is replaced by a text naming the
                                // address; the same type in a failed reply keeps the reply's own
                                // error.
                                if (response && !response->isFailed() && response->status() == 1 &&
                                    response->apiError() && response->apiError()->type() == "Auth/UserExist") {
                                    error = GeneralErrors::ovErrorWithMessage(
                                        formatLocalized(localizedText("AWSRegistrationErrorCode2"), {attempt}));
                                }
                                if (auto view = model->viewDelegate()) {
                                    view->signUpOptionsViewModelDidFailVerifyEmailWithError(*model, error);
                                }
                            });
}

// Does not ask allowsSignUp, so it works with an empty or invalid address.
void OVASignUpOptionsViewModel::signUpWithGoogle() {
    if (auto coordinator = coordinatorDelegate()) {
        coordinator->signUpOptionsViewModelShowSignUpWithOption(*this, OVASignUpData::kSignUpWithGoogle);
    }
}

void OVASignUpOptionsViewModel::switchToSignIn() {
    if (auto coordinator = coordinatorDelegate()) {
        coordinator->signUpOptionsViewModelShowSignInWithEmail(*this, OVStringUtils::isValidEmail(email_) ? email_ : "");
    }
}

void OVASignUpOptionsViewModel::showTermsOfService() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowTermsOfService(*this);
}

void OVASignUpOptionsViewModel::showPrivacyPolicy() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowPrivacyPolicy(*this);
}

}  // namespace orv
