#pragma once

// The sign-up step: a name, an address and a password of medium or high strength make a new
// account, which is then signed in with the same address and password. The fields live in the
// coordinator's sign-up data.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVASignInCoordinatorDelegate.h"
#include "app/features/account/signin/kit/OVASignInResult.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAAuthenticationService;
class OVASignUpData;
class OVASignUpViewModel;
class OVPasswordSecurityProtocol;

class OVASignUpViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void signUpViewModelWillSignUp(OVASignUpViewModel& viewModel) = 0;
    virtual void signUpViewModelDidSignUp(OVASignUpViewModel& viewModel) = 0;
    virtual void signUpViewModelDidFailSignUpWithError(OVASignUpViewModel& viewModel,
                                                       const std::optional<fnd::Error>& error) = 0;
    virtual void signUpViewModelWillSignIn(OVASignUpViewModel& viewModel) = 0;
    virtual void signUpViewModelDidSignIn(OVASignUpViewModel& viewModel) = 0;
    virtual void signUpViewModelDidFailSignInWithError(OVASignUpViewModel& viewModel,
                                                       const std::optional<fnd::Error>& error) = 0;
    virtual void signUpViewModelDidUpdatePasswordSecurity(OVASignUpViewModel& viewModel) = 0;
};

class OVASignUpViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate {
public:
    virtual void signUpViewModelShowSignInWithEmail(OVASignUpViewModel& viewModel, const std::string& email) = 0;
    virtual void signUpViewModelDidCancel(OVASignUpViewModel& viewModel) = 0;
};

class OVASignUpViewModel : public virtual OVViewModelProtocol,
                           public std::enable_shared_from_this<OVASignUpViewModel> {
public:
    OVASignUpViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                       std::shared_ptr<OVASignUpData> signUpData,
                       std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic);

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    const std::shared_ptr<OVASignUpData>& signUpData() const { return signUpData_; }
    const std::shared_ptr<OVPasswordSecurityProtocol>& passwordSecurityLogic() const { return passwordSecurityLogic_; }
    std::shared_ptr<OVASignUpViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVASignUpViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVASignUpViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVASignUpViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    // The data's fields: the name and the password as given, the address trimmed of white
    // space and line breaks; every password set tells the view delegate.
    std::string name() const;
    void setName(const std::string& name);
    std::string email() const;
    void setEmail(const std::string& email);
    std::string password() const;
    void setPassword(const std::string& password);
    int64_t passwordSecurity() const;
    // A name, a valid address and a password of strength 1 or 2.
    bool allowsSignUp() const;

    // Nothing unless allowsSignUp; else the sign-up, then on success the sign-in with the same
    // data, each answer taken while the model lives.
    void signUp();
    void signInWithData(const std::shared_ptr<OVASignUpData>& data);
    void cancel();

private:
    void handleSignInResult(const OVASignInResult& result);

    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::shared_ptr<OVASignUpData> signUpData_;
    std::shared_ptr<OVPasswordSecurityProtocol> passwordSecurityLogic_;
    std::weak_ptr<OVASignUpViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVASignUpViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
