#pragma once

// The password step before two-factor sign-in is turned off: the account password signs the
// signed-in user in anew (whatever tokens the session holds), then the session asks for the
// authenticator's code, which the code step (OVMFAReauthenticationCodeViewModel) answers. The
// coordinator hears when a code is needed, the outcome and a cancel. A refused password shows
// the error's text and the user may try again. Main thread; the session's answers are carried to
// the main queue before anything is touched. The password is kept by nothing here.

#include <memory>
#include <optional>
#include <string>

#include "app/kit/uikit/controllers/OVViewModel.h"

namespace orv {

class OVCAuth;
class OVMFAPasswordViewModel;

class OVMFAPasswordViewModelDelegate {
public:
    virtual ~OVMFAPasswordViewModelDelegate() = default;
    virtual void mfaPasswordViewModelNeedsCode(OVMFAPasswordViewModel& viewModel) = 0;
    virtual void mfaPasswordViewModelDidReauthenticate(OVMFAPasswordViewModel& viewModel) = 0;
    // Told before the error is shown, so that a code step on top can be left first.
    virtual void mfaPasswordViewModelDidFail(OVMFAPasswordViewModel& viewModel) = 0;
    virtual void mfaPasswordViewModelCancel(OVMFAPasswordViewModel& viewModel) = 0;
};

class OVMFAPasswordViewModel : public std::enable_shared_from_this<OVMFAPasswordViewModel> {
public:
    explicit OVMFAPasswordViewModel(std::shared_ptr<OVCAuth> ovcAuth) : ovcAuth_(std::move(ovcAuth)) {}

    const std::shared_ptr<OVCAuth>& ovcAuth() const { return ovcAuth_; }
    void setUIDelegate(std::weak_ptr<BaseViewModelUIDelegate> delegate) { uiDelegate_ = std::move(delegate); }
    std::shared_ptr<BaseViewModelUIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setDelegate(std::weak_ptr<OVMFAPasswordViewModelDelegate> delegate) { delegate_ = std::move(delegate); }
    // Whether a sign-in is under way.
    bool isWorking() const { return working_; }

    // Nothing for an empty password or while a sign-in runs.
    void nextWithPassword(const std::string& password);
    // Ends a sign-in under way and tells the coordinator.
    void backClick();

private:
    void finished(bool success, const std::optional<fnd::Error>& error);

    std::shared_ptr<OVCAuth> ovcAuth_;
    std::weak_ptr<BaseViewModelUIDelegate> uiDelegate_;
    std::weak_ptr<OVMFAPasswordViewModelDelegate> delegate_;
    bool working_ = false;
    // Counts the sign-ins, so that the answer of one cancelled is not taken for a later one's.
    uint64_t attempt_ = 0;
};

}  // namespace orv
