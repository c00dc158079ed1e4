#pragma once

// The newer flow's recovery-key step: the key (without separators) turns two-factor sign-in
// off through the authentication service (with the e-mail it keeps and the session's pending
// code challenge), then the interrupted sign-in is retried and its result goes to the
// coordinator; a refused key stays on the screen, a failed retry returns to the e-mail sign-in
// with the result's e-mail. The service's answers are taken only while the model lives.

#include <memory>
#include <optional>
#include <string>

#include "app/features/account/signin/kit/OVASignInCoordinatorDelegate.h"
#include "app/kit/uikit/controllers/OVViewModel.h"
#include "app/kit/uikit/controllers/OVViewModelDelegates.h"
#include "platform/foundation/Error.h"

namespace orv {

class OVAAuthenticationService;
class OVCodeFormatter;
class OVASubmitRecoveryCodeViewModel;

class OVASubmitRecoveryCodeViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate {
public:
    virtual void submitRecoveryCodeViewModelShowSignInWithEmail(OVASubmitRecoveryCodeViewModel& viewModel,
                                                                const std::string& email) = 0;
    virtual void submitRecoveryCodeViewModelShowSubmitMFACode(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
    virtual void submitRecoveryCodeViewModelDidCancel(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
};

class OVASubmitRecoveryCodeViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void submitRecoveryCodeViewModelWillSubmitCode(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
    virtual void submitRecoveryCodeViewModelDidSubmitCode(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
    virtual void submitRecoveryCodeViewModelDidFailSubmitCodeWithError(OVASubmitRecoveryCodeViewModel& viewModel,
                                                                       const std::optional<fnd::Error>& error) = 0;
    virtual void submitRecoveryCodeViewModelWillSignIn(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
    virtual void submitRecoveryCodeViewModelDidSignIn(OVASubmitRecoveryCodeViewModel& viewModel) = 0;
    virtual void submitRecoveryCodeViewModelDidFailSignInWithError(OVASubmitRecoveryCodeViewModel& viewModel,
                                                                   const std::optional<fnd::Error>& error) = 0;
};

class OVASubmitRecoveryCodeViewModel : public virtual OVViewModelProtocol,
                                       public std::enable_shared_from_this<OVASubmitRecoveryCodeViewModel> {
public:
    OVASubmitRecoveryCodeViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                                   std::shared_ptr<OVCodeFormatter> codeFormatter);

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    const std::string& recoveryCode() const { return recoveryCode_; }
    void setRecoveryCode(std::string code) { recoveryCode_ = std::move(code); }
    bool allowsSubmit() const;
    std::shared_ptr<OVASubmitRecoveryCodeViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVASubmitRecoveryCodeViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVASubmitRecoveryCodeViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVASubmitRecoveryCodeViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    // Nothing unless allowsSubmit.
    void submit();
    // The sign-in again, after two-factor sign-in was turned off.
    void retrySignIn();
    void switchToSubmitMFACode();
    void cancel();

private:
    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    std::string recoveryCode_;
    std::weak_ptr<OVASubmitRecoveryCodeViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVASubmitRecoveryCodeViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
