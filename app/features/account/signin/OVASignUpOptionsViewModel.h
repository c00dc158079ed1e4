#pragma once

// The e-mail branch of the newer flow: the address typed is checked with the cloud service
// ("/sync/verify-email") before the coordinator opens the sign-up with it.

#include <cstdint>
#include <memory>
#include <string>

#include "app/features/account/signin/kit/OVATermsAndPrivacyViewModelCoordinatorDelegate.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAPIClientProtocol;
class OVASignUpOptionsViewModel;

class OVASignUpOptionsViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void signUpOptionsViewModelWillVerifyEmail(OVASignUpOptionsViewModel& viewModel) = 0;
    virtual void signUpOptionsViewModelDidVerifyEmail(OVASignUpOptionsViewModel& viewModel) = 0;
    virtual void signUpOptionsViewModelDidFailVerifyEmailWithError(OVASignUpOptionsViewModel& viewModel,
                                                                   const std::optional<fnd::Error>& error) = 0;
};

class OVASignUpOptionsViewModelCoordinatorDelegate : public OVATermsAndPrivacyViewModelCoordinatorDelegate {
public:
    virtual void signUpOptionsViewModelShowSignUpWithEmail(OVASignUpOptionsViewModel& viewModel,
                                                           const std::string& email) = 0;
    // 1: Google, as OVASignUpData counts.
    virtual void signUpOptionsViewModelShowSignUpWithOption(OVASignUpOptionsViewModel& viewModel,
                                                            uint64_t option) = 0;
    virtual void signUpOptionsViewModelShowSignInWithEmail(OVASignUpOptionsViewModel& viewModel,
                                                           const std::string& email) = 0;
};

class OVASignUpOptionsViewModel : public virtual OVViewModelProtocol,
                                  public std::enable_shared_from_this<OVASignUpOptionsViewModel> {
public:
    explicit OVASignUpOptionsViewModel(std::shared_ptr<OVAPIClientProtocol> apiClient)
        : apiClient_(std::move(apiClient)) {}

    const std::shared_ptr<OVAPIClientProtocol>& apiClient() const { return apiClient_; }
    std::shared_ptr<OVASignUpOptionsViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVASignUpOptionsViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVASignUpOptionsViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVASignUpOptionsViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    const std::string& email() const { return email_; }
    // Stored without white space or line breaks at either end.
    void setEmail(const std::string& email);
    bool allowsSignUp() const;

    // Nothing unless allowsSignUp; else will-verify and the check of this attempt's address:
    // free (status 0), the coordinator's sign-up with it; taken ("Auth/UserExist"),
    // "AWSRegistrationErrorCode2" with it; anything else the reply's error.
    void signUpWithEmail();
    void signUpWithGoogle();
    // The coordinator's sign-in with the address when it is valid, else "".
    void switchToSignIn();
    void showTermsOfService();
    void showPrivacyPolicy();

private:
    std::shared_ptr<OVAPIClientProtocol> apiClient_;
    std::weak_ptr<OVASignUpOptionsViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVASignUpOptionsViewModelViewDelegate> viewDelegate_;
    std::string email_;
};

}  // namespace orv
