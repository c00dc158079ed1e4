#pragma once

// The provider choice, the newer flow's first screen: Apple and Google sign in at once through
// the authentication service; e-mail leads the coordinator to the sign-up options.

#include <cstdint>
#include <memory>

#include "app/features/account/signin/kit/OVASignInCoordinatorDelegate.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyViewModelCoordinatorDelegate.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAAuthenticationService;

enum OVAAuthenticationProvider : int64_t {
    OVAAuthenticationProviderApple = 0,
    OVAAuthenticationProviderEmail = 1,
    OVAAuthenticationProviderGoogle = 2,
};

class OVAProviderOptionsViewModel;

class OVAProviderOptionsViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void providerOptionsViewModelWillSignIn(OVAProviderOptionsViewModel& viewModel) = 0;
    virtual void providerOptionsViewModelDidSignIn(OVAProviderOptionsViewModel& viewModel) = 0;
    virtual void providerOptionsViewModelDidFailSignInWithError(OVAProviderOptionsViewModel& viewModel,
                                                                const fnd::Error& error) = 0;
};

class OVAProviderOptionsViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate,
                                                       public OVATermsAndPrivacyViewModelCoordinatorDelegate {
public:
    virtual void providerOptionsViewModelShowSignUp(OVAProviderOptionsViewModel& viewModel) = 0;
};

class OVAProviderOptionsViewModel : public virtual OVViewModelProtocol,
                                    public std::enable_shared_from_this<OVAProviderOptionsViewModel> {
public:
    explicit OVAProviderOptionsViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService)
        : authenticationService_(std::move(authenticationService)) {}

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    std::shared_ptr<OVAProviderOptionsViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVAProviderOptionsViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVAProviderOptionsViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVAProviderOptionsViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    // E-mail: the coordinator's sign-up options, nothing else. Apple (0) or Google (any other):
    // will-sign-in, then the service's sign-in, whose result comes back while the model lives.
    void selectProvider(int64_t provider);
    // Did-sign-in first; then a failure with an error to the screen (none: nothing), the
    // others to the coordinator.
    void handleSignInResult(const OVASignInResult& result);
    void showTermsOfService();
    void showPrivacyPolicy();

private:
    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::weak_ptr<OVAProviderOptionsViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVAProviderOptionsViewModelViewDelegate> viewDelegate_;
};

// The coordinator's part of every newer screen's sign-in result (types 1 to 3); answers
// whether the result was one of them.
bool reportSignInResultToCoordinator(const OVASignInResult& result, OVASignInCoordinatorDelegate* coordinator,
                                     OVViewModelProtocol& viewModel);

}  // namespace orv
