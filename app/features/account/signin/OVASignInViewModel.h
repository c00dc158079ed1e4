#pragma once

// The newer flow's sign-in with e-mail and password: the address is kept trimmed, the sign-in
// allowed only with both fields and a valid address, and the result goes to the screen (a
// failure) or to the coordinator (signed in, a code, the device list).

#include <memory>
#include <string>

#include "app/features/account/signin/kit/OVASignInCoordinatorDelegate.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "app/features/account/signin/kit/OVATermsAndPrivacyViewModelCoordinatorDelegate.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAAuthenticationService;
class OVASignInViewModel;

class OVASignInViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void signInViewModelWillSignIn(OVASignInViewModel& viewModel) = 0;
    virtual void signInViewModelDidSignIn(OVASignInViewModel& viewModel) = 0;
    virtual void signInViewModelDidFailSignInWithError(OVASignInViewModel& viewModel,
                                                       const std::optional<fnd::Error>& error) = 0;
};

class OVASignInViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate,
                                              public OVATermsAndPrivacyViewModelCoordinatorDelegate {
public:
    virtual void signInViewModelShowResetPasswordWithEmail(OVASignInViewModel& viewModel,
                                                           const std::string& email) = 0;
    // The switch to sign-up.
    virtual void signInViewModel(OVASignInViewModel& viewModel) = 0;
};

class OVASignInViewModel : public virtual OVViewModelProtocol,
                           public std::enable_shared_from_this<OVASignInViewModel> {
public:
    explicit OVASignInViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService)
        : authenticationService_(std::move(authenticationService)) {}

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    std::shared_ptr<OVASignInViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVASignInViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVASignInViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVASignInViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    const std::string& email() const { return email_; }
    // Stored without white space or line breaks at either end.
    void setEmail(const std::string& email);
    const std::string& password() const { return password_; }
    void setPassword(std::string password) { password_ = std::move(password); }
    // Both fields given and the address valid.
    bool allowsSignIn() const;

    // Nothing unless allowsSignIn; else will-sign-in and the service's sign-in with these
    // credentials (which it keeps), whose result comes back while the model lives.
    void signIn();
    // The coordinator's reset with the address when it is valid, else "".
    void resetPassword();
    void switchToSignUp();
    void showTermsOfService();
    void showPrivacyPolicy();

private:
    void handleSignInResult(const OVASignInResult& result);

    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::weak_ptr<OVASignInViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVASignInViewModelViewDelegate> viewDelegate_;
    std::string email_;
    std::string password_;
};

}  // namespace orv
