/*
 * Takes a provider choice to the coordinator or the authentication service, and brings a sign-in
 * result back to the screen or the coordinator. Apple and Google share one handler, so both end in
 * the same result handling. The delegates are held weakly and locked at each use, so a step whose
 * delegate is gone is skipped.
 */
#include "app/features/account/signin/OVAProviderOptionsViewModel.h"

#include "app/features/account/signin/kit/OVAAuthenticationService.h"

namespace orv {

bool reportSignInResultToCoordinator(const OVASignInResult& result, OVASignInCoordinatorDelegate* coordinator,
                                     OVViewModelProtocol& viewModel) {
    // The answer tells the kind of result, not whether anyone heard it: with a null coordinator
    // the three types still give true.
    switch (result.type()) {
        case OVASignInResult::kSignedIn:
            if (coordinator) coordinator->viewModelDidSignIn(viewModel);
            return true;
        case OVASignInResult::kMultiFactorAuthenticationRequired:
            if (coordinator) coordinator->viewModelShowMultiFactorAuthentication(viewModel);
            return true;
        case OVASignInResult::kResolveDeviceLimitRequired:
            if (coordinator) coordinator->viewModelShowResolveDeviceLimit(viewModel, result.deviceLimit());
            return true;
        default:
            return false;
    }
}

void OVAProviderOptionsViewModel::selectProvider(int64_t provider) {
    if (provider == OVAAuthenticationProviderEmail) {
        if (auto coordinator = coordinatorDelegate()) coordinator->providerOptionsViewModelShowSignUp(*this);
        return;
    }
    if (auto view = viewDelegate()) view->providerOptionsViewModelWillSignIn(*this);
    // The service may keep the handler longer than the screen lives, so the handler must not own
    // the model. shared_from_this needs a model already owned by a shared_ptr.
    std::weak_ptr<OVAProviderOptionsViewModel> weak = shared_from_this();
    auto handler = [weak](const std::shared_ptr<OVASignInResult>& result) {
        if (auto model = weak.lock(); model && result) model->handleSignInResult(*result);
    };
    if (provider == OVAAuthenticationProviderApple) {
        authenticationService_->signInWithApple(handler);
    } else {
        authenticationService_->signInWithGoogle(handler);
    }
}

void OVAProviderOptionsViewModel::handleSignInResult(const OVASignInResult& result) {
    // Sent for failures too: it marks the end of the attempt, not its success.
    if (auto view = viewDelegate()) view->providerOptionsViewModelDidSignIn(*this);
    if (result.type() == OVASignInResult::kFailed) {
        // A cancelled provider page fails without an error: nothing to tell.
        if (auto view = viewDelegate(); view && result.error()) {
            view->providerOptionsViewModelDidFailSignInWithError(*this, *result.error());
        }
        return;
    }
    // The local shared_ptr keeps the coordinator alive while the helper works with the raw
    // pointer.
    const auto coordinator = coordinatorDelegate();
    reportSignInResultToCoordinator(result, coordinator.get(), *this);
}

void OVAProviderOptionsViewModel::showTermsOfService() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowTermsOfService(*this);
}

void OVAProviderOptionsViewModel::showPrivacyPolicy() {
    if (auto coordinator = coordinatorDelegate()) coordinator->viewModelShowPrivacyPolicy(*this);
}

}  // namespace orv
