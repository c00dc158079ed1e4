/*
 * Keeps the code of the two-factor step and declares the two interfaces the step speaks through,
 * one to the screen and one to the flow's coordinator. The code is stored with setMfaCode,
 * allowsSubmit judges that stored value, and submit sends it. Service and formatter are shared,
 * while both delegates are weak and may be gone at any call.
 */
#pragma once

// The newer flow's two-factor code step: the code (without separators) goes to the
// authentication service; the sign-in's result goes to the coordinator, a failure to the
// screen, which keeps the code. The service's answer is taken only while the model lives.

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
class OVASubmitMFACodeViewModel;

// A completed sign-in is reported through the inherited calls; the two added here leave the step
// without sending a code.
class OVASubmitMFACodeViewModelCoordinatorDelegate : public OVASignInCoordinatorDelegate {
public:
    virtual void submitMFACodeViewModelShowSubmitRecoveryCode(OVASubmitMFACodeViewModel& viewModel) = 0;
    virtual void submitMFACodeViewModelDidCancel(OVASubmitMFACodeViewModel& viewModel) = 0;
};

// DidSubmit follows WillSubmit once the service answers, and a failure comes after both. The
// virtual base lets one class implement several view delegates with a single
// OVViewModelViewDelegate inside.
class OVASubmitMFACodeViewModelViewDelegate : public virtual OVViewModelViewDelegate {
public:
    virtual void submitMFACodeViewModelWillSubmitCode(OVASubmitMFACodeViewModel& viewModel) = 0;
    virtual void submitMFACodeViewModelDidSubmitCode(OVASubmitMFACodeViewModel& viewModel) = 0;
    virtual void submitMFACodeViewModelDidFailSubmitCodeWithError(OVASubmitMFACodeViewModel& viewModel,
                                                                  const std::optional<fnd::Error>& error) = 0;
};

// submit calls shared_from_this, so the model must be owned by a shared_ptr, as make_shared gives;
// a stack object would throw there.
class OVASubmitMFACodeViewModel : public virtual OVViewModelProtocol,
                                  public std::enable_shared_from_this<OVASubmitMFACodeViewModel> {
public:
    OVASubmitMFACodeViewModel(std::shared_ptr<OVAAuthenticationService> authenticationService,
                              std::shared_ptr<OVCodeFormatter> codeFormatter);

    const std::shared_ptr<OVAAuthenticationService>& authenticationService() const { return authenticationService_; }
    const std::shared_ptr<OVCodeFormatter>& codeFormatter() const { return codeFormatter_; }
    const std::string& mfaCode() const { return mfaCode_; }
    // Stored as given, with no filtering or grouping; allowsSubmit checks it later.
    void setMfaCode(std::string code) { mfaCode_ = std::move(code); }
    bool allowsSubmit() const;
    std::shared_ptr<OVASubmitMFACodeViewModelCoordinatorDelegate> coordinatorDelegate() const {
        return coordinatorDelegate_.lock();
    }
    void setCoordinatorDelegate(std::weak_ptr<OVASubmitMFACodeViewModelCoordinatorDelegate> delegate) {
        coordinatorDelegate_ = std::move(delegate);
    }
    std::shared_ptr<OVASubmitMFACodeViewModelViewDelegate> viewDelegate() const { return viewDelegate_.lock(); }
    void setViewDelegate(std::weak_ptr<OVASubmitMFACodeViewModelViewDelegate> delegate) {
        viewDelegate_ = std::move(delegate);
    }

    // Nothing unless allowsSubmit.
    void submit();
    void switchToSubmitRecoveryCode();
    void cancel();

private:
    std::shared_ptr<OVAAuthenticationService> authenticationService_;
    std::shared_ptr<OVCodeFormatter> codeFormatter_;
    std::string mfaCode_;
    std::weak_ptr<OVASubmitMFACodeViewModelCoordinatorDelegate> coordinatorDelegate_;
    std::weak_ptr<OVASubmitMFACodeViewModelViewDelegate> viewDelegate_;
};

}  // namespace orv
